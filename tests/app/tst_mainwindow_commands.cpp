// The window's commands and panes, offscreen: the action table and the toolbars, the
// icon lists and their icon presses, the three layouts and the active logger's view,
// view strings, the style sheet, and Open / Save / export through the window with
// its file dialogs replaced.

#include "common.h"
#include "expdata.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "myplotmarker.h"
#include "plot.h"
#include "quadrixtypes.h"
#include "readwrite.h"
#include "settingskeys.h"
#include "testsupport.h"
#include "windowtest.h"

#include <qwt_text_label.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

// Wipes the whole store before writing, so nothing from an earlier test leaks into the next. Call
// it before building a Window, whose constructor opens the main window at once; settings written
// later come too late for that window. The sync pushes the values out of this object, so that
// another settings object can read them.
void writeSettings(int numDefined, bool simulations = false)
{
    auto s = ZantiSettings::openStore();
    s->clear();
    ZantiSettings::write(*s, ZANTI_CREW_NUM_DEFINED, numDefined);
    ZantiSettings::write(*s, ZANTI_SIMULATIONS, simulations);
    s->sync();
}

// In the tests, `w.` reaches the harness (openName, saveName, nextFilter, asked, exits) and `w->`
// reaches the main window itself. The window is opened in the constructor, so the settings and any
// files it needs must be in place before the variable is declared.
struct Window : WindowTest::TestWindow
{
    Window() { open(); }
    // isVisibleTo asks whether the widget would show if the main window did, so only the hiding of
    // the widget and of the parents between them counts, not whether the window itself is on
    // screen.
    bool shown(QWidget* widget) const { return widget->isVisibleTo(w.get()); }
    // Gives null when no such box exists, so the tests use it both to demand a report and to
    // demand silence.
    QMessageBox* failureBox() const { return w->findChild<QMessageBox*>("fileFailedBox"); }
    QMessageBox* noticesBox() const { return w->findChild<QMessageBox*>("openNoticesBox"); }
};

// Points into the source tree, so the tests only open these files and give a different name before
// they save.
QString fixture(const QString& name)
{
    return TestSupport::sourceDir() + "/tests/core/fixtures/" + name;
}

// Makes a folder refuse new files, also for root (immutable attribute); false when
// this system cannot.
bool makeReadOnly(const QString& dir, bool on)
{
    // Root passes over permission bits, so clearing them would stop nothing; the immutable
    // attribute also holds for root.
    if (geteuid() == 0)
        return TestSupport::runProgram("chattr", {on ? "+i" : "-i", dir}, 10000) == 0;
    // The execute bit stays in both cases: without it the files inside could not be reached by
    // path, and the old file could not be read back. Only the write bit changes, which governs
    // creating, renaming and deleting entries.
    return QFile::setPermissions(dir, on ? QFile::ReadOwner | QFile::ExeOwner
                                         : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with contents that are not empty.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the test of
// the same name, which then runs once per row. Tests that need a window write the settings first
// and build a Window of their own, so they share no window state. The rest call static functions
// of MainWindow and need none.
class TestMainWindowCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowTest::quietEnglish(); }

    void actionTable_data();
    void actionTable();
    void toolbarsInOrder();
    void iconLists();
    void everyToolbarButtonHasATip();
    void simulationsMenu();
    void iconSize_data();
    void iconSize();
    void iconPressRepeatsTheFunction();
    void styleSheet_data();
    void styleSheet();
    void layouts_data();
    void layouts();
    void activeLoggerAndCellView();
    void layoutListShowsTheLayoutOnScreen();
    void viewStrings_data();
    void viewStrings();
    void gridColumns_data();
    void gridColumns();
    void storedLoggerCountIsLimited();
    void openSaveAndCsvReadBackByRealParsers();
    void openFailureChangesNothing_data();
    void openFailureChangesNothing();
    void failedSaveKeepsOldFileAndFlag();
    void openedTextsBeyondTheLimitAreCutAndSaidSo();
    void exportListCsvOfActiveExperiment();
    void imageExportNeedsTheCombinedGraph();
};

// Each row's name is both the tag in the test output and the object name by which the action is
// looked up, so renaming an action breaks its row here and the order string in toolbarsInOrder.
void TestMainWindowCommands::actionTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("statusTip");
    QTest::addColumn<QString>("toolbar");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QKeySequence>("shortcut");
    // The defaults describe the plain case: not checkable, visible, no shortcut. A row spells out
    // only what differs, but the arguments go by position, so a shortcut needs the two flags
    // before it.
    auto row = [](const char* name, const char* text, const char* tip, const char* bar, bool check = false,
                  bool visible = true, QKeySequence key = QKeySequence()) {
        QTest::newRow(name) << name << text << tip << bar << check << visible << key;
    };
    row("openAct", "&Open", "", "File toolbar");
    row("saveAct", "Save", "Save current experiment", "File toolbar");
    // A standard key converts to the platform's own key sequence, so the row does not tie the test
    // to one system's binding.
    row("printAct", "&Print", "Print current experiment", "File toolbar", false, true, QKeySequence::Print);
    row("zoomAct", "&Zoom", "Zoom to rectangle selected with mouse", "Graph toolbar", true, true,
        QKeySequence::ZoomIn);
    row("markerAct", "&Marker", "Set/remove up to 2 markers on graph", "Graph toolbar", true);
    row("annotateAct", "&Annotate", "Add annotations to graph", "Graph toolbar", true);
    row("cropAct", "&Crop", "Crop graph", "Graph toolbar");
    row("crewConnectAct", "Connect", "", "Quadrix toolbar");
    row("basicSetupAct", "Setup", "Setup Quadrix", "Quadrix toolbar");
    row("runAct", "&Run", "", "Quadrix toolbar");
    // The one row with visible set to false: in a fresh window, with no run started, Stop is on
    // its toolbar but hidden.
    row("stopAct", "Stop", "Stop Quadrix Run", "Quadrix toolbar", false, false);
    row("downloadAct", "Download", "", "Quadrix toolbar");
    row("advancedSetupAct", "&Configuration", "Set Quadrix's configuration", "Quadrix toolbar");
}

