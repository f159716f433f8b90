// The eight-slot manager's fan-out with emulated loggers on kernel pseudo-terminals:
// one logger at a time, in slot order, the gap after each acknowledgement, the
// resend to a logger that does not acknowledge, and the slots passed over.

#include "emulatorprocess.h"
#include "loggerslots.h"
#include "linkframes.h"
#include "common.h"
#include "multiconnectionsmanager.h"
#include "qextserialport.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "settingskeys.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QSettings>
#include <QThread>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

const QByteArray STOP = QByteArray::fromHex("471433");
const QByteArray DOWNLOAD = QByteArray::fromHex("471444");
// The link's rule: a logger that has not acknowledged a command within 5 s is
// asked again (a download that has not started within 5 s is given up).
const qint64 PROTOCOL_ACK_MS = 5000;

using LoggerSlots::connectSlot;
using LoggerSlots::storePort;

struct Event
{
    qint64 at;     // ms since the rig started
    QString what;  // "bt 1 on", "ack 0", "sent 2", "failed 3", "done", ...
};

// Emulated loggers in slots 0..n-1, the manager, and a time-stamped record of
// what happened.
struct Rig
{
    std::vector<std::unique_ptr<EmulatorProcess>> emus;
    multiConnectionsManager mgr;
    QElapsedTimer clock;
    QVector<Event> events;

    void record(const QString& what) { events.append({clock.elapsed(), what}); }

    bool start(int loggers, int inUse, const QStringList& extra = {}, const QMap<int, QStringList>& perLogger = {})
    {
        clock.start();
        for (int i = 0; i < loggers; ++i) {
            auto emu = std::make_unique<EmulatorProcess>(QStringList{"--unpaced"} + extra + perLogger.value(i));
            if (!emu->start())
                return false;
            storePort(i, emu->portPath());
            emus.push_back(std::move(emu));
        }
        for (int i = loggers; i < multiConnectionsManager::MAX_DRUMS; ++i)
            storePort(i, QString());
        mgr.setDefDrums(inUse);
        QObject::connect(&mgr, &multiConnectionsManager::setBTComm,
                         [this](int i, bool on) { record(QString("bt %1 %2").arg(i).arg(on ? "on" : "off")); });
        QObject::connect(&mgr, &multiConnectionsManager::doneSendCommandToAll, [this] { record("done"); });
        QObject::connect(&mgr, &multiConnectionsManager::startSendCommandToAll,
                         [this](commandType c) { record(QString("start %1").arg(int(c))); });
        QObject::connect(&mgr, &multiConnectionsManager::commandFailed,
                         [this](int i, commandType) { record(QString("failed %1").arg(i)); });
        for (int i = 0; i < loggers; ++i) {
            QuadrixProtocol* link = mgr.drumAt(i);
            if (!connectSlot(link))
                return false;
            // A status frame comes in just before the acknowledgement it carries.
            QObject::connect(link->drumData, &QuadrixData::statusReceived, &mgr, [this, i] { record(QString("status %1").arg(i)); });
            // Bytes handed to the driver, stamped when the port reports them sent.
            QObject::connect(link->port, &QIODevice::bytesWritten, &mgr, [this, i] { record(QString("sent %1").arg(i)); });
        }
        events.clear();
        return true;
    }

    EmulatorProcess& emu(int i) { return *emus.at(size_t(i)); }

    QStringList signalsOnly() const
    {
        QStringList out;
        for (const Event& e : events)
            if (!e.what.startsWith("sent") && !e.what.startsWith("status"))
                out << e.what;
        return out;
    }
    QVector<qint64> times(const QString& what) const
    {
        QVector<qint64> out;
        for (const Event& e : events)
            if (e.what == what)
                out << e.at;
        return out;
    }
    bool waitFor(const QString& what, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return !times(what).isEmpty(); }, timeoutMs);
    }
};

} // namespace

class TestMultiConnections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LinkFrames::quietLinkTest();
    }
    void stopReachesLoggersInTurn();
    void disconnectedSlotsAreSkipped();
    void downloadsForceLoggerAndReplacedFanOut();
    void noConnectedSlot();
    void gridPlacement_data();
    void gridPlacement();
};

