#pragma once
// Collects the byte stream of one logger connection, cuts it into frames and
// emits one typed signal per frame. Which frames exist, how long each is and
// which may pass at a given moment is decided by QuadrixData::identifyPacket.
//
// A frame signal carries a pointer to a copy of exactly the frame's bytes; the
// copy is valid only while the signal is delivered, so receivers are connected
// directly (same thread) and copy what they keep.

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QPointer>

class QIODevice;
class QTime;
class QTimer;
class QuadrixData;

class PortListener : public QObject
{
    Q_OBJECT

public:
    // `port`, `data` and `clock` are not owned; `clock` may be null.
    PortListener(QIODevice* port, QuadrixData* data, int index, QTime* clock, QObject* parent = nullptr);

    // Drops every byte received and not yet consumed.
    void clearBuffer();
    int bufferedBytes() const { return buffer.size() - head; }

    // Bytes taken from the port per read. The port is read only when the bytes
    // already read hold no whole frame more, so nothing read goes unexamined.
    static constexpr int READ_SIZE = 2500;
    // Bytes read by one receive() at most: a flooded link (far beyond a logger's
    // 11.5 KB/s) then still leaves the event loop its turn; the rest is read next.
    static constexpr int READ_PER_CALL = 16 * READ_SIZE;
    // A frame whose check byte is wrong but not acted on waits for the bytes after it
    // (a frame start shows that it was whole); when none come for this long, it is
    // decided on what is there. The rest of a frame follows within milliseconds.
    static constexpr int QUIET_MS = 100;

public slots:
    void receive();
    // The line has been quiet since bytes were left unconsumed: the frame waiting for
    // what follows it is decided now. Called by the quiet timer.
    void settle();
    void reportClose();
    void reportDsr(bool status);

signals:
    void statusReceived(unsigned char* frame, int length);
    void sensorIDReceived(unsigned char* frame, int length);
    void extEventReceived(unsigned char* frame, int length);
    void onlineReceived(unsigned char* frame, int length);
    void telemetryReceived(unsigned char* frame, int length);
    void testDataReceived(unsigned char* frame, int length);
    void infoPacketReceived(unsigned char* frame, int length);
    void dataPacketReceived(unsigned char* frame, int length);
    void IvrStatusReceived(unsigned char* frame, int length);
    void IvrFetchReceived(unsigned char* frame, int length);
    void IvrOnlineReceivedSlow(unsigned char* frame, int length);
    void IvrOnlineReceivedFast(unsigned char* frame, int length);
    void bootloadReady(bool isIvr, int ver);
    void bootloadCommandOK();
    void bootloadCommandBad();
    void bootloadEraseOK();
    void bootloadProgMemReceived(unsigned char* frame, int length);
    void bootloadEepromReceived(unsigned char* frame, int length);
    void bootloadCSReceived(unsigned char* frame, int length);
    // A whole frame of this kind (a packetKind) arrived with a wrong check byte and
    // was dropped.
    void frameDamaged(int kind);

private:
    void dispatch(int kind, unsigned char* frame, int length);
    // False when this listener was deleted or its port released meanwhile.
    bool readFrames(const QPointer<PortListener>& self);

    // The slot link releases its port with a deferred delete: a guarded pointer
    // keeps a late readyRead from reading a freed port.
    QPointer<QIODevice> port;
    QuadrixData* data;
    int index;
    QTime* clock;
    QByteArray buffer;
    int head = 0; // bytes at the front of `buffer` already consumed
    QTimer* quietTimer;
    bool lineQuiet = false; // no byte came for QUIET_MS: what is buffered is all there is
};

// The wiring the slot link makes at every connection: each frame signal of the
// listener to its QuadrixData handler, direct, in the order the handlers expect.
void connectListenerToData(PortListener* listener, QuadrixData* data);
