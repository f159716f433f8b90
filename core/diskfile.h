#pragma once
// Whole files on disk, read and written the one safe way.
//
// Reading takes only regular files (a link to one counts): a pipe would never end or
// never begin, a device such as /dev/zero never ends. It reads within a bound, so a
// file that grows while it is read cannot exhaust the memory either.
//
// Writing goes to a temporary file beside the target that replaces it only when every
// write, the flush and the sync to the disk succeeded; a full disk or any other failure
// leaves the old file byte for byte.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

class DiskFile
{
    Q_DECLARE_TR_FUNCTIONS(DiskFile)

public:
    DiskFile() = delete;

    // Reads the whole of `path` when it is a regular file of at most `maxBytes`. On
    // failure `error` gets a sentence that names the file once and says why ("Could not
    // read /x/a.xml: Input/output error"), and `bytes` is left as it was.
    static bool readRegular(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error);

    // A regular file read a piece at a time, within the same bound as readRegular()
    // holds for what is read in all.
    class Reader
    {
    public:
        Reader() = default;
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        ~Reader();

        // False, with the sentence in `error`, when `path` is no regular file of at most
        // `maxBytes` or cannot be opened.
        bool open(const QString& path, qint64 maxBytes, QString* error);
        // Appends up to `max` bytes of the file to `to` (one read of the system): their
        // count, 0 at the end of the file, -1 on failure with the sentence in `error`
        // (`to` is then as it was).
        qint64 readMore(QByteArray* to, qint64 max, QString* error);
        // The file's size when it was opened: a hint only, as a file may grow.
        qint64 sizeHint() const { return size; }

    private:
        QString path;
        qint64 maxBytes = 0;
        qint64 have = 0;
        qint64 size = 0;
#ifdef Q_OS_UNIX
        int fd = -1;
#else
        class QFile* file = nullptr;
#endif
    };

    // Why `path` cannot be read as a regular file of at most `maxBytes` without opening
    // it; empty when it can, or when there is no such file.
    static QString unusableReason(const QString& path, qint64 maxBytes);

    // Replaces `path` with `bytes`; never a pipe or a device in its place. On failure
    // `reason` gets the system's reason alone ("No space left on device"), for the
    // caller's sentence.
    static bool writeAll(const QString& path, const QByteArray& bytes, QString* reason);
};