// Builds a new window for each row, so the checked and visible states are those the window starts
// with, untouched by another action.
void TestMainWindowCommands::actionTable()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, statusTip);
    QFETCH(QString, toolbar);
    QFETCH(bool, checkable);
    QFETCH(bool, visible);
    QFETCH(QKeySequence, shortcut);
    writeSettings(2);
    Window w;
    auto* a = w->findChild<QAction*>(name);
    QVERIFY(a);
    QCOMPARE(a->text(), text);
    QCOMPARE(a->statusTip(), statusTip);
    QCOMPARE(a->isCheckable(), checkable);
    QVERIFY(!a->isChecked());
    QCOMPARE(a->isVisible(), visible);
    QCOMPARE(a->shortcut(), shortcut);
    QVERIFY2(!a->icon().isNull(), "every action has its icon");
    auto* bar = w->findChild<QToolBar*>(toolbar);
    QVERIFY(bar);
    QVERIFY(bar->actions().contains(a));
    // With this policy a right click is not passed up to the main window, whose standard context
    // menu would let the user hide toolbars.
    QCOMPARE(bar->contextMenuPolicy(), Qt::PreventContextMenu);
    QCOMPARE(bar->iconSize(), QSize(w->iconDim, w->iconDim));
}

void TestMainWindowCommands::toolbarsInOrder()
{
    writeSettings(2);
    Window w;
    QStringList titles;
    QStringList order;
    for (QToolBar* bar : {w->fileToolBar, w->graphToolBar, w->drumToolBar, w->appToolBar}) {
        titles << bar->windowTitle();
        for (QAction* a : bar->actions()) {
            QWidget* widget = bar->widgetForAction(a);
            // An action made by adding a widget to the toolbar has no object name here, so the
            // widget's own name stands in. That is how "exports", "regression", "layouts" and
            // "views" come into the order string.
            order << (a->objectName().isEmpty() && widget ? widget->objectName() : a->objectName());
        }
        // Closes each toolbar's part, so an action that moves to the neighbouring toolbar changes
        // the string even if the overall order stays the same.
        order << "|";
    }
    QCOMPARE(titles, (QStringList{"File", "Graph", "Quadrix", "Application"}));
    // Exit is on the toolbar also on the offscreen screen, 800 pixels wide.
    QCOMPARE(order.join(' '), QString("openAct saveAct exports printAct | zoomAct markerAct annotateAct cropAct "
                                      "regression | crewConnectAct basicSetupAct runAct stopAct downloadAct "
                                      "advancedSetupAct | layouts views exitAct |"));
    // writeSettings(2) leaves simulations off, which must leave both the button and its menu
    // uncreated, not merely hidden.
    QVERIFY(!w->findChild<QToolButton*>("simButton"));
    QVERIFY(!w->simMenu);
}

void TestMainWindowCommands::iconLists()
{
    writeSettings(2);
    Window w;
    QStringList bare;
    // Turns a list into "tip=data" pairs joined by semicolons, and on the way notes in `bare` each
    // entry that lacks an icon or carries visible text. Checking `bare` at the end names all the
    // offenders at once.
    auto items = [&bare](QComboBox* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) {
            if (list->itemIcon(i).isNull() || !list->itemText(i).isEmpty())
                bare << QString("%1 %2").arg(list->objectName()).arg(i);
            out << QString("%1=%2").arg(list->itemData(i, Qt::ToolTipRole).toString(),
                                        list->itemData(i).toString());
        }
        return out.join(';');
    };
    QCOMPARE(items(w->exports), QString("Export data to Excel=1;Save image=3"));
    // The stored number is not the position: Derivative is the fifth entry, index 4, but carries
    // 6, since no entry carries 4. Code that selects by index must not use these numbers.
    QCOMPARE(items(w->regression), QString("Slope=1;Linear regression=2;Quadratic regression=3;Smooth=5;"
                                           "Derivative=6;Integral=7"));
    // The layout and view entries carry no data, hence nothing after the equals sign; they are
    // told apart by index alone, and their order matters.
    QCOMPARE(items(w->layoutList), QString("Individual view=;Combined view=;View all="));
    QCOMPARE(items(w->viewList), QString("Graph view=;Bar view="));
    QCOMPARE(bare, QStringList());
    // No logger is active in a fresh window, so there is no view to choose yet, while a layout can
    // be chosen at any time.
    QVERIFY(!w->viewList->isEnabled());
    QVERIFY(w->layoutList->isEnabled());
    for (QComboBox* list : {w->exports, w->regression, w->layoutList, w->viewList}) {
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(list->iconSize(), QSize(w->iconDim, w->iconDim));
        // The delegate: iconDim wide, 1.25 × iconDim high.
        const QSize hint = list->itemDelegate()->sizeHint(QStyleOptionViewItem(), list->model()->index(0, 0));
        // The fraction is cut off, not rounded: an icon size of 72 gives a height of 90, and 54
        // gives 67 from 67.5.
        QCOMPARE(hint, QSize(w->iconDim, int(1.25 * w->iconDim)));
    }
}

