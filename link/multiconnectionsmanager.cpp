/*
 * Runs one command through the connected loggers in turn and keeps the per-slot objects the main
 * window works with. sendCmdToAll picks the first slot that can take the command; an
 * acknowledgement, a timeout or a lost link then moves the run on through serve until no slot is
 * left and doneSendCommandToAll is emitted. The run's state is fanOutActive, pendingCmd and
 * currentCmdIndex, and incoming signals that do not match it are ignored. The rest collects the
 * class sensors and places the slots' views in the graph grid, both by the number of slots in use.
 */
#include "multiconnectionsmanager.h"

#include "expdata.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "sensor.h"
#include "settingskeys.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QSplitter>
#include <QTimer>

Q_LOGGING_CATEGORY(lcManager, "zantiscope.link.manager")

namespace {

// Has to agree with the switch in sendToCurrent: a command accepted here without a case there
// would start a fan-out that sends nothing and has no timer to end it.
bool isFanOutCommand(commandType cmd)
{
    return cmd == CMD_QUADRIX_LOGGING_SETUP || cmd == CMD_STOP_LOGGING || cmd == CMD_CONFIGURE_QUADRIX
           || cmd == CMD_DOWNLOAD_STORED_DATA;
}

} // namespace

multiConnectionsManager::multiConnectionsManager(QObject* parent)
    : QObject(parent)
    , cmdTimer(new QTimer(this))
    , gapTimer(new QTimer(this))
    , downloadTimer(new QTimer(this))
{
    // Lets the enum travel as a signal argument through queued connections as well.
    qRegisterMetaType<commandType>("commandType");
    for (QTimer* t : {cmdTimer, gapTimer, downloadTimer}) {
        t->setSingleShot(true);
        // Never early: the gap and the resend interval are minimums the loggers rely on.
        t->setTimerType(Qt::PreciseTimer);
    }
    connect(cmdTimer, &QTimer::timeout, this, &multiConnectionsManager::cmdTimeoutTriggered);
    // Serves two cases: the pause before the next logger's command, and the resend that
    // cmdTimeoutTriggered schedules.
    connect(gapTimer, &QTimer::timeout, this, &multiConnectionsManager::sendCommandNow);
    connect(downloadTimer, &QTimer::timeout, this, &multiConnectionsManager::downloadTimedOut);

    // All eight slots get their link here, whatever number is in use, so drums has no null entry
    // until the destructor.
    for (int i = 0; i < MAX_DRUMS; ++i) {
        auto* drum = new QuadrixProtocol(i);
        drum->portKey = ZANTI_BT_LOGGER(i).key();
        drum->nameKey = ZANTI_BT_NAME(i).key();
        drums[size_t(i)] = drum;
        QuadrixData* d = drum->drumData;
        connect(d, &QuadrixData::commandAccepted, this, &multiConnectionsManager::commandAccepted);
        // A force logger acknowledges nothing: its stop event is the acknowledgement of the
        // stop, signalled as any logger's so that the main window's stop handling runs too.
        connect(d, QOverload<int, bool>::of(&QuadrixData::runTerminated), this, [d](int index, bool) {
            // The emitted signal comes back through the connection made above and reaches
            // commandAccepted, which ignores it unless a stop is being served to this very slot.
            if (d->isIvr())
                emit d->commandAccepted(index, CMD_STOP_LOGGING);
        });
        connect(d, &QuadrixData::donePacket, this, [this, i] { onDownloadProgress(i); });
        connect(drum, &QuadrixProtocol::loggerDisconnected, this, &multiConnectionsManager::onDisconnected);
    }
}

multiConnectionsManager::~multiConnectionsManager()
{
    // The links are created without a parent, so they are deleted here by hand.
    for (QuadrixProtocol*& drum : drums) {
        delete drum;
        drum = nullptr;
    }
}

QuadrixData* multiConnectionsManager::drumDataAt(int i) const
{
    return drums[size_t(i)]->drumData;
}

void multiConnectionsManager::setDefDrums(int n)
{
    // 12 becomes 8 and -1 becomes 0. The int cast makes a temporary, since qBound takes references
    // and the constant itself would otherwise need an address.
    m_nDefDrums = qBound(0, n, int(MAX_DRUMS));
}

