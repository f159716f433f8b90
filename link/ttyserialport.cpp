#include "ttyserialport.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

// termios2 (through TCGETS2/TCSETS2) instead of <termios.h>: it carries any baud
// rate, which 14400, 56000, 128000 and 256000 need.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// While the modem lines are readable the event thread looks at DSR this often; the
// kernel offers no poll() event for modem-line changes.
const int DSR_WATCH_MS = 200;
// While written bytes wait in the driver's transmit queue, the event thread looks
// this often whether it has run empty.
const int TRANSMIT_WATCH_MS = 5;
// A flush (and the close that flushes) gives up after this long, so a Bluetooth link
// that stopped taking bytes cannot freeze the window.
const int FLUSH_LIMIT_MS = 1000;
// Input nobody reads stays with the driver beyond this much, so a port whose reader
// went away cannot eat the computer's memory.
const int READ_BUFFER_LIMIT = 1 << 20;

// A slot's connection is tried again and again while its logger is away: each
// port's reason for a failed open is said once, until it changes or an open succeeds.
QMutex openFailuresLock;
QHash<QString, QString> openFailures;

void openFailed(const QString& port, const QString& text)
{
    QMutexLocker lock(&openFailuresLock);
    if (openFailures.value(port) == text) {
        qDebug().noquote() << text;
        return;
    }
    openFailures.insert(port, text);
    qWarning().noquote() << text;
}

void openSucceeded(const QString& port)
{
    QMutexLocker lock(&openFailuresLock);
    openFailures.remove(port);
}

struct BaudEntry
{
    int stored;  // the index kept in the settings record
    int rate;    // the rate given to the driver
    const char* warning;
};

const BaudEntry baudTable[] = {
    { BAUD110, 110, "Win_QextSerialPort: Windows does not support 50 baud operation.  Switching to 110 baud." },
    { BAUD110, 110, "Win_QextSerialPort: Windows does not support 75 baud operation.  Switching to 110 baud." },
    { BAUD110, 110, nullptr },
    { BAUD110, 110, "Win_QextSerialPort: Windows does not support 134.5 baud operation.  Switching to 110 baud." },
    { BAUD110, 110, "Win_QextSerialPort: Windows does not support 150 baud operation.  Switching to 110 baud." },
    { BAUD110, 110, "Win_QextSerialPort: Windows does not support 200 baud operation.  Switching to 110 baud." },
    { BAUD300, 300, nullptr },
    { BAUD600, 600, nullptr },
    { BAUD1200, 1200, nullptr },
    { BAUD1200, 1200, "Win_QextSerialPort: Windows does not support 1800 baud operation.  Switching to 1200 baud." },
    { BAUD2400, 2400, nullptr },
    { BAUD4800, 4800, nullptr },
    { BAUD9600, 9600, nullptr },
    { BAUD14400, 14400, "Win_QextSerialPort Portability Warning: POSIX does not support 14400 baud operation." },
    { BAUD19200, 19200, nullptr },
    { BAUD38400, 38400, nullptr },
    { BAUD56000, 56000, "Win_QextSerialPort Portability Warning: POSIX does not support 56000 baud operation." },
    { BAUD57600, 57600, nullptr },
    { BAUD57600, 57600, "Win_QextSerialPort: Windows does not support 76800 baud operation.  Switching to 57600 baud." },
    { BAUD115200, 115200, nullptr },
    { BAUD128000, 128000, "Win_QextSerialPort Portability Warning: POSIX does not support 128000 baud operation." },
    { BAUD256000, 256000, "Win_QextSerialPort Portability Warning: POSIX does not support 256000 baud operation." },
};

// The classic rate codes where one exists, so that stty and friends read them.
tcflag_t rateCode(int rate)
{
    switch (rate) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return BOTHER;
    }
}

QString osText(int err)
{
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return QStringLiteral("no such device");
    case EACCES:
    case EPERM: return QStringLiteral("permission denied");
    case EBUSY:
    case EWOULDBLOCK: return QStringLiteral("the port is in use by another program");
    default: return QString::fromLocal8Bit(strerror(err)).toLower();
    }
}

