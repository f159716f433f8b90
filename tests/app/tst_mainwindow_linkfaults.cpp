// Link faults through the whole program: the main window with logger emulators on
// kernel pseudo-terminals that lose their link, damage frames, go silent or flood the
// line. Every sample the window recorded is compared with what the emulator sent: no
// wrong value, none out of time order, only the damaged ones missing, and the lost
// samples the log names are exactly those.

#include "emulatorprocess.h"
#include "expdata.h"
#include "indicators.h"
#include "loggerrig.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "sensor.h"
#include "testsupport.h"
#include "windowtest.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QtTest>

#include <memory>
#include <csignal>
#include <vector>

namespace {

using LoggerRig::quickLogger;
using LoggerRig::writeSettings;

// Every warning logged while a test runs (the window logs lost samples and link faults).
QStringList& warnings()
{
    static QStringList w;
    return w;
}

QtMessageHandler previousHandler = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg)
        warnings() << text;
    if (previousHandler)
        previousHandler(type, context, text);
}

// The live samples the window logged as lost for slot `index`.
int loggedLost(int index)
{
    const QRegularExpression re(QString("^logger %1 lost (\\d+) live samples before sample").arg(index));
    int lost = 0;
    for (const QString& w : warnings()) {
        const auto m = re.match(w);
        if (m.hasMatch())
            lost += m.captured(1).toInt();
    }
    return lost;
}

struct Window : WindowTest::TestWindow
{
    Window() { open(); }
    QString notices() const { return w->findChild<QLabel*>("linkNotices")->text(); }
};

// The slot's experiment holds exactly the samples numbered in `numbers`, in that order,
// each at the time number × interval with the emulator's ramp value of that number.
void verifySamples(MainWindow* w, int slot, const QVector<int>& numbers)
{
    ExpData* d = w->mDrum->dataAt(slot);
    const QuadrixData* q = w->mDrum->drumDataAt(slot);
    const double dt = q->Rates.at(q->rate);
    const QVector<Sensor*> list = q->getSensors();
    QCOMPARE(d->getXSize(), numbers.size());
    QVERIFY(d->getNSens() > 0);
    for (int r = 0; r < numbers.size(); ++r)
        QCOMPARE(d->getXAt(r), numbers.at(r) * dt);
    for (int j = 0; j < d->getNSens(); ++j) {
        Sensor* s = d->getSens(j);
        const int p = list.indexOf(s);
        QVERIFY2(p >= 0, "every column is one of the logger's sensors");
        QCOMPARE(d->getYSize(j), numbers.size());
        for (int r = 0; r < numbers.size(); ++r) {
            const double sent = Sensor(s->ID).convert(WORD(EmulatorProcess::rampWord(p, 0, numbers.at(r))));
            if (d->getYNoConvAt(j, r) != sent)
                QFAIL(qPrintable(QString("slot %1, sample %2, column %3: %4 recorded, %5 sent")
                                     .arg(slot)
                                     .arg(numbers.at(r))
                                     .arg(j)
                                     .arg(d->getYNoConvAt(j, r))
                                     .arg(sent)));
        }
    }
}

QVector<int> range(int from, int to, const QVector<int>& without = {})
{
    QVector<int> v;
    for (int n = from; n < to; ++n)
        if (!without.contains(n))
            v << n;
    return v;
}

} // namespace

class TestMainWindowLinkFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        WindowTest::quietEnglish();
        previousHandler = qInstallMessageHandler(recordWarnings);
    }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
    void init() { warnings().clear(); }

    void reconnectionMidRunTakesTheNewValues();
    void damagedLiveFramesLeaveOnlyTheirGaps_data();
    void damagedLiveFramesLeaveOnlyTheirGaps();
    void silentLoggerIsShownAndTheRunGoesOn();
    void downloadWithDamagedPacketsIsExact();
    void failedDownloadTellsTheUser();
    void eightLoggersOneFloodedWithNoise();
    void newRunWithoutItsSampleZero_data();
    void newRunWithoutItsSampleZero();
    void sampleNumberNotTakenOnItsWord_data();
    void sampleNumberNotTakenOnItsWord();
    void otherSensorsLeaveTheWindowStopped();
    void clickOnSilentLoggerKeepsTheSamplesOnTheirWay();
    void runStartReportedWhileTheRunIsOpen_data();
    void runStartReportedWhileTheRunIsOpen();
    void newLoggerProcessGoesOnWithTheRun();
    void clickInTheFirstSecondOfAPauseKeepsTheSamples();
    void clickOnConnectedIdleLoggerKeepsTheLink();
};

