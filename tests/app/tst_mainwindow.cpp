// The main window in this process, driven through its own actions, with logger
// emulators on kernel pseudo-terminals as its loggers.

#include "emulatorprocess.h"
#include "expdata.h"
#include "indicators.h"
#include "loggerrig.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "portlistener.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "sensor.h"
#include "testsupport.h"
#include "settingskeys.h"
#include "common.h"
#include "readwrite.h"
#include "testsupport.h"
#include "windowtest.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

using LoggerRig::quickLogger;
using LoggerRig::writeSettings;

// The window opens on construction, so the settings have to be stored, and the emulators running,
// before a Window is declared.
struct Window : WindowTest::TestWindow
{
    Window() { open(); }
};

// Every live sample of a slot's experiment holds the emulator's ramp at its sample
// number, at the time sample number × interval.
void verifyRamp(MainWindow* w, int slot, int samples, double dt)
{
    // The checks in here return from this helper alone, which is why callers wrap it in
    // STOP_IF_FAILED: without that a test would run on after a mismatch.
    ExpData* d = w->mDrum->dataAt(slot);
    const QVector<Sensor*> list = w->mDrum->drumDataAt(slot)->getSensors();
    QCOMPARE(d->getXSize(), samples);
    // With no columns the loop below would pass without comparing anything.
    QVERIFY(d->getNSens() > 0);
    for (int j = 0; j < d->getNSens(); ++j) {
        Sensor* s = d->getSens(j);
        // The ramp depends on the sensor's position in the logger's list, which need not be the
        // column number in the experiment, so the position is looked up.
        const int p = list.indexOf(s);
        QVERIFY2(p >= 0, "every column is one of the logger's sensors");
        QCOMPARE(d->getYSize(j), samples);
        for (int n = 0; n < samples; ++n) {
            // The expected value goes through a fresh Sensor with the same ID, so the raw word is
            // converted by the same rule as the received one.
            QCOMPARE(d->getYNoConvAt(j, n), Sensor(s->ID).convert(WORD(EmulatorProcess::rampWord(p, 0, n))));
            QCOMPARE(d->getXAt(n), n * dt);
        }
    }
}

// The class data: one column per slot in use (the slot's selected column), then the mean.
void verifyClassData(MainWindow* w, int slotsInUse, int samples)
{
    ExpData* c = w->mDrum->dataC();
    // With two slots in use the columns are 0 and 1 for the slots and 2 for the mean. The mean's
    // values are not compared here; fastRunIsDownloadedAndClassRebuilt does that for two slots.
    QCOMPARE(c->getNSens(), slotsInUse + 1);
    for (int i = 0; i < slotsInUse; ++i) {
        ExpData* d = w->mDrum->dataAt(i);
        QCOMPARE(c->getYSize(i), samples);
        for (int n = 0; n < samples; ++n)
            QCOMPARE(c->getYNoConvAt(i, n), d->getYNoConvAt(d->getSelectedSensor(), n));
    }
}

} // namespace

// Most tests follow one path: start the emulators, store their port paths, open the window, wait
// for the connection, act, then compare the experiments with the emulator's known ramp. Two
// sources of progress have to be kept apart: the emulator's log tells what the logger did, while
// the window's data may follow a little later, so tests wait on both. A few tests emit the signals
// of the data or listener objects themselves, to reach cases that a well-behaved logger would not
// produce.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowTest::quietEnglish(); }

    void designSettings_data();
    void designSettings();
    void identifiedAndClockSet();
    void openPortShownConnectedOnlyOnceLoggerAnswers();
    void runFromRunActionArrivesExactly();
    void runStartedByLoggerArrivesExactly();
    void lostFramesDoNotStartNewExperiment();
    void stopGoesThroughFanOut();
    void fastRunIsDownloadedAndClassRebuilt();
    void droppedLinkShownAndSamplesKept();
    void eightLoggersStreamEverySample();
    void bootloaderReportOfOtherSlotIsOnlyLogged();
    void slotsWithoutLoggerAreTriedThenLeft();
    void argumentFile_data();
    void argumentFile();
    void exitQuestion_data();
    void exitQuestion();
};

