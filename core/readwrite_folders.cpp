// The data folder and the start-up unpacking of the archived activity folder.

#include "readwrite.h"

#include "settingskeys.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The unpackers get this long to start and again to finish; start-up waits for them.
constexpr int UnpackTimeoutMs = 30000;

} // namespace

// Joins a file name to the stored activity folder: folder "/data" and file "run.csv" give
// "/data/run.csv". An empty name returns the folder alone.
QString ReadWrite::getDataPath(const QString& file)
{
    auto store = ZantiSettings::openTeamStore();
    const QString folder = ZantiSettings::readString(*store, ZANTI_TEAM_PATHS_ACTIVITIES);
    if (file.isEmpty())
        return folder;
    // With no folder stored the name comes back unchanged, so a relative name then resolves
    // against the working folder.
    if (folder.isEmpty())
        return file;
    // absolutePath() gives no trailing slash except for a root such as "/", where adding another
    // would double it.
    return folder.endsWith(QLatin1Char('/')) ? folder + file : folder + QLatin1Char('/') + file;
}

QString ReadWrite::getActivityPath()
{
    auto store = ZantiSettings::openTeamStore();
    return ZantiSettings::readString(*store, ZANTI_TEAM_PATHS_ACTIVITIES);
}

// Takes the path of a file and stores its folder: "/data/run.csv" stores "/data". A folder passed
// without a trailing slash would store its parent instead.
void ReadWrite::setDefaultDataPath(const QString& fullpath)
{
    if (fullpath.isEmpty())
        return;
    const QString folder = QFileInfo(QDir::fromNativeSeparators(fullpath)).absolutePath();
    auto store = ZantiSettings::openTeamStore();
    ZantiSettings::write(*store, ZANTI_TEAM_PATHS_ACTIVITIES, folder);
    store->sync();
}

void ReadWrite::unpackIfNeeded()
{
    // Only the activity folder the installation configured is unpacked, never the
    // folder a user last saved to, nor the working folder.
    auto store = ZantiSettings::openStore();
    const QString folder = ZantiSettings::readString(*store, ZANTI_PATHS_ACTIVITIES);
    if (folder.isEmpty()) {
        qDebug() << "ReadWrite::unpackIfNeeded: no activity folder configured, nothing to unpack";
        return;
    }
    QString error;
    // A false result with an empty error means there was nothing to do, which is not worth a
    // warning.
    if (!unpackIfNeeded(folder, &error) && !error.isEmpty())
        qWarning().noquote() << "ReadWrite::unpackIfNeeded:" << error;
}

// Returns true when this call unpacked an archive. False with error left untouched means nothing
// needed unpacking; false with error set means a failure. It blocks the caller until the tool ends
// or a timeout passes.
bool ReadWrite::unpackIfNeeded(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        qWarning().noquote() << "ReadWrite::unpackIfNeeded:" << why;
        return false;
    };
    // A relative path would depend on the working folder of the moment, so it is refused before
    // anything is looked up.
    if (path.isEmpty() || QDir::isRelativePath(path))
        return fail(tr("The activity folder \"%1\" is not a full folder path; nothing was unpacked.").arg(path));
    const QDir dir(path);
    if (!dir.exists())
        return fail(tr("The activity folder %1 does not exist.").arg(path));

    const QDir::Filters plainFiles = QDir::Files | QDir::NoDotAndDotDot;
    const QDir::SortFlags byName = QDir::Name | QDir::IgnoreCase;
    const QStringList archives = dir.entryList({QStringLiteral("*.tar"), QStringLiteral("*.7z")}, plainFiles, byName);
    const QStringList dataFiles = dir.entryList({QStringLiteral("*.pdf"), QStringLiteral("*.xml")}, plainFiles, byName);
    // The archive stays in the folder afterwards, so a PDF or XML file beside it is the sign that
    // it was unpacked already. Without this test each start would unpack again.
    if (archives.isEmpty() || !dataFiles.isEmpty())
        return false;

    // One archive is handled per call, the first by name: "a.7z" goes before "b.tar".
    const QString archive = archives.first();
    const bool isTar = archive.endsWith(QLatin1String(".tar"), Qt::CaseInsensitive);
    const QString tool = QStandardPaths::findExecutable(isTar ? QStringLiteral("tar") : QStringLiteral("7za"));
    if (tool.isEmpty())
        return fail(tr("%1 cannot be unpacked: the program %2 is not installed.")
                        .arg(archive, isTar ? QStringLiteral("tar") : QStringLiteral("7za")));

    // "./" keeps a name that starts with "-" from being read as an option. Files
    // already in the folder are kept, never overwritten.
    const QString member = QStringLiteral("./") + archive;
    // tar recreates the folders stored in the archive, while "e" makes 7za drop them and put each
    // file straight into the activity folder. "-aos" skips existing files, as "--skip-old-files"
    // does for tar.
    const QStringList args = isTar
        ? QStringList{QStringLiteral("-x"), QStringLiteral("-v"), QStringLiteral("--skip-old-files"),
                      QStringLiteral("--no-same-owner"), QStringLiteral("-f"), member}
        : QStringList{QStringLiteral("e"), QStringLiteral("-aos"), QStringLiteral("-y"), member};

    QProcess process;
    // The archive is passed as a relative name and the files land in the current folder, so both
    // depend on this line.
    process.setWorkingDirectory(dir.absolutePath());
    process.setProcessChannelMode(QProcess::MergedChannels);
    // 7za asks on its standard input when in doubt; it gets an empty one.
    process.setStandardInputFile(QProcess::nullDevice());
    qDebug() << "ReadWrite::unpackIfNeeded:" << tool << args << "in" << dir.absolutePath();
    process.start(tool, args);
    if (!process.waitForStarted(UnpackTimeoutMs))
        return fail(tr("%1 could not be started: %2").arg(tool, process.errorString()));
    const bool finished = process.waitForFinished(UnpackTimeoutMs);
    // Read before the timeout is handled, so that the log also shows how far a stopped tool got.
    const QByteArray output = process.readAll();
    if (!output.isEmpty())
        qDebug().noquote() << QString::fromLocal8Bit(output);
    if (!finished) {
        process.kill();
        // kill() does not wait; this gives the process time to end before the QProcess object is
        // destroyed.
        process.waitForFinished(5000);
        return fail(tr("Unpacking %1 took longer than %2 seconds and was stopped.")
                        .arg(archive)
                        .arg(UnpackTimeoutMs / 1000));
    }
    // The exit code means something after a normal exit, so a crash is tested separately.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail(tr("Unpacking %1 failed (exit code %2).").arg(archive).arg(process.exitCode()));
    qDebug() << "ReadWrite::unpackIfNeeded: unpacked" << archive << "(the archive is kept)";
    return true;
}
