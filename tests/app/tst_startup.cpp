#include "settingskeys.h"
#include "specialfile.h"
#include "startup.h"
#include "testsupport.h"
#include "xserver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

// Starts the real program in a folder of its own with a settings folder of its
// own, and stops it when the test is done with it.
class ProgramRun
{
public:
    // `staleLog`: a log.txt of an earlier run, in the folder before the start.
    // `settingsKind`: a SpecialFile kind that stands in the settings file's place.
    ProgramRun(bool logging, const QStringList& args, const QByteArray& staleLog = QByteArray(),
               int settingsKind = -1, const QProcessEnvironment& extra = QProcessEnvironment())
    {
        QDir(work.path()).mkpath("config/Zantiworks");
        if (settingsKind >= 0)
            SpecialFile::make(SpecialFile::Kind(settingsKind), confPath());
        if (logging) {
            QSettings conf(confPath(), QSettings::IniFormat);
            conf.setValue("logging", true);
            conf.sync();
        }
        if (!staleLog.isEmpty()) {
            QFile stale(logPath());
            if (stale.open(QIODevice::WriteOnly))
                stale.write(staleLog);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", work.path() + "/config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove(Startup::DEBUG_SWITCH);
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(work.path());
        process.start(TestSupport::builtProgram("app/Zantiscope"), args);
        process.waitForStarted(10000);
    }
    ~ProgramRun() { stop(); }
    void stop()
    {
        // terminate() on a process that never started would signal our own group.
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QString confPath() const { return work.path() + "/config/Zantiworks/Quadrix.conf"; }
    QString logPath() const { return work.path() + "/log.txt"; }
    QString conf(const QString& key) const
    {
        QSettings conf(confPath(), QSettings::IniFormat);
        return conf.value(key).toString();
    }
    // The program's start-up (its web engine among other things) takes minutes on a
    // busy machine: the waits below allow for that and end early when it ends.
    static constexpr int STARTUP_MS = 180000;

    // Waits until the main window is built: the program then clears "Zantidash".
    bool waitUntilBuilt()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < STARTUP_MS) {
            if (conf("Zantidash") == "false")
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(50);
        }
        return false;
    }

    QString log() const
    {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Waits for a line of the program's error output (where its messages go without
    // a log) that contains `text`.
    bool waitForMessage(const QString& text, QString* line = nullptr)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < STARTUP_MS) {
            errorOutput += QString::fromLocal8Bit(process.readAllStandardError());
            for (const QString& l : errorOutput.split('\n')) {
                if (l.contains(text)) {
                    if (line)
                        *line = l;
                    return true;
                }
            }
            if (process.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(50);
        }
        return false;
    }

    QTemporaryDir work;
    QProcess process;
    QString errorOutput;
};

static bool hasLine(const QStringList& lines, const QString& pattern)
{
    const QRegularExpression re(pattern);
    for (const QString& line : lines)
        if (re.match(line).hasMatch())
            return true;
    return false;
}