void TestMainWindow::identifiedAndClockSet()
{
    EmulatorProcess emu;
    QVERIFY(emu.start());
    writeSettings({emu.portPath()}, 1);
    Window w;
    QVERIFY(w.waitConnected(0));
    QVERIFY(emu.waitForLine("EV clock", 5000));
    QVERIFY(w->mDrum->drumDataAt(0)->isLoggerRecognized());
    QCOMPARE(w->indicator->toolTipOf(0), QString(" (Bluetooth)"));
    // One logger is defined, so the second icon must be hidden. Asking relative to the window
    // leaves out whether the window itself is on screen.
    QVERIFY(!w->indicator->iconLabel(1)->isVisibleTo(w.w.get()));
    QVERIFY(w->runAct->isEnabled());
}

// A port that opens is not yet a logger: the icon turns to connected once the
// logger has answered its status request.
void TestMainWindow::openPortShownConnectedOnlyOnceLoggerAnswers()
{
    // The script is given at the start, so the first status request already goes unanswered.
    EmulatorProcess emu({"--exec", "withhold status forever"});
    QVERIFY(emu.start());
    writeSettings({emu.portPath()}, 1);
    Window w;
    QSignalSpy opened(w->mDrum->drumAt(0), &QuadrixProtocol::openDone);
    QVERIFY(opened.wait(10000));
    QVERIFY(QTest::qWaitFor([&] { return w->mDrum->drumAt(0)->listener != nullptr; }, 5000));
    // The port counts as connected here while the icon still says off: the two states are
    // separate, and code that needs an answering logger cannot rely on isDrumConnect alone.
    QVERIFY(w->mDrum->isDrumConnect(0));
    QVERIFY(emu.waitForLine("EV withheld", 5000));
    QCOMPARE(w->indicator->iconState(0), Indicator::ICON_OFF);

    // Once the answers are let through, the same window must recognize the logger without being
    // reopened.
    QVERIFY(emu.command("withhold status off"));
    QVERIFY(w.waitConnected(0));
    QVERIFY(w->mDrum->drumDataAt(0)->isLoggerRecognized());
}

void TestMainWindow::designSettings_data()
{
    QTest::addColumn<QStringList>("stored"); // key, value, key, value ...
    QTest::addColumn<QString>("background");
    QTest::addColumn<QColor>("graphBack");
    QTest::addColumn<QColor>("majColor");
    QTest::addColumn<QColor>("minColor");
    QTest::addColumn<double>("majW");
    QTest::addColumn<double>("minW");

    QTest::newRow("empty store gives the default design")
        << QStringList() << "rgb(240,240,240)" << QColor("#f0f0f0") << QColor("#757575") << QColor("#d0d0d0")
        << 0.8 << 0.8;
    // The hexadecimal pairs 10, 20 and 30 are 16, 32 and 48, which gives the expected
    // rgb(16,32,48).
    QTest::newRow("stored colours and widths reach the window and every graph")
        << QStringList{"design/main/background", "#102030", "design/graph/background", "ivory",
                       "design/graph/activeplot", "#aabbcc", "design/graph/max_grid/color", "#010203",
                       "design/graph/min_grid/color", "#040506", "design/graph/max_grid/width", "2.5",
                       "design/graph/min_grid/width", "0.25"}
        << "rgb(16,32,48)" << QColor("ivory") << QColor("#010203") << QColor("#040506") << 2.5 << 0.25;
    // "#12" fails because a colour after # needs at least three digits. This row follows one with
    // valid colours in the same process, so it also shows that the default replaces a value left
    // over from before.
    QTest::newRow("a colour name that does not parse takes the default")
        << QStringList{"design/main/background", "not a colour", "design/graph/max_grid/color", "#12"}
        << "rgb(240,240,240)" << QColor("#f0f0f0") << QColor("#757575") << QColor("#d0d0d0") << 0.8 << 0.8;
}

