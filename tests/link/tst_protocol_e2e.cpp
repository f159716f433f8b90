// The link end to end: the program's own talker, listener and logger state on a
// kernel pseudo-terminal, with the logger emulator on the other side.

#include "emulatorprocess.h"
#include "linkframes.h"
#include "myporttalker.h"
#include "portlistener.h"
#include "quadrixdata.h"
#include "sensor.h"
#include "common.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The slave side of the emulator's pty, read event-driven like a serial port.
class PtyDevice : public QIODevice
{
public:
    ~PtyDevice() override { closePty(); }

    bool openPty(const QString& path)
    {
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return false;
        termios t {};
        tcgetattr(fd, &t);
        cfmakeraw(&t); // a pty starts cooked: 0A would become 0D 0A and frames would echo
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~CRTSCTS;
        t.c_iflag &= ~(IXON | IXOFF);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &t);
        notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        QObject::connect(notifier, &QSocketNotifier::activated, [this] { readable(); });
        return QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return pending.size() + QIODevice::bytesAvailable(); }
    bool hungUp = false;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const int n = int(qMin<qint64>(maxSize, pending.size()));
        memcpy(data, pending.constData(), size_t(n));
        pending.remove(0, n);
        return n;
    }

    qint64 writeData(const char* data, qint64 len) override
    {
        qint64 done = 0;
        while (fd >= 0 && done < len) {
            const ssize_t n = ::write(fd, data + done, size_t(len - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p {fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
            } else {
                return -1;
            }
        }
        return done;
    }

private:
    void readable()
    {
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                pending.append(chunk, int(n));
                continue;
            }
            // With VMIN = VTIME = 0 an empty tty reads 0 bytes; only POLLHUP (or EIO)
            // says that the other end closed.
            bool closed = n < 0 && errno != EAGAIN && errno != EINTR;
            if (n == 0) {
                pollfd p {fd, POLLIN, 0};
                closed = ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
            }
            if (closed) {
                // A lost link, reported once.
                hungUp = true;
                notifier->setEnabled(false);
            }
            break;
        }
        if (!pending.isEmpty())
            emit readyRead();
    }

    void closePty()
    {
        delete notifier;
        notifier = nullptr;
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray pending;
};

struct Sample
{
    short number;
    QVector<double> values; // active sensors, in list order
};

// What the slot link does around the three classes: the wiring, the next-packet
// requests, the status request after the sensor list, and the identification probe.
struct Host
{
    PtyDevice dev;
    QuadrixData data{false, 0};
    std::unique_ptr<PortListener> listener;
    std::unique_ptr<MyPortTalker> talker;
    QVector<Sample> samples;
    QTimer probe;
    int downloadsDone = 0;
    bool downloadOK = false;

    bool connectTo(const QString& path)
    {
        if (!dev.openPty(path))
            return false;
        listener = std::make_unique<PortListener>(&dev, &data, 0, nullptr);
        talker = std::make_unique<MyPortTalker>(&dev, 0, nullptr);
        QObject::connect(&dev, &QIODevice::readyRead, listener.get(), &PortListener::receive);
        connectListenerToData(listener.get(), &data);
        QObject::connect(&data, &QuadrixData::needNextPacket, [this] { talker->sendCommand(CMD_SEND_NEXT_PACKET); });
        QObject::connect(&data, &QuadrixData::needPacketAgain, [this] { talker->sendCommand(CMD_RESEND_PACKET); });
        QObject::connect(&data, &QuadrixData::needLoggerType, [this] {
            probe.stop();
            talker->sendCommand(CMD_GET_QUADRIX_STATUS);
        });
        QObject::connect(&data, &QuadrixData::stopTransmission, [this] {
            listener->clearBuffer();
            talker->sendCommand(CMD_STOP_TRANSMISSION);
        });
        QObject::connect(&data, &QuadrixData::onlineReceived, [this](int, short n, QVector<QVector<double>>, int) {
            Sample s {n, {}};
            const QVector<Sensor*> list = data.getSensors();
            for (int p : data.activePositions)
                s.values << list.at(p)->lastValue.at(0);
            samples << s;
        });
        QObject::connect(&data, &QuadrixData::downloadComplete, [this](int, bool ok) {
            ++downloadsDone;
            downloadOK = ok;
        });
        probe.setInterval(500);
        QObject::connect(&probe, &QTimer::timeout, [this] { talker->sendCommand(CMD_GET_ALL_SENSORS_ID); });
        return true;
    }

