/*
 * Runs one logger link from port opening through probing, commands and resends to loss. open()
 * prepares a port and emits openDone(), then init() has to wire a new listener and talker to it
 * before canSend() lets anything out. Received bytes go from the port through the listener to
 * drumData, whose signals come back to slots here that send the next command. Timers repeat the
 * probe, the status request and unanswered commands. The generation counter ties signals and
 * senders to the port they belong to, and isConnect makes a lost link count once.
 */
#include "quadrixprotocol.h"

#include "myporttalker.h"
#include "portlistener.h"
#include "qextserialport.h"
#include "quadrixdata.h"
#include "sensor.h"
#include "settingskeys.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QSettings>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcProtocol, "zantiscope.link.protocol")

QuadrixProtocol::QuadrixProtocol(int index)
    : index(index)
    , drumData(new QuadrixData(false, index, this))
    , sendIDTimer(new QTimer(this))
    , BLTimer(new QTimer(this))
    , cmdTimer(new QTimer(this))
    , statusTimer(new QTimer(this))
{
    // Slots 0 to 7 have settings keys; for any other index both keys stay empty.
    if (index >= 0 && index < 8) {
        portKey = ZANTI_BT_LOGGER(index).key();
        nameKey = ZANTI_BT_NAME(index).key();
    }
    // Single shot, so a repeat happens just when a handler starts its timer again. BLTimeout()
    // does not, which limits it to one resend.
    for (QTimer* t : {sendIDTimer, BLTimer, cmdTimer, statusTimer})
        t->setSingleShot(true);
    connect(sendIDTimer, &QTimer::timeout, this, &QuadrixProtocol::sendIDTimeout);
    connect(BLTimer, &QTimer::timeout, this, &QuadrixProtocol::BLTimeout);
    connect(cmdTimer, &QTimer::timeout, this, &QuadrixProtocol::cmdTimeout);
    connect(statusTimer, &QTimer::timeout, this, &QuadrixProtocol::statusRepeat);

    // drumData decides what is needed from the received frames and asks for it by signal; the
    // slots answer by sending a command, which keeps drumData free of any knowledge of the port.
    connect(drumData, &QuadrixData::needNextPacket, this, &QuadrixProtocol::sendNextPacket);
    connect(drumData, &QuadrixData::needPacketAgain, this, &QuadrixProtocol::resendPacket);
    connect(drumData, &QuadrixData::needLoggerType, this, &QuadrixProtocol::requestLoggerType);
    connect(drumData, &QuadrixData::stopTransmission, this, &QuadrixProtocol::stopTransmission);
    connect(drumData, &QuadrixData::recognizedIvr, this, &QuadrixProtocol::detectedIvr);
    connect(drumData, &QuadrixData::communicationEstablished, statusTimer, &QTimer::stop);
}

QuadrixProtocol::~QuadrixProtocol()
{
    // The listener and the talker were built on this port, so they go before it. The port was
    // created without a parent, so nothing else would delete it here.
    delete listener;
    listener = nullptr;
    delete talker;
    talker = nullptr;
    delete port; // closes it
    port = nullptr;
}

// ---- Connection -------------------------------------------------------------

void QuadrixProtocol::retirePort(bool flush)
{
    if (!port)
        return;
    if (port->isOpen()) {
        if (flush)
            port->close();
        else
            port->closeWithoutFlush();
    }
    // Deferred: a frame splitter may still hold queued reads of this port, and a
    // receive() further up the GUI thread's stack may still be using it.
    port->deleteLater();
    // Cleared at once although the object lives on until the event loop deletes it, so canSend()
    // and a second call find no port.
    port = nullptr;
}

