// The logger emulator checked from the host's side of the pseudo-terminal with plain POSIX calls:
// hand-built host frames in, logger frames out, every byte compared.

#include "emulatorprocess.h"
#include "testsupport.h"

#include <QFile>
#include <QtTest/QtTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using TestSupport::hex;

// Adds up the bytes modulo 256. A sound frame, check byte included, gives 0: 47 14 10 95 adds up
// to 0x100. The quint8 cast matters because char may be signed, and bytes from 0x80 up would then
// count as negative.
int sum8(const QByteArray& f)
{
    unsigned s = 0;
    for (char c : f)
        s += quint8(c);
    return int(s & 0xFF);
}

// Reads two bytes at i, high byte first: 03 E8 gives 1000. There is no length check here, so the
// frame must hold at least i + 2 bytes; the tests get that from the frame type or from comparing
// the size first.
quint16 word(const QByteArray& f, int i) { return quint16((quint8(f[i]) << 8) | quint8(f[i + 1])); }

// The host's end of the link: opens the slave raw and cuts the logger's byte stream by frame lengths.
class Host {
public:
    explicit Host(const QString& path)
    {
        // O_NONBLOCK keeps read() from hanging when poll() woke up for nothing, and O_NOCTTY keeps
        // the pseudo-terminal from becoming the test's controlling terminal. On failure fd is -1,
        // which ok() reports.
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            termios tio{};
            tcgetattr(fd, &tio);
            // Raw mode is essential for binary frames: the default line discipline would echo
            // input, translate carriage returns, act on control bytes and hold data back until a
            // newline.
            cfmakeraw(&tio);
            tcsetattr(fd, TCSANOW, &tio);
        }
    }
    ~Host()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool ok() const { return fd >= 0; }
    // Succeeds only when the whole frame is taken in one call. A short write or an error (-1)
    // compares unequal to the size and gives false; nothing is retried.
    bool write(const QByteArray& f) { return ::write(fd, f.constData(), size_t(f.size())) == f.size(); }

    // Length of the frame at the front of buf, 0 when more bytes are needed, -1 when unknown.
    static int frameLength(const QByteArray& b)
    {
        // The type sits in byte 2, so nothing can be decided from fewer than three bytes.
        if (b.size() < 3)
            return 0;
        // Byte 0 picks the frame family and byte 2 the type within it; byte 1 is not looked at. A
        // new frame type must be entered here before frame() can deliver it.
        const quint8 p0 = quint8(b[0]), t = quint8(b[2]);
        if (p0 == 0x2E) {
            switch (t) {
            case 0x83: return 33;
            case 0x82: return 21;
            case 0x85: return 6;
            case 0xA8: return 12;
            case 0x45: return 16;
            case 0x55: return 18;
            // Data packets have one fixed size however little they carry: 6 header bytes, 760
            // payload bytes and the check byte make 767.
            case 0x44: case 0x54: return 767;
            // These two types carry their own total length in byte 3, so a fourth byte is needed
            // first. A live frame with two 2-byte sensors says 0x0D, 13 bytes.
            case 0x84: case 0x81: return b.size() < 4 ? 0 : quint8(b[3]);
            }
        } else if (p0 == 0x3E) {
            switch (t) {
            case 0x83: return 16;
            case 0x84: return 18;
            case 0x81: return 14;
            case 0xF0: return 12;
            // Three header bytes, four samples of 8 bytes and the check byte. Type 0xF3 below
            // follows the same plan with fifty samples of 5 bytes: 3 + 250 + 1 = 254.
            case 0xF1: return 36;
            case 0xF2: return 84;
            case 0xF3: return 254;
            }
        } else if (p0 == 0x4C) {
            switch (t) {
            case 0x11: case 0x12: return 5;
            case 0x14: case 0x15: case 0x20: return 4;
            case 0x23: return 136;
            case 0x24: return 22;
            case 0x27: return 9;
            }
        }
        // Reached for an unknown first byte and also for an unknown type in a known family, whose
        // switch falls through to here.
        return -1;
    }

    // The next frame, or an empty array when none came within timeoutMs.
    QByteArray frame(int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // The buffer is examined before any waiting, because one read may have brought several
            // frames; a frame already complete is returned without touching the descriptor.
            const int len = frameLength(buf);
            if (len < 0) {
                qWarning("unexpected bytes from the emulator: %s", buf.toHex(' ').constData());
                // With an unknown type there is no length to skip by, so everything buffered is
                // thrown away, including good frames that may follow. Tests that expect noise or
                // cut frames use raw() instead.
                buf.clear();
                return QByteArray();
            }
            if (len > 0 && buf.size() >= len) {
                const QByteArray f = buf.left(len);
                buf.remove(0, len);
                return f;
            }
            // On a timeout the bytes of an incomplete frame stay in buf, where the next frame() or
            // raw() call finds them.
            if (deadline.hasExpired())
                return QByteArray();
            // Waiting in slices of 20 ms lets the deadline be checked again soon. False means the
            // link is gone, so the rest of the timeout is not sat out.
            if (!fill(20))
                return QByteArray();
        }
    }

    // True when nothing arrives within ms (used only where silence is the point).
    bool quietFor(int ms) { return frame(ms).isEmpty() && buf.isEmpty(); }

    // Exactly n bytes as they came, whatever frames they hold; fewer when none came within timeoutMs.
    QByteArray raw(int n, int timeoutMs = 5000)
    {
        // Takes bytes from the same buffer as frame() but ignores frame limits. The caller must
        // ask for exactly the length of the damaged piece, or the next frame() call starts in the
        // wrong place.
        QDeadlineTimer deadline(timeoutMs);
        while (buf.size() < n && !deadline.hasExpired()) {
            if (!fill(20))
                break;
        }
        // left() returns what there is when fewer than n bytes came, and only that many are
        // removed.
        const QByteArray b = buf.left(n);
        buf.remove(0, b.size());
        return b;
    }

    int fd = -1;
    // Set by fill() and never cleared: a Host that has seen the hang-up is finished, and a
    // reopened link needs a new one.
    bool hungUp = false;
    // Bytes read but not yet handed out, shared by frame(), raw() and quietFor().
    QByteArray buf;

