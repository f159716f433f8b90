// QuadrixData: frame identification and the decoders of live data, snapshots
// and self-test frames of loggers and force loggers.

#include "quadrixdata.h"

#include "framebytes.h"
#include "sensor.h"

#include <QDebug>
#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcData)
// Per-frame traces: off unless asked for (QT_LOGGING_RULES="zantiscope.link.frames.debug=true"),
// since a busy link carries tens of thousands of frames a second.
Q_LOGGING_CATEGORY(lcFrames, "zantiscope.link.frames", QtInfoMsg)

using FrameBytes::checkSumOK;
using FrameBytes::sum8;
using FrameBytes::word;

namespace {

bool isPrefix(unsigned char c)
{
    return c == PREFIX_LOGGER || c == PREFIX_IVR || c == PREFIX_BL;
}

// Whether the m bytes after a frame begin another frame: 1 yes, 0 no, -1 not known yet
// (too few bytes). After a quiet line the bytes there are all there will be.
int nextFrameStarts(const unsigned char* rest, int m, bool lineQuiet)
{
    if (m == 0)
        return lineQuiet ? 1 : -1;
    if (!isPrefix(rest[0]))
        return 0;
    if (m == 1)
        return lineQuiet ? 1 : -1;
    switch (rest[0]) {
    case PREFIX_LOGGER: return rest[1] == PREFIX_LOGGER_2;
    case PREFIX_IVR: return rest[1] == PREFIX_IVR_2 || rest[1] == PREFIX_IVR_2B;
    default: return rest[1] == PREFIX_BL_2;
    }
}

// The frames of the same kind and length that follow frame f whole and with their check
// byte: the samples still waiting behind it. Whatever else follows (a status frame, a frame
// not yet complete, a damaged one) holds no sample to wait for.
int wholeFramesBehind(const unsigned char* f, int L, int n)
{
    auto sameKind = [f](const unsigned char* g) {
        if (g[0] != f[0] || g[2] != f[2])
            return false;
        if (f[0] == PREFIX_LOGGER)
            return g[1] == PREFIX_LOGGER_2 && g[3] == f[3]; // a live frame's length is its byte 3
        return g[1] == PREFIX_IVR_2 || g[1] == PREFIX_IVR_2B;
    };
    int count = 0;
    for (int at = L; at + L <= n && sameKind(f + at) && checkSumOK(f + at, L); at += L)
        ++count;
    return count;
}

bool isSocketSensor(int id)
{
    return id == 0 || Sensor::isIDZanti(id);
}

// A sensor-ID frame names a socket's sensor k as 100 + k, none as 0.
bool socketNibble(int k)
{
    return k == 0 || Sensor::isIDZanti(100 + k);
}

} // namespace

bool QuadrixData::checkByteNotActedOn(int kind)
{
    switch (kind) {
    case PACKET_SENSID:
    case PACKET_EXT_EVENT:
    case PACKET_TELEMETRY:
    case PACKET_TEST_DATA:
    case PACKET_IVR_FETCH: return true;
    default: return false;
    }
}

bool QuadrixData::fitsItsKind(int kind, const unsigned char* b, int L) const
{
    switch (kind) {
    case PACKET_SENSID:
        // Built-in channel IDs and the sockets' sensors by nibble.
        for (int i = 3; i < 19; ++i)
            if (b[i] != 0 && (b[i] > 50 || !Sensor::isKnownID(b[i])))
                return false;
        return socketNibble(b[19] >> 4) && socketNibble(b[19] & 0x0F);
    case PACKET_EXT_EVENT: return isSocketSensor(b[3]) && isSocketSensor(b[4]);
    case PACKET_TELEMETRY: {
        // Every sensor of the list, whole.
        int bytes = 0;
        for (const Sensor* s : sensors)
            bytes += s->numBytes;
        return !sensors.isEmpty() && L == 5 + bytes;
    }
    case PACKET_IVR_FETCH:
        // Five 12-bit readings, right-aligned.
        for (int i = 3; i < 13; i += 2)
            if (b[i] & 0xF0)
                return false;
        return true;
    default: return true;
    }
}

int QuadrixData::identifyPacket(QByteArray buf, int* len)
{
    return identifyPacket(reinterpret_cast<const unsigned char*>(buf.constData()), buf.size(), len);
}

