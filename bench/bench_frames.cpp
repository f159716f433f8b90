// Frame splitter and decoders: live traffic of eight loggers, each on its own
// listener, fed in serial-port-sized reads; prints live frames per second on one core.
//
//   bench_frames [FRAMES_PER_LOGGER] [READ_SIZE]
//
// The traffic is a recording made here: identification, the first status, then live
// frames of eight typical sensor sets with a status frame every 1000 samples.

#include "common.h"
#include "linkframes.h"
#include "portlistener.h"
#include "quadrixdata.h"
#include "sensor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// The first status frame of the recording.
QByteArray status(int mask)
{
    LinkFrames::Status s;
    s.mode = 1;
    s.mask = mask;
    s.rateCode = 3;
    s.samples = 3;
    return LinkFrames::statusFrame(s);
}

// A live frame of `bytes` sample bytes that look like noise.
QByteArray liveFrame(int mask, int sample, int bytes, unsigned seed)
{
    QVector<int> words(bytes / 2);
    for (int i = 0; i < words.size(); ++i)
        words[i] = int((seed * 2654435761u + unsigned(i) * 40503u + unsigned(sample) * 97u) >> 13) & 0xFFFF;
    return LinkFrames::liveFrame(mask, sample, words);
}

struct Logger
{
    FeedDevice dev;
    std::unique_ptr<QuadrixData> data;
    std::unique_ptr<PortListener> listener;
    QByteArray stream;
    int at = 0;
    double sink = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules("*.debug=false");
    Common::locale = "en_GB";
    Common::isLocaleRead = true;
    const int framesPerLogger = argc > 1 ? atoi(argv[1]) : 250000;
    const int readSize = argc > 2 ? atoi(argv[2]) : 512;

    // Eight sensor sets: plain 2-byte sensors, GPS (12 bytes), colorimeter (6),
    // pulse (4), acceleration (6), sockets.
    const std::vector<std::vector<int>> sets = {
        {2, 21, 27, 12}, {1, 2, 4, 5, 21, 6, 12, 19}, {7, 2}, {14, 20},
        {22, 25},        {35, 27, 28},                {13, 31, 32, 39}, {2},
    };

    std::vector<std::unique_ptr<Logger>> loggers;
    long long expected = 0;
    for (size_t i = 0; i < sets.size(); ++i) {
        auto l = std::make_unique<Logger>();
        l->data = std::make_unique<QuadrixData>(false, int(i));
        l->listener = std::make_unique<PortListener>(&l->dev, l->data.get(), int(i), nullptr);
        connectListenerToData(l->listener.get(), l->data.get());
        Logger* raw = l.get();
        QObject::connect(l->data.get(), &QuadrixData::onlineReceived, [raw](int, short, const QVector<QVector<double>>&, int) {
            // What the main window takes of a live sample: the active sensors' newest values.
            const QVector<Sensor*> s = raw->data->getSensors();
            for (int p : raw->data->activePositions)
                raw->sink += s.at(p)->lastValue.at(0);
        });

        const int mask = (1 << int(sets[i].size())) - 1;
        // The frame sizes follow from the sensor widths the identification reports.
        QuadrixData probe(false, 0);
        QByteArray ids = LinkFrames::sensorIDFrame(QVector<int>(sets[i].begin(), sets[i].end()));
        probe.handleSensID(reinterpret_cast<unsigned char*>(ids.data()), ids.size());
        const int bytes = probe.bytesPerSample(static_cast<unsigned short>(mask));
        if (bytes % 2 != 0) {
            std::printf("FAILED: sensor set %zu: %d sample bytes, live frames carry whole words\n", i, bytes);
            return 2;
        }

        l->stream = ids + status(mask);
        l->stream.reserve(framesPerLogger * (bytes + 9) + framesPerLogger / 1000 * 33 + 64);
        for (int n = 0; n < framesPerLogger; ++n) {
            l->stream += liveFrame(mask, n & 0xFFFF, bytes, unsigned(i + 1));
            if (n % 1000 == 999)
                l->stream += status(mask);
        }
        expected += framesPerLogger;
        loggers.push_back(std::move(l));
    }

    long long frames = 0;
    for (auto& l : loggers)
        QObject::connect(l->data.get(), &QuadrixData::onlineReceived, [&frames] { ++frames; });

    const std::clock_t cpu0 = std::clock();
    QElapsedTimer wall;
    wall.start();
    bool more = true;
    while (more) {
        more = false;
        for (auto& l : loggers) {
            if (l->at >= l->stream.size())
                continue;
            const int n = qMin(readSize, l->stream.size() - l->at);
            l->dev.queue(l->stream.constData() + l->at, n);
            l->at += n;
            l->listener->receive();
            more = true;
        }
    }
    const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    const double elapsed = wall.nsecsElapsed() / 1e9;

    double sink = 0;
    for (auto& l : loggers)
        sink += l->sink;
    std::printf("loggers: %zu, reads of %d bytes, live frames: %lld of %lld (check %.3g)\n", loggers.size(), readSize,
                frames, expected, sink);
    std::printf("cpu %.3f s, wall %.3f s: %.0f live frames per second\n", cpu, elapsed, frames / cpu);
    if (frames != expected) {
        std::printf("FAILED: %lld live frames lost\n", expected - frames);
        return 2;
    }
    return 0;
}
