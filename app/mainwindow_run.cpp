// The experiment loop: Run starts every connected logger, live samples go into the
// slot's experiment and the class experiment, Stop and Download go through the
// manager's one-logger-at-a-time fan-out, and a fast run that the loggers stored
// instead of streaming is downloaded once the last logger has stopped.

#include "mainwindow.h"

#include "expdata.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "quadrixconst.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "sensor.h"
#include "simulations.h"

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {
// Pause between the start commands of two loggers.
constexpr int START_SPACING_MS = 25;
// Sample interval of the computed simulations, in seconds.
constexpr double SIMUL_DT_SECONDS = 0.04;
// Longest wait from a live sample to the redraw that shows it. Samples of eight
// loggers arriving meanwhile share that redraw.
constexpr int LIVE_REDRAW_MS = 40;
} // namespace

void MainWindow::doRun()
{
    if (!mayReplaceOpenedFile(tr("The run")))
        return;
    updateRunStopButton(false);
    leaveClassOnlyMode();
    // Reset before the first start command: a logger started early may already
    // be streaming while the later ones are started.
    mDrum->resetLastOnline();
    int k = 0;
    for (int i = 0; i < mDrum->nMaxDrums(); ++i) {
        if (!mDrum->isDrumConnect(i))
            continue;
        QTimer::singleShot(k * START_SPACING_MS, this, [this, i] {
            if (!mDrum->isDrumConnect(i))
                return;
            mDrum->sendCommand(i, CMD_START_LOGGING);
            mDrum->setInRun(i, true);
            // The logger's samples from now on are the new run's, also when its first
            // frame (and its run-start status) were lost. A run still being received
            // is left to the logger's own report.
            if (!liveOpen.at(i))
                loggerRunStarted(i);
        });
        ++k;
    }
}

double MainWindow::liveInterval(int index) const
{
    const QuadrixData* d = mDrum->drumDataAt(index);
    if (d->drumType == LOGGER_IVRANE)
        return d->IvrRates.value(d->Ivr_rate, 0.0);
    return d->Rates.value(d->rate, 0.0);
}

void MainWindow::startLiveExperiment(int index, double dt)
{
    qDebug() << ">>>>>>> new experiment!";
    // A run the logger started by itself ends class-only mode as Run does.
    leaveClassOnlyMode();
    fft->hide();
    data->setXYIndex(-1);
    mDrum->setIgnoreOnlineAfterStop(index, false);
    freshRun[index] = false;
    if (runRefused.at(index)) {
        runRefused[index] = false;
        setLinkNotice(index, QString());
    }
    if (!graph->isVisibleTo(this))
        setView("Line");
    QuadrixData* d = mDrum->drumDataAt(index);
    d->keepLastRunParameters();
    mDrum->dataAt(index)->setDataNewEmpty(d->getSensors(), dt, mDrum->groupName(index));
    dropMarkers(index);
    liveOpen[index] = true;
    liveSensorList[index] = d->sensorListGeneration();
    graph->updateTitle(QDateTime::currentDateTime().toString("hh:mm, d-MM-yyyy"));
    // The graphs take the new experiment with the next live redraw: loggers started
    // together then share one rebinding instead of each rebinding every graph.
    liveRebind |= (1 << index) | LIVE_REBIND_CLASS;
    requestLiveRedraw();
}

