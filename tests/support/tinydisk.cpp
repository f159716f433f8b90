/*
 * The constructor mounts the tmpfs and records either success or a reason; the destructor unmounts
 * only after success. Filling writes one hidden file until the disk refuses more, then shortens it
 * to give back the room asked for. Listing the files leaves that one out.
 */
#include "tinydisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
const char* const FillName = ".filling";
}

TinyDisk::TinyDisk(int kilobytes)
{
    if (!dir.isValid()) {
        reason = QStringLiteral("no temporary folder for the mount point");
        return;
    }
    const QByteArray options = QStringLiteral("size=%1k,mode=0755").arg(kilobytes).toLatin1();
    if (::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                options.constData())
        != 0) {
        reason = QStringLiteral("mounting a tmpfs is not allowed here: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    mounted = true;
}

// This body runs before the members are destroyed, so the disk is unmounted before QTemporaryDir
// removes its folder.
TinyDisk::~TinyDisk()
{
    if (!mounted)
        return;
    const QByteArray at = QFile::encodeName(dir.path());
    // A file still open in the test would keep the disk busy: it goes when that closes.
    if (::umount(at.constData()) != 0)
        ::umount2(at.constData(), MNT_DETACH);
}

bool TinyDisk::fill(qint64 freeBytes)
{
    const QByteArray name = QFile::encodeName(filePath(FillName));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray page(4096, 'f');
    qint64 written = 0;
    for (;;) {
        const ssize_t n = ::write(fd, page.constData(), size_t(page.size()));
        if (n <= 0)
            break;
        written += n;
    }
    // Rounds up to whole pages: 5000 bytes become 2 pages. If 32768 bytes were written, the file
    // is cut to 6 pages, 24576 bytes, leaving 8192 free.
    const qint64 pages = (freeBytes + 4095) / 4096;
    const bool ok = ::ftruncate(fd, qMax<qint64>(0, (written / 4096 - pages) * 4096)) == 0;
    ::close(fd);
    // Asks the file system itself, so a request larger than the disk gives false.
    return ok && this->freeBytes() == pages * 4096;
}

qint64 TinyDisk::freeBytes() const
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(dir.path()).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

QStringList TinyDisk::files() const
{
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(QString::fromLatin1(FillName));
    return names;
}