// A logger lost after sample 59 comes back on the same link and goes on with its run
// from sample 70: the samples before are kept, those after hold the logger's new values.
void TestMainWindowLinkFaults::reconnectionMidRunTakesTheNewValues()
{
    const QString link = QDir::temp().filePath(QString("zs-linkfaults-%1").arg(QCoreApplication::applicationPid()));
    EmulatorProcess emu(quickLogger() + QStringList{"--link", link, "--exec", "runsamples 130", "--exec",
                                                    "on sample 60 suspend"});
    QVERIFY(emu.start());
    writeSettings({link}, 1);
    Window w;
    QVERIFY(w.waitConnected(0));
    QVERIFY(emu.waitForLine("EV clock", 5000));
    w->runAct->trigger();
    // A pty throws away what the window has not read when it hangs up: the link goes
    // once the window holds sample 59.
    QVERIFY(emu.waitForLine("EV suspended sample=60", 10000));
    QVERIFY(QTest::qWaitFor([&] { return w->mDrum->dataAt(0)->getXSize() == 60; }, 10000));
    QVERIFY(emu.command("drop"));
    QVERIFY(emu.waitForLine("EV dropped", 10000));

    // The lost link is shown on the slot's icon and in the status bar, and logged.
    QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_LOST; }, 5000));
    QVERIFY2(w.notices().contains("was lost during the run; its 60 samples are kept"), qPrintable(w.notices()));
    QVERIFY(!warnings().filter("logger 0: link lost during the run").isEmpty());

    // The user clicks the icon once the logger is back.
    QVERIFY(emu.command("reopen"));
    const int mark = emu.lineCount();
    QTest::mouseClick(w->indicator->iconLabel(0), Qt::LeftButton);
    QVERIFY(w.waitConnected(0));
    QVERIFY(emu.waitForLine("EV clock", 5000, mark));
    QVERIFY(w.notices().isEmpty());
    QVERIFY(emu.command("resume 70"));
    QVERIFY(emu.waitForLine("EV run-end", 10000, mark));
    // The run's end comes after its last frame: once the window has taken it, no sample is on its way.
    QVERIFY(QTest::qWaitFor([&] { return !w->isRun && w->mDrum->dataAt(0)->getXSize() >= 120; }, 10000));

    STOP_IF_FAILED(verifySamples(w.w.get(), 0, range(0, 130, range(60, 70))));
    QCOMPARE(loggedLost(0), 10);
}

void TestMainWindowLinkFaults::damagedLiveFramesLeaveOnlyTheirGaps_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QVector<int>>("damaged");
    QTest::newRow("bit 6 of sample 64's number flipped: it reads 0, yet starts no new experiment")
        << QStringList{"--exec", "flip 64 7 6"} << QVector<int>{64};
    QVector<int> everyTwentyFifth;
    for (int n = 24; n < 200; n += 25)
        everyTwentyFifth << n;
    QTest::newRow("every 25th live frame cut in half: no bogus sample, nothing out of time order")
        << QStringList{"--exec", "cut live 25"} << everyTwentyFifth;
}

void TestMainWindowLinkFaults::damagedLiveFramesLeaveOnlyTheirGaps()
{
    QFETCH(QStringList, faults);
    QFETCH(QVector<int>, damaged);
    // The run goes on past the last damaged frame: a lost sample shows in the gap before the next one.
    WindowTest::EmulatedLoggers loggers;
    STOP_IF_FAILED(loggers.start({QStringList{"--exec", "runsamples 210"} + faults}));
    EmulatorProcess& emu = loggers.at(0);
    Window w;
    STOP_IF_FAILED(loggers.connect(w));
    w->runAct->trigger();
    QVERIFY(emu.waitForLine("EV run-end", 10000));
    const int expected = 210 - damaged.size();
    // The run's end comes after its last frame: once the window has taken it, no sample is on its way.
    QVERIFY(QTest::qWaitFor([&] { return !w->isRun && w->mDrum->dataAt(0)->getXSize() >= expected; }, 10000));

    STOP_IF_FAILED(verifySamples(w.w.get(), 0, range(0, 210, damaged)));
    QCOMPARE(loggedLost(0), damaged.size());
    // The class data follows the slot's experiment, sample for sample.
    ExpData* c = w->mDrum->dataC();
    ExpData* d = w->mDrum->dataAt(0);
    QCOMPARE(c->getYSize(0), expected);
    for (int r = 0; r < expected; ++r)
        QCOMPARE(c->getYNoConvAt(0, r), d->getYNoConvAt(d->getSelectedSensor(), r));
}