QString userName(uid_t uid)
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString groupName(gid_t gid)
{
    struct group entry;
    struct group* found = nullptr;
    char buffer[16384];
    if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString();
}

// Whether this process counts as a member of `gid` now (effective or supplementary).
bool processInGroup(gid_t gid)
{
    if (getegid() == gid)
        return true;
    const int n = getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = getgroups(n, groups.data());
    return std::find(groups.begin(), groups.begin() + qMax(got, 0), gid) != groups.begin() + qMax(got, 0);
}

// Whether the user's account is in `gid` (as /etc/group says), which takes effect at
// the next login.
bool accountInGroup(uid_t uid, gid_t gid)
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return false;
    int n = 64;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &n) < 0) {
        groups.resize(static_cast<size_t>(n));
        if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &n) < 0)
            return false;
    }
    return std::find(groups.begin(), groups.begin() + n, gid) != groups.begin() + n;
}

// Why `path` could not be opened (errno `err`), with what to do about it where the
// system can tell: the group that may open a device, the binding of a Bluetooth port.
QString openFailureReason(const QString& path, int err)
{
    if (err == ENOENT) {
        static const QRegularExpression rfcomm(QStringLiteral("^/dev/rfcomm(\\d+)$"));
        const QRegularExpressionMatch m = rfcomm.match(path);
        if (m.hasMatch())
            return QStringLiteral("no such device (bind the paired logger to it first: "
                                  "sudo rfcomm bind %1 <the logger's Bluetooth address>)").arg(m.captured(1));
        return osText(err);
    }
    if (err != EACCES && err != EPERM)
        return osText(err);
    struct stat st;
    if (::stat(path.toLocal8Bit().constData(), &st) != 0)
        return osText(err);
    const bool groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    const QString group = groupName(st.st_gid);
    if (!groupMayUse || group.isEmpty() || st.st_gid == 0 || processInGroup(st.st_gid))
        return osText(err);
    const QString user = userName(geteuid());
    if (accountInGroup(geteuid(), st.st_gid))
        return QStringLiteral("permission denied (%1 is in the group \"%2\" since this session began: "
                              "log out and in again)").arg(user, group);
    return QStringLiteral("permission denied (only the group \"%1\" may open it: "
                          "sudo usermod -aG %1 %2, then log out and in again)").arg(group, user);
}

} // namespace

TtySerialThread::TtySerialThread(TtySerialPort* port)
    : serialPort(port)
{
}

void TtySerialThread::run()
{
    // A stop requested before the thread got going only clears the request.
    if (stopped.exchange(false))
        return;
    while (!stopped)
        serialPort->waitForCommEvent();
    stopped = false;
}

