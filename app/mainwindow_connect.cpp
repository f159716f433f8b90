// Connecting the logger slots in use: one attempt per slot on a connection thread,
// retries, the first requests after a successful open, the clock once the logger
// has answered, lost links, bootloader reports and the logger's type and mode.

#include "mainwindow.h"

#include "connectthread.h"
#include "expdata.h"
#include "indicators.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "portlistener.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"

#include <QAction>
#include <QDebug>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

namespace {
// A slot is retried this often after its first attempt, each retry 100 ms after
// the failure was reported.
constexpr int MAX_RETRIES = 10;
constexpr int RETRY_DELAY_MS = 100;
// Attempts on the slots in use start this far apart.
constexpr int SLOT_SPACING_MS = 100;
} // namespace

void MainWindow::tryConnectAll()
{
    // One slot every 100 ms; the event loop runs in between, so results of earlier
    // attempts are handled meanwhile.
    for (int i = 0; i < inUse(); ++i) {
        QTimer::singleShot(i * SLOT_SPACING_MS, this, [this, i] {
            if (i >= inUse())
                return;
            mDrum->setNTries(i, 0);
            tryConnect(i);
        });
    }
}

void MainWindow::tryConnect(int index)
{
    if (index < 0 || index >= mDrum->nMaxDrums())
        return;
    if (mDrum->isTryingToConnect(index))
        return;
    mDrum->setTryingToConnect(index, true);
    if (mDrum->isDrumConnect(index)) {
        // Reconnecting: the release reports the lost link first (handleDisconnection).
        releasingLinks = true;
        mDrum->setNotConnected(index);
        mDrum->release(index);
        releasingLinks = false;
    }
    advancedSetupAct->setEnabled(false);
    statusBar()->showMessage(tr("Trying to connect to Quadrix, please wait.."));

    auto* thread = new ConnectThread(this, mDrum->drumAt(index));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connectThreads.removeAll(nullptr);
    connectThreads << thread;
    thread->start(QThread::InheritPriority);
}

void MainWindow::loggerIconClicked(int index)
{
    if (index < 0 || index >= mDrum->nMaxDrums())
        return;
    if (mDrum->isDrumConnect(index) && !mDrum->isTryingToConnect(index)
        && mDrum->drumDataAt(index)->isLoggerRecognized()) {
        // The port is open and the logger has answered on it: its frames may only be held
        // up on the way, a pause however short. Connecting anew would throw away those that
        // come before the logger has named its sensors again, so the link is kept. A lost
        // link has closed the port, and a logger that never answered has sent nothing to
        // lose: those are connected anew.
        const bool running = liveOpen.at(index) && !mDrum->isIgnoreOnlineAfterStop(index);
        qWarning().noquote() << QString("logger %1: icon clicked while connected%2, the link is kept")
                                    .arg(index)
                                    .arg(silent.at(index) ? " and silent" : "");
        statusBar()->showMessage(
            running ? tr("Logger %1 (%2) is still connected: its samples are recorded as soon as it sends again.")
                          .arg(index + 1)
                          .arg(mDrum->groupName(index))
                    : tr("Logger %1 (%2) is connected.").arg(index + 1).arg(mDrum->groupName(index)),
            15000);
        return;
    }
    tryConnect(index);
}

void MainWindow::tryConnect(int index, int msDelay)
{
    QTimer::singleShot(msDelay, this, [this, index] { tryConnect(index); });
}

