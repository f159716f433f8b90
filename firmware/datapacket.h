#pragma once
// One page of logger memory as the bootloader writes it: a fixed size, a start
// address that is a multiple of that size, and every byte of the page.

#include <QByteArray>

// What the firmware widget is doing; the file readers use the first three and
// MODE_JOST_FLASH for the kind of memory the next data record goes to.
constexpr int MODE_FLASH = 0;
constexpr int MODE_EEPROM = 1;
constexpr int MODE_IGNORE = 2;
constexpr int MODE_W_FLASH = 3;
constexpr int MODE_W_EEPROM = 4;
constexpr int MODE_V_FLASH = 5;
constexpr int MODE_V_EEPROM = 6;
constexpr int MODE_JOST_FLASH = 7;

// Page sizes in bytes of the standard loggers' flash and EEPROM and of the junior logger's flash.
constexpr int SIZE_FLASH = 128;
constexpr int SIZE_EEPROM = 16;
constexpr int SIZE_JOST_FLASH = 256;

class dataPacket
{
public:
    dataPacket() = default;
    // A page of the size that `type` (MODE_FLASH, MODE_EEPROM or MODE_JOST_FLASH)
    // gives, as erased memory: 0xFF, and in a junior page 0x00 at every offset
    // divisible by 4, which the junior bootloader expects in unused words.
    dataPacket(int start, int type);

    int start = 0;
    int end = 0;      // first address after the page
    QByteArray data;

    // Puts the first bytes of `bytes` into the page from `address` on, as many as
    // fit before its end; returns their number, or -1 (nothing changed) when
    // `address` lies before the page.
    int addData(int address, const QByteArray& bytes);
    // 0 when `address` is the page's start and `bytes` are exactly its data, else -1.
    int compare(int address, const QByteArray& bytes) const;
    // The sum of the page's bytes, each 0 to 255.
    int sum() const;
};
