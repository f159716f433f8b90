// Firmware files into pages and check sums: HEX files made by real tools (objcopy,
// srec_cat) from random binaries, compared with pages and sums computed by Python's
// intelhex; the junior data file's blocks; and hostile files, each refused whole.

#include "firmwarefile.h"
#include "specialfile.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Pages and sums of a HEX file as intelhex reads it: "F start hex" / "E start hex" per
// page in address order, then "CS flash eeprom". Standard files: flash 0x1000..0x1FFFF
// in 128-byte pages, EEPROM at 0xF00000..0xF003FF in 16-byte pages, anything else
// ignored. Junior files: every byte, in 256-byte pages whose untouched bytes are 0x00
// at offsets divisible by 4 and 0xFF elsewhere.
const char* const PAGES = R"(
import sys
from intelhex import IntelHex
path, kind = sys.argv[1], sys.argv[2]
mem = IntelHex(path).todict()
mem.pop('start_addr', None)
junior = kind == 'junior'
if junior:
    flash, eeprom, fsize = dict(mem), {}, 256
else:
    flash = {a: v for a, v in mem.items() if 0x1000 <= a < 0x20000}
    eeprom = {a - 0xF00000: v for a, v in mem.items() if 0xF00000 <= a < 0xF00400}
    fsize = 128
def pages(m, size):
    out = {}
    for a in sorted(m):
        s = a - a % size
        if s not in out:
            out[s] = [0 if junior and i % 4 == 0 else 0xFF for i in range(size)]
        out[s][a - s] = m[a]
    return out
fp, ep = pages(flash, fsize), pages(eeprom, 16)
for s in sorted(fp):
    print('F', s, bytes(fp[s]).hex())
for s in sorted(ep):
    print('E', s, bytes(ep[s]).hex())
def total(p, lo, hi, size):
    return sum(p[a - a % size][a % size] if (a - a % size) in p else 0xFF for a in range(lo, hi))
print('CS', total(fp, 0x1000, 0x20000, fsize), total(ep, 0, 0x400, 16) & 0xFF)
)";

// One Intel HEX record with its check sum.
QByteArray record(int type, int address, const QByteArray& data)
{
    // The bytes go in as length, address high, address low, type and data. The closing byte is the
    // negated sum, so that the whole record adds up to 0 modulo 256. For type 1 with no data the
    // sum is 1 and the last byte 0xFF, which gives :00000001FF. The length has one byte, so data
    // may hold at most 255 bytes.
    QByteArray b;
    b.append(char(data.size()));
    b.append(char(address >> 8));
    b.append(char(address));
    b.append(char(type));
    b.append(data);
    int sum = 0;
    for (char c : b)
        sum += static_cast<unsigned char>(c);
    b.append(char(-sum));
    return ":" + b.toHex().toUpper() + "\n";
}

const QByteArray EOF_RECORD = ":00000001FF\n";

// A type 4 record, whose two data bytes become the upper half of the addresses that follow:
// linear(0xF0) moves the base to 0xF00000. The padding to four digits matters, because "f0" alone
// would give one data byte, and a reader has to refuse that.
QByteArray linear(int upper)
{
    return record(4, 0, QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0')));
}

// A junior data line for `address`: ':' and 34 hex bytes, then two more fields.
QByteArray dataLine(int address, char fill)
{
    // The address bytes are written without leading zeros, so 0x0103 starts the line as ": 1 3".
    QByteArray l = ": " + QByteArray::number(address >> 8, 16) + " " + QByteArray::number(address & 0xFF, 16);
    // The 32 bytes count up from fill. The cast wraps them at 0xFF and keeps a negative char from
    // being printed as a longer number.
    for (int i = 0; i < 32; ++i)
        l += " " + QByteArray::number(static_cast<unsigned char>(fill + i), 16);
    return l + " 00 00\n";
}

// The 32 bytes a reader should get from a dataLine() made with the same fill: 0x10 gives 0x10 to
// 0x2F.
QByteArray dataBytes(char fill)
{
    QByteArray b;
    for (int i = 0; i < 32; ++i)
        b.append(char(fill + i));
    return b;
}

} // namespace