void MainWindow::onlineReceived(int index, short current, QVector<QVector<double>> samplesBlock, int samplesWaiting)
{
    qDebug() << ">>>>>>>> in onlineReceived {{" << index << "}}";
    if (index < 0 || index >= mDrum->nMaxDrums())
        return;
    if (current < 0) {
        // Sample numbers above 32767 arrive negative: only the busy title shows it.
        isSlowWarning = true;
        graph->setTempTitle();
        return;
    }
    const double dt = liveInterval(index);
    // A logger's live frame carries the sample number it was sent with; a force logger's
    // block is numbered by the frames counted here.
    const bool numbered = samplesBlock.isEmpty();
    if (numbered && heldSample.at(index).valid)
        settleHeldSample(index, current, dt);

    const bool stopped = mDrum->isIgnoreOnlineAfterStop(index);
    const int last = mDrum->getLastOnline(index);
    // A logger may report a run start again while its run goes on (in its answer to a
    // status request once the link is back). Numbers that go on from the open run's last
    // one as the time since then says are that run's: it is kept and goes on.
    if (numbered && freshRun.at(index) && liveOpen.at(index) && !stopped && continuesOpenRun(index, current, dt)) {
        qWarning().noquote() << QString("logger %1 reported a run start, but sample %2 goes on from sample %3: "
                                        "the run received so far goes on")
                                    .arg(index)
                                    .arg(current)
                                    .arg(last);
        freshRun[index] = false;
    }
    LiveStart start = LiveStart::Continues;
    // Sample 0 begins a new experiment at once when no run of this logger is going on, or
    // when the logger has said that it started one. In the middle of a run it could be a
    // damaged number as well: like any number that starts again low, the next sample must
    // confirm it before the run received so far is set aside.
    const bool runGoingOn = numbered && liveOpen.at(index) && !stopped && !freshRun.at(index);
    if (current == 0 && !runGoingOn) {
        start = LiveStart::Known;
    } else if (freshRun.at(index)) {
        if (numbered && current > stepsAllowed(runStartSeen.at(index), dt)) {
            holdLiveSample(index, current, HeldKind::RunStart);
            return;
        }
        start = LiveStart::Known;
    } else if (stopped) {
        // Late frames of the stopped run go on from its last number. A number that starts
        // again low is the next run, whose first frames were lost: the next sample must
        // confirm it.
        if (numbered && current <= last && current <= stepsAllowed(lastTaken.at(index), dt))
            holdLiveSample(index, current, HeldKind::Restart);
        return;
    } else if (!liveOpen.at(index)) {
        start = LiveStart::Joined;
    } else if (current > last) {
        if (numbered && current - last > stepsAllowed(lastTaken.at(index), dt)) {
            holdLiveSample(index, current, HeldKind::Jump);
            return;
        }
    } else if (numbered && current <= stepsAllowed(lastTaken.at(index), dt)) {
        holdLiveSample(index, current, HeldKind::Restart);
        return;
    } else {
        // Samples go into the experiment in time order only.
        qWarning() << "logger" << index << "sample" << current << "came after sample" << last << "and is dropped";
        return;
    }
    if (start == LiveStart::Continues && liveSensorList.at(index) != mDrum->drumDataAt(index)->sensorListGeneration()) {
        refuseRun(index);
        return;
    }

    ++nestCounter;
    qDebug() << "onlineReceived: current=" << current << "#" << nestCounter << "(" << howManySkipped << ")";
    const QuadrixData* slot0 = mDrum->drumDataAt(0);
    const bool redraw = samplesWaiting == 0 && !(slot0->isIvr() && !slot0->Ivr_drawOnline);
    if (numbered) {
        takeLiveSample(index, current, dt, start);
    } else {
        noteLiveSample(index);
        if (!isRun) {
            updateRunStopButton(false);
            isRun = true;
        }
        if (start != LiveStart::Continues)
            startLiveExperiment(index, dt);
        mDrum->setLastOnline(index, current);
        lastTaken[index].start();
        ExpData* slotData = mDrum->dataAt(index);
        const int n = samplesBlock.size();
        for (int i = 0; i < n; ++i)
            slotData->addSample(dt * (double(current) * n + i), samplesBlock.at(i));
    }

    if (nestCounter > 1) {
        // Handled inside the event processing of an earlier sample: no redraw here.
        ++howManySkipped;
        --nestCounter;
        if (dt > 0 && dt < 1 && !isSlowWarning && howManySkipped > 1 / dt) {
            isSlowWarning = true;
            graph->setTempTitle();
        }
        return;
    }
    howManySkipped = 0;
    if (isSlowWarning) {
        graph->restoreTitle();
        isSlowWarning = false;
    }
    if (redraw)
        requestLiveRedraw();
    --nestCounter;
}

