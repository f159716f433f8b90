#pragma once
// The one main window of Zantiscope and the controller of what the user does: it owns
// the eight-slot logger manager, one experiment per slot and the combined class
// experiment, the graphs, the status-bar logger indicator and the commands.
//
// The code is split by topic:
//   mainwindow.cpp          construction, wiring, refresh operations
//   mainwindow_actions.cpp  actions, toolbars, icon lists and their click filter
//   mainwindow_layout.cpp   panes, layouts, cell views, active logger, view strings
//   mainwindow_design.cpp   stored design values and the window style sheet
//   mainwindow_choose.cpp   the choose-loggers command and the grid of logger graphs
//   mainwindow_connect.cpp  connecting loggers, lost links, bootloader reports
//   mainwindow_run.cpp      run, live data, stop, download, simulated samples
//   mainwindow_files.cpp    command-line file, save, exit
//   mainwindow_append.cpp   append mode of opening a file and the time shift
//   mainwindow_setup.cpp    the setup dialogs and the firmware widget
//   mainwindow_linknotices.cpp  what the user is told of link faults: a silent logger,
//                           a lost link, a failed download
//
// The views that plug into the panes each have a file of their own, which owns the
// window's calls into that view (its seam):
//   mainwindow_table.cpp        the table of each logger slot
//   mainwindow_meters.cpp       the web meter panel and the small thermometer
//   mainwindow_map.cpp          the map view and its colour scale
//   mainwindow_simulations.cpp  the simulation pane

#include "commandtype.h"

#include <QColor>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMutex>
#include <QPoint>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QString>
#include <QVector>

#include <functional>

class ExpData;
class Indicator;
class QComboBox;
class QLabel;
class QMessageBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class Table;
class autoUpdate;
class Plot;
class QAction;
class QGridLayout;
class QSplitter;
class QTimer;
class QToolBar;
class QuadrixProtocol;
class multiConnectionsManager;
class myPlotMarker;
class setupLogger;
class loggerBasicSetup;
class simulSetup;
class simulations;

enum views {
    VIEW_GRAPH = 0,
    VIEW_BAR = 1,
    VIEW_TABLE = 2,
    VIEW_TABLE_GRAPH = 3,
    VIEW_METER = 4,
    VIEW_MAP = 5,
    VIEW_NEW_METER = 6,
    VIEW_METER_GRAPH = 7,
    VIEW_SIMULATION = 8
};

enum layouts { LAYOUT_MULTI_WINDOWS = 0, LAYOUT_MULTI_TOGETHER = 1, LAYOUT_MULTI_COMBO = 2 };

