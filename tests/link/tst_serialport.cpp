// The serial-port device on kernel pseudo-terminals: the test holds the master side,
// the device opens the slave by its path, as it opens /dev/rfcommN for a logger.

#include "qextserialport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <termios.h>
#include <unistd.h>

namespace {

// Owns the master end of a pseudo-terminal pair and plays the part of the logger. One object holds
// one descriptor and closes it in hangUp() or on destruction, so it is kept in place or behind a
// pointer rather than copied.
class Pty
{
public:
    Pty()
    {
        // Non-blocking mode is what lets takeAll() end when nothing is left and send() notice a
        // full terminal; a blocking master would stall the GUI thread there. O_NOCTTY keeps the
        // terminal from becoming the controlling one of the test process.
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // The slave can be opened only after grantpt and unlockpt. If a step fails, slavePath
        // stays empty and ok() is false. ptsname may return a static buffer, so its text is copied
        // at once.
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slavePath = QString::fromLocal8Bit(::ptsname(master));
    }
    ~Pty() { hangUp(); }
    // Closing the master is the hang-up the device sees on the slave. Setting -1 makes a second
    // call, such as the one from the destructor, do nothing.
    void hangUp()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    bool ok() const { return master >= 0 && !slavePath.isEmpty(); }

    void send(const QByteArray& bytes)
    {
        qint64 done = 0;
        // A write may take only part of the bytes, or none while the terminal is full. Waiting
        // through qWait keeps the event loop running, so a device living on this same thread can
        // still work in the meantime.
        while (done < bytes.size()) {
            ssize_t n = ::write(master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else
                QTest::qWait(1);
        }
    }
    // Everything the device has sent so far.
    QByteArray takeAll()
    {
        QByteArray out;
        char buf[4096];
        ssize_t n;
        // Ends at the first read that brings nothing, which on this non-blocking descriptor
        // includes "no data yet". An empty result is therefore normal, and callers poll and
        // append.
        while ((n = ::read(master, buf, sizeof buf)) > 0)
            out.append(buf, int(n));
        return out;
    }
    termios settings() const
    {
        termios t {};
        ::tcgetattr(master, &t);  // a master reports its slave's settings
        return t;
    }

    int master = -1;
    QString slavePath;
};

// Gives rounds * 256 bytes, so 4 rounds make 1024. The values include line feed, carriage return,
// the XON and XOFF codes and the interrupt character, which a terminal not in raw mode would
// change or swallow.
QByteArray allByteValues(int rounds)
{
    QByteArray bytes;
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < 256; ++i)
            bytes.append(char(i));
    return bytes;
}

// Collects the warnings logged while it lives.
class WarningLog
{
public:
    WarningLog()
    {
        // Set before the handler is installed, so the first message already finds its target. The
        // destructor goes the other way round: the old handler is back before the pointer is
        // cleared.
        current = this;
        previous = qInstallMessageHandler(&WarningLog::handler);
    }
    ~WarningLog()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    QStringList lines;

private:
    // Static because Qt takes a plain function pointer, hence the shared `current`. Messages of
    // other types are dropped and not passed on to the previous handler while a log lives.
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (current && type == QtWarningMsg)
            current->lines << text;
    }
    // There is one slot for the whole process, so logs must not overlap: the end of an inner log
    // would clear the pointer of the outer one.
    static WarningLog* current;
    QtMessageHandler previous;
};
WarningLog* WarningLog::current = nullptr;

} // namespace

// Each private slot is one test, and a slot with the suffix _data supplies the rows for the test
// of the same name. QVERIFY and QCOMPARE leave the slot on failure, so whatever must be released
// has to be owned by a local object or be finished before the check.
class TestSerialPort : public QObject
{
    Q_OBJECT
private slots:
    void everyByteValuePassesUnchangedBothWays();
    void largeWritesArriveWholeAndInOrder();
    void signalsReachTheGuiThread();
    void requestAndReplyRoundsRaiseNoLoss();
    void settingsRules_data();
    void settingsRules();
    void errorTexts_data();
    void errorTexts();
    void openFailures_data();
    void openFailures();
    void openFailureIsSaidAgainAfterASuccess();
    void openTwiceAndReopen();
    void hangUpIsReportedOnceAndPortReopens();
    void readLineStopsAtLineFeed();

private:
    // Reads from the device until `count` bytes have come or nothing more arrives.
    static QByteArray readFromDevice(QextSerialPort& port, int count)
    {
        // The wait runs the event loop between attempts, and each attempt drains the device in
        // pieces of up to 2500 bytes. A timeout is not reported here: the short result makes the
        // caller's comparison fail. The result can also be longer than `count` if more has come.
        QByteArray got;
        (void)QTest::qWaitFor([&] {
            char buf[2500];
            qint64 n;
            while ((n = port.read(buf, sizeof buf)) > 0)
                got.append(buf, int(n));
            return got.size() >= count;
        }, 10000);
        return got;
    }
};