int QuadrixData::identifyPacket(const unsigned char* b, int n, int* len, int* damagedKind, bool lineQuiet)
{
    *len = 0;
    if (n <= 0)
        return PACKET_WAIT;

    // Junk reaches up to the next byte that may start a frame; at least one byte.
    auto junk = [&]() {
        int k = 1;
        while (k < n && !isPrefix(b[k]))
            ++k;
        *len = k;
        return int(PACKET_JUNK);
    };
    auto notYet = [&]() {
        qCDebug(lcFrames) << "logger not yet recognized";
        return junk();
    };

    int kind = PACKET_JUNK;
    int L = 0;
    bool counts = false; // sets samplesWaiting

    switch (b[0]) {
    case PREFIX_LOGGER: {
        if (n < 2)
            return PACKET_WAIT;
        if (b[1] != PREFIX_LOGGER_2)
            return junk();
        if (n < 3)
            return PACKET_WAIT;
        const unsigned char t = b[2];
        // The handshake gates: first the sensor list, then the status that names the type.
        if (!sensIDsReceived) {
            if (t != 0x82)
                return notYet();
        } else if (!recognized) {
            if (t != 0x83)
                return notYet();
        }
        switch (t) {
        case 0x83: kind = PACKET_STATUS; L = 33; break;
        case 0x82: kind = PACKET_SENSID; L = 21; break;
        case 0x85: kind = PACKET_EXT_EVENT; L = 6; break;
        case 0xA8: kind = PACKET_TEST_DATA; L = 12; break;
        case 0x45: kind = PACKET_INFO; L = 16; break;
        case 0x55: kind = PACKET_INFO; L = 18; break;
        case 0x44:
        case 0x54: kind = PACKET_DATA; L = dataLen; break;
        case 0x81:
            if (n < 4)
                return PACKET_WAIT;
            // Shorter than its four leading bytes and check byte: cannot be a snapshot.
            if (b[3] < 5)
                return junk();
            kind = PACKET_TELEMETRY;
            L = b[3];
            break;
        case 0x84: {
            if (n < 6)
                return PACKET_WAIT;
            const int mask = word(b, 4);
            if (mask != cachedMask) {
                cachedMask = mask;
                cachedBytesPerSample = bytesPerSample(static_cast<unsigned short>(mask));
            }
            if (b[3] != cachedBytesPerSample + 9) {
                qCDebug(lcFrames) << "bad online tranmission. logger=" << drumType << "bytes=" << cachedBytesPerSample
                                  << "dataLen" << b[3];
                return junk();
            }
            kind = PACKET_ONLINE;
            L = b[3];
            counts = true;
            break;
        }
        default: return junk();
        }
        break;
    }
    case PREFIX_IVR: {
        if (n < 2)
            return PACKET_WAIT;
        if (b[1] != PREFIX_IVR_2 && b[1] != PREFIX_IVR_2B)
            return junk();
        if (n < 3)
            return PACKET_WAIT;
        const unsigned char t = b[2];
        if (!ivr && t != 0x83 && t != 0x84)
            return notYet();
        counts = true;
        switch (t) {
        case 0x83: kind = PACKET_IVR_STATUS; L = 16; break;
        case 0x84: kind = PACKET_IVR_STATUS; L = 18; break;
        case 0x81: kind = PACKET_IVR_FETCH; L = 14; counts = false; break;
        case 0xF0: kind = PACKET_IVR_ONLINE_SLOW; L = 12; break;
        case 0xF1: kind = PACKET_IVR_ONLINE_SLOW; L = 36; break;
        case 0xF2: kind = PACKET_IVR_ONLINE_SLOW; L = 84; break;
        case 0xF3: kind = PACKET_IVR_ONLINE_FAST; L = 254; break;
        default: return junk();
        }
        break;
    }
    case PREFIX_BL: {
        if (n < 2)
            return PACKET_WAIT;
        if (b[1] != PREFIX_BL_2)
            return junk();
        if (n < 3)
            return PACKET_WAIT;
        switch (b[2]) {
        case 0x11: kind = PACKET_BL_READY; L = 5; break;
        case 0x12: kind = PACKET_BL_READY_IVR; L = 5; break;
        case 0x14: kind = PACKET_BL_COMMAND_OK; L = 4; break;
        case 0x15: kind = PACKET_BL_COMMAND_BAD; L = 4; break;
        case 0x20: kind = PACKET_BL_ERASE_OK; L = 4; break;
        case 0x23: kind = PACKET_BL_PROG_MEM; L = 136; break;
        case 0x24: kind = PACKET_BL_EEPROM; L = 22; break;
        case 0x27: kind = PACKET_BL_CS; L = 9; break;
        default: return junk();
        }
        break;
    }
    default: return junk();
    }

    if (n < L)
        return PACKET_WAIT;
    // A frame counts only with its check byte. A frame cut short takes in the head of
    // the next one and fails here: the next frame start is then looked for inside it,
    // so the frame after the damaged one is still found.
    if (b[0] != PREFIX_BL && !checkSumOK(b, L)) {
        // The frames whose check byte the logger's handlers only log are taken all the
        // same, when they are whole: their bytes fit their kind, and the next frame
        // starts right after them (or nothing more came). A frame cut short fails that.
        if (checkByteNotActedOn(kind) && fitsItsKind(kind, b, L)) {
            const int follows = nextFrameStarts(b + L, n - L, lineQuiet);
            if (follows < 0)
                return PACKET_WAIT;
            if (follows > 0) {
                qCDebug(lcFrames) << "frame of kind" << kind << "with a wrong check byte taken";
                *len = L;
                return kind;
            }
        }
        qCDebug(lcFrames) << "frame of kind" << kind << "with a wrong check byte";
        if (damagedKind)
            *damagedKind = kind;
        junk();
        return PACKET_DAMAGED;
    }
    if (counts)
        samplesWaiting = wholeFramesBehind(b, L, n);
    *len = L;
    return kind;
}