// A logger that stops sending in the middle of its run is shown silent (its icon and
// the status bar) and logged; the run goes on, and when the logger sends again every
// sample is there.
void TestMainWindowLinkFaults::silentLoggerIsShownAndTheRunGoesOn()
{
    WindowTest::EmulatedLoggers loggers;
    STOP_IF_FAILED(loggers.start({QStringList{"--exec", "runsamples 150", "--exec", "on sample 50 suspend"}}));
    EmulatorProcess& emu = loggers.at(0);
    Window w;
    STOP_IF_FAILED(loggers.connect(w));
    w->runAct->trigger();
    QVERIFY(emu.waitForLine("EV suspended", 10000));
    QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_SILENT; }, 6000));
    QVERIFY2(QRegularExpression("^Logger 1 \\(Group 0\\) has sent no data for \\d+ s$").match(w.notices()).hasMatch(),
             qPrintable(w.notices()));
    QVERIFY(!warnings().filter(QRegularExpression("^logger 0 has sent no data for \\d+ s")).isEmpty());
    QVERIFY(w->isRun);
    QVERIFY(w->stopAct->isVisible());
    QCOMPARE(w->mDrum->dataAt(0)->getXSize(), 50);

    QVERIFY(emu.command("resume"));
    QVERIFY(emu.waitForLine("EV run-end", 10000));
    QVERIFY(QTest::qWaitFor([&] { return w->mDrum->dataAt(0)->getXSize() >= 150; }, 5000));
    QVERIFY(w.notices().isEmpty());
    QCOMPARE(w->indicator->iconState(0), Indicator::ICON_ON);
    QVERIFY(!warnings().filter("logger 0 sends again").isEmpty());
    STOP_IF_FAILED(verifySamples(w.w.get(), 0, range(0, 150)));
    QCOMPARE(loggedLost(0), 0);
}

// Packets with a wrong check byte or cut short are asked for again: the download from
// the window's command ends complete and exact, and nothing tells of a failure.
void TestMainWindowLinkFaults::downloadWithDamagedPacketsIsExact()
{
    WindowTest::EmulatedLoggers loggers;
    STOP_IF_FAILED(loggers.start({QStringList{"--exec", "store 2000 7 2", "--exec", "badpacket 0", "--exec",
                                                    "badpacket 5", "--exec", "badpacket 10", "--exec",
                                                    "badpacket 15", "--exec", "cut data 7"}}));
    EmulatorProcess& emu = loggers.at(0);
    Window w;
    STOP_IF_FAILED(loggers.connect(w));
    w->downloadAct->trigger();
    QVERIFY(emu.waitForLine("EV download-end packets=16", 30000));
    QVERIFY(QTest::qWaitFor([&] { return w->mDrum->numDownloaded() == 1; }, 5000));
    QVERIFY(emu.lines().filter(QRegularExpression("^EV (badpacket|cut data)")).size() >= 5);

    ExpData* d = w->mDrum->dataAt(0);
    const QVector<Sensor*> list = w->mDrum->drumDataAt(0)->getSensors();
    QCOMPARE(d->getNSens(), 3);
    QCOMPARE(d->getXSize(), 2000);
    for (int j = 0; j < 3; ++j) {
        const Sensor* s = d->getSens(j);
        const int p = list.indexOf(const_cast<Sensor*>(s));
        for (int n = 0; n < 2000; ++n)
            QCOMPARE(d->getYNoConvAt(j, n), Sensor(s->ID).convert(WORD(EmulatorProcess::rampWord(p, 0, n))));
    }
    QVERIFY(!w->findChild<QMessageBox*>("downloadFailedBox"));
}

// A packet that never comes intact: the download ends after a bounded number of
// requests, the slot keeps the experiment it had, and the window says that the
// download failed and that the experiment is still on the logger.
void TestMainWindowLinkFaults::failedDownloadTellsTheUser()
{
    WindowTest::EmulatedLoggers loggers;
    STOP_IF_FAILED(loggers.start({QStringList{"--exec", "runsamples 20"}}));
    EmulatorProcess& emu = loggers.at(0);
    Window w;
    STOP_IF_FAILED(loggers.connect(w));
    w->runAct->trigger();
    QVERIFY(emu.waitForLine("EV run-end", 10000));
    QVERIFY(QTest::qWaitFor([&] { return !w->isRun && w->mDrum->dataAt(0)->getXSize() == 20; }, 5000));

    QVERIFY(emu.command("store 2000 7 2"));
    QVERIFY(emu.command("badpacket 3 1000"));
    w->drum->drumData->nExp = 2;
    w->downloadAct->trigger();
    QVERIFY(emu.waitForReceived(QByteArray::fromHex("471448"), 20000));
    QMessageBox* box = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (box = w->findChild<QMessageBox*>("downloadFailedBox")) != nullptr; }, 5000));
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QString("Download failed"));
    QVERIFY2(box->text().contains("The download from logger 1 (Group 0) failed."), qPrintable(box->text()));
    QVERIFY(box->text().contains("still on the logger"));
    STOP_IF_FAILED(verifySamples(w.w.get(), 0, range(0, 20)));
    QCOMPARE(w->mDrum->numDownloaded(), 0);
    QVERIFY(w->downloadAct->isEnabled());
    box->close();
}