void TestSerialPort::everyByteValuePassesUnchangedBothWays()
{
    Pty pty;
    QVERIFY(pty.ok());
    QextSerialPort port(pty.slavePath, QextSerialBase::EventDriven);
    QVERIFY(port.open(QIODevice::ReadWrite));
    port.setBaudRate(BAUD115200);
    port.setFlowControl(FLOW_OFF);
    port.setParity(PAR_NONE);
    port.setDataBits(DATA_8);
    port.setStopBits(STOP_1);

    const QByteArray bytes = allByteValues(4);
    pty.send(bytes);
    // Compared as hex so that a failure shows control characters and zero bytes readably.
    QCOMPARE(readFromDevice(port, bytes.size()).toHex(), bytes.toHex());

    qint64 reported = 0;
    // One write may be reported in several portions, so the counts are added up and only the sum
    // is checked.
    connect(&port, &QIODevice::bytesWritten, &port, [&](qint64 count) { reported += count; });
    QCOMPARE(port.write(bytes), qint64(bytes.size()));
    QByteArray echoed;
    QVERIFY(QTest::qWaitFor([&] { echoed += pty.takeAll(); return echoed.size() >= bytes.size(); }, 5000));
    QCOMPARE(echoed.toHex(), bytes.toHex());
    // The master can read the bytes before the bytesWritten signals have been delivered, so the
    // sum is waited for rather than compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(reported, qint64(bytes.size()), 5000);
    QCOMPARE(port.bytesToWrite(), qint64(0));
}

void TestSerialPort::largeWritesArriveWholeAndInOrder()
{
    // More than a pseudo-terminal holds (about 16 KB): the rest waits in the device
    // and goes out as the other side reads.
    Pty pty;
    QVERIFY(pty.ok());
    QextSerialPort port(pty.slavePath, QextSerialBase::EventDriven);
    QVERIFY(port.open(QIODevice::ReadWrite));
    // 800 rounds give 204800 bytes, many times what the terminal holds.
    const QByteArray bytes = allByteValues(800);
    // Makes 204 writes of 1000 bytes and a last one of 800. Each must be accepted in full although
    // nobody is reading yet, which shows that the device queues the rest instead of blocking or
    // returning a short count.
    for (int i = 0; i < bytes.size(); i += 1000)
        QCOMPARE(port.write(bytes.mid(i, 1000)), qint64(qMin(1000, bytes.size() - i)));
    QByteArray got;
    // Each attempt empties the master and then lets the event loop run, and the freed room lets
    // the device send its next portion.
    QVERIFY(QTest::qWaitFor([&] { got += pty.takeAll(); return got.size() >= bytes.size(); }, 20000));
    QVERIFY(got == bytes);
}

void TestSerialPort::signalsReachTheGuiThread()
{
    Pty pty;
    QVERIFY(pty.ok());
    QextSerialPort port(pty.slavePath, QextSerialBase::EventDriven);
    QVERIFY(port.open(QIODevice::ReadWrite));
    QList<QThread*> readThreads, writtenThreads;
    // With the port as context object, a signal raised on another thread is queued to the thread
    // the port lives in. The lambda records where it really ran.
    connect(&port, &QIODevice::readyRead, &port, [&] { readThreads << QThread::currentThread(); });
    connect(&port, &QIODevice::bytesWritten, &port, [&] { writtenThreads << QThread::currentThread(); });
    pty.send("\x2e\x69\x01");
    port.write("\x47\x14\x05");
    QVERIFY(QTest::qWaitFor([&] { return !readThreads.isEmpty() && !writtenThreads.isEmpty(); }, 5000));
    // Covers all deliveries recorded so far in both directions, not just the first of each.
    for (QThread* t : readThreads + writtenThreads)
        QCOMPARE(t, qApp->thread());
}

