// The window's commands and its graph pane: the run, stop, download and exit
// actions on their toolbars, the logger graphs in their grid, the combined graph,
// the layouts and the active logger.

#include "mainwindow.h"

#include "expdata.h"
#include "indicators.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "settingskeys.h"

#include <QAction>
#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>

// The actions are children of the window, which deletes them with itself. This has to run before
// createToolBars, which adds four of them to the bars by pointer. The visible texts pass through
// tr() and change with the language, so an object name is the stable way to look an action up.
void MainWindow::createActions()
{
    basicSetupAct = new QAction(QIcon(":/icons/2018P2/Setup.png"), tr("Setup"), this);
    basicSetupAct->setStatusTip(tr("Setup Quadrix"));
    connect(basicSetupAct, &QAction::triggered, this, &MainWindow::doBasicSetup);

    runAct = new QAction(QIcon(":/icons/2018P2/Run.png"), tr("&Run"), this);
    runAct->setObjectName("runAct");
    connect(runAct, &QAction::triggered, this, &MainWindow::doRun);

    stopAct = new QAction(QIcon(":/icons/2018P2/Stop.png"), tr("Stop"), this);
    stopAct->setObjectName("stopAct");
    stopAct->setStatusTip(tr("Stop Quadrix Run"));
    connect(stopAct, &QAction::triggered, this, &MainWindow::doStopAll);

    downloadAct = new QAction(QIcon(":/icons/2018P2/Download.png"), tr("Download"), this);
    downloadAct->setObjectName("downloadAct");
    connect(downloadAct, &QAction::triggered, this, &MainWindow::doDownload2018);

    advancedSetupAct = new QAction(QIcon(":/icons/2018P2/Pref.png"), tr("&Configuration"), this);
    advancedSetupAct->setStatusTip(tr("Set Quadrix's configuration"));
    connect(advancedSetupAct, &QAction::triggered, this, &MainWindow::doSetup);

    exitAct = new QAction(QIcon(":/icons/2018P2/Exit.png"), tr("&Exit"), this);
    exitAct->setObjectName("exitAct");
    exitAct->setStatusTip(tr("Exit software"));
    connect(exitAct, &QAction::triggered, this, &MainWindow::doExit);
}

// The icon size is worked out in iconDim itself: a value of 40 on a screen 1280 wide becomes
// int(40 * 0.75) = 30, and with _is4K set it then doubles to 60. As the member keeps the result, a
// second call would scale it again.
void MainWindow::createToolBars()
{
    // Without a primary screen the width stays 1920, which leaves the icons unreduced and gives
    // the exit action its button.
    int width = 1920;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        width = screen->geometry().width();
    if (width < 1300)
        iconDim = int(iconDim * 0.75);
    if (_is4K)
        iconDim *= 2;
    const QSize iconSize(iconDim, iconDim);

    drumToolBar = addToolBar(tr("Quadrix"));
    drumToolBar->setObjectName("Quadrix toolbar");
    drumToolBar->setIconSize(iconSize);
    // PreventContextMenu keeps a right click from reaching the main window, whose standard menu
    // would let the user hide the bar.
    drumToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    drumToolBar->addAction(runAct);
    drumToolBar->addAction(stopAct);
    // Hidden, not left out: the action keeps its place between run and download for when it is
    // shown.
    stopAct->setVisible(false);
    drumToolBar->addAction(downloadAct);

    appToolBar = addToolBar(tr("Application"));
    appToolBar->setObjectName("Application toolbar");
    appToolBar->setIconSize(iconSize);
    appToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    if (width >= 1450)
        appToolBar->addAction(exitAct);
}

