#pragma once
// A disk of a few kilobytes for one test: a tmpfs mounted on a temporary folder and
// unmounted again by the destructor. Filled up, it makes writes fail the way a full
// disk makes them fail. Mounting needs root (tests run as root); where it is not
// allowed, `whyNot()` says why and the test skips.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TinyDisk
{
public:
    explicit TinyDisk(int kilobytes = 32);
    ~TinyDisk();
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;

    bool isMounted() const { return mounted; }
    QString whyNot() const { return reason; }
    QString path() const { return dir.path(); }
    QString filePath(const QString& name) const { return dir.filePath(name); }

    // Fills the disk with a file of its own until only `freeBytes` (whole pages) are left.
    bool fill(qint64 freeBytes);
    qint64 freeBytes() const;
    // The files on the disk besides the filling, sorted.
    QStringList files() const;

private:
    QTemporaryDir dir;
    bool mounted = false;
    QString reason;
};
