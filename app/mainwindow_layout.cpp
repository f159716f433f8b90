// The central area: the meter pane, the graph pane (combined graph, grid of logger
// graphs, FFT graph), the map pane and the simulation pane; the three layouts of the
// graph pane, the view of the active logger's grid cell, the active logger and the
// view string kept in experiment files.

#include "mainwindow.h"

#include "clickablelabel.h"
#include "expdata.h"
#include "indicators.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "settingskeys.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>

void MainWindow::setupViews()
{
    mainW = new QSplitter(Qt::Horizontal);
    mainW->setObjectName("mainW");
    graphGridW = new QWidget;
    graphGridW->setObjectName("graphGridW");
    graphGridL = new QGridLayout(graphGridW);

    const int n = mDrum->nMaxDrums();
    // Each slot's table under its title; the grid places the pane when a slot shows
    // its table. Parented to the grid so that a pane never shows as a window of its own.
    for (int i = 0; i < n; ++i) {
        auto* pane = new QSplitter(Qt::Vertical, graphGridW);
        pane->setObjectName("Table pane");
        pane->hide();
        auto* title = new ClickableLabel(i, pane);
        title->setText(tr("Table"));
        title->setAlignment(Qt::AlignCenter);
        connect(title, &ClickableLabel::clicked, this, &MainWindow::tableTitleClicked);
        pane->addWidget(title);
        mDrum->setTableTitleLabel(i, title);
        mDrum->setTableAt(i, createTable(i, pane), pane);
    }

    for (int i = 0; i < n; ++i) {
        auto* p = new Plot(mDrum->dataAt(i), GRAPH_LINE, false, i);
        p->setObjectName("Curve graph");
        connect(p, &Plot::changedActiveCurve, this, &MainWindow::updateSens);
        connect(p, &Plot::changedActivePlot, this, &MainWindow::activePlotChanged);
        connect(p, &Plot::clearGraph, this, &MainWindow::clearData);
        mDrum->setPlotAt(i, p);
    }
    graph = new Plot(mDrum->dataC(), GRAPH_LINE, false, -1);
    graph->setObjectName("Class Curve graph");
    connect(graph, &Plot::changedActiveCurve, this, &MainWindow::updateSens);
    connect(graph, &Plot::clearGraph, this, &MainWindow::clearData);
    mDrum->setPlotC(graph);

    for (int i = 0; i < n; ++i) {
        auto* b = new Plot(mDrum->dataAt(i), GRAPH_BAR, false, i);
        b->setParent(graphGridW);
        b->hide();
        b->setObjectName("Bar graph");
        connect(b, &Plot::changedActiveCurve, this, &MainWindow::updateSens);
        connect(b, &Plot::changedActivePlot, this, &MainWindow::activePlotChanged);
        connect(b, &Plot::titleChanged, graph, &Plot::otherTitleChanged);
        connect(b, &Plot::colorChanged, graph, &Plot::otherColorChanged);
        connect(b, &Plot::addLogText, this, &MainWindow::addLogLine);
        connect(b, &Plot::clearGraph, this, &MainWindow::clearData);
        mDrum->setBarAt(i, b);
    }
    for (int i = 0; i < n; ++i)
        mDrum->setViewWidgets(i, mDrum->plotAt(i), mDrum->barAt(i));
    // The class experiment takes from each slot the sensor its line graph shows.
    mDrum->setActiveSensorOfGraph([this](int i) { return mDrum->plotAt(i)->getActiveSens(); });

    fft = new Plot(mDrum->dataAt(0), GRAPH_FFT, false, -1);
    fft->setObjectName("FFT graph");
    scale = createColorScale();

    buildMeterPane();
    buildMapPane();

    graphW = new QSplitter(Qt::Vertical);
    graphW->setObjectName("graph+bar");
    for (int i = 0; i < n; ++i)
        graphGridL->addWidget(mDrum->plotAt(i), i / 4, i % 4);
    setSensSelect();
    graphW->addWidget(graph);
    graphW->addWidget(graphGridW);
    graphW->addWidget(fft);
    fft->hide();

    buildSimulationPane();

    // Handed to the basic setup dialog, which shows the logger's messages in it.
    logText = new QPlainTextEdit;
    logText->setObjectName("logText");
    logText->setReadOnly(true);

    thermo = createThermometer();

    mainW->addWidget(newMetersW);
    mainW->addWidget(graphW);
    mainW->addWidget(mapW);
    mainW->addWidget(simW);
    const int stretch[] = {2, 6, 2, 2};
    for (int k = 0; k < 4; ++k)
        mainW->setStretchFactor(k, stretch[k]);

    updateLayout(isPanel ? int(VIEW_METER) : int(LAYOUT_MULTI_WINDOWS));
    setCentralWidget(mainW);

    int defined = 0;
    {
        auto settings = ZantiSettings::openStore();
        defined = ZantiSettings::numDefinedLoggers(*settings);
    }
    // A stored number above the eight slots is limited to them.
    mDrum->setDefDrums(defined);
    indicator->setNActive(mDrum->nDefDrums());
    setNGraphs();
}