TtySerialPort::TtySerialPort(const QString& name, int queryMode, QObject* parent)
    : QextSerialBase(name, parent)
    , thread(new TtySerialThread(this))
    , bytesToWriteLock(new QReadWriteLock)
{
    setQueryMode(queryMode);
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TtySerialPort::~TtySerialPort()
{
    if (isOpen())
        close();
    if (thread->isRunning()) {
        thread->stop();
        cancelCommWait();
        thread->wait();
    }
    delete thread;
    if (wakeFd >= 0)
        ::close(wakeFd);
    delete bytesToWriteLock;
}

bool TtySerialPort::open(OpenMode mode)
{
    QMutexLocker lock(mutex);
    if (mode == NotOpen)
        return isOpen();
    if (isOpen())
        return false;

    // Stored port names are device paths; anything else ("COMxx", a name from another
    // computer) names no port here. The window shows that the slot is not connected.
    if (!port.startsWith(QLatin1Char('/'))) {
        const bool none = port.isEmpty() || port == QLatin1String("COMxx");
        openFailureText = none ? QStringLiteral("no port is chosen for this logger (choose it with Connect)")
                               : QStringLiteral("\"%1\" is no serial device of this computer "
                                                "(choose the logger with Connect)").arg(port);
        qDebug().noquote() << QStringLiteral("Could not open the logger's port: %1").arg(openFailureText);
        lastErr = E_INVALID_FD;
        return false;
    }
    auto fail = [this](const QString& reason, ulong code) {
        openFailureText = reason;
        openFailed(port, QStringLiteral("Could not open %1: %2").arg(port, reason));
        lastErr = code;
        return false;
    };
    int f = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (f < 0)
        return fail(openFailureReason(port, errno), E_INVALID_FD);
    // One reader per port: two would split the logger's byte stream between them.
    if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
        ::close(f);
        return fail(osText(EBUSY), E_INVALID_FD);
    }
    struct termios2 tio;
    if (::ioctl(f, TCGETS2, &tio) != 0) {
        ::close(f);
        return fail(QStringLiteral("it is not a serial port"), E_INVALID_DEVICE);
    }
    // Raw transfer: a terminal's line discipline would turn 0A into 0D 0A, eat 0D,
    // echo frames back and stop on 11/13 (XON/XOFF). Reads return at once.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::ioctl(f, TCSETS2, &tio) != 0) {
        const int err = errno;
        ::close(f);
        return fail(osText(err), E_INVALID_FD);
    }

    fd = f;
    int bits = modemBits();
    modemLinesKnown = bits >= 0;
    lastDsr = modemLinesKnown && (bits & TIOCM_DSR);
    {
        std::lock_guard<std::mutex> queueLock(writeQueueLock);
        writeQueue.clear();
    }
    {
        std::lock_guard<std::mutex> readLock(readBufferLock);
        readBuffer.clear();
    }
    pendingWrites = 0;
    lossReported = false;

    if (_queryMode == EventDriven) {
        if (wakeFd < 0) {
            qWarning("Failed to set Comm Mask. Error code: %ld", long(EMFILE));
            openFailureText = osText(EMFILE);
            ::close(fd);
            fd = -1;
            return false;
        }
        quint64 stale;
        while (::read(wakeFd, &stale, sizeof stale) > 0) {
        }
        thread->start();
    }
    // Unbuffered: the frame splitter's reads go straight to the driver, so no bytes
    // wait in a buffer of ours without a readyRead() to fetch them.
    QIODevice::open(mode | Unbuffered);
    openFailureText.clear();
    openSucceeded(port);
    return true;
}

void TtySerialPort::close()
{
    closePort(true);
}

void TtySerialPort::closeWithoutFlush()
{
    closePort(false);
}

void TtySerialPort::closePort(bool drain)
{
    QMutexLocker lock(mutex);
    if (!isOpen())
        return;
    if (fd >= 0) {
        if (drain) {
            flush();
        } else {
            // Whatever the driver still holds for a dropped link is thrown away, or the
            // kernel's close would wait for it.
            ::ioctl(fd, TCFLSH, TCOFLUSH);
        }
    }
    if (thread->isRunning()) {
        thread->stop();
        cancelCommWait();
        if (QThread::currentThread() != thread)
            thread->wait();
    }
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    {
        std::lock_guard<std::mutex> queueLock(writeQueueLock);
        writeQueue.clear();
    }
    {
        QWriteLocker countLock(bytesToWriteLock);
        pendingWrites = 0;
    }
    {
        std::lock_guard<std::mutex> readLock(readBufferLock);
        readBuffer.clear();
    }
    QIODevice::close();
}

void TtySerialPort::flush()
{
    QMutexLocker lock(mutex);
    if (fd < 0)
        return;
    waitForDrain(FLUSH_LIMIT_MS);
}

bool TtySerialPort::waitForDrain(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        bool queued;
        {
            std::lock_guard<std::mutex> queueLock(writeQueueLock);
            if (!writeQueue.isEmpty()) {
                ssize_t n = ::write(fd, writeQueue.constData(), size_t(writeQueue.size()));
                if (n > 0)
                    writeQueue.remove(0, int(n));
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    writeQueue.clear();
            }
            queued = !writeQueue.isEmpty();
        }
        int outq = 0;
        if (!queued && (::ioctl(fd, TIOCOUTQ, &outq) != 0 || outq == 0))
            return true;
        int left = timeoutMs - int(clock.elapsed());
        if (left <= 0)
            return false;
        pollfd p { fd, short(queued ? POLLOUT : 0), 0 };
        ::poll(&p, 1, qMin(left, TRANSMIT_WATCH_MS));
    }
}