    bool identify()
    {
        probe.start();
        talker->sendCommand(CMD_GET_ALL_SENSORS_ID);
        return QTest::qWaitFor([this] { return data.isLoggerRecognized(); }, 10000);
    }

    // Every frame the logger sent before its answer to this request has been handled.
    bool sync()
    {
        QSignalSpy status(&data, &QuadrixData::statusReceived);
        talker->sendCommand(CMD_GET_QUADRIX_STATUS);
        return status.wait(5000) || status.size() > 0;
    }

    // The same, with an answer that no earlier request brings (late requests of a
    // download are answered by status frames too): a snapshot.
    bool drain()
    {
        QSignalSpy snap(&data, &QuadrixData::newSnapReceived);
        talker->sendCommand(CMD_GET_ALL_SENSORS_VALUES);
        return snap.wait(10000) || snap.size() > 0;
    }
};

QVector<int> ids(const QuadrixData& d)
{
    QVector<int> v;
    for (const Sensor* s : d.getSensors())
        v << s->ID;
    return v;
}

// The value the emulator's default ramp gives sensor `id` at list position p in sample n.
double expected(int id, int p, int n)
{
    return Sensor(id).convert(WORD(EmulatorProcess::rampWord(p, 0, n)));
}

} // namespace

class TestProtocolE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LinkFrames::quietLinkTest();
    }
    void identification();
    void identificationWithBadSensorListCheckByte();
    void corruptStatusIsIgnored();
    void liveRunOf1000Samples();
    void stallBacklogIsReadWhole();
    void liveFramesDamagedOnTheWay_data();
    void liveFramesDamagedOnTheWay();
    void forceLiveFramesDamagedOnTheWay();
    void download30000Samples();
    void lostAndSlowPackets();
    void damagedPacketsAreAskedForAgain_data();
    void damagedPacketsAreAskedForAgain();
    void packetThatStaysDamagedEndsTheDownload();
    void droppedLink();
};

void TestProtocolE2E::identification()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    QVERIFY(emu.command("sensors 2,21,32,39,12"));
    QVERIFY(emu.command("extnibbles 70"));
    QVERIFY(emu.command("extcodes 107 0"));
    QVERIFY(emu.command("firmware 4.03"));
    Host host;
    QVERIFY(host.connectTo(emu.portPath()));
    QSignalSpy established(&host.data, &QuadrixData::communicationEstablished);
    QVERIFY(host.identify());
    QCOMPARE(established.size(), 1);
    // The status names the sockets by code; code 0 reads as the generic Vernier input 337.
    QCOMPARE(ids(host.data), (QVector<int>{2, 21, 107, 337, 12}));
    QCOMPARE(host.data.drumType, short(36));
    QCOMPARE(host.data.firmwareVersion, short(4));
    QCOMPARE(host.data.firmwareSmallVersion, short(3));

    // The clock: set in UTC, reported back in the next status.
    const int mark = emu.lineCount();
    host.talker->sendCommand(CMD_SET_DATE_AND_TIME);
    QVERIFY(emu.waitForLine("EV clock", 5000, mark));
    QVERIFY(host.sync());
    QVERIFY(qAbs(host.data.clock.secsTo(QDateTime::currentDateTimeUtc())) < 60);
}

// The sensor list's check byte is only logged: a logger that always sends it wrong is
// identified like one that sends it right.
void TestProtocolE2E::identificationWithBadSensorListCheckByte()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    QVERIFY(emu.command("badcheck 1000 sensid"));
    Host host;
    QVERIFY(host.connectTo(emu.portPath()));
    QVERIFY(host.identify());
    QVERIFY(emu.waitForLine("EV badcheck sensid", 1000));
    QCOMPARE(ids(host.data), (QVector<int>{1, 2, 4, 5, 21, 337, 337}));
}

