// The real Zantiscope program against logger emulators on pseudo-terminals, with a
// settings folder and a working folder of its own. Ctrl+S is typed on an X server
// (Xvfb) that the test starts; the rest runs on the offscreen platform.

#include "emulatorprocess.h"
#include "sensor.h"
#include "testsupport.h"
#include "xserver.h"
#include "common.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>

namespace {

// A folder for one run: its settings ("Zantiworks/Quadrix.conf") and its log.
struct RunFolder
{
    QTemporaryDir dir;

    void writeSettings(const QStringList& ports, int numDefined)
    {
        QDir().mkpath(dir.filePath("config/Zantiworks"));
        QFile f(dir.filePath("config/Zantiworks/Quadrix.conf"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream out(&f);
        out << "[General]\nlogging=true\n\n[BT]\n";
        for (int i = 0; i < ports.size(); ++i)
            out << "logger" << i + 1 << "=" << ports.at(i) << "\n";
        out << "\n[crew]\nnum_defined=" << numDefined << "\n";
    }
    QString log()
    {
        QFile f(dir.filePath("log.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    void start(QProcess& p, const QStringList& args, const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const QString& k : extra.keys())
            env.insert(k, extra.value(k));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setStandardOutputFile(dir.filePath("output.txt"));
        p.start(TestSupport::builtProgram("app/Zantiscope"), args);
    }
};

// The experiment file as Python's XML parser reads it: times and each sensor's ID and values.
QJsonObject parseExperimentFile(const QString& path)
{
    const QString script = R"PY(
import json, sys, xml.etree.ElementTree as ET
raw = open(sys.argv[1], 'rb').read()
root = ET.fromstring(raw.decode('utf-16-le'))
out = {'numSamples': int(root.get('numSamples')),
       'times': [float(t.get('t')) for t in root.find('Times')],
       'sensors': [{'id': int(s.get('SensorID')), 'values': [float(v.get('v')) for v in s.find('Samples')]}
                   for s in root.findall('Sensor')]}
print(json.dumps(out))
)PY";
    QByteArray out, err;
    if (TestSupport::runPython(script, {path}, &out, &err) != 0) {
        qWarning() << "python:" << err;
        return {};
    }
    return QJsonDocument::fromJson(out).object();
}

} // namespace

class TestMainWindowBinary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Common::locale = "en_GB";
        Common::isLocaleRead = true;
    }
    void ctrlSSavesLiveRunToArgumentFile();
    void fourSlotsWithoutLoggersAreTriedAndShownNotConnected();
};

void TestMainWindowBinary::ctrlSSavesLiveRunToArgumentFile()
{
    XServer x;
    if (QStandardPaths::findExecutable("xdotool").isEmpty() || !x.start())
        QSKIP("Xvfb and xdotool are needed to type Ctrl+S");

    EmulatorProcess emu({"--exec", "sensors 2,21,27", "--exec", "mask 7", "--exec", "rate 3", "--exec",
                         "interval 10", "--exec", "on clock after 300 run 30"});
    QVERIFY(emu.start());
    RunFolder run;
    STOP_IF_FAILED(run.writeSettings({emu.portPath()}, 1));
    const QString file = run.dir.filePath("class.xml");
    QVERIFY(QFile::copy(TestSupport::sourceDir() + "/tests/core/fixtures/exp_utf8.xml", file));

    QProcess program;
    QProcessEnvironment env;
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", x.display());
    run.start(program, {file}, env);
    QVERIFY(program.waitForStarted(10000));

    // Start-up is the slow part on a busy machine (a web engine among other things):
    // the window is up once it has been handed the file named on the command line, and
    // only then does it connect its slot.
    const QString started = "argfile is set to: " + file;
    QVERIFY(QTest::qWaitFor([&] { return run.log().contains(started) || program.state() != QProcess::Running; },
                            300000));
    QVERIFY2(run.log().contains(started), qPrintable(run.log().right(2000)));
    // Identified and given its clock, then the logger's own run arrives live.
    QVERIFY(emu.waitForLine("EV clock", 60000));
    QVERIFY(emu.waitForLine("EV run-end", 60000));
    QVERIFY(QTest::qWaitFor([&] { return run.log().contains("Stop. user= false"); }, 60000));

    // Ctrl+S into the program's main window (the largest window of that name).
    QByteArray ids;
    QCOMPARE(x.xdotool({"search", "--name", "Zantiteamwork"}, &ids), 0);
    QString mainWindow;
    int largest = 0;
    for (const QByteArray& id : ids.split('\n')) {
        QByteArray shell;
        if (id.trimmed().isEmpty() || x.xdotool({"getwindowgeometry", "--shell", QString::fromLatin1(id.trimmed())}, &shell) != 0)
            continue;
        const auto width = QRegularExpression("WIDTH=(\\d+)").match(QString::fromLatin1(shell));
        const auto height = QRegularExpression("HEIGHT=(\\d+)").match(QString::fromLatin1(shell));
        const int area = width.captured(1).toInt() * height.captured(1).toInt();
        if (area > largest) {
            largest = area;
            mainWindow = QString::fromLatin1(id.trimmed());
        }
    }
    QVERIFY2(!mainWindow.isEmpty(), ids.constData());
    QCOMPARE(x.xdotool({"windowfocus", "--sync", mainWindow}), 0);
    QCOMPARE(x.xdotool({"key", "ctrl+s"}), 0);
    QVERIFY(program.waitForFinished(60000) || program.state() == QProcess::NotRunning);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(run.log().contains("Ctrl-S was pressed!!!!"));

    // The file now holds slot 0's live run: 30 samples of the emulator's ramp.
    const QJsonObject saved = parseExperimentFile(file);
    QCOMPARE(saved.value("numSamples").toInt(), 30);
    const QJsonArray times = saved.value("times").toArray();
    QCOMPARE(times.size(), 30);
    const double dt = 0.1024; // the host's rate index 3
    for (int n = 0; n < 30; ++n)
        QVERIFY(qAbs(times.at(n).toDouble() - n * dt) < 1e-9);
    const QJsonArray sensors = saved.value("sensors").toArray();
    QCOMPARE(sensors.size(), 3);
    const int ids3[] = {2, 21, 27};
    for (int p = 0; p < 3; ++p) {
        const QJsonObject s = sensors.at(p).toObject();
        QCOMPARE(s.value("id").toInt(), ids3[p]);
        const QJsonArray v = s.value("values").toArray();
        QCOMPARE(v.size(), 30);
        // The file keeps a logger's values to one decimal more than the sensor's precision.
        const Sensor sensor(ids3[p]);
        const double half = 0.5 * std::pow(10.0, -(sensor.precision + 1)) * (1 + 1e-9);
        for (int n = 0; n < 30; ++n) {
            const double want = sensor.convert(WORD(EmulatorProcess::rampWord(p, 0, n)));
            QVERIFY2(qAbs(v.at(n).toDouble() - want) <= half,
                     qPrintable(QString("sensor %1 sample %2: %3, expected %4").arg(p).arg(n).arg(v.at(n).toDouble()).arg(want)));
        }
    }
}

void TestMainWindowBinary::fourSlotsWithoutLoggersAreTriedAndShownNotConnected()
{
    RunFolder run;
    STOP_IF_FAILED(run.writeSettings({}, 4));
    QProcess program;
    run.start(program, {});
    QVERIFY(program.waitForStarted(10000));

    // Each slot: the first attempt and ten retries, then it is left alone.
    auto attempts = [&](int slot) {
        return run.log().count(QRegularExpression(QString("logger %1 DetectPort returned").arg(slot)));
    };
    QVERIFY(QTest::qWaitFor([&] {
        for (int i = 0; i < 4; ++i)
            if (attempts(i) < 11)
                return false;
        return true;
    }, 60000));
    QTest::qWait(1000);
    const QString log = run.log();
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(attempts(i), 11);
        QCOMPARE(log.count(QString("indicator:setToolTipsMsg %1 \"Not connected: no port is chosen for this logger "
                                   "(choose it with Connect)\"").arg(i)),
                 11);
    }
    QCOMPARE(attempts(4), 0);
    QCOMPARE(program.state(), QProcess::Running);
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(10000));
}

QTEST_MAIN(TestMainWindowBinary)
#include "tst_mainwindow_binary.moc"
