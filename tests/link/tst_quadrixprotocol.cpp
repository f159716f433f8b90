// The link of one slot on a kernel pseudo-terminal with the logger emulator on the
// other end: open on a connection thread, identification, live data, the resend
// timers, lost links and reopening.

#include "emulatorprocess.h"
#include "linkframes.h"
#include "common.h"
#include "portlistener.h"
#include "qextserialport.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "sensor.h"
#include "settingskeys.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

using TestSupport::hex;

void storePort(int slot, const QString& path)
{
    QSettings s(ZantiSettings::ORGANISATION, ZantiSettings::APPLICATION);
    if (path.isNull())
        s.remove(ZANTI_BT_LOGGER(slot).key());
    else
        s.setValue(ZANTI_BT_LOGGER(slot).key(), path);
    s.remove(ZANTI_BT_NAME(slot).key());
    s.sync();
}

// Runs open() on a thread of its own, as the main window's connection thread does,
// and waits for openDone on this thread. Records the thread openDone came from.
bool openOnThread(QuadrixProtocol& link, QThread** emitter = nullptr)
{
    std::atomic<QThread*> from {nullptr};
    bool done = false;
    auto direct = QObject::connect(&link, &QuadrixProtocol::openDone, &link,
                                   [&from](int) { from = QThread::currentThread(); }, Qt::DirectConnection);
    QObject* context = new QObject;
    QObject::connect(&link, &QuadrixProtocol::openDone, context, [&done](int) { done = true; });
    QThread* worker = QThread::create([&link] { link.open(); });
    worker->start();
    const bool ok = QTest::qWaitFor([&done] { return done; }, 60000);
    worker->wait();
    if (emitter)
        *emitter = ok && from.load() != QThread::currentThread() ? worker : nullptr;
    delete worker;
    delete context;
    QObject::disconnect(direct);
    return ok;
}

// Every frame the slot wrote so far has reached the logger: the logger reads them in
// order, so a snapshot request written now arrives after all of them.
bool everyFrameArrived(QuadrixProtocol& link, EmulatorProcess& emu)
{
    const int mark = emu.lineCount();
    link.sendCommand(CMD_GET_ALL_SENSORS_VALUES);
    return emu.waitForReceived(hex("471455"), 30000, mark);
}

// Every call already queued to `target` has run: one queued now runs after them.
bool queuedCallsRan(QObject* target)
{
    auto ran = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(target, [ran] { *ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([ran] { return *ran; }, 60000);
}

// Open and wire the slot, then identify the logger as the main window does.
bool connectAndIdentify(QuadrixProtocol& link)
{
    if (!openOnThread(link) || !link.isConnect)
        return false;
    link.init();
    link.sendCommand(CMD_GET_ALL_SENSORS_ID);
    link.sendIvrCommand(CMD_IVR_GET_STATUS);
    return QTest::qWaitFor([&] { return link.drumData->isLoggerRecognized() || link.drumData->isIvr(); }, 60000);
}

} // namespace

class TestQuadrixProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LinkFrames::quietLinkTest();
    }
    void openWithoutLogger_data();
    void openWithoutLogger();
    void identificationSetsClockAndLiveRunArrives();
    void liveDataResumesAfterStall();
    void probeAlternatesUntilAnswered();
    void statusRepeatedUntilFirstStatus();
    void lostLinkReportedOnceAndReopenWorks();
    void lostLinkBeforeInitIsReported();
    void dsrDropClosesPort();
    void reopenReleasesPreviousPort();
    void reopenInsideLiveHandler();
    void resendTimers();
    void forceLoggerCommands();
    void closeNeverConnectedSlot();
    void framesWhoseCheckByteIsOnlyLogged();
    void experimentTableEntryWithBadCheckByte_data();
    void experimentTableEntryWithBadCheckByte();
    void downloadSurvivesLinkFaults_data();
    void downloadSurvivesLinkFaults();
    void downloadFromALoggerThatStopsFailsAfterFiveSeconds();
};