class tst_Startup : public QObject
{
    Q_OBJECT
private slots:
    void localeCode_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("code");
        QTest::newRow("system zh_CN is simplified Chinese") << "def" << "zh_CN" << "zh-cn";
        QTest::newRow("system zh_TW is traditional Chinese") << "def" << "zh_TW" << "zh-tw";
        QTest::newRow("system es is Mexican Spanish") << "def" << "es" << "es-mx";
        QTest::newRow("system es_ES is Mexican Spanish") << "def" << "es_ES" << "es-mx";
        QTest::newRow("system pt_BR is Brazilian") << "def" << "pt_BR" << "pt-br";
        QTest::newRow("system de_DE gives de") << "def" << "de_DE" << "de";
        QTest::newRow("system C gives C") << "def" << "C" << "C";
        QTest::newRow("stored pt becomes pt-br") << "pt" << "en_US" << "pt-br";
        QTest::newRow("stored es becomes es-mx") << "es" << "en_US" << "es-mx";
        QTest::newRow("stored fr stays") << "fr" << "de_DE" << "fr";
        QTest::newRow("stored zh-cn stays") << "zh-cn" << "en_US" << "zh-cn";
        QTest::newRow("DEF is not the default word") << "DEF" << "de_DE" << "DEF";
    }
    void localeCode()
    {
        QFETCH(QString, language);
        QFETCH(QString, system);
        QTEST(Startup::localeCode(language, system), "code");
    }

    void classifyArgument_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<int>("kind");
        QTest::newRow("capital .XML is a file") << "/tmp/RUN.XML" << int(Startup::ARG_EXPERIMENT_FILE);
        QTest::newRow(".xml anywhere is a file") << "a.xml.bak" << int(Startup::ARG_EXPERIMENT_FILE);
        QTest::newRow("file wins over meter") << "meter.xml" << int(Startup::ARG_EXPERIMENT_FILE);
        QTest::newRow("TARN is the junior edition") << "TARN" << int(Startup::ARG_JUNIOR);
        QTest::newRow("tarn wins over meter") << "tarnmeter" << int(Startup::ARG_JUNIOR);
        QTest::newRow("meter") << "Meter" << int(Startup::ARG_METER);
        QTest::newRow("anything else") << "hello" << int(Startup::ARG_NONE);
    }
    void classifyArgument()
    {
        QFETCH(QString, arg);
        QTEST(int(Startup::classifyArgument(arg)), "kind");
    }

    void logLines_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("debug") << int(QtDebugMsg) << "^Debug\\(\\d\\d:\\d\\d:\\d\\d\\): hi$";
        QTest::newRow("warning") << int(QtWarningMsg) << "^Warning:hi$";
        QTest::newRow("critical") << int(QtCriticalMsg) << "^Critical:hi$";
        QTest::newRow("fatal") << int(QtFatalMsg) << "^Fatal:hi$";
        QTest::newRow("info writes nothing") << int(QtInfoMsg) << "^$";
    }
    void logLines()
    {
        QFETCH(int, type);
        QFETCH(QString, pattern);
        const QString line = Startup::logLine(QtMsgType(type), "hi");
        QVERIFY2(QRegularExpression(pattern).match(line).hasMatch(), qPrintable(line));
    }

    void argumentSettings_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("version");
        QTest::newRow("no argument") << QStringList() << "";
        QTest::newRow("TARN selects the junior edition") << QStringList{"TARN"} << "Zantisprout";
        QTest::newRow("meter is for this run only") << QStringList{"meter"} << "";
        QTest::newRow("only the first argument counts") << QStringList{"x", "tarn"} << "";
    }
    void argumentSettings()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, version);
        ProgramRun run(false, args);
        QVERIFY(run.waitUntilBuilt());
        QCOMPARE(run.conf("version"), version);
        QCOMPARE(run.conf("Zantidash"), QString("false"));
        QVERIFY2(!QFile::exists(run.logPath()), "no log without \"logging\"");
    }

    void writesLogWhenLoggingIsOn()
    {
        ProgramRun run(true, {"/nonexistent/lesson.XML"});
        QVERIFY(run.waitUntilBuilt());
        QFile log(run.logPath());
        QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(!lines.isEmpty(), "log.txt is empty");
        // "Hello" is logged before the handler is installed.
        QVERIFY(!lines.join('\n').contains("Hello"));
        QRegularExpression debugLine("^Debug\\(\\d\\d:\\d\\d:\\d\\d\\): ");
        for (const QString& line : lines)
            QVERIFY2(debugLine.match(line).hasMatch() || line.startsWith("Warning:") ||
                         line.startsWith("Critical:"),
                     qPrintable(line));
        const QString dashes(56, '-');
        QVERIFY(hasLine(lines, "^Debug\\(.*\\): " + dashes + "$"));
        QVERIFY(hasLine(lines, "^Debug\\(.*\\): locale = "));
        QVERIFY(hasLine(lines, "^Debug\\(.*\\): argfile is set to: /nonexistent/lesson.XML$"));
    }

    // The terminal shows warnings and errors; the debug lines that "log.txt" keeps
    // reach it only with the debug switch.
    void terminalShowsDebugLinesOnRequest_data()
    {
        QTest::addColumn<QString>("debugSwitch");
        QTest::addColumn<bool>("shown");
        QTest::newRow("plain start: a quiet terminal") << QString() << false;
        QTest::newRow("switch 0: a quiet terminal") << "0" << false;
        QTest::newRow("switch 1: debug lines on the terminal") << "1" << true;
    }
    void terminalShowsDebugLinesOnRequest()
    {
        QFETCH(QString, debugSwitch);
        QFETCH(bool, shown);
        QProcessEnvironment extra;
        if (!debugSwitch.isNull())
            extra.insert(Startup::DEBUG_SWITCH, debugSwitch);
        // No port chosen for the slots: the open fails on every retry.
        ProgramRun run(true, {}, QByteArray(), -1, extra);
        QVERIFY(run.waitUntilBuilt());
        QVERIFY(QTest::qWaitFor([&] { return run.log().count("Could not open the logger's port") >= 11; }, 20000));
        run.stop();
        const QString terminal = QString::fromLocal8Bit(run.process.readAllStandardOutput() +
                                                        run.process.readAllStandardError());
        QVERIFY(run.log().contains(QRegularExpression("Debug\\(.*\\): locale = ")));
        QCOMPARE(terminal.contains("locale = "), shown);
        QCOMPARE(terminal.contains("Hello"), shown);
        QCOMPARE(terminal.contains("Could not open the logger's port"), shown);
    }

    void webEngineStartsInAUsersEnvironment();

    // A pipe or a device where the settings file should be: the program says so in a
    // line and comes up with the defaults, instead of hanging before any window.
    void settingsFileThatIsNoFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("pipe as the settings file") << int(SpecialFile::Pipe) << "a pipe";
        QTest::newRow("link to a zero device as the settings file") << int(SpecialFile::LinkToDevice) << "a device";
    }
    void settingsFileThatIsNoFile()
    {
        QFETCH(int, kind);
        QFETCH(QString, reason);
        // Debug lines on the terminal too: no settings, no log file.
        QProcessEnvironment debug;
        debug.insert(Startup::DEBUG_SWITCH, "1");
        ProgramRun run(false, {"/nonexistent/lesson.xml"}, QByteArray(), kind, debug);
        QString line;
        QVERIFY2(run.waitForMessage("Settings file ignored", &line), qPrintable(run.errorOutput));
        QVERIFY2(line.contains(run.confPath()) && line.contains(reason), qPrintable(line));
        // The window is built and has taken the command line's file.
        QVERIFY2(run.waitForMessage("argfile is set to: /nonexistent/lesson.xml"), qPrintable(run.errorOutput));
        QCOMPARE(QFileInfo(run.confPath()).isFile(), false);
    }

    // One run only: its "Zantidash=false" is the only one in its settings, and no
    // earlier run can have deleted the old log in its place.
    void oldLogIsDeletedAtStart()
    {
        ProgramRun run(false, {}, "old run\n");
        QVERIFY(run.waitUntilBuilt());
        QVERIFY(!QFile::exists(run.logPath()));
    }
};