bool multiConnectionsManager::isDrumConnect(int i) const
{
    return drums[size_t(i)]->isConnect;
}

// Clears the flag only: the port stays open and a fan-out serving this slot is not told. Closing
// the port is release's job.
void multiConnectionsManager::setNotConnected(int i)
{
    drums[size_t(i)]->isConnect = false;
}

void multiConnectionsManager::release(int i)
{
    drums[size_t(i)]->closePort();
}

QString multiConnectionsManager::groupName(int i) const
{
    return drums[size_t(i)]->getGroupName();
}

QString multiConnectionsManager::loggerName(int i) const
{
    return drums[size_t(i)]->loggerName();
}

void multiConnectionsManager::sendCommand(int i, commandType cmd)
{
    drums[size_t(i)]->sendCommand(cmd);
}

void multiConnectionsManager::sendIvrCommand(int i, commandType cmd)
{
    drums[size_t(i)]->sendIvrCommand(cmd);
}

// ---- Fan-out ----------------------------------------------------------------

bool multiConnectionsManager::canServe(int i, commandType cmd) const
{
    if (!isFanOutCommand(cmd) || !drums[size_t(i)]->isConnect)
        return false;
    // The force logger speaks stop only: setup, configuration and download would
    // never be acknowledged.
    return !drums[size_t(i)]->drumData->isIvr() || cmd == CMD_STOP_LOGGING;
}

// Walks on from `from` and emits commandFailed for the slots it passes over. With slots 0 and 2
// connected and 1 not, the acknowledgement of 0 leads to nextServable(1), which reports 1 and
// returns 2. Slots from m_nDefDrums up are never looked at.
int multiConnectionsManager::nextServable(int from)
{
    for (int i = qMax(0, from); i < m_nDefDrums; ++i) {
        if (canServe(i, pendingCmd))
            return i;
        qCWarning(lcManager).nospace() << "logger " << i << " skipped for command " << int(pendingCmd) << ": "
                                       << (!drums[size_t(i)]->isConnect ? "not connected"
                                                                        : "the logger does not take this command");
        emit commandFailed(i, pendingCmd);
    }
    return -1;
}

void multiConnectionsManager::stopTimers()
{
    cmdTimer->stop();
    gapTimer->stop();
    downloadTimer->stop();
}

void multiConnectionsManager::sendCmdToAll(commandType cmd)
{
    qCDebug(lcManager) << "sendCmdToAll" << int(cmd);
    // A fan-out still under way is replaced, timers and all: its resend must not
    // reach a logger after the new command.
    stopTimers();
    if (fanOutActive && currentCmdIndex >= 0)
        emit setBTComm(currentCmdIndex, false);

    // Must be set before nextServable, which tests and reports the slots against pendingCmd.
    pendingCmd = cmd;
    fanOutActive = true;
    currentCmdIndex = nextServable(0);
    // No slot can take the command: the end is signalled without a start, so a listener must cope
    // with doneSendCommandToAll on its own.
    if (currentCmdIndex < 0) {
        fanOutActive = false;
        emit doneSendCommandToAll();
        return;
    }
    sendToCurrent();
    emit setBTComm(currentCmdIndex, true);
    emit startSendCommandToAll(cmd);
}

// Needs currentCmdIndex to be a valid slot. Starts the one timer that fits the command: the resend
// timer, or the progress watch for a download.
void multiConnectionsManager::sendToCurrent()
{
    QuadrixProtocol* drum = drums[size_t(currentCmdIndex)];
    switch (pendingCmd) {
    case CMD_DOWNLOAD_STORED_DATA:
        // Each logger sends its last stored experiment; no resend (a download is
        // acknowledged at its end), but a watch on its progress.
        drum->sendCommand(CMD_DOWNLOAD_STORED_DATA, ushort(drum->drumData->nExp));
        downloadTimer->start(DOWNLOAD_START_MS);
        break;
    case CMD_QUADRIX_LOGGING_SETUP:
    case CMD_STOP_LOGGING:
    case CMD_CONFIGURE_QUADRIX:
        drum->sendCommand(pendingCmd);
        cmdTimer->start(ACK_TIMEOUT_MS);
        break;
    default: break;
    }
}