// Item data of the export list and of the functions list.
enum exportItems { EXPORT_EXCEL = 1, EXPORT_VEZEVADUV = 2, EXPORT_IMAGE = 3 };
enum regressionItems {
    REG_SLOPE = 1,
    REG_LIN = 2,
    REG_QUAD = 3,
    REG_SMOOTH = 5,
    REG_DERIVATIVE = 6,
    REG_INTEGRAL = 7
};

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    static bool is4K() { return _is4K; }
    static QColor getAppBackColor() { return mainBackColor; }
    static void setAppBackColor(const QColor& c) { mainBackColor = c; }
    // The rule behind _is4K: a primary screen wider than 3000 pixels.
    static bool isWide4K(int screenWidth) { return screenWidth > 3000; }

    // The experiment file named on the command line: read into slot 0's experiment.
    // It becomes the target of Ctrl+S only when it was read.
    void setArgumentFile(const QString& fname);

    // How the process ends. The exits call it; tests replace it so that they can
    // watch an exit without losing their own process.
    static void setProcessExit(std::function<void(int)> exitFunction);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- Fields shared by the parts of the window ----
    multiConnectionsManager* mDrum = nullptr;
    QuadrixProtocol* drum = nullptr;
    ExpData* data = nullptr;
    Plot* graph = nullptr;
    Plot* fft = nullptr;
    Indicator* indicator = nullptr;
    setupLogger* advancedSetupDlg = nullptr;
    loggerBasicSetup* basicSetupDlg = nullptr;
    QMutex myMutex;
    const QString versionName;
    QString argumentFile;
    bool isRun = false;
    bool isSlowWarning = false;
    int nestCounter = 0;
    int howManySkipped = 0;
    QTimer* liveRedrawTimer = nullptr;
    // Graphs whose experiment was started anew since the last live redraw: bit i for
    // slot i, LIVE_REBIND_CLASS for the class graph. The redraw rebinds them.
    int liveRebind = 0;
    static constexpr int LIVE_REBIND_CLASS = 1 << 8;
    void liveRedraw();
    bool isOnlyStaticClassMode = false;
    bool isPanel = false;
    bool isSimulEnabled = false;
    int iconDim = 72;
    int lastView = VIEW_GRAPH;

    QAction* basicSetupAct = nullptr;
    QAction* runAct = nullptr;
    QAction* stopAct = nullptr;
    QAction* downloadAct = nullptr;
    QAction* advancedSetupAct = nullptr;
    QAction* exitAct = nullptr;
    QAction* openAct = nullptr;
    QAction* saveAct = nullptr;
    QAction* printAct = nullptr;
    QAction* zoomAct = nullptr;
    QAction* markerAct = nullptr;
    QAction* annotateAct = nullptr;
    QAction* cropAct = nullptr;
    QAction* crewConnectAct = nullptr;

    // The toolbars, in order, and the four icon lists on them (object names
    // "exports", "regression", "layouts", "views"). The lists are named apart from
    // the enums `layouts` and `views` they index.
    QToolBar* fileToolBar = nullptr;
    QToolBar* graphToolBar = nullptr;
    QComboBox* exports = nullptr;
    QComboBox* regression = nullptr;
    QComboBox* layoutList = nullptr;
    QComboBox* viewList = nullptr;
    QToolButton* simButton = nullptr;
    QMenu* simMenu = nullptr;

    // ---- Panes of the central area (mainwindow_layout.cpp) ----
    QSplitter* mainW = nullptr;
    QSplitter* newMetersW = nullptr;   // "Meters with buttons": meter panel over its buttons
    QSplitter* meterToolBar = nullptr; // "Meters toolbar"
    QVector<QPushButton*> meterButtons; // 6, 4, 2 and 1 meters
    QSplitter* graphW = nullptr;       // "graph+bar": combined graph, grid, FFT graph
    QWidget* graphGridW = nullptr;
    QGridLayout* graphGridL = nullptr;
    QSplitter* mapW = nullptr;         // map view and colour scale
    QSplitter* simW = nullptr;         // simulation pane
    QSplitter* simV = nullptr;         // its vertical splitter (only with "simulations")
    simulations* simScene = nullptr;   // the computed simulations (always made)
    simulSetup* simSetup = nullptr;    // their panel (only with "simulations")
    // The views that later plug in; null until their seam makes them.
    QWidget* newMeters = nullptr;      // web meter panel
    QWidget* gmap = nullptr;           // map view
    QWidget* scale = nullptr;          // colour scale of the map
    QWidget* thermo = nullptr;         // small thermometer, never placed
    // Log text for the basic setup dialog; not placed in the window.
    QPlainTextEdit* logText = nullptr;
    autoUpdate* updater = nullptr;
    // The current layout id (the argument of the last updateLayout).
    int currentLayout = LAYOUT_MULTI_WINDOWS;
    bool slopeMode = false;