// The tests write their input with write() and hand the path to a FirmwareFile. A FirmwareFile is
// reused for several reads within some tests, so these also depend on a read replacing the results
// of the one before.
class TestFirmwareFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void realToolFiles_data();
    void realToolFiles();
    void pagePlacement();
    void addressRecords();
    void juniorDataBlocks();
    void hostileFiles_data();
    void hostileFiles();

private:
    QString write(const QString& name, const QByteArray& content);
    // Shared by all tests and removed with its content at the end. A name used twice overwrites
    // the earlier file, which is harmless as long as that one has been read.
    QTemporaryDir dir;
};

void TestFirmwareFile::initTestCase()
{
    QVERIFY(dir.isValid());
    QLoggingCategory::setFilterRules("zantiscope.firmware.*.debug=false");
}

// Returns the full path, or an empty string if the file can't be opened or the write comes up
// short. The QFile closes on return, so the content is out of its buffer before a caller passes
// the path to a reader or a tool.
QString TestFirmwareFile::write(const QString& name, const QByteArray& content)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return QString();
    return f.fileName();
}

void TestFirmwareFile::realToolFiles_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args");   // %1.bin etc. are the binaries below, %o the HEX file
    QTest::addColumn<QVector<int>>("sizes");  // random binaries b0, b1, ...
    QTest::addColumn<bool>("junior");

    // 0x1F000 bytes from 0x1000 end exactly at 0x1FFFF, the last flash address, and make 992 full
    // pages.
    QTest::newRow("objcopy, all of flash: segment records past 64 KB, CR-LF")
        << "objcopy" << QStringList{"-I", "binary", "-O", "ihex", "--change-addresses", "0x1000", "%b0", "%o"}
        << QVector<int>{0x1F000} << false;
    // The first page starts at 0x1200, so its first 52 bytes stay 0xFF. The data ends before
    // 0x25BD, which leaves 61 bytes in the last page at 0x2580.
    QTest::newRow("objcopy, unaligned start and partial last page")
        << "objcopy" << QStringList{"-I", "binary", "-O", "ihex", "--change-addresses", "0x1234", "%b0", "%o"}
        << QVector<int>{5001} << false;
    // The data runs to 0x196A2 and so crosses 0x10000, where 16-bit record addresses need an
    // address record.
    QTest::newRow("srec_cat, linear address records, LF")
        << "srec_cat" << QStringList{"%b0", "-binary", "-offset", "0x1000", "-o", "%o", "-Intel"}
        << QVector<int>{100003} << false;
    // 3000 bytes fill 24 flash pages, the last one in part, and 1024 bytes fill all 64 EEPROM
    // pages. The three bytes at 0x820000 must leave no trace in pages or sums.
    QTest::newRow("srec_cat, flash and EEPROM, configuration words above 0x200000 skipped")
        << "srec_cat"
        << QStringList{"%b0", "-binary", "-offset", "0x1000", "%b1", "-binary", "-offset", "0xF00000",
                       "%b2", "-binary", "-offset", "0x820000", "-o", "%o", "-Intel"}
        << QVector<int>{3000, 1024, 3} << false;
    QTest::newRow("objcopy, junior firmware in 256-byte pages")
        << "objcopy" << QStringList{"-I", "binary", "-O", "ihex", "--change-addresses", "0x2000", "%b0", "%o"}
        << QVector<int>{0x2A700 - 0x2000} << true;
    // Ends before 0x22100, beyond the 0x20000 where standard flash stops, so the junior reader
    // can't share that limit.
    QTest::newRow("srec_cat, junior firmware past 128 KB")
        << "srec_cat" << QStringList{"%b0", "-binary", "-offset", "0x2100", "-o", "%o", "-Intel"}
        << QVector<int>{0x20000} << true;
}