void MainWindow::buildMeterPane()
{
    newMetersW = new QSplitter(Qt::Vertical);
    newMetersW->setObjectName("Meters with buttons");
    newMeters = createMeterPanel();
    if (newMeters)
        newMetersW->addWidget(newMeters);

    meterToolBar = new QSplitter(Qt::Horizontal);
    meterToolBar->setObjectName("Meters toolbar");
    meterToolBar->addWidget(new QWidget);
    for (const char* icon : {":/icons/6meters.png", ":/icons/4meters.png", ":/icons/2meters.png", ":/icons/1meters.png"}) {
        auto* button = new QPushButton(QIcon(QString::fromLatin1(icon)), QString());
        button->setMaximumHeight(iconDim);
        button->setIconSize(QSize(iconDim * 2 / 3, iconDim * 2 / 3));
        meterToolBar->addWidget(button);
        meterButtons << button;
    }
    meterToolBar->addWidget(new QWidget);
    newMetersW->addWidget(meterToolBar);
    connectMeterButtons();
}

void MainWindow::buildMapPane()
{
    mapW = new QSplitter(Qt::Horizontal);
    mapW->setObjectName("mapW");
    gmap = createMapView();
    if (gmap) {
        mapW->addWidget(gmap);
        mapW->setStretchFactor(mapW->indexOf(gmap), 10);
    }
    if (scale) {
        mapW->addWidget(scale);
        mapW->setStretchFactor(mapW->indexOf(scale), 1);
    }
}

void MainWindow::buildSimulationPane()
{
    simW = new QSplitter(Qt::Horizontal);
    simW->setObjectName("simW");
    if (isSimulEnabled) {
        simV = new QSplitter(Qt::Vertical);
        simV->setObjectName("simV");
    }
    // The scene exists in every case; the panel and the web pages only with "simulations".
    createSimulationViews();
    if (simV) {
        simW->addWidget(simV);
        simW->addWidget(new QWidget);
        simW->setSizes({456, 10});
    }
}

int MainWindow::gridColumnsFor(int n)
{
    return multiConnectionsManager::gridColumns(n);
}

void MainWindow::setNGraphs()
{
    const int n = mDrum->nDefDrums();
    // Every logger's cell takes an equal share, whether it shows a graph or a table.
    const int columns = qMax(1, gridColumnsFor(n));
    for (int c = 0; c < mDrum->nMaxDrums(); ++c) {
        graphGridL->setColumnStretch(c, c < columns ? 1 : 0);
        graphGridL->setRowStretch(c, c < (n + columns - 1) / columns ? 1 : 0);
    }
    for (int i = 0; i < mDrum->nMaxDrums(); ++i)
        mDrum->plotAt(i)->hide();
    for (int i = 0; i < mDrum->nMaxDrums(); ++i) {
        if (i < n)
            mDrum->addWidgetByIndex(graphGridL, VIEW_GRAPH, i);
        else
            mDrum->barAt(i)->hide();
    }
    activePlotChanged(-1);
}

