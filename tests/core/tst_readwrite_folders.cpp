// The data folder, the start-up unpacking of real .tar and .7z archives with the
// system's tar and 7za, and the whiteboard shortcut layer.

#include "readwrite.h"
#include "settingskeys.h"
#include "testsupport.h"
#include "whiteboardshortcut.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs the unpacking code on temporary folders filled with fixture archives and small files
// written on the spot, then checks which files exist and what they hold. The helpers above the
// class read and write files and put values into one of two settings stores. Nothing resets those
// stores or the default data path between tests, so a test that depends on a stored folder sets
// the keys itself before it calls ReadWrite. The unpacking tests mostly pass the folder as an
// argument; only the start-up test lets it come from the settings.
QString fixture(const QString& name)
{
    return TestSupport::sourceDir() + QStringLiteral("/tests/core/fixtures/") + name;
}

// A failed QVERIFY returns from this helper only, not from the test that called it; that is why
// the callers wrap each call in STOP_IF_FAILED.
void writeFile(const QString& path, const QByteArray& content)
{
    // QFile creates the file but no folders, so a path such as docs/sheet.pdf needs its parent
    // made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A missing file and an empty one both read as an empty array. The comparisons below expect text,
// so a missing file still fails them.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// sync() writes the value out, so it does not wait in this object when ReadWrite looks it up next.
void setStoreValue(bool teamStore, const SettingKey& key, const QString& value)
{
    auto store = teamStore ? ZantiSettings::openTeamStore() : ZantiSettings::openStore();
    store->setValue(key.key(), value);
    store->sync();
}

} // namespace

class TestReadWriteFolders : public QObject
{
    Q_OBJECT

private slots:
    void dataPath();
    void unpackFolder_data();
    void unpackFolder();
    void unpackKeepsExistingFiles();
    void unpackRefusesWorkingFolder();
    void startUpUnpacksOnlyTheConfiguredFolder();
    void whiteboardShortcut();
};

void TestReadWriteFolders::dataPath()
{
    // Both places a folder could come from are emptied first; the next two checks need a state
    // with no folder at all.
    setStoreValue(true, ZANTI_TEAM_PATHS_ACTIVITIES, QString());
    ZantiSettings::openStore()->remove(QStringLiteral("paths/Activities"));
    QCOMPARE(ReadWrite::getDataPath(), QString());
    // Without a folder the name comes back as it is, not as /Image.pdf.
    QCOMPARE(ReadWrite::getDataPath(QStringLiteral("Image.pdf")), QStringLiteral("Image.pdf"));

    // A file path goes in and its folder is kept: /srv/class data/run1.xml gives /srv/class data,
    // blank included.
    ReadWrite::setDefaultDataPath(QStringLiteral("/srv/class data/run1.xml"));
    QCOMPARE(ReadWrite::getDataPath(), QStringLiteral("/srv/class data"));
    QCOMPARE(ReadWrite::getActivityPath(), QStringLiteral("/srv/class data"));
    QCOMPARE(ReadWrite::getDataPath(QStringLiteral("Image.pdf")), QStringLiteral("/srv/class data/Image.pdf"));
    // Kept in the second store, not the main one.
    auto main = ZantiSettings::openStore();
    QVERIFY(!main->contains(QStringLiteral("paths/Activities")));
}

void TestReadWriteFolders::unpackFolder_data()
{
    QTest::addColumn<QString>("archive");   // fixture copied in
    QTest::addColumn<QString>("name");      // its name in the folder
    QTest::addColumn<QStringList>("extra"); // other files already there
    QTest::addColumn<bool>("unpacked");
    QTest::addColumn<QStringList>("expect"); // files present afterwards

    QTest::newRow("lone .tar is unpacked with tar, folders kept")
        << "activities.tar" << "activities.tar" << QStringList{} << true
        << QStringList{"lesson1.xml", "docs/sheet.pdf", "activities.tar"};
    // The same sheet that tar leaves in docs/ must land at the top level here.
    QTest::newRow("lone .7z is unpacked with 7za, folders dropped")
        << "activities.7z" << "activities.7z" << QStringList{} << true
        << QStringList{"lesson1.xml", "sheet.pdf", "activities.7z"};
    QTest::newRow("startup.7z goes to 7za by its suffix")
        << "activities.7z" << "startup.7z" << QStringList{} << true << QStringList{"lesson1.xml", "sheet.pdf"};
    // The name still ends in .tar, so the archive has to be opened and lesson1.xml must appear;
    // skipping the file would fail the row.
    QTest::newRow("name that looks like an option is only a file name")
        << "activities.tar" << "--to-command=touch pwned.tar" << QStringList{} << true
        << QStringList{"lesson1.xml"};
    QTest::newRow("folder with a data file is left alone")
        << "activities.7z" << "a.7z" << QStringList{"b.pdf"} << false << QStringList{"a.7z", "b.pdf"};
}

