#pragma once
// A firmware file read into what the bootloader writes: the pages of an Intel HEX
// file of the standard loggers (flash and EEPROM) or of the junior logger (flash
// in 256-byte pages) with their check sums, or the blocks of a junior data file.
//
// A read either ends well (isOK(), message() "File OK") or refuses the whole file
// with a message that says why and names the line; a refused file leaves no page
// and no block behind, so nothing of it can be written to a logger.

#include "datapacket.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QVector>

class FirmwareFile
{
    Q_DECLARE_TR_FUNCTIONS(FirmwareFile)

public:
    enum Kind { NONE, HEX_STANDARD, HEX_JUNIOR, DATA_JUNIOR };

    // The standard loggers' memory: the firmware's flash pages lie from 0x1000 to
    // the end of flash, the EEPROM pages below 0x400. The EEPROM sits in a HEX file
    // at the linear addresses 0xF00000 and up; data at 0x200000 and above outside
    // that window (identification and configuration words) is not for the logger.
    static constexpr int FLASH_START = 0x1000;
    static constexpr int FLASH_END = 0x20000;
    static constexpr int EEPROM_END = 0x400;
    static constexpr quint32 EEPROM_WINDOW = 0xF00000;
    static constexpr quint32 OUTSIDE_FLASH = 0x200000;
    // The junior logger's flash window: records starting outside it are skipped.
    static constexpr int JUNIOR_FIRST = 0x2000;
    static constexpr int JUNIOR_LAST = 0x2A700;
    // A junior data line: two address bytes and 32 data bytes; a block: a line and seven more lines' data.
    static constexpr int JOSTEL_LINE = 34;
    static constexpr int JOSTEL_DATA = 32;
    static constexpr int JOSTEL_BLOCK = JOSTEL_LINE + 7 * JOSTEL_DATA;

    // The three readers; each empties what an earlier file left first.
    bool readFile(const QString& filename);       // standard Intel HEX
    bool readFileJost(const QString& filename);   // junior Intel HEX
    bool readDataFile(const QString& filename);   // junior data file
    void clear();

    bool isOK() const { return fileOK; }
    Kind kind() const { return fileKind; }
    // "File OK" after a good read, else why the file was refused.
    QString message() const { return text; }

    // Pages in the order in which the file first put a byte into each; the order they are written in.
    QVector<dataPacket> flashPackets;
    QVector<dataPacket> eepromPackets;
    // The data lines of a junior data file in address order, and the blocks sent to the logger.
    QVector<QByteArray> jostelData;
    QVector<QByteArray> jostelLongData;
    // The sums the bootloader reports for a good write: flash 0x1000 to 0x1FFFF as a plain
    // sum, EEPROM 0x000 to 0x3FF in 8 bits, bytes the file does not set counting as 0xFF.
    int flashCS = 0;
    int eepromCS = 0;

    void calculateCS();
    // Places one data segment into the pages of `mode` (MODE_FLASH, MODE_EEPROM or MODE_JOST_FLASH).
    void addData(int mode, int address, const QByteArray& data);
    // The first page holding `address`; a new one appended when none does (first form), -1 (second).
    static int locatePacket(QVector<dataPacket>* packets, int address, int packSize, int type);
    static int locatePacket(const QVector<dataPacket>& packets, int address);

private:
    bool readHex(const QString& filename, bool junior);
    bool refuse(const QString& why);
    bool readAll(const QString& filename, QByteArray* content);

    bool fileOK = false;
    Kind fileKind = NONE;
    QString text;
};