void QuadrixProtocol::open()
{
    // Scanned before the lock is taken, so GUI thread readers of the texts wait for the assignment
    // and not for the scan.
    const QVector<possibleDevice> paired = PairedDevices::scan();
    {
        QMutexLocker lock(&textLock);
        pairedDevices = paired;
    }

    // A port left from an earlier connection would keep the device locked and
    // split the byte stream with the new one: release it first. The generation
    // moves on before, so a sender on the GUI thread stops using the old port.
    isConnect = false;
    // From here wiredGeneration differs from generation, so canSend() stays false until init() has
    // run for the new port. On the first open generation goes from 0 to 1 while wiredGeneration is
    // still -1.
    ++generation;
    if (port) {
        qCDebug(lcProtocol) << "logger" << index << "releasing the previous port" << portName;
        retirePort(false);
    }

    isBT = false;
    {
        auto settings = ZantiSettings::openStore();
        QMutexLocker lock(&textLock);
        // Without a stored entry the port name becomes "COMxx" and the group name is built from
        // the index, such as "Group 3" for index 3.
        portName = settings->value(portKey, QStringLiteral("COMxx")).toString();
        groupName = settings->value(nameKey, QStringLiteral("Group %1").arg(index)).toString();
    }
    isBT = true;
    qCDebug(lcProtocol) << "logger" << index << "DetectPort returned " << portName;

    // The stored name is the device path itself (such as /dev/rfcomm0).
    auto* p = new QextSerialPort(portName, QextSerialBase::EventDriven);
    // The port reports a lost link once, from its event thread, possibly before
    // init() wires it: note it here so that init() can still act on it.
    const int gen = generation;
    // The direct connection runs the lambda in the thread that emits, so it may touch nothing but
    // the atomics. gen is captured by value, so the note names this port even if generation has
    // moved on.
    connect(p, &QextSerialBase::test, p, [this, gen](int code) { noteEarlyLoss(gen, code); },
            Qt::DirectConnection);
    connect(p, &QextSerialBase::dsrChanged, p, [this, gen](bool dsr) {
        if (!dsr) {
            noteEarlyLoss(gen, 0);
        } else if (earlyLossCode == 0) {
            // DSR came back: the drop noted before is over.
            int noted = gen;
            // Clears the note if it is still about this port. Should it already name a newer port,
            // the exchange fails and that note stays.
            earlyLossGeneration.compare_exchange_strong(noted, -1);
        }
    }, Qt::DirectConnection);
    // A failed open does not return early: the port is still stored, the reason recorded and
    // openDone() emitted, so the receiver hears about every outcome.
    if (p->open(QIODevice::ReadWrite))
        qCDebug(lcProtocol) << "logger" << index << "indeed, success";
    else
        qCDebug(lcProtocol) << "logger" << index << "open failed. reason=" << p->errorString();

    qCDebug(lcProtocol) << "line status B4=" << p->lineStatus();
    p->setBaudRate(BAUD115200);
    p->setFlowControl(FLOW_OFF);
    p->setParity(PAR_NONE);
    p->setDataBits(DATA_8);
    p->setStopBits(STOP_1);
    // Read again after the line settings; this second reading decides below whether a logger is
    // there.
    const ulong lines = p->lineStatus();
    qCDebug(lcProtocol) << "line status=" << lines << "is open=" << p->isOpen() << "is readable=" << p->isReadable();

    // The GUI thread reads, writes and finally deletes the port.
    if (QThread::currentThread() != thread())
        p->moveToThread(thread());
    // Stored after the move to the GUI thread and before isConnect is set, so whoever sees the
    // slot connected finds a port that already lives in the right thread.
    port = p;

    QString failure;
    // An open port with no line status counts as not connected, yet it stays open and held in port
    // until the next open() or closePort() releases it.
    if (p->isOpen() && lines != 0) {
        isBootLoader = false;
        isConnect = true;
    } else if (p->isOpen()) {
        failure = QStringLiteral("the port is open, but no logger is on the line (is it switched on?)");
    } else {
        failure = p->openFailure();
    }
    {
        QMutexLocker lock(&textLock);
        openFailureText = failure;
    }
    // Emitted after textLock is released, since a directly connected slot calling openFailure()
    // would otherwise block on the same mutex.
    emit openDone(index);
}