// Makes `next` the served slot, or ends the fan-out when it is -1. After an acknowledgement the
// command waits for the gap timer; after a failure it goes out at once.
void multiConnectionsManager::serve(int next, bool afterGap)
{
    currentCmdIndex = next;
    if (next < 0) {
        fanOutActive = false;
        emit doneSendCommandToAll();
        return;
    }
    if (afterGap)
        gapTimer->start(NEXT_LOGGER_GAP_MS);
    emit setBTComm(next, true);
    if (!afterGap)
        sendToCurrent();
}

void multiConnectionsManager::commandAccepted(int index, commandType cmd)
{
    qCDebug(lcManager) << "";
    qCDebug(lcManager) << "multiConnectionsManager::setupAccepted index=" << index << "cmd=" << int(cmd);
    // Resending can bring two acknowledgements from one logger. The first has already moved
    // currentCmdIndex on, so the second fails this test and cannot skip the next logger.
    if (!fanOutActive || cmd != pendingCmd || index != currentCmdIndex)
        return;
    stopTimers();
    emit setBTComm(index, false);
    serve(nextServable(index + 1), true);
}

void multiConnectionsManager::finishCurrent(bool acknowledged)
{
    const int index = currentCmdIndex;
    // Comes before the signals, so that no timer of the failed slot is left running when the next
    // one is served.
    stopTimers();
    if (!acknowledged) {
        if (pendingCmd == CMD_DOWNLOAD_STORED_DATA) {
            // Its packet requests end here, and a late end of it is not taken.
            drums[size_t(index)]->drumData->abandonDownload();
            emit downloadFailed(index);
        }
        emit commandFailed(index, pendingCmd);
    }
    emit setBTComm(index, false);
    serve(nextServable(index + 1), acknowledged);
}

void multiConnectionsManager::sendCommandNow()
{
    if (!fanOutActive || currentCmdIndex < 0)
        return;
    if (!canServe(currentCmdIndex, pendingCmd)) {
        // It disconnected meanwhile: waiting on would lock the window for good.
        qCWarning(lcManager) << "logger" << currentCmdIndex << "not connected any more, command" << int(pendingCmd)
                             << "skipped";
        finishCurrent(false);
        return;
    }
    sendToCurrent();
}

// The command is resent after the gap, by sendCommandNow. There is no limit on the number of
// tries: they go on until the logger acknowledges, is no longer connected, or a new fan-out
// replaces this one.
void multiConnectionsManager::cmdTimeoutTriggered()
{
    qCDebug(lcManager) << "time out triggered, waiting for command" << int(pendingCmd) << "to logger"
                       << currentCmdIndex;
    gapTimer->start(NEXT_LOGGER_GAP_MS);
}

void multiConnectionsManager::downloadTimedOut()
{
    if (!fanOutActive || pendingCmd != CMD_DOWNLOAD_STORED_DATA || currentCmdIndex < 0)
        return;
    const QuadrixData* d = drums[size_t(currentCmdIndex)]->drumData;
    qCWarning(lcManager) << "logger" << currentCmdIndex
                         << (d->isDownloading() ? "download stopped coming" : "download did not start")
                         << "- reported as failed";
    finishCurrent(false);
}

// The first packet replaces the 5 s start limit by 10 s, and later ones restart those 10 s. The
// timer must already be running: a packet that arrives in the gap, before the download command is
// sent, starts no watch.
void multiConnectionsManager::onDownloadProgress(int index)
{
    if (fanOutActive && pendingCmd == CMD_DOWNLOAD_STORED_DATA && index == currentCmdIndex
        && downloadTimer->isActive())
        downloadTimer->start(DOWNLOAD_STALL_MS);
}

// A slot becomes the current one before its gap has passed, so a link lost during the gap also
// ends up here.
void multiConnectionsManager::onDisconnected(int index)
{
    if (!fanOutActive || index != currentCmdIndex)
        return;
    qCWarning(lcManager) << "logger" << index << "lost while serving command" << int(pendingCmd);
    finishCurrent(false);
}

