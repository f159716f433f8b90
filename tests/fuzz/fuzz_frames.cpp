// Fuzz target: the frame splitter and every frame decoder of the logger link.
//
// The first input byte picks how the rest is used:
//   bit 7 clear: the rest is a byte stream from a logger, cut into reads of
//                (bits 0-5) + 1 bytes, or read whole when bit 6 is set;
//   bit 7 set:   the rest is one frame handed straight to the decoder picked by
//                bits 0-4, after an identification when bit 6 is set.
// Afterwards the download readers run over whatever was downloaded.

#include "common.h"
#include "fuzzsupport.h"
#include "linkframes.h"
#include "portlistener.h"
#include "quadrixdata.h"
#include "sensor.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool setUp()
{
    FuzzSupport::startApplication(false);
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
    LinkFrames::Status status;
    status.mask = 0x007F;
    // Exact-size heap copies, as the listener hands frames over.
    for (const QByteArray& f : {LinkFrames::sensorIDFrame({7, 14, 2, 32, 39, 22, 35}), LinkFrames::statusFrame(status)}) {
        std::vector<unsigned char> bytes(f.begin(), f.end());
        if (f.size() == 21)
            d.handleSensID(bytes.data(), int(bytes.size()));
        else
            d.handleStatus(bytes.data(), int(bytes.size()));
    }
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
                dev.queue(reinterpret_cast<const char*>(data + at), int(std::min(chunk, size - at)));
                listener.receive();
            }
            // Then the line goes quiet: a frame held for what follows it is decided.
            listener.settle();
        }
        d.getBufferNSamp();
        d.countChannels();
        d.getSamplesVector();
        for (const expInfo* e : d.expList)
            (void)e->sensNames.size();
    }
    return 0;
}