private:
    // Waits up to ms for bytes and appends them to buf. False once the other end has
    // hung up and nothing is left to read: poll() may report the hang-up while bytes
    // are still buffered, and those are read first.
    bool fill(int ms)
    {
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll() is not a hang-up, so the answer is true and the
        // caller's own deadline decides when to give up.
        if (poll(&p, 1, ms) <= 0)
            return true;
        char tmp[8192];
        const ssize_t n = ::read(fd, tmp, sizeof tmp);
        if (n > 0) {
            buf.append(tmp, int(n));
            return true;
        }
        // Tested only after read() has brought nothing, so buffered bytes win over the hang-up
        // flag. End of file and errors other than EAGAIN and EINTR also count as a hang-up; on
        // Linux a closed pseudo-terminal master shows up as EIO.
        if (p.revents & POLLHUP || n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            hungUp = true;
            return false;
        }
        return true;
    }
};

} // namespace

// Each test starts its own emulator process and opens its own Host, so no state passes between
// tests. Qt Test calls the private slots as test functions and feeds a test from the slot of the
// same name ending in _data. A typical test writes a frame, reads the answer through Host and
// confirms inner events through the emulator's output lines.
class TestEmulator : public QObject {
    Q_OBJECT

private slots:
    void repliesToHostFrames_data();
    void repliesToHostFrames();
    void statusCarriesSetupClockAndConfiguration();
    void liveRunHasExactValues();
    void downloadHasExactValuesAndPacketCount_data();
    void downloadHasExactValuesAndPacketCount();
    void experimentTable();
    void faultSwitches();
    void liveFrameFaults();
    void suspendAndResume();
    void packetFaults();
    void damagedSampleAndRestart();
    void forceLoggerFastFrames();
    void bootloaderWritesReadsAndSums();
    void droppedLinkHangsUpAndReopens();
    void endsOnStdinEof();
};

// The reply column has three uses: a full frame is compared byte for byte, an empty array leaves
// the checks to the branch chosen by row name in the test, and the word "none" demands silence.
void TestEmulator::repliesToHostFrames_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");   // the whole reply, check byte included

    // The sensor codes appear one byte each after the type, so 32 and 39 become 20 and 27. Sixteen
    // slots are sent, the unused ones zero, then the C0 from --extnibbles and the check byte: 3 +
    // 16 + 1 + 1 = 21.
    QTest::newRow("sensor-ID request gives the sensor-ID frame")
        << QStringList{"--sensors", "1,2,0,32,39", "--extnibbles", "C0"} << hex("4714AAFB")
        << EmulatorProcess::withCheckByte(hex("2E698201020020270000000000000000000000C0"));
    QTest::newRow("status request gives a status frame with event 16")
        << QStringList{"--type", "240", "--firmware", "4.02"} << hex("47141095") << QByteArray();
    // Two sensors of two bytes each follow the length byte 09, which counts the whole frame: 4 + 4
    // + 1. The values are 1000 and 2000.
    QTest::newRow("snapshot request lists every sensor")
        << QStringList{"--sensors", "1,2"} << hex("47145550")
        << EmulatorProcess::withCheckByte(hex("2E698109" "03E8" "07D0"));
    QTest::newRow("self-test request gives eight test bytes")
        << QStringList{"--testbytes", "1F0102030405FF07"} << EmulatorProcess::withCheckByte(hex("4714A8"))
        << EmulatorProcess::withCheckByte(hex("2E69A8" "1F0102030405FF07"));
    QTest::newRow("force-logger status request, 18-byte form")
        << QStringList{"--force"} << hex("67241065") << QByteArray();
    QTest::newRow("a logger ignores the force-logger probe")
        << QStringList{} << hex("67241065") << QByteArray("none");
    QTest::newRow("bootloader start gives the ready frame with the version")
        << QStringList{"--blversion", "2"} << hex("4716099A") << EmulatorProcess::withCheckByte(hex("4C791102"));
    QTest::newRow("force bootloader start gives its ready frame")
        << QStringList{"--force"} << hex("6726096A") << EmulatorProcess::withCheckByte(hex("4C791200"));
    QTest::newRow("junior strings data frame is accepted with event 145")
        << QStringList{} << hex("471491010203FF0E") << QByteArray();
    // The event number is 223 plus the --calresult value, so the 3 given here must come back as
    // 226.
    QTest::newRow("temperature calibration answers event 223 + result")
        << QStringList{"--calresult", "3"} << EmulatorProcess::withCheckByte(hex("4714E00001")) << QByteArray();
}

void TestEmulator::repliesToHostFrames()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    EmulatorProcess emu(QStringList{"--unpaced"} + args);
    QVERIFY(emu.start());
    Host host(emu.portPath());
    QVERIFY(host.ok());
    QVERIFY(host.write(request));
    // Waiting until the emulator has logged the request makes the silence check below meaningful:
    // the request did arrive, and the quiet is not just a slow start.
    QVERIFY(emu.waitForReceived(request));
    if (reply == "none") {
        QVERIFY(host.quietFor(300));
        return;
    }
    const QByteArray got = host.frame();
    QVERIFY2(!got.isEmpty(), "no reply");
    QCOMPARE(sum8(got), 0);
    if (!reply.isEmpty()) {
        // Comparing hex text rather than raw bytes makes a mismatch readable in the test log.
        QCOMPARE(got.toHex(' '), reply.toHex(' '));
        return;
    }
    // The branches depend on how the row names begin, so renaming a row in the data function means
    // changing its prefix here too. A name that matches no branch gets only the non-empty and sum
    // checks.
    const QString row = QTest::currentDataTag();
    if (row.startsWith("status request")) {
        QCOMPARE(got.size(), 33);
        QCOMPARE(quint8(got[3]), quint8(16));
        QCOMPARE(quint8(got[4]), quint8(240));
        QCOMPARE(quint8(got[5]), quint8(0x04));
        QCOMPARE(quint8(got[6]), quint8(0x02));
    } else if (row.startsWith("force-logger")) {
        // The fourth byte, 0x10, is the same event 16 that a logger reports, here in the force
        // logger's 18-byte frame.
        QCOMPARE(got.left(4), hex("3E798410"));
        QCOMPARE(got.size(), 18);
    } else if (row.startsWith("junior")) {
        QCOMPARE(quint8(got[3]), quint8(145));
    } else if (row.startsWith("temperature")) {
        QCOMPARE(quint8(got[3]), quint8(226));
    }
}