// Sent once, outside the fan-out: no acknowledgement is awaited, nothing is resent, and nothing
// happens when no logger in use is connected.
void multiConnectionsManager::sendCommandToFirstLogger(commandType cmd)
{
    for (int i = 0; i < m_nDefDrums; ++i) {
        if (drums[size_t(i)]->isConnect) {
            drums[size_t(i)]->sendCommand(cmd);
            return;
        }
    }
}

bool multiConnectionsManager::isAnyRunning() const
{
    for (int i = 0; i < m_nDefDrums; ++i)
        if (drums[size_t(i)]->isConnect && inRun[size_t(i)])
            return true;
    return false;
}

// ---- Class sensors ----------------------------------------------------------

QVector<Sensor*> multiConnectionsManager::getSensorsC()
{
    qCDebug(lcManager) << "in getSensorsC() nDefDrums=" << m_nDefDrums;
    QVector<Sensor*> list;
    // Columns are handed out afresh in list order. If slots 0 and 2 give a sensor and slot 1 does
    // not, they become 0, -1 and 1, and "Average" follows as column 2.
    classColumns.fill(-1);
    for (int i = 0; i < m_nDefDrums; ++i) {
        qCDebug(lcManager) << "i=" << i;
        ExpData* d = data[size_t(i)];
        if (!d)
            continue;
        // Changes the experiment's own selection to match the graph, so getActiveSensor below
        // returns the sensor the graph shows.
        if (activeSensorOfGraph)
            d->setSelectedSensor(activeSensorOfGraph(i));
        Sensor* s = d->getActiveSensor();
        if (!s)
            continue;
        s->groupName = groupName(i);
        classColumns[size_t(i)] = list.size();
        list.append(s);
    }
    if (!list.isEmpty()) {
        // One "Average" per sensor kind, made once and kept: the class data and its
        // graph may still point at it after the next rebuild.
        std::unique_ptr<Sensor>& average = averages[list.first()->ID];
        if (!average) {
            average = std::make_unique<Sensor>(list.first()->ID, -1, -1);
            average->active = true;
            average->groupName = QStringLiteral("Average");
        }
        list.append(average.get());
    }
    return list;
}

// ---- Graph grid and tables --------------------------------------------------

int multiConnectionsManager::gridColumns(int n)
{
    return n < 4 ? n : (n + 1) / 2;
}

void multiConnectionsManager::setViewWidgets(int i, QWidget* line, QWidget* bar)
{
    lineWidgets[size_t(i)] = line;
    barWidgets[size_t(i)] = bar;
}

void multiConnectionsManager::addWidget(QGridLayout* grid, int view)
{
    if (activeIndex >= 0)
        addWidgetByIndex(grid, view, activeIndex);
}

void multiConnectionsManager::addWidgetByIndex(QGridLayout* grid, int view, int index)
{
    const int columns = gridColumns(m_nDefDrums);
    // Zero slots in use give zero columns, which would divide by zero in the placement below.
    if (columns <= 0 || index < 0 || index >= MAX_DRUMS)
        return;
    // The position in this array is the view number: 0 line graph, 1 bar graph, 2 table.
    QWidget* views[3] = {lineWidgets[size_t(index)], barWidgets[size_t(index)], tablePanes[size_t(index)]};
    if (view >= 0 && view < 3) {
        for (int v = 0; v < 3; ++v) {
            if (!views[v])
                continue;
            if (v == view) {
                // Slots fill the grid row by row: with 8 in use there are 4 columns, so index 5
                // goes to row 1, column 1. Without a grid the widgets are only shown or hidden.
                if (grid)
                    grid->addWidget(views[v], index / columns, index % columns);
                views[v]->show();
            } else {
                views[v]->hide();
            }
        }
    }
    // Stored even when the view number is outside 0 to 2, in which case no widget was touched.
    currentView[size_t(index)] = view;
}

void multiConnectionsManager::setTableAt(int index, Table* table, QSplitter* pane)
{
    tables[size_t(index)] = table;
    tablePanes[size_t(index)] = pane;
}

void multiConnectionsManager::setTableTitleLabel(int i, QLabel* label)
{
    tableTitles[size_t(i)] = label;
}

void multiConnectionsManager::setTableTitle(int i, const QString& text)
{
    // A slot whose label has not been handed over yet drops the text; it is not kept for later.
    if (QLabel* label = tableTitles[size_t(i)])
        label->setText(text);
}