void TestSerialPort::requestAndReplyRoundsRaiseNoLoss()
{
    // A download is many small request/reply rounds; the reader takes bytes on the
    // GUI thread while the event thread may be waking for the same bytes.
    Pty pty;
    QVERIFY(pty.ok());
    QextSerialPort port(pty.slavePath, QextSerialBase::EventDriven);
    QVERIFY(port.open(QIODevice::ReadWrite));
    int lost = 0;
    connect(&port, &QextSerialBase::test, &port, [&] { ++lost; });
    const int rounds = 1000;
    // The thread gets only the descriptor number, not the Pty. The Pty must stay open until the
    // thread has been joined.
    const int master = pty.master;
    std::thread logger([master] {
        // The size of a download packet, arriving in pieces as it does over a link.
        QByteArray reply(767, '\x2e');
        for (int i = 0; i < rounds; ++i) {
            char request;
            for (;;) {
                pollfd p { master, POLLIN, 0 };
                // Five seconds without a request end the thread, so the join below returns even if
                // the reading side has given up.
                if (::poll(&p, 1, 5000) <= 0)
                    return;
                if (::read(master, &request, 1) == 1)
                    break;
            }
            // The reply starts with the request's byte, which lets the reader see that it belongs
            // to the current round.
            reply[0] = request;
            // 767 bytes go out as 11 pieces of 64 and one of 63. The next reply starts only after
            // a new request, so at most one reply is under way and it fits into the terminal's
            // buffer.
            for (int at = 0; at < reply.size(); at += 64) {
                ssize_t ignored = ::write(master, reply.constData() + at, size_t(qMin(64, reply.size() - at)));
                Q_UNUSED(ignored)
            }
        }
    });
    int done = 0;
    QByteArray pending;
    QEventLoop loop;
    connect(&port, &QIODevice::readyRead, &port, [&] {
        pending += port.readAll();
        // readyRead does not follow reply boundaries: one call may bring part of a reply, so bytes
        // gather in `pending` until 767 are there.
        while (pending.size() >= 767) {
            // The round number travels as a single byte and wraps: round 256 is sent and expected
            // as 0 again. Both sides are compared as char, so the sign of values above 127 does
            // not matter.
            if (pending.at(0) != char(done))
                loop.quit();
            pending.remove(0, 767);
            // Sending the next request from inside the handler drives the exchange. After round
            // 1000 no request follows and the loop ends.
            if (++done < rounds)
                port.write(QByteArray(1, char(done)));
            else
                loop.quit();
        }
    });
    // A reported loss ends the loop at once instead of waiting for the 30-second limit.
    connect(&port, &QextSerialBase::test, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    // Request 0 starts the exchange. It comes after the connections, so no reply can arrive
    // without a handler.
    port.write(QByteArray(1, char(0)));
    loop.exec();
    // Must come before the checks: they return on failure, and destroying a std::thread that is
    // still joinable terminates the program.
    logger.join();
    QCOMPARE(done, rounds);
    QCOMPARE(lost, 0);
}

void TestSerialPort::settingsRules_data()
{
    // `before`: setters called on the closed port first; `call`: the setter under test.
    QTest::addColumn<bool>("open");
    // A comma-separated list of name=index steps, such as "data=0,stop=1"; empty means none.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("value");
    // A single name=index pair in the same form, read back through the getter of that name.
    QTest::addColumn<QString>("stored");  // setting=index after the call
    QTest::addColumn<QStringList>("warnings");
    // An empty text means the terminal is not checked for that row.
    QTest::addColumn<QString>("driver");  // what the terminal shows afterwards; "same" = untouched

    QTest::newRow("50 baud stores 110 and applies it with a warning")
        << true << "" << "baud" << int(BAUD50) << "baud=2"
        << QStringList { "Win_QextSerialPort: Windows does not support 50 baud operation.  Switching to 110 baud." }
        << "speed=110";
    QTest::newRow("115200 baud applies without a word")
        << true << "" << "baud" << int(BAUD115200) << "baud=19" << QStringList() << "speed=115200";
    QTest::newRow("1800 baud falls back to 1200")
        << true << "" << "baud" << int(BAUD1800) << "baud=8"
        << QStringList { "Win_QextSerialPort: Windows does not support 1800 baud operation.  Switching to 1200 baud." }
        << "speed=1200";
    QTest::newRow("14400 baud is kept with a portability warning")
        << true << "" << "baud" << int(BAUD14400) << "baud=13"
        << QStringList { "Win_QextSerialPort Portability Warning: POSIX does not support 14400 baud operation." }
        << "";
    // 19 is the index of BAUD115200, as the row for that speed shows. With no setter called
    // before, this also fixes the speed a new port starts with.
    QTest::newRow("a baud index above 21 changes nothing")
        << true << "" << "baud" << 22 << "baud=19" << QStringList() << "same";
    // The fallback to 110 is the same as on an open port, but the warning comes only when the
    // setting is applied to a terminal.
    QTest::newRow("a closed port stores 50 baud as 110 silently")
        << false << "" << "baud" << int(BAUD50) << "baud=2" << QStringList() << "";
    // The list is compared in order, so the portability warning has to come before the refusal.
    QTest::newRow("1.5 stop bits with 8 data bits: two warnings, nothing changes")
        << true << "" << "stop" << int(STOP_1_5) << "stop=0"
        << QStringList { "Win_QextSerialPort Portability Warning: 1.5 stop bit operation is not supported by POSIX.",
                         "Win_QextSerialPort: 1.5 stop bits can only be used with 5 data bits" }
        << "same";
    QTest::newRow("1.5 stop bits with 5 data bits are stored")
        << true << "data=0" << "stop" << int(STOP_1_5) << "stop=1"
        << QStringList { "Win_QextSerialPort Portability Warning: 1.5 stop bit operation is not supported by POSIX." }
        << "";
    QTest::newRow("2 stop bits with 5 data bits are refused")
        << true << "data=0" << "stop" << int(STOP_2) << "stop=0"
        << QStringList { "Win_QextSerialPort: 2 stop bits cannot be used with 5 data bits" } << "same";
    QTest::newRow("2 stop bits with 8 data bits apply")
        << true << "" << "stop" << int(STOP_2) << "stop=2" << QStringList() << "cstopb=1";
    QTest::newRow("5 data bits with 2 stop bits are refused")
        << true << "stop=2" << "data" << int(DATA_5) << "data=3"
        << QStringList { "Win_QextSerialPort: 5 Data bits cannot be used with 2 stop bits." } << "same";
    // The order of the two steps matters: 1.5 stop bits are refused while there are 8 data bits,
    // so the data bits must be set to 5 first.
    QTest::newRow("7 data bits with 1.5 stop bits are refused")
        << true << "data=0,stop=1" << "data" << int(DATA_7) << "data=0"
        << QStringList { "Win_QextSerialPort: 7 Data bits cannot be used with 1.5 stop bits." } << "same";
    // A pseudo-terminal always keeps 8 data bits without parity bit: only the input
    // check of a parity setting shows there.
    QTest::newRow("7 data bits are stored")
        << true << "" << "data" << int(DATA_7) << "data=2" << QStringList() << "";
    QTest::newRow("even parity switches parity checking on")
        << true << "" << "parity" << int(PAR_EVEN) << "parity=2" << QStringList() << "inpck=1";
    QTest::newRow("mark parity warns")
        << true << "" << "parity" << int(PAR_MARK) << "parity=3"
        << QStringList { "Win_QextSerialPort Portability Warning:  Mark parity is not supported by POSIX systems" }
        << "";
    QTest::newRow("space parity with 8 data bits warns")
        << true << "" << "parity" << int(PAR_SPACE) << "parity=4"
        << QStringList { "Win_QextSerialPort Portability Warning: Space parity with 8 data bits is not supported "
                         "by POSIX systems." }
        << "";
    QTest::newRow("hardware flow control sets RTS/CTS")
        << true << "" << "flow" << int(FLOW_HARDWARE) << "flow=1" << QStringList() << "crtscts=1";
    QTest::newRow("XON/XOFF flow control")
        << true << "" << "flow" << int(FLOW_XONXOFF) << "flow=2" << QStringList() << "ixon=1";
}

void TestSerialPort::settingsRules()
{
    QFETCH(bool, open);
    QFETCH(QString, before);
    QFETCH(QString, call);
    QFETCH(int, value);
    QFETCH(QString, stored);
    QFETCH(QStringList, warnings);
    QFETCH(QString, driver);

    Pty pty;
    QVERIFY(pty.ok());
    QextSerialPort port(pty.slavePath, QextSerialBase::EventDriven);
    // Turns the names used in the rows into setter calls. A new setting needs a branch here and
    // one in `read` below; a name unknown here calls nothing.
    auto apply = [&port](const QString& what, int v) {
        if (what == "baud") port.setBaudRate(v);
        else if (what == "data") port.setDataBits(v);
        else if (what == "stop") port.setStopBits(v);
        else if (what == "parity") port.setParity(v);
        else if (what == "flow") port.setFlowControl(v);
    };
    auto read = [&port](const QString& what) {
        if (what == "baud") return port.baudRate();
        if (what == "data") return port.dataBits();
        if (what == "stop") return port.stopBits();
        if (what == "parity") return port.parity();
        return port.flowControl();
    };
    // For "data=0,stop=1" this calls setDataBits(0), then setStopBits(1). Warnings from these
    // steps are not counted, since the log starts later.
    for (const QString& step : before.split(',', Qt::SkipEmptyParts))
        apply(step.section('=', 0, 0), step.section('=', 1).toInt());
    if (open) {
        QVERIFY(port.open(QIODevice::ReadWrite));
        // Gives each open row the same starting point without flow control, so a flow flag seen
        // afterwards comes from the call under test.
        port.setFlowControl(FLOW_OFF);
    }
    // Taken after opening and the flow reset, so "same" measures the effect of the one call and
    // not that of open().
    const termios was = pty.settings();
    {
        WarningLog log;
        apply(call, value);
        QCOMPARE(log.lines, warnings);
    }
    QCOMPARE(read(stored.section('=', 0, 0)), stored.section('=', 1).toInt());

    const termios now = pty.settings();
    if (driver == "same") {
        // On Linux the flag word also carries the speed bits, so a changed speed would show here
        // as well as changed data or stop bits.
        QCOMPARE(now.c_cflag, was.c_cflag);
        QCOMPARE(now.c_iflag, was.c_iflag);
    } else if (!driver.isEmpty()) {
        const QString key = driver.section('=', 0, 0), want = driver.section('=', 1);
        if (key == "speed") {
            // termios speeds are named codes, not portable numbers, so the row's number is looked
            // up. A row with another speed needs an entry here, because a comparison is made only
            // on a match.
            const speed_t codes[][2] = { { 110, B110 }, { 1200, B1200 }, { 115200, B115200 } };
            for (const auto& c : codes)
                if (want.toUInt() == c[0])
                    QCOMPARE(cfgetospeed(&now), c[1]);
        } else if (key == "cstopb") {
            QCOMPARE(bool(now.c_cflag & CSTOPB), true);
        } else if (key == "inpck") {
            QVERIFY(now.c_iflag & INPCK);
        } else if (key == "crtscts") {
            QVERIFY(now.c_cflag & CRTSCTS);
        } else if (key == "ixon") {
            // Software flow control must work in both directions, and it excludes the RTS/CTS
            // kind.
            QVERIFY((now.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF));
            QVERIFY(!(now.c_cflag & CRTSCTS));
        }
    }
}

void TestSerialPort::errorTexts_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // Rows with two flags fix the order of precedence: break before framing, framing before
    // overrun, overrun before parity. With both break and framing set, the code is 6, not 7.
    QTest::newRow("break comes first") << int(CE_BREAK_FLAG | CE_FRAME_FLAG) << 6
                                       << "The port detected a break condition";
    QTest::newRow("framing") << int(CE_FRAME_FLAG | CE_OVERRUN_FLAG) << 7
                             << "The port detected a framing error (usually caused by incorrect baud rate settings)";
    QTest::newRow("I/O") << int(CE_IO_FLAG) << 8 << "There was an I/O error while communicating with the port";
    QTest::newRow("mode") << int(CE_MODE_FLAG) << 1 << "Invalid file descriptor (port was not opened correctly)";
    QTest::newRow("overrun before parity") << int(CE_OVERRUN_FLAG | CE_RXPARITY_FLAG) << 9
                                           << "Character buffer overrun";
    QTest::newRow("parity") << int(CE_RXPARITY_FLAG) << 11 << "The port detected a parity error in the received data";
    QTest::newRow("receive overflow") << int(CE_RXOVER_FLAG) << 10 << "Receive buffer overflow";
    QTest::newRow("transmit full") << int(CE_TXFULL_FLAG) << 12 << "Transmit buffer overflow";
}