void MainWindow::takeLiveSample(int index, short current, double dt, LiveStart start)
{
    noteLiveSample(index);
    if (!isRun) {
        updateRunStopButton(false);
        isRun = true;
    }
    const int last = mDrum->getLastOnline(index);
    // A new experiment starts at sample 0, at the first sample of a run known to have
    // started, or when this slot's samples arrive while no experiment of it is open (the
    // program joined a run already under way). A forward gap inside a run means frames
    // were lost: the samples are missing, the run goes on; each keeps its own time.
    if (start != LiveStart::Continues) {
        startLiveExperiment(index, dt);
        if (start == LiveStart::Known && current > 0)
            qWarning() << "logger" << index << "lost" << current << "live samples before sample" << current;
    } else if (current - last > 1) {
        qWarning() << "logger" << index << "lost" << current - last - 1 << "live samples before sample" << current;
    }
    // While the combined experiment holds an opened file (a file opened during a run),
    // the samples stay out of it. It begins anew with sample 1 of any slot, or with the
    // first sample of a run whose samples 0 and 1 were lost.
    const bool toClass = !isOnlyStaticClassMode;
    if (toClass && (current == 1 || (start == LiveStart::Known && current > 1))) {
        qDebug() << ">>>>>>> new class exp!";
        mDrum->dataC()->setDataNewEmpty(mDrum->getSensorsC(), dt);
        dropMarkers(-1);
        liveRebind |= LIVE_REBIND_CLASS;
        requestLiveRedraw();
    }
    mDrum->setLastOnline(index, current);
    lastTaken[index].start();

    ExpData* slotData = mDrum->dataAt(index);
    slotData->addSample(current);
    // The class data has one column per slot in use, then the mean.
    // A slot without an active sensor has no column: the columns follow getSensorsC.
    if (toClass && current >= 1 && index < inUse() && mDrum->classColumnOf(index) >= 0)
        mDrum->dataC()->addSample(mDrum->classColumnOf(index), slotData);
}

namespace {
// A step of up to this many sample numbers is taken on its word: frames lost on the way.
constexpr int STEPS_ON_ITS_WORD = 3;
// Beyond that a step must fit the time since the last sample; frames that came late or
// in a bunch are allowed for by this factor.
constexpr double TIME_MARGIN = 1.5;
// How late the first frames on a link just made may come.
constexpr double LINK_DELAY_SECONDS = 1.0;
} // namespace

bool MainWindow::continuesOpenRun(int index, short current, double dt) const
{
    const int step = current - mDrum->getLastOnline(index);
    if (step <= 0)
        return false;
    if (step <= STEPS_ON_ITS_WORD)
        return true;
    const QElapsedTimer& clock = lastTaken.at(index);
    // At the manual rate the time tells nothing of the number of samples.
    if (dt <= 0 || !clock.isValid())
        return true;
    // A logger that kept running has gone on numbering its samples all the while; the
    // frames of a link just made may come late. A run started again while the link was
    // down lies further back.
    const double seconds = std::max(0.0, clock.elapsed() / 1000.0 - LINK_DELAY_SECONDS);
    const double least = seconds / dt / TIME_MARGIN - STEPS_ON_ITS_WORD;
    return step >= least;
}

int MainWindow::stepsAllowed(const QElapsedTimer& clock, double dt)
{
    // At the manual rate the time tells nothing of the number of samples.
    if (dt <= 0 || !clock.isValid())
        return std::numeric_limits<int>::max();
    const double byTime = clock.elapsed() / 1000.0 / dt * TIME_MARGIN;
    return STEPS_ON_ITS_WORD + int(std::min(byTime, 1e9));
}

QVector<QVector<double>> MainWindow::liveValues(int index) const
{
    QVector<QVector<double>> values;
    for (const Sensor* s : mDrum->drumDataAt(index)->getSensors())
        values << s->lastValue;
    return values;
}

void MainWindow::setLiveValues(int index, const QVector<QVector<double>>& values)
{
    const QVector<Sensor*> sensors = mDrum->drumDataAt(index)->getSensors();
    for (int i = 0; i < sensors.size() && i < values.size(); ++i)
        sensors.at(i)->lastValue = values.at(i);
}