void TestProtocolE2E::corruptStatusIsIgnored()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    QVERIFY(emu.command("extcodes 107 0"));
    QVERIFY(emu.command("badcheck 1 status"));
    Host host;
    QVERIFY(host.connectTo(emu.portPath()));
    QSignalSpy status(&host.data, &QuadrixData::statusReceived);
    QSignalSpy damaged(host.listener.get(), &PortListener::frameDamaged);
    host.talker->sendCommand(CMD_GET_ALL_SENSORS_ID);
    QVERIFY(emu.waitForLine("EV badcheck", 5000));
    QTRY_COMPARE(damaged.size(), 1);
    QCOMPARE(damaged.at(0).at(0).toInt(), int(PACKET_STATUS));
    // The corrupt first status neither recognised the logger nor re-typed socket 1.
    QVERIFY(!host.data.isLoggerRecognized());
    QCOMPARE(ids(host.data).at(5), 32);
    QCOMPARE(status.size(), 0);
    host.talker->sendCommand(CMD_GET_QUADRIX_STATUS);
    QVERIFY(status.wait(5000));
    QVERIFY(host.data.isLoggerRecognized());
    QCOMPARE(ids(host.data).at(5), 107);
}

void TestProtocolE2E::liveRunOf1000Samples()
{
    EmulatorProcess emu; // paced like a real link
    QVERIFY(emu.start());
    QVERIFY(emu.command("sensors 2,21,27,7"));
    QVERIFY(emu.command("mask 7"));
    QVERIFY(emu.command("runsamples 1000"));
    QVERIFY(emu.command("interval 4"));
    Host host;
    QVERIFY(host.connectTo(emu.portPath()));
    QVERIFY(host.identify());
    QSignalSpy stopped(&host.data, SIGNAL(runTerminated(int, bool)));
    host.talker->sendCommand(CMD_START_LOGGING);
    QVERIFY(QTest::qWaitFor([&] { return stopped.size() > 0; }, 60000));

    QCOMPARE(host.samples.size(), 1000);
    QCOMPARE(host.data.activePositions, (QVector<int>{0, 1, 2}));
    const int idList[] = {2, 21, 27};
    for (int n = 0; n < 1000; ++n) {
        const Sample& s = host.samples.at(n);
        QCOMPARE(int(s.number), n);
        QCOMPARE(s.values.size(), 3);
        for (int p = 0; p < 3; ++p)
            QCOMPARE(s.values.at(p), expected(idList[p], p, n));
    }
}

// A logger whose output is held back and then released at once: the backlog, far
// more than one read, is examined whole and every sample in it is kept, in order.
void TestProtocolE2E::stallBacklogIsReadWhole()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    QVERIFY(emu.command("sensors 2,21,27"));
    QVERIFY(emu.command("runsamples 3000"));
    QVERIFY(emu.command("interval 2"));
    Host host;
    QVERIFY(host.connectTo(emu.portPath()));
    QVERIFY(host.identify());
    host.talker->sendCommand(CMD_START_LOGGING);
    QVERIFY(QTest::qWaitFor([&] { return host.samples.size() >= 50; }, 20000));
    QVERIFY(emu.command("stall 700"));
    QString backlog;
    QVERIFY(emu.waitForLine("EV stall-end", 10000, 0, &backlog));
    QVERIFY(backlog.section('=', 1).toInt() > 2500);
    const int after = host.samples.size();
    QVERIFY(QTest::qWaitFor([&] { return host.samples.size() > after + 20; }, 10000));
    host.talker->sendCommand(CMD_STOP_LOGGING);

    for (int i = 0; i < host.samples.size(); ++i) {
        const Sample& s = host.samples.at(i);
        QCOMPARE(int(s.number), i);
        QCOMPARE(s.values.at(1), expected(21, 1, i));
    }
}