void QuadrixData::handleDamagedFrame(int kind)
{
    switch (kind) {
    case PACKET_ONLINE:
        // The window counts it with the gap in the sample numbers.
        qCWarning(lcData) << "logger" << index << "live frame with a wrong check byte dropped";
        break;
    case PACKET_IVR_ONLINE_SLOW:
    case PACKET_IVR_ONLINE_FAST:
        // The force logger's frames carry no sample number: the frame counter moves on,
        // so that the frames after it keep their times and the gap shows the loss.
        ++ivrFrameCounter;
        qCWarning(lcData) << "logger" << index << "force logger live frame with a wrong check byte dropped";
        break;
    case PACKET_DATA:
        qCWarning(lcData) << "logger" << index << "download packet with a wrong check byte dropped";
        askForPacketAgain(true);
        break;
    case PACKET_INFO:
        // An entry of the experiment table the logger is sending: the table is refused
        // whole. Elsewhere (a download's frame read wrong, say) it stops nothing.
        if (expTableComing) {
            qCWarning(lcData) << "logger" << index << "bad CS in info for exp" << expList.size() + 1;
            refuseExpTable();
        } else {
            qCWarning(lcData) << "logger" << index << "damaged experiment-table entry outside a table dropped";
        }
        break;
    case PACKET_STATUS:
        qCWarning(lcData) << "logger" << index << "status frame with a wrong check byte dropped";
        // With every packet in, the status that ends the download came damaged.
        if (downloading && allPacketsIn())
            finishDownload(true, "the end of the download came damaged, every packet is in");
        break;
    default:
        qCWarning(lcData) << "logger" << index << "frame of kind" << kind << "with a wrong check byte dropped";
        break;
    }
}

// ---- Logger live data and snapshots ---------------------------------------------------

void QuadrixData::handleOnline(unsigned char* f, int len)
{
    if (len < 9)
        return;
    const unsigned short mask = static_cast<unsigned short>(word(f, 4));
    const unsigned short samp = static_cast<unsigned short>(word(f, 6));
    if (samp == 0)
        setActiveByMask(mask); // the first sample of a run fixes the active sensors

    // Decoded by the frame's own mask, which the splitter checked against the
    // frame's length; never past the check byte.
    const int end = len - 1;
    int pos = 8;
    const int n = std::min(16, int(sensors.size()));
    for (int i = 0; i < n; ++i) {
        if (!(mask & (1u << i)))
            continue;
        Sensor* s = sensors.at(i);
        const int nb = s->numBytes;
        if (pos + nb > end)
            break;
        if (nb > 0)
            s->setLastValue(f + pos, nb);
        pos += nb;
    }
    qCDebug(lcFrames) << ">>>>>>> handleOnline() samp=" << samp;
    emit onlineReceived(index, static_cast<short>(samp), QVector<QVector<double>>(), samplesWaiting);
}

void QuadrixData::handleTelemetry(unsigned char* f, int len)
{
    if (len < 5)
        return;
    qCDebug(lcData) << "in ParseSanpshot. snaplen=" << f[3];
    if (sum8(f, len) != 0)
        qCDebug(lcData) << "CS in trouble";
    const int end = len - 1;
    int pos = 4;
    for (Sensor* s : qAsConst(sensors)) {
        const int nb = s->numBytes;
        if (pos + nb > end)
            break;
        if (nb > 0)
            s->setLastValue(f + pos, nb);
        qCDebug(lcData) << "sens" << s->name << "raw=" << ((nb >= 2) ? word(f, pos) : 0)
                        << "val=" << (s->lastValue.isEmpty() ? 0.0 : s->lastValue.at(0));
        pos += nb;
    }
    emit newSnapReceived();
}

