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
#include <QElapsedTimer>
#include <QtTest>

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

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

// zanti-provision on a terminal of its own (a kernel pseudo-terminal), with neither
// password variable set: what it writes there, and keys typed as a user types them.
struct TerminalRun
{
    pid_t pid = -1;
    int master = -1;
    QByteArray screen;

    explicit TerminalRun(const QStringList& args)
    {
        const QByteArray program = TestSupport::builtProgram("settings-editor/zanti-provision").toLocal8Bit();
        QList<QByteArray> argv{program};
        for (const QString& a : args)
            argv << a.toLocal8Bit();
        pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            ::unsetenv("ZS_FIRMWARE_PASSWORD");
            ::unsetenv("ZS_FIRMWARE_PROPASS");
            std::vector<char*> raw;
            for (QByteArray& a : argv)
                raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
    }
    ~TerminalRun()
    {
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (master >= 0)
            ::close(master);
    }
    // Reads what the program shows until `text` appears after `from`.
    bool waitFor(const QByteArray& text, int from, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (screen.indexOf(text, from) < 0) {
            pollfd p{master, POLLIN, 0};
            if (t.elapsed() > ms || ::poll(&p, 1, 200) < 0)
                return false;
            if (p.revents & POLLIN) {
                char buffer[512];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0)
                    screen.append(buffer, int(n));
            } else if (p.revents & (POLLHUP | POLLERR)) {
                return screen.indexOf(text, from) >= 0;
            }
        }
        return true;
    }
    void type(const QByteArray& line) { QCOMPARE(::write(master, line.constData(), size_t(line.size())), ssize_t(line.size())); }
    // Its exit code once it ended, after reading the rest of what it showed.
    int finish()
    {
        waitFor("\x01never", 0, 3000);
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

} // namespace

class TestProvision : public QObject
{
    Q_OBJECT

private slots:
    void storedPasswordsSurviveARunWithout();
    void asksOnTheTerminalWithoutEcho();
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

// As root runs `bash scripts/build.sh run` on a terminal: the passwords are asked
// for, never shown, asked twice, and reach neither the screen nor a command line.
void TestProvision::asksOnTheTerminalWithoutEcho()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("etc/xdg/Zantiworks/Quadrix.conf");
    const QString pass = ZANTI_FIRMWARE_PASSWORD.key();
    const QString pro = ZANTI_FIRMWARE_PROPASS.key();
    {
        TerminalRun run({file});
        QVERIFY(run.pid > 0);
        QVERIFY2(run.waitFor("Firmware password, four digits (Enter keeps the stored one): ", 0), run.screen);
        int mark = run.screen.size();
        run.type("1234\n");
        QVERIFY2(run.waitFor("The same again: ", mark), run.screen);
        mark = run.screen.size();
        run.type("1243\n");
        // Mistyped once: asked again.
        QVERIFY2(run.waitFor("The two entries differ; once more.", mark), run.screen);
        QVERIFY2(run.waitFor("Firmware password, four digits", mark), run.screen);
        mark = run.screen.size();
        run.type("1234\n");
        QVERIFY2(run.waitFor("The same again: ", mark), run.screen);
        mark = run.screen.size();
        run.type("1234\n");
        QVERIFY2(run.waitFor("Diagnostic password, six lower-case letters or digits", mark), run.screen);
        run.type("\n");  // none: the stored one (none yet) stays
        QCOMPARE(run.finish(), 0);
        QVERIFY2(!run.screen.contains("1234") && !run.screen.contains("1243"), run.screen);
    }
    const auto first = TestSupport::readIniWithPython(file);
    QVERIFY2(TestSupport::isPasswordHashOf(first.value(pass), "1234"), qPrintable(first.value(pass)));
    QVERIFY(!first.contains(pro));

    // build.sh run asks only for what is not stored yet.
    {
        TerminalRun run({"--if-unset", file});
        QVERIFY(run.pid > 0);
        QVERIFY2(run.waitFor("Diagnostic password, six lower-case letters or digits", 0), run.screen);
        QVERIFY2(!run.screen.contains("Firmware password"), run.screen);
        int mark = run.screen.size();
        run.type("abc123\n");
        QVERIFY2(run.waitFor("The same again: ", mark), run.screen);
        run.type("abc123\n");
        QCOMPARE(run.finish(), 0);
        QVERIFY2(!run.screen.contains("abc123"), run.screen);
    }
    const auto second = TestSupport::readIniWithPython(file);
    QCOMPARE(second.value(pass), first.value(pass));
    QVERIFY2(TestSupport::isPasswordHashOf(second.value(pro), "abc123"), qPrintable(second.value(pro)));

    // Both stored: nothing to ask.
    {
        TerminalRun run({"--if-unset", file});
        QCOMPARE(run.finish(), 0);
        QVERIFY2(!run.screen.contains("password,"), run.screen);
    }
    QCOMPARE(TestSupport::readIniWithPython(file), second);
}

void TestProvision::usage()
{
    QByteArray err;
    QCOMPARE(provision({}, "1234", "abc123", &err), 2);
    QVERIFY(err.startsWith("usage:"));
}

QTEST_GUILESS_MAIN(TestProvision)
#include "tst_provision.moc"
