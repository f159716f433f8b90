#include "specialfile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace SpecialFile {

bool make(Kind kind, const QString& path, qint64 bytes)
{
    const QByteArray at = QFile::encodeName(path);
    switch (kind) {
    case Pipe:
        return ::mkfifo(at.constData(), 0600) == 0;
    case EndlessDevice:
        return ::mknod(at.constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    case LinkToDevice: {
        const QByteArray device = at + ".device";
        return ::mknod(device.constData(), S_IFCHR | 0666, makedev(1, 5)) == 0
            && ::symlink(device.constData(), at.constData()) == 0;
    }
    case ReadError:
        return ::symlink("/proc/self/mem", at.constData()) == 0;
    case Sparse: {
        QFile f(path);
        // Opening for writing creates or empties the file; resizing then sets its length without
        // writing data.
        return f.open(QIODevice::WriteOnly) && f.resize(bytes);
    }
    case Folder:
        return QDir().mkdir(path);
    }
    return false;
}

QString ioErrorText()
{
    return QString::fromLocal8Bit(strerror(EIO));
}

} // namespace SpecialFile