void TestSerialPort::errorTexts()
{
    QFETCH(int, flags);
    QFETCH(int, code);
    QFETCH(QString, text);
    QextSerialPort port("/dev/null", QextSerialBase::EventDriven);
    // Texts are compared to the letter: a new port says "Error" with a capital, while the fallback
    // for an unknown code such as 99 has a small one.
    QCOMPARE(port.errorString(), QString("No Error has occured"));
    port.translateError(ulong(flags));
    QCOMPARE(int(port.lastError()), code);
    QCOMPARE(port.errorString(), text);
    QCOMPARE(QextSerialBase::errorText(13), QString("General read operation failure"));
    QCOMPARE(QextSerialBase::errorText(14), QString("General write operation failure"));
    QCOMPARE(QextSerialBase::errorText(99), QString("No error has occured"));
}

void TestSerialPort::openFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("warnings"); // a name that is no device path is the window's to show
    // Names outside /dev fail with the same code as a missing device but leave no line in the log.
    QTest::newRow("no port stored for the slot") << "COMxx" << 1 << 0;
    QTest::newRow("a Windows port name") << "COM5" << 1 << 0;
    QTest::newRow("a Bluetooth port that is not bound") << "/dev/rfcomm-not-bound" << 1 << 1;
    QTest::newRow("a file that is not a terminal") << "/dev/null" << 5 << 1;
}

