#pragma once
// The link of one logger slot: opens the slot's stored serial port (on a
// connection thread), wires a fresh frame splitter and frame writer to it, offers
// the command operations, runs the identification probe and the resend timers,
// and reports every loss of the link.
//
// Threads: open() runs on a short-lived connection thread and hands its results
// over with the queued openDone(int); everything else runs on the GUI thread.
// isConnect, isBT and isBootLoader are read on the GUI thread while an open may be
// running, so they are atomic. The port, the paired list and the names belong to
// the connection thread until openDone(index) arrives.

#include "commandtype.h"
#include "paireddevices.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTime>
#include <QVector>

#include <atomic>

class MyPortTalker;
class PortListener;
class QextSerialPort;
class QTimer;
class QuadrixData;

class QuadrixProtocol : public QObject
{
    Q_OBJECT

public:
    explicit QuadrixProtocol(int index);
    ~QuadrixProtocol() override;

    // Identification probe, bootloader resend and status repeat intervals (ms).
    static constexpr int PROBE_INTERVAL_MS = 500;
    static constexpr int BL_RESEND_MS = 1000;
    static constexpr int STATUS_REPEAT_MS = 500;
    // A long command is resent at most this many times.
    static constexpr int MAX_RESENDS = 5;

    int index;
    QString portKey;   // "BT/logger1".."BT/logger8"
    QString nameKey;   // "BT/name1".."BT/name8"
    QString portName;  // the port read at the last open: a device path, "COMxx" for none
    QString groupName;
    QString openFailureText;
    QVector<possibleDevice> pairedDevices;
    // open() writes the three texts above on the connection thread while the GUI
    // thread may read them for a slot that is retrying.
    mutable QMutex textLock;

    QextSerialPort* port = nullptr;
    PortListener* listener = nullptr;
    MyPortTalker* talker = nullptr;
    QuadrixData* drumData;

    std::atomic<bool> isConnect { false };
    std::atomic<bool> isBT { false };
    std::atomic<bool> isBootLoader { false };
    bool ignoreOneBootLoaderReady = false;
    bool blVersion = false;

    QTimer* sendIDTimer;
    QTimer* BLTimer;
    QTimer* cmdTimer;
    // Repeats the status request after the sensor list until the first status
    // arrives: a lost reply would otherwise leave the logger unrecognised.
    QTimer* statusTimer;
    int probeCount = 0;
    int resendCount = 0;
    commandType lastCommand = CMD_GET_QUADRIX_STATUS;
    int lastAddress = 0;
    QByteArray lastData;
    int resendInterval = 0;
    QTime logClock;

    // Connection thread. Never call two opens of one slot at once.
    void open();
    // GUI thread, after an open that left the slot connected.
    void init();
    void closePort();

    QVector<possibleDevice> getPairedDevices();
    QString loggerName() const;
    QString getGroupName() const;
    // Why the last open left the slot not connected, in words for the window; empty
    // when it connected.
    QString openFailure() const;
    void setGroupName(const QString& name);

    void sendCommand(commandType cmd);
    void sendCommand(commandType cmd, ushort value);
    void sendCommand(commandType cmd, const QByteArray& data);
    void sendCommandWithTimeout(commandType cmd, const QByteArray& data, int ms);
    void sendIvrCommand(commandType cmd);
    void sendBLCommand(commandType cmd);
    void sendBLCommand(commandType cmd, int address);
    void sendBLCommand(commandType cmd, int address, const QByteArray& data);
    void stopBLTimer();
    void stopCmdTimer();

public slots:
    void deleteFromLogger(bool all);
    void sendNextPacket();
    void resendPacket();
    void requestLoggerType();
    void detectedIvr();
    void stopTransmission();
    void sendIDTimeout();
    void BLTimeout();
    void cmdTimeout();
    void test(int code);
    void BTChangeStatus(bool dsr);

signals:
    void openDone(int index);
    void loggerDisconnected(int index);

private:
    // Commands go out only while the slot is connected and wired to the current port.
    bool canSend() const;
    void statusRepeat();
    // Closes the current port at once (so the device is free again) and hands the
    // object to the GUI thread's event loop for deletion.
    void retirePort(bool flush);

    // Bumped for every new port: a late signal of a released port is ignored.
    std::atomic<int> generation { 0 };
    int wiredGeneration = -1;
    // A lost link the port reported before init() wired it (port generation, and the
    // failure code; 0 for a DSR drop).
    void noteEarlyLoss(int gen, int code);
    std::atomic<int> earlyLossGeneration { -1 };
    std::atomic<int> earlyLossCode { 0 };
};
