/*
 * Turns a command code and its arguments into the bytes of one frame and hands them to the port.
 * Each send method passes its arguments to the builder of its command family, and `write` takes
 * the result; a code the builder does not know gives an empty frame, which `write` drops. A frame
 * starts with two family bytes and an operation byte, then carries the payload and ends with a
 * check value over all bytes before it, so the check has to be appended last. The builders are
 * static and use no member, so a frame can be built and examined without a port.
 */
#include "myporttalker.h"

#include <QDebug>
#include <QIODevice>
#include <QLoggingCategory>
#include <QTime>

Q_LOGGING_CATEGORY(lcTalker, "zantiscope.link.talker")

namespace {

// Family bytes of the three command families.
constexpr unsigned char LOGGER_1 = 0x47, LOGGER_2 = 0x14;
constexpr unsigned char IVR_1 = 0x67, IVR_2 = 0x24;
constexpr unsigned char BL_1 = 0x57, BL_2 = 0x16;

// The value comes back as an int with its sign kept; the callers cut it to size, so -1 becomes
// 0xFF under a byte mask and 0xFFFF in `appendWord`.
int arg(const QVector<short>& args, int i)
{
    // Callers always give the full list; a short one reads as zeros.
    return i < args.size() ? args.at(i) : 0;
}

void appendWord(QByteArray& f, int value)
{
    // 16-bit two's complement, high byte first: a negative level arrives as the
    // same word the logger reports back in its status frame.
    const unsigned short w = static_cast<unsigned short>(value);
    // Example: 300 is 0x012C and goes out as 01 2C; -2 becomes 0xFFFE and goes out as FF FE.
    f.append(char(w >> 8));
    f.append(char(w & 0xFF));
}

// Four bytes, high byte first, to match `appendWord`: 0x00012345 goes out as 00 01 23 45.
void appendLong(QByteArray& f, quint32 value)
{
    f.append(char(value >> 24));
    f.append(char((value >> 16) & 0xFF));
    f.append(char((value >> 8) & 0xFF));
    f.append(char(value & 0xFF));
}

// Appends the byte that makes the sum of the frame 0 modulo 256.
QByteArray& withCheckByte(QByteArray& f)
{
    unsigned sum = 0;
    for (char c : f)
        sum += static_cast<unsigned char>(c);
    // For the frame 47 14 10 the sum is 0x6B and the check byte 0x95. A sum that is already a
    // multiple of 256 gets the byte 0.
    f.append(char((0x100 - (sum & 0xFF)) & 0xFF));
    return f;
}

// Appends the 16-bit word that makes the sum of the bytes before it plus the word 0 modulo 65536.
QByteArray& withCheckWord(QByteArray& f)
{
    unsigned sum = 0;
    // The cast matters here: where char is signed, 0x91 would count as -111 instead of 145 and
    // change the high byte of the check word. For 47 14 91 the sum is 0xEC and the word 0xFF14,
    // sent as FF 14.
    for (char c : f)
        sum += static_cast<unsigned char>(c);
    sum &= 0xFFFF;
    qCDebug(lcTalker).noquote() << QString("SUM= 0x%1 (%2)").arg(sum, 0, 16).arg(sum);
    appendWord(f, int((0x10000 - sum) & 0xFFFF));
    return f;
}

// Milliseconds on the slot's log clock (started when the connection was wired).
int elapsed(const QTime* clock)
{
    // Used for log lines only; without a clock they show 0.
    return clock ? clock->msecsTo(QTime::currentTime()) : 0;
}

QString hexBytes(const QByteArray& f)
{
    QString s;
    s.reserve(f.size() * 3);
    for (char c : f)
        s += QString(" %1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
    return s;
}

} // namespace

MyPortTalker::MyPortTalker(QIODevice* port, int index, QTime* clock)
    : port(port), index(index), clock(clock)
{
}

unsigned char MyPortTalker::toBCD(int value)
{
    if (value > 99)
        qCWarning(lcTalker) << "WARNING: trying to convert" << value << ">99 to BCD";
    // Each decimal digit takes four bits: 59 gives 5 * 16 + 9 = 0x59. Above 99 the tens no longer
    // fit one digit: 100 gives 0xA0, and from 160 on the mask also drops the high bits, so 165
    // gives 0x05.
    const unsigned char bcd = static_cast<unsigned char>(((value / 10) * 16 + value % 10) & 0xFF);
    qCDebug(lcTalker).noquote() << QString("converted %1 to 0x%2").arg(value).arg(bcd, 0, 16);
    return bcd;
}

// The arguments are positional, and their meaning depends on the command. Missing ones go out as
// zeros, so the length of a frame depends on the command alone: the logging setup has 17 bytes
// with its check byte, even with an empty list.
QByteArray MyPortTalker::commandFrame(int cmd, const QVector<short>& args)
{
    QByteArray f;
    f.append(char(LOGGER_1));
    f.append(char(LOGGER_2));
    switch (cmd) {
    case CMD_GET_QUADRIX_STATUS: f.append(char(0x10)); break;
    case CMD_QUADRIX_LOGGING_SETUP:
        f.append(char(0x11));
        // Order and width of these fields are the wire format. The mask, the trigger level and the
        // range minimum take two bytes; the others keep only their low byte, so 256 would go out
        // as 0.
        appendWord(f, arg(args, 0));           // active-sensor mask
        f.append(char(arg(args, 1) & 0xFF));   // firmware rate code
        f.append(char(arg(args, 2) & 0xFF));   // samples index
        f.append(char(arg(args, 3) & 0xFF));   // trigger type
        f.append(char(arg(args, 4) & 0xFF));   // trigger sensor
        appendWord(f, arg(args, 5));           // trigger level
        f.append(char(arg(args, 6) & 0xFF));   // code of external sensor 1
        f.append(char(arg(args, 7) & 0xFF));   // code of external sensor 2
        f.append(char(arg(args, 8) & 0xFF));   // range sensor
        appendWord(f, arg(args, 9));           // range minimum
        break;
    case CMD_START_LOGGING: f.append(char(0x22)); break;
    case CMD_STOP_LOGGING: f.append(char(0x33)); break;
    case CMD_DOWNLOAD_STORED_DATA:
        f.append(char(0x44));
        f.append(char(arg(args, 0) & 0xFF));
        break;
    case CMD_GET_EXPERIMENTS_TABLE: f.append(char(0x45)); break;
    case CMD_SEND_NEXT_PACKET: f.append(char(0x46)); break;
    case CMD_RESEND_PACKET: f.append(char(0x47)); break;
    case CMD_STOP_TRANSMISSION: f.append(char(0x48)); break;
    case CMD_GET_ALL_SENSORS_VALUES: f.append(char(0x55)); break;
    case CMD_DELETE_LAST_RECORDING: f.append(char(0x88)); break;
    case CMD_CLEAR_ALL_SAMPLES_MEMORY: f.append(char(0x99)); break;
    case CMD_GET_ALL_SENSORS_ID: f.append(char(0xAA)); break;
    // Leaves at once because `dateFrame` builds a complete frame with its own check byte; going on
    // to the end of this method would append a second one. The family bytes already in `f` are
    // dropped.
    case CMD_SET_DATE_AND_TIME: return dateFrame(QDateTime::currentDateTimeUtc());
    case CMD_CONFIGURE_QUADRIX: {
        f.append(char(0xDD));
        // Five switches packed into one byte, the first in the lowest bit. Each has to be 0 or 1,
        // or it spills into its neighbours' bits: 1, 0, 1, 0, 1 gives 1 + 4 + 16 = 0x15.
        const int flags = arg(args, 0) * 1 + arg(args, 1) * 2 + arg(args, 2) * 4 + arg(args, 3) * 8
                          + arg(args, 4) * 16;
        f.append(char(flags & 0xFF));
        f.append(char(arg(args, 5) & 0xFF));
        break;
    }
    // The arguments are shorts, so a positive value ends at 0x7FFF and cannot be mistaken for the
    // 0xFFFF used below. A missing argument reads as 0 and takes that same path.
    case CMD_CALIBRATE_TEMP:
        f.append(char(0xE0));
        // 0 or less asks the logger to return to its factory calibration.
        appendWord(f, arg(args, 0) <= 0 ? 0xFFFF : arg(args, 0));
        break;
    case 19: f.append(char(0xA9)); break;
    case CMD_GET_TEST_DATA: f.append(char(0xA8)); break;
    // Returns an empty array, not the two family bytes collected so far, because emptiness is what
    // keeps `write` from sending.
    default: return QByteArray();
    }
    return withCheckByte(f);
}

QByteArray MyPortTalker::dateFrame(const QDateTime& utc)
{
    // Converted here as well, so a caller may pass a local time and the logger still gets UTC.
    const QDateTime t = utc.toUTC();
    QByteArray f;
    f.append(char(LOGGER_1));
    f.append(char(LOGGER_2));
    f.append(char(0xCC));
    f.append(char(toBCD(t.date().day())));
    f.append(char(toBCD(t.date().month())));
    // The year is sent as its distance from 2000, so 2024 goes out as 0x24; the years 2000 to 2099
    // fit the two digits.
    f.append(char(toBCD(t.date().year() - 2000)));
    f.append(char(toBCD(t.time().hour())));
    f.append(char(toBCD(t.time().minute())));
    f.append(char(toBCD(t.time().second())));
    return withCheckByte(f);
}

QByteArray MyPortTalker::ivrFrame(int cmd, const QVector<short>& args)
{
    QByteArray f;
    f.append(char(IVR_1));
    f.append(char(IVR_2));
    switch (cmd) {
    case CMD_IVR_START:
        f.append(char(0x22));
        f.append(char(arg(args, 0) & 0xFF));   // rate index
        appendWord(f, arg(args, 1));           // number of samples
        break;
    case CMD_IVR_STOP: f.append(char(0x33)); break;
    case CMD_IVR_GET_STATUS: f.append(char(0x10)); break;
    case CMD_IVR_GET_ALL_SENS_VALUES: f.append(char(0x55)); break;
    case CMD_IVR_CALIBRATE_AND_TEST: f.append(char(0x66)); break;
    case CMD_IVR_BL_RUN:
        // This command has a second family byte of its own, put in place before the check byte is
        // computed: the whole frame is 67 26 09 6A.
        f[1] = char(0x26);
        f.append(char(0x09));
        break;
    default: return QByteArray();
    }
    return withCheckByte(f);
}

QByteArray MyPortTalker::blFrame(int cmd, int address, const QByteArray& data)
{
    const quint32 addr = static_cast<quint32>(address);
    QByteArray f;
    f.append(char(BL_1));
    f.append(char(BL_2));
    switch (cmd) {
    case CMD_BL_RUN:
        // Here the first family byte is replaced instead, giving 47 16 09 and the check byte 9A.
        f[0] = char(0x47);
        f.append(char(0x09));
        break;
    case CMD_BL_ASK_REPLY: f.append(char(0x10)); break;
    case CMD_BL_WRITE_PROG_MEM_PAGE:
        f.append(char(0x12));
        appendLong(f, addr);
        // The page goes in as given, and no length is sent with it, so its size is up to the
        // caller.
        f.append(data);
        break;
    case CMD_BL_READ_PROG_MEM_PAGE:
        f.append(char(0x13));
        appendLong(f, addr);
        break;
    case CMD_BL_WRITE_EEPROM_PAGE:
        f.append(char(0x17));
        // EEPROM addresses take two bytes, where program memory takes four; higher bits are
        // dropped, so 0x12345 goes out as 23 45.
        appendWord(f, int(addr & 0xFFFF));
        f.append(data);
        break;
    case CMD_BL_READ_EEPROM_PAGE:
        f.append(char(0x18));
        appendWord(f, int(addr & 0xFFFF));
        break;
    case CMD_BL_CONFIRM: f.append(char(0x21)); break;
    // Both erase codes produce the same bytes.
    case CMD_BL_ERASE:
    case CMD_BL_JOST_ERASE: f.append(char(0x19)); break;
    case CMD_BL_REQUEST_CS: f.append(char(0x27)); break;
    default: return QByteArray();
    }
    return withCheckByte(f);
}

QByteArray MyPortTalker::blJostPageFrame(int cmd, int address, const QByteArray& data)
{
    if (cmd != CMD_BL_WRITE_PROG_MEM_PAGE)
        return QByteArray();
    QByteArray f;
    f.append(char(BL_1));
    f.append(char(BL_2));
    f.append(char(0x12));
    // The junior bootloader counts its flash in 16-bit words.
    appendLong(f, static_cast<quint32>(address) / 2);
    f.append(data);
    return withCheckWord(f);
}

QByteArray MyPortTalker::dataFrame(const QByteArray& data)
{
    QByteArray f;
    f.append(char(LOGGER_1));
    f.append(char(LOGGER_2));
    f.append(char(0x91));
    f.append(data);
    return withCheckWord(f);
}

void MyPortTalker::write(const QByteArray& frame, const char* what)
{
    // The one place where unknown command codes and a null port end: nothing is written or logged.
    if (frame.isEmpty() || !port)
        return;
    // One write per frame: the logger's receiver resynchronises on frame boundaries.
    port->write(frame);
    if (lcTalker().isDebugEnabled()) {
        qCDebug(lcTalker).noquote() << "logger" << index << what << hexBytes(frame) << "len=" << frame.size()
                                    << "after port write. time=" << elapsed(clock);
    }
}

void MyPortTalker::sendCommand(int cmd)
{
    // With an empty list, a command that takes arguments is still sent, with zeros in their place.
    sendCommand(cmd, QVector<short>());
}

void MyPortTalker::sendCommand(int cmd, const QVector<short>& args)
{
    write(commandFrame(cmd, args), "Sent Command");
}

void MyPortTalker::sendIvrCommand(int cmd)
{
    qCDebug(lcTalker) << "Talker:sendIvrCommand" << cmd;
    sendIvrCommand(cmd, QVector<short>());
}

void MyPortTalker::sendIvrCommand(int cmd, const QVector<short>& args)
{
    write(ivrFrame(cmd, args), "Sent Command");
}

void MyPortTalker::sendBLCommand(int cmd)
{
    qCDebug(lcTalker) << "Talker:sendBLCommand" << cmd;
    // Address 0 and no data suit the commands without a payload; a page command sent this way
    // would carry address 0.
    sendBLCommand(cmd, 0, QByteArray());
}

void MyPortTalker::sendBLCommand(int cmd, int address)
{
    sendBLCommand(cmd, address, QByteArray());
}

void MyPortTalker::sendBLCommand(int cmd, int address, const QByteArray& data)
{
    if (cmd == CMD_BL_WRITE_PROG_MEM_PAGE)
        qCDebug(lcTalker) << "write BL page. time=" << elapsed(clock);
    write(blFrame(cmd, address, data), "Sent Command");
}

void MyPortTalker::sendBLJostPage(int cmd, int address, const QByteArray& data)
{
    // For a code other than the program page write the builder returns an empty frame, so nothing
    // is sent.
    write(blJostPageFrame(cmd, address, data), "Sent Command");
}

void MyPortTalker::sendData(int, const QByteArray& data)
{
    write(dataFrame(data), "Sent Command");
}