void QuadrixProtocol::init()
{
    qCDebug(lcProtocol) << "~~~~~~~~~ init() type=" << "Event";
    qCDebug(lcProtocol) << "doing init port";
    // Starts the probe sequence afresh, so the first timeout on this connection asks for the
    // sensor list again and the second tries the force logger.
    probeCount = 0;
    statusTimer->stop();

    // The previous connection's splitter and writer are never used again.
    if (listener) {
        // It may still be inside receive() with frames of the old connection left
        // (a live handler runs the event loop): from now on they reach no one.
        listener->disconnect();
        listener->deleteLater();
        listener = nullptr;
    }
    if (talker) {
        talker->deleteLater();
        talker = nullptr;
    }
    if (!port) {
        qCWarning(lcProtocol) << "logger" << index << "init() without a port";
        return;
    }

    // Set before the listener and the talker are built, as both receive a pointer to this member.
    logClock = QTime::currentTime();
    const QString stamp = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    listener = new PortListener(port, drumData, index, &logClock, this);
    listener->setObjectName(stamp);
    talker = new MyPortTalker(port, index, &logClock);
    talker->setParent(this);
    talker->setObjectName(stamp);

    qCDebug(lcProtocol) << "in type=EVENT";
    connect(port, &QIODevice::readyRead, listener, &PortListener::receive);
    connect(port, &QIODevice::aboutToClose, listener, &PortListener::reportClose);
    connect(port, &QextSerialBase::dsrChanged, listener, &PortListener::reportDsr);

    connectListenerToData(listener, drumData);

    // Through the generation check: a late signal of a released port must not
    // close the current one.
    const int gen = generation;
    // With this canSend() can become true: the talker now belongs to the current port.
    wiredGeneration = gen;
    connect(port, &QextSerialBase::test, this, [this, gen](int code) {
        if (gen == generation)
            test(code);
    });
    connect(port, &QextSerialBase::dsrChanged, this, [this, gen](bool dsr) {
        if (gen == generation)
            BTChangeStatus(dsr);
    });
    // Bytes that came in before the wiring raised their readyRead() unheard.
    QMetaObject::invokeMethod(listener, &PortListener::receive, Qt::QueuedConnection);
    // So may a lost link: its one report went out before anyone listened.
    if (earlyLossGeneration == gen) {
        const int code = earlyLossCode;
        // Queued, so the loss is handled after init() has returned and not in the middle of its
        // caller's work. The generation is compared again because another open may have started by
        // then.
        QMetaObject::invokeMethod(this, [this, gen, code] {
            if (gen != generation)
                return;
            if (code)
                test(code);
            else
                BTChangeStatus(false);
        }, Qt::QueuedConnection);
    }
    qCDebug(lcProtocol) << "leaving init()";
}

void QuadrixProtocol::closePort()
{
    sendIDTimer->stop();
    statusTimer->stop();
    if (isConnect) {
        isConnect = false;
        if (port)
            port->close();
    }
    // Emitted even if the slot was not connected, unlike in test() and BTChangeStatus(), and
    // before the port is retired.
    emit loggerDisconnected(index);
    if (port) {
        // Moves on before the release, so signals of this port still waiting in the queue fail the
        // check made in init().
        ++generation;
        retirePort(true);
    }
}

void QuadrixProtocol::test(int code)
{
    qCWarning(lcProtocol) << "logger" << index << "got signal from port!" << code;
    sendIDTimer->stop();
    statusTimer->stop();
    // exchange() returns the old value and clears it in one step. If a port failure and a DSR drop
    // both arrive for one loss, the second finds false and loggerDisconnected() goes out once.
    const bool wasConnected = isConnect.exchange(false);
    // The port's event thread has stopped watching: nothing more arrives on it, and
    // the device stays locked until it is closed.
    if (port && port->isOpen())
        port->closeWithoutFlush();
    if (wasConnected)
        emit loggerDisconnected(index);
}

