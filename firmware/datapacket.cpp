/*
 * Builds, fills, compares and sums one fixed-size memory page; no method here changes the length
 * of `data`.
 */
#include "datapacket.h"

dataPacket::dataPacket(int start, int type)
    : start(start)
{
    const int size = type == MODE_EEPROM ? SIZE_EEPROM : type == MODE_JOST_FLASH ? SIZE_JOST_FLASH : SIZE_FLASH;
    end = start + size;
    data = QByteArray(size, char(0xFF));
    if (type == MODE_JOST_FLASH)
        for (int i = 0; i < size; i += 4)
            data[i] = 0;
}

int dataPacket::addData(int address, const QByteArray& bytes)
{
    if (address < start || address >= end)
        return -1;
    const int n = qMin(bytes.size(), end - address);
    // Swapping n bytes for n keeps the page's length. Of 16 bytes for 0x1078, page 0x1000 takes 8,
    // and the caller places the rest by the returned count.
    data.replace(address - start, n, bytes.constData(), n);
    return n;
}

int dataPacket::compare(int address, const QByteArray& bytes) const
{
    return address == start && bytes == data ? 0 : -1;
}

int dataPacket::sum() const
{
    int s = 0;
    for (char c : data)
        s += static_cast<unsigned char>(c);
    return s;
}