// Eight loggers, one of them flooded with noise (2100 bytes before every frame, far
// beyond a logger's 11.5 KB/s): the seven others are exact, and so is the flooded one,
// whose frames are found in the noise.
void TestMainWindowLinkFaults::eightLoggersOneFloodedWithNoise()
{
    constexpr int LOGGERS = 8;
    constexpr int FLOODED = 3;
    constexpr int SAMPLES = 300;
    QVector<QStringList> options(LOGGERS, QStringList{"--exec", QString("runsamples %1").arg(SAMPLES)});
    options[FLOODED] += QStringList{"--unpaced", "--exec", "noise 2100 11"};
    WindowTest::EmulatedLoggers loggers;
    STOP_IF_FAILED(loggers.start(options));
    Window w;
    STOP_IF_FAILED(loggers.connect(w));
    STOP_IF_FAILED(loggers.runToEnd(w, SAMPLES));
    for (int i = 0; i < LOGGERS; ++i)
        STOP_IF_FAILED(verifySamples(w.w.get(), i, range(0, SAMPLES)));
    for (int i = 0; i < LOGGERS; ++i)
        QCOMPARE(loggedLost(i), 0);
}

// A second run whose sample-0 frame is damaged: the run is recognised all the same, by
// the logger's run-start status, by the window's Run or by numbers that start again low,
// and its first frame counts as one lost sample. Each row leaves the window one way only:
// a first run of one sample gives no number to start again below, and a damaged run-start
// status leaves the other two ways.
void TestMainWindowLinkFaults::newRunWithoutItsSampleZero_data()
{
    QTest::addColumn<QString>("firstRun");         // "logger N": the logger's button; "window": Run
    QTest::addColumn<QStringList>("beforeSecond");  // emulator commands once the first run has ended
    QTest::addColumn<QString>("secondRun");        // as firstRun; "restart": the logger starts again
    QTest::addColumn<int>("firstSamples");         // samples the window holds of the first run

    QTest::newRow("logger's button after a stopped run, sample 0 flipped: its run-start status tells")
        << "logger 1" << QStringList{"flip 0 9 3"} << "logger 50" << 1;
    QTest::newRow("window's Run after a stopped run, sample 0 cut, run-start status damaged: Run tells")
        << "logger 1" << QStringList{"cutsample 0", "badcheck 1 status"} << "window" << 1;
    QTest::newRow("restart without a stop, sample 0 flipped, run-start status damaged: the numbers tell")
        << "window" << QStringList{"flip 0 9 3", "badcheck 1 status"} << "restart" << 100;
    QTest::newRow("logger's button after a stopped run of 50, sample 0 cut")
        << "logger 50" << QStringList{"cutsample 0"} << "logger 50" << 50;
}

void TestMainWindowLinkFaults::newRunWithoutItsSampleZero()
{
    QFETCH(QString, firstRun);
    QFETCH(QStringList, beforeSecond);
    QFETCH(QString, secondRun);
    QFETCH(int, firstSamples);
    // A restart comes just before the first run's sample 100, with the damage set up then.
    QStringList options{"--exec", "runsamples 50"};
    if (secondRun == "restart") {
        options = QStringList{"--exec", "runsamples 200"};
        for (const QString& c : beforeSecond + QStringList{"restart 100"})
            options << "--exec" << "on sample 100 " + c;
    }
    WindowTest::EmulatedLoggers loggers;
    STOP_IF_FAILED(loggers.start({options}));
    EmulatorProcess& emu = loggers.at(0);
    Window w;
    STOP_IF_FAILED(loggers.connect(w));

    auto startRun = [&](const QString& how) {
        if (how == "window")
            w->runAct->trigger();
        else if (how.startsWith("logger"))
            QVERIFY(emu.command("run " + how.section(' ', 1)));
    };
    int mark = emu.lineCount();
    STOP_IF_FAILED(startRun(firstRun));
    if (secondRun != "restart") {
        QVERIFY(emu.waitForLine("EV run-end", 10000, mark));
        // The logger's stop has reached the window: it shows Run and holds the first run.
        QVERIFY(QTest::qWaitFor([&] { return !w->isRun && w->mDrum->dataAt(0)->getXSize() == firstSamples; },
                                10000));
        QVERIFY(w->runAct->isVisible());
        for (const QString& c : beforeSecond)
            QVERIFY(emu.command(c));
        mark = emu.lineCount();
        STOP_IF_FAILED(startRun(secondRun));
    }
    QVERIFY(emu.waitForLine(QRegularExpression("^EV (flip|cut) sample=0"), 10000, mark));
    QVERIFY(emu.waitForLine(QRegularExpression("^EV run-end samples=(50|100)( |$)"), 20000, mark));
    const int second = secondRun == "restart" ? 100 : 50;
    QVERIFY(QTest::qWaitFor([&] { return !w->isRun && w->mDrum->dataAt(0)->getXSize() == second - 1; }, 10000));

    STOP_IF_FAILED(verifySamples(w.w.get(), 0, range(1, second)));
    QCOMPARE(loggedLost(0), 1);
    QVERIFY(warnings().filter("came after sample").isEmpty());
    // The class data took the new run too.
    QCOMPARE(w->mDrum->dataC()->getYSize(0), second - 1);
    QVERIFY(w->runAct->isVisible());
    QVERIFY(!w->stopAct->isVisible());
}