// The program as a user starts it from a shell: on a real display, with nothing of
// the tests' environment (no web-engine sandbox switch, no offscreen platform), in
// a folder without our pages. The meter edition loads its page at once; as root the
// web engine refuses to start unless the program turns its sandbox off itself.
void tst_Startup::webEngineStartsInAUsersEnvironment()
{
    XServer x;
    if (!x.start())
        QSKIP("Xvfb is needed for a real display");
    QTemporaryDir work;
    QDir dir(work.path());
    QVERIFY(dir.mkpath("config/Zantiworks") && dir.mkpath("home") && dir.mkpath("run") && dir.mkpath("runtime"));
    QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        QSettings conf(dir.filePath("config/Zantiworks/Quadrix.conf"), QSettings::IniFormat);
        conf.setValue("logging", true);
        conf.sync();
    }
    QProcessEnvironment env;
    env.insert("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
    env.insert("HOME", dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("DISPLAY", x.display());
    // A sanitizer build's own settings are no part of the user's environment.
    const QProcessEnvironment mine = QProcessEnvironment::systemEnvironment();
    for (const QString& key : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (mine.contains(key))
            env.insert(key, mine.value(key));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.filePath("run"));
    program.start(TestSupport::builtProgram("app/Zantiscope"), {"meter"});
    QVERIFY(program.waitForStarted(10000));
    QString stderrText;
    const auto readLog = [&] {
        QFile f(dir.filePath("run/log.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const bool loaded = QTest::qWaitFor([&] {
        return readLog().contains("The meter page loaded") || program.state() != QProcess::Running;
    }, 90000);
    // Still up a few seconds later: an engine that cannot start ends the program.
    if (loaded && program.state() == QProcess::Running)
        program.waitForFinished(5000);
    const bool running = program.state() == QProcess::Running;
    stderrText = QString::fromLocal8Bit(program.readAllStandardError() + program.readAllStandardOutput());
    QString error;
    const bool closed = running && x.closeWindow("Zantiteamwork*", 90000, &error);
    if (!closed) {
        program.kill();
        program.waitForFinished(10000);
    }
    stderrText += QString::fromLocal8Bit(program.readAllStandardError() + program.readAllStandardOutput());
    QVERIFY2(loaded && running, qPrintable(stderrText));
    QVERIFY2(readLog().contains("The meter page loaded: \"file://" + TestSupport::sourceDir() + "/html/steel/"),
             qPrintable(readLog()));
    const QStringList engineErrors{"Running as root without --no-sandbox", "WebEngineContext used before",
                                   "Failed to create OpenGL context", ":FATAL:", "did not load", "not found"};
    for (const QString& e : engineErrors)
        QVERIFY2(!stderrText.contains(e), qPrintable(stderrText));
    QVERIFY2(closed, qPrintable(error));
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