void TestQuadrixProtocol::openWithoutLogger_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("group");
    QTest::newRow("no stored port reads COMxx, group of slot 0 is Group 0") << 0 << QString() << "Group 0";
    QTest::newRow("a device path that does not exist, eighth slot is Group 7") << 7 << "/dev/nonexistent-rfcomm9"
                                                                               << "Group 7";
    QTest::newRow("a Windows port name names no device here") << 3 << "COM12" << "Group 3";
}

void TestQuadrixProtocol::openWithoutLogger()
{
    QFETCH(int, slot);
    QFETCH(QString, stored);
    QFETCH(QString, group);
    storePort(slot, stored);
    QuadrixProtocol link(slot);
    QSignalSpy lost(&link, &QuadrixProtocol::loggerDisconnected);
    QThread* emitter = nullptr;
    QVERIFY(openOnThread(link, &emitter));
    QVERIFY(emitter); // reported from the connection thread
    QCOMPARE(link.portName, stored.isNull() ? QString("COMxx") : stored);
    QCOMPARE(link.getGroupName(), group);
    QVERIFY(link.isBT);
    QVERIFY(!link.isConnect);
    QCOMPARE(lost.size(), 0);
    // Nothing is written and no probe is armed on a slot that is not connected.
    link.sendCommand(CMD_GET_ALL_SENSORS_ID);
    QVERIFY(!link.sendIDTimer->isActive());
    storePort(slot, QString());
}

void TestQuadrixProtocol::identificationSetsClockAndLiveRunArrives()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    QVERIFY(emu.command("sensors 2,21,27"));
    QVERIFY(emu.command("runsamples 200"));
    QVERIFY(emu.command("interval 5"));
    storePort(0, emu.portPath());
    QuadrixProtocol link(0);
    QSignalSpy established(link.drumData, &QuadrixData::communicationEstablished);
    QVERIFY(connectAndIdentify(link));
    QCOMPARE(established.size(), 1);
    QVERIFY(!link.sendIDTimer->isActive());
    QVERIFY(!link.statusTimer->isActive());
    QCOMPARE(link.drumData->getSensors().size(), 3);

    // The main window sets the clock once the logger is recognised.
    int mark = emu.lineCount();
    link.sendCommand(CMD_SET_DATE_AND_TIME);
    QString line;
    QVERIFY(emu.waitForLine("EV clock", 30000, mark, &line));
    const QDateTime set = QDateTime::fromString(line.section(' ', 2), Qt::ISODate);
    QVERIFY(qAbs(set.secsTo(QDateTime::currentDateTimeUtc())) < 60);

    // A live run through the real device: every sample, in order.
    QVector<int> numbers;
    connect(link.drumData, &QuadrixData::onlineReceived, this,
            [&numbers](int, short n, QVector<QVector<double>>, int) { numbers << n; });
    QSignalSpy ended(link.drumData, SIGNAL(runTerminated(int, bool)));
    link.sendCommand(CMD_START_LOGGING);
    QVERIFY(QTest::qWaitFor([&] { return ended.size() > 0; }, 60000));
    QCOMPARE(numbers.size(), 200);
    for (int n = 0; n < numbers.size(); ++n)
        QCOMPARE(numbers.at(n), n);
}

// A logger whose output is held back and then released at once: the backlog is read
// whole through the slot's real port, every sample in it kept, without any status request.
void TestQuadrixProtocol::liveDataResumesAfterStall()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    QVERIFY(emu.command("sensors 2,21,27"));
    QVERIFY(emu.command("runsamples 30000"));
    QVERIFY(emu.command("interval 2"));
    storePort(0, emu.portPath());
    QuadrixProtocol link(0);
    QVERIFY(connectAndIdentify(link));
    QVector<int> numbers;
    connect(link.drumData, &QuadrixData::onlineReceived, this,
            [&numbers](int, short n, QVector<QVector<double>>, int) { numbers << n; });
    link.sendCommand(CMD_START_LOGGING);
    QVERIFY(QTest::qWaitFor([&] { return numbers.size() >= 50; }, 60000));
    const int statusRequests = emu.countReceived(hex("471410"));
    const int mark = emu.lineCount();
    QVERIFY(emu.command("stall 700"));
    QVERIFY(emu.waitForLine("EV stall-end", 30000, mark));
    const int after = numbers.size();
    QVERIFY(QTest::qWaitFor([&] { return numbers.size() > after + 400; }, 60000));
    for (int i = 0; i < numbers.size(); ++i)
        QCOMPARE(numbers.at(i), i);
    QCOMPARE(emu.countReceived(hex("471410")), statusRequests);
    link.sendCommand(CMD_STOP_LOGGING);
    QVERIFY(emu.waitForLine("EV run-end", 30000));
}