void MainWindow::holdLiveSample(int index, short current, HeldKind kind)
{
    // The logger is sending, whatever becomes of this sample.
    noteLiveSample(index);
    HeldSample& h = heldSample[index];
    h.valid = true;
    h.number = current;
    h.kind = kind;
    h.sensorList = mDrum->drumDataAt(index)->sensorListGeneration();
    h.values = liveValues(index);
    h.since.start();
    const char* why = kind == HeldKind::Jump      ? "lies further ahead than the time since the last sample allows"
                      : kind == HeldKind::Restart ? "starts the numbers again"
                                                  : "lies further into the new run than the time since its start allows";
    qWarning().noquote() << QString("logger %1 sample %2 (the last was %3) %4: held until the next sample confirms it")
                                .arg(index)
                                .arg(current)
                                .arg(mDrum->getLastOnline(index))
                                .arg(why);
}

void MainWindow::settleHeldSample(int index, short next, double dt)
{
    HeldSample& h = heldSample[index];
    // The next sample confirms the held one when it follows it closely; after a restart it
    // must also lie below the last sample of the run before, or that run is going on.
    // A jump goes on the open experiment, whose columns must still be the logger's sensors.
    const int list = mDrum->drumDataAt(index)->sensorListGeneration();
    bool confirmed = next > h.number && next - h.number <= stepsAllowed(h.since, dt) && h.sensorList == list;
    if (h.kind == HeldKind::Restart)
        confirmed = confirmed && next <= mDrum->getLastOnline(index);
    if (h.kind == HeldKind::Jump)
        confirmed = confirmed && liveOpen.at(index) && liveSensorList.at(index) == list;
    if (!confirmed) {
        dropHeldSample(index, QString("sample %1 came next").arg(next));
        return;
    }
    h.valid = false;
    // The held frame's values go in with it; the values of the frame that confirmed it stay.
    const QVector<QVector<double>> nextValues = liveValues(index);
    setLiveValues(index, h.values);
    takeLiveSample(index, h.number, dt, h.kind == HeldKind::Jump ? LiveStart::Continues : LiveStart::Known);
    setLiveValues(index, nextValues);
}

void MainWindow::dropHeldSample(int index, const QString& why)
{
    HeldSample& h = heldSample[index];
    if (!h.valid)
        return;
    h.valid = false;
    qWarning().noquote() << QString("logger %1 sample %2 was not confirmed (%3) and is dropped as damaged")
                                .arg(index)
                                .arg(h.number)
                                .arg(why);
}

void MainWindow::refuseRun(int index)
{
    // The logger came back with another sensor list: the experiment's columns are
    // no longer its sensors. What was recorded stays; the run is not joined.
    if (!runRefused.at(index))
        qWarning() << "logger" << index << "came back with another sensor list: its run is not joined,"
                   << "the experiment recorded so far is kept";
    liveOpen[index] = false;
    mDrum->setIgnoreOnlineAfterStop(index, true);
    mDrum->dataAt(index)->finalData = true;
    runRefused[index] = true;
    // The logger still reports its run going on; the window shows Run, which starts a new
    // one that it can record, unless other loggers' runs are being received.
    bool othersLive = false;
    for (int i = 0; i < mDrum->nMaxDrums(); ++i)
        othersLive = othersLive || (i != index && liveOpen.at(i));
    if (!othersLive)
        updateRunStopButton(true);
    setLinkNotice(index, tr("Logger %1 (%2) came back with other sensors: the samples of its run are not recorded. "
                            "Press Run to start a new run with these sensors.")
                             .arg(index + 1)
                             .arg(mDrum->groupName(index)));
}

void MainWindow::loggerRunStarted(int index)
{
    if (index < 0 || index >= mDrum->nMaxDrums())
        return;
    dropHeldSample(index, QString("the logger started a new run"));
    freshRun[index] = true;
    runStartSeen[index].start();
}