void TestEmulator::statusCarriesSetupClockAndConfiguration()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    Host host(emu.portPath());
    QVERIFY(host.ok());

    // The clock fields are binary-coded decimal: the bytes 05 03 17 14 07 09 are read digit by
    // digit. The command brings no frame of its own, since the next one read below must carry
    // event 17, so the event line is the confirmation.
    QVERIFY(host.write(hex("4714CC05031714070996")));     // 5 March 2017, 14:07:09 UTC
    QVERIFY(emu.waitForLine("EV clock 2017-03-05T14:07:09Z"));
    const QByteArray setup = hex("471411000702010007001900000000006A");
    QVERIFY(host.write(setup));
    QByteArray st = host.frame();
    QCOMPARE(st.size(), 33);
    // The event in byte 3 is the type byte of the command being answered: 0x11 is 17, and 0xDD
    // further down is 221.
    QCOMPARE(quint8(st[3]), quint8(17));
    // The setup comes back field by field: the sensor mask 0007, then 02 and 01, then 07 and the
    // word 0019, which is 25.
    QCOMPARE(word(st, 9), quint16(0x0007));
    QCOMPARE(quint8(st[11]), quint8(2));
    QCOMPARE(quint8(st[12]), quint8(1));
    QCOMPARE(quint8(st[22]), quint8(7));
    QCOMPARE(word(st, 23), quint16(25));
    QCOMPARE(st.mid(13, 3), hex("050317"));
    // Only hours and minutes are compared. The clock was set to second 09, so the minute leaves 51
    // seconds for the frames to pass.
    QCOMPARE(st.mid(16, 2), hex("1407"));

    // Configuration: sound off, Fahrenheit on, Bluetooth off, GPS on, hPa on; language 3.
    QVERIFY(host.write(EmulatorProcess::withCheckByte(hex("4714DD1A03"))));
    // The options of the comment above, taken from bit 0 upwards as off, on, off, on, on, make
    // binary 11010, which is 0x1A. Byte 30 returns them and byte 31 the language.
    st = host.frame();
    QCOMPARE(quint8(st[3]), quint8(221));
    QCOMPARE(quint8(st[30]), quint8(0x1A));
    QCOMPARE(quint8(st[31]), quint8(3));
}

void TestEmulator::liveRunHasExactValues()
{
    EmulatorProcess emu({"--unpaced", "--sensors", "1,2,14", "--interval", "1", "--runsamples", "200"});
    QVERIFY(emu.start());
    Host host(emu.portPath());
    QVERIFY(host.ok());
    QVERIFY(host.write(hex("47142283")));
    QByteArray f = host.frame();
    QCOMPARE(quint8(f[3]), quint8(34));
    QCOMPARE(quint8(f[7]), quint8(1));                 // running
    // Comparing each frame's sample number with n shows that no sample is lost, doubled or out of
    // order, which matters because the unpaced emulator sends them in quick succession.
    for (int n = 0; n < 200; ++n) {
        f = host.frame();
        QCOMPARE(f.size(), 2 + 2 + 6 + 9);             // two 2-byte sensors and the colorimeter's 6 bytes
        QCOMPARE(f.left(3), hex("2E6984"));
        QCOMPARE(word(f, 4), quint16(0x0007));
        QCOMPARE(word(f, 6), quint16(n));
        // Payload starts at byte 8 with the sensors in position order: 8 and 10 for the single
        // readings, then 12, 14 and 16 for the three of the last sensor. The arguments of rampWord
        // are position, reading and sample.
        QCOMPARE(word(f, 8), EmulatorProcess::rampWord(0, 0, n));
        QCOMPARE(word(f, 10), EmulatorProcess::rampWord(1, 0, n));
        for (int k = 0; k < 3; ++k)
            QCOMPARE(word(f, 12 + 2 * k), EmulatorProcess::rampWord(2, k, n));
        QCOMPARE(sum8(f), 0);
    }
    f = host.frame();
    // Event 51 is 0x33, the same number that answers a stop command, though no stop was sent here.
    QCOMPARE(quint8(f[3]), quint8(51));                // the run ends by itself
    QCOMPARE(quint8(f[7]), quint8(0));
    QCOMPARE(quint8(f[8]), quint8(1));                 // and is stored
    QVERIFY(emu.waitForLine("EV run-end samples=200 exp=1"));
}

void TestEmulator::downloadHasExactValuesAndPacketCount_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("stride");
    QTest::addColumn<int>("packets");
    QTest::addColumn<bool>("manual");

    // Mask 7 selects three sensors of two bytes, so 6000 bytes. Packet 0 takes 749 and the
    // remaining 5251 need seven packets of 760, which makes 8.
    QTest::newRow("1000 samples of 6 bytes need 8 packets")
        << "store 1000 7 2" << QStringList() << 1000 << 6 << 8 << false;
    QTest::newRow("100 samples of 2 bytes fit packet 0")
        << "store 100 1 2" << QStringList() << 100 << 2 << 1 << false;
    QTest::newRow("30000 samples of 32 bytes")
        << "store 30000 FFFF 6" << QStringList{"--sensors", "1,2,3,4,5,6,12,13,15,16,17,18,19,20,21,23"}
        << 30000 << 32 << 1 + (30000 * 32 - 749 + 759) / 760 << false;
    QTest::newRow("manual rate adds 6 bytes before every sample")
        << "store 3 1 0" << QStringList() << 3 << 2 << 1 << true;
    // The two external codes take payload room in packet 0, leaving 747 bytes instead of 749. Of
    // 2000 bytes, 1253 remain for two more packets.
    QTest::newRow("type 0x54 packets carry the external codes")
        << "store 500 3 2" << QStringList{"--datatype", "54", "--exec", "extcodes 6 108"} << 500 << 4
        << 1 + (500 * 4 - 747 + 759) / 760 << false;
}

