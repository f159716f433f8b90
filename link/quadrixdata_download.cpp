// QuadrixData: the table of stored experiments and the packet download.

#include "quadrixdata.h"

#include "framebytes.h"
#include "sensor.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcData)

using FrameBytes::bcd;
using FrameBytes::checkSumOK;
using FrameBytes::word;

namespace {

// A manual-rate experiment stores 6 more bytes (its time stamp) before every sample.
constexpr int MANUAL_SAMPLE_EXTRA = 6;

} // namespace

void QuadrixData::clearExpList()
{
    expList.clear();
}

void QuadrixData::refuseExpTable()
{
    expTableComing = false;
    emit stopTransmission();
    clearExpList();
}

void QuadrixData::handleInfoPacket(unsigned char* f, int len)
{
    // The frame type fixes the length: only the 18-byte type carries the external sensors' codes.
    if (len < 3 || len != (f[2] == 0x55 ? 18 : 16))
        return;
    const int num = f[3];
    if (!checkSumOK(f, len)) {
        qCWarning(lcData) << "logger" << index << "bad CS in info for exp" << num;
        refuseExpTable();
        return;
    }
    if (num != expList.size() + 1) {
        qCWarning(lcData) << "logger" << index << "got wrong exp info packet" << num;
        refuseExpTable();
        return;
    }
    const unsigned short mask = static_cast<unsigned short>(word(f, 4));
    rate = validRate(fixedRate(f[6]));
    const int nSamples = word(f, 7);
    const QDateTime start(QDate(2000 + bcd(f[11]), bcd(f[10]), bcd(f[9])), QTime(bcd(f[12]), bcd(f[13]), bcd(f[14])),
                          Qt::UTC);
    int ext1 = 0, ext2 = 0;
    if (f[2] == 0x55) {
        ext1 = Sensor::codeToID(f[15]);
        ext2 = Sensor::codeToID(f[16]);
    }

    QStringList names;
    QStringList icons;
    for (int i = 0; i < sensors.size() && i < 16; ++i) {
        if (!(mask & (1u << i)))
            continue;
        const Sensor* s = sensors.at(i);
        names << s->name;
        if (i == extIndex1)
            icons << Sensor::zantiIconForID(ext1);
        else if (i == extIndex2)
            icons << Sensor::zantiIconForID(ext2);
        else
            icons << s->iconNameColor;
    }
    qCDebug(lcData) << "ID1,2" << ext1 << ext2;
    expStore.push_back(std::make_unique<expInfo>(num, names.join(", "), icons, nSamples, RateNames.at(rate), start,
                                                 ext1, ext2));
    expList.append(expStore.back().get());
    qCDebug(lcData) << "INFO: expNum=" << num << "rate=" << rate << "samples=" << nSamples;
    if (expList.size() >= nExp) {
        qCDebug(lcData) << "Got all info";
        expTableComing = false;
    }
}

void QuadrixData::downloadRequested()
{
    // A new download replaces one still going on.
    downloading = false;
    startedUnseen = false;
    stallTimer->stop();
    startAwaited = true;
    packetTimer->start();
}

void QuadrixData::resetDownload()
{
    downloading = true;
    startAwaited = false;
    startedUnseen = false;
    expTableComing = false;
    lastPacket = -1;
    expectedPackets = 1;
    resendNext = true;
    resendAsked = false;
    endRequests = 0;
    dlBuffer.clear();
}

void QuadrixData::downloadBegins()
{
    if (downloading && startedUnseen) {
        // The status came late: packet 0 is already asked for.
        qCDebug(lcData) << "logger" << index << "start of the download came late";
        startedUnseen = false;
        return;
    }
    resetDownload();
    emit donePacket(0, 1);
    qCDebug(lcData) << "OK1";
    emit needNextPacket();
    // Packet 0 may be lost or damaged like any other.
    packetTimer->start();
    stallTimer->start();
}

void QuadrixData::startWithoutStatus()
{
    qCWarning(lcData) << "logger" << index << "no status started the download requested" << PACKET_REQUEST_MS
                      << "ms ago: packet 0 asked for";
    resetDownload();
    startedUnseen = true;
    emit needNextPacket();
    packetTimer->start();
    stallTimer->start();
}

