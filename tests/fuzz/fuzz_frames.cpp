// Fuzz target: the frame splitter and every frame decoder of the logger link.
//
// The first input byte picks how the rest is used:
//   bit 7 clear: the rest is a byte stream from a logger, cut into reads of
//                (bits 0-5) + 1 bytes, or read whole when bit 6 is set;
//   bit 7 set:   the rest is one frame handed straight to the decoder picked by
//                bits 0-4, after an identification when bit 6 is set.
// Afterwards the download readers run over whatever was downloaded.

#include "common.h"
#include "portlistener.h"
#include "quadrixdata.h"
#include "sensor.h"

#include <QCoreApplication>
#include <QIODevice>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class FeedDevice : public QIODevice
{
public:
    FeedDevice() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return qint64(pending.size()) + QIODevice::bytesAvailable(); }
    void feed(const uint8_t* data, size_t n) { pending.append(reinterpret_cast<const char*>(data), int(n)); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const int n = int(qMin<qint64>(maxSize, pending.size()));
        std::memcpy(data, pending.constData(), size_t(n));
        pending.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64 len) override { return len; }

private:
    QByteArray pending;
};

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

bool setUp()
{
    static int argc = 1;
    static char name[] = "fuzz_frames";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    qInstallMessageHandler(quiet);
    Common::locale = "en_GB";
    Common::isLocaleRead = true;
    return true;
}

using Handler = void (QuadrixData::*)(unsigned char*, int);

const Handler handlers[] = {
    &QuadrixData::handleSensID,       &QuadrixData::handleStatus,        &QuadrixData::handleIvrStatus,
    &QuadrixData::handleExtEvent,     &QuadrixData::handleOnline,        &QuadrixData::handleTelemetry,
    &QuadrixData::handleTestData,     &QuadrixData::handleIvrFetch,      &QuadrixData::handleIvrOnlineSlow,
    &QuadrixData::handleIvrOnlineFast, &QuadrixData::handleInfoPacket,   &QuadrixData::handleDataPacket,
    &QuadrixData::handleProgMem,      &QuadrixData::handleEEPROM,        &QuadrixData::HandleBLCS,
};

// A logger with GPS, colorimeter, pH and both sockets, recognised.
void identify(QuadrixData& d)
{
    unsigned char ids[21] = {0x2E, 0x69, 0x82, 7, 14, 2, 32, 39, 22, 35};
    unsigned char status[33] = {0x2E, 0x69, 0x83, 16, 36, 0x04, 0x05};
    status[9] = 0x00;
    status[10] = 0x7F;
    for (unsigned char* f : {ids, status}) {
        const int len = f == ids ? 21 : 33;
        unsigned sum = 0;
        for (int i = 0; i < len - 1; ++i)
            sum += f[i];
        f[len - 1] = static_cast<unsigned char>(-sum);
    }
    d.handleSensID(ids, 21);
    d.handleStatus(status, 33);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = setUp();
    (void)ready;
    if (size < 1 || size > 65536)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;

    SensorPool pool; // every sensor of this input goes with it
    {
        QuadrixData d(false, 0, nullptr, &pool);
        if (mode & 0x80) {
            if (mode & 0x40)
                identify(d);
            // An exact-size heap copy, so a read past the frame is caught.
            std::vector<unsigned char> frame(data, data + size);
            const Handler h = handlers[(mode & 0x1F) % (sizeof(handlers) / sizeof(handlers[0]))];
            (d.*h)(frame.data(), int(frame.size()));
        } else {
            FeedDevice dev;
            PortListener listener(&dev, &d, 0, nullptr);
            connectListenerToData(&listener, &d);
            const size_t chunk = (mode & 0x40) ? size : size_t(mode & 0x3F) + 1;
            for (size_t at = 0; at < size; at += chunk) {
                dev.feed(data + at, std::min(chunk, size - at));
                listener.receive();
            }
        }
        d.getBufferNSamp();
        d.countChannels();
        d.getSamplesVector();
        for (const expInfo* e : d.expList)
            (void)e->sensNames.size();
    }
    return 0;
}