public slots:
    // ---- Refresh (mainwindow.cpp) ----
    void updateAll(int index);
    void updateAll();
    void updateSens(int index, int iSens);
    // The sensor a graph shows, without rebuilding the class data.
    void selectSensor(int index, int iSens);
    void setSensSelect();
    void updateClassData();
    void updateRunStopButton(bool showRun);
    void updateIconsConnection(int index);
    void updateStatus();
    void setBTComm(int index, bool tf);
    void deleteFromLogger(int index, bool all);

    // ---- Layout and views (mainwindow_layout.cpp) ----
    void activePlotChanged(int index);
    void updateLayout(int layout);
    void updateView(int view);
    void setView(const QString& view);
    QString getView() const;
    void doSimul(QAction* action);
    void tableTitleClicked(int id);
    // The graphs' log lines and clear requests: nothing is done with them.
    void addLogLine(const QString& text);
    void clearData();

    // ---- Views plugged into the panes (their own files) ----
    void doScaleSensorMenu(QPoint globalPos);
    void setMapData(int iSens);

    // ---- Actions (mainwindow_actions.cpp) ----
    void doExport(int select);
    void doFunctions(int select);
    void doZoom();
    void doMarker();
    void doAnnotate();
    void doCrop();
    // The functions list's commands on the active graph (mainwindow_analysis.cpp).
    void doSlope();
    void doLinRegression();
    void doQuadRegression();

    // ---- Choose-loggers (mainwindow_choose.cpp) ----
    void doSelectMLog();

    // ---- Design (mainwindow_design.cpp) ----
    // Applies the window style again from the current background colour (the design
    // page sets it through setAppBackColor first).
    void useMainDesignValues();

    // ---- Connecting (mainwindow_connect.cpp) ----
    void tryConnectAll();
    void tryConnect(int index);
    void tryConnect(int index, int msDelay);
    void connectionResult(int index);
    void commEstablished(int index);
    void handleDisconnection(int index);
    void disconnectAll();
    void loggerTypeChanged();
    void handleLoggerMode();
    // A left click on a logger's icon: connects the slot again, unless its link is
    // still open and its logger has answered on it.
    void loggerIconClicked(int index);
    void showTemperatureChangeWarning(int index);
    void bootloadReady(bool isIvr, int ver);

    // ---- Setup dialogs (mainwindow_setup.cpp) ----
    void doSetup();
    void doBasicSetup();
    // Reached by no command: the statistics of the active graph's selected sensor (of
    // slot `index`, -1 for the class data), and the stored-experiment list of logger 1.
    void doStatistics();
    void doStats(int index);
    void doDownloadSelect();

    // ---- Run, live data, stop, download (mainwindow_run.cpp) ----
    void doRun();
    void doStopAll();
    void doDownload2018();
    void doDownload();
    void onlineReceived(int index, short current, QVector<QVector<double>> samplesBlock, int samplesWaiting);
    void onlineUpdateSafe();
    // Live samples ask for a redraw; one redraw serves every sample asked for before it.
    void requestLiveRedraw();
    void useDownload(int index, bool isOK);
    void commandNotDelivered(int index, commandType cmd);
    void commandAccepted(int index, commandType cmd);
    void doStop(int index, bool user);
    void doStop(int index, int reason);
    // The logger reports that a run has started: its samples begin a new experiment,
    // also when the first of them was lost on the way, unless they go on from the run
    // being received.
    void loggerRunStarted(int index);
    void sendingCommandToAllLoggers(commandType cmd);
    void sendingCommandToAllLoggers();
    void simDataFirst(QVector<int> sensorID);
    void simDataReceived(float currentT, QVector<double> values);

    // ---- Files and exit (mainwindow_files.cpp) ----
    void doRead();
    bool doReadClass(const QString& fileName);
    void doExcel();
    void doPrint();
    bool doRead(const QString& fileName);
    bool doSave();
    // Writes slot 0's experiment back to `fname`; `error` says why it could not.
    bool doSave(const QString& fname, QString* error = nullptr);
    void doExit();
    void doExitFromX();
    void doExitAfterCtrlS();

    // ---- Append mode (mainwindow_append.cpp) ----
    // The file's experiment beside slot 0's, then the time-shift dialog; the file is
    // simply opened when slot 0 holds no samples. False when the file was refused.
    bool doReadAppend(const QString& fileName);
    // The time-shift dialog's slider: the appended experiment moved dSamples from its
    // unshifted position, then every view redrawn.
    void syncValueChanged(int dSamples);

protected:
    void closeEvent(QCloseEvent* event) override;