void TestEmulator::downloadHasExactValuesAndPacketCount()
{
    QFETCH(QString, store);
    QFETCH(QStringList, args);
    QFETCH(int, samples);
    QFETCH(int, stride);
    QFETCH(int, packets);
    QFETCH(bool, manual);
    EmulatorProcess emu(QStringList{"--unpaced"} + args);
    QVERIFY(emu.start());
    QVERIFY(emu.command(store));
    Host host(emu.portPath());
    QVERIFY(host.ok());
    // The row's name, not its arguments, selects the packet layout, so the text 0x54 must stay in
    // it.
    const bool ext = QByteArray(QTest::currentDataTag()).contains("0x54");

    QVERIFY(host.write(EmulatorProcess::withCheckByte(hex("47144401"))));
    QByteArray f = host.frame();
    QCOMPARE(quint8(f[3]), quint8(68));
    QByteArray stream;
    for (int k = 0; k < packets; ++k) {
        // Packets are pulled one at a time: each request brings one, and the number in bytes 4 and
        // 5 must advance by one.
        QVERIFY(host.write(hex("4714465F")));
        f = host.frame();
        QCOMPARE(f.size(), 767);
        QCOMPARE(sum8(f), 0);
        QCOMPARE(quint8(f[2]), quint8(ext ? 0x54 : 0x44));
        QCOMPARE(int(word(f, 4)), k);
        if (k == 0) {
            QCOMPARE(int(word(f, 9)), samples);
            if (ext) {
                QCOMPARE(quint8(f[17]), quint8(6));
                QCOMPARE(quint8(f[18]), quint8(108));
            }
        }
        // Drops header and check byte and joins the payloads, because samples run across packet
        // borders: 749 bytes hold 124 samples of 6 bytes and 5 bytes of the next. All layouts fill
        // 767: 17 + 749 + 1, 19 + 747 + 1 and 6 + 760 + 1.
        stream += f.mid(k == 0 ? (ext ? 19 : 17) : 6, k == 0 ? (ext ? 747 : 749) : 760);
    }
    // One request beyond the last packet brings a status frame with event 70 (0x46), so the packet
    // count is checked from above as well.
    QVERIFY(host.write(hex("4714465F")));
    f = host.frame();
    QCOMPARE(f.size(), 33);
    QCOMPARE(quint8(f[3]), quint8(70));

    const int step = stride + (manual ? 6 : 0);
    // The stream may be longer than the samples because the last packet is sent at full size; what
    // follows the samples is not compared.
    QVERIFY(stream.size() >= samples * step);
    for (int n = 0; n < samples; ++n) {
        // Skips the 6 bytes that precede a manual sample: with a stride of 2 the step is 8, and
        // the reading of sample 2 starts at 22.
        const int base = n * step + (manual ? 6 : 0);
        for (int i = 0; i < stride / 2; ++i) {
            // Sensors are consecutive positions from 0 here, each two bytes wide.
            if (word(stream, base + 2 * i) != EmulatorProcess::rampWord(i, 0, n))
                QFAIL(qPrintable(QString("sample %1 sensor %2 differs").arg(n).arg(i)));
        }
    }
}

void TestEmulator::experimentTable()
{
    EmulatorProcess emu2({"--unpaced", "--infotype", "55", "--exec", "extcodes 6 0"});
    QVERIFY(emu2.start());
    QVERIFY(emu2.command("store 10 3 2"));
    QVERIFY(emu2.command("store 20 1 8"));
    Host host(emu2.portPath());
    QVERIFY(host.ok());
    QVERIFY(host.write(EmulatorProcess::withCheckByte(hex("471445"))));
    QByteArray f = host.frame();
    QCOMPARE(quint8(f[3]), quint8(69));
    // Byte 8 is the number of stored experiments, and that many 18-byte information frames follow
    // without further requests.
    QCOMPARE(quint8(f[8]), quint8(2));
    f = host.frame();
    QCOMPARE(f.size(), 18);
    QCOMPARE(f.left(4), hex("2E695501"));
    QCOMPARE(word(f, 4), quint16(3));
    QCOMPARE(quint8(f[6]), quint8(2));
    QCOMPARE(word(f, 7), quint16(10));
    // The values of "extcodes 6 0" as two bytes, just before the check byte.
    QCOMPARE(f.mid(15, 2), hex("0600"));
    f = host.frame();
    QCOMPARE(f.left(4), hex("2E695502"));
    QCOMPARE(quint8(f[6]), quint8(8));
    QCOMPARE(word(f, 7), quint16(20));
    QCOMPARE(sum8(f), 0);
}

