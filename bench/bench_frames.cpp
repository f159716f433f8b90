// Frame splitter and decoders: live traffic of eight loggers, each on its own
// listener, fed in serial-port-sized reads; prints live frames per second on one core.
//
//   bench_frames [FRAMES_PER_LOGGER] [READ_SIZE]
//
// The traffic is a recording made here: identification, the first status, then live
// frames of eight typical sensor sets with a status frame every 1000 samples.

#include "common.h"
#include "portlistener.h"
#include "quadrixdata.h"
#include "sensor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QLoggingCategory>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

class FeedDevice : public QIODevice
{
public:
    FeedDevice() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return qint64(end - at) + QIODevice::bytesAvailable(); }
    void feed(const char* data, int n)
    {
        at = data;
        end = data + n;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, end - at);
        std::memcpy(data, at, size_t(n));
        at += n;
        return n;
    }
    qint64 writeData(const char*, qint64 len) override { return len; }

private:
    const char* at = nullptr;
    const char* end = nullptr;
};

QByteArray sealed(QByteArray f)
{
    unsigned sum = 0;
    for (int i = 0; i < f.size() - 1; ++i)
        sum += static_cast<unsigned char>(f.at(i));
    f[f.size() - 1] = char(-sum & 0xFF);
    return f;
}

QByteArray sensorIDs(const std::vector<int>& ids)
{
    QByteArray f(21, '\0');
    f[0] = 0x2E;
    f[1] = 0x69;
    f[2] = char(0x82);
    for (size_t i = 0; i < ids.size(); ++i)
        f[int(3 + i)] = char(ids[i]);
    return sealed(f);
}

QByteArray status(int mask)
{
    QByteArray f(33, '\0');
    const unsigned char head[] = {0x2E, 0x69, 0x83, 16, 36, 0x04, 0x05, 1, 0, 0, 0, 3, 3, 0x05, 0x03, 0x17};
    std::memcpy(f.data(), head, sizeof(head));
    f[9] = char(mask >> 8);
    f[10] = char(mask & 0xFF);
    return sealed(f);
}

QByteArray liveFrame(int mask, int sample, int bytes, unsigned seed)
{
    QByteArray f(9 + bytes, '\0');
    f[0] = 0x2E;
    f[1] = 0x69;
    f[2] = char(0x84);
    f[3] = char(f.size());
    f[4] = char(mask >> 8);
    f[5] = char(mask & 0xFF);
    f[6] = char((sample >> 8) & 0xFF);
    f[7] = char(sample & 0xFF);
    for (int i = 0; i < bytes; ++i)
        f[8 + i] = char((seed * 2654435761u + unsigned(i) * 40503u + unsigned(sample) * 97u) >> 13);
    return sealed(f);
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
        QByteArray ids = sensorIDs(sets[i]);
        probe.handleSensID(reinterpret_cast<unsigned char*>(ids.data()), ids.size());
        const int bytes = probe.bytesPerSample(static_cast<unsigned short>(mask));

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
            l->dev.feed(l->stream.constData() + l->at, n);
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
    return frames == expected ? 0 : 1;
}