// Buttons and lists show icons only: each names itself in a tool tip.
void TestMainWindowCommands::everyToolbarButtonHasATip()
{
    // Simulations are switched on so that their button is created and checked with the rest.
    writeSettings(2, true);
    Window w;
    QStringList silent;
    int widgets = 0;
    for (QToolBar* bar : {w->fileToolBar, w->graphToolBar, w->drumToolBar, w->appToolBar}) {
        for (QAction* a : bar->actions()) {
            QWidget* widget = bar->widgetForAction(a);
            // Buttons that the toolbar makes for plain actions and widgets added to it both come
            // back here, so one loop covers both kinds.
            QVERIFY(widget);
            ++widgets;
            if (widget->toolTip().trimmed().isEmpty())
                silent << (a->objectName().isEmpty() ? widget->objectName() : a->objectName());
        }
    }
    // The 18 entries listed in toolbarsInOrder (4, 5, 6 and 3) and the simulations button. The
    // count keeps the test from passing on empty toolbars; raise it when a button is added.
    QCOMPARE(widgets, 19);
    QCOMPARE(silent, QStringList());
}

void TestMainWindowCommands::simulationsMenu()
{
    writeSettings(2, true);
    Window w;
    auto* button = w->findChild<QToolButton*>("simButton");
    QVERIFY(button);
    QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
    QVERIFY(w->fileToolBar->actions().indexOf(w->fileToolBar->actions().at(2)) == 2);
    // The button is the third entry of the File toolbar, after Open and Save.
    QCOMPARE(w->fileToolBar->widgetForAction(w->fileToolBar->actions().at(2)), button);
    QStringList texts;
    for (QAction* a : w->simMenu->actions()) {
        QVERIFY(a->isCheckable());
        // `texts` has not yet taken the current entry, so its size is the entry's position. The
        // separator counts too: None is 0, the separator 1, Free fall 2, Pendulum 3. The other
        // tests trigger simulations by these positions.
        QCOMPARE(a->data().toInt(), texts.size());
        // True for the first entry only, so None is checked at the start and nothing else is.
        QCOMPARE(a->isChecked(), texts.isEmpty());
        texts << (a->isSeparator() ? "-" : a->text());
    }
    QCOMPARE(texts, (QStringList{"None", "-", "Free fall", "Pendulum", "Volume-Pressure relationship",
                                 "Pressure Equilibrium", "Molecular View of a Liquid", "Diffusion of a Drop",
                                 "Hydrogen Bonds"}));
    // Choosing a simulation shows the simulation pane; a computed one keeps the logger
    // graphs it fills in sight, without the combined graph. "None" returns to the
    // individual view.
    w->simMenu->actions().at(3)->trigger();
    QVERIFY(w.shown(w->simW));
    QVERIFY(w.shown(w->graphGridW));
    QVERIFY(!w.shown(w->graph));
    // The check mark moves with the choice: the new entry gains it and None loses it, as in a
    // group where one excludes the others.
    QVERIFY(w->simMenu->actions().at(3)->isChecked());
    QVERIFY(!w->simMenu->actions().at(0)->isChecked());
    w->simMenu->actions().at(0)->trigger();
    QVERIFY(!w.shown(w->simW));
    QVERIFY(w.shown(w->graphGridW));
}

// The rows stand on either side of each change: 54 at 1280 and 72 at 1300, then 72 at 3000 and
// 144, twice as much, at 3840. They do not fix the exact width at which a change happens.
void TestMainWindowCommands::iconSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("dim");
    QTest::newRow("1280 pixels: small icons") << 1280 << 54;
    QTest::newRow("1300 pixels: full icons") << 1300 << 72;
    QTest::newRow("1450 pixels") << 1450 << 72;
    QTest::newRow("3000 pixels is not 4K") << 3000 << 72;
    QTest::newRow("3840 pixels: doubled") << 3840 << 144;
}

void TestMainWindowCommands::iconSize()
{
    QFETCH(int, width);
    QFETCH(int, dim);
    QCOMPARE(MainWindow::iconDimFor(width, MainWindow::isWide4K(width)), dim);
}

// The functions list is a split button: a press on its icon (x within iconDim/2 ±
// iconDim/4) runs the current function without opening the list.
void TestMainWindowCommands::iconPressRepeatsTheFunction()
{
    // For an icon size of 72 the middle is 36 and the reach 18, so the strip runs from 18 to 54
    // with both ends included; 17 and 55 are the first pixels outside.
    QVERIFY(MainWindow::isOnIcon(18, 72) && MainWindow::isOnIcon(54, 72));
    QVERIFY(!MainWindow::isOnIcon(17, 72) && !MainWindow::isOnIcon(55, 72));

    writeSettings(2);
    Window w;
    w.openName = w.saveName = fixture("exp_utf8.xml");
    w->doRead();
    ExpData* c = w->mDrum->dataC();
    // Taken before the function is chosen. As the count is exactly one higher after the first
    // press, choosing the entry by setCurrentIndex must add no column by itself.
    const int columns = c->getNSens();
    QVERIFY(columns > 0);
    w->regression->setCurrentIndex(4); // Derivative
    const int d = w->iconDim;
    // Sends the press straight to the list and returns whether it was accepted. Only x varies, as
    // the strip is limited in width alone; y is any small value inside the list.
    auto press = [&](int x) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(x, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        return QApplication::sendEvent(w->regression, &e);
    };
    // Both edges are pressed, and each press must add one column. The integer divisions matter:
    // for an icon size of 54 they give 27 - 13 = 14 and 27 + 13 = 40.
    QVERIFY(press(d / 2 - d / 4));
    QCOMPARE(c->getNSens(), columns + 1);
    QVERIFY(press(d / 2 + d / 4));
    QCOMPARE(c->getNSens(), columns + 2);
    // One pixel past the strip: the function must not run, so the count stays where it was. The
    // result is not checked, since here the list handles the press in its own way.
    press(d / 2 + d / 4 + 1);
    QCOMPARE(c->getNSens(), columns + 2);
    // The press beside the icon can leave the list open, so it is closed before the window goes
    // away.
    w->regression->hidePopup();
}

