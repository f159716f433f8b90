#pragma once
// An X server of a test's own (Xvfb on a free display), for programs that must run
// on a real display: typing keys into them and closing their windows as a window
// manager does. The destructor ends the server.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class XServer
{
public:
    ~XServer();
    // Starts Xvfb with a screen of the given size; false when Xvfb is missing or
    // did not report its display.
    bool start(const QString& screen = QStringLiteral("1600x1000x24"));
    QString display() const { return displayName; }
    // `env` with DISPLAY set to this server.
    QProcessEnvironment environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const;

    // Runs xdotool on this display; its exit code (-1 when it is not installed).
    int xdotool(const QStringList& args, QByteArray* out = nullptr) const;
    // Closes the top-level window with this title (a title ending in '*': any title that
    // begins so) with WM_DELETE_WINDOW, asking again while it stays on screen. True once
    // it is gone; `error` says why not.
    bool closeWindow(const QString& title, int timeoutMs = 90000, QString* error = nullptr) const;

private:
    QProcess server;
    QString displayName;
};