// The order of the steps matters. The bar graphs connect to the combined graph, so it is made
// before them; setViewWidgets needs both plots of a slot; and setNGraphs comes last, because it
// works on the finished grid and on the number of defined loggers.
void MainWindow::setupViews()
{
    mainW = new QSplitter(Qt::Horizontal);
    graphW = new QSplitter(Qt::Vertical);
    graphW->setObjectName("graph+bar");
    graphGridW = new QWidget;
    graphGridL = new QGridLayout(graphGridW);

    const int n = mDrum->nMaxDrums();
    for (int i = 0; i < n; ++i) {
        auto* p = new Plot(mDrum->dataAt(i), GRAPH_LINE, false, i);
        p->setObjectName("Curve graph");
        connect(p, &Plot::changedActiveCurve, this, &MainWindow::updateSens);
        connect(p, &Plot::changedActivePlot, this, &MainWindow::activePlotChanged);
        mDrum->setPlotAt(i, p);
    }
    // Slot plots carry the indexes 0 to n - 1; the combined graph and the FFT graph belong to no
    // single place in the grid and get -1.
    graph = new Plot(mDrum->dataC(), GRAPH_LINE, false, -1);
    graph->setObjectName("Class Curve graph");
    connect(graph, &Plot::changedActiveCurve, this, &MainWindow::updateSens);
    mDrum->setPlotC(graph);

    for (int i = 0; i < n; ++i) {
        // Parented to the grid so that a bar graph never shows as a window of its own.
        auto* b = new Plot(mDrum->dataAt(i), GRAPH_BAR, false, i);
        b->setParent(graphGridW);
        b->hide();
        b->setObjectName("Bar graph");
        connect(b, &Plot::changedActiveCurve, this, &MainWindow::updateSens);
        connect(b, &Plot::changedActivePlot, this, &MainWindow::activePlotChanged);
        connect(b, &Plot::titleChanged, graph, &Plot::otherTitleChanged);
        connect(b, &Plot::colorChanged, graph, &Plot::otherColorChanged);
        connect(b, &Plot::addLogText, this, &MainWindow::addLogLine);
        mDrum->setBarAt(i, b);
    }
    for (int i = 0; i < n; ++i)
        mDrum->setViewWidgets(i, mDrum->plotAt(i), mDrum->barAt(i));
    // The class experiment takes from each slot the sensor its line graph shows.
    mDrum->setActiveSensorOfGraph([this](int i) { return mDrum->plotAt(i)->getActiveSens(); });
    fft = new Plot(mDrum->dataAt(0), GRAPH_FFT, false, -1);
    fft->setObjectName("FFT graph");

    // Four graphs to a row: slot 5 goes to row 5 / 4 = 1, column 5 % 4 = 1.
    for (int i = 0; i < n; ++i)
        graphGridL->addWidget(mDrum->plotAt(i), i / 4, i % 4);
    setSensSelect();
    graphW->addWidget(graph);
    graphW->addWidget(graphGridW);
    graphW->addWidget(fft);
    fft->hide();

    mainW->addWidget(graphW);
    updateLayout(isPanel ? VIEW_METER : LAYOUT_MULTI_WINDOWS);
    setCentralWidget(mainW);

    int defined = 0;
    {
        auto settings = ZantiSettings::openStore();
        defined = ZantiSettings::numDefinedLoggers(*settings);
    }
    // The count has to reach the manager before setNGraphs, which reads it back through nDefDrums.
    mDrum->setDefDrums(defined);
    indicator->setNActive(defined);
    setNGraphs();
}

// Slots below the defined count are put in the grid by the manager; for the others both the line
// and the bar graph are hidden, since either could be the one in view. With three defined loggers,
// slots 0 to 2 are placed and the rest disappear. Afterwards no plot is active.
void MainWindow::setNGraphs()
{
    const int n = mDrum->nDefDrums();
    for (int i = 0; i < mDrum->nMaxDrums(); ++i) {
        if (i < n) {
            mDrum->addWidgetByIndex(graphGridL, VIEW_GRAPH, i);
        } else {
            mDrum->plotAt(i)->hide();
            mDrum->barAt(i)->hide();
        }
    }
    activePlotChanged(-1);
}

// The combo layout shows both the slot grid and the combined graph, the other two multi layouts
// one of them. Switching to the combined graph alone also clears the active plot, as no slot graph
// is left in sight to carry the mark.
void MainWindow::updateLayout(int layout)
{
    // Showing and hiding panes changes the size the splitter asks for and can resize the window,
    // so the geometry is taken first and put back at the end.
    const QRect geometryBefore = geometry();
    currentLayout = layout;
    graphGridW->setVisible(layout == LAYOUT_MULTI_WINDOWS || layout == LAYOUT_MULTI_COMBO);
    graph->setVisible(layout == LAYOUT_MULTI_TOGETHER || layout == LAYOUT_MULTI_COMBO);
    graphW->setVisible(true);
    if (layout == LAYOUT_MULTI_TOGETHER)
        activePlotChanged(-1);
    setMinimumSize(100, 100);
    setGeometry(geometryBefore);
}

// The same index goes to both plots of each defined slot and then to the manager, so that they
// agree on the active logger; -1 means none.
void MainWindow::activePlotChanged(int index)
{
    for (int i = 0; i < mDrum->nDefDrums(); ++i) {
        mDrum->plotAt(i)->setActivePlot(index);
        mDrum->barAt(i)->setActivePlot(index);
    }
    mDrum->setActivePlot(index);
}

// isVisibleTo asks whether the graph would show if the window did, so the answer also holds while
// the window itself is hidden. Before setupViews has made the graph the result is empty.
QString MainWindow::getView() const
{
    return graph && graph->isVisibleTo(this) ? QStringLiteral("Line") : QString();
}

// The name is searched for a word, and "Bar" is tested before "Table"; a text with neither, even
// an empty one, selects the separate graphs. An unchanged layout is skipped, which leaves the
// active plot and the panes alone.
void MainWindow::setView(const QString& view)
{
    int layout = LAYOUT_MULTI_WINDOWS;
    if (view.contains("Bar"))
        layout = LAYOUT_MULTI_TOGETHER;
    else if (view.contains("Table"))
        layout = LAYOUT_MULTI_COMBO;
    if (layout != currentLayout)
        updateLayout(layout);
}