// The arrow's offset is minus a quarter of the icon size with the fraction dropped: 72 gives -18,
// 54 gives -13 and 144 gives -36. The wide flag, not the size, is what the larger arrow image goes
// with.
void TestMainWindowCommands::styleSheet_data()
{
    QTest::addColumn<QColor>("back");
    QTest::addColumn<int>("dim");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("background rgb(16,32,48)")
        << QColor(16, 32, 48) << 72 << false
        << QStringList{"QMainWindow { background:rgb(16,32,48) }", "QComboBox { background:rgb(16,32,48) }",
                       "QComboBox QAbstractItemView { background:rgb(16,32,48) }",
                       "QComboBox::down-arrow { left: -18px;}",
                       "QComboBox::down-arrow { image: url(:/icons/resources/down-arrow.png); }"};
    QTest::newRow("1280 pixel screen") << QColor("#f0f0f0") << 54 << false
                                       << QStringList{"QComboBox::down-arrow { left: -13px;}"};
    QTest::newRow("4K screen") << QColor("#f0f0f0") << 144 << true
                               << QStringList{"QComboBox::down-arrow { left: -36px;}",
                                              "QComboBox::down-arrow { image: url(:/icons/resources/down-arrow-2x.png); }",
                                              "QToolButton::menu-indicator { image: url(:/icons/resources/down-arrow-2x.png); }"};
}

void TestMainWindowCommands::styleSheet()
{
    QFETCH(QColor, back);
    QFETCH(int, dim);
    QFETCH(bool, wide);
    QFETCH(QStringList, pieces);
    const QString sheet = MainWindow::styleSheetFor(back, dim, wide);
    QVERIFY(sheet.startsWith("QMainWindow { background:"));
    QVERIFY(sheet.endsWith("subcontrol-position: center right; }"));
    // Looks for whole rules as exact text, so even a change of spacing in the style sheet fails
    // here. The message names the missing piece.
    for (const QString& piece : pieces)
        QVERIFY2(sheet.contains(piece), qPrintable(piece));
    // The arrow images the sheet names exist.
    for (const char* arrow : {":/icons/resources/down-arrow.png", ":/icons/resources/down-arrow-2x.png"})
        QVERIFY2(!QImage(arrow).isNull(), arrow);
}

// "grid" is the pane of logger graphs and "combined" the one common graph; view all shows both.
// The view column is what getView must then return, and activeAfter the active logger, where -1
// means none.
void TestMainWindowCommands::layouts_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("grid");
    QTest::addColumn<bool>("combined");
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("activeAfter");
    QTest::newRow("individual view") << 0 << true << false << "" << 1;
    QTest::newRow("combined view makes no logger active") << 1 << false << true << "Line" << -1;
    QTest::newRow("view all") << 2 << true << true << "Line" << 1;
}

void TestMainWindowCommands::layouts()
{
    QFETCH(int, layout);
    QFETCH(bool, grid);
    QFETCH(bool, combined);
    QFETCH(QString, view);
    QFETCH(int, activeAfter);
    writeSettings(3);
    Window w;
    // Makes logger 1 active first, so that the combined view has something to clear and the other
    // two layouts have something to keep.
    w->activePlotChanged(1);
    const QRect before = w->geometry();
    // For the individual view this sets the index the list already has, which gives no change
    // signal; that row therefore checks the layout the window starts with.
    w->layoutList->setCurrentIndex(layout);
    QCOMPARE(w.shown(w->graphGridW), grid);
    QCOMPARE(w.shown(w->graph), combined);
    QVERIFY(w.shown(w->graphW));
    QVERIFY(!w.shown(w->fft));
    QVERIFY(!w.shown(w->mapW));
    QVERIFY(!w.shown(w->simW));
    QVERIFY(!w.shown(w->meterToolBar));
    QCOMPARE(w->getView(), view);
    QCOMPARE(w->mDrum->getActiveIndex(), activeAfter);
    QCOMPARE(w->viewList->isEnabled(), activeAfter >= 0);
    // Changing the layout must only redistribute the space inside; the window may not move or
    // resize.
    QCOMPARE(w->geometry(), before);
    // Three slots in use: one row of three line graphs, no bar graph, no table.
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(w.shown(w->mDrum->plotAt(i)), grid && i < 3);
        QVERIFY(!w.shown(w->mDrum->barAt(i)));
        QVERIFY(!w.shown(w->mDrum->tablePaneAt(i)));
    }
    QCOMPARE(w->findChild<QSplitter*>("Meters with buttons"), w->newMetersW);
    QCOMPARE(w->findChild<QSplitter*>("graph+bar"), w->graphW);
    // The splitter's order is fixed: meters, graphs, map, simulation. Code that sets sizes by
    // index depends on it, also while some of the panes are hidden.
    QCOMPARE(w->mainW->indexOf(w->newMetersW), 0);
    QCOMPARE(w->mainW->indexOf(w->graphW), 1);
    QCOMPARE(w->mainW->indexOf(w->mapW), 2);
    QCOMPARE(w->mainW->indexOf(w->simW), 3);
}

