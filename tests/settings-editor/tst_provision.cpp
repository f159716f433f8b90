// The install program zanti-provision as build.sh runs it, against a settings file of
// the test's own: the passwords given in its environment are stored as salted hashes
// (checked with Python's hashlib), and a run without them (the plain `build.sh run`)
// leaves the stored ones exactly as they were.

#include "settingskeys.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// zanti-provision on `file` with the given passwords in its environment (an empty one
// is left out); its exit code.
int provision(const QStringList& args, const QString& password, const QString& propass, QByteArray* err = nullptr)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("ZS_FIRMWARE_PASSWORD");
    env.remove("ZS_FIRMWARE_PROPASS");
    if (!password.isEmpty())
        env.insert("ZS_FIRMWARE_PASSWORD", password);
    if (!propass.isEmpty())
        env.insert("ZS_FIRMWARE_PROPASS", propass);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(TestSupport::builtProgram("settings-editor/zanti-provision"), args);
    if (!p.waitForFinished(60000))
        return -1;
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

class TestProvision : public QObject
{
    Q_OBJECT

private slots:
    void storedPasswordsSurviveARunWithout();
    void usage();
};

void TestProvision::storedPasswordsSurviveARunWithout()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("etc/xdg/Zantiworks/Quadrix.conf");
    const QString pass = ZANTI_FIRMWARE_PASSWORD.key();
    const QString pro = ZANTI_FIRMWARE_PROPASS.key();

    // ZS_FIRMWARE_PASSWORD=1234 ZS_FIRMWARE_PROPASS=abc123 bash scripts/build.sh run
    QCOMPARE(provision({file}, "1234", "abc123"), 0);
    const auto first = TestSupport::readIniWithPython(file);
    QVERIFY2(TestSupport::isPasswordHashOf(first.value(pass), "1234"), qPrintable(first.value(pass)));
    QVERIFY2(TestSupport::isPasswordHashOf(first.value(pro), "abc123"), qPrintable(first.value(pro)));
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    raw.close();
    QVERIFY(!text.contains("1234") && !text.contains("abc123"));

    // bash scripts/build.sh run: nothing given, nothing changed.
    QByteArray err;
    QCOMPARE(provision({file}, QString(), QString(), &err), 0);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QCOMPARE(raw.readAll(), text);
    raw.close();
    QVERIFY2(err.contains("left as it is"), err.constData());

    // Only the diagnostic password anew: the other one stays.
    QCOMPARE(provision({file}, QString(), "zyx987"), 0);
    const auto third = TestSupport::readIniWithPython(file);
    QCOMPARE(third.value(pass), first.value(pass));
    QVERIFY(TestSupport::isPasswordHashOf(third.value(pro), "zyx987"));
}

void TestProvision::usage()
{
    QByteArray err;
    QCOMPARE(provision({}, "1234", "abc123", &err), 2);
    QVERIFY(err.startsWith("usage:"));
}

QTEST_GUILESS_MAIN(TestProvision)
#include "tst_provision.moc"