void TestFirmwareFile::realToolFiles()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    QFETCH(QVector<int>, sizes);
    QFETCH(bool, junior);

    // Makes a file name from the start of the row name: "objcopy, all" becomes "objcopy__all". The
    // first 12 characters differ between the present rows.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).left(12).replace(QRegularExpression("\\W"), "_");
    for (int i = 0; i < sizes.size(); ++i) {
        // The seed depends on index and size alone, so a failing row can be repeated with the same
        // request, and the binaries of one row differ from each other.
        const QString bin = write(QString("%1-b%2.bin").arg(tag).arg(i),
                                TestSupport::randomBytes(sizes.at(i), 1000u + i + sizes.at(i)));
        QVERIFY(!bin.isEmpty());
        // Puts the real path in place of %b0, %b1 and so on. This is a plain text replacement, so
        // with more than ten binaries %b1 would also match the start of %b10.
        args.replaceInStrings(QString("%b%1").arg(i), bin);
    }
    const QString hex = dir.filePath(tag + (junior ? "-Jostel.hex" : ".hex"));
    args.replaceInStrings("%o", hex);
    QByteArray out, err;
    QCOMPARE(TestSupport::runProgram(tool, args, 60000, &out, &err), 0);

    QCOMPARE(TestSupport::runPython(PAGES, {hex, junior ? "junior" : "standard"}, &out, &err), 0);
    QVector<QPair<int, QByteArray>> flash, eeprom;
    // Neither sum can be -1, so a reference without its CS line fails the comparison at the end.
    int flashCS = -1, eepromCS = -1;
    // The output ends in a newline, so the last piece is empty; it splits into one empty field and
    // matches none of the branches.
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.at(0) == "F")
            flash.append({f.at(1).toInt(), QByteArray::fromHex(f.at(2))});
        else if (f.at(0) == "E")
            eeprom.append({f.at(1).toInt(), QByteArray::fromHex(f.at(2))});
        else if (f.at(0) == "CS")
            flashCS = f.at(1).toInt(), eepromCS = f.at(2).toInt();
    }
    // Stops here with Python's error text if the reference has no flash pages, since the loops
    // below would then have nothing to compare.
    QVERIFY2(!flash.isEmpty(), err.constData());

    FirmwareFile file;
    QVERIFY2(junior ? file.readFileJost(hex) : file.readFile(hex), qPrintable(file.message()));
    QCOMPARE(file.message(), QString("File OK"));
    QCOMPARE(file.kind(), junior ? FirmwareFile::HEX_JUNIOR : FirmwareFile::HEX_STANDARD);
    // The script lists pages by address and the reader in the order it first touches them. The two
    // agree because the tools write their records in rising address order. Comparing the sizes
    // first also keeps the indexes in the loop valid.
    QCOMPARE(file.flashPackets.size(), flash.size());
    for (int i = 0; i < flash.size(); ++i) {
        QCOMPARE(file.flashPackets.at(i).start, flash.at(i).first);
        // The end is exclusive: a standard page at 0x1000 ends at 0x1080.
        QCOMPARE(file.flashPackets.at(i).end, flash.at(i).first + (junior ? 256 : 128));
        QCOMPARE(file.flashPackets.at(i).data.toHex(), flash.at(i).second.toHex());
    }
    QCOMPARE(file.eepromPackets.size(), eeprom.size());
    for (int i = 0; i < eeprom.size(); ++i) {
        QCOMPARE(file.eepromPackets.at(i).start, eeprom.at(i).first);
        QCOMPARE(file.eepromPackets.at(i).data.toHex(), eeprom.at(i).second.toHex());
    }
    // The flash sum is compared in full, the EEPROM sum by its low 8 bits, as the script masks it.
    QCOMPARE(file.flashCS, flashCS);
    QCOMPARE(file.eepromCS, eepromCS);
}