void TestSerialPort::openFailures()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(int, warnings);
    QextSerialPort port(name, QextSerialBase::EventDriven);
    // Lives through both attempts below, so the second count includes the first.
    WarningLog log;
    QVERIFY(!port.open(QIODevice::ReadWrite));
    QVERIFY(!port.isOpen());
    QCOMPARE(int(port.lastError()), code);
    QCOMPARE(log.lines.size(), warnings);
    // Guards first(), which must not be called on an empty list.
    if (warnings)
        QVERIFY2(log.lines.first().contains(name), qPrintable(log.lines.first()));
    QCOMPARE(port.lineStatus(), 0ul);
    QCOMPARE(port.bytesAvailable(), qint64(0));
    // The window retries a lost logger again and again: the same reason is said once.
    QextSerialPort again(name, QextSerialBase::EventDriven);
    // A different object with the same name stays silent, so the memory of what was said is not
    // kept in the single device object.
    QVERIFY(!again.open(QIODevice::ReadWrite));
    QCOMPARE(log.lines.size(), warnings);
}

// A logger that was there and is gone again deserves a new warning.
void TestSerialPort::openFailureIsSaidAgainAfterASuccess()
{
    Pty pty;
    QVERIFY(pty.ok());
    QTemporaryDir dir;
    // The path lies in a new temporary directory, so it does not exist yet and no other test has
    // failed on it. A symbolic link later makes it lead to the terminal and removing the link
    // takes it away again.
    const QString link = dir.filePath("rfcomm0");
    WarningLog log;
    QVERIFY(!QextSerialPort(link, QextSerialBase::EventDriven).open(QIODevice::ReadWrite));
    QCOMPARE(log.lines.size(), 1);
    QVERIFY(QFile::link(pty.slavePath, link));
    {
        QextSerialPort port(link, QextSerialBase::EventDriven);
        QVERIFY(port.open(QIODevice::ReadWrite));
        port.close();
    }
    QVERIFY(QFile::remove(link));
    QVERIFY(!QextSerialPort(link, QextSerialBase::EventDriven).open(QIODevice::ReadWrite));
    // The path is missing just as in the first attempt, yet it is reported again: the successful
    // open in between cleared the memory.
    QCOMPARE(log.lines.size(), 2);
    QVERIFY(log.lines.at(1).contains(link));
}