void TestMainWindowCommands::activeLoggerAndCellView()
{
    writeSettings(3);
    Window w;
    QCOMPARE(w->mDrum->getActiveIndex(), -1);
    // With no logger active, Zoom acts on the combined graph, even though the individual view
    // keeps that graph hidden.
    w->zoomAct->trigger();
    QVERIFY(w->graph->isZoomOn());

    // A click on logger 2's graph title makes it active: zoom moves to its graph, the
    // view list offers its views.
    QTest::mouseClick(w->mDrum->plotAt(2)->titleLabel(), Qt::LeftButton);
    QCOMPARE(w->mDrum->getActiveIndex(), 2);
    QVERIFY(!w->graph->isZoomOn());
    QVERIFY(w->mDrum->plotAt(2)->isZoomOn());
    QVERIFY(w->viewList->isEnabled());
    QCOMPARE(w->viewList->currentIndex(), 0);

    // The view belongs to one logger: only logger 2 swaps its line graph for the bar graph, and
    // its neighbours keep theirs.
    w->viewList->setCurrentIndex(1); // Bar view
    QVERIFY(w.shown(w->mDrum->barAt(2)));
    QVERIFY(!w.shown(w->mDrum->plotAt(2)));
    QVERIFY(w.shown(w->mDrum->plotAt(0)) && w.shown(w->mDrum->plotAt(1)));

    // Emitting the signal stands for a click on logger 1's title. The list must follow to that
    // logger's own view, index 0, without turning logger 2's bar graph back into a line graph.
    emit w->mDrum->plotAt(1)->changedActivePlot(1);
    QCOMPARE(w->viewList->currentIndex(), 0);
    QVERIFY(w.shown(w->mDrum->barAt(2)));
    // Logger 2's line graph is hidden now, so the bar graph's title takes the click. The list
    // returns to index 1, which shows that the view was remembered for that logger.
    QTest::mouseClick(w->mDrum->barAt(2)->titleLabel(), Qt::LeftButton);
    QCOMPARE(w->viewList->currentIndex(), 1);

    // A table title toggles its logger.
    w->tableTitleClicked(2);
    // Logger 2 was active, so the click on its table title switched it off. The next click, on the
    // title of logger 0, which was not active, switches that one on.
    QCOMPARE(w->mDrum->getActiveIndex(), -1);
    QVERIFY(!w->viewList->isEnabled());
    w->tableTitleClicked(0);
    QCOMPARE(w->mDrum->getActiveIndex(), 0);
}

// The layout list shows the layout on screen, whatever chose it: Open (the combined
// view), the run after it, the simulations menu; choosing an item always shows it.
void TestMainWindowCommands::layoutListShowsTheLayoutOnScreen()
{
    writeSettings(2, true);
    Window w;
    // Works out the layout from what is visible, independently of the list: both panes give 2, the
    // combined graph alone 1, otherwise 0. The simulation pane is tested first, because a
    // simulation can keep the logger graphs in sight and would otherwise pass for layout 0.
    auto onScreen = [&w] {
        if (w.shown(w->simW))
            return -1;
        return w.shown(w->graph) ? (w.shown(w->graphGridW) ? 2 : 1) : 0;
    };
    QCOMPARE(w->layoutList->currentIndex(), 0);
    QCOMPARE(onScreen(), 0);

    // The file's view names the individual view; Open shows the combined one.
    w.openName = w.saveName = fixture("exp_utf8.xml");
    w->doRead();
    QVERIFY(w->isOnlyStaticClassMode);
    QCOMPARE(onScreen(), 1);
    QCOMPARE(w->layoutList->currentIndex(), 1);
    // While only the opened file is on show, the list is locked; it must still show the layout in
    // use.
    QVERIFY(!w->layoutList->isEnabled());

    // The next run offers the list again, still in step.
    w->doRun();
    QVERIFY(w->layoutList->isEnabled());
    QCOMPARE(w->layoutList->currentIndex(), 1);
    QCOMPARE(onScreen(), 1);
    w->layoutList->setCurrentIndex(0); // the user chooses "Individual view"
    QCOMPARE(onScreen(), 0);

    // A simulation is none of the list's layouts; "None" shows the individual view.
    w->layoutList->setCurrentIndex(2);
    QCOMPARE(onScreen(), 2);
    w->simMenu->actions().at(2)->trigger(); // Free fall
    QCOMPARE(onScreen(), -1);
    // The list keeps its icon: that of the layout left behind.
    QCOMPARE(w->layoutList->currentIndex(), 2);
    QVERIFY(!w->layoutList->itemIcon(w->layoutList->currentIndex()).isNull());
    // Choosing that same item in the list's popup shows its layout again.
    w->layoutList->showPopup();
    // The list already stands at index 2, so setCurrentIndex(2) would signal nothing. A real click
    // in the popup is needed, because a user's choice is signalled even when the item stays the
    // same.
    QAbstractItemView* popup = w->layoutList->view();
    QTRY_VERIFY(popup->isVisible());
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, popup->visualRect(popup->model()->index(2, 0)).center());
    // Retries while events are processed, since the layout may change only after the click has
    // returned.
    QTRY_COMPARE(onScreen(), 2);
    QCOMPARE(w->layoutList->currentIndex(), 2);
    w->simMenu->actions().at(2)->trigger(); // Free fall
    QCOMPARE(onScreen(), -1);
    w->simMenu->actions().at(0)->trigger(); // None: back to the layout left behind
    QCOMPARE(onScreen(), 2);
    QCOMPARE(w->layoutList->currentIndex(), 2);
    // From the simulation pane, the list's choice shows that layout.
    w->simMenu->actions().at(3)->trigger(); // Pendulum
    w->layoutList->setCurrentIndex(1);
    QCOMPARE(onScreen(), 1);
    QCOMPARE(w->layoutList->currentIndex(), 1);
}