void TestMainWindow::designSettings()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, background);
    QFETCH(QColor, graphBack);
    QFETCH(QColor, majColor);
    QFETCH(QColor, minColor);
    QFETCH(double, majW);
    QFETCH(double, minW);

    QTemporaryDir dir;
    writeSettings({dir.filePath("none")}, 1);
    {
        auto s = ZantiSettings::openStore();
        // The list is read in pairs; the bound i + 1 keeps a key without a value from reading past
        // the end.
        for (int i = 0; i + 1 < stored.size(); i += 2)
            s->setValue(stored.at(i), stored.at(i + 1));
        s->sync();
    }
    Window w;
    // The design values are static and outlive a window, so they are read after this row's window
    // has loaded its own settings.
    const QColor back = MainWindow::getAppBackColor();
    QCOMPARE(QString("rgb(%1,%2,%3)").arg(back.red()).arg(back.green()).arg(back.blue()), background);
    const QString style = w->styleSheet();
    QVERIFY2(style.startsWith(QString("QMainWindow { background:%1 }").arg(background)), qPrintable(style));
    QVERIFY(style.contains(QString("QComboBox { background:%1 }").arg(background)));
    QVERIFY(style.contains(QString("QComboBox QAbstractItemView { background:%1 }").arg(background)));
    QVERIFY(style.contains("QComboBox::down-arrow { left: -"));
    QVERIFY(w->isVisible());

    QCOMPARE(Plot::getBackgroundColor(), graphBack);
    QCOMPARE(Plot::getMajGridColor(), majColor);
    QCOMPARE(Plot::getMinGridColor(), minColor);
    // Widths are held in single precision.
    QCOMPARE(float(Plot::getMajGridW()), float(majW));
    QCOMPARE(float(Plot::getMinGridW()), float(minW));
    QCOMPARE(w->graph->canvasBackground().color(), graphBack);
    QCOMPARE(w->mDrum->plotAt(0)->canvasBackground().color(), graphBack);
    QCOMPARE(w->mDrum->barAt(0)->canvasBackground().color(), graphBack);

    // A new background from the design page replaces the old one instead of adding to it.
    MainWindow::setAppBackColor(QColor(1, 2, 3));
    w->useMainDesignValues();
    const QString again = w->styleSheet();
    QVERIFY(again.startsWith("QMainWindow { background:rgb(1,2,3) }"));
    // The colour stands three times in the sheet. From the default, each rgb(240,240,240) of 16
    // characters becomes rgb(1,2,3) of 10, so the sheet must shrink by exactly 18; an appended
    // copy would make it longer.
    QCOMPARE(again.size(), style.size() - background.size() * 3 + QString("rgb(1,2,3)").size() * 3);
}

void TestMainWindow::runFromRunActionArrivesExactly()
{
    EmulatorProcess emu(quickLogger() + QStringList{"--exec", "runsamples 40"});
    QVERIFY(emu.start());
    writeSettings({emu.portPath()}, 1);
    Window w;
    QVERIFY(w.waitConnected(0));
    QVERIFY(emu.waitForLine("EV clock", 5000));

    // The log position is taken before the action, so the waits below cannot be satisfied by lines
    // from the connection phase.
    const int mark = emu.lineCount();
    w->runAct->trigger();
    // The action hides at once, before the logger has confirmed the start.
    QVERIFY(!w->runAct->isVisible());
    QVERIFY(emu.waitForLine("EV run-start host", 5000, mark));
    QVERIFY(emu.waitForLine("EV run-end", 10000, mark));
    // The emulator can report its end while samples are still on their way, so the count and the
    // run flag are waited for together.
    QVERIFY(QTest::qWaitFor([&] { return !w->isRun && w->mDrum->dataAt(0)->getXSize() == 40; }, 5000));

    const double dt = w->mDrum->drumDataAt(0)->Rates.at(3);
    STOP_IF_FAILED(verifyRamp(w.w.get(), 0, 40, dt));
    STOP_IF_FAILED(verifyClassData(w.w.get(), 1, 40));
    QVERIFY(w->runAct->isVisible());
}

void TestMainWindow::runStartedByLoggerArrivesExactly()
{
    // The run is tied to the clock event, so it cannot begin before the window has set the
    // logger's clock.
    EmulatorProcess emu(quickLogger() + QStringList{"--exec", "on clock after 300 run 25"});
    QVERIFY(emu.start());
    writeSettings({emu.portPath()}, 1);
    Window w;
    // No log mark is used: the run may start at any moment after connecting, and a mark taken too
    // late would miss it.
    QVERIFY(emu.waitForLine("EV run-start logger", 15000));
    QVERIFY(emu.waitForLine("EV run-end", 10000));
    QVERIFY(QTest::qWaitFor([&] { return !w->isRun && w->mDrum->dataAt(0)->getXSize() == 25; }, 5000));
    STOP_IF_FAILED(verifyRamp(w.w.get(), 0, 25, w->mDrum->drumDataAt(0)->Rates.at(3)));
    STOP_IF_FAILED(verifyClassData(w.w.get(), 1, 25));
}