// Three loggers; the second withholds its acknowledgement twice.
void TestMultiConnections::stopReachesLoggersInTurn()
{
    Rig rig;
    QVERIFY(rig.start(3, 3));
    QVERIFY(rig.emu(1).command("withhold stop 2"));
    rig.mgr.sendCmdToAll(CMD_STOP_LOGGING);
    QVERIFY(rig.waitFor("done", 30000));
    QTest::qWait(200);

    QCOMPARE(rig.signalsOnly(), (QStringList{"bt 0 on", "start 4", "bt 0 off", "bt 1 on", "bt 1 off", "bt 2 on",
                                             "bt 2 off", "done"}));
    QCOMPARE(rig.emu(0).countReceived(STOP), 1);
    QCOMPARE(rig.emu(1).countReceived(STOP), 3);
    QCOMPARE(rig.emu(2).countReceived(STOP), 1);

    // One logger after the other, in slot order, each at least 100 ms after the
    // previous one's acknowledging status.
    const QVector<qint64> sent0 = rig.times("sent 0"), sent1 = rig.times("sent 1"), sent2 = rig.times("sent 2");
    QCOMPARE(sent0.size(), 1);
    QCOMPARE(sent1.size(), 3);
    QCOMPARE(sent2.size(), 1);
    const qint64 ack0 = rig.times("status 0").first();
    const qint64 ack1 = rig.times("status 1").first();
    QVERIFY2(sent1.first() - ack0 >= 100, qPrintable(QString::number(sent1.first() - ack0)));
    QVERIFY2(sent2.first() - ack1 >= 100, qPrintable(QString::number(sent2.first() - ack1)));
    QVERIFY(ack0 < sent1.first() && ack1 < sent2.first());
    // The silent logger is asked again after each 5 s without acknowledgement.
    QVERIFY2(sent1.at(1) - sent1.at(0) >= PROTOCOL_ACK_MS, qPrintable(QString::number(sent1.at(1) - sent1.at(0))));
    QVERIFY2(sent1.at(2) - sent1.at(1) >= PROTOCOL_ACK_MS, qPrintable(QString::number(sent1.at(2) - sent1.at(1))));
}

// Four slots in use: logger 1 hung up before the fan-out, slot 3 never connected,
// and logger 0 hangs up while it is being served.
void TestMultiConnections::disconnectedSlotsAreSkipped()
{
    Rig rig;
    QVERIFY(rig.start(3, 4));
    QVERIFY(rig.emu(0).command("withhold stop forever"));
    rig.emu(1).send("drop");
    QVERIFY(QTest::qWaitFor([&] { return !rig.mgr.isDrumConnect(1); }, 5000));

    rig.mgr.sendCmdToAll(CMD_STOP_LOGGING);
    QVERIFY(rig.emu(0).waitForReceived(STOP, 5000));
    rig.emu(0).send("drop");
    QVERIFY(rig.waitFor("done", 10000));
    QTest::qWait(200);
    QCOMPARE(rig.signalsOnly(), (QStringList{"bt 0 on", "start 4", "failed 0", "bt 0 off", "failed 1", "bt 2 on",
                                             "bt 2 off", "failed 3", "done"}));
    QCOMPARE(rig.emu(2).countReceived(STOP), 1);
    // Well before the 5 s resend: the lost logger was not waited for.
    QVERIFY(rig.times("done").first() < rig.times("bt 0 on").first() + PROTOCOL_ACK_MS);
}

