#pragma once
// Builds every frame the computer sends to a logger, a force logger or a
// bootloader, and writes each one to the port in a single write.
// Keeps no protocol state: whether and when to send is the slot link's business.

#include "commandtype.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QVector>

class QIODevice;
class QTime;

class MyPortTalker : public QObject
{
    Q_OBJECT

public:
    // `port` and `clock` are not owned; `clock` may be null (no time stamps).
    MyPortTalker(QIODevice* port, int index, QTime* clock);

    void sendCommand(int cmd);
    // Logger commands 1 to 20; any other code writes nothing.
    void sendCommand(int cmd, const QVector<short>& args);
    void sendIvrCommand(int cmd);
    // Force-logger commands 22 to 27; any other code writes nothing.
    void sendIvrCommand(int cmd, const QVector<short>& args);
    void sendBLCommand(int cmd);
    void sendBLCommand(int cmd, int address);
    // Bootloader commands 28 to 37; any other code writes nothing.
    void sendBLCommand(int cmd, int address, const QByteArray& data);
    // The long page form (address / 2, 16-bit check word); only code 30 writes anything.
    void sendBLJostPage(int cmd, int address, const QByteArray& data);
    // The logger's data frame with a 16-bit check word; the code is not looked at.
    void sendData(int cmd, const QByteArray& data);

    // ---- Frame builders (empty when the code has no frame) ----
    static QByteArray commandFrame(int cmd, const QVector<short>& args);
    static QByteArray dateFrame(const QDateTime& utc);
    static QByteArray ivrFrame(int cmd, const QVector<short>& args);
    static QByteArray blFrame(int cmd, int address, const QByteArray& data);
    static QByteArray blJostPageFrame(int cmd, int address, const QByteArray& data);
    static QByteArray dataFrame(const QByteArray& data);

    // Packed BCD of 0..99; larger values are logged and encoded as tens * 16 + units.
    static unsigned char toBCD(int value);

private:
    void write(const QByteArray& frame, const char* what);

    QIODevice* port;
    int index;
    QTime* clock;
};