void TestQuadrixProtocol::probeAlternatesUntilAnswered()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    QVERIFY(emu.command("withhold sensid 2"));
    storePort(0, emu.portPath());
    QuadrixProtocol link(0);
    QVERIFY(openOnThread(link));
    QVERIFY(link.isConnect);
    link.init();
    link.sendCommand(CMD_GET_ALL_SENSORS_ID);
    QVERIFY(QTest::qWaitFor([&] { return link.drumData->isLoggerRecognized(); }, 60000));
    // 500 ms apart: sensor IDs, sensor IDs, force-logger status, sensor IDs (answered),
    // then the status request.
    QList<QByteArray> rx = emu.received();
    QStringList heads;
    for (const QByteArray& f : rx)
        heads << f.left(3).toHex();
    QCOMPARE(heads, (QStringList{"4714aa", "4714aa", "672410", "4714aa", "471410"}));
    QCOMPARE(link.probeCount, 3);
}

void TestQuadrixProtocol::statusRepeatedUntilFirstStatus()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    QVERIFY(emu.command("withhold status 2"));
    storePort(0, emu.portPath());
    QuadrixProtocol link(0);
    QSignalSpy established(link.drumData, &QuadrixData::communicationEstablished);
    QVERIFY(connectAndIdentify(link));
    QCOMPARE(established.size(), 1);
    QCOMPARE(emu.countReceived(hex("471410")), 3);
    // Once recognised, no more requests: none is due, and none went out.
    QVERIFY(!link.statusTimer->isActive());
    QVERIFY(everyFrameArrived(link, emu));
    QCOMPARE(emu.countReceived(hex("471410")), 3);
}

void TestQuadrixProtocol::lostLinkReportedOnceAndReopenWorks()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("logger1");
    EmulatorProcess emu({"--unpaced", "--link", path});
    QVERIFY(emu.start());
    storePort(0, path);
    QuadrixProtocol link(0);
    QVERIFY(connectAndIdentify(link));
    QSignalSpy lost(&link, &QuadrixProtocol::loggerDisconnected);

    emu.send("drop");
    QVERIFY(QTest::qWaitFor([&] { return lost.size() > 0; }, 60000));
    // The port's event thread stops at its one report: a second report would be
    // queued already.
    QVERIFY(queuedCallsRan(&link));
    QCOMPARE(lost.size(), 1);
    QCOMPARE(lost.at(0).at(0).toInt(), 0);
    QVERIFY(!link.isConnect);
    // The port is closed at once: the device is free for the next connection.
    QVERIFY(link.port);
    QVERIFY(!link.port->isOpen());
    const int before = emu.lineCount();
    link.sendCommand(CMD_GET_QUADRIX_STATUS);

    QVERIFY(emu.command("reopen"));
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(path).exists(); }, 30000));
    link.drumData->setLoggerRecognized(false);
    QVERIFY(connectAndIdentify(link));
    QCOMPARE(lost.size(), 1);
    // Nothing was written while the link was down: the first frame the logger received
    // since is the sensor-list request of the new identification. The emulator's record of
    // it may come after its answer.
    QVERIFY(emu.waitForReceived(hex("4714AA"), 30000, before));
    const QList<QByteArray> rx = emu.received(before);
    QCOMPARE(rx.first().left(3), hex("4714AA"));

    link.closePort();
    QCOMPARE(lost.size(), 2);
    QVERIFY(!link.port);
    link.closePort(); // releases nothing twice
    QCOMPARE(lost.size(), 3);
}

