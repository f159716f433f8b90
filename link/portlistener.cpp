#include "portlistener.h"

#include "quadrixdata.h"

#include <QDebug>
#include <QIODevice>
#include <QLoggingCategory>
#include <QTime>
#include <QTimer>

#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcFrames)
Q_LOGGING_CATEGORY(lcListener, "zantiscope.link.listener")

PortListener::PortListener(QIODevice* port, QuadrixData* data, int index, QTime* clock, QObject* parent)
    : QObject(parent), port(port), data(data), index(index), clock(clock), quietTimer(new QTimer(this))
{
    quietTimer->setSingleShot(true);
    quietTimer->setInterval(QUIET_MS);
    connect(quietTimer, &QTimer::timeout, this, &PortListener::settle);
}

void PortListener::clearBuffer()
{
    buffer.clear();
    head = 0;
}

void PortListener::reportClose()
{
    qCDebug(lcListener) << "logger" << index << "closing port";
}

void PortListener::reportDsr(bool status)
{
    qCDebug(lcListener) << "logger" << index << (status ? "device was turned on" : "device was turned off");
}

void PortListener::receive()
{
    if (!port || !data)
        return;
    // A frame handler may run the event loop (the live display does), and in it the
    // slot link may replace this listener or release the port: both are deleted
    // later, possibly before the handler returns here.
    QPointer<PortListener> self(this);
    readFrames(self);
}

void PortListener::settle()
{
    if (!port || !data || bufferedBytes() == 0)
        return;
    QPointer<PortListener> self(this);
    lineQuiet = true;
    readFrames(self);
    if (self)
        lineQuiet = false;
}

bool PortListener::readFrames(const QPointer<PortListener>& self)
{
    int budget = READ_PER_CALL;
    for (;;) {
        // Handlers may re-enter receive() (the live handler processes events) or
        // clear the buffer, so the state is read afresh on every pass.
        const int n = buffer.size() - head;
        int len = 0;
        int damaged = 0;
        int kind = PACKET_WAIT;
        if (n > 0) {
            qCDebug(lcFrames) << "bufsize=" << n;
            kind = data->identifyPacket(reinterpret_cast<const unsigned char*>(buffer.constData()) + head, n, &len,
                                        &damaged, lineQuiet);
            qCDebug(lcFrames) << "res=" << kind << "bytesToRead=" << len;
        }

        if (kind == PACKET_WAIT) {
            // Every whole frame read so far has been handed on: only now read more.
            // After a lost link the port is closed while frames it brought may still
            // have been waiting here; the closed port is not asked for more.
            if (!port->isOpen())
                return true;
            if (budget <= 0) {
                if (port->bytesAvailable() > 0)
                    QMetaObject::invokeMethod(this, &PortListener::receive, Qt::QueuedConnection);
                return true;
            }
            if (head > 0) {
                buffer.remove(0, head);
                head = 0;
            }
            const int old = buffer.size();
            buffer.resize(old + READ_SIZE);
            const qint64 got = port->read(buffer.data() + old, READ_SIZE);
            buffer.resize(old + int(got > 0 ? got : 0));
            if (got <= 0) {
                // Bytes are left over: a frame not yet whole, or one that waits for what
                // follows it. The timer runs from the last byte that came.
                if (budget < READ_PER_CALL && !buffer.isEmpty() && !lineQuiet)
                    quietTimer->start();
                return true;
            }
            lineQuiet = false;
            budget -= int(got);
            continue;
        }
        if (len <= 0 || len > n || (kind != PACKET_JUNK && kind != PACKET_DAMAGED && len > MAX_FRAME_LENGTH)) {
            // Cannot happen with a sane identification; never stall on it.
            clearBuffer();
            return true;
        }

        if (kind == PACKET_JUNK) {
            qCDebug(lcListener) << "logger" << index << "some junk was sent" << len;
            head += len;
        } else if (kind == PACKET_DAMAGED) {
            head += len;
            emit frameDamaged(damaged);
            if (!self)
                return false;
        } else {
            // A copy of its own per frame: a re-entered receive() must not overwrite
            // the frame a receiver is still looking at.
            unsigned char frame[MAX_FRAME_LENGTH];
            std::memcpy(frame, buffer.constData() + head, size_t(len));
            head += len;
            dispatch(kind, frame, len);
            if (!self)
                return false;
        }
        if (!port) {
            // What is left belongs to a connection that no longer exists.
            clearBuffer();
            return false;
        }
        if (head >= buffer.size())
            clearBuffer();
    }
}