// Only a drop matters here; DSR going high is logged and does not restore the connection, which
// takes a new open() and init().
void QuadrixProtocol::BTChangeStatus(bool dsr)
{
    qCDebug(lcProtocol) << "logger" << index << "BT DSR change = " << dsr;
    if (dsr) {
        qCDebug(lcProtocol) << "BT lineStatus = true?!";
        return;
    }
    qCWarning(lcProtocol) << "logger" << index << "BT was disconnected";
    sendIDTimer->stop();
    statusTimer->stop();
    const bool wasConnected = isConnect.exchange(false);
    // Without flushing: bytes for a dropped link would hold up the close.
    if (port && port->isOpen())
        port->closeWithoutFlush();
    if (wasConnected)
        emit loggerDisconnected(index);
}

void QuadrixProtocol::noteEarlyLoss(int gen, int code)
{
    // Event thread of the port. The code first: init() reads it after the generation.
    earlyLossCode = code;
    // Written last, so a reader that sees its own generation here also sees the code that goes
    // with it.
    earlyLossGeneration = gen;
}

QVector<possibleDevice> QuadrixProtocol::getPairedDevices()
{
    const QVector<possibleDevice> paired = PairedDevices::scan();
    QMutexLocker lock(&textLock);
    pairedDevices = paired;
    // The return value is copied before the lock is released.
    return pairedDevices;
}

QString QuadrixProtocol::getGroupName() const
{
    QMutexLocker lock(&textLock);
    return groupName;
}

void QuadrixProtocol::setGroupName(const QString& name)
{
    QMutexLocker lock(&textLock);
    groupName = name;
}

QString QuadrixProtocol::openFailure() const
{
    QMutexLocker lock(&textLock);
    return openFailureText;
}

QString QuadrixProtocol::loggerName() const
{
    // One lock covers both the list and portName, so they come from a consistent state. Element 0
    // of an entry is matched against the port name and element 3 is returned; no match gives a
    // null string.
    QMutexLocker lock(&textLock);
    for (const possibleDevice& d : pairedDevices)
        if (d[0] == portName)
            return d[3];
    return QString();
}

// ---- Sending ----------------------------------------------------------------

bool QuadrixProtocol::canSend() const
{
    // isConnect alone is not enough: open() sets it before init() runs, while talker may still be
    // the one of the previous port. With generation 2 and wiredGeneration 1 nothing is sent.
    return isConnect && wiredGeneration == generation && talker && port;
}

