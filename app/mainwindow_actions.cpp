// The window's commands: the actions, the four toolbars (File, Graph, Quadrix,
// Application) with the four icon lists, the simulations button, and the filter
// that turns a press on a list's icon into its command.

#include "mainwindow.h"

#include "common.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

namespace {

// The parent owns the new action, so callers only keep the pointer. The status tip is set only
// when one is given, which lets Open, Connect, Run and Download leave it out.
QAction* makeAction(QObject* parent, const char* objectName, const QString& icon, const QString& text,
                    const QString& statusTip = QString())
{
    auto* a = new QAction(QIcon(icon), text, parent);
    a->setObjectName(QString::fromLatin1(objectName));
    if (!statusTip.isEmpty())
        a->setStatusTip(statusTip);
    return a;
}

// The item has no text, so the tool tip is what names it. The tip is written to the last row,
// count() - 1, which is the row addItem has just appended. The optional datum becomes the item's
// user data; lists whose items are told apart by index alone omit it.
void addIconItem(QComboBox* list, const QString& icon, const QString& toolTip, const QVariant& datum = QVariant())
{
    list->addItem(QIcon(icon), QString(), datum);
    list->setItemData(list->count() - 1, toolTip, Qt::ToolTipRole);
}

} // namespace

// Gives the icon side in pixels: 72 normally and 54 on a screen narrower than 1300, doubled for 4K
// to 144 and 108. The width step comes first, so both adjustments can apply together.
int MainWindow::iconDimFor(int screenWidth, bool wide4K)
{
    int dim = 72;
    if (screenWidth < 1300)
        dim = int(dim * 0.75);
    if (wide4K)
        dim *= 2;
    return dim;
}

// Has to run before createToolBars, which puts these action pointers on the bars.
void MainWindow::createActions()
{
    openAct = makeAction(this, "openAct", ":/icons/2018P2/Open.png", tr("&Open"));
    connect(openAct, &QAction::triggered, this, QOverload<>::of(&MainWindow::doRead));

    saveAct = makeAction(this, "saveAct", ":/icons/2018P2/Save.png", tr("Save"), tr("Save current experiment"));
    // The lambda drops the checked flag that triggered carries, so doSave is called without
    // arguments.
    connect(saveAct, &QAction::triggered, this, [this] { doSave(); });

    printAct = makeAction(this, "printAct", ":/icons/2018P2/Print.png", tr("&Print"), tr("Print current experiment"));
    printAct->setShortcut(QKeySequence::Print);
    connect(printAct, &QAction::triggered, this, &MainWindow::doPrint);

    zoomAct = makeAction(this, "zoomAct", ":/icons/2018P2/Zoom.png", tr("&Zoom"),
                         tr("Zoom to rectangle selected with mouse"));
    zoomAct->setShortcut(QKeySequence::ZoomIn);
    // A checkable action toggles before triggered is emitted, so the slot sees the new state.
    // Calling setChecked from code does not emit triggered and so does not run the slot.
    zoomAct->setCheckable(true);
    connect(zoomAct, &QAction::triggered, this, &MainWindow::doZoom);

    markerAct = makeAction(this, "markerAct", ":/icons/2018P2/Marker.png", tr("&Marker"),
                           tr("Set/remove up to 2 markers on graph"));
    markerAct->setCheckable(true);
    connect(markerAct, &QAction::triggered, this, &MainWindow::doMarker);

    // The annotate icon carries a letter of the language, so its path is translated.
    annotateAct = makeAction(this, "annotateAct", tr(":/icons/2018P2/Annotate.png"), tr("&Annotate"),
                             tr("Add annotations to graph"));
    annotateAct->setCheckable(true);
    connect(annotateAct, &QAction::triggered, this, &MainWindow::doAnnotate);

    cropAct = makeAction(this, "cropAct", ":/icons/2018P2/Crop.png", tr("&Crop"), tr("Crop graph"));
    connect(cropAct, &QAction::triggered, this, &MainWindow::doCrop);

    crewConnectAct = makeAction(this, "crewConnectAct", ":/icons/2018P2/CrewConnect.png", tr("Connect"));
    connect(crewConnectAct, &QAction::triggered, this, &MainWindow::doSelectMLog);

    basicSetupAct = makeAction(this, "basicSetupAct", ":/icons/2018P2/Setup.png", tr("Setup"), tr("Setup Quadrix"));
    connect(basicSetupAct, &QAction::triggered, this, &MainWindow::doBasicSetup);

    runAct = makeAction(this, "runAct", ":/icons/2018P2/Run.png", tr("&Run"));
    connect(runAct, &QAction::triggered, this, &MainWindow::doRun);

    stopAct = makeAction(this, "stopAct", ":/icons/2018P2/Stop.png", tr("Stop"), tr("Stop Quadrix Run"));
    connect(stopAct, &QAction::triggered, this, &MainWindow::doStopAll);

    downloadAct = makeAction(this, "downloadAct", ":/icons/2018P2/Download.png", tr("Download"));
    connect(downloadAct, &QAction::triggered, this, &MainWindow::doDownload2018);

    advancedSetupAct = makeAction(this, "advancedSetupAct", ":/icons/2018P2/Pref.png", tr("&Configuration"),
                                  tr("Set Quadrix's configuration"));
    connect(advancedSetupAct, &QAction::triggered, this, &MainWindow::doSetup);

    exitAct = makeAction(this, "exitAct", ":/icons/2018P2/Exit.png", tr("&Exit"), tr("Exit software"));
    connect(exitAct, &QAction::triggered, this, &MainWindow::doExit);

    // aboutToQuit comes as the event loop ends, so doExitFromX is also reached by a quit that did
    // not start from exitAct.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::doExitFromX);
}