// A two-byte error that keeps the byte sum turns sample 64's number into 128 and its pH
// into 50.216 (outside 0 to 14): the jump lies further ahead than the 10 ms since sample
// 63 allow, sample 65 refutes it, and it counts as one lost sample. A logger that really
// skips from 49 to 80 is confirmed by sample 81: every sample it sent is kept.
void TestMainWindowLinkFaults::sampleNumberNotTakenOnItsWord_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QVector<int>>("kept");
    QTest::addColumn<int>("lost");
    QTest::addColumn<QString>("dropped"); // the warning of the sample dropped, or empty

    QTest::newRow("sample 64 read as 128 with pH 50.216: refuted by sample 65")
        << QStringList{"--exec", "shift 64 7 8 64"} << range(0, 130, {64}) << 1
        << "logger 0 sample 128 was not confirmed (sample 65 came next) and is dropped as damaged";
    QTest::newRow("sample 64 read as 0, its first sensor's high byte 64 higher: refuted by sample 65, the run stays")
        << QStringList{"--exec", "shift 64 8 7 64"} << range(0, 130, {64}) << 1
        << "logger 0 sample 0 was not confirmed (sample 65 came next) and is dropped as damaged";
    QTest::newRow("the logger skips from sample 49 to 80: confirmed by sample 81")
        << QStringList{"--exec", "on sample 50 resume 80"} << range(0, 130, range(50, 80)) << 30 << QString();
}

void TestMainWindowLinkFaults::sampleNumberNotTakenOnItsWord()
{
    QFETCH(QStringList, faults);
    QFETCH(QVector<int>, kept);
    QFETCH(int, lost);
    QFETCH(QString, dropped);
    WindowTest::EmulatedLoggers loggers;
    STOP_IF_FAILED(loggers.start({QStringList{"--exec", "runsamples 130"} + faults}));
    EmulatorProcess& emu = loggers.at(0);
    Window w;
    STOP_IF_FAILED(loggers.connect(w));
    w->runAct->trigger();
    QVERIFY(emu.waitForLine(QRegularExpression("^EV (shift|resumed) sample="), 10000));
    QVERIFY(emu.waitForLine("EV run-end", 10000));
    QVERIFY(QTest::qWaitFor([&] { return !w->isRun && w->mDrum->dataAt(0)->getXSize() >= kept.size(); }, 10000));

    STOP_IF_FAILED(verifySamples(w.w.get(), 0, kept));
    QCOMPARE(loggedLost(0), lost);
    QVERIFY(warnings().filter("came after sample").isEmpty());
    if (dropped.isEmpty())
        QVERIFY(warnings().filter("is dropped as damaged").isEmpty());
    else
        QCOMPARE(warnings().filter("is dropped as damaged"), QStringList{dropped});
    // No pH outside its range went in (column 0 is the pH sensor).
    ExpData* d = w->mDrum->dataAt(0);
    QCOMPARE(d->getSens(0)->ID, 2);
    for (int r = 0; r < d->getYSize(0); ++r)
        QVERIFY(d->getYNoConvAt(0, r) >= 0 && d->getYNoConvAt(0, r) <= 14);
}

// A logger that comes back with another sensor list: the window does not join its run,
// stays stopped, and says in the status bar why the samples are not recorded and what to
// do; the recorded samples stay. Run then records a new run with the new sensors.
void TestMainWindowLinkFaults::otherSensorsLeaveTheWindowStopped()
{
    const QString link = QDir::temp().filePath(QString("zs-linkfaults-sensors-%1").arg(QCoreApplication::applicationPid()));
    EmulatorProcess emu(quickLogger() + QStringList{"--link", link, "--exec", "runsamples 2000", "--exec",
                                                    "on sample 40 suspend"});
    QVERIFY(emu.start());
    writeSettings({link}, 1);
    Window w;
    QVERIFY(w.waitConnected(0));
    QVERIFY(emu.waitForLine("EV clock", 5000));
    w->runAct->trigger();
    QVERIFY(emu.waitForLine("EV suspended sample=40", 10000));
    QVERIFY(QTest::qWaitFor([&] { return w->mDrum->dataAt(0)->getXSize() == 40; }, 10000));
    QVERIFY(emu.command("drop"));
    QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_LOST; }, 10000));

    // Back with a voltage sensor where the sound sensor was: same frame length, other sensors.
    QVERIFY(emu.command("sensors 2,27,21"));
    QVERIFY(emu.command("reopen"));
    int mark = emu.lineCount();
    QTest::mouseClick(w->indicator->iconLabel(0), Qt::LeftButton);
    QVERIFY(w.waitConnected(0));
    QVERIFY(emu.waitForLine("EV clock", 5000, mark));
    // Twenty samples of the refused run reach the window; none may change it.
    QSignalSpy samples(w->mDrum->drumDataAt(0), &QuadrixData::onlineReceived);
    QVERIFY(emu.command("resume"));
    QVERIFY(QTest::qWaitFor([&] { return samples.count() >= 20; }, 10000));
    QCOMPARE(warnings().filter("came back with another sensor list").size(), 1);
    QVERIFY(!w->isRun);
    QVERIFY(w->runAct->isVisible());
    QVERIFY(!w->stopAct->isVisible());
    QVERIFY2(w.notices().contains("Logger 1 (Group 0) came back with other sensors: the samples of its run are not "
                                  "recorded. Press Run"),
             qPrintable(w.notices()));
    QCOMPARE(w->mDrum->dataAt(0)->getXSize(), 40);
    QVERIFY(w->mDrum->dataAt(0)->finalData);

    // Run starts the logger anew: its samples make a new experiment of the new sensors.
    mark = emu.lineCount();
    QVERIFY(emu.command("runsamples 30"));
    w->runAct->trigger();
    QVERIFY(emu.waitForLine("EV run-end samples=30", 10000, mark));
    QVERIFY(QTest::qWaitFor([&] { return !w->isRun && w->mDrum->dataAt(0)->getXSize() == 30; }, 10000));
    STOP_IF_FAILED(verifySamples(w.w.get(), 0, range(0, 30)));
    QCOMPARE(w->mDrum->dataAt(0)->getSens(1)->ID, 27);
    QVERIFY(w.notices().isEmpty());
}

