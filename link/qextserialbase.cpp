/*
 * Holds what a serial port keeps whatever the platform: its name, its settings, the query mode and
 * the last error, with the texts for the error codes. The setters here change stored values only
 * and do not touch a device. `readLine` is built on `bytesAvailable` and `read`, and
 * `translateError` turns line status flags into the code that `lastError` and `errorString`
 * report.
 */
#include "qextserialbase.h"

#include <QMutexLocker>

QextSerialBase::QextSerialBase(const QString& name, QObject* parent)
    : QIODevice(parent)
    , port(name)
    , mutex(new QRecursiveMutex)
{
}

QextSerialBase::~QextSerialBase()
{
    delete mutex;
}

void QextSerialBase::setDefaultSettings()
{
    Settings = PortSettings();
}

void QextSerialBase::setPortName(const QString& name)
{
    port = name;
}

QString QextSerialBase::portName() const
{
    return port;
}

void QextSerialBase::setQueryMode(int mode)
{
    // Any other value is ignored and the mode set before stays.
    if (mode == Polling || mode == EventDriven)
        _queryMode = mode;
}

int QextSerialBase::baudRate() const
{
    return Settings.BaudRate;
}

int QextSerialBase::dataBits() const
{
    return Settings.DataBits;
}

int QextSerialBase::parity() const
{
    return Settings.Parity;
}

int QextSerialBase::stopBits() const
{
    return Settings.StopBits;
}

int QextSerialBase::flowControl() const
{
    return Settings.FlowControl;
}

qint64 QextSerialBase::readLine(char* data, qint64 maxSize)
{
    QMutexLocker lock(mutex);
    // There must be room for one character and the closing zero; otherwise the buffer is left
    // untouched.
    if (maxSize < 2)
        return -1;
    // Taken once, so the call returns what is there now and does not wait for the end of a line:
    // without a newline the caller gets a partial line, and with no bytes an empty string and 0.
    qint64 available = bytesAvailable();
    qint64 count = 0;
    while (count < maxSize - 1 && count < available) {
        char c;
        if (read(&c, 1) != 1)
            break;
        data[count++] = c;
        if (c == '\n')
            break;
    }
    // The newline is kept and the closing zero is not counted. With maxSize 5 and "abcdef"
    // waiting, the buffer gets "abcd", the result is 4 and the next call starts at "e".
    data[count] = '\0';
    return count;
}

QString QextSerialBase::openFailure() const
{
    // Locked so that the text is copied whole while another thread may be setting it under the
    // same mutex.
    QMutexLocker lock(mutex);
    return openFailureText;
}

QString QextSerialBase::errorString()
{
    return errorText(lastErr);
}

ulong QextSerialBase::lastError() const
{
    return lastErr;
}

void QextSerialBase::translateError(ulong flags)
{
    // Only one code is kept, so the order of the tests is a ranking: break and framing flags
    // together are recorded as a break. With none of these flags set, `lastErr` keeps its earlier
    // value; passing 0 does not clear it.
    if (flags & CE_BREAK_FLAG)
        lastErr = E_BREAK_CONDITION;
    else if (flags & CE_FRAME_FLAG)
        lastErr = E_FRAMING_ERROR;
    else if (flags & CE_IO_FLAG)
        lastErr = E_IO_ERROR;
    else if (flags & CE_MODE_FLAG)
        lastErr = E_INVALID_FD;
    else if (flags & CE_OVERRUN_FLAG)
        lastErr = E_BUFFER_OVERRUN;
    else if (flags & CE_RXPARITY_FLAG)
        lastErr = E_RECEIVE_PARITY_ERROR;
    else if (flags & CE_RXOVER_FLAG)
        lastErr = E_RECEIVE_OVERFLOW;
    else if (flags & CE_TXFULL_FLAG)
        lastErr = E_TRANSMIT_OVERFLOW;
}

QString QextSerialBase::errorText(ulong code)
{
    switch (code) {
    case E_NO_ERROR: return QStringLiteral("No Error has occured");
    case E_INVALID_FD: return QStringLiteral("Invalid file descriptor (port was not opened correctly)");
    case E_NO_MEMORY: return QStringLiteral("Unable to allocate memory tables (POSIX)");
    case E_CAUGHT_NON_BLOCKED_SIGNAL: return QStringLiteral("Caught a non-blocked signal (POSIX)");
    case E_PORT_TIMEOUT: return QStringLiteral("Operation timed out (POSIX)");
    case E_INVALID_DEVICE: return QStringLiteral("The file opened by the port is not a character device (POSIX)");
    case E_BREAK_CONDITION: return QStringLiteral("The port detected a break condition");
    case E_FRAMING_ERROR:
        return QStringLiteral("The port detected a framing error (usually caused by incorrect baud rate settings)");
    case E_IO_ERROR: return QStringLiteral("There was an I/O error while communicating with the port");
    case E_BUFFER_OVERRUN: return QStringLiteral("Character buffer overrun");
    case E_RECEIVE_OVERFLOW: return QStringLiteral("Receive buffer overflow");
    case E_RECEIVE_PARITY_ERROR: return QStringLiteral("The port detected a parity error in the received data");
    case E_TRANSMIT_OVERFLOW: return QStringLiteral("Transmit buffer overflow");
    case E_READ_FAILED: return QStringLiteral("General read operation failure");
    case E_WRITE_FAILED: return QStringLiteral("General write operation failure");
    // A code not listed above also gets a no-error text, so test the number from `lastError`, not
    // the text, to learn whether something failed.
    default: return QStringLiteral("No error has occured");
    }
}