void MainWindow::createToolBars()
{
    // The fallback width of 1920 leaves the icons at their normal size when no screen is reported.
    int width = 1920;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        width = screen->geometry().width();
    // Kept in a member because eventFilter later needs the same size to tell a press on the icon
    // from one beside it.
    iconDim = iconDimFor(width, _is4K);
    const QSize iconSize(iconDim, iconDim);

    // The lists are created without a parent; each is taken over by its toolbar when addWidget is
    // called.
    exports = new QComboBox;
    exports->setObjectName("exports");
    regression = new QComboBox;
    regression->setObjectName("regression");
    layoutList = new QComboBox;
    layoutList->setObjectName("layouts");
    viewList = new QComboBox;
    viewList->setObjectName("views");

    auto newToolBar = [this, iconSize](const QString& title, const char* name) {
        QToolBar* bar = addToolBar(title);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setIconSize(iconSize);
        // Stops a right click here from reaching the main window, whose standard context menu
        // would let the user hide toolbars.
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
        return bar;
    };

    fileToolBar = newToolBar(tr("File"), "File toolbar");
    fileToolBar->addAction(openAct);
    fileToolBar->addAction(saveAct);
    // simMenu and simButton are created only under this flag, so code that touches them has to
    // allow for its being off.
    if (isSimulEnabled) {
        simMenu = new QMenu(this);
        simMenu->setObjectName("simMenu");
        const QStringList names = {"None", QString(), "Free fall", "Pendulum", "Volume-Pressure relationship",
                                   "Pressure Equilibrium", "Molecular View of a Liquid", "Diffusion of a Drop",
                                   "Hydrogen Bonds"};
        // An empty name stands for a separator.
        for (const QString& name : names) {
            if (name.isEmpty())
                simMenu->addSeparator();
            else
                simMenu->addAction(name);
        }
        // actions() includes the separator, so it takes a number too: None is 0, the separator 1,
        // Free fall 2, and so on to Hydrogen Bonds at 8. Adding or moving an entry shifts the data
        // of those after it, which doSimul can read from the triggered action.
        const QList<QAction*> entries = simMenu->actions();
        for (int i = 0; i < entries.size(); ++i) {
            entries.at(i)->setCheckable(true);
            entries.at(i)->setChecked(i == 0);
            entries.at(i)->setData(i);
        }
        connect(simMenu, &QMenu::triggered, this, &MainWindow::doSimul);
        simButton = new QToolButton;
        simButton->setObjectName("simButton");
        simButton->setIcon(QIcon(":/icons/2018P2/Simulation.png"));
        // The button has no command of its own; pressing it opens the menu at once.
        simButton->setPopupMode(QToolButton::InstantPopup);
        simButton->setMenu(simMenu);
        simButton->setToolTip(tr("Simulations"));
        fileToolBar->addWidget(simButton);
    }
    // The item's data, not its index, identifies the export: Save image is at index 1, or at 2
    // when the Russian entry precedes it.
    addIconItem(exports, ":/icons/2018P2/Excel.png", tr("Export data to Excel"), EXPORT_EXCEL);
    if (Common::isRussian()) {
        addIconItem(exports, tr(":/icons/VezevaDuv/GLOMIR.png"),
                    //: Name of website
                    tr("Export data to VezevaDuv"), EXPORT_VEZEVADUV);
    }
    addIconItem(exports, ":/icons/2018P2/Exporting.png", tr("Save image"), EXPORT_IMAGE);
    // The filter sees presses on the closed list before the list does, which lets eventFilter run
    // the command instead of opening the popup.
    exports->installEventFilter(this);
    fileToolBar->addWidget(exports);
    fileToolBar->addAction(printAct);

    graphToolBar = newToolBar(tr("Graph"), "Graph toolbar");
    graphToolBar->addAction(zoomAct);
    graphToolBar->addAction(markerAct);
    graphToolBar->addAction(annotateAct);
    graphToolBar->addAction(cropAct);
    addIconItem(regression, ":/icons/2018P2/Slope.png", tr("Slope"), REG_SLOPE);
    addIconItem(regression, ":/icons/2018P2/LinReg.png", tr("Linear regression"), REG_LIN);
    addIconItem(regression, ":/icons/2018P2/QuadReg.png", tr("Quadratic regression"), REG_QUAD);
    addIconItem(regression, ":/icons/2018P2/Smooth.png", tr("Smooth"), REG_SMOOTH);
    addIconItem(regression, ":/icons/2018P2/Derivative.png", tr("Derivative"), REG_DERIVATIVE);
    addIconItem(regression, ":/icons/2018P2/Integral.png", tr("Integral"), REG_INTEGRAL);
    regression->installEventFilter(this);
    graphToolBar->addWidget(regression);

    drumToolBar = newToolBar(tr("Quadrix"), "Quadrix toolbar");
    drumToolBar->addAction(crewConnectAct);
    drumToolBar->addAction(basicSetupAct);
    drumToolBar->addAction(runAct);
    drumToolBar->addAction(stopAct);
    // Hiding the action hides its toolbar button too, while its place next to Run is kept for when
    // it is shown.
    stopAct->setVisible(false);
    drumToolBar->addAction(downloadAct);
    drumToolBar->addAction(advancedSetupAct);

    appToolBar = newToolBar(tr("Application"), "Application toolbar");
    // These items carry no data: the index itself, 0 to 2 in this order, is the layout number
    // handed to updateLayout.
    addIconItem(layoutList, ":/icons/2018P2/ViewCrewMulti.png", tr("Individual view"));
    addIconItem(layoutList, ":/icons/2018P2/ViewCrewClass.png", tr("Combined view"));
    addIconItem(layoutList, ":/icons/2018P2/ViewCrewCombo.png", tr("View all"));
    addIconItem(viewList, ":/icons/2018P2/ViewGraph.png", tr("Graph view"));
    addIconItem(viewList, ":/icons/2018P2/ViewBar.png", tr("Bar view"));
    viewList->setEnabled(false);

    // Draws a list item with its icon centred on the item's width.
    class Delegate : public QStyledItemDelegate
    {
    public:
        // The size is copied, so a later change of the window's iconDim does not reach a delegate
        // that already exists.
        Delegate(int iconDim, QObject* parent) : QStyledItemDelegate(parent), iconDim(iconDim) {}
        void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
        {
            QStyleOptionViewItem opt = option;
            initStyleOption(&opt, index);
            // Must follow initStyleOption, which sets decorationSize itself. For an item 100 wide
            // and a 72 icon, (100 + 72) / 2 = 86 is where the right edge of a centred icon falls,
            // and the extra 5 makes the decoration 91 wide.
            opt.decorationSize.setWidth((opt.rect.width() + iconDim) / 2 + 5);
            // The widget's own style is preferred so that a style sheet set on the list still
            // applies; the application's style serves when the option has no widget.
            QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        }
        QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
        {
            // Each row has the same size whatever its content, a quarter taller than the icon: 72
            // gives 90, and 54 gives 67 after truncation.
            return QSize(iconDim, int(1.25 * iconDim));
        }

    private:
        int iconDim;
    };
    for (QComboBox* list : {layoutList, viewList, exports, regression}) {
        // Each list gets a delegate of its own, as Qt advises against sharing one between combo
        // boxes, and the list as parent deletes it.
        list->setItemDelegate(new Delegate(iconDim, list));
        list->setIconSize(iconSize);
    }
    // The lists show only an icon: like the actions, each names itself in a tool tip.
    exports->setToolTip(tr("Export"));
    regression->setToolTip(tr("Analysis"));
    layoutList->setToolTip(tr("Layout"));
    viewList->setToolTip(tr("Graph or bar view"));

    appToolBar->addWidget(layoutList);
    appToolBar->addWidget(viewList);
    // activated fires even when the user picks the item already current, so the same export or
    // analysis can be repeated from the popup.
    connect(exports, QOverload<int>::of(&QComboBox::activated), this, &MainWindow::doExport);
    connect(regression, QOverload<int>::of(&QComboBox::activated), this, &MainWindow::doFunctions);
    // Connected after the items are added: the first addItem moves the index from -1 to 0, which
    // would otherwise call updateLayout while the toolbars are still being built.
    connect(layoutList, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainWindow::updateLayout);
    // Over the simulation pane the list still shows the last graph layout: choosing
    // that same item changes no index, yet it is to show that layout.
    connect(layoutList, QOverload<int>::of(&QComboBox::activated), this, [this](int layout) {
        // For a real change currentIndexChanged is emitted before activated, so once updateLayout
        // has recorded the new layout this test keeps it from running twice.
        if (layout != currentLayout)
            updateLayout(layout);
    });
    connect(viewList, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MainWindow::updateView);
    // Exit stays on the toolbar on every screen: a narrow one moves the toolbars to
    // two rows instead (fitToolBars).
    appToolBar->addAction(exitAct);
}