void TestProtocolE2E::liveFramesDamagedOnTheWay_data()
{
    QTest::addColumn<QStringList>("emulator");
    QTest::addColumn<QVector<int>>("damaged");
    QVector<int> everyTwentyFifth;
    for (int n = 24; n < 200; n += 25)
        everyTwentyFifth << n;
    QTest::newRow("bit 6 of sample 64's number flipped (it reads 0)")
        << QStringList{"--unpaced", "--exec", "flip 64 7 6"} << QVector<int>{64};
    QTest::newRow("every 25th live frame cut in half")
        << QStringList{"--unpaced", "--exec", "cut live 25"} << everyTwentyFifth;
    QTest::newRow("a byte of sample 120's values and one of sample 121's check byte flipped")
        << QStringList{"--unpaced", "--exec", "flip 120 9 0", "--exec", "flip 121 14 7"} << QVector<int>{120, 121};
    QTest::newRow("2100 bytes of noise before every frame, far more than one read")
        << QStringList{"--unpaced", "--exec", "noise 2100 11"} << QVector<int>{};
}

// Live frames damaged on the way: a frame counts only with its check byte, the frame
// after a damaged one is kept, and every sample taken is exact for its number.
void TestProtocolE2E::liveFramesDamagedOnTheWay()
{
    QFETCH(QStringList, emulator);
    QFETCH(QVector<int>, damaged);
    EmulatorProcess emu(emulator);
    QVERIFY(emu.start());
    QVERIFY(emu.command("sensors 2,21,27"));
    QVERIFY(emu.command("mask 7"));
    QVERIFY(emu.command("runsamples 200"));
    QVERIFY(emu.command("interval 3"));
    Host host;
    QVERIFY(host.connectTo(emu.portPath()));
    QVERIFY(host.identify());
    QSignalSpy stopped(&host.data, SIGNAL(runTerminated(int, bool)));
    host.talker->sendCommand(CMD_START_LOGGING);
    QVERIFY(QTest::qWaitFor([&] { return stopped.size() > 0; }, 30000));

    QVector<int> numbers;
    const int idList[] = {2, 21, 27};
    for (const Sample& s : qAsConst(host.samples)) {
        numbers << s.number;
        for (int p = 0; p < 3; ++p)
            QCOMPARE(s.values.at(p), expected(idList[p], p, s.number));
    }
    QVector<int> all;
    for (int n = 0; n < 200; ++n)
        if (!damaged.contains(n))
            all << n;
    QCOMPARE(numbers, all);
}

// The force logger's frames carry no sample number: a damaged one is dropped and the
// frame counter still moves on, so the frames after it keep their places in time.
void TestProtocolE2E::forceLiveFramesDamagedOnTheWay()
{
    auto runWith = [](const QStringList& faults, QMap<int, QVector<QVector<double>>>* blocks) {
        EmulatorProcess emu(QStringList{"--unpaced", "--force", "--interval", "2", "--ivrrate", "3",
                                        "--ivrsamples", "400"} + faults);
        QVERIFY(emu.start());
        Host host;
        QVERIFY(host.connectTo(emu.portPath()));
        host.talker->sendIvrCommand(CMD_IVR_GET_STATUS);
        QVERIFY(QTest::qWaitFor([&] { return host.data.isIvr(); }, 5000));
        host.data.setActiveByMask(0x1F);
        QObject::connect(&host.data, &QuadrixData::onlineReceived,
                         [blocks](int, short n, QVector<QVector<double>> block, int) { blocks->insert(n, block); });
        QSignalSpy stopped(&host.data, SIGNAL(runTerminated(int, bool)));
        host.talker->sendIvrCommand(CMD_IVR_START, {3, 400});
        QVERIFY(QTest::qWaitFor([&] { return stopped.size() > 0; }, 10000));
    };
    QMap<int, QVector<QVector<double>>> clean, damaged;
    runWith({}, &clean);
    QCOMPARE(clean.size(), 100);                          // 400 samples, 4 to a frame
    // Frames 7 (samples 28-31) and 39, 79 (every 40th cut short).
    runWith({"--exec", "flip 28 10 3", "--exec", "cut flive 40"}, &damaged);
    QCOMPARE(damaged.keys().size(), 97);
    for (int frame : {7, 39, 79})
        QVERIFY(!damaged.contains(frame));
    for (auto it = damaged.cbegin(); it != damaged.cend(); ++it)
        QCOMPARE(it.value(), clean.value(it.key()));
}