// Frames lost during a run are missing samples: the run goes on, nothing is wiped.
void TestMainWindow::lostFramesDoNotStartNewExperiment()
{
    EmulatorProcess emu;
    QVERIFY(emu.start());
    writeSettings({emu.portPath()}, 1);
    Window w;
    QVERIFY(w.waitConnected(0));
    QVERIFY(emu.waitForLine("EV clock", 5000));
    QuadrixData* d = w->mDrum->drumDataAt(0);
    ExpData* data = w->mDrum->dataAt(0);
    const QVector<QVector<double>> none;
    // Samples 4 to 9 are left out. Six arrive, and the fifth, at index 4, carries number 10, so
    // its time must be 10 intervals and not 4: times come from the sample number and not from the
    // position.
    for (short n : {0, 1, 2, 3, 10, 11})
        emit d->onlineReceived(0, n, none, 0);
    QCOMPARE(data->getXSize(), 6);
    const double dt = d->Rates.at(d->rate);
    QCOMPARE(data->getXAt(4), 10 * dt);
    // A new experiment begins with sample 0 once sample 1 confirms it: in the middle of a
    // run a lone 0 may be a damaged number, and the samples received so far stay until then.
    emit d->onlineReceived(0, 0, none, 0);
    QCOMPARE(data->getXSize(), 6);
    // The zero held back is not lost: sample 1 brings both in, so the new experiment has two
    // samples, not one.
    emit d->onlineReceived(0, 1, none, 0);
    QCOMPARE(data->getXSize(), 2);
    QCOMPARE(data->getXAt(1), dt);
}

void TestMainWindow::stopGoesThroughFanOut()
{
    // The run is far too long to end on its own here, so a run-end in the log comes from the stop.
    const QStringList longRun = quickLogger() + QStringList{"--exec", "runsamples 100000"};
    EmulatorProcess emu1(longRun), emu2(longRun);
    QVERIFY(emu1.start());
    QVERIFY(emu2.start());
    writeSettings({emu1.portPath(), emu2.portPath()}, 2);
    Window w;
    QVERIFY(w.waitConnected(0));
    QVERIFY(w.waitConnected(1));
    QVERIFY(emu2.waitForLine("EV clock", 5000));

    w->runAct->trigger();
    QVERIFY(QTest::qWaitFor([&] {
        return w->mDrum->dataAt(0)->getXSize() > 10 && w->mDrum->dataAt(1)->getXSize() > 10;
    }, 10000));

    // The spies are created after the run has started, so the exchanges of the start command do
    // not count among the four expected below.
    QSignalSpy comm(w->mDrum, &multiConnectionsManager::setBTComm);
    QSignalSpy done(w->mDrum, &multiConnectionsManager::doneSendCommandToAll);
    const int mark1 = emu1.lineCount(), mark2 = emu2.lineCount();
    w->stopAct->trigger();
    // wait() sees only signals emitted after it is called; the size check covers a fan-out that
    // finished inside trigger().
    QVERIFY(done.wait(10000) || done.size() == 1);
    QVERIFY(emu1.waitForLine("EV run-end", 5000, mark1));
    QVERIFY(emu2.waitForLine("EV run-end", 5000, mark2));
    // Exactly one is demanded from each logger, counted from its own mark: a command sent twice
    // would show up as 2.
    QCOMPARE(emu1.countReceived(QByteArray::fromHex("471433"), mark1), 1);
    QCOMPARE(emu2.countReceived(QByteArray::fromHex("471433"), mark2), 1);

    // One logger at a time: the second is served after the first has accepted.
    QCOMPARE(comm.size(), 4);
    const QList<QPair<int, bool>> order{{0, true}, {0, false}, {1, true}, {1, false}};
    for (int k = 0; k < 4; ++k)
        QCOMPARE(qMakePair(comm.at(k).at(0).toInt(), comm.at(k).at(1).toBool()), order.at(k));

    // Samples that still trickled in after the stop would raise this count during the pause.
    const int kept0 = w->mDrum->dataAt(0)->getXSize();
    QTest::qWait(300);
    QCOMPARE(w->mDrum->dataAt(0)->getXSize(), kept0);
    QVERIFY(w->runAct->isVisible());
    QVERIFY(!w->stopAct->isVisible());
    QCOMPARE(w->indicator->iconState(0), Indicator::ICON_ON);
    QCOMPARE(w->indicator->iconState(1), Indicator::ICON_ON);
}