// The link pauses in the middle of a run (the logger's frames are held up on the way);
// the user clicks the silent logger's icon. The link is kept, the status bar says so, and
// every sample that comes when the link goes on is recorded.
void TestMainWindowLinkFaults::clickOnSilentLoggerKeepsTheSamplesOnTheirWay()
{
    WindowTest::EmulatedLoggers loggers;
    STOP_IF_FAILED(loggers.start({QStringList{"--exec", "runsamples 150", "--exec", "on sample 50 stall 8000"}}));
    EmulatorProcess& emu = loggers.at(0);
    Window w;
    STOP_IF_FAILED(loggers.connect(w));
    w->runAct->trigger();
    QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_SILENT; }, 7000));
    QVERIFY(!emu.lines().filter("EV stall-end").size());
    const int mark = emu.lineCount();
    QTest::mouseClick(w->indicator->iconLabel(0), Qt::LeftButton);
    QCOMPARE(w->statusBar()->currentMessage(),
             QString("Logger 1 (Group 0) is still connected: its samples are recorded as soon as it sends again."));
    QVERIFY(emu.waitForLine("EV stall-end", 15000, mark));
    QVERIFY(QTest::qWaitFor([&] { return !w->isRun && w->mDrum->dataAt(0)->getXSize() == 150; }, 10000));
    STOP_IF_FAILED(verifySamples(w.w.get(), 0, range(0, 150)));
    QCOMPARE(loggedLost(0), 0);
    // No new connection was made: the sensor list was not asked for again.
    QCOMPARE(emu.countReceived(QByteArray::fromHex("4714AA"), mark), 0);
    QCOMPARE(w->indicator->iconState(0), Indicator::ICON_ON);
}

// A logger at the host's rate index 4 (a sample every 40.96 ms), streamed at that real
// pace: the window measures the time since a sample against the sample numbers.
QStringList loggerAtItsPace()
{
    return quickLogger() + QStringList{"--exec", "rate 4", "--exec", "interval auto"};
}

// The run's end as the emulator logged it since line `mark`: its sample count.
int runEnd(EmulatorProcess& emu, int mark)
{
    QString line;
    if (!emu.waitForLine(QRegularExpression("^EV run-end samples=\\d+"), 30000, mark, &line))
        return -1;
    return QRegularExpression("samples=(\\d+)").match(line).captured(1).toInt();
}

// The logger's run-start event comes while the window holds an open run of 102 samples
// (0-101): in the status answer once the link is back, or unasked in the middle of the
// run. Numbers that go on from sample 101 as the time since says are the same run: all
// is kept. Sample 0, a low number, or a number far below what the time since gives (a
// run started again while the link was down) begin a new run.
void TestMainWindowLinkFaults::runStartReportedWhileTheRunIsOpen_data()
{
    QTest::addColumn<QStringList>("atStart");   // emulator commands given at its start
    QTest::addColumn<QStringList>("outage");    // commands once the link is lost; empty: no outage
    QTest::addColumn<QStringList>("back");      // commands given before the click that connects again
    QTest::addColumn<bool>("keepsFirst");       // samples 0-101 stay in the experiment
    QTest::addColumn<int>("newFrom");           // first sample after those (-1: whatever fits the time)

    // The run waits before sample 102 until the window holds sample 101; then the link goes.
    const QStringList holdAt102{"on sample 102 suspend"};
    QTest::newRow("link lost for 2.5 s, 34 in the status answer, numbers go on as the time says: one run, all kept")
        << holdAt102 << QStringList{"resume", "after 2500 reopen"} << QStringList() << true << -1;
    QTest::newRow("34 repeated unasked in the middle of the run, numbers go on: one run, all kept")
        << QStringList{"on sample 102 status 34"} << QStringList() << QStringList() << true << 102;
    QTest::newRow("link lost, 34 in the status answer, then the logger starts again at sample 0: a new run")
        << holdAt102 << QStringList{"reopen"} << QStringList{"on clock restart 60"} << false << 0;
    QTest::newRow("link lost, 34, then a new run whose sample 0 is damaged: a new run from sample 1")
        << holdAt102 << QStringList{"reopen"} << QStringList{"on clock cutsample 0", "on clock restart 60"}
        << false << 1;
    QTest::newRow("a long outage, then the numbers of a run started again during it: a new run")
        << holdAt102 << QStringList{"restart 160", "on sample 110 reopen"} << QStringList() << false << -1;
}

