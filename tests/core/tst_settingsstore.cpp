// The settings store when its file is not a file: a pipe or a device in its place
// would block the start for good or never end. Such a file is left out with a log
// line: the defaults hold, nothing is stored, and a save says it failed.

#include "settingskeys.h"
#include "specialfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>

#include <sys/stat.h>

namespace {

QStringList warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        warnings << text;
}

QString configDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString ownFile()
{
    return configDir() + "/Zantiworks/Quadrix.conf";
}

QString organisationFile()
{
    return configDir() + "/Zantiworks.conf";
}

void removeStore()
{
    QDir(configDir() + "/Zantiworks").removeRecursively();
    QFile::remove(organisationFile());
}

bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        removeStore();
        warnings.clear();
    }
    void cleanupTestCase() { removeStore(); }
    void ownFileThatIsNoFile_data();
    void ownFileThatIsNoFile();
    void badSharedFileKeepsTheOwnOne();
};

void TestSettingsStore::ownFileThatIsNoFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("pipe in the place of the settings file") << int(SpecialFile::Pipe) << "a pipe";
    QTest::newRow("link to a zero device as the settings file") << int(SpecialFile::LinkToDevice) << "a device";
    QTest::newRow("settings file of 2 MB") << int(SpecialFile::Sparse) << "larger than";
}

void TestSettingsStore::ownFileThatIsNoFile()
{
    QFETCH(int, kind);
    QFETCH(QString, reason);
    QVERIFY(QDir().mkpath(configDir() + "/Zantiworks"));
    QVERIFY(SpecialFile::make(SpecialFile::Kind(kind), ownFile(), qint64(2) << 20));
    const QFileInfo before(ownFile());

    qInstallMessageHandler(collectWarnings);
    for (int pass = 0; pass < 2; ++pass) {
        auto s = ZantiSettings::openStore();
        QCOMPARE(ZantiSettings::readString(*s, ZANTI_LANGUAGE), QString("def"));
        QCOMPARE(ZantiSettings::numDefinedLoggers(*s), 4);
        ZantiSettings::write(*s, ZANTI_LANGUAGE, "fr");
        s->sync();
        QCOMPARE(s->status(), QSettings::AccessError);
    }
    qInstallMessageHandler(nullptr);
    // One line per run, however often the store is opened.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(ownFile()) && warnings.first().contains(reason), qPrintable(warnings.first()));

    // The thing in its place is left as it was, and so is what a link points to.
    const QFileInfo after(ownFile());
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(after.size(), before.size());
    if (after.isSymLink()) {
        struct stat target;
        QCOMPARE(::stat(QFile::encodeName(after.symLinkTarget()).constData(), &target), 0);
        QVERIFY(S_ISCHR(target.st_mode));
    }
}

// A pipe as the organisation's shared file: the program's own file is still read.
void TestSettingsStore::badSharedFileKeepsTheOwnOne()
{
    QVERIFY(writeText(ownFile(), "[General]\nlanguage=fr\n"));
    QVERIFY(SpecialFile::make(SpecialFile::Pipe, organisationFile()));
    qInstallMessageHandler(collectWarnings);
    auto s = ZantiSettings::openStore();
    qInstallMessageHandler(nullptr);
    QCOMPARE(ZantiSettings::readString(*s, ZANTI_LANGUAGE), QString("fr"));
    ZantiSettings::write(*s, ZANTI_CREW_NUM_DEFINED, 3);
    s->sync();
    QCOMPARE(s->status(), QSettings::NoError);
    QCOMPARE(ZantiSettings::numDefinedLoggers(*ZantiSettings::openStore()), 3);
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().contains(organisationFile()));
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