void QuadrixProtocol::sendCommand(commandType cmd)
{
    qCDebug(lcProtocol) << "QuadrixProtocol::sendCommand" << int(cmd);
    if (!canSend())
        return;

    // Three commands are translated for the force logger and the rest are dropped, so slots such
    // as sendNextPacket() and deleteFromLogger() send nothing in that mode.
    if (drumData->isIvr()) {
        switch (cmd) {
        case CMD_START_LOGGING: sendIvrCommand(CMD_IVR_START); break;
        case CMD_STOP_LOGGING: sendIvrCommand(CMD_IVR_STOP); break;
        case CMD_GET_ALL_SENSORS_VALUES: sendIvrCommand(CMD_IVR_GET_ALL_SENS_VALUES); break;
        default: break; // the force logger has no counterpart
        }
        return;
    }

    switch (cmd) {
    case CMD_QUADRIX_LOGGING_SETUP: {
        const QVector<Sensor*> sensors = drumData->getSensors();
        // Turns a sensor position into its code. With three sensors, positions 0 to 2 give a code,
        // while -1 or 3 gives 0.
        auto extCode = [&sensors](int at) {
            return at >= 0 && at < sensors.size() ? Sensor::IDToCode(sensors.at(at)->ID) : 0;
        };
        // The values are passed by position, so their order is part of the command and must not
        // change.
        const QVector<short> args {short(drumData->activeSensorMask()),
                                   short(drumData->fixedRateDecrease(drumData->rate)),
                                   drumData->samples,
                                   drumData->trigType,
                                   drumData->trigSens,
                                   drumData->trigLevel,
                                   short(extCode(drumData->extIndex1)),
                                   short(extCode(drumData->extIndex2)),
                                   drumData->rangeSens,
                                   drumData->rangeMin};
        talker->sendCommand(cmd, args);
        break;
    }
    case CMD_CONFIGURE_QUADRIX:
        talker->sendCommand(cmd, {short(drumData->confSound), short(drumData->confFarenheit),
                                  short(drumData->confBTEnabled), short(drumData->confGPSEnabled),
                                  short(drumData->confHPA), short(drumData->confLanguage)});
        break;
    case CMD_GET_ALL_SENSORS_ID:
        // Arming here is what keeps the probe going: sendIDTimeout() relies on it whenever it
        // repeats this command.
        sendIDTimer->start(PROBE_INTERVAL_MS);
        qCDebug(lcProtocol) << "QuadrixProtocol::sendCommand. before calling talker";
        talker->sendCommand(cmd);
        break;
    default:
        talker->sendCommand(cmd);
        break;
    }
}

void QuadrixProtocol::sendCommand(commandType cmd, ushort value)
{
    if (!canSend())
        return;
    // drumData is told before the request goes out, so it knows of the download before any reply
    // can arrive.
    if (cmd == CMD_DOWNLOAD_STORED_DATA)
        drumData->downloadRequested();
    // The cast keeps the 16 bits: 65535 is passed as -1.
    talker->sendCommand(cmd, {short(value)});
}

void QuadrixProtocol::sendCommand(commandType cmd, const QByteArray& data)
{
    // Only while connected: the port of an earlier connection may be gone.
    if (canSend())
        talker->sendData(cmd, data);
}

void QuadrixProtocol::sendCommandWithTimeout(commandType cmd, const QByteArray& data, int ms)
{
    // The command is stored and the timer armed even when nothing can be sent now, so a later
    // resend can still deliver it. lastCommand is also what BLTimeout() repeats, so the two kinds
    // of pending command must not overlap.
    lastCommand = cmd;
    lastData = data;
    resendInterval = ms;
    cmdTimer->start(ms);
    if (canSend())
        talker->sendData(cmd, data);
}

void QuadrixProtocol::sendIvrCommand(commandType cmd)
{
    if (!canSend())
        return;
    // Starting carries the rate and the sample count; the other force logger commands go without
    // arguments.
    if (cmd == CMD_IVR_START)
        talker->sendIvrCommand(cmd, {drumData->Ivr_rate, drumData->Ivr_samples});
    else
        talker->sendIvrCommand(cmd);
}

void QuadrixProtocol::sendBLCommand(commandType cmd)
{
    qCDebug(lcProtocol) << "prot:sendBLCommand" << int(cmd);
    if (canSend())
        talker->sendBLCommand(cmd);
}

void QuadrixProtocol::sendBLCommand(commandType cmd, int address)
{
    if (!canSend())
        return;
    // Remembered for BLTimeout(), which repeats the command after BL_RESEND_MS unless
    // stopBLTimer() is called first. The overloads without an address or with data arm no timer.
    lastCommand = cmd;
    lastAddress = address;
    BLTimer->start(BL_RESEND_MS);
    talker->sendBLCommand(cmd, address);
}

void QuadrixProtocol::sendBLCommand(commandType cmd, int address, const QByteArray& data)
{
    if (!canSend())
        return;
    // The junior loggers' 256-byte pages need the long page form.
    if (data.size() < 251)
        talker->sendBLCommand(cmd, address, data);
    else
        talker->sendBLJostPage(cmd, address, data);
}

