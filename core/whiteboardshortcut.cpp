// Linux: no whiteboard program. Its install folder is a value under
// HKEY_LOCAL_MACHINE\SOFTWARE\mimio\Merlot (or the Wow6432Node mirror), which has no
// counterpart here, so the shortcut is never installed.

#include "whiteboardshortcut.h"

#include <QDebug>
#include <QDir>
#include <QFile>

QString WhiteboardShortcut::installFolder()
{
    qDebug() << "WhiteboardShortcut: MimioStudio runs only on Windows (its install folder is a registry"
                " value); no shortcut is installed on this system";
    return QString();
}

QStringList WhiteboardShortcut::sourceFiles()
{
    return {};
}

bool WhiteboardShortcut::installIfNeeded()
{
    const QString folder = installFolder();
    if (folder.isEmpty())
        return false;
    return installInto(folder, sourceFiles());
}

bool WhiteboardShortcut::installInto(const QString& folder, const QStringList& sources)
{
    if (folder.isEmpty())
        return false;
    const QString target = folder + QStringLiteral("apps/app_zantiscope.mmf");
    if (QFile::exists(target))
        return false;
    for (const QString& source : sources) {
        if (!QFile::exists(source))
            continue;
        // QFile::copy never replaces an existing file.
        if (QFile::copy(source, target)) {
            qDebug() << "WhiteboardShortcut: installed" << QDir::toNativeSeparators(target);
            return true;
        }
        qWarning() << "WhiteboardShortcut: could not copy" << source << "to" << target;
    }
    return false;
}