void TestProtocolE2E::download30000Samples()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    QVERIFY(emu.command("sensors 2,21,27,12"));
    QVERIFY(emu.command("store 30000 B 2")); // positions 0, 1 and 3
    Host host;
    QVERIFY(host.connectTo(emu.portPath()));
    QVERIFY(host.identify());
    QSignalSpy done(&host.data, &QuadrixData::donePacket);
    host.talker->sendCommand(CMD_DOWNLOAD_STORED_DATA, {1});
    QVERIFY(QTest::qWaitFor([&] { return host.downloadsDone > 0; }, 120000));
    QVERIFY(host.downloadOK);
    // 30000 samples of 6 bytes: ceil((180000 - 749) / 760) + 1 packets.
    QCOMPARE(host.data.getExpectedPackets(), 237);
    QCOMPARE(done.last(), (QVariantList{237, 237}));
    QCOMPARE(host.data.getBufferNSamp(), 30000);
    const auto columns = host.data.getSamplesVector();
    QCOMPARE(columns.size(), 3);
    const int idList[] = {2, 21, 12};
    const int positions[] = {0, 1, 3};
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(columns.at(c).size(), 30000);
        for (int n = 0; n < 30000; ++n)
            QCOMPARE(columns.at(c).at(n), expected(idList[c], positions[c], n));
    }
}

// A lost packet and a late one are asked for again by the 400 ms timer; the late
// answers to those repeats must not end the download a second time.
void TestProtocolE2E::lostAndSlowPackets()
{
    EmulatorProcess emu; // paced: a held-back packet must not arrive as one burst with the next ones
    QVERIFY(emu.start());
    QVERIFY(emu.command("sensors 2,21"));
    QVERIFY(emu.command("store 2000 3 2"));
    QVERIFY(emu.command("lose 2"));
    QVERIFY(emu.command("slow 4 1000"));
    QVERIFY(emu.command("slow 10 900"));  // the last packet: the repeats then bring late ends
    Host host;
    QVERIFY(host.connectTo(emu.portPath()));
    QVERIFY(host.identify());
    host.talker->sendCommand(CMD_DOWNLOAD_STORED_DATA, {1});
    QVERIFY(QTest::qWaitFor([&] { return host.downloadsDone > 0; }, 60000));
    QVERIFY(emu.waitForLine("EV lost packet 2", 1000));
    QVERIFY(host.downloadOK);
    QCOMPARE(host.data.getExpectedPackets(), 11);
    QVERIFY(host.drain());                // every repeated request answered
    QVERIFY(emu.countReceived(QByteArray::fromHex("471446")) > 11);
    QCOMPARE(host.downloadsDone, 1);
    const auto columns = host.data.getSamplesVector();
    QCOMPARE(columns.at(1).size(), 2000);
    for (int n = 0; n < 2000; ++n)
        QCOMPARE(columns.at(1).at(n), expected(21, 1, n));
}

void TestProtocolE2E::damagedPacketsAreAskedForAgain_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::newRow("one packet in five with a wrong check byte")
        << QStringList{"badpacket 0", "badpacket 5", "badpacket 10", "badpacket 15"};
    QTest::newRow("every fifth packet sent cut short") << QStringList{"cut data 5"};
    QTest::newRow("a packet damaged three times in a row") << QStringList{"badpacket 7 3"};
    QTest::newRow("packet 0 damaged three times in a row") << QStringList{"badpacket 0 3"};
}