// The port reports a hang-up once, from its event thread. When it comes between the
// open and init() (the main window wires the slot only when openDone arrives), the
// slot must still learn of it rather than stay connected to a dead port.
void TestQuadrixProtocol::lostLinkBeforeInitIsReported()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    storePort(0, emu.portPath());
    QuadrixProtocol link(0);
    QSignalSpy lost(&link, &QuadrixProtocol::loggerDisconnected);
    QVERIFY(openOnThread(link));
    QVERIFY(link.isConnect);
    // The hang-up as the port's event thread reports it, before anything is wired.
    auto reported = std::make_shared<std::atomic<bool>>(false);
    connect(link.port, &QextSerialBase::test, link.port, [reported](int) { *reported = true; },
            Qt::DirectConnection);
    emu.send("drop");
    QVERIFY(emu.waitForLine("EV dropped", 30000));
    QVERIFY(QTest::qWaitFor([&] { return reported->load(); }, 60000));
    QCOMPARE(lost.size(), 0);
    link.init();
    QVERIFY(QTest::qWaitFor([&] { return lost.size() > 0; }, 60000));
    QVERIFY(queuedCallsRan(&link));
    QCOMPARE(lost.size(), 1);
    QVERIFY(!link.isConnect);
    QVERIFY(link.port);
    QVERIFY(!link.port->isOpen());
}

void TestQuadrixProtocol::dsrDropClosesPort()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    storePort(0, emu.portPath());
    QuadrixProtocol link(0);
    QVERIFY(connectAndIdentify(link));
    QSignalSpy lost(&link, &QuadrixProtocol::loggerDisconnected);
    link.BTChangeStatus(true); // only logged
    QVERIFY(link.isConnect);
    QVERIFY(link.port->isOpen());
    link.BTChangeStatus(false);
    link.BTChangeStatus(false);
    QCOMPARE(lost.size(), 1);
    QVERIFY(!link.isConnect);
    QVERIFY(!link.port->isOpen());
    // The device is free again.
    QVERIFY(openOnThread(link));
    QVERIFY(link.isConnect);
}

void TestQuadrixProtocol::reopenReleasesPreviousPort()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    storePort(0, emu.portPath());
    QuadrixProtocol link(0);
    QVERIFY(connectAndIdentify(link));
    QPointer<QextSerialPort> first = link.port;
    QPointer<PortListener> firstListener = link.listener;
    // A second open without closing: the device is locked per reader, so this only
    // connects when the first port was let go.
    QVERIFY(openOnThread(link));
    QVERIFY(link.isConnect);
    QVERIFY(link.port != first.data());
    QVERIFY(!first || !first->isOpen());
    link.init();
    QTRY_VERIFY_WITH_TIMEOUT(!first, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!firstListener, 30000);
    QSignalSpy status(link.drumData, &QuadrixData::statusReceived);
    link.sendCommand(CMD_GET_QUADRIX_STATUS);
    QVERIFY(status.wait(30000));
    QCOMPARE(status.size(), 1);
}