void TtySerialPort::cancelCommWait()
{
    wakeEventThread();
}

void TtySerialPort::wakeEventThread()
{
    if (wakeFd >= 0) {
        quint64 one = 1;
        ssize_t ignored = ::write(wakeFd, &one, sizeof one);
        Q_UNUSED(ignored)
    }
}

int TtySerialPort::modemBits() const
{
    int bits = 0;
    if (fd < 0 || ::ioctl(fd, TIOCMGET, &bits) != 0)
        return -1;
    return bits;
}

void TtySerialPort::processCommEvent()
{
    waitForCommEvent();
}

void TtySerialPort::waitForCommEvent()
{
    const int portFd = fd;
    bool queued;
    {
        std::lock_guard<std::mutex> queueLock(writeQueueLock);
        queued = !writeQueue.isEmpty();
    }
    bool room;
    {
        std::lock_guard<std::mutex> readLock(readBufferLock);
        room = readBuffer.size() < READ_BUFFER_LIMIT;
    }
    pollfd fds[2];
    fds[0].fd = portFd;
    fds[0].events = short((room ? POLLIN : 0) | (queued ? POLLOUT : 0));
    fds[0].revents = 0;
    fds[1].fd = wakeFd;
    fds[1].events = POLLIN;
    fds[1].revents = 0;
    int timeout = -1;
    if (modemLinesKnown)
        timeout = DSR_WATCH_MS;
    if (pendingWrites > 0 && !queued)
        timeout = TRANSMIT_WATCH_MS;

    int ready = ::poll(fds, 2, timeout);
    if (ready < 0) {
        if (errno == EINTR)
            return;
        qCritical("WaitCommEvent error %ld\n", long(errno));
        // Waiting again would fail again at once: report it and stop watching.
        thread->stop();
        if (!lossReported.exchange(true))
            emit test(1);
        return;
    }
    if (fds[1].revents & POLLIN) {
        quint64 count;
        while (::read(wakeFd, &count, sizeof count) > 0) {
        }
    }
    if (thread->isStopRequested())
        return;

    const short events = fds[0].revents;
    if (events & POLLNVAL) {
        thread->stop();
        return;
    }
    bool hungUp = events & (POLLHUP | POLLERR);
    if (!hungUp && (events & POLLIN)) {
        bool got = false;
        hungUp = !takeInput(&got);
        if (got)
            emit readyRead();
    }
    if (hungUp) {
        // The other end hung up (the Bluetooth link dropped, the pseudo-terminal's
        // master closed): read() now returns 0 for ever, so watching on would spin.
        qWarning().noquote() << QStringLiteral("The link on %1 was lost").arg(port);
        thread->stop();
        if (!lossReported.exchange(true))
            emit test(2);
        return;
    }
    if (events & POLLOUT)
        pushWriteQueue();
    reportTransmitted();

    if (modemLinesKnown) {
        int bits = modemBits();
        if (bits >= 0) {
            bool dsr = bits & TIOCM_DSR;
            if (dsr != lastDsr) {
                lastDsr = dsr;
                if (dsr || !lossReported.exchange(true))
                    emit dsrChanged(dsr);
                if (dsr)
                    lossReported = false;
            }
        }
    }
}

bool TtySerialPort::takeInput(bool* got)
{
    // The reader on the GUI thread reads the driver under this lock too, so while it
    // is held nobody else takes bytes away.
    std::lock_guard<std::mutex> readLock(readBufferLock);
    char chunk[16384];
    while (readBuffer.size() < READ_BUFFER_LIMIT) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            readBuffer.append(chunk, int(n));
            *got = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EIO)
            return *got;
        break;
    }
    if (*got)
        return true;
    // With VMIN = VTIME = 0 an empty terminal reads 0. poll() said there was input:
    // the GUI thread's reader may have been quicker, which is harmless. A driver that
    // still claims input it cannot deliver has hung up without saying so, and waiting
    // on it would spin.
    pollfd again { fd, POLLIN, 0 };
    if (::poll(&again, 1, 0) <= 0 || !(again.revents & POLLIN))
        return true;
    if (again.revents & (POLLHUP | POLLERR))
        return false;
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
        readBuffer.append(chunk, int(n));
        *got = true;
        return true;
    }
    return n < 0 && errno == EAGAIN;
}