// Each damaged packet is asked for again and the download ends complete and exact.
void TestProtocolE2E::damagedPacketsAreAskedForAgain()
{
    QFETCH(QStringList, faults);
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    QVERIFY(emu.command("sensors 2,21"));
    QVERIFY(emu.command("store 3000 3 2"));    // 12000 bytes: 16 packets
    for (const QString& f : faults)
        QVERIFY(emu.command(f));
    Host host;
    QVERIFY(host.connectTo(emu.portPath()));
    QVERIFY(host.identify());
    host.talker->sendCommand(CMD_DOWNLOAD_STORED_DATA, {1});
    QVERIFY(QTest::qWaitFor([&] { return host.downloadsDone > 0; }, 60000));
    QVERIFY(host.downloadOK);
    QCOMPARE(host.data.getExpectedPackets(), 16);
    const int damaged = emu.lines().filter(QRegularExpression("^EV (badpacket|cut data)")).size();
    QVERIFY(damaged >= 3);
    QVERIFY(emu.countReceived(QByteArray::fromHex("471447")) >= damaged);
    QCOMPARE(emu.countReceived(QByteArray::fromHex("471448")), 0);
    const auto columns = host.data.getSamplesVector();
    QCOMPARE(columns.size(), 2);
    for (int c = 0; c < 2; ++c) {
        QCOMPARE(columns.at(c).size(), 3000);
        for (int n = 0; n < 3000; ++n)
            QCOMPARE(columns.at(c).at(n), expected(c == 0 ? 2 : 21, c, n));
    }
}

// A packet that never comes intact: each damaged copy is asked for again at once, and
// 5 s after the last good packet the download is given up, the logger is told to stop
// sending, and the end is reported as a failure.
void TestProtocolE2E::packetThatStaysDamagedEndsTheDownload()
{
    EmulatorProcess emu; // paced: a packet takes 66.6 ms at 115200 baud, so the resends are paced too
    QVERIFY(emu.start());
    QVERIFY(emu.command("sensors 2,21"));
    QVERIFY(emu.command("store 2000 3 2"));
    QVERIFY(emu.command("badpacket 3 1000"));
    Host host;
    QVERIFY(host.connectTo(emu.portPath()));
    QVERIFY(host.identify());
    QElapsedTimer sinceLastPacket;
    QObject::connect(&host.data, &QuadrixData::donePacket, [&](int, int) { sinceLastPacket.start(); });
    host.talker->sendCommand(CMD_DOWNLOAD_STORED_DATA, {1});
    QVERIFY(QTest::qWaitFor([&] { return host.downloadsDone > 0; }, 30000));
    const qint64 took = sinceLastPacket.elapsed();
    QVERIFY(!host.downloadOK);
    QVERIFY2(took >= 5000 && took < 8000, qPrintable(QString::number(took)));
    QVERIFY(emu.waitForReceived(QByteArray::fromHex("471448"), 5000));
    // One resend per damaged copy: at most 75 fit in 5 s (5000 / 66.6 ms).
    const int resends = emu.countReceived(QByteArray::fromHex("471447"));
    QVERIFY2(resends >= 10 && resends <= 75, qPrintable(QString::number(resends)));
    const int afterStop = emu.lineCount();
    QVERIFY(!emu.waitForReceived(QByteArray::fromHex("4714"), 1000, afterStop));
    QCOMPARE(host.downloadsDone, 1);
}

void TestProtocolE2E::droppedLink()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    QVERIFY(emu.command("sensors 2,21"));
    QVERIFY(emu.command("runsamples 0"));
    QVERIFY(emu.command("runsamples 100000"));
    QVERIFY(emu.command("interval 2"));
    Host host;
    QVERIFY(host.connectTo(emu.portPath()));
    QVERIFY(host.identify());
    host.talker->sendCommand(CMD_START_LOGGING);
    QVERIFY(QTest::qWaitFor([&] { return host.samples.size() >= 20; }, 20000));
    QVERIFY(emu.command("drop"));
    QVERIFY(QTest::qWaitFor([&] { return host.dev.hungUp; }, 5000));
    const int got = host.samples.size();
    QTest::qWait(100);
    QCOMPARE(host.samples.size(), got);
    for (int i = 0; i < got; ++i)
        QCOMPARE(int(host.samples.at(i).number), i);
    host.talker->sendCommand(CMD_STOP_LOGGING); // writing to a dropped link reports nothing and does no harm
}

QTEST_GUILESS_MAIN(TestProtocolE2E)
#include "tst_protocol_e2e.moc"