void MainWindow::requestLiveRedraw()
{
    if (!liveRedrawTimer) {
        liveRedrawTimer = new QTimer(this);
        liveRedrawTimer->setSingleShot(true);
        liveRedrawTimer->setInterval(LIVE_REDRAW_MS);
        connect(liveRedrawTimer, &QTimer::timeout, this, &MainWindow::liveRedraw);
    }
    if (!liveRedrawTimer->isActive())
        liveRedrawTimer->start();
}

void MainWindow::liveRedraw()
{
    if (liveRebind != 0) {
        const int rebind = liveRebind;
        liveRebind = 0;
        qDebug() << ">>>>> before updateAll";
        setSensSelect();
        for (int i = 0; i < mDrum->nMaxDrums(); ++i) {
            if (rebind & (1 << i))
                updateAll(i);
        }
        if (rebind & LIVE_REBIND_CLASS)
            updateAll(-1);
        qDebug() << ">>>>> after updateAll";
    }
    onlineUpdateSafe();
}

void MainWindow::onlineUpdateSafe()
{
    // Never waits: a redraw requested while one is under way is skipped.
    if (!myMutex.tryLock())
        return;
    for (int i = 0; i < mDrum->nMaxDrums(); ++i) {
        mDrum->plotAt(i)->Update();
        mDrum->barAt(i)->updateBarData(isRun);
    }
    updateTablesLive();
    graph->Update();
    myMutex.unlock();
}

void MainWindow::doStopAll()
{
    updateRunStopButton(true);
    mDrum->sendCmdToAll(CMD_STOP_LOGGING);
}

void MainWindow::doStop(int index, bool user)
{
    const QString line(40, '=');
    qDebug().noquote() << line;
    qDebug() << "Stop. user=" << user;
    qDebug().noquote() << line;
    if (index < 0 || index >= mDrum->nMaxDrums())
        return;
    mDrum->setInRun(index, false);
    liveOpen[index] = false;
    // Late live frames of the stopped run are dropped; a new experiment starts with the
    // next run (a late sample would otherwise start one and wipe the recorded run).
    mDrum->setIgnoreOnlineAfterStop(index, true);
    dropHeldSample(index, QString("the run stopped"));
    if (isSlowWarning) {
        graph->restoreTitle();
        isSlowWarning = false;
    }
    updateRunStopButton(true);
    isRun = false;
    data->finalData = true;
    // Every sample that has arrived is drawn: the run's last samples may have asked for no
    // redraw of their own (frames behind them that were then dropped or held back).
    requestLiveRedraw();

    const QuadrixData* slot0 = mDrum->drumDataAt(0);
    // Rates of 1000 samples per second and faster are stored by the loggers, not streamed.
    if (slot0->isFastRate() && !mDrum->isAnyRunning())
        doDownload();
    if (slot0->isIvr() && !slot0->Ivr_drawOnline)
        updateAll();
}

void MainWindow::doStop(int index, int reason)
{
    const QString line(40, '=');
    qDebug().noquote() << line;
    qDebug() << "Auto Stop. reason=" << reason;
    qDebug().noquote() << line;
    doStop(index, false);

    QString title;
    QString text;
    switch (reason) {
    case TERMINATE_MEMORY:
    case TERMINATE_MAXEXP:
        title = tr("Not enough memory");
        text = tr("Not enough memory for the requested experiment.\nPlease clear Quadrix memory.");
        break;
    case TERMINATE_BATTERY:
        title = tr("Low battery power");
        text = tr("Can't run requested experiment.\nPlease charge the Quadrix battery.");
        break;
    case TERMINATE_NOSENS:
        title = tr("No selected sensors");
        text = tr("Can't run requested experiment.\nPlease select at least one sensor.\n");
        break;
    default: return;
    }
    // The reason arrives inside the listener's frame dispatch; the box is modal.
    runAfterDispatch([this, title, text] { QMessageBox::warning(this, title, text, QMessageBox::Ok); });
}

void MainWindow::commandAccepted(int index, commandType cmd)
{
    if (cmd != CMD_STOP_LOGGING || index < 0 || index >= mDrum->nMaxDrums())
        return;
    mDrum->setInRun(index, false);
    mDrum->dataAt(index)->finalData = true;
    // Late live frames of the stopped run are dropped until the next run begins.
    mDrum->setIgnoreOnlineAfterStop(index, true);
    dropHeldSample(index, QString("the run stopped"));
    liveOpen[index] = false;
    mDrum->plotAt(index)->replot();
}