void TtySerialPort::pushWriteQueue()
{
    std::lock_guard<std::mutex> queueLock(writeQueueLock);
    while (!writeQueue.isEmpty()) {
        ssize_t n = ::write(fd, writeQueue.constData(), size_t(writeQueue.size()));
        if (n > 0) {
            writeQueue.remove(0, int(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN) {
                qWarning().noquote() << QStringLiteral("Writing to %1 failed: %2").arg(port, osText(errno));
                writeQueue.clear();
            }
            break;
        }
    }
}

void TtySerialPort::reportTransmitted()
{
    if (pendingWrites <= 0)
        return;
    {
        std::lock_guard<std::mutex> queueLock(writeQueueLock);
        if (!writeQueue.isEmpty())
            return;
    }
    int outq = 0;
    if (::ioctl(fd, TIOCOUTQ, &outq) == 0 && outq > 0)
        return;
    // Reset before the signal leaves: a receiver on the GUI thread that asks for
    // bytesToWrite() must not see the bytes it was just told about.
    QWriteLocker countLock(bytesToWriteLock);
    qint64 count = pendingWrites.exchange(0);
    if (count > 0)
        emit bytesWritten(count);
}

qint64 TtySerialPort::readData(char* data, qint64 maxSize)
{
    QMutexLocker lock(mutex);
    if (fd < 0) {
        lastErr = E_READ_FAILED;
        return -1;
    }
    if (_queryMode == Polling && Settings.Timeout_Millisec != -1) {
        pollfd p { fd, POLLIN, 0 };
        ::poll(&p, 1, int(Settings.Timeout_Millisec));
    }
    std::lock_guard<std::mutex> readLock(readBufferLock);
    const bool wasFull = readBuffer.size() >= READ_BUFFER_LIMIT;
    qint64 done = qMin<qint64>(maxSize, readBuffer.size());
    if (done > 0) {
        memcpy(data, readBuffer.constData(), size_t(done));
        readBuffer.remove(0, int(done));
    }
    if (wasFull && _queryMode == EventDriven)
        wakeEventThread();
    if (done == maxSize)
        return done;
    // Then what the driver holds by now: a read returns at once with what has arrived.
    ssize_t n;
    do {
        n = ::read(fd, data + done, size_t(maxSize - done));
    } while (n < 0 && errno == EINTR);
    if (n > 0)
        return done + n;
    if (n < 0 && errno != EAGAIN && done == 0) {
        lastErr = E_READ_FAILED;
        return -1;
    }
    return done;
}

qint64 TtySerialPort::writeData(const char* data, qint64 count)
{
    QMutexLocker lock(mutex);
    if (fd < 0) {
        lastErr = E_WRITE_FAILED;
        return -1;
    }
    if (_queryMode == Polling)
        return writeBlocking(data, count);

    {
        QWriteLocker countLock(bytesToWriteLock);
        pendingWrites += count;
    }
    {
        std::lock_guard<std::mutex> queueLock(writeQueueLock);
        qint64 done = 0;
        if (writeQueue.isEmpty()) {
            ssize_t n;
            do {
                n = ::write(fd, data, size_t(count));
            } while (n < 0 && errno == EINTR);
            if (n < 0 && errno != EAGAIN) {
                qWarning().noquote() << QStringLiteral("Writing to %1 failed: %2").arg(port, osText(errno));
                QWriteLocker countLock(bytesToWriteLock);
                pendingWrites -= count;
                lastErr = E_WRITE_FAILED;
                return -1;
            }
            done = qMax<qint64>(n, 0);
        }
        // The rest goes out as the driver takes it, in order, from the event thread.
        if (done < count)
            writeQueue.append(data + done, int(count - done));
    }
    wakeEventThread();
    return count;
}

qint64 TtySerialPort::writeBlocking(const char* data, qint64 count)
{
    QElapsedTimer clock;
    clock.start();
    qint64 done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, data + done, size_t(count - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        int left = int(Settings.Timeout_Millisec - clock.elapsed());
        if (Settings.Timeout_Millisec == -1 || left <= 0)
            break;
        pollfd p { fd, POLLOUT, 0 };
        ::poll(&p, 1, left);
    }
    if (done < count) {
        lastErr = E_WRITE_FAILED;
        return -1;
    }
    return done;
}

qint64 TtySerialPort::size() const
{
    int queued = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &queued) != 0)
        queued = 0;
    std::lock_guard<std::mutex> readLock(readBufferLock);
    return readBuffer.size() + queued;
}

