// The update check against a listener of the test's own on 127.0.0.1 port 21: one
// connection when the date allows it, none while "update/date" lies ahead or no
// update host is set.

#include "autoupdate.h"
#include "settingskeys.h"

#include <QDate>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// Qt Test runs each test slot once per row of its _data twin. The version rows need only strings;
// the connection rows need an order: the server listens first, the settings are stored next, and
// the updater is built and asked last. The server counts what reaches it, so the result is judged
// from the far end of the connection.
class TestAutoUpdate : public QObject
{
    Q_OBJECT

private slots:
    void versionNumber_data();
    void versionNumber();
    void connectionFollowsDateAndHost_data();
    void connectionFollowsDateAndHost();
};

void TestAutoUpdate::versionNumber_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<float>("hash");
    // The parts weigh 10000, 100 and 1, and a letter adds its place in the alphabet in tenths:
    // 1.0.3a gives 10000 + 0 + 3 + 0.1, and g, the seventh, adds 0.7.
    QTest::newRow("letter a adds a tenth") << "1.0.3a" << 10003.1f;
    QTest::newRow("no letter") << "2.15.7" << 21507.0f;
    QTest::newRow("letter g") << "1.2.3g" << 10203.7f;
    QTest::newRow("a letter beyond g adds nothing") << "1.2.3z" << 10203.0f;
}

void TestAutoUpdate::versionNumber()
{
    QFETCH(QString, version);
    QFETCH(float, hash);
    QCOMPARE(autoUpdate::hash(version), hash);
    autoUpdate u("Zantiteamwork " + version);
    QCOMPARE(u.currentName, QString("Zantiteamwork"));
    QCOMPARE(u.currentNumber, version);
    QCOMPARE(u.currentHash, hash);
    QCOMPARE(u.highestHash, hash);
}

void TestAutoUpdate::connectionFollowsDateAndHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("daysAhead"); // -99: no date stored
    QTest::addColumn<int>("connections");
    QTest::newRow("no date stored: checks") << "127.0.0.1" << -99 << 1;
    QTest::newRow("today: checks") << "127.0.0.1" << 0 << 1;
    QTest::newRow("yesterday: checks") << "127.0.0.1" << -1 << 1;
    QTest::newRow("tomorrow: not yet") << "127.0.0.1" << 1 << 0;
    QTest::newRow("no host: no connection") << "" << -99 << 0;
}

void TestAutoUpdate::connectionFollowsDateAndHost()
{
    QFETCH(QString, host);
    QFETCH(int, daysAhead);
    QFETCH(int, connections);
    // Debug output must be on, because an expected message that is filtered out never arrives and
    // fails the row.
    QLoggingCategory::setFilterRules("*.debug=true");
    QTcpServer server;
    // Ports below 1024 often need extra rights on Unix systems, so a refused listen skips the row
    // instead of failing it.
    if (!server.listen(QHostAddress::LocalHost, autoUpdate::UPDATE_PORT))
        QSKIP(qPrintable("port 21 on 127.0.0.1 is not free for the test: " + server.errorString()));
    int accepted = 0;
    QByteArray received;
    QList<QTcpSocket*> sockets;
    connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            ++accepted;
            sockets << s;
            connect(s, &QTcpSocket::readyRead, [&received, s] { received += s->readAll(); });
        }
    });
    {
        auto s = ZantiSettings::openStore();
        s->clear();
        if (!host.isEmpty())
            ZantiSettings::write(*s, ZANTI_UPDATE_HOST, host);
        if (daysAhead != -99)
            ZantiSettings::write(*s, ZANTI_UPDATE_DATE, QDate::currentDate().addDays(daysAhead));
        s->sync();
    }
    // The message has to be announced before the call that prints it.
    if (daysAhead > 0)
        QTest::ignoreMessage(QtDebugMsg, "Don't check update yet");
    autoUpdate u("Zantiteamwork 1.0.3a");
    u.checkLastVersion();
    if (connections > 0)
        QVERIFY(QTest::qWaitFor([&] { return accepted > 0; }, 10000));
    // Give a second attempt, or an unwanted first one, the time to show.
    QTest::qWait(500);
    QCOMPARE(accepted, connections);
    QCOMPARE(u.ftp != nullptr, connections > 0);
    QVERIFY2(received.isEmpty(), "nothing is sent over the connection");
    // The sockets are children of the server, which frees them when a row fails earlier.
    qDeleteAll(sockets);
}

QTEST_MAIN(TestAutoUpdate)
#include "tst_autoupdate.moc"