// The main window's live handler processes events, so a reconnect can run while the
// old listener is still inside receive() with frames left in its buffer: the old port
// (released from the connection thread) and the old listener (replaced by init()) may
// be deleted inside that nested event processing. The old listener must notice and
// stop, and the new connection must carry the rest of the run.
void TestQuadrixProtocol::reopenInsideLiveHandler()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    QVERIFY(emu.command("sensors 2,21,27"));
    QVERIFY(emu.command("runsamples 600"));
    QVERIFY(emu.command("interval 5"));
    storePort(0, emu.portPath());
    QuadrixProtocol link(0);
    QVERIFY(connectAndIdentify(link));
    QPointer<QextSerialPort> firstPort = link.port;
    QPointer<PortListener> firstListener = link.listener;

    // As the main window: init() on the queued openDone.
    connect(&link, &QuadrixProtocol::openDone, this, [&link](int) {
        if (link.isConnect)
            link.init();
    });
    QVector<int> numbers;
    bool reopened = false;
    bool reopenOk = false;
    int afterReopen = 0;
    connect(link.drumData, &QuadrixData::onlineReceived, this,
            [&](int, short n, QVector<QVector<double>>, int) {
                numbers << n;
                if (reopened)
                    ++afterReopen;
                if (!reopened) {
                    reopened = true;
                    reopenOk = openOnThread(link);
                }
                QCoreApplication::processEvents();
            });
    // The logger holds its output back and then sends it at once, so that the first
    // receive() holds many frames.
    const int mark = emu.lineCount();
    QVERIFY(emu.command("stall 400"));
    link.sendCommand(CMD_START_LOGGING);
    QString backlog;
    QVERIFY(emu.waitForLine("EV stall-end", 30000, mark, &backlog));
    QVERIFY2(backlog.section('=', 1).toInt() > 10 * 15, qPrintable(backlog)); // ten live frames of 15 bytes at least
    QVERIFY(QTest::qWaitFor([&] { return afterReopen > 50; }, 60000));
    QVERIFY(reopenOk);
    QVERIFY(link.isConnect);
    QVERIFY(link.port != firstPort.data());
    QTRY_VERIFY_WITH_TIMEOUT(!firstPort, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!firstListener, 30000);
    QVERIFY(link.listener);
    link.sendCommand(CMD_STOP_LOGGING);
    QVERIFY(emu.waitForLine("EV run-end", 30000));
}

void TestQuadrixProtocol::resendTimers()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    storePort(0, emu.portPath());
    QuadrixProtocol link(0);
    QVERIFY(connectAndIdentify(link));

    // A long command without confirmation: six frames in all, then it gives up.
    const QByteArray strings("Hello, logger");
    int mark = emu.lineCount();
    link.sendCommandWithTimeout(CMD_JT_WRITE_STRINGS, strings, 50);
    QVERIFY(emu.waitForReceived(hex("471491"), 30000, mark, 6));
    QTRY_VERIFY_WITH_TIMEOUT(!link.cmdTimer->isActive(), 30000);
    QVERIFY(everyFrameArrived(link, emu));
    QCOMPARE(emu.countReceived(hex("471491"), mark), 6);
    // The frames before it may be requests of the identification still on their way.
    QByteArray sent;
    for (const QByteArray& f : emu.received(mark)) {
        if (f.startsWith(hex("471491"))) {
            sent = f;
            break;
        }
    }
    QCOMPARE(sent.mid(3, strings.size()), strings);
    // After a confirmation the next command may be resent five times again.
    mark = emu.lineCount();
    link.sendCommandWithTimeout(CMD_JT_WRITE_STRINGS, strings, 50);
    link.stopCmdTimer();
    link.sendCommandWithTimeout(CMD_JT_WRITE_STRINGS, strings, 50);
    QVERIFY(emu.waitForReceived(hex("471491"), 30000, mark, 7));
    QTRY_VERIFY_WITH_TIMEOUT(!link.cmdTimer->isActive(), 30000);
    QVERIFY(everyFrameArrived(link, emu));
    QCOMPARE(emu.countReceived(hex("471491"), mark), 1 + 6);

    // A bootloader read without answer is written twice in all.
    mark = emu.lineCount();
    link.sendBLCommand(CMD_BL_READ_EEPROM_PAGE, 0x40);
    QVERIFY(emu.waitForReceived(hex("5716180040"), 30000, mark, 2));
    QTRY_VERIFY_WITH_TIMEOUT(!link.BLTimer->isActive(), 30000);
    QVERIFY(everyFrameArrived(link, emu));
    QCOMPARE(emu.countReceived(hex("5716180040"), mark), 2);
}