void TestEmulator::faultSwitches()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    Host host(emu.portPath());
    QVERIFY(host.ok());

    // A bad check byte on the next status frame only.
    QVERIFY(emu.command("badcheck 1 status"));
    QVERIFY(host.write(hex("47141095")));
    QVERIFY(sum8(host.frame()) != 0);
    // The same request again shows that the fault was used up by a single frame.
    QVERIFY(host.write(hex("47141095")));
    QCOMPARE(sum8(host.frame()), 0);

    // A withheld acknowledgement: the first stop goes unanswered, the second is acknowledged.
    QVERIFY(emu.command("withhold stop 1"));
    QVERIFY(host.write(hex("47143372")));
    // The event line comes first, so the quiet period starts after the command was handled and
    // cannot be mistaken for a late answer.
    QVERIFY(emu.waitForLine("EV withheld stop"));
    QVERIFY(host.quietFor(200));
    QVERIFY(host.write(hex("47143372")));
    QCOMPARE(quint8(host.frame()[3]), quint8(51));

    // A lost packet: the request for packet 1 goes unanswered; asking again brings packet 1.
    QVERIFY(emu.command("store 1000 7 2"));
    QVERIFY(emu.command("lose 1"));
    QVERIFY(host.write(EmulatorProcess::withCheckByte(hex("47144401"))));
    QCOMPARE(quint8(host.frame()[3]), quint8(68));
    QVERIFY(host.write(hex("4714465F")));
    QCOMPARE(int(word(host.frame(), 4)), 0);
    QVERIFY(host.write(hex("4714465F")));
    QVERIFY(emu.waitForLine("EV lost packet 1"));
    QVERIFY(host.quietFor(200));
    // The lost packet did not move the position on: the same request yields number 1, not 2.
    QVERIFY(host.write(hex("4714465F")));
    QCOMPARE(int(word(host.frame(), 4)), 1);
    // A resend request repeats the last packet.
    QVERIFY(host.write(EmulatorProcess::withCheckByte(hex("471447"))));
    QCOMPARE(int(word(host.frame(), 4)), 1);

    // A slow packet holds back the packet and every later command until it has gone out.
    QVERIFY(emu.command("slow 2 300"));
    // Both requests go out back to back. Packet 2 arriving before packet 3 shows that the second
    // request waited behind the delayed answer.
    QVERIFY(host.write(hex("4714465F")));
    QVERIFY(host.write(hex("4714465F")));
    QCOMPARE(int(word(host.frame(), 4)), 2);
    QCOMPARE(int(word(host.frame(), 4)), 3);

    // A bad host frame is logged and ignored.
    const int mark = emu.lineCount();
    // The last byte should be 95; with 96 the sum is 1.
    QVERIFY(host.write(hex("47141096")));
    QVERIFY(emu.waitForLine("RXBAD 47 14 10 96", 5000, mark));
    QVERIFY(host.quietFor(200));

    // A stall holds the output back and then releases it at once.
    QVERIFY(emu.command("stall 300"));
    QVERIFY(host.write(hex("47141095")));
    // The backlog of 33 bytes is one complete status frame, held as a whole.
    QVERIFY(emu.waitForLine("EV stall-end backlog=33"));
    QCOMPARE(host.frame().size(), 33);
}

// The live frame of sample n of two 2-byte sensors at positions 0 and 1 (mask 3), as the logger sends it.
static QByteArray liveFrameOf(int n)
{
    // The length byte 0D is 13: six bytes here, three words and the check byte.
    QByteArray f = hex("2E 69 84 0D 00 03");
    // The first word is the sample number, followed by the ramp values of positions 0 and 1, each
    // sent high byte first.
    for (int w : {n, int(EmulatorProcess::rampWord(0, 0, n)), int(EmulatorProcess::rampWord(1, 0, n))}) {
        f.append(char(w >> 8));
        f.append(char(w & 0xFF));
    }
    return EmulatorProcess::withCheckByte(f);
}

void TestEmulator::liveFrameFaults()
{
    EmulatorProcess emu({"--unpaced", "--sensors", "2,21", "--interval", "2", "--runsamples", "30", "--exec",
                         "cut live 10", "--exec", "flip 5 7 6", "--exec", "noise 20 7"});
    QVERIFY(emu.start());
    Host host(emu.portPath());
    QVERIFY(host.ok());
    QVERIFY(host.write(hex("47142283")));
    QCOMPARE(quint8(host.frame()[3]), quint8(34));
    QByteArray noiseSeen;
    for (int n = 0; n < 30; ++n) {
        // Read with raw() because random bytes could look like a frame type, or like none, and
        // upset frame(). Each live frame has 20 noise bytes in front of it.
        const QByteArray noise = host.raw(20);
        QCOMPARE(noise.size(), 20);
        noiseSeen += noise;
        QByteArray expected = liveFrameOf(n);
        // Byte 7 is the low half of the sample number; flipping bit 6 turns 5 into 5 + 64.
        if (n == 5)
            expected[7] = char(quint8(expected[7]) ^ 0x40);  // sample 5 reads as 69; the check byte no longer fits
        // Hits samples 9, 19 and 29. Half of 13 rounds down, so 6 bytes arrive and the next noise
        // follows directly.
        if ((n + 1) % 10 == 0)
            expected = expected.left(expected.size() / 2);   // every 10th frame breaks off halfway
        QCOMPARE(host.raw(expected.size()).toHex(' '), expected.toHex(' '));
    }
    QCOMPARE(quint8(host.frame()[3]), quint8(51));
    QVERIFY(emu.waitForLine("EV flip sample=5 byte=7 bit=6"));
    QCOMPARE(emu.lines().filter("EV cut live").size(), 3);

    // The same seed gives the same noise.
    EmulatorProcess again({"--unpaced", "--sensors", "2,21", "--interval", "2", "--runsamples", "30", "--exec",
                           "noise 20 7"});
    QVERIFY(again.start());
    Host second(again.portPath());
    QVERIFY(second.write(hex("47142283")));
    QCOMPARE(quint8(second.frame()[3]), quint8(34));
    for (int n = 0; n < 30; ++n) {
        // Compares against the matching 20-byte slice of the first run. That run had flips and
        // cuts too, so the noise must depend on the seed alone and not on the other faults.
        QCOMPARE(second.raw(20), noiseSeen.mid(20 * n, 20));
        QCOMPARE(second.raw(13), liveFrameOf(n));
    }
}

