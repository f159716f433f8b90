#pragma once
// The eight logger slots of the program: each slot's link and the objects the main
// window hands over for it (experiment, graphs, table), the per-slot flags the main
// window keeps, the class experiment and graph, and the command fan-out: one
// command to every connected logger in use, one logger at a time, each after the
// previous one acknowledged it.
//
// The views are handed over as pointers the manager does not own and never
// dereferences, except as plain widgets for the graph grid; the main window
// creates the table titles (see setTableTitleLabel). GUI thread only.

#include "commandtype.h"
#include "quadrixconst.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <array>
#include <functional>
#include <map>
#include <memory>

class ExpData;
class Plot;
class QGridLayout;
class QLabel;
class QSplitter;
class QTimer;
class QWidget;
class QuadrixData;
class QuadrixProtocol;
class Sensor;
class Table;

class multiConnectionsManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int MAX_DRUMS = 8;
    // Setup, stop and configuration are resent after this long without acknowledgement.
    static constexpr int ACK_TIMEOUT_MS = LINK_STALL_MS;
    // Pause between one logger's acknowledgement and the next logger's command.
    static constexpr int NEXT_LOGGER_GAP_MS = 100;
    // A download whose first status (begin of download) does not come within this
    // long, or that brings no new packet for DOWNLOAD_STALL_MS, has failed.
    static constexpr int DOWNLOAD_START_MS = 5000;
    static constexpr int DOWNLOAD_STALL_MS = 10000;

    explicit multiConnectionsManager(QObject* parent = nullptr);
    ~multiConnectionsManager() override;

    // ---- Fan-out ----
    void sendCmdToAll(commandType cmd);
    void sendCommandToFirstLogger(commandType cmd);
    bool isFanOutRunning() const { return fanOutActive; }
    int servedIndex() const { return currentCmdIndex; }
    commandType pendingCommand() const { return pendingCmd; }

    bool isAnyRunning() const;
    // The class experiment's sensors: each slot's selected sensor, then "Average".
    QVector<Sensor*> getSensorsC();
    // The class data column of slot i after the last getSensorsC; -1 when the slot
    // gave no column (no active sensor).
    int classColumnOf(int i) const { return i >= 0 && i < MAX_DRUMS ? classColumns[size_t(i)] : -1; }
    // The sensor column each slot's line graph shows as active; until the main
    // window installs it the experiments' own selection is used.
    void setActiveSensorOfGraph(std::function<int(int index)> f) { activeSensorOfGraph = std::move(f); }

    // ---- Graph grid ----
    static int gridColumns(int nDefDrums);
    void addWidget(QGridLayout* grid, int view);
    void addWidgetByIndex(QGridLayout* grid, int view, int index);
    // The widgets the grid shows for slot i (the line and bar graph as widgets).
    void setViewWidgets(int i, QWidget* line, QWidget* bar);
    void setTableAt(int index, Table* table, QSplitter* pane);
    // The title label above slot i's table, made by the main window.
    void setTableTitleLabel(int i, QLabel* label);
    void setTableTitle(int i, const QString& text);

    // ---- Accessors ----
    QuadrixProtocol* drumAt(int i) const { return drums[size_t(i)]; }
    QuadrixData* drumDataAt(int i) const;
    ExpData* dataAt(int i) const { return data[size_t(i)]; }
    Plot* plotAt(int i) const { return plots[size_t(i)]; }
    Plot* barAt(int i) const { return bars[size_t(i)]; }
    Table* tableAt(int i) const { return tables[size_t(i)]; }
    QSplitter* tablePaneAt(int i) const { return tablePanes[size_t(i)]; }
    ExpData* dataC() const { return m_dataC; }
    Plot* plotC() const { return m_plotC; }
    void setDataAt(int i, ExpData* d) { data[size_t(i)] = d; }
    void setPlotAt(int i, Plot* p) { plots[size_t(i)] = p; }
    void setBarAt(int i, Plot* p) { bars[size_t(i)] = p; }
    void setDataC(ExpData* d) { m_dataC = d; }
    void setPlotC(Plot* p) { m_plotC = p; }

    int nDefDrums() const { return m_nDefDrums; }
    // Kept within 0..8.
    void setDefDrums(int n);
    static int nMaxDrums() { return MAX_DRUMS; }
    bool isInitialized() const { return m_nDefDrums > 0; }

    bool isDrumConnect(int i) const;
    void setNotConnected(int i);
    void release(int i);
    QString groupName(int i) const;
    QString loggerName(int i) const;
    void sendCommand(int i, commandType cmd);
    void sendIvrCommand(int i, commandType cmd);

    bool isTryingToConnect(int i) const { return tryingToConnect[size_t(i)]; }
    void setTryingToConnect(int i, bool b) { tryingToConnect[size_t(i)] = b; }
    int nTries(int i) const { return tries[size_t(i)]; }
    void setNTries(int i, int n) { tries[size_t(i)] = n; }
    bool isInRun(int i) const { return inRun[size_t(i)]; }
    void setInRun(int i, bool b) { inRun[size_t(i)] = b; }
    bool isIgnoreOnlineAfterStop(int i) const { return ignoreOnlineAfterStop[size_t(i)]; }
    void setIgnoreOnlineAfterStop(int i, bool b) { ignoreOnlineAfterStop[size_t(i)] = b; }
    int getLastOnline(int i) const { return lastOnline[size_t(i)]; }
    void setLastOnline(int i, int n) { lastOnline[size_t(i)] = n; }
    void resetLastOnline() { lastOnline.fill(0); }
    void resetDownloaded() { m_numDownloaded = 0; }
    void incDownloaded() { ++m_numDownloaded; }
    int numDownloaded() const { return m_numDownloaded; }

    void setActivePlot(int index) { activeIndex = index; }
    bool isActive(int id) const { return activeIndex == id; }
    bool isActiveGraphSet() const { return activeIndex >= 0; }
    int getActiveIndex() const { return activeIndex; }
    Plot* getActivePlot() const { return activeIndex < 0 ? m_plotC : plots[size_t(activeIndex)]; }
    ExpData* getActiveData() const { return activeIndex < 0 ? m_dataC : data[size_t(activeIndex)]; }
    Plot* getActiveBar() const { return bars[size_t(activeIndex < 0 ? 0 : activeIndex)]; }
    int getCurrentView() const { return activeIndex < 0 ? 0 : currentView[size_t(activeIndex)]; }