void QuadrixProtocol::stopBLTimer()
{
    BLTimer->stop();
}

void QuadrixProtocol::stopCmdTimer()
{
    // Resetting the count gives the next command its full number of resends.
    resendCount = 0;
    cmdTimer->stop();
}

// ---- Slots ------------------------------------------------------------------

void QuadrixProtocol::deleteFromLogger(bool all)
{
    sendCommand(all ? CMD_CLEAR_ALL_SAMPLES_MEMORY : CMD_DELETE_LAST_RECORDING);
}

void QuadrixProtocol::sendNextPacket()
{
    sendCommand(CMD_SEND_NEXT_PACKET);
}

void QuadrixProtocol::resendPacket()
{
    sendCommand(CMD_RESEND_PACKET);
}

void QuadrixProtocol::requestLoggerType()
{
    qCDebug(lcProtocol) << "logger" << index << "logger type requested";
    // The probe has done its work once the type is asked for; left running, it would go on sending
    // probe commands.
    sendIDTimer->stop();
    sendCommand(CMD_GET_QUADRIX_STATUS);
    if (canSend() && !drumData->isLoggerRecognized())
        statusTimer->start(STATUS_REPEAT_MS);
}

void QuadrixProtocol::statusRepeat()
{
    if (!canSend() || drumData->isLoggerRecognized())
        return;
    // There is no limit on the repeats: they go on until the logger is recognised, the link is
    // lost or another handler stops the timer.
    qCDebug(lcProtocol) << "logger" << index << "no status yet, asking again";
    sendCommand(CMD_GET_QUADRIX_STATUS);
    statusTimer->start(STATUS_REPEAT_MS);
}

void QuadrixProtocol::detectedIvr()
{
    qCDebug(lcProtocol) << "logger" << index << "detectedIvr --> stop timer";
    sendIDTimer->stop();
    statusTimer->stop();
}

void QuadrixProtocol::stopTransmission()
{
    // Drops what is already buffered before asking the logger to stop. Before the first init()
    // there is no listener.
    if (listener)
        listener->clearBuffer();
    sendCommand(CMD_STOP_TRANSMISSION);
}

void QuadrixProtocol::sendIDTimeout()
{
    qCDebug(lcProtocol) << "logger" << index << "no reply from sensID #" << probeCount;
    ++probeCount;
    // Odd counts ask for the sensor list, even ones for the force logger's status: after an
    // initial request at 0 ms the list is asked for again at 500 ms, the status at 1000 ms and the
    // list at 1500 ms. On a lost link the odd branch returns before arming the timer, which ends
    // the probe.
    if (probeCount % 2 == 1) {
        sendCommand(CMD_GET_ALL_SENSORS_ID);
    } else {
        sendIDTimer->start(PROBE_INTERVAL_MS);
        if (canSend())
            sendIvrCommand(CMD_IVR_GET_STATUS);
    }
}

void QuadrixProtocol::BLTimeout()
{
    qCDebug(lcProtocol) << "logger" << index << "resending last BL cmd";
    // Once only: no re-arming.
    if (canSend())
        talker->sendBLCommand(lastCommand, lastAddress);
}

void QuadrixProtocol::cmdTimeout()
{
    ++resendCount;
    // With an interval of 1000 ms the resends go out 1 to 5 seconds after the command, and the
    // timeout at 6 seconds gives up. A timeout without a usable link uses up one attempt too.
    if (resendCount <= MAX_RESENDS) {
        qCDebug(lcProtocol) << "logger" << index << "resending last CMD:" << resendCount;
        cmdTimer->start(resendInterval);
        if (canSend())
            talker->sendData(lastCommand, lastData);
    } else {
        resendCount = 0;
        qCWarning(lcProtocol) << "logger" << index << "no confirmation of command" << int(lastCommand)
                              << "after" << MAX_RESENDS << "resends, giving up";
    }
}