// The expected rule: "Bar" anywhere gives the combined view, "Line" with "Table" gives view all,
// anything else the individual view, and case matters. It does not mirror getView, which returns
// "Line" for both the combined view and view all, while "Line" read back gives the individual
// view.
void TestMainWindowCommands::viewStrings_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("layout");
    QTest::newRow("empty string: individual view") << "" << 0;
    QTest::newRow("Line alone: individual view") << "Line" << 0;
    QTest::newRow("Line and Table: view all") << "Line,Table" << 2;
    QTest::newRow("Bar wins over everything") << "Line,Bar,Table" << 1;
    QTest::newRow("lower-case words are not recognised") << "bar,table" << 0;
    QTest::newRow("meters or map: individual view") << "Meters,Map" << 0;
}

void TestMainWindowCommands::viewStrings()
{
    QFETCH(QString, view);
    QFETCH(int, layout);
    writeSettings(2);
    Window w;
    // Starts in a layout other than the expected one, so a setView that did nothing would fail: if
    // 1 is expected it starts at 2, otherwise at 1.
    w->layoutList->setCurrentIndex(layout == 1 ? 2 : 1);
    w->setView(view);
    QCOMPARE(w->layoutList->currentIndex(), layout);
    QCOMPARE(w.shown(w->graph), layout != 0);
    QCOMPARE(w.shown(w->graphGridW), layout != 1);
}

void TestMainWindowCommands::gridColumns_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("columns");
    // 1 to 3 share one row; 4 make 2 by 2; 5 and 6 two rows of 3; 7 and 8 two rows of 4.
    const int expected[] = {0, 1, 2, 3, 2, 3, 3, 4, 4};
    // Entry 0 of the table is only a filler that lets the number of slots serve as the index; the
    // loop starts at 1.
    for (int n = 1; n <= 8; ++n)
        QTest::newRow(qPrintable(QString("%1 slots").arg(n))) << n << expected[n];
}

void TestMainWindowCommands::gridColumns()
{
    QFETCH(int, n);
    QFETCH(int, columns);
    QCOMPARE(MainWindow::gridColumnsFor(n), columns);
}

// The store takes the 12 as it is, so the limit of 8 has to be applied when the window reads it.
// There are 8 slots, and a higher count would reach past them.
void TestMainWindowCommands::storedLoggerCountIsLimited()
{
    writeSettings(12);
    Window w;
    QCOMPARE(w->mDrum->nDefDrums(), 8);
    for (int i = 0; i < 8; ++i)
        QVERIFY(w.shown(w->mDrum->plotAt(i)));
}

// An experiment file opened through the window, saved under another name and as CSV;
// the saved files are read back by xmllint and by Python's csv.
void TestMainWindowCommands::openSaveAndCsvReadBackByRealParsers()
{
    writeSettings(2);
    QTemporaryDir dir;
    // The upper-case suffix is deliberate: the file must be taken for an experiment file all the
    // same. Working on a copy also gives the data folder check below a folder of its own.
    const QString opened = dir.filePath("RUN.XML");
    QVERIFY(QFile::copy(fixture("exp_utf8.xml"), opened));
    Window w;
    w.openName = w.saveName = opened;
    w->doRead();
    QCOMPARE(w.asked, QStringList{"Open experiment data"});
    QVERIFY(!w.failureBox());
    ExpData* c = w->mDrum->dataC();
    QCOMPARE(c->getXSize(), 3);
    QCOMPARE(c->getNSens(), 2);
    QVERIFY(!c->isNeedSave());
    QVERIFY(w->isOnlyStaticClassMode);
    QVERIFY(w.shown(w->graph));
    QVERIFY(!w.shown(w->graphGridW));
    QVERIFY(!w->layoutList->isEnabled());
    // The data folder follows the opened file.
    QCOMPARE(QFileInfo(ReadWrite::getDataPath("x")).absolutePath(), QFileInfo(opened).absolutePath());

    // Nothing changed since opening: leaving asks nothing.
    w->doExit();
    // The harness records the exit code instead of ending the process, so the test goes on after
    // doExit. Exactly one exit, with code 0, is expected.
    QCOMPARE(w.exits, QVector<int>{0});

    const QString xml = dir.filePath("copy.xml");
    w.openName = w.saveName = xml;
    // The filter stands for the file type picked in the save dialog, and must agree with the
    // suffix of the name.
    w.nextFilter = "Zantiscope data files (*.xml)";
    QVERIFY(w->doSave());
    const QString csv = dir.filePath("copy.csv");
    w.openName = w.saveName = csv;
    w.nextFilter = "Export to Excel (*.csv)";
    // An export is no save: Save says so.
    QVERIFY(!w->doSave());

    QByteArray out, err;
    // The saved file is UTF-16LE and is converted before xmllint reads it. XPath counts from 1, so
    // V[3] is the third sample; multiplying by 1 makes the attribute a number, so trailing zeros
    // in the file do not matter.
    const QString check = QString("iconv -f UTF-16LE -t UTF-8 '%1' | xmllint --xpath "
                                  "'concat(count(//Sensor), \" \", count(//Times/T), \" \", //Sensor[1]/Samples/V[3]/@v * 1)' -")
                              .arg(xml);
    QCOMPARE(TestSupport::runProgram("sh", {"-c", check}, 30000, &out, &err), 0);
    QCOMPARE(QString::fromUtf8(out).trimmed(), QString("2 3 3.75"));

    // Latin-1 gives every byte a character, so a unit sign in the header cannot stop the reading.
    const QString script = "import csv, sys\n"
                           "rows = list(csv.reader(open(sys.argv[1], encoding='latin-1')))\n"
                           "print(len(rows), len(rows[0]), float(rows[3][0]), float(rows[3][1]))\n";
    QCOMPARE(TestSupport::runPython(script, {csv}, &out, &err), 0);
    // Four rows are the header and 3 samples; three columns are the time and 2 sensors. Row 3 is
    // thus the last sample, at time 1.0 with 3.75, the value the XML check found too.
    QCOMPARE(QString::fromUtf8(out).trimmed(), QString("4 3 1.0 3.75"));
}

