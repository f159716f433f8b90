/*
 * Turns the text of a firmware or data file into pages or blocks in memory. Both kinds of reader
 * start with clear() and load the text through readAll(); HEX records then go through
 * recordBytes() and sum8() to addData(), which cuts them at page borders, while data lines are
 * sorted and joined into blocks. The running base and mode of a HEX read carry over from one
 * record to the next, so records must be handled in file order. Failures in a reader leave through
 * refuse(), which empties everything stored so far, and fileOK is set only as the last steps of a
 * complete read.
 */
#include "firmwarefile.h"

#include "diskfile.h"

#include <QDebug>
#include <QList>
#include <QLoggingCategory>
#include <QMap>

#include <algorithm>

Q_LOGGING_CATEGORY(lcFirmwareFile, "zantiscope.firmware.file")

namespace {

// Intel HEX record types.
constexpr int TYPE_DATA = 0;
constexpr int TYPE_EOF = 1;
constexpr int TYPE_SEGMENT = 2;   // extended segment address: paragraph number of the base
constexpr int TYPE_OFFSET = 4;    // extended linear address: upper 16 bits of the base

// Files bigger than this are no firmware file of ours (a full HEX image of the largest
// logger is well under 1 MB); refusing them early keeps a wrong choice from eating memory.
constexpr qint64 MAX_FILE_SIZE = 16 * 1024 * 1024;

// A line as it may be shown in a label: printable, and short.
QString shown(const QByteArray& line)
{
    // Bytes outside 0x20 to 0x7E become '?', so control characters of a binary file never reach
    // the label.
    QString s;
    for (char c : line.left(64))
        s += (c >= 0x20 && c < 0x7F) ? QChar(c) : QChar('?');
    if (line.size() > 64)
        s += QStringLiteral("...");
    return s;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A record's bytes after the colon; false when the line is not a record.
bool recordBytes(const QByteArray& line, QByteArray* bytes)
{
    // The shortest record has no data: a colon and ten digits for count, two address bytes, type
    // and check sum, as in :00000001FF.
    if (line.size() < 11 || line.at(0) != ':' || (line.size() - 1) % 2 != 0)
        return false;
    // fromHex() skips characters that are not hex digits, so a damaged line would otherwise shrink
    // without notice.
    for (int i = 1; i < line.size(); ++i)
        if (!isHexDigit(line.at(i)))
            return false;
    *bytes = QByteArray::fromHex(line.mid(1));
    // The count byte must match the length: 0x10 needs 5 + 16 = 21 bytes. Later code relies on
    // this when it cuts out the data.
    return bytes->size() == 5 + static_cast<unsigned char>(bytes->at(0));
}

int sum8(const QByteArray& bytes)
{
    // The cast matters where char is signed: 0xFF would otherwise add -1 instead of 255.
    int s = 0;
    for (char c : bytes)
        s += static_cast<unsigned char>(c);
    return s & 0xFF;
}

// The lines of a file, without line ends; an unterminated last line counts too.
QList<QByteArray> linesOf(const QByteArray& content)
{
    // Text ending in a newline splits into one extra empty element, which is dropped below. Blank
    // lines elsewhere stay, so the indices still match the file's lines.
    QList<QByteArray> lines = content.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

bool isBlank(const QByteArray& line)
{
    return line.trimmed().isEmpty();
}

// Sum of `len` bytes from `address`: from the page that holds it, or erased memory.
int rangeSum(const QVector<dataPacket>& pages, int address, int len)
{
    // Callers pass addresses aligned to `len`, so the range starts inside one page or in none. A
    // 256-byte junior page is summed in two steps of 128.
    const int k = FirmwareFile::locatePacket(pages, address);
    if (k < 0)
        return len * 0xFF;
    const dataPacket& p = pages.at(k);
    int s = 0;
    const QByteArray part = p.data.mid(address - p.start, len);
    for (char c : part)
        s += static_cast<unsigned char>(c);
    return s + (len - part.size()) * 0xFF;
}

} // namespace

void FirmwareFile::clear()
{
    flashPackets.clear();
    eepromPackets.clear();
    jostelData.clear();
    jostelLongData.clear();
    fileOK = false;
    fileKind = NONE;
    text.clear();
    // With no pages left the sums become those of erased memory: 126976 * 255 = 32378880 for
    // flash, and 0 for the EEPROM, whose total is cut to 8 bits.
    calculateCS();
}

bool FirmwareFile::refuse(const QString& why)
{
    // The copy is made before clear() empties `text`, which `why` might refer to. The message is
    // stored afterwards for the same reason.
    const QString keep = why;
    clear();
    text = keep;
    qWarning().noquote() << "Firmware file refused:" << keep;
    return false;
}

bool FirmwareFile::readAll(const QString& filename, QByteArray* content)
{
    QString error;
    if (!DiskFile::readRegular(filename, MAX_FILE_SIZE, content, &error))
        return refuse(error);
    // The whole content is tested at once, so a file of nothing but spaces and line ends is
    // refused here too.
    if (isBlank(*content))
        return refuse(tr("The file is empty"));
    return true;
}

bool FirmwareFile::readFile(const QString& filename)
{
    return readHex(filename, false);
}

bool FirmwareFile::readFileJost(const QString& filename)
{
    return readHex(filename, true);
}

bool FirmwareFile::readHex(const QString& filename, bool junior)
{
    clear();
    QByteArray content;
    if (!readAll(filename, &content))
        return false;
    const QList<QByteArray> lines = linesOf(content);

    // Data before any address record lies in the first 64 KB, as the format says.
    int mode = junior ? MODE_JOST_FLASH : MODE_FLASH;
    // Unsigned 32 bits hold the highest base, 0xFFFF0000, plus a 16-bit record address without
    // overflow.
    quint32 base = 0;
    bool ended = false;
    for (int i = 0; i < lines.size() && !ended; ++i) {
        const QByteArray& line = lines.at(i);
        if (isBlank(line))
            continue;
        QByteArray b;
        if (!recordBytes(line, &b))
            return refuse(tr("Bad record in line %1 = %2").arg(i).arg(shown(line)));
        // The check sum byte is part of the sum, so a good record gives 0 in the low 8 bits: 00 00
        // 00 01 FF adds up to 0x100.
        if (sum8(b) != 0)
            return refuse(tr("Wrong CS in line %1 = %2").arg(i).arg(shown(line)));
        const int count = static_cast<unsigned char>(b.at(0));
        const quint32 address = (quint32(static_cast<unsigned char>(b.at(1))) << 8) | static_cast<unsigned char>(b.at(2));
        const int type = static_cast<unsigned char>(b.at(3));
        const QByteArray segment = b.mid(4, count);
        qCDebug(lcFirmwareFile) << "line" << i << "count" << count << "address" << Qt::hex << address << "type"
                                << type;
        // Reads two bytes without a check, so it may be called only after the count was found to
        // be 2.
        const auto word = [&segment] {
            return (quint32(static_cast<unsigned char>(segment.at(0))) << 8) | static_cast<unsigned char>(segment.at(1));
        };

        switch (type) {
        case TYPE_SEGMENT:
        case TYPE_OFFSET:
            if (count != 2)
                return refuse(tr("Bad record in line %1 = %2").arg(i).arg(shown(line)));
            // A segment base is at most 0xFFFF0, below the EEPROM window and the ignored area, so
            // it switches back to flash mode whatever came before. Paragraph 0x1000 gives base
            // 0x10000.
            if (type == TYPE_SEGMENT) {
                base = word() << 4;
                mode = junior ? MODE_JOST_FLASH : MODE_FLASH;
            } else {
                base = word() << 16;
                // Upper word 0x00F0 gives 0xF00000 and selects the EEPROM. For a standard file,
                // 0x0020 gives 0x200000, and its data is skipped until another address record
                // changes the mode.
                if (junior)
                    mode = base <= 0x20000 ? MODE_JOST_FLASH : MODE_IGNORE;
                else
                    mode = base == EEPROM_WINDOW ? MODE_EEPROM : base < OUTSIDE_FLASH ? MODE_FLASH : MODE_IGNORE;
            }
            break;
        case TYPE_DATA: {
            const quint32 linear = base + address;
            if (mode == MODE_IGNORE || count == 0)
                break;
            if (mode == MODE_JOST_FLASH) {
                // Only the start of the record is tested; one that starts inside the window is
                // stored with all its bytes.
                if (linear < quint32(JUNIOR_FIRST) || linear > quint32(JUNIOR_LAST))
                    break;
                addData(MODE_JOST_FLASH, int(linear), segment);
            } else if (mode == MODE_EEPROM) {
                // The base is exactly the EEPROM window here, so the record's own address is
                // already the EEPROM offset. Sixteen bytes at 0x3F0 end at 0x400 and still pass.
                if (address > quint32(EEPROM_END - SIZE_EEPROM) || address + count > quint32(EEPROM_END))
                    return refuse(tr("EEPROM data past the end of the EEPROM in line %1 = %2").arg(i).arg(shown(line)));
                addData(MODE_EEPROM, int(address), segment);
            } else {
                if (linear < quint32(FLASH_START))
                    return refuse(tr("Data below the firmware area in line %1 = %2").arg(i).arg(shown(line)));
                // `linear + count` is the first address after the data, so 16 bytes at 0x1FFF0
                // reach 0x20000 and are accepted. Both limits are checked before the cast to int.
                if (linear + count > quint32(FLASH_END))
                    return refuse(tr("File too large for the logger: data past the end of flash in line %1 = %2")
                                      .arg(i)
                                      .arg(shown(line)));
                addData(MODE_FLASH, int(linear), segment);
            }
            break;
        }
        case TYPE_EOF:
            // Only blank lines may follow the end record; two HEX files joined together are
            // refused instead of being half read.
            for (int k = i + 1; k < lines.size(); ++k)
                if (!isBlank(lines.at(k)))
                    return refuse(tr("Premature EOF in line %1 =%2").arg(i).arg(shown(line)));
            // The break leaves only the switch; this flag stops the loop and proves below that an
            // end record was seen.
            ended = true;
            break;
        default:
            // Start addresses (types 3 and 5) and anything else say nothing of the memory.
            break;
        }
    }
    if (!ended)
        return refuse(tr("No end record: the file is incomplete"));
    // EEPROM pages alone are not enough: a file without any flash page is refused.
    if (flashPackets.isEmpty())
        return refuse(tr("The file holds no firmware data for the logger"));
    // The sums must be taken after the last record has been placed, since addData() does not
    // update them.
    calculateCS();
    fileOK = true;
    fileKind = junior ? HEX_JUNIOR : HEX_STANDARD;
    text = tr("File OK");
    return true;
}

bool FirmwareFile::readDataFile(const QString& filename)
{
    clear();
    QByteArray content;
    if (!readAll(filename, &content))
        return false;
    const QList<QByteArray> lines = linesOf(content);
    QMap<int, int> lineOfAddress;   // line address -> line number in the file
    QVector<QByteArray> found;
    for (int i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> parts = lines.at(i).split(' ');
        // Lines that do not start with a lone colon or have fewer than 37 parts are passed over as
        // no data. Parts after the 34 bytes are not looked at.
        if (parts.size() < 37 || parts.at(0) != ":")
            continue;
        QByteArray bytes;
        for (int k = 1; k <= JOSTEL_LINE; ++k) {
            const QByteArray& p = parts.at(k);
            // A doubled space yields an empty part and is refused here. After this test toInt()
            // cannot fail, so its result needs no check.
            bool ok = p.size() >= 1 && p.size() <= 2 && std::all_of(p.begin(), p.end(), isHexDigit);
            if (!ok)
                return refuse(tr("Bad data line %1 = %2").arg(i).arg(shown(lines.at(i))));
            bytes.append(char(p.toInt(nullptr, 16)));
        }
        const int address = (static_cast<unsigned char>(bytes.at(0)) << 8) | static_cast<unsigned char>(bytes.at(1));
        // Blocks look lines up by address, so a second line with the same address would hide the
        // first in the index.
        if (lineOfAddress.contains(address)) {
            qCDebug(lcFirmwareFile) << "address already used:" << parts.at(1) << parts.at(2);
            return refuse(tr("Address 0x%1 used twice, in lines %2 and %3")
                              .arg(address, 4, 16, QChar('0'))
                              .arg(lineOfAddress.value(address))
                              .arg(i));
        }
        lineOfAddress.insert(address, i);
        found.append(bytes);
    }
    if (found.isEmpty())
        return refuse(tr("The file holds no data lines"));

    // Each block is one line and the seven addresses after it, so the lines are
    // placed by their addresses, whatever their order in the file.
    const auto addressOf = [](const QByteArray& l) {
        return (static_cast<unsigned char>(l.at(0)) << 8) | static_cast<unsigned char>(l.at(1));
    };
    jostelData = found;
    std::sort(jostelData.begin(), jostelData.end(),
              [&addressOf](const QByteArray& x, const QByteArray& y) { return addressOf(x) < addressOf(y); });
    QMap<int, int> indexOfAddress;
    for (int k = 0; k < jostelData.size(); ++k)
        indexOfAddress.insert(addressOf(jostelData.at(k)), k);
    QVector<bool> placed(jostelData.size(), false);
    for (int k = 0; k < jostelData.size(); ++k) {
        if (placed.at(k))
            continue;
        const QByteArray& first = jostelData.at(k);
        const int a = addressOf(first);
        QByteArray block = first;
        placed[k] = true;
        for (int j = 1; j <= 7; ++j) {
            const int at = indexOfAddress.value(a + j, -1);
            if (a + j <= 0xFFFF && at >= 0 && !placed.at(at)) {
                // The two address bytes are dropped, because only the block's first line carries
                // its address.
                block.append(jostelData.at(at).mid(2));
                placed[at] = true;
            } else {
                // Gaps are filled so that later lines keep their position and each block has 34 +
                // 7 * 32 = 258 bytes.
                block.append(QByteArray(JOSTEL_DATA, char(0xFF)));
            }
        }
        jostelLongData.append(block);
    }
    fileOK = true;
    fileKind = DATA_JUNIOR;
    text = tr("File OK");
    return true;
}

void FirmwareFile::calculateCS()
{
    qint64 flash = 0;
    // Steps through the whole area rather than the stored pages, so gaps count as erased and the
    // order of the pages does not matter.
    for (int a = FLASH_START; a < FLASH_END; a += SIZE_FLASH)
        flash += rangeSum(flashPackets, a, SIZE_FLASH);
    int eeprom = 0;
    for (int a = 0; a < EEPROM_END; a += SIZE_EEPROM)
        eeprom += rangeSum(eepromPackets, a, SIZE_EEPROM);
    flashCS = int(flash);
    eepromCS = eeprom & 0xFF;
    qCDebug(lcFirmwareFile) << "flash CS" << flashCS << "EEPROM CS" << eepromCS;
}

void FirmwareFile::addData(int mode, int address, const QByteArray& data)
{
    // Standard and junior pages share one list, though their sizes differ. One read uses only one
    // of the two sizes, and clear() empties the list before the next.
    QVector<dataPacket>* pages = mode == MODE_EEPROM ? &eepromPackets : &flashPackets;
    const int size = mode == MODE_EEPROM ? SIZE_EEPROM : mode == MODE_JOST_FLASH ? SIZE_JOST_FLASH : SIZE_FLASH;
    QByteArray rest = data;
    while (!rest.isEmpty()) {
        const int k = locatePacket(pages, address, size, mode);
        // The page found holds `address`, so n is at least 1 and the loop ends. Sixteen bytes at
        // 0x10FC put 4 into page 0x1080 and 12 into page 0x1100.
        const int n = (*pages)[k].addData(address, rest);
        rest.remove(0, n);
        address += n;
    }
}

int FirmwareFile::locatePacket(QVector<dataPacket>* packets, int address, int packSize, int type)
{
    const int k = locatePacket(*packets, address);
    if (k >= 0)
        return k;
    // Rounds down to a multiple of the page size: 0x1234 with 128 gives 0x1200. `packSize` must be
    // the size that `type` gives, or the new page might not hold the address.
    packets->append(dataPacket(address - address % packSize, type));
    return packets->size() - 1;
}

int FirmwareFile::locatePacket(const QVector<dataPacket>& packets, int address)
{
    // A linear search, since pages stand in the order of their first byte in the file and not by
    // address.
    for (int k = 0; k < packets.size(); ++k)
        if (packets.at(k).start <= address && address < packets.at(k).end)
            return k;
    return -1;
}
