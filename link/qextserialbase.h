#pragma once
// The serial-port device as the rest of the program sees it: a sequential Qt I/O
// device with a settings record, a numbered last error with fixed English texts,
// a recursive lock held by the operations that touch the driver, and the signals
// of the port's event thread.

#include <QIODevice>
#include <QRecursiveMutex>
#include <QString>

// Settings are stored as indexes, as the settings dialogs and the link pass them.
enum BaudRateType {
    BAUD50 = 0, BAUD75, BAUD110, BAUD134, BAUD150, BAUD200, BAUD300, BAUD600, BAUD1200,
    BAUD1800, BAUD2400, BAUD4800, BAUD9600, BAUD14400, BAUD19200, BAUD38400, BAUD56000,
    BAUD57600, BAUD76800, BAUD115200, BAUD128000, BAUD256000
};
enum DataBitsType { DATA_5 = 0, DATA_6, DATA_7, DATA_8 };
enum ParityType { PAR_NONE = 0, PAR_ODD, PAR_EVEN, PAR_MARK, PAR_SPACE };
enum StopBitsType { STOP_1 = 0, STOP_1_5, STOP_2 };
enum FlowType { FLOW_OFF = 0, FLOW_HARDWARE, FLOW_XONXOFF };

// Bits of lineStatus().
enum {
    LS_CTS = 0x01,
    LS_DSR = 0x02,
    LS_DCD = 0x04,
    LS_RI = 0x08,
    // The driver has no modem lines (a pseudo-terminal, some virtual ports): they
    // are unknown, and an open port whose lines are unknown counts as live.
    LS_UNKNOWN = 0x10
};

// Last-error codes; errorString() gives their fixed texts.
enum {
    E_NO_ERROR = 0,
    E_INVALID_FD = 1,
    E_NO_MEMORY = 2,
    E_CAUGHT_NON_BLOCKED_SIGNAL = 3,
    E_PORT_TIMEOUT = 4,
    E_INVALID_DEVICE = 5,
    E_BREAK_CONDITION = 6,
    E_FRAMING_ERROR = 7,
    E_IO_ERROR = 8,
    E_BUFFER_OVERRUN = 9,
    E_RECEIVE_OVERFLOW = 10,
    E_RECEIVE_PARITY_ERROR = 11,
    E_TRANSMIT_OVERFLOW = 12,
    E_READ_FAILED = 13,
    E_WRITE_FAILED = 14
};

// Driver error flags as translateError() reads them (first that applies wins).
enum {
    CE_BREAK_FLAG = 0x01,
    CE_FRAME_FLAG = 0x02,
    CE_IO_FLAG = 0x04,
    CE_MODE_FLAG = 0x08,
    CE_OVERRUN_FLAG = 0x10,
    CE_RXPARITY_FLAG = 0x20,
    CE_RXOVER_FLAG = 0x40,
    CE_TXFULL_FLAG = 0x80
};

struct PortSettings
{
    int BaudRate = BAUD115200;
    int DataBits = DATA_8;
    int Parity = PAR_NONE;
    int StopBits = STOP_1;
    int FlowControl = FLOW_HARDWARE;
    long Timeout_Millisec = 500;
};

class QextSerialBase : public QIODevice
{
    Q_OBJECT
public:
    enum QueryMode { Polling = 0, EventDriven = 1 };

    explicit QextSerialBase(const QString& name = QString(), QObject* parent = nullptr);
    ~QextSerialBase() override;

    virtual void setDefaultSettings();
    virtual void setPortName(const QString& name);
    virtual QString portName() const;
    // One step of the event thread; the realisation waits for the port's events.
    virtual void processCommEvent() = 0;
    // Ends a pending wait of processCommEvent() at once.
    virtual void cancelCommWait() = 0;
    virtual void setQueryMode(int mode);
    int queryMode() const { return _queryMode; }

    virtual void setBaudRate(int rate) = 0;
    virtual int baudRate() const;
    virtual void setDataBits(int bits) = 0;
    virtual int dataBits() const;
    virtual void setParity(int parity) = 0;
    virtual int parity() const;
    virtual void setStopBits(int bits) = 0;
    virtual int stopBits() const;
    virtual void setFlowControl(int flow) = 0;
    virtual int flowControl() const;
    virtual void setTimeout(long millisec) = 0;

    virtual void flush() = 0;
    // Bytes in the device's buffer plus the driver's input queue.
    virtual qint64 bytesAvailable() = 0;
    virtual void ungetChar(char c) = 0;
    using QIODevice::readLine;
    // Single bytes up to and including a line feed, at most maxSize - 1 of them and
    // no more than are available, followed by a zero byte; -1 when maxSize < 2.
    virtual qint64 readLine(char* data, qint64 maxSize);
    // The fixed text of the last error code.
    virtual QString errorString();
    virtual ulong lastError() const;
    // Why the last open failed, in words a user understands ("no such device",
    // "permission denied" with the group that may open it, "in use by another
    // program"); empty after a successful open.
    QString openFailure() const;
    // Turns driver error flags (CE_*) into the last error code.
    virtual void translateError(ulong flags);
    virtual void setDtr(bool set = true) = 0;
    virtual void setRts(bool set = true) = 0;
    virtual ulong lineStatus() = 0;
    virtual void closeWithoutFlush() = 0;

    bool isSequential() const override { return true; }
    bool waitForReadyRead(int) override { return false; }

    static QString errorText(ulong code);

signals:
    void dsrChanged(bool status);
    // The event thread met a failure: 1 the wait for port events did not start,
    // 2 the wait ended with an error (the link hung up).
    void test(int i);

protected:
    void setLastError(ulong code) { lastErr = code; }

    QString port;
    PortSettings Settings;
    int _queryMode = EventDriven;
    ulong lastErr = E_NO_ERROR;
    QString openFailureText;
    QRecursiveMutex* mutex;
};