void TestQuadrixProtocol::forceLoggerCommands()
{
    EmulatorProcess emu({"--unpaced", "--force"});
    QVERIFY(emu.start());
    QVERIFY(emu.command("ivrsamples 5"));
    storePort(0, emu.portPath());
    QuadrixProtocol link(0);
    QSignalSpy established(link.drumData, &QuadrixData::communicationEstablished);
    QVERIFY(connectAndIdentify(link));
    QVERIFY(link.drumData->isIvr());
    QVERIFY(!link.sendIDTimer->isActive());

    int mark = emu.lineCount();
    link.drumData->Ivr_rate = 3;
    link.drumData->Ivr_samples = 5;
    link.sendCommand(CMD_SET_DATE_AND_TIME); // no counterpart: nothing goes out
    link.sendCommand(CMD_START_LOGGING);
    QVERIFY(emu.waitForReceived(hex("672422"), 30000, mark));
    const QList<QByteArray> rx = emu.received(mark);
    QCOMPARE(rx.size(), 1);
    QCOMPARE(rx.first().left(6), hex("672422030005"));
}

void TestQuadrixProtocol::closeNeverConnectedSlot()
{
    QuadrixProtocol link(2);
    QSignalSpy lost(&link, &QuadrixProtocol::loggerDisconnected);
    link.closePort();
    QCOMPARE(lost.size(), 1);
    QCOMPARE(lost.at(0).at(0).toInt(), 2);
    // A failure report of the port's event thread on a slot that is not connected
    // reports nothing new.
    link.test(2);
    QCOMPARE(lost.size(), 1);
}

// A logger that sends the check bytes of its sensor list, its external-sensor events
// and its snapshots wrong is identified and used all the same.
void TestQuadrixProtocol::framesWhoseCheckByteIsOnlyLogged()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    QVERIFY(emu.command("sensors 2,21,32,39"));
    QVERIFY(emu.command("badcheck 1000 sensid"));
    QVERIFY(emu.command("badcheck 1000 ext"));
    QVERIFY(emu.command("badcheck 1000 snap"));
    storePort(0, emu.portPath());
    QuadrixProtocol link(0);
    QVERIFY(connectAndIdentify(link));
    QVERIFY(emu.waitForLine("EV badcheck sensid", 10000));
    QVector<int> ids;
    for (const Sensor* s : link.drumData->getSensors())
        ids << s->ID;
    QCOMPARE(ids, (QVector<int>{2, 21, 337, 337}));

    QSignalSpy status(link.drumData, &QuadrixData::statusReceived);
    QVERIFY(emu.command("extevent 107 0"));    // the event may be handled before the answer comes
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 1, 30000);
    QCOMPARE(link.drumData->getSensors().at(2)->ID, 107);
    QVERIFY(emu.waitForLine("EV badcheck ext", 10000));

    QSignalSpy snap(link.drumData, &QuadrixData::newSnapReceived);
    link.sendCommand(CMD_GET_ALL_SENSORS_VALUES);
    QVERIFY(snap.wait(30000));
    QVERIFY(emu.waitForLine("EV badcheck snap", 10000));
    const QVector<Sensor*> list = link.drumData->getSensors();
    for (int p = 0; p < 2; ++p)
        QCOMPARE(list.at(p)->lastValue.at(0), Sensor(list.at(p)->ID).convert(WORD(EmulatorProcess::rampWord(p, 0, 0))));
}