// Downloads: a logger whose download never starts is reported after the time-out,
// the force logger is left out, and the others download. A stop still being resent
// when the download fan-out starts is not sent again. The force logger's stop
// event acknowledges the stop.
void TestMultiConnections::downloadsForceLoggerAndReplacedFanOut()
{
    Rig rig;
    QVERIFY(rig.start(3, 3, {}, {{2, {"--force"}}}));
    QVERIFY(rig.mgr.drumDataAt(2)->isIvr());
    for (int i = 0; i < 2; ++i) {
        QVERIFY(rig.emu(i).command("store 300 7F 2"));
        QSignalSpy status(rig.mgr.drumDataAt(i), &QuadrixData::statusReceived);
        rig.mgr.sendCommand(i, CMD_GET_QUADRIX_STATUS);
        QVERIFY(status.wait(5000));
        QCOMPARE(int(rig.mgr.drumDataAt(i)->nExp), 1);
    }

    // The force logger acknowledges a stop by its stop event.
    rig.mgr.sendCmdToAll(CMD_STOP_LOGGING);
    QVERIFY(rig.waitFor("done", 10000));
    QCOMPARE(rig.signalsOnly(), (QStringList{"bt 0 on", "start 4", "bt 0 off", "bt 1 on", "bt 1 off", "bt 2 on",
                                             "bt 2 off", "done"}));
    QCOMPARE(rig.emu(2).countReceived(QByteArray::fromHex("672433")), 1);

    // A stop left unacknowledged, then replaced by the download.
    rig.events.clear();
    QVERIFY(rig.emu(0).command("withhold stop forever"));
    QVERIFY(rig.emu(0).command("withhold download forever"));
    rig.mgr.sendCmdToAll(CMD_STOP_LOGGING);
    QVERIFY(rig.emu(0).waitForReceived(STOP, 5000, 0, 2));
    QSignalSpy complete1(rig.mgr.drumDataAt(1), &QuadrixData::downloadComplete);
    rig.mgr.sendCmdToAll(CMD_DOWNLOAD_STORED_DATA);
    QVERIFY(rig.waitFor("done", 30000));
    QCOMPARE(rig.signalsOnly(), (QStringList{"bt 0 on", "start 4", "bt 0 off", "bt 0 on", "start 5", "failed 0",
                                             "bt 0 off", "bt 1 on", "bt 1 off", "failed 2", "done"}));
    QCOMPARE(complete1.size(), 1);
    QCOMPARE(complete1.at(0).at(1).toBool(), true);
    QVERIFY(rig.emu(1).waitForReceived(QByteArray::fromHex("47144401"), 1000));
    // The download that never started was given up after its time-out, not before.
    QVERIFY(rig.times("failed 0").first() - rig.times("start 5").first() >= PROTOCOL_ACK_MS - 50);
    // No stop went out again after the download fan-out replaced it.
    const qint64 waitUntil = rig.times("start 5").first() + PROTOCOL_ACK_MS + 500;
    QTest::qWait(int(qMax<qint64>(0, waitUntil - rig.clock.elapsed())));
    QCOMPARE(rig.emu(0).countReceived(STOP), 2);
    QCOMPARE(rig.emu(2).countReceived(QByteArray::fromHex("6724")), 2); // identification and the first stop only
}

void TestMultiConnections::noConnectedSlot()
{
    multiConnectionsManager mgr;
    QSignalSpy done(&mgr, &multiConnectionsManager::doneSendCommandToAll);
    QSignalSpy started(&mgr, &multiConnectionsManager::startSendCommandToAll);
    QSignalSpy bt(&mgr, &multiConnectionsManager::setBTComm);
    QSignalSpy failed(&mgr, &multiConnectionsManager::commandFailed);
    mgr.sendCmdToAll(CMD_QUADRIX_LOGGING_SETUP);
    QCOMPARE(done.size(), 1);
    QCOMPARE(failed.size(), 0);
    mgr.setDefDrums(2);
    mgr.sendCmdToAll(CMD_QUADRIX_LOGGING_SETUP);
    QCOMPARE(done.size(), 2);
    QCOMPARE(failed.size(), 2); // both slots in use reported
    QCOMPARE(started.size(), 0);
    QCOMPARE(bt.size(), 0);
    QVERIFY(!mgr.isFanOutRunning());
    // A stray acknowledgement after the end starts nothing.
    mgr.commandAccepted(1, CMD_QUADRIX_LOGGING_SETUP);
    QCOMPARE(done.size(), 2);
}

void TestMultiConnections::gridPlacement_data()
{
    QTest::addColumn<int>("inUse");
    QTest::addColumn<int>("columns");
    QTest::newRow("1 slot: 1 column") << 1 << 1;
    QTest::newRow("2 slots: 2 columns") << 2 << 2;
    QTest::newRow("3 slots: 3 columns") << 3 << 3;
    QTest::newRow("4 slots: 2 columns") << 4 << 2;
    QTest::newRow("5 slots: 3 columns") << 5 << 3;
    QTest::newRow("6 slots: 3 columns") << 6 << 3;
    QTest::newRow("7 slots: 4 columns") << 7 << 4;
    QTest::newRow("8 slots: 4 columns") << 8 << 4;
}

void TestMultiConnections::gridPlacement()
{
    QFETCH(int, inUse);
    QFETCH(int, columns);
    QCOMPARE(multiConnectionsManager::gridColumns(inUse), columns);

    multiConnectionsManager mgr;
    mgr.setDefDrums(inUse);
    QWidget window;
    auto* grid = new QGridLayout(&window);
    const int last = inUse - 1;
    QWidget line, bar;
    mgr.setViewWidgets(last, &line, &bar);
    mgr.addWidgetByIndex(grid, 1, last);
    int row = -1, column = -1, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(&bar), &row, &column, &rs, &cs);
    QCOMPARE(row, last / columns);
    QCOMPARE(column, last % columns);
    QVERIFY(line.isHidden());
    mgr.setActivePlot(last);
    QCOMPARE(mgr.getCurrentView(), 1);
}

QTEST_MAIN(TestMultiConnections)
#include "tst_multiconnections.moc"
