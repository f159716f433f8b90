#pragma once
// Things that stand where a file is expected, made by a test: the reader under test
// must refuse each without hanging, without exhausting the memory, and say why.

#include <QString>

namespace SpecialFile {

enum Kind {
    Pipe,          // a FIFO: nobody writes to it, so reading would wait for good
    EndlessDevice, // a zero device (as /dev/zero): reading never ends
    LinkToDevice,  // a link to a zero device

    ReadError,     // a link to /proc/self/mem: it opens, but reading its first page fails (EIO)
    Sparse,        // a regular file of `bytes` that takes no disk space
    Folder,        // a folder
};

// Makes `path` such a thing; false when this system cannot. The devices are nodes of
// the test's own, beside `path`: a reader that wrongly writes back through a link
// replaces that node, never the system's /dev/zero.
bool make(Kind kind, const QString& path, qint64 bytes = 0);

// The reason the system gives for an I/O error, as strerror words it.
QString ioErrorText();

} // namespace SpecialFile