void TestQuadrixProtocol::experimentTableEntryWithBadCheckByte_data()
{
    using LinkFrames::corrupted;
    using LinkFrames::infoFrame;
    const QDateTime t(QDate(2022, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const QByteArray e1 = infoFrame(1, 3, 2, 10, t), e2 = infoFrame(2, 3, 2, 20, t), e3 = infoFrame(3, 3, 2, 30, t);
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<int>("kept");
    QTest::newRow("three good entries") << e1 + e2 + e3 << 3;
    QTest::newRow("the last entry with a wrong check byte") << e1 + e2 + corrupted(e3) << 0;
    QTest::newRow("the last entry cut short, then a status") << e1 + e2 + e3.left(10) + LinkFrames::statusFrame() << 0;
}

// A bad entry of the experiment table empties the list and the slot tells the logger
// to stop sending.
void TestQuadrixProtocol::experimentTableEntryWithBadCheckByte()
{
    QFETCH(QByteArray, entries);
    QFETCH(int, kept);
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    for (int n : {10, 20, 30})
        QVERIFY(emu.command(QString("store %1").arg(n))); // the status then says: three experiments
    storePort(0, emu.portPath());
    QuadrixProtocol link(0);
    QVERIFY(connectAndIdentify(link));
    QSignalSpy stop(link.drumData, &QuadrixData::stopTransmission);
    QSignalSpy status(link.drumData, &QuadrixData::statusReceived);
    const int mark = emu.lineCount();
    QVERIFY(emu.command("status 69"));
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 1, 30000);
    QCOMPARE(link.drumData->nExp, short(3));
    QVERIFY(emu.command("send " + entries.toHex(' ')));
    if (kept == 3) {
        QTRY_COMPARE_WITH_TIMEOUT(link.drumData->expList.size(), 3, 30000);
        QCOMPARE(link.drumData->expList.at(2)->samples, 30);
        QVERIFY(everyFrameArrived(link, emu));
        QCOMPARE(emu.countReceived(hex("471448"), mark), 0);
        QCOMPARE(stop.size(), 0);
        return;
    }
    QVERIFY(emu.waitForReceived(hex("471448"), 30000, mark));
    QCOMPARE(stop.size(), 1);
    QCOMPARE(link.drumData->expList.size(), 0);
}

void TestQuadrixProtocol::downloadSurvivesLinkFaults_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("seen");          // the emulator's line that shows the fault happened
    QTest::addColumn<int>("pauseMs");           // the longest time without a packet the host must see
    QTest::newRow("a logger that ignores resends, two requests for a packet lost")
        << QStringList{"withhold resend forever", "lose 2", "lose 7"} << "EV withheld resend" << 0;
    QTest::newRow("a 4 s pause of the link in the middle of the download")
        << QStringList{"on packet 20 stall 4000"} << "EV stall-end" << 3900;
    QTest::newRow("a 4 s pause, and a logger that ignores resends")
        << QStringList{"withhold resend forever", "on packet 20 stall 4000"} << "EV stall-end" << 3900;
    QTest::newRow("the status that ends the download lost") << QStringList{"endstatus lost"} << "EV end-status lost" << 0;
    QTest::newRow("the status that ends the download damaged")
        << QStringList{"endstatus damaged"} << "EV end-status damaged" << 0;
    QTest::newRow("the status that starts the download lost")
        << QStringList{"startstatus lost"} << "EV start-status lost" << 0;
    QTest::newRow("the status that starts the download damaged")
        << QStringList{"startstatus damaged"} << "EV start-status damaged" << 0;
    QTest::newRow("the status that starts the download lost, and packet 0 damaged")
        << QStringList{"startstatus lost", "badpacket 0"} << "EV badpacket 0" << 0;
}