void PortListener::dispatch(int kind, unsigned char* frame, int length)
{
    switch (kind) {
    case PACKET_STATUS:
        qCDebug(lcFrames) << "<SIG_STATUS>";
        emit statusReceived(frame, length);
        break;
    case PACKET_ONLINE:
        qCDebug(lcFrames) << "<SIG_ONLINE>";
        emit onlineReceived(frame, length);
        break;
    case PACKET_TELEMETRY:
        qCDebug(lcFrames) << "<SIG_FETCH>";
        emit telemetryReceived(frame, length);
        break;
    case PACKET_SENSID: emit sensorIDReceived(frame, length); break;
    case PACKET_EXT_EVENT: emit extEventReceived(frame, length); break;
    case PACKET_TEST_DATA: emit testDataReceived(frame, length); break;
    case PACKET_INFO: emit infoPacketReceived(frame, length); break;
    case PACKET_DATA: emit dataPacketReceived(frame, length); break;
    case PACKET_IVR_STATUS: emit IvrStatusReceived(frame, length); break;
    case PACKET_IVR_FETCH: emit IvrFetchReceived(frame, length); break;
    case PACKET_IVR_ONLINE_SLOW: emit IvrOnlineReceivedSlow(frame, length); break;
    case PACKET_IVR_ONLINE_FAST: emit IvrOnlineReceivedFast(frame, length); break;
    case PACKET_BL_READY:
        qCDebug(lcListener) << "logger" << index << "logger bootloader is ready, version" << frame[3];
        emit bootloadReady(false, frame[3]);
        break;
    case PACKET_BL_READY_IVR:
        qCDebug(lcListener) << "logger" << index << "force logger bootloader is ready";
        emit bootloadReady(true, 0);
        break;
    case PACKET_BL_COMMAND_OK: emit bootloadCommandOK(); break;
    case PACKET_BL_COMMAND_BAD: emit bootloadCommandBad(); break;
    case PACKET_BL_ERASE_OK: emit bootloadEraseOK(); break;
    case PACKET_BL_PROG_MEM: emit bootloadProgMemReceived(frame, length); break;
    case PACKET_BL_EEPROM: emit bootloadEepromReceived(frame, length); break;
    case PACKET_BL_CS: emit bootloadCSReceived(frame, length); break;
    default: break;
    }
}

void connectListenerToData(PortListener* l, QuadrixData* d)
{
    QObject::connect(l, &PortListener::telemetryReceived, d, &QuadrixData::handleTelemetry);
    QObject::connect(l, &PortListener::statusReceived, d, &QuadrixData::handleStatus);
    QObject::connect(l, &PortListener::onlineReceived, d, &QuadrixData::handleOnline);
    QObject::connect(l, &PortListener::dataPacketReceived, d, &QuadrixData::handleDataPacket);
    QObject::connect(l, &PortListener::sensorIDReceived, d, &QuadrixData::handleSensID);
    QObject::connect(l, &PortListener::testDataReceived, d, &QuadrixData::handleTestData);
    QObject::connect(l, &PortListener::infoPacketReceived, d, &QuadrixData::handleInfoPacket);
    QObject::connect(l, &PortListener::extEventReceived, d, &QuadrixData::handleExtEvent);
    QObject::connect(l, &PortListener::IvrFetchReceived, d, &QuadrixData::handleIvrFetch);
    QObject::connect(l, &PortListener::IvrStatusReceived, d, &QuadrixData::handleIvrStatus);
    QObject::connect(l, &PortListener::IvrOnlineReceivedFast, d, &QuadrixData::handleIvrOnlineFast);
    QObject::connect(l, &PortListener::IvrOnlineReceivedSlow, d, &QuadrixData::handleIvrOnlineSlow);
    QObject::connect(l, &PortListener::bootloadProgMemReceived, d, &QuadrixData::handleProgMem);
    QObject::connect(l, &PortListener::bootloadEepromReceived, d, &QuadrixData::handleEEPROM);
    QObject::connect(l, &PortListener::bootloadCSReceived, d, &QuadrixData::HandleBLCS);
    QObject::connect(l, &PortListener::frameDamaged, d, &QuadrixData::handleDamagedFrame);
}