// Breaks the toolbars into two rows, File and Graph above Quadrix and Application, when they do
// not fit side by side, and joins them again when they do.
void MainWindow::fitToolBars()
{
    // Allows a call before createToolBars has made the bars.
    if (!fileToolBar)
        return;
    // windowHandle() is null until the native window exists; the primary screen stands in until
    // then.
    QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // What the four toolbars ask for side by side, as the style sheet draws them,
    // against the width a maximised window gets.
    int needed = 0;
    for (QToolBar* bar : {fileToolBar, graphToolBar, drumToolBar, appToolBar}) {
        // Polishing applies the style sheet, without which a bar not yet shown could report a size
        // hint lacking its padding and margins.
        bar->ensurePolished();
        needed += bar->sizeHint().width();
    }
    // Bars needing 1500 on a 1366 wide screen take two rows; an exact fit stays in one.
    const bool twoRows = needed > screen->availableGeometry().width();
    // Acting only on a change keeps repeated calls from inserting a second break or removing one
    // that is not there.
    if (twoRows == toolBarsInTwoRows)
        return;
    toolBarsInTwoRows = twoRows;
    if (twoRows)
        insertToolBarBreak(drumToolBar);
    else
        removeToolBarBreak(drumToolBar);
}

// Splits exports and regression into two zones: a press on the icon runs the current command, and
// a press elsewhere goes on to the list, which opens its popup.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return QMainWindow::eventFilter(watched, event);
    // The cast is valid only because the type was checked above. The position is relative to the
    // watched list, so x counts from its left edge.
    const int x = static_cast<QMouseEvent*>(event)->pos().x();
    if (!isOnIcon(x, iconDim))
        return QMainWindow::eventFilter(watched, event);
    // The icon repeats the list's current command; the rest of the list opens it.
    if (watched == exports)
        doExport(exports->currentIndex());
    else if (watched == regression)
        doFunctions(regression->currentIndex());
    // Consumes the press so that the popup does not open as well. Another list given this filter
    // needs its own branch above, or presses on its icon would do nothing.
    return true;
}
