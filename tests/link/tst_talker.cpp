// Command frames: every frame byte for byte, its check byte or check word, one write per frame.

#include "commandtype.h"
#include "myporttalker.h"
#include "testsupport.h"

#include <QtTest>

namespace {

// Records every write call separately.
class RecordingDevice : public QIODevice
{
public:
    // QIODevice::write() refuses a device that is not open and never reaches writeData(), so the
    // constructor opens it for writing.
    RecordingDevice() { open(QIODevice::WriteOnly); }
    QList<QByteArray> writes;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        // The bytes are copied because the caller's buffer need only be valid during this call.
        // Each call adds its own list entry, so a frame sent in two pieces would show up as two
        // writes.
        writes.append(QByteArray(data, int(len)));
        return len;
    }
};

using TestSupport::hex;

// Adds the bytes as values from 0 to 255. Where char is signed, 0xFF would count as -1 without the
// cast; that is harmless modulo 256 but wrong for the 16-bit check word.
int byteSum(const QByteArray& f)
{
    int sum = 0;
    for (char c : f)
        sum += static_cast<unsigned char>(c);
    return sum;
}

// Selects the frame builder for a table row. Rows store it as an int, a type QTest columns can
// hold without registering the enum.
enum Family { LOGGER, IVR, BOOT, BOOT_LONG, DATA };

// Calls the static builder of the family, so frames are checked without a device. Arguments a
// family has no use for are dropped: DATA ignores cmd, and only LOGGER and IVR look at args.
QByteArray build(int family, int cmd, const QVector<short>& args, int address, const QByteArray& data)
{
    switch (family) {
    case LOGGER: return MyPortTalker::commandFrame(cmd, args);
    case IVR: return MyPortTalker::ivrFrame(cmd, args);
    case BOOT: return MyPortTalker::blFrame(cmd, address, data);
    case BOOT_LONG: return MyPortTalker::blJostPageFrame(cmd, address, data);
    default: return MyPortTalker::dataFrame(data);
    }
}

} // namespace

// The two table-driven tests check the bytes returned by the static builders through build(). The
// tests that send go through a talker on a RecordingDevice instead, and so also see how many
// writes a call makes, or that it makes none.
class TestTalker : public QObject
{
    Q_OBJECT

private slots:
    // Only debug output is switched off. Warnings must stay enabled, because
    // dateAfter2099IsLoggedAndWrapped() waits for one.
    void initTestCase() { QLoggingCategory::setFilterRules("zantiscope.link.*.debug=false"); }
    void exampleFrames_data();
    void exampleFrames();
    void everyCode_data();
    void everyCode();
    void codesWithoutFrameWriteNothing();
    void dateFrame();
    void dateAfter2099IsLoggedAndWrapped();
    void oneWritePerFrame();
};