// Examples worked by hand from the file format: pages are cut at their size and
// listed in the order the file first touches them.
void TestFirmwareFile::pagePlacement()
{
    FirmwareFile file;
    file.clear();
    QCOMPARE(file.flashCS, 32378880);   // an empty flash: 0x1F000 bytes of 0xFF
    QCOMPARE(file.eepromCS, 0);         // 0x400 × 0xFF = 0x3FC00, low 8 bits

    // Sixteen different values, 1 to 16, so that a page cut in the wrong place shows up in the
    // bytes.
    QByteArray sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.append(char(i + 1));
    QByteArray thirtyTwo = sixteen + sixteen;
    QByteArray big(255, char(0x42));
    // Each record probes a boundary. The one at 0x10F8 puts 8 bytes on either side of 0x1100. The
    // 255 bytes at 0x2000 end at 0x20FE, one short of two full pages. In the EEPROM, 32 bytes from
    // 0x008 split 8, 16 and 8 over three pages, and 0x3F0 is the start of the last page.
    const QString f = write("placement.hex", record(0, 0x10F8, sixteen) + record(0, 0x2000, big) + linear(0xF0)
                                                 + record(0, 0x008, thirtyTwo) + record(0, 0x3F0, sixteen)
                                                 + EOF_RECORD);
    QVERIFY2(file.readFile(f), qPrintable(file.message()));
    QCOMPARE(file.flashPackets.size(), 4);
    QCOMPARE(file.flashPackets.at(0).start, 0x1080);
    // 0x10F8 lies 120 bytes into the page at 0x1080; the bytes before it keep the erased value.
    QCOMPARE(file.flashPackets.at(0).data.mid(120), sixteen.left(8));
    QCOMPARE(file.flashPackets.at(0).data.left(120), QByteArray(120, char(0xFF)));
    QCOMPARE(file.flashPackets.at(1).start, 0x1100);
    QCOMPARE(file.flashPackets.at(1).data.left(8), sixteen.mid(8));
    QCOMPARE(file.flashPackets.at(2).start, 0x2000);   // a record of 255 bytes spans two pages
    QCOMPARE(file.flashPackets.at(3).data.left(127), big.left(127));
    QCOMPARE(file.flashPackets.at(3).data.at(127), char(0xFF));

    QCOMPARE(file.eepromPackets.size(), 4);
    QCOMPARE(file.eepromPackets.at(0).start, 0x000);
    QCOMPARE(file.eepromPackets.at(0).data, QByteArray(8, char(0xFF)) + thirtyTwo.left(8));
    QCOMPARE(file.eepromPackets.at(1).data, thirtyTwo.mid(8, 16));
    QCOMPARE(file.eepromPackets.at(2).start, 0x020);
    QCOMPARE(file.eepromPackets.at(2).data, thirtyTwo.mid(24) + QByteArray(8, char(0xFF)));
    QCOMPARE(file.eepromPackets.at(3).start, 0x3F0);

    // Sums: every byte not set counts as 0xFF.
    int setFlash = 0;
    // Each byte set replaces a 0xFF in the sum of the empty flash, so it adds its value less 255.
    // The sixteen bytes change the sum by 136 - 4080 = -3944 and the 255 bytes of 0x42 by -48195,
    // which makes 32326741.
    for (char c : sixteen + big)
        setFlash += static_cast<unsigned char>(c) - 0xFF;
    QCOMPARE(file.flashCS, 32378880 + setFlash);
    int setEeprom = 0;
    for (char c : thirtyTwo + sixteen)
        setEeprom += static_cast<unsigned char>(c) - 0xFF;
    // The 48 bytes change the sum by 408 - 12240 = -11832; the low 8 bits of 261120 - 11832 are
    // 200.
    QCOMPARE(file.eepromCS, (0x3FC00 + setEeprom) & 0xFF);

    // A junior page starts with 0x00 in every word's first byte.
    const dataPacket junior(0x2100, MODE_JOST_FLASH);
    QCOMPARE(junior.data.size(), 256);
    QCOMPARE(junior.data.left(8), QByteArray::fromHex("00FFFFFF00FFFFFF"));
    QCOMPARE(junior.compare(0x2100, junior.data), 0);
    // Equal bytes aren't enough: compare() also wants the page's own start address.
    QCOMPARE(junior.compare(0x2000, junior.data), -1);
}

