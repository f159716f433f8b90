/*
 * Splits the running version into a name and a number and turns the number into one float, so that
 * two versions compare by size. checkLastVersion() reads its date and host from the settings store
 * and gives up early when the date lies ahead or no host is set.
 */
#include "autoupdate.h"

#include "settingskeys.h"

#include <QDate>
#include <QDebug>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QSettings>

autoUpdate::autoUpdate(const QString& runningVersion, QWidget* parent)
    : QWidget(parent)
    , locale(QLocale::system().name())
{
    const QStringList parts = runningVersion.split(' ', Qt::SkipEmptyParts);
    currentName = parts.value(0);
    currentNumber = parts.value(1);
    qDebug().noquote() << "current:" << currentName << "#" << currentNumber;
    currentHash = highestHash = hash(currentNumber);
    qDebug() << "current Number:" << currentHash;
}

float autoUpdate::hash(const QString& versionString)
{
    const QStringList parts = versionString.split('.', Qt::SkipEmptyParts);
    const int n1 = parts.value(0).toInt();
    const int n2 = parts.value(1).toInt();
    const QString third = parts.value(2);
    int n3 = third.toInt();
    int letter = 0;
    // A third part that does not survive the round trip through int carries a letter: "3a"
    // converts to 0, so it is split into 3 and "a", which counts as 1.
    if (!third.isEmpty() && third != QString::number(n3)) {
        n3 = third.left(third.size() - 1).toInt();
        letter = QStringLiteral("abcdefg").indexOf(third.right(1)) + 1;
    }
    return float(double(float(n1 * 100 + n2) * 100 + n3) + 0.1 * letter);
}

void autoUpdate::checkLastVersion()
{
    QString host;
    QDate notBefore;
    {
        auto settings = ZantiSettings::openStore();
        notBefore = ZantiSettings::readDate(*settings, ZANTI_UPDATE_DATE);
        host = ZantiSettings::readString(*settings, ZANTI_UPDATE_HOST).trimmed();
    }
    qDebug().noquote() << "Next version check not before" << notBefore.toString();
    // A null date sorts before today, so it does not hold the check back.
    if (notBefore > QDate::currentDate()) {
        qDebug() << "Don't check update yet";
        return;
    }
    if (host.isEmpty()) {
        qDebug() << "No update check: no update host is set (update/host)";
        return;
    }
    ftp = new QNetworkAccessManager(this);
    ftp->connectToHost(host, UPDATE_PORT);
}
