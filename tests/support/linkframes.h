/*
 * Builds each frame from a zeroed buffer of its full length, writes the fields at fixed offsets
 * and seals it last. Sealing overwrites the final byte, so fields must be in place before it and
 * none may use that byte. Numbers of two bytes go high byte first through put16(), and dates and
 * versions as BCD. FeedDevice plays the port at the other end: it hands fed bytes to its reader
 * and keeps what is written to it.
 */
#pragma once
// Frames as a logger sends them, built byte by byte, and a device that hands the
// listener bytes in the chunks its caller chooses. Shared by the tests, the fuzz
// targets and the benchmarks.

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QLoggingCategory>
#include <QVector>

#include <cstring>

#include "common.h"
#include "testsupport.h"

namespace LinkFrames {

// Link tests run with the frame traces off and English number formatting.
inline void quietLinkTest()
{
    QLoggingCategory::setFilterRules("zantiscope.link.*.debug=false\ndefault.debug=false");
    Common::locale = "en_GB";
    Common::isLocaleRead = true;
}

using TestSupport::hex;

// Only the low 16 bits are kept, so a negative value goes out in two's complement: -20 becomes FF
// EC.
inline void put16(QByteArray& f, int at, int v)
{
    f[at] = char((v >> 8) & 0xFF);
    f[at + 1] = char(v & 0xFF);
}

// Holds for 0 to 99, one decimal digit per half byte: 17 becomes 1 * 16 + 7 = 0x17.
inline unsigned char bcd(int v)
{
    return static_cast<unsigned char>((v / 10) * 16 + v % 10);
}

// Sets the last byte so that all bytes add up to 0 modulo 256.
inline QByteArray sealed(QByteArray f)
{
    unsigned sum = 0;
    for (int i = 0; i < f.size() - 1; ++i)
        sum += static_cast<unsigned char>(f.at(i));
    // The outer mask matters when the sum is already a multiple of 256: 0x100 - 0 would not fit a
    // byte and has to become 0. The frame must not be empty.
    f[f.size() - 1] = char((0x100 - (sum & 0xFF)) & 0xFF);
    return f;
}

// Expects a sealed frame. XOR with a nonzero value changes the check byte whatever it was, so the
// sum can no longer be 0 modulo 256.
inline QByteArray corrupted(QByteArray f)
{
    f[f.size() - 1] = char(f.at(f.size() - 1) ^ 0x5A);
    return f;
}

// The length is that of the whole frame, including these three bytes and the check byte; bytes not
// set later stay zero.
inline QByteArray frame(int b0, int b1, int type, int length)
{
    QByteArray f(length, '\0');
    f[0] = char(b0);
    f[1] = char(b1);
    f[2] = char(type);
    return f;
}

inline QByteArray sensorIDFrame(const QVector<int>& channels, int extNibbles = 0)
{
    // Three header bytes, 16 channel slots, the nibbles at 19 and the check byte at 20. Channels
    // beyond 16 are dropped and unused slots stay zero.
    QByteArray f = frame(0x2E, 0x69, 0x82, 21);
    for (int i = 0; i < channels.size() && i < 16; ++i)
        f[3 + i] = char(channels.at(i));
    f[19] = char(extNibbles);
    return sealed(f);
}

// Holds plain numbers; statusFrame() does the encoding. The clock's year must lie in 2000 to 2099
// to fit two BCD digits.
struct Status
{
    int event = 16;
    int type = 36;
    int fwMajor = 4, fwMinor = 5;
    int mode = 0;
    int nExp = 0;
    int mask = 0x0003;
    int rateCode = 2;
    int samples = 1;
    QDateTime clock = QDateTime(QDate(2017, 3, 5), QTime(14, 7, 9), Qt::UTC);
    int trigType = 0, trigSens = 7, trigLevel = 25;
    int ext1 = 0, ext2 = 0;
    int rangeSens = 0, rangeMin = 0;
    int flags = 0x04;
    int language = 0;
};

inline QByteArray statusFrame(const Status& s)
{
    QByteArray f = frame(0x2E, 0x69, 0x83, 33);
    f[3] = char(s.event);
    f[4] = char(s.type);
    f[5] = char(bcd(s.fwMajor));
    f[6] = char(bcd(s.fwMinor));
    f[7] = char(s.mode);
    f[8] = char(s.nExp);
    put16(f, 9, s.mask);
    f[11] = char(s.rateCode);
    f[12] = char(s.samples);
    f[13] = char(bcd(s.clock.date().day()));
    f[14] = char(bcd(s.clock.date().month()));
    f[15] = char(bcd(s.clock.date().year() - 2000));
    f[16] = char(bcd(s.clock.time().hour()));
    f[17] = char(bcd(s.clock.time().minute()));
    f[18] = char(bcd(s.clock.time().second()));
    // Bytes 19 and 20 are skipped and stay zero.
    f[21] = char(s.trigType);
    f[22] = char(s.trigSens);
    put16(f, 23, s.trigLevel);
    f[25] = char(s.ext1);
    f[26] = char(s.ext2);
    f[27] = char(s.rangeSens);
    put16(f, 28, s.rangeMin);
    f[30] = char(s.flags);
    f[31] = char(s.language);
    return sealed(f);
}

inline QByteArray statusFrame(int event = 16, int mask = 0x0003)
{
    Status s;
    s.event = event;
    s.mask = mask;
    return statusFrame(s);
}

// Sample bytes are words; the length byte is bytes per sample + 9.
inline QByteArray liveFrame(int mask, int sample, const QVector<int>& words)
{
    // The 9 are three header bytes, the length byte, mask and sample number of two bytes each, and
    // the check byte. Two words give 13. The length must fit one byte, so 123 words (255 bytes)
    // are the limit.
    QByteArray f = frame(0x2E, 0x69, 0x84, 9 + 2 * words.size());
    f[3] = char(f.size());
    put16(f, 4, mask);
    put16(f, 6, sample);
    for (int i = 0; i < words.size(); ++i)
        put16(f, 8 + 2 * i, words.at(i));
    return sealed(f);
}

inline QByteArray snapshotFrame(const QVector<int>& words)
{
    // Carries no mask or sample number, so the words start at 4 and the fixed part is 5 bytes:
    // three words make 11.
    QByteArray f = frame(0x2E, 0x69, 0x81, 5 + 2 * words.size());
    f[3] = char(f.size());
    for (int i = 0; i < words.size(); ++i)
        put16(f, 4 + 2 * i, words.at(i));
    return sealed(f);
}

inline QByteArray extEventFrame(int id1, int id2)
{
    QByteArray f = frame(0x2E, 0x69, 0x85, 6);
    f[3] = char(id1);
    f[4] = char(id2);
    return sealed(f);
}

// The argument must hold at least eight bytes, since at() does not allow an index past the end;
// further bytes are ignored.
inline QByteArray testDataFrame(const QByteArray& eight)
{
    QByteArray f = frame(0x2E, 0x69, 0xA8, 12);
    for (int i = 0; i < 8; ++i)
        f[3 + i] = eight.at(i);
    return sealed(f);
}

inline QByteArray infoFrame(int num, int mask, int rateCode, int samples, const QDateTime& utc, bool withExt = false,
                            int code1 = 0, int code2 = 0)
{
    // The extended form differs in its type byte and in two code bytes placed just before the
    // check byte.
    QByteArray f = frame(0x2E, 0x69, withExt ? 0x55 : 0x45, withExt ? 18 : 16);
    f[3] = char(num);
    put16(f, 4, mask);
    f[6] = char(rateCode);
    put16(f, 7, samples);
    f[9] = char(bcd(utc.date().day()));
    f[10] = char(bcd(utc.date().month()));
    f[11] = char(bcd(utc.date().year() - 2000));
    f[12] = char(bcd(utc.time().hour()));
    f[13] = char(bcd(utc.time().minute()));
    f[14] = char(bcd(utc.time().second()));
    if (withExt) {
        f[15] = char(code1);
        f[16] = char(code2);
    }
    return sealed(f);
}

// The experiment's sample bytes cut into download packets (767 bytes each).
inline QVector<QByteArray> dataPackets(const QByteArray& samples, int mask, int rateCode, int nSamples,
                                       bool withExt = false, int code1 = 0, int code2 = 0, int minPackets = 1)
{
    QVector<QByteArray> packets;
    int at = 0;
    // minPackets forces further packets after the samples run out, with a number but zeros for
    // data. No samples and minPackets 0 give an empty list.
    for (int n = 0; at < samples.size() || n < minPackets; ++n) {
        QByteArray f = frame(0x2E, 0x69, withExt ? 0x54 : 0x44, 767);
        put16(f, 4, n);
        int from = 6;
        if (n == 0) {
            put16(f, 6, mask);
            f[8] = char(rateCode);
            put16(f, 9, nSamples);
            from = 17;
            if (withExt) {
                f[17] = char(code1);
                f[18] = char(code2);
                from = 19;
            }
        }
        // Index 766 is the check byte. The first packet has room for 749 sample bytes (747 with
        // the codes), the later ones for 760. So 1000 bytes without codes go out as 749 and 251,
        // and the rest of the second packet stays zero.
        const int room = 766 - from;
        const QByteArray part = samples.mid(at, room);
        std::memcpy(f.data() + from, part.constData(), size_t(part.size()));
        at += room;
        packets.append(sealed(f));
    }
    return packets;
}

// The length also selects the layout: 18 includes the gain, any other value leaves it out.
struct IvrStatus
{
    int length = 18;
    int event = 16;
    int hw = 12, sw = 21;
    int mode = 0;
    int rate = 2;
    int samples = 100;
    int gain = 300;
    int offset1 = 10, offset2 = -20;
    int second = 0x79;
};

inline QByteArray ivrStatusFrame(const IvrStatus& s)
{
    QByteArray f = frame(0x3E, s.second, s.length == 18 ? 0x84 : 0x83, s.length);
    f[3] = char(s.event);
    f[4] = char(bcd(s.hw));
    f[5] = char(bcd(s.sw));
    f[6] = char(s.mode);
    f[7] = char(s.rate);
    put16(f, 8, s.samples);
    // The gain pushes the offsets from 10 and 12 to 12 and 14. Without it the frame needs at least
    // 15 bytes, or sealing would overwrite part of the second offset.
    int at = 10;
    if (s.length == 18) {
        put16(f, 10, s.gain);
        at = 12;
    }
    put16(f, at, s.offset1);
    put16(f, at + 2, s.offset2);
    return sealed(f);
}

// Five 12-bit readings per sample (force 50, force 5, acc X, Y, Z).
inline QByteArray ivrSlowFrame(const QVector<QVector<int>>& samples)
{
    // The type byte follows from the number of samples: 1 gives F0, 4 gives F1 and any other count
    // F2.
    const int type = samples.size() == 1 ? 0xF0 : samples.size() == 4 ? 0xF1 : 0xF2;
    QByteArray f = frame(0x3E, 0x79, type, 4 + 8 * samples.size());
    for (int k = 0; k < samples.size(); ++k) {
        const QVector<int>& r = samples.at(k);
        char* b = f.data() + 3 + 8 * k;
        // The first reading has two bytes to itself; the others share three bytes per pair.
        // Readings 0xABC and 0xDEF become AB CD EF, the middle byte holding the low four bits of
        // one and the high four of the other.
        b[0] = char((r[0] >> 8) & 0x0F);
        b[1] = char(r[0] & 0xFF);
        b[2] = char((r[1] >> 4) & 0xFF);
        b[3] = char(((r[1] & 0x0F) << 4) | ((r[2] >> 8) & 0x0F));
        b[4] = char(r[2] & 0xFF);
        b[5] = char((r[3] >> 4) & 0xFF);
        b[6] = char(((r[3] & 0x0F) << 4) | ((r[4] >> 8) & 0x0F));
        b[7] = char(r[4] & 0xFF);
    }
    return sealed(f);
}

// Fifty samples of three 12-bit readings (force 50, acc X, acc Z).
inline QByteArray ivrFastFrame(const QVector<QVector<int>>& samples)
{
    // 3 header bytes, 50 samples of 5 bytes and the check byte make 254. The length is fixed, so
    // missing samples stay zero and those beyond 50 are left out.
    QByteArray f = frame(0x3E, 0x79, 0xF3, 254);
    for (int k = 0; k < 50 && k < samples.size(); ++k) {
        const QVector<int>& r = samples.at(k);
        char* b = f.data() + 3 + 5 * k;
        b[0] = char((r[0] >> 8) & 0x0F);
        b[1] = char(r[0] & 0xFF);
        b[2] = char((r[1] >> 4) & 0xFF);
        b[3] = char(((r[1] & 0x0F) << 4) | ((r[2] >> 8) & 0x0F));
        b[4] = char(r[2] & 0xFF);
    }
    return sealed(f);
}

inline QByteArray ivrFetchFrame(const QVector<int>& words)
{
    QByteArray f = frame(0x3E, 0x79, 0x81, 14);
    // value() gives 0 for a missing word, so a short list is allowed.
    for (int i = 0; i < 5; ++i)
        put16(f, 3 + 2 * i, words.value(i));
    return sealed(f);
}

inline QByteArray blFrame(int type, int length, const QByteArray& body = QByteArray())
{
    QByteArray f = frame(0x4C, 0x79, type, length);
    // Stops before the last byte, so a body that is too long is cut instead of running into the
    // check byte.
    for (int i = 0; i < body.size() && 3 + i < length - 1; ++i)
        f[3 + i] = body.at(i);
    return sealed(f);
}

} // namespace LinkFrames

// A port whose bytes arrive when the test feeds them, like a serial port's reads.
class FeedDevice : public QIODevice
{
public:
    // Unbuffered, so that QIODevice does not read ahead into a buffer of its own and unread bytes
    // stay in `pending`.
    FeedDevice() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return pending.size() + QIODevice::bytesAvailable(); }

    void feed(const QByteArray& bytes)
    {
        pending.append(bytes);
        // Emitted after the bytes are in place, because a directly connected reader runs inside
        // this call and reads them before feed() returns.
        emit readyRead();
    }
    // Adds bytes without a readyRead(): for a caller that calls the reader itself.
    void queue(const char* bytes, int n) { pending.append(bytes, n); }
    QByteArray written;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // With nothing pending this returns 0, which on a sequential device means no data for now,
        // not an error.
        const int n = int(qMin<qint64>(maxSize, pending.size()));
        std::memcpy(data, pending.constData(), size_t(n));
        pending.remove(0, n);
        return n;
    }
    qint64 writeData(const char* data, qint64 len) override
    {
        written.append(data, int(len));
        return len;
    }

private:
    QByteArray pending;
};