void QuadrixData::downloadEnds()
{
    if (!downloading) {
        // A late answer to a repeated request: the download was already reported.
        qCDebug(lcData) << "logger" << index << "end of download outside a download ignored";
        return;
    }
    qCDebug(lcData) << "??" << lastPacket << expectedPackets;
    finishDownload(lastPacket + 1 == expectedPackets, nullptr);
}

void QuadrixData::finishDownload(bool success, const char* why)
{
    if (why)
        qCWarning(lcData) << "logger" << index << "download ends:" << why;
    downloading = false;
    startedUnseen = false;
    packetTimer->stop();
    stallTimer->stop();
    emit downloadComplete(index, success);
    emit commandAccepted(index, CMD_DOWNLOAD_STORED_DATA);
}

void QuadrixData::abandonDownload()
{
    if (startAwaited) {
        startAwaited = false;
        packetTimer->stop();
    }
    if (!downloading)
        return;
    qCWarning(lcData) << "logger" << index << "download abandoned after packet" << lastPacket;
    downloading = false;
    startedUnseen = false;
    packetTimer->stop();
    stallTimer->stop();
}

void QuadrixData::handleDataPacket(unsigned char* f, int len)
{
    if (len != dataLen)
        return;
    const int n = static_cast<short>(word(f, 4));
    if (!downloading && startAwaited && n == 0 && checkSumOK(f, len)) {
        // Packet 0 of the download asked for, whose start status was lost.
        qCWarning(lcData) << "logger" << index << "packet 0 came without the status that starts the download";
        resetDownload();
        stallTimer->start();
    }
    if (!downloading) {
        qCDebug(lcData) << "Packet" << n << "outside a download dropped";
        return;
    }
    if (!checkSumOK(f, len)) {
        qCWarning(lcData) << "logger" << index << "Packet" << n << "wrong CS";
        askForPacketAgain(true);
        return;
    }
    qCDebug(lcData) << "Packet" << n << "good CS";
    if (n == lastPacket && resendAsked) {
        // The resend brought the packet taken last: the logger never got the request
        // for the next one, so it is asked for afresh.
        resendAsked = false;
        resendNext = true;
        packetTimer->start();
        emit needNextPacket();
        return;
    }
    if (n != lastPacket + 1) {
        // A repeat of a packet already taken (the answer to a request repeated while it
        // was late), or one from beyond the gap.
        qCDebug(lcData) << "Expected a different packet";
        return;
    }
    lastPacket = n;
    startedUnseen = false;
    resendNext = true;
    resendAsked = false;
    stallTimer->start();

    int from = 6;
    if (n == 0) {
        actRate = validRate(fixedRate(f[8]));
        actSamp = static_cast<short>(word(f, 9));
        int header = 18;
        from = 17;
        if (f[2] == 0x54) {
            const int id1 = Sensor::codeToID(f[17]);
            const int id2 = Sensor::codeToID(f[18]);
            qCDebug(lcData) << "external sensors:" << id1 << id2;
            replaceSensor(true, id1);
            replaceSensor(false, id2);
            header = 20;
            from = 19;
        }
        const unsigned short mask = static_cast<unsigned short>(word(f, 6));
        setDownloadActive(mask);
        downloadBytesPerSample = bytesPerSample(mask);
        // The real stride: manual-rate samples carry their time stamp too.
        const int stride = downloadBytesPerSample + (actRate == 0 ? MANUAL_SAMPLE_EXTRA : 0);
        const int announced = static_cast<unsigned short>(actSamp);
        const double rest = double(header - dataLen) + double(announced) * stride;
        expectedPackets = std::max(1, int(std::ceil(rest / (dataLen - 7))) + 1);
        qCDebug(lcData) << "expected Packets=" << expectedPackets;
    }
    dlBuffer.append(reinterpret_cast<const char*>(f + from), len - 1 - from);
    qCDebug(lcData) << "my buffer size" << dlBuffer.size();

    emit needNextPacket();
    emit donePacket(n + 1, expectedPackets);
    // Also after the last packet: the end of the download may be lost too.
    packetTimer->start();
}

