#include "mainwindow.h"

#include "autoupdate.h"
#include "connectthread.h"
#include "expdata.h"
#include "indicators.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "readwrite.h"
#include "settingskeys.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QSysInfo>
#include <QTimer>

#include <cstdlib>

bool MainWindow::_is4K = false;
QColor MainWindow::mainBackColor;

namespace {

std::function<void(int)>& processExit()
{
    static std::function<void(int)> f;
    return f;
}

} // namespace

void MainWindow::setProcessExit(std::function<void(int)> exitFunction)
{
    processExit() = std::move(exitFunction);
}

void MainWindow::endProcess(int code)
{
    if (processExit()) {
        processExit()(code);
        return;
    }
    // The loggers are left as they are and the ports are not closed: the process ends here.
    std::exit(code);
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , versionName(QString("Zantiteamwork %1").arg("1.0.3a"))
    , liveOpen(MAX_LOGGERS, false)
    , liveSensorList(MAX_LOGGERS, -1)
    , freshRun(MAX_LOGGERS, false)
    , lastTaken(MAX_LOGGERS)
    , runStartSeen(MAX_LOGGERS)
    , heldSample(MAX_LOGGERS)
    , runRefused(MAX_LOGGERS, false)
    , lastLiveSample(MAX_LOGGERS)
    , silent(MAX_LOGGERS, false)
    , linkLost(MAX_LOGGERS, false)
{
    qRegisterMetaType<commandType>("commandType");
    qRegisterMetaType<QVector<QVector<double>>>("QVector<QVector<double> >");

    {
        auto settings = ZantiSettings::openStore();
        isPanel = ZantiSettings::readBool(*settings, ZANTI_DASH);
        isSimulEnabled = ZantiSettings::readBool(*settings, ZANTI_SIMULATIONS);
    }

    if (QScreen* screen = QGuiApplication::primaryScreen())
        _is4K = isWide4K(screen->geometry().width());

    ReadWrite::CheckAndInstallMimio();

    setWindowTitle(versionName);
    qDebug().noquote() << versionName;
    qDebug().noquote() << "OS: " + QSysInfo::prettyProductName() + " (" + QSysInfo::kernelVersion() + ")";

    ReadWrite::unpackIfNeeded();

    mDrum = new multiConnectionsManager();
    connect(mDrum, &multiConnectionsManager::setBTComm, this, &MainWindow::setBTComm);
    connect(mDrum, &multiConnectionsManager::startSendCommandToAll, this,
            QOverload<commandType>::of(&MainWindow::sendingCommandToAllLoggers));
    connect(mDrum, &multiConnectionsManager::doneSendCommandToAll, this,
            QOverload<>::of(&MainWindow::sendingCommandToAllLoggers));
    connect(mDrum, &multiConnectionsManager::commandFailed, this, &MainWindow::commandNotDelivered);
    connect(mDrum, &multiConnectionsManager::downloadFailed, this, &MainWindow::reportDownloadFailure);

    for (int i = 0; i < mDrum->nMaxDrums(); ++i) {
        wireSlot(i);
        mDrum->setDataAt(i, new ExpData(mDrum->drumDataAt(i)));
    }
    mDrum->setDataC(new ExpData());

    drum = mDrum->drumAt(0);
    data = mDrum->dataAt(0);

    auto* ctrlS = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    connect(ctrlS, &QShortcut::activated, this, &MainWindow::doExitAfterCtrlS);

    createActions();
    if (isPanel)
        setWindowState(windowState() | Qt::WindowFullScreen);
    else
        createToolBars();

    indicator = new Indicator(this);
    connect(indicator, &Indicator::tryToConnect, this, &MainWindow::loggerIconClicked);
    connect(indicator, &Indicator::deleteFromLogger, this, &MainWindow::deleteFromLogger);
    createLinkNotices();
    statusBar()->addPermanentWidget(indicator);

    // The canvases start with the stored backgrounds; the rest of the design follows
    // once the views exist.
    readGraphBackgrounds();

    setupViews();
    installEventFilter(this);
    updater = new autoUpdate(versionName);
    updater->checkLastVersion();
    getDesignSettings();

    // The first attempts start once main has shown the window and read its file.
    QTimer::singleShot(500, this, &MainWindow::tryConnectAll);
}

MainWindow::~MainWindow()
{
    // The program never gets here (it ends through endProcess); a window made by a
    // test lets go of its loggers, after any open still running on them.
    for (const QPointer<QThread>& t : qAsConst(connectThreads)) {
        if (t)
            t->wait();
    }
    // The views draw the slots' experiments and read their links, so they go first.
    // The links follow, no longer heard by this window (its views are gone), and
    // the experiments last.
    delete takeCentralWidget();
    // Widgets of the window that no layout holds.
    delete thermo;
    delete logText;
    delete updater;
    delete combinedBars;
    QVector<ExpData*> experiments {mDrum->dataC()};
    for (int i = 0; i < mDrum->nMaxDrums(); ++i) {
        experiments << mDrum->dataAt(i);
        disconnect(mDrum->drumAt(i), nullptr, this, nullptr);
        disconnect(mDrum->drumDataAt(i), nullptr, this, nullptr);
    }
    disconnect(mDrum, nullptr, this, nullptr);
    delete mDrum;
    mDrum = nullptr;
    qDeleteAll(experiments);
}

void MainWindow::wireSlot(int i)
{
    QuadrixData* d = mDrum->drumDataAt(i);
    QuadrixProtocol* link = mDrum->drumAt(i);
    connect(d, &QuadrixData::onlineReceived, this, &MainWindow::onlineReceived);
    connect(d, &QuadrixData::downloadComplete, this, &MainWindow::useDownload);
    // The fan-out advances first, then the window takes note of the acceptance.
    connect(d, &QuadrixData::commandAccepted, this, &MainWindow::commandAccepted);
    connect(d, QOverload<int, bool>::of(&QuadrixData::runTerminated), this,
            QOverload<int, bool>::of(&MainWindow::doStop));
    connect(d, QOverload<int, int>::of(&QuadrixData::runTerminated), this,
            QOverload<int, int>::of(&MainWindow::doStop));
    connect(d, &QuadrixData::loggerTypeChanged, this, &MainWindow::loggerTypeChanged);
    connect(d, &QuadrixData::loggerMode, this, &MainWindow::handleLoggerMode);
    connect(d, &QuadrixData::runStarted, this, &MainWindow::loggerRunStarted);
    connect(link, &QuadrixProtocol::loggerDisconnected, this, &MainWindow::handleDisconnection);
    // Emitted on the connection thread.
    connect(link, &QuadrixProtocol::openDone, this, &MainWindow::connectionResult, Qt::QueuedConnection);
    connect(d, &QuadrixData::statusReceived, this, &MainWindow::updateStatus);
    connect(d, &QuadrixData::communicationEstablished, this, &MainWindow::commEstablished);
    connect(d, &QuadrixData::temperatureChangeWarning, this, &MainWindow::showTemperatureChangeWarning);
}

int MainWindow::inUse() const
{
    return mDrum ? mDrum->nDefDrums() : 0;
}

void MainWindow::runAfterDispatch(std::function<void()> call)
{
    QTimer::singleShot(0, this, [this, call] {
        // Still inside a live handler that is processing events: the frame that led
        // here may not be finished yet, so wait for the outermost handler to return.
        if (nestCounter > 0) {
            runAfterDispatch(call);
            return;
        }
        call();
    });
}

// ---------------------------------------------------------------------------
// Refresh operations
// ---------------------------------------------------------------------------

void MainWindow::updateAll(int index)
{
    if (index >= 0) {
        if (index >= mDrum->nMaxDrums())
            return;
        Plot* p = mDrum->plotAt(index);
        Plot* b = mDrum->barAt(index);
        if (p) {
            p->setData();
            p->Update();
        }
        if (b) {
            b->setBarData();
            b->updateBarSens(0, isRun);
        }
        refreshTable(index);
        return;
    }
    if (graph) {
        graph->setData();
        graph->Update();
    }
}

void MainWindow::updateAll()
{
    for (int i = 0; i < mDrum->nMaxDrums(); ++i)
        updateAll(i);
    updateAll(-1);
}

void MainWindow::updateSens(int index, int iSens)
{
    selectSensor(index, iSens);
    if (!isOnlyStaticClassMode)
        updateClassData();
}

void MainWindow::selectSensor(int index, int iSens)
{
    if (index < 0) {
        ExpData* c = mDrum->dataC();
        c->setSelectedSensor(iSens);
        c->makeUniformScales();
        if (graph)
            graph->updateSens(iSens);
    } else if (index < mDrum->nMaxDrums()) {
        mDrum->dataAt(index)->setSelectedSensor(iSens);
        if (Plot* p = mDrum->plotAt(index))
            p->updateSens(iSens);
        if (Plot* b = mDrum->barAt(index))
            b->updateSens(iSens);
    }
}

void MainWindow::setSensSelect()
{
    // The class data is rebuilt once, from every graph's choice.
    selectSensor(-1, 0);
    for (int i = 0; i < mDrum->nMaxDrums(); ++i)
        selectSensor(i, 0);
    if (!isOnlyStaticClassMode)
        updateClassData();
}

void MainWindow::updateClassData()
{
    const int n = inUse();
    if (n <= 0)
        return;
    ExpData* c = mDrum->dataC();
    // A rebuild is not a change of its own: the class data needs saving after it only
    // when it did before or when a logger's data has changed since the last save.
    bool needSave = c->isNeedSave();
    c->setDataNewEmpty(mDrum->getSensorsC(), data->dt);
    QVector<int> columns;
    QVector<ExpData*> members;
    for (int i = 0; i < n; ++i) {
        columns << mDrum->classColumnOf(i);
        members << mDrum->dataAt(i);
        needSave = needSave || mDrum->dataAt(i)->isNeedSave();
    }
    c->copyValues(columns, members);
    c->updateMean(true);
    c->setXRange();
    c->setNeedSave(needSave);
    if (graph) {
        graph->setData();
        graph->Update();
    }
    for (int i = 0; i < n; ++i) {
        if (Plot* b = mDrum->barAt(i)) {
            b->setBarData();
            b->updateBarData(isRun);
        }
    }
}

void MainWindow::updateRunStopButton(bool showRun)
{
    if (isPanel)
        return;
    runAct->setVisible(showRun);
    stopAct->setVisible(!showRun);
}

void MainWindow::updateIconsConnection(int index)
{
    const bool connected = mDrum->isDrumConnect(index);
    indicator->setBT(index, connected);
    if (!connected && linkLost.value(index))
        indicator->setLinkLost(index);
    if (connected) {
        downloadAct->setEnabled(true);
        runAct->setEnabled(true);
        stopAct->setEnabled(true);
        basicSetupAct->setEnabled(true);
    }
}

void MainWindow::updateStatus()
{
    if (!isPanel)
        qDebug() << "got update status !!";
}

void MainWindow::setBTComm(int index, bool tf)
{
    qDebug() << "main: setBtComm index=" << index << tf;
    indicator->setBTComm(index, tf);
}

void MainWindow::deleteFromLogger(int index, bool all)
{
    if (index < 0 || index >= mDrum->nMaxDrums())
        return;
    mDrum->drumAt(index)->deleteFromLogger(all);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window asks the exit question (Yes or No) and ends the process; a
    // question left with Escape keeps the window open.
    event->ignore();
    exitWithoutCancel(WayBack::EscapeOnly);
}