// A logger that goes silent in the middle of its run, and one that loses its link after
// sample 9 and goes on from sample 15 once it is back.
void TestEmulator::suspendAndResume()
{
    // The process ID in the name keeps test runs that go on at the same time from sharing a link.
    const QString link = QDir::temp().filePath(QString("zs-emulator-resume-%1").arg(QCoreApplication::applicationPid()));
    EmulatorProcess emu({"--unpaced", "--link", link, "--sensors", "2,21", "--interval", "2", "--runsamples", "20",
                         "--exec", "on sample 4 suspend", "--exec", "on sample 10 suspend"});
    QVERIFY(emu.start());
    {
        Host host(link);
        QVERIFY(host.ok());
        QVERIFY(host.write(hex("47142283")));
        QCOMPARE(quint8(host.frame()[3]), quint8(34));
        // The suspension takes effect before sample 4 is sent, so exactly samples 0 to 3 arrive.
        for (int n = 0; n < 4; ++n)
            QCOMPARE(host.frame(), liveFrameOf(n));
        QVERIFY(emu.waitForLine("EV suspended sample=4"));
        QVERIFY(host.quietFor(300));
        // A logger that repeats its run-start event in its status answers while the run goes on.
        QVERIFY(emu.command("runstatus 34"));
        QVERIFY(host.write(hex("47141095")));
        const QByteArray status = host.frame();
        QCOMPARE(status.size(), 33);
        QCOMPARE(quint8(status[3]), quint8(34));
        QCOMPARE(quint8(status[7]), quint8(1));
        QVERIFY(emu.command("resume"));
        for (int n = 4; n < 10; ++n)
            QCOMPARE(host.frame(), liveFrameOf(n));
        // A pty throws away what the host has not read when it hangs up: the link goes
        // only once sample 9 is in.
        QVERIFY(emu.waitForLine("EV suspended sample=10"));
        QVERIFY(emu.command("drop"));
        QVERIFY(emu.waitForLine("EV dropped"));
        // No frame is expected: the call only keeps reading until fill() notices the hang-up and
        // sets hungUp.
        host.frame(2000);
        QVERIFY(host.hungUp);
    }
    QVERIFY(emu.command("reopen"));
    Host again(link);
    QVERIFY(again.ok());
    QVERIFY(again.quietFor(200));
    // Samples 10 to 14 are never sent; the host sees numbering jump from 9 to 15.
    QVERIFY(emu.command("resume 15"));
    for (int n = 15; n < 20; ++n)
        QCOMPARE(again.frame(), liveFrameOf(n));
    QCOMPARE(quint8(again.frame()[3]), quint8(51));
    // The total is 20 although five samples were skipped, so the count follows the sample numbers
    // and not the frames sent.
    QVERIFY(emu.waitForLine("EV run-end samples=20"));
    // No run goes on: the answer is the plain event 16.
    QVERIFY(again.write(hex("47141095")));
    QCOMPARE(quint8(again.frame()[3]), quint8(16));
}

void TestEmulator::packetFaults()
{
    // The two faults count differently: "badpacket 1" names a packet number, while "cut data 3"
    // counts packets sent, resends included. The third one out is therefore the first resend of
    // packet 1.
    EmulatorProcess emu({"--unpaced", "--sensors", "2,21", "--exec", "store 2000 3 2", "--exec", "badpacket 1",
                         "--exec", "cut data 3"});
    QVERIFY(emu.start());
    Host host(emu.portPath());
    QVERIFY(host.ok());
    const QByteArray next = hex("4714465F");
    const QByteArray resend = EmulatorProcess::withCheckByte(hex("471447"));
    QVERIFY(host.write(EmulatorProcess::withCheckByte(hex("47144401"))));
    QCOMPARE(quint8(host.frame()[3]), quint8(68));
    QVERIFY(host.write(next));
    QByteArray p = host.frame();                       // sent 1st: good
    QCOMPARE(int(word(p, 4)), 0);
    QCOMPARE(sum8(p), 0);
    QVERIFY(host.write(next));
    p = host.frame();                                  // sent 2nd: packet 1 with a wrong check byte
    QCOMPARE(int(word(p, 4)), 1);
    QVERIFY(sum8(p) != 0);
    QVERIFY(host.write(resend));
    // raw() is needed since frame() would wait for all 767 bytes. Reading exactly 383 leaves the
    // buffer empty for the silence check and for the next resend.
    p = host.raw(767 / 2);                             // sent 3rd: cut
    QCOMPARE(p.size(), 383);
    QCOMPARE(int(word(p, 4)), 1);
    QVERIFY(host.quietFor(200));
    QVERIFY(host.write(resend));
    p = host.frame();                                  // sent 4th: the whole packet, intact
    QCOMPARE(int(word(p, 4)), 1);
    QCOMPARE(sum8(p), 0);
    QVERIFY(emu.waitForLine("EV badpacket 1"));
    QVERIFY(emu.waitForLine("EV cut data"));
}

void TestEmulator::forceLoggerFastFrames()
{
    EmulatorProcess emu({"--unpaced", "--force", "--interval", "1"});
    QVERIFY(emu.start());
    Host host(emu.portPath());
    QVERIFY(host.ok());
    QVERIFY(host.write(hex("4714AAFB")));                        // a force logger does not answer the logger probe
    QVERIFY(host.quietFor(200));
    // The last two data bytes are the sample count, 0x0064 = 100, which fills two frames of fifty
    // samples.
    QVERIFY(host.write(EmulatorProcess::withCheckByte(hex("6724220500 64"))));   // 500/Sec, 100 samples
    QByteArray f = host.frame();
    QCOMPARE(f.size(), 18);
    QCOMPARE(quint8(f[3]), quint8(34));
    for (int frame = 0; frame < 2; ++frame) {
        f = host.frame();
        QCOMPARE(f.size(), 254);
        QCOMPARE(f.left(3), hex("3E79F3"));
        for (int i = 0; i < 50; ++i) {
            const long n = frame * 50 + i;
            const QByteArray s = f.mid(3 + 5 * i, 5);
            // Five bytes hold three 12-bit readings, with the high nibble of the first byte masked
            // off. Bytes 01 23 45 67 89 unpack to 0x123, 0x456 and 0x789. These are readings 0, 2
            // and 4 of the ramp.
            const int p0 = ((quint8(s[0]) & 15) << 8) | quint8(s[1]);
            const int p2 = (quint8(s[2]) << 4) | (quint8(s[3]) >> 4);
            const int p4 = ((quint8(s[3]) & 15) << 8) | quint8(s[4]);
            QCOMPARE(p0, int(EmulatorProcess::rampReading12(0, n)));
            QCOMPARE(p2, int(EmulatorProcess::rampReading12(2, n)));
            QCOMPARE(p4, int(EmulatorProcess::rampReading12(4, n)));
        }
    }
    f = host.frame();
    QCOMPARE(f.size(), 18);
    QCOMPARE(quint8(f[3]), quint8(51));

    // Slow frames carry all five readings.
    QVERIFY(emu.command("ivrframe F1"));
    // Four samples are requested, exactly what one 36-byte F1 frame holds.
    QVERIFY(host.write(EmulatorProcess::withCheckByte(hex("6724220300 04"))));
    QCOMPARE(quint8(host.frame()[3]), quint8(34));
    f = host.frame();
    QCOMPARE(f.size(), 36);
    // Each sample takes 8 bytes after the 3-byte header, so sample 3 starts at byte 27. Five
    // 12-bit readings use 60 of the 64 bits, and the top nibble is again ignored.
    const QByteArray s = f.mid(3 + 8 * 3, 8);            // sample 3
    QCOMPARE(((quint8(s[0]) & 15) << 8) | quint8(s[1]), int(EmulatorProcess::rampReading12(0, 3)));
    QCOMPARE((quint8(s[2]) << 4) | (quint8(s[3]) >> 4), int(EmulatorProcess::rampReading12(1, 3)));
    QCOMPARE(((quint8(s[3]) & 15) << 8) | quint8(s[4]), int(EmulatorProcess::rampReading12(2, 3)));
    QCOMPARE((quint8(s[5]) << 4) | (quint8(s[6]) >> 4), int(EmulatorProcess::rampReading12(3, 3)));
    QCOMPARE(((quint8(s[6]) & 15) << 8) | quint8(s[7]), int(EmulatorProcess::rampReading12(4, 3)));
}

