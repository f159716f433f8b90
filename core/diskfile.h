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

    // Why `path` cannot be read as a regular file of at most `maxBytes` without opening
    // it; empty when it can, or when there is no such file.
    static QString unusableReason(const QString& path, qint64 maxBytes);

    // Replaces `path` with `bytes`; never a pipe or a device in its place. On failure
    // `reason` gets the system's reason alone ("No space left on device"), for the
    // caller's sentence.
    static bool writeAll(const QString& path, const QByteArray& bytes, QString* reason);
};
