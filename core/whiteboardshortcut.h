#pragma once
// The program's shortcut in the classroom whiteboard program (MimioStudio), installed
// at start-up. The whiteboard program exists only on Windows, where its install
// folder is a registry value; this layer is the one place that knows how to find it.

#include <QString>
#include <QStringList>

class WhiteboardShortcut
{
public:
    WhiteboardShortcut() = delete;

    // The whiteboard program's install folder, ending with a folder separator; empty
    // when the program is not installed (always on Linux, with the reason logged).
    static QString installFolder();
    // The program's own shortcut files, in the order they are tried.
    static QStringList sourceFiles();

    // Copies the shortcut when the whiteboard program is installed and lacks it.
    // True when a file was copied.
    static bool installIfNeeded();
    // The copy itself: the first of `sources` that exists goes to
    // "<installFolder>apps/app_zantiscope.mmf" unless that file exists already.
    static bool installInto(const QString& installFolder, const QStringList& sources);
};