void QuadrixData::handleTestData(unsigned char* f, int len)
{
    if (len < 4)
        return;
    qCDebug(lcData) << "my CS=" << sum8(f, len);
    QVector<unsigned char> data;
    data.reserve(len - 4);
    for (int i = 3; i <= len - 2; ++i)
        data.append(f[i]);
    emit testDataReceived(data);
}

// ---- Force logger ------------------------------------------------------------------------

namespace {

// Adds the acceleration-linked offset of the force channels, capped at the range.
double lifted(double v, const Sensor* s)
{
    return std::min(v + 1.9, s->max);
}

} // namespace

void QuadrixData::handleIvrFetch(unsigned char* f, int len)
{
    if (len < 14)
        return;
    qCDebug(lcData) << "in ParseSanpshot. snaplen=" << 14;
    if (sum8(f, 14) != 0)
        qCDebug(lcData) << "CS in trouble";
    const int n = std::min(5, int(sensors.size()));
    for (int i = 0; i < n; ++i) {
        WORD w = static_cast<WORD>(word(f, 3 + 2 * i));
        if (i >= 2)
            w = static_cast<WORD>(w << 4); // acceleration readings are left-aligned
        sensors.at(i)->setLastValue(w);
        if (i == 2 && !sensors.at(2)->lastValue.isEmpty() && sensors.at(2)->lastValue.at(0) > 0.9) {
            for (int k = 0; k < 2; ++k)
                if (!sensors.at(k)->lastValue.isEmpty())
                    sensors.at(k)->lastValue[0] = lifted(sensors.at(k)->lastValue.at(0), sensors.at(k));
        }
    }
    emit newSnapReceived();
}

void QuadrixData::handleIvrOnlineSlow(unsigned char* f, int len)
{
    if (len < 12 || sensors.size() < 5)
        return;
    int count = f[2] == 0xF0 ? 1 : f[2] == 0xF1 ? 4 : 10;
    count = std::min(count, (len - 4) / 8);
    qCDebug(lcFrames) << "handleIvrOnlineSlow" << count;
    QVector<QVector<double>> block(count);
    for (int k = 0; k < count; ++k) {
        const unsigned char* b = f + 3 + 8 * k;
        const WORD raw[5] = {
            static_cast<WORD>(((b[0] & 0x0F) << 8) | b[1]),
            static_cast<WORD>((b[2] << 4) | (b[3] >> 4)),
            static_cast<WORD>((((b[3] & 0x0F) << 8) | b[4]) << 4),
            static_cast<WORD>((b[5] << 8) | (b[6] & 0xF0)),
            static_cast<WORD>((((b[6] & 0x0F) << 8) | b[7]) << 4),
        };
        double v[5];
        for (int p = 0; p < 5; ++p)
            v[p] = sensors.at(p)->convert(raw[p]);
        if (v[2] >= 0.9) {
            v[0] = lifted(v[0], sensors.at(0));
            v[1] = lifted(v[1], sensors.at(1));
        }
        QVector<double>& sample = block[k];
        for (int p = 0; p < 5; ++p)
            if (sensors.at(p)->active)
                sample.append(v[p]);
    }
    const short sampleNumber = static_cast<short>(ivrFrameCounter++);
    emit onlineReceived(index, sampleNumber, block, samplesWaiting);
}

void QuadrixData::handleIvrOnlineFast(unsigned char* f, int len)
{
    if (len < 9 || sensors.size() < 5)
        return;
    const int count = std::min(50, (len - 4) / 5);
    qCDebug(lcFrames) << "handleIvrOnlineFast" << count;
    QVector<QVector<double>> block(count);
    static const int positions[3] = {0, 2, 4};
    for (int k = 0; k < count; ++k) {
        const unsigned char* b = f + 3 + 5 * k;
        const WORD raw[3] = {
            static_cast<WORD>(((b[0] & 0x0F) << 8) | b[1]),
            static_cast<WORD>((b[2] << 8) | (b[3] & 0xF0)),
            static_cast<WORD>((((b[3] & 0x0F) << 8) | b[4]) << 4),
        };
        double v[3];
        for (int j = 0; j < 3; ++j)
            v[j] = sensors.at(positions[j])->convert(raw[j]);
        if (v[1] >= 0.9)
            v[0] = lifted(v[0], sensors.at(0));
        QVector<double>& sample = block[k];
        for (int j = 0; j < 3; ++j)
            if (sensors.at(positions[j])->active)
                sample.append(v[j]);
    }
    const short sampleNumber = static_cast<short>(ivrFrameCounter++);
    emit onlineReceived(index, sampleNumber, block, samplesWaiting);
}