// Both kinds of extended address apply; start addresses change nothing.
void TestFirmwareFile::addressRecords()
{
    const QByteArray d = QByteArray::fromHex("0102030405060708");
    FirmwareFile file;
    // Segment 0x1000 (base 0x10000), a start segment and a start linear address record.
    const QString seg = write("segment.hex", record(0, 0x1000, d) + record(2, 0, QByteArray::fromHex("1000"))
                                                 + record(0, 0x0010, d) + record(3, 0, QByteArray::fromHex("00001000"))
                                                 + record(5, 0, QByteArray::fromHex("00001000")) + EOF_RECORD);
    QVERIFY2(file.readFile(seg), qPrintable(file.message()));
    // The second data record lands at 0x1000 * 16 + 0x0010 = 0x10010, in the page at 0x10000. The
    // two start records add no page and are no error.
    QCOMPARE(file.flashPackets.size(), 2);
    QCOMPARE(file.flashPackets.at(1).start, 0x10000);
    QCOMPARE(file.flashPackets.at(1).data.mid(0x10, 8), d);

    // The whole upper word counts: 0x0101 is far above flash (skipped), not bank 1.
    const QString upper = write("upper.hex", record(0, 0x1000, d) + linear(0x0101) + record(0, 0, d) + EOF_RECORD);
    QVERIFY2(file.readFile(upper), qPrintable(file.message()));
    // 0x0101 puts the data at 0x01010000. With only the low byte of the upper word it would be
    // 0x00010000, inside flash, and a second page would appear.
    QCOMPARE(file.flashPackets.size(), 1);

    // The junior logger's third bank, and data before any address record in the first bank.
    const QString jr = write("third-bank-Jostel.hex",
                             record(0, 0x2000, d) + linear(0x0002) + record(0, 0x0100, d) + EOF_RECORD);
    QVERIFY2(file.readFileJost(jr), qPrintable(file.message()));
    // 0x0002 and 0x0100 combine to 0x20100, an address the standard reader would refuse as past
    // the end of flash.
    QCOMPARE(file.flashPackets.size(), 2);
    QCOMPARE(file.flashPackets.at(0).start, 0x2000);
    QCOMPARE(file.flashPackets.at(1).start, 0x20100);
    QVERIFY(file.eepromPackets.isEmpty());
}

void TestFirmwareFile::juniorDataBlocks()
{
    FirmwareFile file;
    const QByteArray ff(32, char(0xFF));
    // Lines out of address order are placed by their addresses; other lines are skipped.
    const QString f = write("colours.txt", "colour table\n" + dataLine(0x0103, 0x30) + dataLine(0x0100, 0x10)
                                               + ": too short\n" + dataLine(0x0101, 0x20));
    QVERIFY2(file.readDataFile(f), qPrintable(file.message()));
    QCOMPARE(file.kind(), FirmwareFile::DATA_JUNIOR);
    // Three lines hold data; the heading and the line that is too short are passed over without an
    // error.
    QCOMPARE(file.jostelData.size(), 3);
    QCOMPARE(file.jostelLongData.size(), 1);
    const QByteArray block = file.jostelLongData.at(0);
    // Two address bytes and eight rows of 32. The row for an address starts at 2 + 32 * (address -
    // block address), so 0x0103 in the block at 0x0100 sits at 98. Rows with no line in the file
    // are filled with 0xFF.
    QCOMPARE(block.size(), 258);
    QCOMPARE(block.left(2), QByteArray::fromHex("0100"));
    QCOMPARE(block.mid(2, 32), dataBytes(0x10));
    QCOMPARE(block.mid(34, 32), dataBytes(0x20));
    QCOMPARE(block.mid(66, 32), ff);                  // no line 0x0102
    QCOMPARE(block.mid(98, 32), dataBytes(0x30));
    QCOMPARE(block.mid(130), ff + ff + ff + ff);

    // Eight lines fill the block at 0x0100 and the ninth opens another at 0x0108. The fill is the
    // low address byte, so the last row of the first block, at 2 + 7 * 32 = 226, starts with 0x07.
    QByteArray nine;
    for (int a = 0x0100; a <= 0x0108; ++a)
        nine += dataLine(a, char(a));
    QVERIFY(file.readDataFile(write("nine.txt", nine)));
    QCOMPARE(file.jostelLongData.size(), 2);
    QCOMPARE(file.jostelLongData.at(0).mid(226, 32), dataBytes(char(0x07)));
    QCOMPARE(file.jostelLongData.at(1).left(34), QByteArray::fromHex("0108") + dataBytes(char(0x08)));
    QCOMPARE(file.jostelLongData.at(1).mid(34), QByteArray(7 * 32, char(0xFF)));
}