void TestMainWindowLinkFaults::runStartReportedWhileTheRunIsOpen()
{
    QFETCH(QStringList, atStart);
    QFETCH(QStringList, outage);
    QFETCH(QStringList, back);
    QFETCH(bool, keepsFirst);
    QFETCH(int, newFrom);
    const QString link = QDir::temp().filePath(QString("zs-linkfaults-34-%1").arg(QCoreApplication::applicationPid()));
    QStringList options = loggerAtItsPace() + QStringList{"--link", link, "--exec", "runsamples 220", "--exec",
                                                          "runstatus 34"};
    for (const QString& c : atStart)
        options << "--exec" << c;
    EmulatorProcess emu(options);
    QVERIFY(emu.start());
    writeSettings({link}, 1);
    Window w;
    QVERIFY(w.waitConnected(0));
    QVERIFY(emu.waitForLine("EV clock", 5000));
    const int start = emu.lineCount();
    w->runAct->trigger();

    if (!outage.isEmpty()) {
        // A pty throws away what the window has not read when it hangs up.
        QVERIFY(emu.waitForLine("EV suspended sample=102", 15000, start));
        QVERIFY(QTest::qWaitFor([&] { return w->mDrum->dataAt(0)->getXSize() == 102; }, 10000));
        QVERIFY(emu.command("drop"));
        QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_LOST; }, 10000));
        const int mark = emu.lineCount();
        for (const QString& c : outage)
            QVERIFY(emu.command(c));
        QVERIFY(emu.waitForLine("PTY ", 15000, mark));
        for (const QString& c : back)
            QVERIFY(emu.command(c));
        QTest::mouseClick(w->indicator->iconLabel(0), Qt::LeftButton);
        QVERIFY(w.waitConnected(0));
        QVERIFY(emu.waitForLine("EV clock", 5000, mark));
    }
    const int end = runEnd(emu, start);
    QVERIFY(end > 0);
    // The run's end comes after its last frame: once the window has taken it, no sample is on its way.
    QVERIFY(QTest::qWaitFor([&] { return !w->isRun; }, 10000));

    const ExpData* d = w->mDrum->dataAt(0);
    const int first = keepsFirst ? 102 : 0;
    QVERIFY2(d->getXSize() > first, qPrintable(QString("%1 samples recorded").arg(d->getXSize())));
    // The first sample after the outage, read back from its time when the logger chose it.
    const int from = newFrom >= 0 ? newFrom : qRound(d->getXAt(first) / 0.04096);
    if (keepsFirst && !outage.isEmpty())
        QVERIFY2(from > 150, qPrintable(QString("sample %1 came first after 2.5 s away").arg(from)));
    QVector<int> numbers = keepsFirst ? range(0, 102) : QVector<int>();
    numbers += range(from, end);
    STOP_IF_FAILED(verifySamples(w.w.get(), 0, numbers));
    QCOMPARE(loggedLost(0), from - first);
    QVERIFY(warnings().filter("came after sample").isEmpty());
    // The class data holds the same run.
    QCOMPARE(w->mDrum->dataC()->getYSize(0), numbers.size());
}