void TestMainWindow::fastRunIsDownloadedAndClassRebuilt()
{
    // Rate code 6 is the host's rate index 8 on this firmware: stored, never streamed.
    const QStringList fast{"--exec", "sensors 2,21,27", "--exec", "mask 7", "--exec", "rate 6", "--exec",
                           "runsamples 50"};
    EmulatorProcess emu1(fast), emu2(fast);
    QVERIFY(emu1.start());
    QVERIFY(emu2.start());
    writeSettings({emu1.portPath(), emu2.portPath()}, 2);
    Window w;
    QVERIFY(w.waitConnected(0));
    QVERIFY(w.waitConnected(1));
    QVERIFY(emu2.waitForLine("EV clock", 5000));

    w->runAct->trigger();
    QVERIFY(emu1.waitForLine("EV run-end", 10000));
    QVERIFY(emu2.waitForLine("EV run-end", 10000));
    QVERIFY(emu1.waitForLine("EV download-end", 10000));
    QVERIFY(emu2.waitForLine("EV download-end", 10000));
    QVERIFY(QTest::qWaitFor([&] { return w->mDrum->numDownloaded() == 2; }, 5000));

    const double dt = w->mDrum->drumDataAt(0)->Rates.at(8);
    for (int slot = 0; slot < 2; ++slot) {
        QCOMPARE(w->mDrum->dataAt(slot)->dt, dt);
        STOP_IF_FAILED(verifyRamp(w.w.get(), slot, 50, dt));
    }
    STOP_IF_FAILED(verifyClassData(w.w.get(), 2, 50));
    ExpData* c = w->mDrum->dataC();
    // Column 2 is the mean of the two slots, compared sample by sample. It has to be rebuilt from
    // downloaded data, since nothing was streamed that could have filled it on the way.
    for (int n = 0; n < 50; ++n)
        QCOMPARE(c->getYNoConvAt(2, n), (c->getYNoConvAt(0, n) + c->getYNoConvAt(1, n)) / 2);
}

// Eight loggers streaming at once: every sample of every slot arrives exact, in
// the slot's experiment and in the class data, and the graphs show the last one.
void TestMainWindow::eightLoggersStreamEverySample()
{
    constexpr int LOGGERS = 8;
    constexpr int SAMPLES = 200;
    WindowTest::EmulatedLoggers loggers;
    // Every logger gets the same script, so the slots carry the same run length and one expected
    // interval serves them all.
    STOP_IF_FAILED(loggers.start(QVector<QStringList>(LOGGERS, {"--exec", QString("runsamples %1").arg(SAMPLES)})));
    Window w;
    STOP_IF_FAILED(loggers.connect(w));
    STOP_IF_FAILED(loggers.runToEnd(w, SAMPLES));
    const double dt = w->mDrum->drumDataAt(0)->Rates.at(3);
    for (int i = 0; i < LOGGERS; ++i)
        STOP_IF_FAILED(verifyRamp(w.w.get(), i, SAMPLES, dt));
    STOP_IF_FAILED(verifyClassData(w.w.get(), LOGGERS, SAMPLES));
    // The coalesced redraw follows the last sample: every slot's time axis reaches it.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Sample numbers start at 0, so the last of 200 lies at 199 intervals; an axis ending
            // earlier would hide it. One slot that lags keeps the wait going.
            for (int i = 0; i < LOGGERS; ++i)
                if (w->mDrum->plotAt(i)->axisScaleDiv(QwtPlot::xBottom).upperBound() < (SAMPLES - 1) * dt)
                    return false;
            return true;
        },
        2000));
}

