#pragma once
// The serial-port device on Linux terminals (/dev/rfcommN, /dev/ttyS*, /dev/ttyUSB*,
// pseudo-terminals): termios in raw mode, non-blocking reads and writes, and an
// event thread that waits in poll() and only emits signals.

#include "qextserialbase.h"

#include <QByteArray>
#include <QMutex>
#include <QReadWriteLock>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>

struct termios2;
class TtySerialPort;

// Waits for the port's events and turns them into signals; it holds no lock of the
// port, so a close that holds the port lock can always wait for it to end.
class TtySerialThread : public QThread
{
    Q_OBJECT
public:
    explicit TtySerialThread(TtySerialPort* port);
    void stop() { stopped = true; }
    bool isStopRequested() const { return stopped; }

protected:
    void run() override;

private:
    TtySerialPort* serialPort;
    std::atomic<bool> stopped { false };
};

class TtySerialPort : public QextSerialBase
{
    Q_OBJECT
public:
    explicit TtySerialPort(const QString& name = QString(), int queryMode = EventDriven, QObject* parent = nullptr);
    ~TtySerialPort() override;

    bool open(OpenMode mode) override;
    void close() override;
    void closeWithoutFlush() override;
    void flush() override;

    void processCommEvent() override;
    void cancelCommWait() override;

    void setBaudRate(int rate) override;
    void setDataBits(int bits) override;
    void setParity(int parity) override;
    void setStopBits(int bits) override;
    void setFlowControl(int flow) override;
    void setTimeout(long millisec) override;

    qint64 size() const override;
    qint64 bytesAvailable() override;
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    void ungetChar(char c) override;
    void setDtr(bool set = true) override;
    void setRts(bool set = true) override;
    ulong lineStatus() override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    friend class TtySerialThread;

    void closePort(bool drain);
    // The event step itself; the thread calls it directly, never through the
    // virtual processCommEvent(), which a destructor may be retyping meanwhile.
    void waitForCommEvent();
    bool changeTermios(const std::function<void(termios2&)>& change);
    void wakeEventThread();
    void pushWriteQueue();
    // Moves what the driver holds into readBuffer; false when the link hung up.
    bool takeInput(bool* got);
    void reportTransmitted();
    bool waitForDrain(int timeoutMs);
    qint64 writeBlocking(const char* data, qint64 count);
    int modemBits() const;

    int fd = -1;
    int wakeFd = -1;
    TtySerialThread* thread;

    // Bytes the driver did not take at once; the event thread hands them on.
    std::mutex writeQueueLock;
    QByteArray writeQueue;

    QReadWriteLock* bytesToWriteLock;
    std::atomic<qint64> pendingWrites { 0 };

    // Bytes the event thread took from the driver; readyRead() is raised once for
    // each batch it takes, so bytes never wait unannounced.
    mutable std::mutex readBufferLock;
    QByteArray readBuffer;
    // A lost link is reported once, whichever way it showed.
    std::atomic<bool> lossReported { false };
    bool modemLinesKnown = false;
    bool lastDsr = false;
};