// The logger's program is killed at sample 40; a new one on the same link goes on with the
// run from sample 60 at a time that fits, and says "run started" in its status answer:
// samples 0-39 stay, and 60-99 join them.
void TestMainWindowLinkFaults::newLoggerProcessGoesOnWithTheRun()
{
    const QString link = QDir::temp().filePath(QString("zs-linkfaults-kill-%1").arg(QCoreApplication::applicationPid()));
    // Rate index 3: a sample every 102.4 ms, so that sample 60 fits the time of a reconnection.
    const QStringList logger = quickLogger() + QStringList{"--link", link, "--exec", "interval auto", "--exec",
                                                           "runsamples 100", "--exec", "runstatus 34"};
    auto first = std::make_unique<EmulatorProcess>(logger + QStringList{"--exec", "on sample 40 suspend"});
    QVERIFY(first->start());
    writeSettings({link}, 1);
    Window w;
    QVERIFY(w.waitConnected(0));
    QVERIFY(first->waitForLine("EV clock", 5000));
    w->runAct->trigger();
    QVERIFY(first->waitForLine("EV suspended sample=40", 15000));
    QVERIFY(QTest::qWaitFor([&] { return w->mDrum->dataAt(0)->getXSize() == 40; }, 10000));
    QVERIFY(::kill(pid_t(first->pid()), SIGKILL) == 0);
    QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_LOST; }, 10000));
    QVERIFY2(w.notices().contains("its 40 samples are kept"), qPrintable(w.notices()));
    first.reset();

    // The new process is in the middle of the run: it goes on once the window has set its clock.
    EmulatorProcess second(logger + QStringList{"--exec", "run", "--exec", "suspend", "--exec", "on clock resume 60"});
    QVERIFY(second.start());
    QTest::mouseClick(w->indicator->iconLabel(0), Qt::LeftButton);
    QVERIFY(w.waitConnected(0));
    QVERIFY(second.waitForLine("EV resumed sample=60", 10000));
    QVERIFY(second.waitForLine("EV run-end samples=100", 15000));
    QVERIFY(QTest::qWaitFor([&] { return !w->isRun; }, 10000));
    STOP_IF_FAILED(verifySamples(w.w.get(), 0, range(0, 100, range(40, 60))));
    QCOMPARE(loggedLost(0), 20);
}

// A pause of 3 s in the middle of a run at about 25 samples per second, the logger holding
// its samples meanwhile; the user clicks the icon 1 s into it, long before the window
// shows the logger silent. The link is kept, and every sample is recorded at its time.
void TestMainWindowLinkFaults::clickInTheFirstSecondOfAPauseKeepsTheSamples()
{
    WindowTest::EmulatedLoggers loggers;
    STOP_IF_FAILED(loggers.start({QStringList{"--exec", "rate 4", "--exec", "interval auto", "--exec",
                                              "runsamples 150", "--exec", "on sample 50 stall 3000", "--exec",
                                              "on sample 50 after 1000 echo one second into the pause"}}));
    EmulatorProcess& emu = loggers.at(0);
    Window w;
    STOP_IF_FAILED(loggers.connect(w));
    w->runAct->trigger();
    QVERIFY(emu.waitForLine("ECHO one second into the pause", 15000));
    QVERIFY(!emu.lines().filter("EV stall-end").size());
    QCOMPARE(w->indicator->iconState(0), Indicator::ICON_ON);
    const int mark = emu.lineCount();
    QTest::mouseClick(w->indicator->iconLabel(0), Qt::LeftButton);
    const QString said = w->statusBar()->currentMessage();
    QVERIFY(emu.waitForLine("EV stall-end", 15000, mark));
    QVERIFY(emu.waitForLine("EV run-end samples=150", 15000, mark));
    QVERIFY(QTest::qWaitFor([&] { return !w->isRun && w->mDrum->dataAt(0)->getXSize() >= 150; }, 10000));
    STOP_IF_FAILED(verifySamples(w.w.get(), 0, range(0, 150)));
    QCOMPARE(said, QString("Logger 1 (Group 0) is still connected: its samples are recorded as soon as it sends again."));
    QCOMPARE(loggedLost(0), 0);
    QVERIFY(warnings().filter("junk").isEmpty());
    // No new connection was made: the sensor list was not asked for again.
    QCOMPARE(emu.countReceived(QByteArray::fromHex("4714AA"), mark), 0);
    QVERIFY(w->runAct->isVisible());
}

// A click on a connected logger while no run goes on keeps its link and says so; Run
// then records as usual.
void TestMainWindowLinkFaults::clickOnConnectedIdleLoggerKeepsTheLink()
{
    WindowTest::EmulatedLoggers loggers;
    STOP_IF_FAILED(loggers.start({QStringList{"--exec", "runsamples 30"}}));
    EmulatorProcess& emu = loggers.at(0);
    Window w;
    STOP_IF_FAILED(loggers.connect(w));
    const int mark = emu.lineCount();
    QTest::mouseClick(w->indicator->iconLabel(0), Qt::LeftButton);
    QCOMPARE(w->statusBar()->currentMessage(), QString("Logger 1 (Group 0) is connected."));
    QCOMPARE(w->indicator->iconState(0), Indicator::ICON_ON);
    w->runAct->trigger();
    QVERIFY(emu.waitForLine("EV run-end samples=30", 10000, mark));
    QVERIFY(QTest::qWaitFor([&] { return !w->isRun && w->mDrum->dataAt(0)->getXSize() == 30; }, 10000));
    STOP_IF_FAILED(verifySamples(w.w.get(), 0, range(0, 30)));
    QCOMPARE(emu.countReceived(QByteArray::fromHex("4714AA"), mark), 0);
}

QTEST_MAIN(TestMainWindowLinkFaults)
#include "tst_mainwindow_linkfaults.moc"