void TestFirmwareFile::hostileFiles_data()
{
    QTest::addColumn<QString>("reader");   // hex, junior or data
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");

    const QByteArray d = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
    const QByteArray good = record(0, 0x1000, d);
    QByteArray badSum = record(0, 0x1010, d);
    // The last character is the newline, so this changes the final check sum digit, always to a
    // different one.
    badSum[badSum.size() - 2] = badSum.at(badSum.size() - 2) == '0' ? '1' : '0';
    QByteArray truncated = record(0, 0x1010, d);
    // Drops two data bytes but leaves the length byte at 16. The digit count stays even, so it is
    // the length that gives the record away, not an odd digit as in the row below.
    truncated.remove(20, 4);

    QTest::newRow("record check sum") << "hex" << good + badSum + EOF_RECORD << "Wrong CS in line 1 = :1010";
    QTest::newRow("odd digit count") << "hex" << good + ":10102000" + d.toHex() + "0\n" + EOF_RECORD
                                     << "Bad record in line 1 = :10102000";
    QTest::newRow("truncated record") << "hex" << good + truncated + EOF_RECORD << "Bad record in line 1 = :1010";
    QTest::newRow("non-hex text") << "hex" << good + ":10103000XY112233445566778899AABBCCDDEEFF00\n" + EOF_RECORD
                                  << "Bad record in line 1 = :10103000XY";
    QTest::newRow("text that is no record") << "hex" << good + "firmware for the logger\n" + EOF_RECORD
                                            << "Bad record in line 1 = firmware";
    // The check sum is right, but an address record needs two data bytes and this one has one.
    QTest::newRow("address record too short") << "hex" << good + record(4, 0, QByteArray(1, 0)) + EOF_RECORD
                                              << "Bad record in line 1";
    QTest::newRow("end record before the last record") << "hex" << good + EOF_RECORD + record(0, 0x1010, d)
                                                       << "Premature EOF in line 1 =:00000001FF";
    QTest::newRow("no end record") << "hex" << good << "No end record";
    QTest::newRow("empty file") << "hex" << QByteArray() << "The file is empty";
    QTest::newRow("only an end record") << "hex" << EOF_RECORD << "no firmware data";
    QTest::newRow("only EEPROM data") << "hex" << linear(0xF0) + record(0, 0, d) + EOF_RECORD << "no firmware data";
    // Contents in parentheses are not written to a file; hostileFiles() turns them into a missing
    // path or a special file.
    QTest::newRow("missing file") << "hex" << QByteArray("(none)") << "Could not open";
    // The record covers 0x0FF8 to 0x1007. Half of it lies in flash, yet the whole file is refused
    // instead of being cut at 0x1000.
    QTest::newRow("data below the firmware area") << "hex" << record(0, 0x0FF8, d) + EOF_RECORD
                                                  << "below the firmware area in line 0";
    QTest::newRow("record running past the end of flash")
        << "hex" << good + linear(1) + record(0, 0xFFF8, d) + EOF_RECORD << "past the end of flash in line 2";
    // The 16 bytes up to 0x1FFFFF. Data in this gap is an error, whereas data higher up, such as
    // at 0x820000 in realToolFiles, is skipped.
    QTest::newRow("data between flash and 0x200000 (linear)")
        << "hex" << good + linear(0x1F) + record(0, 0xFFF0, d) + EOF_RECORD << "past the end of flash in line 2";
    QTest::newRow("data past flash (segment)")
        << "hex" << good + record(2, 0, QByteArray::fromHex("2000")) + record(0, 0, d) + EOF_RECORD
        << "past the end of flash in line 2";
    QTest::newRow("EEPROM record past 0x3F0")
        << "hex" << good + linear(0xF0) + record(0, 0x3F8, d.left(8)) + EOF_RECORD << "past the end of the EEPROM";
    QTest::newRow("junior: bad record")
        << "junior" << record(0, 0x2000, d) + badSum + EOF_RECORD << "Wrong CS in line 1";
    // The standard reader takes this same record as good data; the junior reader passes over it
    // and is left with nothing.
    QTest::newRow("junior: nothing in its window")
        << "junior" << record(0, 0x1000, d) + EOF_RECORD << "no firmware data";
    QTest::newRow("data: address used twice")
        << "data" << dataLine(0x0100, 1) + dataLine(0x0101, 2) + dataLine(0x0100, 3)
        << "Address 0x0100 used twice, in lines 0 and 2";
    // The bytes of the second line run from 0x02 to 0x21, so " 10 " occurs in it once and one byte
    // becomes "zz".
    QTest::newRow("data: byte that is not hex")
        << "data" << dataLine(0x0100, 1) + dataLine(0x0101, 2).replace(" 10 ", " zz ") << "Bad data line 1";
    // The second line has too few fields to count as data and is skipped, so the complaint is
    // about the file as a whole.
    QTest::newRow("data: no data line") << "data" << QByteArray("colours\n: 01 02\n") << "no data lines";
    QTest::newRow("data: empty") << "data" << QByteArray("\n\n") << "The file is empty";
    QTest::newRow("data: missing") << "data" << QByteArray("(none)") << "Could not open";
    // Things in a file's place: refused at once, never waited on or read without end.
    QTest::newRow("pipe named .hex") << "hex" << QByteArray("(pipe)") << "a pipe";
    QTest::newRow("link to the zero device") << "junior" << QByteArray("(zero)") << "a device";
    QTest::newRow("data: pipe") << "data" << QByteArray("(pipe)") << "a pipe";
    QTest::newRow("read error") << "hex" << QByteArray("(ioerror)") << SpecialFile::ioErrorText();
    QTest::newRow("file beyond 16 MB") << "hex" << QByteArray("(sparse)") << "larger than";
}