void TestSerialPort::openTwiceAndReopen()
{
    Pty pty;
    QVERIFY(pty.ok());
    QextSerialPort port(pty.slavePath, QextSerialBase::EventDriven);
    QVERIFY(port.open(QIODevice::ReadWrite));
    // The refused second call must leave the first opening intact, which the next line checks.
    QVERIFY(!port.open(QIODevice::ReadWrite));
    QVERIFY(port.isOpen());
    // A pseudo-terminal has no modem lines: they are unknown, which counts as live.
    QCOMPARE(port.lineStatus(), ulong(LS_UNKNOWN));

    // A second device on the same port would split the logger's stream: refused.
    QextSerialPort second(pty.slavePath, QextSerialBase::EventDriven);
    {
        WarningLog log;
        QVERIFY(!second.open(QIODevice::ReadWrite));
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.lines.first().contains("in use"));
    }

    // aboutToClose shows whether a close really took place, so the count tells a working close
    // from an ignored one.
    QSignalSpy closing(&port, &QIODevice::aboutToClose);
    port.closeWithoutFlush();
    QCOMPARE(closing.count(), 1);
    port.close();  // on a closed port: nothing
    QCOMPARE(closing.count(), 1);

    QVERIFY(port.open(QIODevice::ReadWrite));
    pty.send("again");
    QCOMPARE(readFromDevice(port, 5), QByteArray("again"));
    port.close();
    // The object refused earlier can open now, so closing the first device must have released the
    // port and the refusal left no lasting mark.
    QVERIFY(second.open(QIODevice::ReadWrite));
}