void QuadrixData::timeoutWaitingPacket()
{
    qCDebug(lcData) << "TIMED OUT &&&&&&&&&&&&&&&&&&&&&&&&&&&";
    if (!downloading && startAwaited) {
        startWithoutStatus();
        return;
    }
    askForPacketAgain(false);
}

void QuadrixData::downloadStalled()
{
    if (!downloading)
        return;
    if (allPacketsIn()) {
        finishDownload(true, "no end status came, every packet is in");
        return;
    }
    qCWarning(lcData) << "logger" << index << "no packet after packet" << lastPacket << "for"
                      << LINK_STALL_MS / 1000.0 << "s: download given up";
    emit stopTransmission();
    finishDownload(false, nullptr);
}

void QuadrixData::askForPacketAgain(bool damaged)
{
    if (!downloading)
        return;
    packetTimer->start();
    if (allPacketsIn()) {
        // Every packet is in; only the status that ends the download is missing. It is
        // asked for once more, and then the download is taken as complete.
        if (damaged)
            return;
        if (++endRequests >= END_REQUESTS) {
            finishDownload(true, "no end status came, every packet is in");
            return;
        }
        qCDebug(lcData) << "logger" << index << "asking for the end of the download again";
        emit needNextPacket();
        return;
    }
    if (damaged || resendNext) {
        // The logger sent the packet (damaged), or either the packet or the request for
        // it was lost: a resend brings the packet, or the one taken last, which shows
        // that the request was lost.
        qCDebug(lcData) << "logger" << index << "asking for packet" << lastPacket + 1 << "again";
        resendAsked = true;
        resendNext = false;
        emit needPacketAgain();
    } else {
        // The resend brought nothing: some loggers answer only the request for the next
        // packet, which they repeat while they have not sent it.
        qCDebug(lcData) << "logger" << index << "asking for the next packet again";
        resendNext = true;
        emit needNextPacket();
    }
}

void QuadrixData::setDownloadActive(unsigned short mask)
{
    for (int i = 0; i < sensors.size(); ++i)
        sensors.at(i)->downloadActive = i < 16 && (mask & (1u << i));
    lastRunRate = actRate;
    lastRunSamples = 1000;
    lastRunMask = static_cast<short>(mask);
}

int QuadrixData::downloadStride() const
{
    int bytes = 0;
    for (const Sensor* s : sensors)
        if (s->downloadActive)
            bytes += s->numBytes;
    return bytes + (actRate == 0 ? MANUAL_SAMPLE_EXTRA : 0);
}

int QuadrixData::getBufferNSamp() const
{
    const int stride = downloadStride();
    const int announced = static_cast<unsigned short>(actSamp);
    if (stride <= 0)
        return 0;
    const int whole = dlBuffer.size() / stride;
    qCDebug(lcData) << "actSamp=" << announced << "bytesPErSamp=" << stride;
    qCDebug(lcData) << "expected=" << announced * stride << "got=" << dlBuffer.size()
                    << "extra=" << dlBuffer.size() - announced * stride;
    return std::min(announced, whole);
}

int QuadrixData::countChannels() const
{
    int n = 0;
    for (const Sensor* s : sensors)
        if (s->downloadActive)
            n += s->hasVirtual ? s->virtualSensorIDs.size() : 1;
    return n;
}

QVector<QVector<double>> QuadrixData::getSamplesVector()
{
    const int nSamp = getBufferNSamp();
    QVector<QVector<double>> columns(countChannels());
    for (auto& c : columns)
        c.reserve(nSamp);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(dlBuffer.constData());
    const int size = dlBuffer.size();
    int pos = 0;
    for (int k = 0; k < nSamp; ++k) {
        if (actRate == 0)
            pos += MANUAL_SAMPLE_EXTRA;
        int col = 0;
        for (Sensor* s : qAsConst(sensors)) {
            if (!s->downloadActive)
                continue;
            const int nb = s->numBytes;
            if (nb > 0 && pos + nb <= size)
                s->setLastValue(data + pos, nb);
            pos += nb;
            const int values = s->hasVirtual ? s->virtualSensorIDs.size() : 1;
            for (int v = 0; v < values && col < columns.size(); ++v, ++col)
                columns[col].append(v < s->lastValue.size() ? s->lastValue.at(v) : 0.0);
        }
    }
    return columns;
}