void MainWindow::doDownload2018()
{
    if (!mayReplaceOpenedFile(tr("The download")))
        return;
    doDownload();
}

void MainWindow::doDownload()
{
    mDrum->resetDownloaded();
    leaveClassOnlyMode();
    mDrum->sendCmdToAll(CMD_DOWNLOAD_STORED_DATA);
}

void MainWindow::useDownload(int index, bool isOK)
{
    if (index < 0 || index >= mDrum->nMaxDrums())
        return;
    if (isOK) {
        mDrum->dataAt(index)->getLoggerExperiment();
        liveOpen[index] = false;
        dropMarkers(index);
        updateAll(index);
        mDrum->incDownloaded();
    } else {
        // The slot keeps the experiment it had and is not counted: the class data is
        // not rebuilt from the downloads of this round.
        reportDownloadFailure(index);
    }
    if (mDrum->numDownloaded() == inUse()) {
        ExpData* c = mDrum->dataC();
        c->setDataNewEmpty(mDrum->getSensorsC(), mDrum->dataAt(index)->dt);
        dropMarkers(-1);
        QVector<int> columns;
        QVector<ExpData*> members;
        for (int i = 0; i < inUse(); ++i) {
            if (mDrum->classColumnOf(i) >= 0) {
                columns << mDrum->classColumnOf(i);
                members << mDrum->dataAt(i);
            }
        }
        c->addSamples(columns, members);
        c->makeUniformScales();
        c->setXRange();
        updateAll(-1);
    }
    updateSens(-1, 0);
    mDrum->plotAt(index)->forceDefaultSetScale();
}

void MainWindow::commandNotDelivered(int index, commandType cmd)
{
    qWarning() << "logger" << index << "did not take command" << int(cmd);
}

void MainWindow::sendingCommandToAllLoggers(commandType cmd)
{
    QString what;
    switch (cmd) {
    case CMD_QUADRIX_LOGGING_SETUP: what = "being setup"; break;
    case CMD_STOP_LOGGING: what = "being stopped"; break;
    case CMD_DOWNLOAD_STORED_DATA: what = "downloading"; break;
    case CMD_CONFIGURE_QUADRIX: what = "being cofigurated"; break;
    default: what = "busy"; break;
    }
    statusBar()->showMessage(QString("Please wait while all Quadrix are %1").arg(what));
    for (QAction* a : {downloadAct, runAct, stopAct, basicSetupAct})
        a->setEnabled(false);
}

void MainWindow::sendingCommandToAllLoggers()
{
    statusBar()->clearMessage();
    for (QAction* a : {downloadAct, runAct, stopAct, basicSetupAct})
        a->setEnabled(true);
}

void MainWindow::simDataFirst(QVector<int> sensorID)
{
    if (!mayReplaceWithSimulation()) {
        simScene->refuseRun();
        return;
    }
    qDebug() << "simDataFirst: IDs" << sensorID;
    QVector<Sensor*> sensors;
    for (int id : sensorID) {
        Sensor* s = SensorPool::global().make(id);
        s->active = true;
        sensors << s;
    }
    data->setDataNewEmpty(sensors, SIMUL_DT_SECONDS);
    // As a logger's new run: the previous experiment's markers go, and the combined
    // experiment is made anew from the loggers' data, which the simulated samples then
    // join as a logger's live samples do.
    leaveClassOnlyMode();
    dropMarkers(0);
    dropMarkers(-1);
    setSensSelect();
    updateAll();
    qDebug() << "~~~~~~~~out~~~~~~~~~~";
}

void MainWindow::simDataReceived(float currentT, QVector<double> values)
{
    data->addSample(double(currentT), values);
    if (!isOnlyStaticClassMode && inUse() > 0 && mDrum->classColumnOf(0) >= 0)
        mDrum->dataC()->addSample(mDrum->classColumnOf(0), data);
    onlineUpdateSafe();
}