public:
    // The window style sheet for a background colour, an icon size and the 4K flag.
    static QString styleSheetFor(const QColor& back, int iconDim, bool is4K);
    // The icon band of an icon list: a press whose x lies in it repeats the list's command.
    static bool isOnIcon(int x, int iconDim) { return qAbs(x - iconDim / 2) <= iconDim / 4; }
    // The number of columns of the logger-graph grid for n slots in use.
    static int gridColumnsFor(int n);
    // The toolbar icon size for a primary screen width (72, 54 below 1300 pixels,
    // doubled on a 4K screen).
    static int iconDimFor(int screenWidth, bool wide4K);

    // How the file commands ask for a file name. Tests replace them; null means the
    // platform's dialogs. `filter` is the chosen filter, in and out.
    using OpenNameFunction = std::function<QString(const QString& caption, const QString& dir, const QString& filter)>;
    using SaveNameFunction = std::function<QString(const QString& caption, const QString& dir, const QString& filters,
                                                   QString* selectedFilter, bool confirmOverwrite)>;
    static void setFileDialogs(OpenNameFunction open, SaveNameFunction save);

private:
    static bool _is4K;
    static QColor mainBackColor;

    // Construction steps.
    void wireSlot(int i);
    void createActions();
    void createToolBars();
    // Puts the Quadrix and Application toolbars on a second row when the four do not
    // fit beside each other on the window's screen, so that no command hides behind
    // a toolbar's extension menu.
    void fitToolBars();
    void setupViews();
    void setNGraphs();
    void buildMeterPane();
    void buildMapPane();
    void buildSimulationPane();
    QString openFileName(const QString& caption, const QString& dir, const QString& filter);
    QString saveFileName(const QString& caption, const QString& dir, const QString& filters,
                         QString* selectedFilter, bool confirmOverwrite);
    // A run or a download ends class-only mode: the layouts are offered again.
    void leaveClassOnlyMode();
    // Shows a failed file command to the user and logs it. `message` names the file
    // and says why (the file operations give such sentences).
    void reportFileFailure(const QString& title, const QString& message);
    static QString notAnExperimentFile(const QString& fileName);
    // The export list's image: the combined graph as a document or image file.
    void doExportImage();
    // The time-shift dialog for the experiment just appended, run modally.
    void runSyncDialog();

    // ---- Seams of the views that plug into the panes ----
    // mainwindow_table.cpp: slot i's table, put into its pane under the title (null
    // until the table view exists), its refresh, the active-table mark, the design.
    Table* createTable(int i, QSplitter* pane);
    void refreshTable(int i);
    void setTablesActive(int index);
    void applyTableDesign();
    // Brings every table up to date with the samples that arrived (live refresh).
    void updateTablesLive();
    // The design page's table colours: accessors and the apply-at-once signal.
    void bindTableDesign(setupLogger* dlg);
    // mainwindow_meters.cpp: the meter panel (bound to slot 0's logger) and the
    // small thermometer; the four buttons under the panel.
    QWidget* createMeterPanel();
    QWidget* createThermometer();
    void connectMeterButtons();
    // mainwindow_map.cpp: the map view and its colour scale.
    QWidget* createMapView();
    QWidget* createColorScale();
    // mainwindow_simulations.cpp: fills simV (only with "simulations"), and what
    // the simulations menu asks of the pane.
    void createSimulationViews();
    void showSimulation(int index);
    void fitSimulationView();
    void destroySimulationViews();
    // "None" in the simulations menu: the run the panel started ends.
    void endSimulationRun();
    // Before a simulated run replaces slot 0's experiment: false when the user keeps it.
    bool mayReplaceWithSimulation();
    // Before Run or Download (`what`, "The run", "The download") replaces an opened file
    // that holds unsaved changes: false when the user keeps it.
    bool mayReplaceOpenedFile(const QString& what);
    // Loads the stored design colours and grid widths and applies them.
    void getDesignSettings();
    void readGraphBackgrounds();
    // The window's style sheet from mainBackColor; replaces the previous one and shows the window.
    void setMainWindowStyle();

    // Runs `call` once the current frame dispatch is over: a modal dialog opened
    // from inside a frame handler would read the port again underneath it.
    void runAfterDispatch(std::function<void()> call);
    // How a save question may be left without an answer. Escape and the question box's
    // own close button never give work up: they count as Cancel, also where no Cancel
    // button is shown (the window's close button asks Yes or No); where the program
    // ends whatever the answer (the application quits), they ask again.
    enum class WayBack { CancelButton, EscapeOnly, None };
    // The question "Changes not saved" with Yes and No, and Cancel as WayBack says:
    // Yes, No, or Cancel for a question left without an answer.
    int askChangesNotSaved(const QString& question, WayBack wayBack);
    // Asks `question` while anything would be lost, until it is answered or everything
    // unsaved was saved.
    enum class SaveAnswer { Saved, GivenUp, Cancelled }; // Saved: also when nothing was unsaved
    SaveAnswer askToSave(WayBack wayBack, const QString& question);
    // The exit question without a Cancel button, then the end of the process; a
    // question left without an answer keeps the window open (EscapeOnly).
    void exitWithoutCancel(WayBack wayBack);
    // The markers of slot `slot`'s line and bar graph, or of the combined graph (-1): they
    // go with the experiment they were set on, when another takes its place.
    void dropMarkers(int slot);
    // Whether the graphs of slot `slot` hold markers that its experiment's file keeps.
    bool hasSavedMarkers(int slot) const;
    // What a new combined experiment would lose: the unsaved changes of an opened file,
    // or unsaved markers set on the combined graph (the rest it rebuilds from the loggers).
    bool combinedChangesWouldBeLost() const;
    // What the reader did not take as an opened file holds it (texts cut, pictures not
    // decoded), said in the window.
    void reportOpenNotices(const QString& fileName, const QStringList& notices);
    // Unsaved changes in the combined experiment or a guarded slot's.
    bool needsSaving() const;
    // The slots whose experiments the save questions guard: those in use, and slot 0.
    int guardedSlots() const;
    // Yes to the question: the combined experiment, then, whole, each logger experiment
    // still unsaved (the combined one holds one column of each). False when a save
    // failed or was cancelled, or when something was only exported and is still unsaved.
    bool saveEverythingUnsaved();
    void forgetUnsaved();
    // What a save dialog led to: nothing (cancelled or failed), a CSV export (which keeps
    // neither markers nor scales, so the work stays unsaved), or an experiment file.
    enum class Written { Nothing, Export, ExperimentFile };
    // The save dialog, then experiment `d` with the scales and markers of its graph
    // `own` as an experiment file, or as CSV when the CSV filter was chosen, with the
    // bar markers that belong to it: those of `loggerSlot` when the experiment is that
    // logger's own, whose dialog and default file name then name the logger. A failure
    // is shown; no flag changes here.
    Written saveExperimentAs(ExpData* d, Plot* own, int loggerSlot = -1);
    // The combined experiment through the save dialog; an experiment file clears its
    // mark and those of the loggers it holds whole.
    Written saveCombined();
    // Logger `slot`'s experiment, every sensor and its markers, through the save dialog;
    // an experiment file clears its mark, and the combined experiment's when that holds
    // nothing but the loggers' columns.
    Written saveLoggerWhole(int slot);
    // The logger whose experiment Save writes: the one logger in use while its graph is
    // shown, or the logger made active in the layout of the loggers' own graphs; -1 for
    // the combined experiment (an opened file, the combined graph shown alone, or beside
    // the graphs of several loggers).
    int loggerSavedBySave() const;
    // Whether the combined experiment holds anything the loggers' data do not: an
    // opened file, or markers set on the combined graph.
    bool combinedHoldsMore() const;
    // The bar markers of the file opened into the combined view (the combined
    // experiment has no bar graph of its own): kept on a graph that is never shown.
    Plot* combinedBarMarkers();
    // The bar-graph markers that belong to slot `slot`'s experiment, or to the combined
    // experiment for -1.
    QList<myPlotMarker*> barMarkersOf(int slot) const;
    void endProcess(int code);

    // Seams for the setup dialogs and their firmware widget.
    void runAdvancedSetupDialog();
    void runBasicSetupDialog();
    void activateFirmwareWidget(bool on);

    int inUse() const;
    double liveInterval(int index) const;
    void startLiveExperiment(int index, double dt);

    // ---- Which live samples are taken, and where a run begins (mainwindow_run.cpp) ----
    // How a taken sample stands to the slot's experiment.
    enum class LiveStart {
        Continues, // it goes on the open experiment
        Known,     // it begins a run whose start is known: the numbers before it were lost
        Joined     // it begins the experiment of a run that was under way when it was joined
    };
    // Appends sample `current` of slot `index` (its values in the slot's sensors).
    void takeLiveSample(int index, short current, double dt, LiveStart start);
    // A sample whose number is not believed on its own word waits until the slot's next
    // sample confirms or refutes it.
    enum class HeldKind {
        Jump,     // further ahead than the time since the last sample allows
        Restart,  // lower than the last: the logger started again and its first frames were lost
        RunStart  // the first of a known new run, further ahead than the time since its start allows
    };
    struct HeldSample {
        bool valid = false;
        short number = 0;
        HeldKind kind = HeldKind::Jump;
        int sensorList = -1;             // the slot's sensor list it was decoded with
        QVector<QVector<double>> values; // the slot's sensors' values of its frame
        QElapsedTimer since;
    };
    void holdLiveSample(int index, short current, HeldKind kind);
    // The held sample of the slot is confirmed by sample `next` (and taken) or refuted (and dropped).
    void settleHeldSample(int index, short next, double dt);
    void dropHeldSample(int index, const QString& why);
    // Sample numbers a step may move on by, the time `clock` has run allowing for.
    static int stepsAllowed(const QElapsedTimer& clock, double dt);
    // Sample `current` goes on from the slot's open run as the time since its last sample says.
    bool continuesOpenRun(int index, short current, double dt) const;
    QVector<QVector<double>> liveValues(int index) const;
    void setLiveValues(int index, const QVector<QVector<double>>& values);
    // The slot's run that the window refused to join (another sensor list) is shown in the
    // status bar until a new experiment of the slot begins.
    void refuseRun(int index);

    // ---- Link-fault notices (mainwindow_linknotices.cpp) ----
    // The permanent status-bar text of the notices, left of the indicator.
    void createLinkNotices();
    // A live sample of the slot arrived: it is not silent (any more).
    void noteLiveSample(int index);
    // Every second during a run: a slot whose logger has sent nothing for a while is shown.
    void checkSilentLoggers();
    // The slot is no longer shown silent.
    void endSilence(int index);
    void noteLinkLost(int index);
    void noteLinkBack(int index);
    // A download that failed: the user is told the experiment is still on the logger.
    void reportDownloadFailure(int index);
    void setLinkNotice(int index, const QString& text);
    QString slotTitle(int index) const;