qint64 TtySerialPort::bytesAvailable()
{
    QMutexLocker lock(mutex);
    if (fd < 0)
        return 0;
    int queued = 0;
    if (::ioctl(fd, FIONREAD, &queued) != 0) {
        translateError(CE_IO_FLAG);
        // Callers read on any non-zero count; the read then reports what is wrong.
        return qint64(quint32(-1));
    }
    lastErr = E_NO_ERROR;
    std::lock_guard<std::mutex> readLock(readBufferLock);
    return QIODevice::bytesAvailable() + readBuffer.size() + queued;
}

qint64 TtySerialPort::bytesAvailable() const
{
    return QIODevice::bytesAvailable() + size();
}

qint64 TtySerialPort::bytesToWrite() const
{
    return pendingWrites;
}

void TtySerialPort::ungetChar(char)
{
    qWarning("Win_QextSerialPort: ungetChar() called on an unbuffered sequential device - operation is meaningless");
}

void TtySerialPort::setDtr(bool set)
{
    QMutexLocker lock(mutex);
    if (fd < 0)
        return;
    int bit = TIOCM_DTR;
    ::ioctl(fd, set ? TIOCMBIS : TIOCMBIC, &bit);
}

void TtySerialPort::setRts(bool set)
{
    QMutexLocker lock(mutex);
    if (fd < 0)
        return;
    int bit = TIOCM_RTS;
    ::ioctl(fd, set ? TIOCMBIS : TIOCMBIC, &bit);
}

ulong TtySerialPort::lineStatus()
{
    QMutexLocker lock(mutex);
    if (fd < 0)
        return 0;
    int bits = modemBits();
    if (bits < 0)
        return LS_UNKNOWN;
    ulong status = 0;
    if (bits & TIOCM_CTS)
        status |= LS_CTS;
    if (bits & TIOCM_DSR)
        status |= LS_DSR;
    if (bits & TIOCM_CAR)
        status |= LS_DCD;
    if (bits & TIOCM_RNG)
        status |= LS_RI;
    return status;
}