void TestEmulator::bootloaderWritesReadsAndSums()
{
    EmulatorProcess emu({"--unpaced", "--bootloader"});
    QVERIFY(emu.start());
    Host host(emu.portPath());
    QVERIFY(host.ok());
    QVERIFY(host.write(hex("4714AAFB")));                        // a logger stuck in its bootloader answers the probe
    QCOMPARE(host.frame().left(3), hex("4C7911"));

    // A page write is three command bytes, a four-byte address, here 0x1F80, and 128 data bytes.
    // The data starting at byte 7 in both this request and the read reply is why mid(7) fits both.
    QByteArray page = hex("57161200001F80");
    for (int i = 0; i < 128; ++i)
        page.append(char(i));
    QVERIFY(host.write(EmulatorProcess::withCheckByte(page)));
    QCOMPARE(host.frame(), EmulatorProcess::withCheckByte(hex("4C7914")));
    QVERIFY(host.write(EmulatorProcess::withCheckByte(hex("57161300001F80"))));
    QByteArray f = host.frame();
    QCOMPARE(f.size(), 136);
    QCOMPARE(f.mid(3, 4), hex("00001F80"));
    QCOMPARE(f.mid(7, 128), page.mid(7));
    QCOMPARE(sum8(f), 0);

    // The EEPROM address takes only two bytes, so its 16 data bytes start at byte 5.
    QByteArray ee = hex("5716170040");
    for (int i = 0; i < 16; ++i)
        ee.append(char(0x10 + i));
    QVERIFY(host.write(EmulatorProcess::withCheckByte(ee)));
    QCOMPARE(host.frame().left(3), hex("4C7914"));
    QVERIFY(host.write(EmulatorProcess::withCheckByte(hex("5716180040"))));
    f = host.frame();
    QCOMPARE(f.size(), 22);
    QCOMPARE(f.mid(5, 16), ee.mid(5));

    QVERIFY(host.write(EmulatorProcess::withCheckByte(hex("571627"))));
    f = host.frame();
    QCOMPARE(f.size(), 9);
    // The expected sum starts from erased memory, all 0xFF, and exchanges 128 of those bytes for
    // the values 0 to 127, a change of 8128 - 32640 = -24512.
    long flash = 0;
    for (int i = 0; i < 128; ++i)
        flash += i - 0xFF;
    // The sum covers 0x1F000 bytes, less than the 0x20000 of the dump below. The written page at
    // 0x1F80 lies inside that range. The result is 32378880 - 24512 = 32354368.
    flash += long(0x1F000) * 0xFF;
    long eep = 0x400 * 0xFF;
    for (int i = 0; i < 16; ++i)
        eep += 0x10 + i - 0xFF;
    // Only the low byte of the EEPROM sum is sent: 1024 x 255 - 3704 = 257416, which leaves 0x88.
    QCOMPARE(int(quint8(f[3])), int(eep & 0xFF));
    // The flash sum is sent in full, high byte first. Casting to quint32 before the shift keeps a
    // top byte of 0x80 or more out of the sign bit.
    QCOMPARE(long((quint32(quint8(f[4])) << 24) | (quint32(quint8(f[5])) << 16) | (quint32(quint8(f[6])) << 8) |
                  quint8(f[7])),
             flash);

    // The memory as written, for a test to compare with a firmware file.
    QTemporaryDir dir;
    const QString dump = dir.filePath("flash.bin");
    QVERIFY(emu.command("dump flash " + dump));
    QFile dumped(dump);
    QVERIFY(dumped.open(QIODevice::ReadOnly));
    const QByteArray memory = dumped.readAll();
    QCOMPARE(memory.size(), 0x20000);
    QCOMPARE(memory.mid(0x1F80, 128), page.mid(7));
    // The count is exact only because the page holds 0 to 127 and so no 0xFF of its own.
    QCOMPARE(memory.count(char(0xFF)), 0x20000 - 128);   // erased memory around the page

    // A lost page is acknowledged but not kept.
    QVERIFY(emu.command("losepage 1"));
    QByteArray other = hex("57161200001000");
    other.append(QByteArray(128, char(0x55)));
    QVERIFY(host.write(EmulatorProcess::withCheckByte(other)));
    // The acknowledgement is the same as for a page that was kept; only reading it back, as below,
    // reveals the loss.
    QCOMPARE(host.frame(), EmulatorProcess::withCheckByte(hex("4C7914")));
    QVERIFY(host.write(EmulatorProcess::withCheckByte(hex("57161300001000"))));
    // Address 0x1000 was not written before, so the lost page still reads as erased. The same
    // write repeated below is kept.
    QCOMPARE(host.frame().mid(7, 128), QByteArray(128, char(0xFF)));
    QVERIFY(host.write(EmulatorProcess::withCheckByte(other)));
    QCOMPARE(host.frame(), EmulatorProcess::withCheckByte(hex("4C7914")));
    QVERIFY(host.write(EmulatorProcess::withCheckByte(hex("57161300001000"))));
    QCOMPARE(host.frame().mid(7, 128), QByteArray(128, char(0x55)));

    QVERIFY(host.write(EmulatorProcess::withCheckByte(hex("571619"))));
    QCOMPARE(host.frame().left(3), hex("4C7920"));
    QVERIFY(host.write(EmulatorProcess::withCheckByte(hex("571621"))));
    QVERIFY(emu.waitForLine("EV bootloader off"));
    // A normal 33-byte status shows that the emulator has left the bootloader and answers as a
    // logger again.
    QVERIFY(host.write(hex("47141095")));
    QCOMPARE(host.frame().size(), 33);
}

