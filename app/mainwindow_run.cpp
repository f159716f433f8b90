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
    if (mDrum->isIgnoreOnlineAfterStop(index) && current > 0)
        return;
    if (current < 0) {
        // Sample numbers above 32767 arrive negative: only the busy title shows it.
        isSlowWarning = true;
        graph->setTempTitle();
        return;
    }
    ++nestCounter;
    qDebug() << "onlineReceived: current=" << current << "#" << nestCounter << "(" << howManySkipped << ")";

    if (!isRun) {
        updateRunStopButton(false);
        isRun = true;
    }
    const double dt = liveInterval(index);

    if (current != 0 && liveOpen.at(index)) {
        if (liveSensorList.at(index) != mDrum->drumDataAt(index)->sensorListGeneration()) {
            // The logger came back with another sensor list: the experiment's columns are
            // no longer its sensors. What was recorded stays; the run is not joined.
            qWarning() << "logger" << index << "came back with another sensor list: its run is not joined,"
                       << "the experiment recorded so far is kept";
            liveOpen[index] = false;
            mDrum->setIgnoreOnlineAfterStop(index, true);
            mDrum->dataAt(index)->finalData = true;
            --nestCounter;
            return;
        }
        if (current <= mDrum->getLastOnline(index)) {
            // Samples go into the experiment in time order only.
            qWarning() << "logger" << index << "sample" << current << "came after sample"
                       << mDrum->getLastOnline(index) << "and is dropped";
            --nestCounter;
            return;
        }
    }
    noteLiveSample(index);

    // A new experiment starts at sample 0, or when this slot's samples arrive while
    // no experiment of it is open (the program joined a run already under way).
    // A forward gap inside a run means frames were lost: the samples are missing,
    // the run goes on.
    if (current == 0 || !liveOpen.at(index)) {
        startLiveExperiment(index, dt);
    } else {
        const int gap = current - mDrum->getLastOnline(index);
        if (gap > 1)
            qWarning() << "logger" << index << "lost" << gap - 1 << "live samples before sample" << current;
    }
    // While the combined experiment holds an opened file (a file opened during a run),
    // the samples stay out of it.
    const bool toClass = !isOnlyStaticClassMode;
    if (current == 1 && toClass) {
        qDebug() << ">>>>>>> new class exp!";
        mDrum->dataC()->setDataNewEmpty(mDrum->getSensorsC(), dt);
        dropMarkers(-1);
        liveRebind |= LIVE_REBIND_CLASS;
        requestLiveRedraw();
    }
    mDrum->setLastOnline(index, current);

    const QuadrixData* slot0 = mDrum->drumDataAt(0);
    const bool redraw = samplesWaiting == 0 && !(slot0->isIvr() && !slot0->Ivr_drawOnline);

    ExpData* slotData = mDrum->dataAt(index);
    if (samplesBlock.isEmpty()) {
        slotData->addSample(current);
        // The class data has one column per slot in use, then the mean.
        // A slot without an active sensor has no column: the columns follow getSensorsC.
        if (toClass && current >= 1 && index < inUse() && mDrum->classColumnOf(index) >= 0)
            mDrum->dataC()->addSample(mDrum->classColumnOf(index), slotData);
    } else {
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
    // Late live frames of the stopped run are dropped; only a sample 0 starts a new
    // experiment (a late sample would otherwise start one and wipe the recorded run).
    mDrum->setIgnoreOnlineAfterStop(index, true);
    if (isSlowWarning) {
        graph->restoreTitle();
        isSlowWarning = false;
    }
    updateRunStopButton(true);
    isRun = false;
    data->finalData = true;
    graph->replot();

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
    // Late live frames of the stopped run are dropped until the next sample 0.
    mDrum->setIgnoreOnlineAfterStop(index, true);
    liveOpen[index] = false;
    mDrum->plotAt(index)->replot();
}

void MainWindow::doDownload2018()
{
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
        for (int i = 0; i < inUse(); ++i) {
            if (mDrum->classColumnOf(i) >= 0)
                c->addSample(mDrum->classColumnOf(i), mDrum->dataAt(i));
        }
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
