#include "settingskeys.h"
#include "specialfile.h"
#include "startup.h"
#include "testsupport.h"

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
               int settingsKind = -1)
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
    // Waits until the main window is built: the program then clears "Zantidash".
    bool waitUntilBuilt()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            if (conf("Zantidash") == "false")
                return true;
            if (process.state() == QProcess::NotRunning)
                return false;
            QTest::qWait(50);
        }
        return false;
    }

    // Waits for a line of the program's error output (where its messages go without
    // a log) that contains `text`.
    bool waitForMessage(const QString& text, QString* line = nullptr)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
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
        ProgramRun run(false, {"/nonexistent/lesson.xml"}, QByteArray(), kind);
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

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