bool TtySerialPort::changeTermios(const std::function<void(termios2&)>& change)
{
    struct termios2 tio;
    if (fd < 0 || ::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    change(tio);
    if (::ioctl(fd, TCSETS2, &tio) != 0) {
        qWarning().noquote() << QStringLiteral("Could not change the settings of %1: %2").arg(port, osText(errno));
        return false;
    }
    return true;
}

void TtySerialPort::setBaudRate(int rate)
{
    QMutexLocker lock(mutex);
    if (rate < BAUD50 || rate > BAUD256000)
        return;
    const BaudEntry& entry = baudTable[rate];
    if (Settings.BaudRate != rate)
        Settings.BaudRate = entry.stored;
    if (!isOpen())
        return;
    if (entry.warning)
        qWarning("%s", entry.warning);
    changeTermios([&entry](termios2& tio) {
        tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
        tio.c_cflag |= rateCode(entry.rate);
        tio.c_ispeed = tio.c_ospeed = speed_t(entry.rate);
    });
}

void TtySerialPort::setDataBits(int bits)
{
    QMutexLocker lock(mutex);
    if (bits < DATA_5 || bits > DATA_8)
        return;
    if (Settings.DataBits != bits) {
        bool refused = (Settings.StopBits == STOP_2 && bits == DATA_5)
                       || (Settings.StopBits == STOP_1_5 && bits != DATA_5);
        if (!refused)
            Settings.DataBits = bits;
    }
    if (!isOpen())
        return;
    if (bits == DATA_5 && Settings.StopBits == STOP_2) {
        qWarning("Win_QextSerialPort: 5 Data bits cannot be used with 2 stop bits.");
        return;
    }
    if (bits != DATA_5 && Settings.StopBits == STOP_1_5) {
        qWarning("Win_QextSerialPort: %d Data bits cannot be used with 1.5 stop bits.", bits + 5);
        return;
    }
    static const tcflag_t sizes[] = { CS5, CS6, CS7, CS8 };
    changeTermios([bits](termios2& tio) {
        tio.c_cflag = (tio.c_cflag & ~CSIZE) | sizes[bits];
    });
}

void TtySerialPort::setStopBits(int bits)
{
    QMutexLocker lock(mutex);
    if (bits < STOP_1 || bits > STOP_2)
        return;
    if (Settings.StopBits != bits) {
        bool refused = (Settings.DataBits == DATA_5 && bits == STOP_2)
                       || (bits == STOP_1_5 && Settings.DataBits != DATA_5);
        if (!refused)
            Settings.StopBits = bits;
    }
    if (!isOpen())
        return;
    switch (bits) {
    case STOP_1:
        changeTermios([](termios2& tio) { tio.c_cflag &= ~CSTOPB; });
        break;
    case STOP_1_5:
        qWarning("Win_QextSerialPort Portability Warning: 1.5 stop bit operation is not supported by POSIX.");
        if (Settings.DataBits != DATA_5) {
            qWarning("Win_QextSerialPort: 1.5 stop bits can only be used with 5 data bits");
            return;
        }
        // A UART sends 1.5 stop bits for "two" stop bits at 5 data bits.
        changeTermios([](termios2& tio) { tio.c_cflag |= CSTOPB; });
        break;
    case STOP_2:
        if (Settings.DataBits == DATA_5) {
            qWarning("Win_QextSerialPort: 2 stop bits cannot be used with 5 data bits");
            return;
        }
        changeTermios([](termios2& tio) { tio.c_cflag |= CSTOPB; });
        break;
    }
}

void TtySerialPort::setParity(int parity)
{
    QMutexLocker lock(mutex);
    if (parity < PAR_NONE || parity > PAR_SPACE)
        return;
    Settings.Parity = parity;
    if (!isOpen())
        return;
    if (parity == PAR_MARK)
        qWarning("Win_QextSerialPort Portability Warning:  Mark parity is not supported by POSIX systems");
    if (parity == PAR_SPACE && Settings.DataBits == DATA_8)
        qWarning("Win_QextSerialPort Portability Warning: Space parity with 8 data bits is not supported by POSIX systems.");
    changeTermios([parity](termios2& tio) {
        tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
        tio.c_iflag &= ~INPCK;
        switch (parity) {
        case PAR_ODD: tio.c_cflag |= PARENB | PARODD; break;
        case PAR_EVEN: tio.c_cflag |= PARENB; break;
        case PAR_MARK: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case PAR_SPACE: tio.c_cflag |= PARENB | CMSPAR; break;
        default: break;
        }
        if (parity != PAR_NONE)
            tio.c_iflag |= INPCK;
    });
}

void TtySerialPort::setFlowControl(int flow)
{
    QMutexLocker lock(mutex);
    Settings.FlowControl = flow;
    if (!isOpen())
        return;
    switch (flow) {
    case FLOW_OFF:
        changeTermios([](termios2& tio) {
            tio.c_cflag &= ~CRTSCTS;
            tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        });
        break;
    case FLOW_HARDWARE:
        changeTermios([](termios2& tio) {
            tio.c_cflag |= CRTSCTS;
            tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        });
        break;
    case FLOW_XONXOFF:
        changeTermios([](termios2& tio) {
            tio.c_cflag &= ~CRTSCTS;
            tio.c_iflag |= IXON | IXOFF;
        });
        break;
    default:
        break;
    }
}

void TtySerialPort::setTimeout(long millisec)
{
    QMutexLocker lock(mutex);
    // Only reads and writes of the polling mode wait; the event-driven mode never does.
    Settings.Timeout_Millisec = millisec;
}