public:
    QToolBar* drumToolBar = nullptr;
    QToolBar* appToolBar = nullptr;
    bool toolBarsInTwoRows = false;

private:

    // Per slot: a live experiment is being received, so a forward gap in the sample
    // numbers means lost frames, not a new experiment.
    QVector<bool> liveOpen;
    // Per slot: the slot's sensor list the live experiment was opened with.
    QVector<int> liveSensorList;
    // Per slot: a new run is known to have started (its run-start status, or Run sent while
    // no experiment of the slot was open): its next sample begins the run's experiment.
    QVector<bool> freshRun;
    // Per slot: since the last sample taken, and since the new run was known to start.
    QVector<QElapsedTimer> lastTaken;
    QVector<QElapsedTimer> runStartSeen;
    QVector<HeldSample> heldSample;
    // Per slot: the window refused to join the logger's run; the status bar says why.
    QVector<bool> runRefused;
    // Per slot: when the last live sample arrived, and whether the slot is shown silent
    // or with a lost link; the notice text of each slot (empty: none).
    QVector<QElapsedTimer> lastLiveSample;
    QVector<bool> silent;
    QVector<bool> linkLost;
    QStringList linkNoticeTexts;
    QLabel* linkNotices = nullptr;
    QTimer* silenceTimer = nullptr;
    QPointer<QMessageBox> downloadFailedBox;
    QStringList failedDownloads;
    // Set while the window itself releases links (reconnecting, choosing loggers):
    // those are no lost links.
    bool releasingLinks = false;
    // The argument file was read: Ctrl+S may write it back.
    bool argumentFileRead = false;
    // Slot 0 still holds the argument file: no run, download or simulation replaced it.
    bool argumentFileShown = false;
    Plot* combinedBars = nullptr;
    bool exiting = false;
    QList<QPointer<QThread>> connectThreads;
};