// The download through the slot's real port: complete and exact, reported once as a
// success, and the logger never told to stop.
void TestQuadrixProtocol::downloadSurvivesLinkFaults()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, seen);
    QFETCH(int, pauseMs);
    EmulatorProcess emu; // paced like a real link
    QVERIFY(emu.start());
    QVERIFY(emu.command("sensors 2,21"));
    QVERIFY(emu.command("store 6000 3 2"));     // 24000 bytes: 32 packets, 2.1 s at 115200 baud
    for (const QString& f : faults)
        QVERIFY(emu.command(f));
    storePort(0, emu.portPath());
    QuadrixProtocol link(0);
    QVERIFY(connectAndIdentify(link));
    QSignalSpy complete(link.drumData, &QuadrixData::downloadComplete);
    QElapsedTimer clock;
    clock.start();
    qint64 lastProgress = 0, longestGap = 0;
    connect(link.drumData, &QuadrixData::donePacket, this, [&](int, int) {
        longestGap = qMax(longestGap, clock.elapsed() - lastProgress);
        lastProgress = clock.elapsed();
    });
    const int mark = emu.lineCount();
    link.sendCommand(CMD_DOWNLOAD_STORED_DATA, ushort(1));
    QVERIFY(complete.wait(120000));
    QCOMPARE(complete.at(0), (QVariantList{0, true}));
    QVERIFY(emu.waitForLine(seen, 10000, mark));
    QCOMPARE(link.drumData->getExpectedPackets(), 32);
    QVERIFY2(longestGap >= pauseMs, qPrintable(QString::number(longestGap)));
    const auto columns = link.drumData->getSamplesVector();
    QCOMPARE(columns.size(), 2);
    for (int c = 0; c < 2; ++c) {
        QCOMPARE(columns.at(c).size(), 6000);
        for (int n = 0; n < 6000; ++n)
            QCOMPARE(columns.at(c).at(n), Sensor(c == 0 ? 2 : 21).convert(WORD(EmulatorProcess::rampWord(c, 0, n))));
    }
    // Late answers to the requests repeated meanwhile end nothing a second time: the
    // snapshot asked for now comes after all of them.
    QSignalSpy snap(link.drumData, &QuadrixData::newSnapReceived);
    link.sendCommand(CMD_GET_ALL_SENSORS_VALUES);
    QVERIFY(snap.wait(30000));
    QCOMPARE(complete.size(), 1);
    QCOMPARE(emu.countReceived(hex("471448"), mark), 0);
}

// A logger that stops answering in the middle of a download: the requests take turns
// every 0.4 s, and 5 s after the last packet the download is reported failed and the
// logger told to stop sending.
void TestQuadrixProtocol::downloadFromALoggerThatStopsFailsAfterFiveSeconds()
{
    EmulatorProcess emu;
    QVERIFY(emu.start());
    QVERIFY(emu.command("sensors 2,21"));
    QVERIFY(emu.command("store 2000 3 2"));
    QVERIFY(emu.command("on packet 3 stall 600000"));
    storePort(0, emu.portPath());
    QuadrixProtocol link(0);
    QVERIFY(connectAndIdentify(link));
    QSignalSpy complete(link.drumData, &QuadrixData::downloadComplete);
    QElapsedTimer sinceLastPacket;
    connect(link.drumData, &QuadrixData::donePacket, this, [&](int, int) { sinceLastPacket.start(); });
    link.sendCommand(CMD_DOWNLOAD_STORED_DATA, ushort(1));
    QVERIFY(complete.wait(60000));
    const qint64 took = sinceLastPacket.elapsed();
    QCOMPARE(complete.at(0), (QVariantList{0, false}));
    // Packets 0 to 2 only: 749 + 2 × 760 bytes, 567 whole samples of 4 bytes.
    QCOMPARE(link.drumData->getBufferNSamp(), 567);
    QVERIFY2(took >= 5000 && took < 8000, qPrintable(QString::number(took)));

    // After the request for packet 3 (the stall begins with it): resend and next-packet
    // requests in turn, at most 12 in 5 s, then the stop.
    QVERIFY(emu.waitForReceived(hex("471448"), 30000));
    const QStringList lines = emu.lines();
    const int from = lines.indexOf("OK stall 600000");
    QVERIFY(from > 0);
    QString turns;
    for (const QByteArray& f : emu.received(from)) {
        if (f.startsWith(hex("471447")))
            turns += 'R';
        else if (f.startsWith(hex("471446")))
            turns += 'N';
        else if (f.startsWith(hex("471448")))
            turns += 'S';
    }
    QVERIFY2(turns.size() >= 3 && turns.size() <= 13, qPrintable(turns));
    QCOMPARE(turns, QString("RNRNRNRNRNRN").left(turns.size() - 1) + 'S');
    const int afterStop = emu.lineCount();
    QVERIFY(!emu.waitForReceived(hex("4714"), 1000, afterStop));
}

QTEST_GUILESS_MAIN(TestQuadrixProtocol)
#include "tst_quadrixprotocol.moc"