void TestReadWriteFolders::unpackFolder()
{
    QFETCH(QString, archive);
    QFETCH(QString, name);
    QFETCH(QStringList, extra);
    QFETCH(bool, unpacked);
    QFETCH(QStringList, expect);
    QTemporaryDir dir;
    QVERIFY(QFile::copy(fixture(archive), dir.filePath(name)));
    for (const QString& e : extra)
        STOP_IF_FAILED(writeFile(dir.filePath(e), "mine"));

    QString error;
    // False can mean "nothing to do" or "failed". The error text tells them apart, and it has to
    // stay empty in the row that is left alone too.
    QCOMPARE(ReadWrite::unpackIfNeeded(dir.path(), &error), unpacked);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (const QString& e : expect)
        QVERIFY2(QFile::exists(dir.filePath(e)), qPrintable(e));
    QVERIFY(QFile::exists(dir.filePath(name))); // archives are never deleted
    // The injected option would have run "touch pwned.tar" in the folder.
    QVERIFY(!QFile::exists(dir.filePath("pwned.tar")));
    if (!unpacked)
        QVERIFY(!QFile::exists(dir.filePath("lesson1.xml")));
}

void TestReadWriteFolders::unpackKeepsExistingFiles()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(fixture("activities.tar"), dir.filePath("activities.tar")));
    // This file lies in a subfolder. Unlike b.pdf at the top level in the rows above, it does not
    // keep the archive from being unpacked, so the clash with the archive's own docs/sheet.pdf
    // really happens.
    STOP_IF_FAILED(writeFile(dir.filePath("docs/sheet.pdf"), "the teacher's own sheet"));
    QVERIFY(ReadWrite::unpackIfNeeded(dir.path()));
    QCOMPARE(readFile(dir.filePath("docs/sheet.pdf")), QByteArray("the teacher's own sheet"));
    QVERIFY(QFile::exists(dir.filePath("lesson1.xml")));

    // A damaged archive is reported and stays.
    QTemporaryDir bad;
    // A run of 3000 x bytes holds no valid tar header, so tar has to fail on it.
    STOP_IF_FAILED(writeFile(bad.filePath("broken.tar"), QByteArray(3000, 'x')));
    QString error;
    QVERIFY(!ReadWrite::unpackIfNeeded(bad.path(), &error));
    QVERIFY(error.contains(QLatin1String("broken.tar")));
    QVERIFY(QFile::exists(bad.filePath("broken.tar")));
}

void TestReadWriteFolders::unpackRefusesWorkingFolder()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(fixture("activities.tar"), dir.filePath("activities.tar")));
    const QString before = QDir::currentPath();
    // From here an empty path and "." both lead to a folder with an archive ready to unpack, so a
    // wrong acceptance would leave lesson1.xml behind.
    QVERIFY(QDir::setCurrent(dir.path()));
    QString error;
    QVERIFY(!ReadWrite::unpackIfNeeded(QString(), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!ReadWrite::unpackIfNeeded(QStringLiteral("."), &error));
    QDir::setCurrent(before);
    QVERIFY(!QFile::exists(dir.filePath("lesson1.xml")));
}

void TestReadWriteFolders::startUpUnpacksOnlyTheConfiguredFolder()
{
    QTemporaryDir lastFolder, configured;
    QVERIFY(QFile::copy(fixture("activities.tar"), lastFolder.filePath("activities.tar")));
    QVERIFY(QFile::copy(fixture("activities.7z"), configured.filePath("activities.7z")));

    // The folder the user last saved to is not the program's activity folder.
    setStoreValue(true, ZANTI_TEAM_PATHS_ACTIVITIES, lastFolder.path());
    setStoreValue(false, ZANTI_PATHS_ACTIVITIES, QString());
    // Called without a folder, it takes the one under ZANTI_PATHS_ACTIVITIES in the main store.
    // That is empty now, and the team store's folder must not step in for it.
    ReadWrite::unpackIfNeeded();
    QVERIFY(!QFile::exists(lastFolder.filePath("lesson1.xml")));

    setStoreValue(false, ZANTI_PATHS_ACTIVITIES, configured.path());
    ReadWrite::unpackIfNeeded();
    QVERIFY(QFile::exists(configured.filePath("lesson1.xml")));
    QVERIFY(!QFile::exists(lastFolder.filePath("lesson1.xml")));
}

void TestReadWriteFolders::whiteboardShortcut()
{
    // No whiteboard program on Linux: nothing is installed.
    QCOMPARE(WhiteboardShortcut::installFolder(), QString());
    QVERIFY(!WhiteboardShortcut::installIfNeeded());
    ReadWrite::CheckAndInstallMimio();

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("whiteboard/apps"));
    // Only the second source exists at first, so installInto has to pass over the missing
    // app32.mmf and copy app64.mmf.
    STOP_IF_FAILED(writeFile(dir.filePath("app64.mmf"), "shortcut 64"));
    const QString folder = dir.filePath("whiteboard") + QLatin1Char('/');
    const QStringList sources{dir.filePath("app32.mmf"), dir.filePath("app64.mmf")};
    QVERIFY(WhiteboardShortcut::installInto(folder, sources));
    QCOMPARE(readFile(folder + "apps/app_zantiscope.mmf"), QByteArray("shortcut 64"));
    // Now the first source exists as well and would be chosen, were the target not already there.
    STOP_IF_FAILED(writeFile(dir.filePath("app32.mmf"), "shortcut 32"));
    QVERIFY(!WhiteboardShortcut::installInto(folder, sources)); // present: nothing copied
    QCOMPARE(readFile(folder + "apps/app_zantiscope.mmf"), QByteArray("shortcut 64"));
}

// The Q_OBJECT class is defined in this .cpp, so its moc file has to be included here as well.
QTEST_MAIN(TestReadWriteFolders)
#include "tst_readwrite_folders.moc"