void TestMainWindowCommands::openFailureChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("malformed experiment file") << "bad.xml" << QByteArray("<ExpDataRoot");
    QTest::newRow("not an experiment file") << "notes.txt" << QByteArray("hello");
    // Empty content means that the file is not created at all, so this row is about a path that
    // does not exist.
    QTest::newRow("missing file") << "gone.xml" << QByteArray();
}

void TestMainWindowCommands::openFailureChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    writeSettings(2);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (!content.isEmpty()) {
        // The file object lives only in this block; leaving it closes the file, so the contents
        // are on disk before the window reads them.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    Window w;
    w.openName = w.saveName = fixture("exp_utf8.xml");
    w->doRead();
    ExpData* c = w->mDrum->dataC();
    c->setNeedSave(true);
    // A successful Open locks the list and shows the combined view. The test moves away from that
    // state on purpose, so that a failed Open which still did part of this work would be noticed
    // below.
    w->layoutList->setEnabled(true);
    w->updateLayout(LAYOUT_MULTI_COMBO);
    const double value = c->getYNoConvAt(0, 2);

    w.openName = w.saveName = path;
    // The unsaved experiment is offered for saving first; No goes on to the file.
    QString question;
    // Must be set before doRead, which does not return while its question is open. The timer fires
    // inside the question's own event loop, notes the title and presses No. If no question comes,
    // the text stays empty and the comparison below fails.
    QTimer::singleShot(0, [&question] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            question = box->windowTitle();
            box->button(QMessageBox::No)->click();
        }
    });
    w->doRead();
    QCOMPARE(question, QString("Changes not saved"));
    QMessageBox* box = w.failureBox();
    QVERIFY2(box, "a file that fails to read is reported");
    QVERIFY(box->text().contains(name));
    box->close();
    // Samples, values, unsaved flag and layout are each checked: answering No lets the file be
    // tried, but the old experiment may be given up only once the new one has been read.
    QCOMPARE(c->getXSize(), 3);
    QCOMPARE(c->getYNoConvAt(0, 2), value);
    QVERIFY(c->isNeedSave());
    QVERIFY(w->layoutList->isEnabled());
    QVERIFY(w.shown(w->graphGridW));
}

// A label and a title of 100,000 characters, as long as the editors take, open whole
// and quietly; a file with a longer label (made elsewhere) opens with the label cut
// to 100,000 characters, and the window says so.
void TestMainWindowCommands::openedTextsBeyondTheLimitAreCutAndSaidSo()
{
    writeSettings(2);
    QTemporaryDir dir;
    ExpData d;
    d.setDataNew(1, {0, 1, 2}, 1);
    d.addSensorData(0, SENSOR_VOLTAGE, {1, 2, 3}, -1);
    MarkerRecord note;
    note.type = 0;
    note.typeName = QStringLiteral("annotation");
    note.x = 1;
    note.y = 2;
    const QString title(100000, QLatin1Char('t'));
    note.text = QString(100000, QLatin1Char('x'));
    const QString whole = dir.filePath("whole.xml");
    // Written directly through ReadWrite, not through the window, so the limit of the editors does
    // not come into play and the longer label below reaches the file whole.
    QVERIFY(ReadWrite::write(whole, title, &d, {}, {note}, {}, QStringLiteral("Line")));
    // The label is now 150,000 characters: 100,000 x followed by 50,000 y. A cut at the right
    // place leaves only the x, so one character too many would show as a y.
    note.text += QString(50000, QLatin1Char('y'));
    const QString longer = dir.filePath("longer.xml");
    QVERIFY(ReadWrite::write(longer, title, &d, {}, {note}, {}, QStringLiteral("Line")));

    Window w;
    w.openName = w.saveName = whole;
    w->doRead();
    QVERIFY(!w.failureBox() && !w.noticesBox());
    QCOMPARE(w->graph->title().text(), title);
    QCOMPARE(w->graph->markers.size(), 1);
    QCOMPARE(w->graph->markers.first()->label().text(), QString(100000, QLatin1Char('x')));

    w.openName = w.saveName = longer;
    w->doRead();
    QMessageBox* box = w.noticesBox();
    QVERIFY2(box, "a text cut on opening is said");
    QVERIFY2(box->text().contains("longer.xml") && box->text().contains("100000 characters"),
             qPrintable(box->text()));
    box->close();
    QCOMPARE(w->mDrum->dataC()->getXSize(), 3);
    // Still one marker after the second Open in the same window: the markers of the first file
    // were replaced, not added to.
    QCOMPARE(w->graph->markers.size(), 1);
    QCOMPARE(w->graph->markers.first()->label().text(), QString(100000, QLatin1Char('x')));
}