void TestMainWindow::droppedLinkShownAndSamplesKept()
{
    // The long run makes sure that the link breaks in the middle of it.
    EmulatorProcess emu(quickLogger() + QStringList{"--exec", "runsamples 100000"});
    QVERIFY(emu.start());
    writeSettings({emu.portPath()}, 1);
    Window w;
    QVERIFY(w.waitConnected(0));
    QVERIFY(emu.waitForLine("EV clock", 5000));
    w->runAct->trigger();
    QVERIFY(QTest::qWaitFor([&] { return w->mDrum->dataAt(0)->getXSize() > 10; }, 10000));

    QVERIFY(emu.command("drop"));
    QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_LOST; }, 5000));
    QCOMPARE(w->indicator->toolTipOf(0), QString("Not connected"));
    QVERIFY(!w->isRun);
    // How many samples got through before the break is not known beforehand, so the count is read
    // now, and exactly that many must be intact from sample 0 on.
    const int n = w->mDrum->dataAt(0)->getXSize();
    QVERIFY(n > 10);
    STOP_IF_FAILED(verifyRamp(w.w.get(), 0, n, w->mDrum->drumDataAt(0)->Rates.at(3)));
}

void TestMainWindow::bootloaderReportOfOtherSlotIsOnlyLogged()
{
    EmulatorProcess emu1, emu2;
    QVERIFY(emu1.start());
    QVERIFY(emu2.start());
    writeSettings({emu1.portPath(), emu2.portPath()}, 2);
    Window w;
    QVERIFY(w.waitConnected(0));
    QVERIFY(w.waitConnected(1));
    // The report is emitted by slot 1's listener and must leave slot 0 alone. The same report from
    // slot 0's own listener then sets the flag, which shows that the first check did not pass
    // merely because such reports have no effect.
    emit w->mDrum->drumAt(1)->listener->bootloadReady(false, 3);
    QVERIFY(!w->mDrum->drumAt(0)->isBootLoader);
    emit w->mDrum->drumAt(0)->listener->bootloadReady(false, 3);
    QVERIFY(w->mDrum->drumAt(0)->isBootLoader);
    QVERIFY(w->mDrum->drumAt(0)->blVersion);
}

// Nothing attached: each slot is tried once and retried ten times, then left alone,
// and the window goes on working meanwhile.
void TestMainWindow::slotsWithoutLoggerAreTriedThenLeft()
{
    QTemporaryDir dir;
    // Three paths serve four slots: the last has no port at all and must say so in its tooltip,
    // yet it goes through the same number of attempts.
    writeSettings({dir.filePath("none1"), dir.filePath("none2"), dir.filePath("none3")}, 4);
    Window w;
    QVector<std::shared_ptr<QSignalSpy>> spies;
    for (int i = 0; i < 4; ++i)
        spies << std::make_shared<QSignalSpy>(w->mDrum->drumAt(i), &QuadrixProtocol::openDone);
    int ticks = 0;
    QTimer heartbeat;
    // The timer ticks only while the event loop runs, so an attempt that blocked the window would
    // show as too few ticks.
    connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
    heartbeat.start(50);
    QVERIFY(QTest::qWaitFor([&] {
        for (auto& s : spies)
            if (s->size() < 11)
                return false;
        return true;
    }, 30000));
    // The pause gives a twelfth attempt time to show before the count is fixed at 11, one try and
    // ten retries.
    QTest::qWait(600);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(spies.at(i)->size(), 11);
        QCOMPARE(w->indicator->iconState(i), Indicator::ICON_OFF);
        QCOMPARE(w->indicator->toolTipOf(i), i < 3 ? QString("Not connected: no such device")
                                                   : QString("Not connected: no port is chosen for this logger "
                                                             "(choose it with Connect)"));
    }
    QVERIFY(ticks > 10);
    QCOMPARE(w->indicator->iconState(4), Indicator::ICON_EMPTY);
}

void TestMainWindow::argumentFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("target");
    // The fixture is read once; the first two rows share its content and differ only in the file
    // name, so the case of the suffix is the one thing tested between them.
    QByteArray good;
    {
        QFile f(TestSupport::sourceDir() + "/tests/core/fixtures/exp_utf8.xml");
        QVERIFY(f.open(QIODevice::ReadOnly));
        good = f.readAll();
    }
    QTest::newRow("experiment file becomes the Ctrl+S target") << "run.xml" << good << true;
    QTest::newRow("capital suffix is read as well") << "RUN.XML" << good << true;
    QTest::newRow("malformed file is reported and never overwritten") << "bad.xml" << QByteArray("<ExpDataRoot") << false;
}