void TestSerialPort::hangUpIsReportedOnceAndPortReopens()
{
    auto pty = std::make_unique<Pty>();
    QVERIFY(pty->ok());
    QextSerialPort port(pty->slavePath, QextSerialBase::EventDriven);
    QVERIFY(port.open(QIODevice::ReadWrite));
    // Counted on the GUI thread, as the slot link receives them.
    QList<int> lost;
    int arrived = 0, dsr = 0;
    connect(&port, &QextSerialBase::test, &port, [&](int code) { lost << code; });
    connect(&port, &QIODevice::readyRead, &port, [&] { ++arrived; });
    connect(&port, &QextSerialBase::dsrChanged, &port, [&] { ++dsr; });

    pty->hangUp();
    // The device has to notice the hang-up by itself: nothing is read or written before this
    // point.
    QTRY_VERIFY_WITH_TIMEOUT(!lost.isEmpty(), 5000);
    QTest::qWait(300);  // a hang-up that kept firing would show here
    QCOMPARE(lost, QList<int> { 2 });
    // A hang-up also makes the descriptor readable, so one readyRead is tolerated but no stream of
    // them.
    QVERIFY(arrived <= 1);
    QCOMPARE(dsr, 0);

    char c;
    // After the loss the port still counts as open until close() is called: reading yields
    // nothing, while writing fails and sets the error text.
    QCOMPARE(port.read(&c, 1), qint64(0));
    QCOMPARE(port.write("x", 1), qint64(-1));
    QCOMPARE(port.errorString(), QString("General write operation failure"));
    port.close();
    QVERIFY(!port.isOpen());

    Pty next;
    QVERIFY(next.ok());
    // The new terminal has its own path, so the name is changed while the port is closed.
    port.setPortName(next.slavePath);
    QVERIFY(port.open(QIODevice::ReadWrite));
    next.send(allByteValues(1));
    QCOMPARE(readFromDevice(port, 256), allByteValues(1));
    next.hangUp();
    // The list still holds the first loss. A second entry shows that reporting is armed again by
    // reopening, once for each opening.
    QTRY_COMPARE_WITH_TIMEOUT(lost, (QList<int> { 2, 2 }), 5000);
}

void TestSerialPort::readLineStopsAtLineFeed()
{
    Pty pty;
    QVERIFY(pty.ok());
    QextSerialPort port(pty.slavePath, QextSerialBase::EventDriven);
    QVERIFY(port.open(QIODevice::ReadWrite));
    pty.send("ab\ncdefgh");
    // All nine bytes must be there first; otherwise the lengths below would depend on how the data
    // arrived.
    QVERIFY(QTest::qWaitFor([&] { return port.bytesAvailable() >= 9; }, 5000));
    char line[16];
    // A size of 1 has room only for the closing zero byte. The call fails and takes nothing, since
    // the next one still gets "ab\n" from the start.
    QCOMPARE(port.readLine(line, 1), qint64(-1));
    QCOMPARE(port.readLine(line, sizeof line), qint64(3));
    // The QByteArray is built up to the first zero byte, so this also checks that the line was
    // terminated.
    QCOMPARE(QByteArray(line), QByteArray("ab\n"));
    QCOMPARE(port.readLine(line, 4), qint64(3));  // at most one fewer than asked
    QCOMPARE(QByteArray(line), QByteArray("cde"));
    QCOMPARE(port.readLine(line, sizeof line), qint64(3));  // no more than there are
    QCOMPARE(QByteArray(line), QByteArray("fgh"));
}

// Supplies main() with an application object, which the event loops, queued signals and qApp above
// need. The moc file is included below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestSerialPort)
#include "tst_serialport.moc"
