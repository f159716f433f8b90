#include "diskfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>
#include <memory>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString tooLarge(const QString& path, qint64 maxBytes)
{
    return DiskFile::tr("Could not open %1: it is larger than %2 MB, more than a file of its kind can be.")
        .arg(path)
        .arg(maxBytes >> 20);
}

#ifdef Q_OS_UNIX
// Empty for a regular file, else what it is instead.
QString notRegular(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return DiskFile::tr("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return DiskFile::tr("it is a pipe, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return DiskFile::tr("it is a device, not a file");
    if (S_ISSOCK(mode))
        return DiskFile::tr("it is a socket, not a file");
    return DiskFile::tr("it is not a regular file");
}
#endif

} // namespace

DiskFile::Reader::~Reader()
{
#ifdef Q_OS_UNIX
    if (fd >= 0)
        ::close(fd);
#else
    delete file;
#endif
}

bool DiskFile::Reader::open(const QString& name, qint64 bound, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (name.isEmpty())
        return fail(tr("Could not open a file without a name."));
    path = name;
    maxBytes = bound;
    have = 0;
#ifdef Q_OS_UNIX
    // Opened without waiting: a pipe that nobody writes to would block the open for good.
    int opened;
    do {
        opened = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0)
        return fail(tr("Could not open %1: %2").arg(path, qt_error_string(errno)));
    struct Closer
    {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{opened};
    // The opened file decides, so a link to a device is a device.
    struct stat st;
    if (::fstat(opened, &st) != 0)
        return fail(tr("Could not open %1: %2").arg(path, qt_error_string(errno)));
    const QString what = notRegular(st.st_mode);
    if (!what.isEmpty())
        return fail(tr("Could not open %1: %2").arg(path, what));
    if (st.st_size > maxBytes)
        return fail(tooLarge(path, maxBytes));
    const int flags = ::fcntl(opened, F_GETFL);
    if (flags >= 0)
        ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
    size = qMax<qint64>(st.st_size, 0);
    fd = opened;
    closer.fd = -1;
#else
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(tr("Could not open %1: it is not a regular file").arg(path));
    auto f = std::make_unique<QFile>(path);
    if (!f->open(QIODevice::ReadOnly))
        return fail(tr("Could not open %1: %2").arg(path, f->errorString()));
    if (f->size() > maxBytes)
        return fail(tooLarge(path, maxBytes));
    size = f->size();
    file = f.release();
#endif
    return true;
}

qint64 DiskFile::Reader::readMore(QByteArray* to, qint64 max, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return qint64(-1);
    };
    // The size told is only a hint (the kernel's own files tell 0, a file may grow while
    // it is read): the bound holds for what is actually read, one byte past it refused.
    max = qMin(max, maxBytes + 1 - have);
    const int old = to->size();
    if (max <= 0 || qint64(old) + max > std::numeric_limits<int>::max() - 64)
        return fail(tooLarge(path, maxBytes));
    to->resize(old + int(max));
#ifdef Q_OS_UNIX
    ssize_t n;
    do {
        n = ::read(fd, to->data() + old, size_t(max));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int code = errno;
        to->resize(old);
        return fail(tr("Could not read %1: %2").arg(path, qt_error_string(code)));
    }
#else
    const qint64 n = file->read(to->data() + old, max);
    if (n < 0) {
        to->resize(old);
        return fail(tr("Could not read %1: %2").arg(path, file->errorString()));
    }
#endif
    to->resize(old + int(n));
    have += n;
    if (have > maxBytes) {
        to->resize(old);
        return fail(tooLarge(path, maxBytes));
    }
    return n;
}

bool DiskFile::readRegular(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error)
{
    Reader reader;
    if (!reader.open(path, maxBytes, error))
        return false;
    // Read straight into the buffer: a file of hundreds of megabytes is copied once.
    QByteArray content;
    content.reserve(int(qMin(reader.sizeHint(), maxBytes)) + 1);
    for (;;) {
        qint64 room = content.capacity() - content.size();
        if (room <= 0) {
            content.reserve(int(qMin<qint64>(qMax<qint64>(qint64(content.size()) * 2, 64 * 1024), maxBytes + 1)));
            room = qMax<qint64>(content.capacity() - content.size(), 1);
        }
        const qint64 n = reader.readMore(&content, room, error);
        if (n < 0)
            return false;
        if (n == 0)
            break;
    }
    *bytes = std::move(content);
    return true;
}

QString DiskFile::unusableReason(const QString& path, qint64 maxBytes)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    const QString what = notRegular(st.st_mode);
    if (!what.isEmpty())
        return tr("%1 cannot be read: %2").arg(path, what);
    if (st.st_size > maxBytes)
        return tooLarge(path, maxBytes);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    if (!info.isFile())
        return tr("%1 cannot be read: it is not a regular file").arg(path);
    if (info.size() > maxBytes)
        return tooLarge(path, maxBytes);
#endif
    return QString();
}

bool DiskFile::writeAll(const QString& path, const QByteArray& bytes, QString* reason)
{
#ifdef Q_OS_UNIX
    // The new file would take the place of a pipe or a device (or, through a link, of
    // the device itself).
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        const QString what = notRegular(st.st_mode);
        if (!what.isEmpty()) {
            if (reason)
                *reason = what;
            return false;
        }
    }
#endif
    QSaveFile file(path);
    auto fail = [&](const QString& why) {
        if (reason)
            *reason = why;
        if (file.isOpen())
            file.cancelWriting();
        return false;
    };
    // Unbuffered: every write reaches the file at once and fails by itself. Through a
    // buffer, a small file's writes all "succeed" and the full disk shows only at the
    // flush, which the commit does not look at.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    qint64 done = 0;
    while (done < bytes.size()) {
        // A short write says nothing; the next one fails with the system's reason.
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return fail(file.errorString());
        done += n;
    }
    if (!file.flush())
        return fail(file.errorString());
#ifdef Q_OS_UNIX
    // Some file systems accept data they cannot store yet (delayed allocation, network
    // disks); the sync makes them tell now, while the old file is still in place.
    int synced;
    do {
        synced = ::fsync(file.handle());
    } while (synced != 0 && errno == EINTR);
    if (synced != 0 && errno != EINVAL)
        return fail(qt_error_string(errno));
#endif
    if (!file.commit()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return true;
}