void TestMainWindow::argumentFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, target);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    writeSettings({}, 1);
    Window w;
    w->setArgumentFile(path);
    // The box is found after setArgumentFile has returned, so it does not hold up the window while
    // it is open.
    auto* box = w->findChild<QMessageBox*>("readFailedBox");
    QCOMPARE(box != nullptr, !target);
    if (box)
        box->close();
    // The path is remembered only after a successful read. An empty path is what keeps Ctrl+S from
    // writing over a file that could not be understood.
    QCOMPARE(w->argumentFile, target ? path : QString());

    if (target) {
        ExpData* d = w->mDrum->dataAt(0);
        QCOMPARE(d->getXSize(), 3);
        QCOMPARE(d->getNSens(), 2);
        QCOMPARE(w->mDrum->plotAt(0)->markers.size(), 1);
        w->doExitAfterCtrlS();
        // The test window records the exit code instead of ending the process, so the saved file
        // can be examined afterwards.
        QCOMPARE(w.exits, QVector<int>{0});
        // Read back: slot 0's experiment with its own graph's marker.
        ExpData back;
        ExperimentFileExtras extras;
        QVERIFY(!ReadWrite::read(path, &back, &extras).isEmpty());
        QCOMPARE(back.getXSize(), 3);
        QCOMPARE(back.getYNoConvAt(0, 2), 3.75);
        QCOMPARE(extras.lineMarkers.size(), 1);
        QCOMPARE(extras.lineMarkers.at(0).iSens, 0);
    } else {
        // No target: Ctrl+S is the ordinary Save (its dialog cancelled) and the program goes on.
        w->doExitAfterCtrlS();
        QCOMPARE(w.saveDialogs, 1);
        QVERIFY(w.exits.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The content is compared byte for byte, so even a rewritten file of equal length would be
        // noticed.
        QCOMPARE(f.readAll(), content);
    }
}

void TestMainWindow::exitQuestion_data()
{
    QTest::addColumn<QString>("answers");   // one letter per question: y(es), n(o), c(ancel)
    QTest::addColumn<bool>("exits");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("saved");
    QTest::newRow("cancel keeps the program running") << "c" << false << 1 << false;
    QTest::newRow("no exits without saving") << "n" << true << 1 << false;
    QTest::newRow("a successful save ends the question") << "y" << true << 1 << true;
}

void TestMainWindow::exitQuestion()
{
    QFETCH(QString, answers);
    QFETCH(bool, exits);
    QFETCH(int, questions);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString target = dir.filePath("saved.xml");
    EmulatorProcess emu;
    QVERIFY(emu.start());
    writeSettings({emu.portPath()}, 1);
    Window w;
    QVERIFY(w.waitConnected(0));
    QuadrixData* d = w->mDrum->drumDataAt(0);
    // The samples are fed in without a run, which is enough to leave unsaved class data, the
    // condition for being asked at all.
    for (short n : {0, 1, 2, 3})
        emit d->onlineReceived(0, n, {}, 0);
    QVERIFY(w->mDrum->dataC()->isNeedSave());

    // This name stands in for the user's choice in the save dialog.
    w.saveName = target;
    int asked = 0;
    QTimer answer;
    // doExit stays inside the modal question until it is answered, so the answer has to come from
    // a timer that fires in that nested loop.
    connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // A question beyond the expected ones is cancelled, so that the test ends.
            const QChar a = asked < answers.size() ? answers.at(asked) : QChar('c');
            ++asked;
            box->button(a == 'y' ? QMessageBox::Yes : a == 'n' ? QMessageBox::No : QMessageBox::Cancel)->click();
        }
    });
    answer.start(50);
    w->doExit();
    answer.stop();
    QCOMPARE(asked, questions);
    QCOMPARE(w.exits.size(), exits ? 1 : 0);
    // The file is looked up by its suffix, so a save under a slightly different name is found too,
    // and a second file would be counted.
    const QStringList files = QDir(dir.path()).entryList({"*.xml"}, QDir::Files);
    QCOMPARE(files.size(), saved ? 1 : 0);
    if (saved) {
        ExpData back;
        ExperimentFileExtras extras;
        QVERIFY(!ReadWrite::read(dir.filePath(files.first()), &back, &extras).isEmpty());
        // The four samples emitted above must be the four in the file.
        QCOMPARE(back.getXSize(), 4);
    }
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
