#pragma once
// The update check at start-up: turns the running version into a comparable number
// and, unless "update/date" lies ahead, opens one connection to the update host on
// port 21. Nothing is sent or read over it and nothing is shown. The host is the
// setting "update/host"; without one no connection is made.

#include <QString>
#include <QWidget>

class QNetworkAccessManager;

class autoUpdate : public QWidget
{
    Q_OBJECT

public:
    static constexpr quint16 UPDATE_PORT = 21;

    explicit autoUpdate(const QString& runningVersion, QWidget* parent = nullptr);

    void checkLastVersion();

    // "1.0.3a" -> 10003.1, "2.15.7" -> 21507: major × 10000 + minor × 100 + patch,
    // plus a tenth per letter a to g.
    static float hash(const QString& versionString);

    QString currentName;
    QString currentNumber;
    float currentHash = 0;
    float highestHash = 0;
    QString locale;
    QNetworkAccessManager* ftp = nullptr;
};