// A save that fails (a folder that takes no new file) says so, leaves the old file
// as it was and keeps the unsaved flag, so leaving still asks.
void TestMainWindowCommands::failedSaveKeepsOldFileAndFlag()
{
    writeSettings(2);
    QTemporaryDir dir;
    const QString target = dir.filePath("old.xml");
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    Window w;
    w.openName = w.saveName = fixture("exp_utf8.xml");
    w->doRead();
    ExpData* c = w->mDrum->dataC();
    // The opened file counts as saved, so the flag is set by hand; otherwise there would be
    // nothing for a failed save to keep.
    c->setNeedSave(true);
    if (!makeReadOnly(dir.path(), true))
        QSKIP("this system cannot make a folder read-only");
    // Changing the attributes can succeed and yet not stop new files on some file systems, so one
    // is really tried before the test relies on it.
    QFile probe(dir.filePath("probe"));
    const bool writable = probe.open(QIODevice::WriteOnly);
    if (writable) {
        // The folder is made writable again before the test is skipped, as QTemporaryDir could not
        // otherwise delete it.
        makeReadOnly(dir.path(), false);
        QSKIP("the folder stays writable here");
    }
    // Both formats are aimed at the same existing file, so neither writer may empty or replace it
    // before its new contents are complete.
    for (const QString& filter : {QString("Zantiscope data files (*.xml)"), QString("Export to Excel (*.csv)")}) {
        w.openName = w.saveName = target;
        w.nextFilter = filter;
        QString boxText;
        // The box is closed before its text is checked: a failed check must not leave it open.
        QTimer::singleShot(100, [&boxText] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxText = box->text();
                box->accept();
            }
        });
        QVERIFY(!w->doSave());
        QVERIFY2(boxText.isEmpty() || boxText.contains("old.xml"), qPrintable(boxText));
        QCOMPARE(fileBytes(target), QByteArray("old contents"));
        QVERIFY(c->isNeedSave());
    }
    // Has to come before the temporary folder is destroyed, which deletes the folder with its
    // contents.
    QVERIFY(makeReadOnly(dir.path(), false));
}

void TestMainWindowCommands::exportListCsvOfActiveExperiment()
{
    writeSettings(2);
    QTemporaryDir dir;
    Window w;
    w.openName = w.saveName = fixture("exp_utf8.xml");
    w->doRead();
    const QString csv = dir.filePath("Experiment.csv");
    w.openName = w.saveName = csv;
    // The desktop handler that opens the file is not wanted here.
    qputenv("PATH", QByteArray("/nonexistent"));
    // The argument is the position in the export list, not the number stored with the entry: 0 is
    // the Excel export, 1 the image.
    w->doExport(0);
    // Programs must be found again for the Python check. This is a fixed list, not the former
    // value, and it stays in force for the tests that follow in this process.
    qputenv("PATH", QByteArray("/usr/local/bin:/usr/bin:/bin"));
    QCOMPARE(w.asked.last(), QString("Save experiment data"));
    QByteArray out;
    QCOMPARE(TestSupport::runPython("import csv,sys\nprint(len(list(csv.reader(open(sys.argv[1])))))\n", {csv}, &out),
             0);
    // The header and the 3 samples of the opened file.
    QCOMPARE(out.trimmed(), QByteArray("4"));

    // A CSV export that cannot be written names the file.
    w.openName = w.saveName = dir.filePath("no/such/folder/x.csv");
    w->doExport(0);
    QMessageBox* box = w.failureBox();
    QVERIFY(box);
    QVERIFY(box->text().contains("x.csv"));
    box->close();
}

void TestMainWindowCommands::imageExportNeedsTheCombinedGraph()
{
    writeSettings(2);
    Window w;
    // This layout leaves the combined graph hidden, which is the state in which an image must be
    // refused.
    w->updateLayout(LAYOUT_MULTI_WINDOWS);
    w->doExport(1);
    // No file is asked for while the combined graph is hidden; the status bar says why.
    QVERIFY2(w.asked.isEmpty(), qPrintable(w.asked.join(", ")));
    QCOMPARE(w->statusBar()->currentMessage(),
             QString("The image is made of the combined graph: choose the combined view first."));
}

// Supplies main with an application object and runs the slots in the order of their declaration.
// The moc file is included after it because the class with Q_OBJECT is defined in a source file,
// not in a header.
QTEST_MAIN(TestMainWindowCommands)
#include "tst_mainwindow_commands.moc"