public slots:
    void commandAccepted(int index, commandType cmd);
    void sendCommandNow();
    void cmdTimeoutTriggered();

signals:
    void setBTComm(int index, bool tf);
    void startSendCommandToAll(commandType cmd);
    void doneSendCommandToAll();
    // Slot `index` in use did not take the fan-out's command: it is not connected,
    // it is a force logger that does not speak the command, or its download did not
    // start or stopped coming. The fan-out goes on with the next slot.
    void commandFailed(int index, commandType cmd);
    // The download of slot `index` was sent and failed here: it did not start, stopped
    // coming or lost its link. (A download that the logger ended, well or not, is
    // reported by the slot's downloadComplete.)
    void downloadFailed(int index);

private:
    // Whether slot i can be sent the pending command now.
    bool canServe(int i, commandType cmd) const;
    // The first slot in use from `from` on that can be served; every slot passed
    // over is reported. -1 when none is left.
    int nextServable(int from);
    void serve(int next, bool afterGap);
    void sendToCurrent();
    void finishCurrent(bool acknowledged);
    void downloadTimedOut();
    void stopTimers();
    void onDisconnected(int index);
    void onDownloadProgress(int index);

    std::array<QuadrixProtocol*, MAX_DRUMS> drums {};
    std::array<ExpData*, MAX_DRUMS> data {};
    std::array<Plot*, MAX_DRUMS> plots {};
    std::array<Plot*, MAX_DRUMS> bars {};
    std::array<Table*, MAX_DRUMS> tables {};
    std::array<QSplitter*, MAX_DRUMS> tablePanes {};
    std::array<QLabel*, MAX_DRUMS> tableTitles {};
    std::array<QWidget*, MAX_DRUMS> lineWidgets {};
    std::array<QWidget*, MAX_DRUMS> barWidgets {};
    ExpData* m_dataC = nullptr;
    Plot* m_plotC = nullptr;

    std::array<bool, MAX_DRUMS> tryingToConnect {};
    std::array<bool, MAX_DRUMS> inRun {};
    std::array<bool, MAX_DRUMS> ignoreOnlineAfterStop {};
    std::array<int, MAX_DRUMS> lastOnline {};
    std::array<int, MAX_DRUMS> tries {};
    std::array<int, MAX_DRUMS> currentView {};
    int m_numDownloaded = 0;
    int m_nDefDrums = 0;
    int activeIndex = -1;

    bool fanOutActive = false;
    int currentCmdIndex = -1;
    commandType pendingCmd = CMD_GET_QUADRIX_STATUS;
    QTimer* cmdTimer;
    QTimer* gapTimer;
    QTimer* downloadTimer;

    std::function<int(int)> activeSensorOfGraph;
    std::array<int, MAX_DRUMS> classColumns {-1, -1, -1, -1, -1, -1, -1, -1};
    std::map<int, std::unique_ptr<Sensor>> averages;
};
