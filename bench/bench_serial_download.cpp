// A stored-experiment download through the real serial-port device over an unpaced
// pseudo-terminal: 30,000 samples of 32 bytes, in packets of 760 sample bytes plus
// 7 frame bytes, each packet asked for by a request of the host as a download does.
// Prints the time the device needs next to the time the bytes take on a
// 115,200-baud wire; the device should add at most 5 % of the wire time.

#include "qextserialport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

const int SAMPLES = 30000;
const int SAMPLE_BYTES = 32;
const int PACKET_DATA = 760;
const int PACKET_FRAME = 7;
const int REQUEST_BYTES = 6;

// The logger side: answers every request with the next packet, as fast as the
// pseudo-terminal takes it.
void emulateLogger(int master, int packets)
{
    QByteArray packet(PACKET_DATA + PACKET_FRAME, '\x5a');
    for (int i = 0; i < packets; ++i) {
        int got = 0;
        char request[64];
        while (got < REQUEST_BYTES) {
            ssize_t n = ::read(master, request, sizeof request);
            if (n <= 0)
                return;
            got += int(n);
        }
        packet[4] = char(i >> 8);
        packet[5] = char(i);
        int sent = 0;
        while (sent < packet.size()) {
            ssize_t n = ::write(master, packet.constData() + sent, size_t(packet.size() - sent));
            if (n <= 0)
                return;
            sent += int(n);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 sampleBytes = qint64(SAMPLES) * SAMPLE_BYTES;
    const int packets = int((sampleBytes + PACKET_DATA - 1) / PACKET_DATA);
    const qint64 totalBytes = qint64(packets) * (PACKET_DATA + PACKET_FRAME);

    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::printf("FAILED: no pseudo-terminal\n");
        return 2;
    }
    QextSerialPort port(QString::fromLocal8Bit(::ptsname(master)), QextSerialBase::EventDriven);
    if (!port.open(QIODevice::ReadWrite)) {
        std::printf("FAILED: could not open %s\n", qPrintable(port.portName()));
        return 2;
    }
    port.setBaudRate(BAUD115200);
    port.setFlowControl(FLOW_OFF);
    port.setParity(PAR_NONE);
    port.setDataBits(DATA_8);
    port.setStopBits(STOP_1);

    std::thread logger(emulateLogger, master, packets);
    const QByteArray request(REQUEST_BYTES, '\x47');
    qint64 received = 0;
    qint64 inPacket = 0;
    int packetsDone = 0;
    QElapsedTimer clock;

    // The frame splitter's way of reading: blocks of up to 2500 bytes per readyRead().
    QObject::connect(&port, &QIODevice::readyRead, &app, [&] {
        char block[2500];
        qint64 n;
        while ((n = port.read(block, sizeof block)) > 0) {
            received += n;
            inPacket += n;
            while (inPacket >= PACKET_DATA + PACKET_FRAME) {
                inPacket -= PACKET_DATA + PACKET_FRAME;
                if (++packetsDone < packets)
                    port.write(request);
            }
        }
        if (received >= totalBytes)
            app.quit();
    });
    QTimer::singleShot(0, &app, [&] {
        clock.start();
        port.write(request);
    });
    QTimer::singleShot(600000, &app, [&] { app.exit(2); });
    int rc = app.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    port.close();
    if (rc == 0)
        logger.join();
    else
        logger.detach();  // it may wait for a request that never comes
    ::close(master);
    if (rc != 0) {
        std::printf("FAILED: download did not finish (%lld of %lld bytes)\n", static_cast<long long>(received),
                    static_cast<long long>(totalBytes));
        return 2;
    }

    const double wireSeconds = double(sampleBytes) * 10.0 / 115200.0;
    std::printf("samples            %d x %d bytes in %d packets (%lld bytes with frames)\n", SAMPLES, SAMPLE_BYTES,
                packets, static_cast<long long>(totalBytes));
    std::printf("device, unpaced    %.3f s\n", seconds);
    std::printf("wire at 115200 Bd  %.1f s\n", wireSeconds);
    const bool met = seconds <= 0.05 * wireSeconds;
    std::printf("device / wire      %.2f %% (target: at most 5 %%): %s\n", 100.0 * seconds / wireSeconds,
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