void TestTalker::exampleFrames_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QVector<short>>("args");
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("frame");

    const QVector<short> none;
    // The last byte brings the sum of the frame to 0 modulo 256: 0x47 + 0x14 + 0x10 = 0x6B, and
    // 0x100 - 0x6B = 0x95.
    QTest::newRow("status request") << int(LOGGER) << int(CMD_GET_QUADRIX_STATUS) << none << 0 << QByteArray()
                                    << hex("47 14 10 95");
    QTest::newRow("start") << int(LOGGER) << int(CMD_START_LOGGING) << none << 0 << QByteArray() << hex("47 14 22 83");
    QTest::newRow("sensor-ID request") << int(LOGGER) << int(CMD_GET_ALL_SENSORS_ID) << none << 0 << QByteArray()
                                       << hex("47 14 AA FB");
    QTest::newRow("force-logger status request") << int(IVR) << int(CMD_IVR_GET_STATUS) << none << 0 << QByteArray()
                                                 << hex("67 24 10 65");
    QTest::newRow("bootloader run uses 0x47 first") << int(BOOT) << int(CMD_BL_RUN) << none << 0 << QByteArray()
                                                    << hex("47 16 09 9A");
    QTest::newRow("force bootloader run uses 0x26 second")
        << int(IVR) << int(CMD_IVR_BL_RUN) << none << 0 << QByteArray() << hex("67 26 09 6A");
    // The ten arguments fill 13 bytes: the first (0x0007) and the sixth (25 = 0x0019) take a high
    // and a low byte, as does one of the last four, which fill five bytes here.
    QTest::newRow("setup frame") << int(LOGGER) << int(CMD_QUADRIX_LOGGING_SETUP)
                                 << QVector<short>{0x0007, 2, 1, 0, 7, 25, 0, 0, 0, 0} << 0 << QByteArray()
                                 << hex("47 14 11 00 07 02 01 00 07 00 19 00 00 00 00 00 6A");
    {
        // -5 goes out as its two's complement word FF FB, and 0x8001 as 80 01. The check byte is
        // computed here with byteSum(), so this row is about the argument bytes.
        QByteArray f = hex("47 14 11 80 01 02 01 00 07 FF FB 00 00 00 00 00");
        f.append(char(-byteSum(f) & 0xFF));
        QTest::newRow("setup: negative level and mask bit 15 as 16-bit words")
            << int(LOGGER) << int(CMD_QUADRIX_LOGGING_SETUP)
            << QVector<short>{short(0x8001), 2, 1, 0, 7, -5, 0, 0, 0, 0} << 0 << QByteArray() << f;
    }
    // Data frames end in a 16-bit word, high byte first, instead of one check byte. The bytes
    // before it add up to 0x00F2, and 0x10000 - 0x00F2 = 0xFF0E.
    QTest::newRow("data frame 01 02 03") << int(DATA) << int(CMD_JT_WRITE_STRINGS) << none << 0 << hex("01 02 03")
                                         << hex("47 14 91 01 02 03 FF 0E");
    QTest::newRow("data frame without data") << int(DATA) << int(CMD_JT_WRITE_STRINGS) << none << 0 << QByteArray()
                                             << hex("47 14 91 FF 14");
    // Any number below 1 must become the word FF FF; this row and the next try 0 and -3, while 1
    // is sent as it is.
    QTest::newRow("calibration 0 asks for factory values")
        << int(LOGGER) << int(CMD_CALIBRATE_TEMP) << QVector<short>{0} << 0 << QByteArray() << hex("47 14 E0 FF FF C7");
    QTest::newRow("calibration -3 asks for factory values")
        << int(LOGGER) << int(CMD_CALIBRATE_TEMP) << QVector<short>{-3} << 0 << QByteArray() << hex("47 14 E0 FF FF C7");
    QTest::newRow("calibration 1") << int(LOGGER) << int(CMD_CALIBRATE_TEMP) << QVector<short>{1} << 0 << QByteArray()
                                   << hex("47 14 E0 00 01 C4");
    // The first five arguments are packed as bits, argument 0 in bit 0: those at 1, 3 and 4 are
    // set, giving 0x02 + 0x08 + 0x10 = 0x1A. The sixth follows as a byte of its own.
    QTest::newRow("configuration flags 0x1A")
        << int(LOGGER) << int(CMD_CONFIGURE_QUADRIX) << QVector<short>{0, 1, 0, 1, 1, 2} << 0 << QByteArray()
        << hex("47 14 DD 1A 02 AC");
    QTest::newRow("download takes the low byte of the number")
        << int(LOGGER) << int(CMD_DOWNLOAD_STORED_DATA) << QVector<short>{0x0103} << 0 << QByteArray()
        << hex("47 14 44 03 5E");
    QTest::newRow("force start: rate and 16-bit samples")
        << int(IVR) << int(CMD_IVR_START) << QVector<short>{5, 1000} << 0 << QByteArray()
        << hex("67 24 22 05 03 E8 63");
    // The address 0x1000 is sent as 0x0800 in four bytes. The bytes up to BB add up to 0x01EC, so
    // the check word is 0x10000 - 0x01EC = 0xFE14.
    QTest::newRow("long page halves the address, check word")
        << int(BOOT_LONG) << int(CMD_BL_WRITE_PROG_MEM_PAGE) << none << 0x1000 << hex("AA BB")
        << hex("57 16 12 00 00 08 00 AA BB FE 14");
    // Unlike the long page above, this form sends the address unhalved and ends in a single check
    // byte.
    QTest::newRow("program page: 32-bit address then data")
        << int(BOOT) << int(CMD_BL_WRITE_PROG_MEM_PAGE) << none << 0x00012345 << hex("01 02")
        << hex("57 16 12 00 01 23 45 01 02 15");
    QTest::newRow("EEPROM read: low 16 bits of the address")
        << int(BOOT) << int(CMD_BL_READ_EEPROM_PAGE) << none << 0x12340040 << QByteArray() << hex("57 16 18 00 40 3B");
    QTest::newRow("erase") << int(BOOT) << int(CMD_BL_ERASE) << none << 0 << QByteArray() << hex("57 16 19 7A");
    QTest::newRow("junior erase is the same frame")
        << int(BOOT) << int(CMD_BL_JOST_ERASE) << none << 0 << QByteArray() << hex("57 16 19 7A");
}

