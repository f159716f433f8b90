// The real Zantitune program on an X server: it finds its translations in the
// working directory or one folder up, and closing its window ends it with exit
// code 0 without writing the store.

#include "testsupport.h"
#include "xserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QString lrelease()
{
    QString p = QStandardPaths::findExecutable("lrelease");
    if (p.isEmpty())
        p = QStandardPaths::findExecutable("lrelease", {"/usr/lib/qt5/bin", "/usr/lib/x86_64-linux-gnu/qt5/bin"});
    return p;
}

} // namespace

class TestZantituneBinary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void closingEndsWithExitCodeZero_data();
    void closingEndsWithExitCodeZero();

private:
    std::unique_ptr<XServer> x;
};

void TestZantituneBinary::initTestCase()
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        QSKIP("Xvfb is not installed");
    QVERIFY(QFile::exists(TestSupport::builtProgram("settings-editor/Zantitune")));
}

// A fresh X server per case: the windows of a program that just ended may
// linger on the old server for a moment and carry the same title.
void TestZantituneBinary::init()
{
    x = std::make_unique<XServer>();
    QVERIFY2(x->start("1024x768x24"), "Xvfb did not report its display");
}

void TestZantituneBinary::cleanup()
{
    x.reset();
}

void TestZantituneBinary::closingEndsWithExitCodeZero_data()
{
    QTest::addColumn<QString>("language");     // stored "language", empty: none stored
    QTest::addColumn<QString>("qmFolder");     // where the translation lies: "run", "parent" or none
    QTest::addColumn<QString>("systemLocale");
    QTest::addColumn<QString>("title");

    QTest::newRow("no store, no translation") << "" << "" << "C" << "Zantitune";
    QTest::newRow("translation in the working directory") << "fr" << "run" << "C" << "Zantitune FR";
    QTest::newRow("translation one folder up") << "pt-br" << "parent" << "C" << "Zantitune FR";
    QTest::newRow("translation of another language is not used") << "de" << "run" << "C" << "Zantitune";
    QTest::newRow("def takes the system locale's first two letters")
        << "def" << "run" << "fr_FR.UTF-8" << "Zantitune FR";
}

void TestZantituneBinary::closingEndsWithExitCodeZero()
{
    QFETCH(QString, language);
    QFETCH(QString, qmFolder);
    QFETCH(QString, systemLocale);
    QFETCH(QString, title);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("parent/run"));
    const QString runDir = dir.filePath("parent/run");
    const QString config = dir.filePath("config");
    const QString storeFile = config + "/Zantiworks/Quadrix.conf";
    if (!language.isEmpty()) {
        QVERIFY(QDir().mkpath(config + "/Zantiworks"));
        QFile f(storeFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[General]\nlanguage=" + language.toUtf8() + "\n");
    }
    if (!qmFolder.isEmpty()) {
        if (lrelease().isEmpty())
            QSKIP("lrelease is not installed");
        const QString ts = dir.filePath("zantitune.ts");
        QFile f(ts);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n"
                "<context><name>MainWindow</name><message><source>Zantitune</source>"
                "<translation>Zantitune FR</translation></message></context></TS>\n");
        f.close();
        const QString qm = dir.filePath(qmFolder == "run" ? "parent/run" : "parent") + "/zantitune_"
                           + (language == "de" || language == "def" ? QString("fr") : language) + ".qm";
        QCOMPARE(TestSupport::runProgram(lrelease(), {ts, "-qm", qm}), 0);
    }
    QFile before(storeFile);
    const QByteArray stored = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
    before.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("DISPLAY", x->display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    // The editor draws no GL: without the GL integration no GL driver is loaded, whose
    // process-wide allocations the leak checker of a sanitizer build cannot trace.
    env.insert("QT_XCB_GL_INTEGRATION", "none");
    env.insert("LANG", systemLocale);
    env.insert("LC_ALL", systemLocale);
    QProcess tune;
    tune.setProcessEnvironment(env);
    tune.setWorkingDirectory(runDir);
    tune.start(TestSupport::builtProgram("settings-editor/Zantitune"), QStringList());
    QVERIFY(tune.waitForStarted());

    QString error;
    const bool closed = x->closeWindow(title, 90000, &error);
    if (!closed) {
        tune.kill();
        tune.waitForFinished();
    }
    QVERIFY2(closed, qPrintable(error));

    QVERIFY(tune.waitForFinished(60000));
    QCOMPARE(tune.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tune.exitCode(), 0);
    QCOMPARE(QFile::exists(storeFile), !language.isEmpty());
    QFile after(storeFile);
    QCOMPARE(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), stored);
}

QTEST_GUILESS_MAIN(TestZantituneBinary)
#include "tst_zantitunebinary.moc"
