#pragma once
// The one main window of Zantiscope and the controller of what the user does: it owns
// the eight-slot logger manager, one experiment per slot and the combined class
// experiment, the graphs, the status-bar logger indicator and the commands.
//
// The code is split by topic:
//   mainwindow.cpp          construction, wiring, refresh operations
//   mainwindow_views.cpp    actions, toolbars, graph pane
//   mainwindow_connect.cpp  connecting loggers, lost links, bootloader reports
//   mainwindow_run.cpp      run, live data, stop, download, simulated samples
//   mainwindow_files.cpp    command-line file, save, exit
//   mainwindow_setup.cpp    the setup dialogs and the firmware widget

#include "commandtype.h"

#include <QColor>
#include <QMainWindow>
#include <QMutex>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QString>
#include <QVector>

#include <functional>

class ExpData;
class Indicator;
class Plot;
class QAction;
class QGridLayout;
class QSplitter;
class QTimer;
class QToolBar;
class QuadrixProtocol;
class multiConnectionsManager;
class setupLogger;
class loggerBasicSetup;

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

public slots:
    // ---- Refresh (mainwindow.cpp) ----
    void updateAll(int index);
    void updateAll();
    void updateSens(int index, int iSens);
    void setSensSelect();
    void updateClassData();
    void updateRunStopButton(bool showRun);
    void updateIconsConnection(int index);
    void updateStatus();
    void setBTComm(int index, bool tf);
    void deleteFromLogger(int index, bool all);
    void activePlotChanged(int index);
    void updateLayout(int layout);
    void setView(const QString& view);
    QString getView() const;
    void addLogLine(const QString& text);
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
    void sendingCommandToAllLoggers(commandType cmd);
    void sendingCommandToAllLoggers();
    void simDataFirst(QVector<int> sensorID);
    void simDataReceived(float currentT, QVector<double> values);

    // ---- Files and exit (mainwindow_files.cpp) ----
    bool doRead(const QString& fileName);
    bool doSave();
    bool doSave(const QString& fname);
    void doExit();
    void doExitFromX();
    void doExitAfterCtrlS();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static bool _is4K;
    static QColor mainBackColor;

    // Construction steps.
    void wireSlot(int i);
    void createActions();
    void createToolBars();
    void setupViews();
    void setNGraphs();
    // Loads the stored design colours and grid widths and applies them.
    void getDesignSettings();
    // The window's style sheet from mainBackColor; replaces the previous one and shows the window.
    void setMainWindowStyle();

    // Runs `call` once the current frame dispatch is over: a modal dialog opened
    // from inside a frame handler would read the port again underneath it.
    void runAfterDispatch(std::function<void()> call);
    // Asks the exit question about what Save writes until it is answered or the
    // data is saved. False when the user cancelled (only with `allowCancel`).
    bool askToSave(bool allowCancel);
    bool needsSaving() const;
    void endProcess(int code);

    // Seams for the setup dialogs and their firmware widget.
    void runAdvancedSetupDialog();
    void runBasicSetupDialog();
    void activateFirmwareWidget(bool on);

    int inUse() const;
    double liveInterval(int index) const;
    void startLiveExperiment(int index, double dt);

    QToolBar* drumToolBar = nullptr;
    QToolBar* appToolBar = nullptr;
    QSplitter* mainW = nullptr;
    QSplitter* graphW = nullptr;
    QWidget* graphGridW = nullptr;
    QGridLayout* graphGridL = nullptr;
    int currentLayout = LAYOUT_MULTI_WINDOWS;

    // Per slot: a live experiment is being received, so a forward gap in the sample
    // numbers means lost frames, not a new experiment.
    QVector<bool> liveOpen;
    // The argument file was read: Ctrl+S may write it back.
    bool argumentFileRead = false;
    bool exiting = false;
    QList<QPointer<QThread>> connectThreads;
};