void TestTalker::exampleFrames()
{
    QFETCH(int, family);
    QFETCH(int, cmd);
    QFETCH(QVector<short>, args);
    QFETCH(int, address);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, frame);
    // Comparing hex text instead of raw bytes makes a failure message show both frames readably.
    QCOMPARE(build(family, cmd, args, address, data).toHex(' '), frame.toHex(' '));
}

void TestTalker::everyCode_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("length");

    struct Row { int family, cmd, op, length; };
    // Lengths count the three leading bytes, the address or arguments, the data and the check
    // byte. Code 30 has 3 + 4 + 1 = 8 bytes plus the 3 data bytes everyCode() passes; codes 31 and
    // 33 stay at 8 and 6 because they leave the data out.
    const Row rows[] = {
        {LOGGER, 1, 0x10, 4},  {LOGGER, 2, 0x11, 17}, {LOGGER, 3, 0x22, 4},  {LOGGER, 4, 0x33, 4},
        {LOGGER, 5, 0x44, 5},  {LOGGER, 6, 0x45, 4},  {LOGGER, 7, 0x46, 4},  {LOGGER, 8, 0x47, 4},
        {LOGGER, 9, 0x48, 4},  {LOGGER, 10, 0x55, 4}, {LOGGER, 13, 0x88, 4}, {LOGGER, 14, 0x99, 4},
        {LOGGER, 15, 0xAA, 4}, {LOGGER, 16, 0xCC, 10}, {LOGGER, 17, 0xDD, 6}, {LOGGER, 18, 0xE0, 6},
        {LOGGER, 19, 0xA9, 4}, {LOGGER, 20, 0xA8, 4}, {IVR, 22, 0x22, 7},    {IVR, 23, 0x33, 4},
        {IVR, 24, 0x10, 4},    {IVR, 25, 0x55, 4},    {IVR, 26, 0x66, 4},    {IVR, 27, 0x09, 4},
        {BOOT, 28, 0x09, 4},   {BOOT, 29, 0x10, 4},   {BOOT, 30, 0x12, 8 + 3}, {BOOT, 31, 0x13, 8},
        {BOOT, 32, 0x17, 6 + 3}, {BOOT, 33, 0x18, 6}, {BOOT, 34, 0x21, 4},   {BOOT, 35, 0x19, 4},
        {BOOT, 36, 0x27, 4},   {BOOT, 37, 0x19, 4},
    };
    for (const Row& r : rows)
        QTest::addRow("code %d", r.cmd) << r.family << r.cmd << r.op << r.length;
}

// Each code's op byte and length, and a frame sum of 0 modulo 256.
void TestTalker::everyCode()
{
    QFETCH(int, family);
    QFETCH(int, cmd);
    QFETCH(int, op);
    QFETCH(int, length);
    // One set of inputs serves every row: ten arguments are enough for the longest list, that of
    // code 2, and codes that need fewer must not grow because of the surplus.
    const QByteArray f = build(family, cmd, QVector<short>(10, 1), 0x100, QByteArray(3, '\x5A'));
    QCOMPARE(f.size(), length);
    QCOMPARE(int(static_cast<unsigned char>(f.at(2))), op);
    QCOMPARE(byteSum(f) % 256, 0);
}