void MainWindow::connectionResult(int index)
{
    if (index < 0 || index >= mDrum->nMaxDrums())
        return;
    advancedSetupAct->setEnabled(true);
    mDrum->setTryingToConnect(index, false);
    QuadrixProtocol* link = mDrum->drumAt(index);

    if (mDrum->isDrumConnect(index)) {
        const QString name = link->loggerName();
        statusBar()->showMessage(tr("Connected to %1 (Bluetooth)").arg(name));
        indicator->setToolTipsMsg(index, tr("%1 (Bluetooth)").arg(name));
        indicator->setLoggerDetails(index, name, mDrum->groupName(index));

        link->init();
        activateFirmwareWidget(true);

        // Bootloader mode is a matter of slot 0's logger, the one the firmware page
        // talks to; a report from another slot is only logged.
        connect(link->listener, &PortListener::bootloadReady, this, [this, index](bool isIvr, int ver) {
            if (index == 0)
                bootloadReady(isIvr, ver);
            else
                qWarning() << "logger" << index << "reports bootloader mode (version" << ver << "); only slot 0's"
                           << "logger can be updated";
        });

        mDrum->drumDataAt(index)->setIvr(false);
        link->sendCommand(CMD_GET_ALL_SENSORS_ID);
        link->sendIvrCommand(CMD_IVR_GET_STATUS);

        const QString group = mDrum->groupName(index);
        mDrum->plotAt(index)->updateTitle(group);
        mDrum->barAt(index)->updateTitle(group);
        mDrum->setTableTitle(index, group);
    } else {
        // The reason says what to do: bind the port, join its group, close the other program.
        const QString why = link->openFailure();
        if (why.isEmpty()) {
            statusBar()->showMessage(tr("Not connected (tried BT port %1)").arg(link->portName));
            indicator->setToolTipsMsg(index, tr("Not connected"));
        } else {
            statusBar()->showMessage(link->portName.isEmpty()
                                         ? tr("Not connected: %1").arg(why)
                                         : tr("Not connected (tried BT port %1: %2)").arg(link->portName, why));
            indicator->setToolTipsMsg(index, tr("Not connected: %1").arg(why));
        }
        if (mDrum->nTries(index) < MAX_RETRIES) {
            mDrum->setNTries(index, mDrum->nTries(index) + 1);
            tryConnect(index, RETRY_DELAY_MS);
        } else {
            mDrum->setNTries(index, 0);
        }
        updateIconsConnection(index);
    }
    // An open port is not yet a logger: the slot shows connected once its logger has
    // answered (commEstablished).
}

void MainWindow::commEstablished(int index)
{
    if (index < 0 || index >= mDrum->nMaxDrums())
        return;
    mDrum->sendCommand(index, CMD_SET_DATE_AND_TIME);
    noteLinkBack(index);
    updateIconsConnection(index);
}

void MainWindow::handleDisconnection(int index)
{
    if (index < 0 || index >= mDrum->nMaxDrums())
        return;
    statusBar()->clearMessage();
    QuadrixData* d = mDrum->drumDataAt(index);
    d->setLoggerRecognized(false);
    d->sensIDsReceived = false;
    indicator->setToolTipsMsg(index, tr("Not connected"));
    // A link lost in the middle of a run is not the end of the run: once the logger is
    // back its samples join the experiment recorded so far, and the gap is logged as
    // missing samples.
    const bool wasOpen = liveOpen.at(index);
    if (isRun)
        doStop(index, false);
    mDrum->setIgnoreOnlineAfterStop(index, false);
    liveOpen[index] = wasOpen;
    if (!releasingLinks)
        noteLinkLost(index);
    updateIconsConnection(index);
    activateFirmwareWidget(false);
}

void MainWindow::disconnectAll()
{
    releasingLinks = true;
    for (int i = 0; i < inUse(); ++i) {
        if (mDrum->isDrumConnect(i)) {
            mDrum->setNotConnected(i);
            mDrum->release(i);
        }
    }
    releasingLinks = false;
}

void MainWindow::loggerTypeChanged()
{
    for (int i = 0; i < mDrum->nMaxDrums(); ++i)
        updateSens(i, 0);
}

void MainWindow::handleLoggerMode()
{
    updateRunStopButton(mDrum->drumDataAt(0)->isIdle());
}

void MainWindow::showTemperatureChangeWarning(int index)
{
    Q_UNUSED(index);
    runAfterDispatch([] {
        QMessageBox::information(nullptr, tr("Change of temperature units"),
                                 tr("Temperature units has been changed.\n"
                                    "Please restart Zantiscope for the change to take effect."));
    });
}

void MainWindow::bootloadReady(bool isIvr, int ver)
{
    if (isIvr)
        qDebug() << "MainWindow: Ivr bootloader ready";
    if (drum->ignoreOneBootLoaderReady) {
        qDebug() << "ignore";
        drum->ignoreOneBootLoaderReady = false;
        return;
    }
    qDebug() << "don't ignore!";
    drum->isBootLoader = true;
    drum->blVersion = ver != 0;
    qDebug() << "Main: bootload version is " << ver;
    if (!advancedSetupDlg) {
        // The report arrives inside the listener's frame dispatch; the dialog runs
        // modally, so it opens once that dispatch is over.
        runAfterDispatch([this] {
            if (!advancedSetupDlg)
                doSetup();
        });
    }
}