void TestEmulator::droppedLinkHangsUpAndReopens()
{
    const QString link = QDir::temp().filePath(QString("zs-emulator-%1").arg(QCoreApplication::applicationPid()));
    EmulatorProcess emu({"--unpaced", "--link", link});
    QVERIFY(emu.start());
    QCOMPARE(emu.portPath(), link);
    {
        Host host(link);
        QVERIFY(host.ok());
        QVERIFY(emu.command("drop"));
        host.frame(2000);
        QVERIFY(host.hungUp);
    }
    QVERIFY(emu.command("reopen"));
    QCOMPARE(emu.portPath(), link);
    // A second Host is needed because the first one's descriptor belonged to the terminal that
    // hung up; the path stays the same across the reopening.
    Host again(link);
    QVERIFY(again.ok());
    QVERIFY(again.write(hex("4714AAFB")));
    QCOMPARE(again.frame().size(), 21);
}

void TestEmulator::endsOnStdinEof()
{
    const QString link = QDir::temp().filePath(QString("zs-emulator-eof-%1").arg(QCoreApplication::applicationPid()));
    EmulatorProcess emu({"--link", link});
    QVERIFY(emu.start());
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(emu.stop());                                // ended by itself, not by a signal
    QVERIFY(emu.lines().contains("EV exit"));
    // A new QFileInfo is built for this check because one object may keep file details it has
    // already looked up. The link must be gone once the emulator has ended.
    QVERIFY(!QFileInfo(link).isSymLink());
}

// A first frame cut short, a two-byte error that keeps the byte sum, and a run that starts
// again from sample 0 without a stop before it.
void TestEmulator::damagedSampleAndRestart()
{
    // "cutsample 1" is armed only when sample 4 is reached, so sample 1 of the first run arrives
    // whole and the restarted run's is cut. "cutsample 0" is used up by then, and the second
    // sample 0 arrives whole.
    EmulatorProcess emu({"--unpaced", "--sensors", "2,21", "--interval", "2", "--runsamples", "5", "--exec",
                         "cutsample 0", "--exec", "shift 2 7 8 64", "--exec", "on sample 4 cutsample 1", "--exec",
                         "on sample 4 restart 3"});
    QVERIFY(emu.start());
    Host host(emu.portPath());
    QVERIFY(host.ok());
    QVERIFY(host.write(hex("47142283")));
    QCOMPARE(quint8(host.frame()[3]), quint8(34));
    const QByteArray first = liveFrameOf(0);
    QCOMPARE(host.raw(first.size() / 2).toHex(' '), first.left(first.size() / 2).toHex(' '));
    // Parses cleanly only because exactly the 6 bytes of the cut frame were taken before it.
    QCOMPARE(host.frame(), liveFrameOf(1));
    // Sample 2 reads as 66, its first word 64 x 256 lower; the bytes still add up to 0.
    QByteArray shifted = liveFrameOf(2);
    shifted[7] = char(quint8(shifted[7]) + 64);
    shifted[8] = char(quint8(shifted[8]) - 64);
    const QByteArray got = host.frame();
    QCOMPARE(got.toHex(' '), shifted.toHex(' '));
    int sum = 0;
    for (char c : got)
        sum += quint8(c);
    // Adding 64 to one byte and taking 64 from the next cancels out, so the check byte cannot
    // reveal this error.
    QCOMPARE(sum % 256, 0);
    QCOMPARE(host.frame(), liveFrameOf(3));
    // Before sample 4: status 34 and the new run from sample 0, its sample 1 cut; no stop between.
    QCOMPARE(quint8(host.frame()[3]), quint8(34));
    QCOMPARE(host.frame(), liveFrameOf(0));
    const QByteArray second = liveFrameOf(1);
    QCOMPARE(host.raw(second.size() / 2).toHex(' '), second.left(second.size() / 2).toHex(' '));
    QCOMPARE(host.frame(), liveFrameOf(2));
    QCOMPARE(quint8(host.frame()[3]), quint8(51));
    // The restarted run has the 3 samples given to "restart 3", not the 5 of --runsamples.
    QVERIFY(emu.waitForLine("EV run-end samples=3"));
    // The anchors accept only whole lines for sample 0 or 1, one for each of the two cuts.
    QCOMPARE(emu.lines().filter(QRegularExpression("^EV cut sample=[01]$")).size(), 2);
    QVERIFY(emu.lines().contains("EV shift sample=2 up=7 down=8 delta=64"));
    // The run is over by now, and the command is refused when there is none to restart.
    QVERIFY(!emu.command("restart"));
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc file is included
// afterwards because a Q_OBJECT class defined in a source file needs its generated code in the
// same file.
QTEST_GUILESS_MAIN(TestEmulator)
#include "tst_emulator.moc"