void TestTalker::codesWithoutFrameWriteNothing()
{
    RecordingDevice dev;
    MyPortTalker talker(&dev, 0, nullptr);
    // Codes 22 and 28 do have frames, but in other families, so each send method must refuse what
    // is not its own. The ten arguments rule out a refusal for lack of arguments.
    for (int cmd : {0, 11, 12, 21, 22, 28, 38, -1})
        talker.sendCommand(cmd, QVector<short>(10, 0));
    for (int cmd : {1, 15, 21, 28, 38})
        talker.sendIvrCommand(cmd);
    for (int cmd : {1, 22, 27, 38})
        talker.sendBLCommand(cmd, 0, QByteArray(2, 'x'));
    // Codes 31 and 32 are valid for sendBLCommand() but have no long page form.
    for (int cmd : {31, 32, 1})
        talker.sendBLJostPage(cmd, 0, QByteArray(300, 'x'));
    QCOMPARE(dev.writes.size(), 0);
}

void TestTalker::dateFrame()
{
    const QDateTime t(QDate(2017, 3, 5), QTime(14, 7, 9), Qt::UTC);
    // Day, month, two-digit year, hour, minute and second each go out as BCD, so the hex digits
    // read like the decimal ones: 14 hours is the byte 0x14, not 0x0E.
    QCOMPARE(MyPortTalker::dateFrame(t).toHex(' '), hex("47 14 CC 05 03 17 14 07 09 96").toHex(' '));
    // A local time is sent as the same instant in UTC.
    QCOMPARE(MyPortTalker::dateFrame(t.toOffsetFromUtc(3600)), MyPortTalker::dateFrame(t));
}

void TestTalker::dateAfter2099IsLoggedAndWrapped()
{
    // The expectation must be set before the call that logs; the test fails if the message does
    // not come.
    QTest::ignoreMessage(QtWarningMsg, "WARNING: trying to convert 100 >99 to BCD");
    const QByteArray f = MyPortTalker::dateFrame(QDateTime(QDate(2100, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // Byte 5 is the year. 2100 gives 100, whose tens part 10 lands in the high nibble as A and
    // whose units are 0, hence 0xA0.
    QCOMPARE(static_cast<unsigned char>(f.at(5)), 0xA0);
    QCOMPARE(byteSum(f) % 256, 0);
}

void TestTalker::oneWritePerFrame()
{
    RecordingDevice dev;
    MyPortTalker talker(&dev, 3, nullptr);
    talker.sendCommand(CMD_QUADRIX_LOGGING_SETUP, {7, 2, 1, 0, 7, 25, 0, 0, 0, 0});
    talker.sendCommand(CMD_SET_DATE_AND_TIME);
    talker.sendIvrCommand(CMD_IVR_START, {5, 100});
    talker.sendBLCommand(CMD_BL_WRITE_PROG_MEM_PAGE, 0x80, QByteArray(128, '\x11'));
    talker.sendBLJostPage(CMD_BL_WRITE_PROG_MEM_PAGE, 0x100, QByteArray(256, '\x22'));
    talker.sendData(CMD_JT_WRITE_STRINGS, QByteArray(500, 'a'));
    // This check comes before the loops because QCOMPARE leaves the function on failure, so at(i)
    // below stays within the list.
    QCOMPARE(dev.writes.size(), 6);
    // In sending order. The long page and the data frame have one byte more overhead than a
    // one-byte check would need, for their check word.
    const QList<int> lengths{17, 10, 7, 8 + 128, 9 + 256, 5 + 500};
    for (int i = 0; i < lengths.size(); ++i)
        QCOMPARE(dev.writes.at(i).size(), lengths.at(i));
    // The long forms: the bytes before the word plus the word add up to 0 modulo 65536.
    for (int i : {4, 5}) {
        const QByteArray& f = dev.writes.at(i);
        // The word's own two bytes are left out of the sum, since it is added as one 16-bit value.
        // For the data frame, 236 + 500 * 97 = 48736, so the word has to be 16800.
        const int sum = byteSum(f.left(f.size() - 2));
        const int w = (static_cast<unsigned char>(f.at(f.size() - 2)) << 8) | static_cast<unsigned char>(f.back());
        QCOMPARE((sum + w) % 65536, 0);
    }
}

QTEST_GUILESS_MAIN(TestTalker)
#include "tst_talker.moc"