// Each refused file leaves nothing of itself or of the good file read before.
void TestFirmwareFile::hostileFiles()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    // The same object first reads a good file, with EEPROM data too for the HEX readers. Without
    // the check that something was loaded, the empty lists at the end would prove nothing.
    FirmwareFile file;
    const QByteArray d(16, char(0x11));
    if (reader == "data")
        QVERIFY(file.readDataFile(write("good.txt", dataLine(0x0200, 0x40))));
    else
        QVERIFY(file.readFile(write("good.hex", record(0, 0x1000, d) + linear(0xF0) + record(0, 0, d) + EOF_RECORD)));
    QVERIFY(!file.flashPackets.isEmpty() || !file.jostelLongData.isEmpty());

    const QMap<QByteArray, SpecialFile::Kind> special{{"(pipe)", SpecialFile::Pipe},
                                                      {"(zero)", SpecialFile::LinkToDevice},
                                                      {"(ioerror)", SpecialFile::ReadError},
                                                      {"(sparse)", SpecialFile::Sparse}};
    QString path;
    if (content == "(none)") {
        path = dir.filePath("no-such-file.hex");
    } else if (special.contains(content)) {
        path = dir.filePath(QString("special-%1.hex").arg(QTest::currentDataTag()).replace(' ', '-'));
        // 20 MB, above the 16 MB that the row for the sparse file is about.
        QVERIFY(SpecialFile::make(special.value(content), path, qint64(20) << 20));
    } else {
        path = write(QString("hostile-%1.hex").arg(QTest::currentDataTag()).replace(' ', '-'), content);
    }
    const bool ok = reader == "hex" ? file.readFile(path) : reader == "junior" ? file.readFileJost(path)
                                                                               : file.readDataFile(path);
    QVERIFY(!ok);
    QVERIFY(!file.isOK());
    // The table holds only a part of each message, and upper and lower case don't matter.
    QVERIFY2(file.message().contains(message, Qt::CaseInsensitive), qPrintable(file.message()));
    QVERIFY(file.flashPackets.isEmpty());
    QVERIFY(file.eepromPackets.isEmpty());
    QVERIFY(file.jostelData.isEmpty());
    QVERIFY(file.jostelLongData.isEmpty());
    // The sums go back to those of an empty memory, the same values pagePlacement() finds after
    // clear().
    QCOMPARE(file.flashCS, 32378880);
    QCOMPARE(file.eepromCS, 0);
}

// No window is opened here, so the test runs without a display.
QTEST_GUILESS_MAIN(TestFirmwareFile)
#include "tst_firmwarefile.moc"