void MainWindow::updateLayout(int layout)
{
    const QRect geometryBefore = geometry();
    currentLayout = layout;
    const bool graphLayout = layout == LAYOUT_MULTI_WINDOWS || layout == LAYOUT_MULTI_TOGETHER
                             || layout == LAYOUT_MULTI_COMBO;
    graphGridW->setVisible(layout == LAYOUT_MULTI_WINDOWS || layout == LAYOUT_MULTI_COMBO);
    graph->setVisible(layout == LAYOUT_MULTI_TOGETHER || layout == LAYOUT_MULTI_COMBO);
    // The meter-panel edition shows its meters in place of the graphs.
    const bool meters = layout == VIEW_METER;
    graphW->setVisible(graphLayout || !meters);
    if (newMeters)
        newMeters->setVisible(meters);
    meterToolBar->setVisible(meters);
    newMetersW->setVisible(meters);
    mapW->setVisible(false);
    simW->setVisible(layout == VIEW_SIMULATION);
    if (layout == LAYOUT_MULTI_TOGETHER)
        activePlotChanged(-1);
    if (layoutList && graphLayout) {
        // The list shows the layout on screen, whoever chose it. The simulation pane is
        // none of its items: the list keeps the icon of the last graph layout, and
        // choosing that item shows it again (see the list's activation).
        const QSignalBlocker block(layoutList);
        layoutList->setCurrentIndex(layout);
    }
    setMinimumSize(100, 100);
    // A maximised or full-screen window keeps its state: a geometry set on it would
    // take it out of that state.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        setGeometry(geometryBefore);
}

void MainWindow::updateView(int view)
{
    const int active = mDrum->getActiveIndex();
    if (active < 0)
        return;
    mDrum->addWidget(graphGridL, view);
    if (view == VIEW_BAR)
        mDrum->barAt(active)->doActivePlotIndicator();
}

void MainWindow::activePlotChanged(int index)
{
    if (index >= mDrum->nMaxDrums())
        return;
    if (zoomAct && zoomAct->isChecked()) {
        mDrum->getActivePlot()->enableZoom(false);
        if (index >= 0)
            mDrum->plotAt(index)->enableZoom(true);
    }
    if (slopeMode) {
        mDrum->getActivePlot()->enableSlope(false);
        if (index >= 0)
            mDrum->plotAt(index)->enableSlope(true);
    }
    for (int i = 0; i < mDrum->nDefDrums(); ++i) {
        mDrum->plotAt(i)->setActivePlot(index);
        mDrum->barAt(i)->setActivePlot(index);
    }
    setTablesActive(index);
    mDrum->setActivePlot(index);
    if (viewList) {
        // Showing the slot's own view is no change of view.
        const QSignalBlocker block(viewList);
        viewList->setCurrentIndex(mDrum->getCurrentView());
        viewList->setEnabled(index >= 0);
    }
}

void MainWindow::tableTitleClicked(int id)
{
    activePlotChanged(mDrum->isActive(id) ? -1 : id);
}

QString MainWindow::getView() const
{
    QStringList words;
    if (graph && graph->isVisibleTo(this))
        words << QStringLiteral("Line");
    if (gmap && gmap->isVisibleTo(this))
        words << QStringLiteral("Map");
    return words.join(',');
}

void MainWindow::setView(const QString& view)
{
    // The meter-panel edition shows its meters for good: it has no toolbar that would
    // bring them back from a graph layout.
    if (isPanel)
        return;
    // Only the three graph layouts can be restored; a string that names the meters or
    // the map (no command shows either) restores the individual view.
    int layout = LAYOUT_MULTI_WINDOWS;
    if (view.contains("Bar"))
        layout = LAYOUT_MULTI_TOGETHER;
    else if (view.contains("Table"))
        layout = LAYOUT_MULTI_COMBO;
    if (layout != currentLayout)
        updateLayout(layout);
}

void MainWindow::doSimul(QAction* action)
{
    if (!action || !simMenu)
        return;
    const int d = action->data().toInt();
    for (QAction* a : simMenu->actions())
        a->setChecked(a == action);
    if (d < 2) {
        endSimulationRun();
        // Back to the graph layout shown before the simulation: the layout list keeps
        // its item while the simulation pane is shown (an opened file is then in sight
        // again in the combined view).
        updateLayout(layoutList ? layoutList->currentIndex() : int(VIEW_GRAPH));
        return;
    }
    if (simW->isHidden()) {
        updateLayout(VIEW_SIMULATION);
        fitSimulationView();
    }
    showSimulation(d - 2);
}

void MainWindow::addLogLine(const QString& text)
{
    Q_UNUSED(text);
}

void MainWindow::clearData() {}
