// The mouse on a real graph of a real experiment: x-markers set, dragged off and back
// onto the curve (also where the curve leaves the canvas of a graph zoomed in on y),
// locked and deleted with the question; annotations and their balloon tips; the colour
// of a curve by a right click; the title that makes a graph active; the mouse modes,
// each excluding the others. The dialogs are answered through the graph's dialog set.

#include "expdata.h"
#include "myplotmarker.h"
#include "plot.h"
#include "quadrixtypes.h"
#include "scalemanager.h"
#include "sensor.h"

#include <qwt_plot_canvas.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>
#include <qwt_text.h>
#include <qwt_text_label.h>

#include <QAction>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include <cmath>

class PlotTestAccess
{
public:
    static bool isActive(const Plot& p) { return p.isActive; }
    static int selectedMarker(const Plot& p) { return p.selectedMarker; }
};

namespace {

// Temperature 20 .. 30 °C and light 100 .. 0 lx over 0 .. 10 s, one sample a second.
ExpData* makeRamps(int samples = 11)
{
    auto* d = new ExpData(nullptr);
    QVector<double> t, temp, light;
    for (int i = 0; i < samples; ++i) {
        t << i;
        temp << 20 + i;
        light << 100 - 10 * i;
    }
    d->setDataNew(2, t, 1.0);
    d->addSensorData(0, SENSOR_AMB_TEMP, temp, -1);
    d->addSensorData(1, SENSOR_LIGHT, light, -1);
    d->finalData = true;
    return d;
}

// What the dialogs were asked, and how the test answers them.
struct Answers
{
    QStringList asked;
    QColor color;
    bool yes = true;
    QString menuEntry;
    QStringList menuEntries;
    QString title;
    int dialogs = 0;
    std::function<void()> whileMenuOpen;

    void install()
    {
        Plot::Dialogs set;
        set.color = [this](const QColor&, QWidget*, const QString& caption) {
            asked << caption;
            return color;
        };
        set.title = [this](QWidget*, const QString& current, bool* ok) {
            asked << current;
            *ok = !title.isEmpty();
            return title;
        };
        set.exec = [this](QDialog*) {
            ++dialogs;
            return int(QDialog::Accepted);
        };
        set.menu = [this](QMenu* menu, const QPoint&) -> QAction* {
            menuEntries.clear();
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                menuEntries << a->text();
                if (a->text() == menuEntry)
                    chosen = a;
            }
            if (whileMenuOpen)
                whileMenuOpen();
            return chosen;
        };
        set.question = [this](QWidget*, const QString&, const QString& text) {
            asked << text;
            return yes;
        };
        Plot::setDialogs(set);
    }
};

class Graph
{
public:
    explicit Graph(ExpData* experiment, graphtype kind = GRAPH_LINE, int slot = 0)
        : data(experiment)
        , plot(experiment, kind, false, slot)
    {
        plot.resize(760, 420);
        plot.show();
        if (!QTest::qWaitForWindowExposed(&plot))
            qWarning("graph not shown");
        plot.Update();
        plot.replot();
    }

    QWidget* canvas() { return plot.canvas(); }

    QPoint pixel(int iSens, double x, double y)
    {
        const QwtScaleMap xMap = plot.canvasMap(QwtPlot::xBottom);
        QwtScaleMap yMap = plot.canvasMap(QwtPlot::yLeft);
        plot.scaler->fixScaleY(&yMap, iSens);
        return QPoint(int(std::lround(xMap.transform(x))), int(std::lround(yMap.transform(y))));
    }
    // One pixel column, in seconds.
    double columnWidth() const
    {
        const QwtScaleMap xMap = plot.canvasMap(QwtPlot::xBottom);
        return std::fabs(xMap.invTransform(1) - xMap.invTransform(0));
    }

    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(canvas(), button, {}, at);
        QTest::mouseRelease(canvas(), button, {}, at);
    }
    // A move with the left button held down, as a drag sends it.
    void dragTo(QPoint at) { moveTo(at, Qt::LeftButton); }
    void moveTo(QPoint at, Qt::MouseButtons held = Qt::NoButton)
    {
        QMouseEvent move(QEvent::MouseMove, at, canvas()->mapToGlobal(at), Qt::NoButton, held, {});
        QApplication::sendEvent(canvas(), &move);
    }
    int count(int kind) const
    {
        return int(std::count_if(plot.markers.begin(), plot.markers.end(),
                                 [kind](const myPlotMarker* m) { return m->type == kind; }));
    }

    QScopedPointer<ExpData> data;
    Plot plot;
};

} // namespace

class TestPlotMouse : public QObject
{
    Q_OBJECT

private slots:
    void init() { answers = Answers(); answers.install(); }
    void cleanupTestCase() { Plot::setDialogs({}); }

    void twoXMarkersAreSetOnTheCurve();
    void pressBeyondTheDataSetsNoXMarker();
    void draggedXMarkerFollowsTheCurveAndGoesWhenLetGoOffIt();
    void draggedXMarkerStaysOnTheCurveOffTheCanvas_data();
    void draggedXMarkerStaysOnTheCurveOffTheCanvas();
    void lockedXMarkerIgnoresDrags();
    void markerDeletedDuringDragIsLetGo();
    void xMarkerMenuLocksAndDeletesWithTheQuestion();
    void menuActsOnTheMarkerItOpenedOn();
    void doubleClickLocksTheXMarker();
    void annotationIsPlacedDraggedEditedAndDeleted();
    void balloonTipIsDraggedAlone();
    void rightClickPicksCurveColour_data();
    void rightClickPicksCurveColour();
    void lockedMarkerIsNotInTheWay();
    void titleClickTogglesTheActiveGraph();
    void classGraphTitleIsEdited();
    void titleEditorTakesWhatAFileKeeps();
    void modesExcludeEachOther_data();
    void modesExcludeEachOther();
    void rightReleaseZoomsOutInZoomMode();
    void slopeTangentFollowsThePointer();
    void axesOpenTheirDialogs();

private:
    Answers answers;
};

void TestPlotMouse::twoXMarkersAreSetOnTheCurve()
{
    Graph g(makeRamps());
    g.plot.enableMarker(true);
    // Pressed on the line (temperature = 20 + t).
    g.click(g.pixel(0, 3, 23));
    g.click(g.pixel(0, 7, 27));
    const QList<myPlotMarker*> pair = g.plot.getCurveMarkers();
    QCOMPARE(pair.size(), 2);
    const double tol = 2 * g.columnWidth();
    for (int k = 0; k < 2; ++k) {
        const myPlotMarker* m = pair.at(k);
        QCOMPARE(m->iSens, 0);
        QVERIFY2(std::fabs(m->xValue() - (k ? 7 : 3)) < tol, qPrintable(QString::number(m->xValue())));
        QVERIFY(std::fabs(m->yValue() - (20 + m->xValue())) < 1e-9);
        QVERIFY(m->connectTo && m->connectTo->type == MARKER_FLOATING_TEXT && m->connectTo->isShown());
    }
    QCOMPARE(g.count(MARKER_FLOATING_TEXT), 2);
    QVERIFY(g.data->isNeedSave());
    // A third press adds nothing: a graph holds two unlocked x-markers.
    g.click(g.pixel(0, 5, 25));
    QCOMPARE(g.count(MARKER_X), 2);
}

void TestPlotMouse::pressBeyondTheDataSetsNoXMarker()
{
    Graph g(makeRamps());
    g.plot.setAxisScale(QwtPlot::xBottom, 0, 20);
    g.plot.replot();
    g.plot.enableMarker(true);
    g.click(g.pixel(0, 10, 25) + QPoint(25, 0));
    QCOMPARE(g.plot.markers.size(), 0);
    g.click(g.pixel(0, 10, 25) + QPoint(10, 0));
    QCOMPARE(g.count(MARKER_X), 1);
}

void TestPlotMouse::draggedXMarkerFollowsTheCurveAndGoesWhenLetGoOffIt()
{
    Graph g(makeRamps());
    g.plot.setAxisScale(QwtPlot::xBottom, 0, 20);
    g.plot.replot();
    g.plot.enableMarker(true);
    g.click(g.pixel(0, 2, 22));
    g.click(g.pixel(0, 7, 27));
    QCOMPARE(g.plot.getCurveMarkers().size(), 2);
    myPlotMarker* second = g.plot.getCurveMarkers().at(1);
    myPlotMarker* text = second->connectTo;
    g.data->setNeedSave(false);

    const QPoint grab = g.pixel(0, second->xValue(), second->yValue());
    QTest::mousePress(g.canvas(), Qt::LeftButton, {}, grab);
    QCOMPARE(g.plot.markers.at(PlotTestAccess::selectedMarker(g.plot)), second);
    QCOMPARE(g.count(MARKER_X), 2); // a press on a marker sets no new one

    // Far above the curve: still on it, near the pointer's time (the search looks 20
    // pixel columns either side).
    g.dragTo(QPoint(g.pixel(0, 5, 0).x(), 5));
    QCOMPARE(second->type, int(MARKER_X));
    QVERIFY(std::fabs(second->xValue() - 5) <= 21 * g.columnWidth());
    QVERIFY(std::fabs(second->yValue() - (20 + second->xValue())) < 1e-9);
    QVERIFY(text->isShown());
    QVERIFY(g.data->isNeedSave());

    // Past the end of the data: a gray ghost, its text hidden.
    g.dragTo(g.pixel(0, 13, 25));
    QCOMPARE(second->type, int(MARKER_X_GHOST));
    QCOMPARE(second->symbol()->pen().color(), QColor(Qt::gray));
    QVERIFY(!text->isShown());
    // Back before letting go: black again, with its text.
    g.dragTo(g.pixel(0, 8, 28));
    QCOMPARE(second->type, int(MARKER_X));
    QCOMPARE(second->symbol()->pen().color(), QColor(Qt::black));
    QVERIFY(text->isShown());
    QVERIFY(std::fabs(second->xValue() - 8) < 2 * g.columnWidth());

    // Let go off the data: marker and text go without a question.
    g.dragTo(g.pixel(0, 13, 25));
    QTest::mouseRelease(g.canvas(), Qt::LeftButton, {}, g.pixel(0, 13, 25));
    QCOMPARE(PlotTestAccess::selectedMarker(g.plot), -1);
    QCOMPARE(g.plot.getCurveMarkers().size(), 1);
    QCOMPARE(g.plot.markers.size(), 2);
    QVERIFY(answers.asked.isEmpty());
    // The pointer moving on after the release drags nothing.
    const double x0 = g.plot.getCurveMarkers().at(0)->xValue();
    g.dragTo(g.pixel(0, 9, 29));
    QCOMPARE(g.plot.getCurveMarkers().at(0)->xValue(), x0);
}

// Zoomed in on y, the curve leaves the canvas above and below the band shown: an
// x-marker dragged along it stays on it, wherever the pointer is, and is still there
// after the release.
void TestPlotMouse::draggedXMarkerStaysOnTheCurveOffTheCanvas_data()
{
    QTest::addColumn<double>("band"); // the temperatures shown, around 25 °C
    QTest::newRow("one degree shown") << 1.0;
    // The curve a million pixels away: no distance is too far.
    QTest::newRow("a thousandth of a degree shown") << 0.001;
}

void TestPlotMouse::draggedXMarkerStaysOnTheCurveOffTheCanvas()
{
    QFETCH(double, band);
    Graph g(makeRamps());
    g.plot.getCurve(1)->hide();
    g.plot.zoomIn(QRectF(QPointF(0, 25 - band / 2), QPointF(10, 25 + band / 2)));
    g.plot.enableMarker(true);
    g.click(g.pixel(0, 5, 25));
    QCOMPARE(g.plot.getCurveMarkers().size(), 1);
    myPlotMarker* marker = g.plot.getCurveMarkers().at(0);
    myPlotMarker* text = marker->connectTo;
    QTest::mousePress(g.canvas(), Qt::LeftButton, {}, g.pixel(0, marker->xValue(), marker->yValue()));
    QCOMPARE(g.plot.markers.at(PlotTestAccess::selectedMarker(g.plot)), marker);

    const int inside = g.canvas()->height() / 2;
    const int above = -80, below = g.canvas()->height() + 80;
    struct Step
    {
        double t;
        int row;
    };
    // At 8 s the curve (28 °C) runs far above the canvas, at 2 s (22 °C) far below it;
    // the pointer over the canvas's middle row, or outside it.
    for (const Step& s : {Step{8, inside}, Step{2, inside}, Step{8, above}, Step{2, below}, Step{6.5, inside}}) {
        const QString where = QString("pointer at %1 s, row %2").arg(s.t).arg(s.row);
        g.dragTo(QPoint(g.pixel(0, s.t, 25).x(), s.row));
        QVERIFY2(marker->type == MARKER_X, qPrintable(where));
        QVERIFY2(std::fabs(marker->yValue() - (20 + marker->xValue())) < 1e-9, qPrintable(where));
        // The nearest point of the curve within 20 pixel columns of the pointer's.
        QVERIFY2(std::fabs(marker->xValue() - s.t) <= 21 * g.columnWidth(), qPrintable(where));
        QVERIFY2(text->isShown(), qPrintable(where));
    }
    QTest::mouseRelease(g.canvas(), Qt::LeftButton, {}, QPoint(g.pixel(0, 6.5, 25).x(), inside));
    QCOMPARE(g.plot.getCurveMarkers(), QList<myPlotMarker*>{marker});
    QCOMPARE(g.count(MARKER_FLOATING_TEXT), 1);
    QVERIFY(answers.asked.isEmpty());
}

void TestPlotMouse::lockedXMarkerIgnoresDrags()
{
    Graph g(makeRamps());
    g.plot.enableMarker(true);
    g.click(g.pixel(0, 3, 23));
    myPlotMarker* m = g.plot.getCurveMarkers().at(0);
    const double x = m->xValue();
    m->lock();
    g.plot.moveMarker(g.plot.markers.indexOf(m), g.pixel(0, 6, 26));
    QCOMPARE(m->xValue(), x);
}

void TestPlotMouse::markerDeletedDuringDragIsLetGo()
{
    Graph g(makeRamps());
    g.plot.enableAnnotate(true);
    g.click(g.pixel(0, 2, 28));
    g.click(g.pixel(0, 8, 22));
    g.plot.enableAnnotate(false);
    myPlotMarker* first = g.plot.markers.at(0);
    myPlotMarker* second = g.plot.markers.at(1);
    const QPoint at = g.pixel(0, first->xValue(), first->yValue());
    QTest::mousePress(g.canvas(), Qt::LeftButton, {}, at);
    // The right button during the drag deletes the annotation being dragged.
    QTest::mousePress(g.canvas(), Qt::RightButton, {}, at);
    QCOMPARE(g.plot.markers, QList<myPlotMarker*>({ second }));
    const double x = second->xValue(), y = second->yValue();
    g.dragTo(g.pixel(0, 5, 25));
    QTest::mouseRelease(g.canvas(), Qt::LeftButton, {}, g.pixel(0, 5, 25));
    QCOMPARE(second->xValue(), x);
    QCOMPARE(second->yValue(), y);
}

void TestPlotMouse::xMarkerMenuLocksAndDeletesWithTheQuestion()
{
    Graph g(makeRamps());
    g.plot.enableMarker(true);
    g.click(g.pixel(0, 3, 23));
    g.click(g.pixel(0, 7, 27));
    myPlotMarker* first = g.plot.getCurveMarkers().at(0);
    myPlotMarker* second = g.plot.getCurveMarkers().at(1);

    // Lock from the menu on the cross: no question, the marker stays but leaves the pair.
    answers.menuEntry = "Lock marker";
    g.click(g.pixel(0, first->xValue(), first->yValue()), Qt::RightButton);
    QCOMPARE(answers.menuEntries, QStringList({ "Delete marker", "Lock marker" }));
    QVERIFY(first->isLocked());
    QCOMPARE(g.plot.getCurveMarkers(), QList<myPlotMarker*>({ second }));
    QVERIFY(answers.asked.isEmpty());

    // Delete from the menu on the text: asked first; No keeps it.
    answers.menuEntry = "Delete marker";
    answers.yes = false;
    const myPlotMarker* text = second->connectTo;
    g.click(g.pixel(0, text->xValue(), text->yValue()), Qt::RightButton);
    QCOMPARE(answers.asked, QStringList({ "Do you want to remove this marker?" }));
    QCOMPARE(g.count(MARKER_X), 2);
    answers.yes = true;
    g.click(g.pixel(0, text->xValue(), text->yValue()), Qt::RightButton);
    QCOMPARE(g.count(MARKER_X), 1);
    QCOMPARE(g.count(MARKER_FLOATING_TEXT), 1);
    QVERIFY(g.plot.getCurveMarkers().isEmpty());

    // Closing the menu without a choice does nothing.
    answers.menuEntry.clear();
    answers.asked.clear();
    const myPlotMarker* kept = first->connectTo;
    g.click(g.pixel(0, kept->xValue(), kept->yValue()), Qt::RightButton);
    QCOMPARE(g.plot.markers.size(), 2);
    QVERIFY(answers.asked.isEmpty());
}

void TestPlotMouse::menuActsOnTheMarkerItOpenedOn()
{
    Graph g(makeRamps());
    g.plot.enableMarker(true);
    g.click(g.pixel(0, 3, 23));
    g.click(g.pixel(0, 7, 27));
    myPlotMarker* first = g.plot.getCurveMarkers().at(0);
    myPlotMarker* second = g.plot.getCurveMarkers().at(1);
    // While the menu is open the first pair goes (as a new binding of the data may drop
    // markers): the choice still applies to the marker clicked, now at another index.
    answers.menuEntry = "Delete marker";
    answers.whileMenuOpen = [&] { g.plot.removeMarker(first); };
    g.click(g.pixel(0, second->xValue(), second->yValue()), Qt::RightButton);
    QCOMPARE(g.plot.markers.size(), 0);
}

void TestPlotMouse::doubleClickLocksTheXMarker()
{
    Graph g(makeRamps());
    g.plot.enableMarker(true);
    g.click(g.pixel(0, 3, 23));
    myPlotMarker* m = g.plot.getCurveMarkers().at(0);
    answers.yes = false;
    QTest::mouseDClick(g.canvas(), Qt::LeftButton, {}, g.pixel(0, m->xValue(), m->yValue()));
    QCOMPARE(answers.asked, QStringList({ "Do you want to lock this marker?" }));
    QVERIFY(!m->isLocked());
    answers.yes = true;
    const myPlotMarker* text = m->connectTo;
    QTest::mouseDClick(g.canvas(), Qt::LeftButton, {}, g.pixel(0, text->xValue(), text->yValue()));
    QVERIFY(m->isLocked());
    QVERIFY(g.plot.getCurveMarkers().isEmpty());
}

void TestPlotMouse::annotationIsPlacedDraggedEditedAndDeleted()
{
    Graph g(makeRamps());
    g.plot.enableAnnotate(true);
    g.click(g.pixel(0, 5, 22));
    QCOMPARE(g.count(MARKER_ANNOTATE), 1);
    QCOMPARE(answers.dialogs, 1); // the editor opened on the new label
    myPlotMarker* note = g.plot.markers.at(0);

    // A press on it drags it (and adds no second one); values of the pointer's pixel.
    g.data->setNeedSave(false);
    QTest::mousePress(g.canvas(), Qt::LeftButton, {}, g.pixel(0, note->xValue(), note->yValue()));
    g.dragTo(g.pixel(0, 8, 27));
    QTest::mouseRelease(g.canvas(), Qt::LeftButton, {}, g.pixel(0, 8, 27));
    QCOMPARE(g.count(MARKER_ANNOTATE), 1);
    QVERIFY(std::fabs(note->xValue() - 8) < 2 * g.columnWidth());
    QVERIFY(std::fabs(note->yValue() - 27) < 0.1);
    QVERIFY(g.data->isNeedSave());

    QTest::mouseDClick(g.canvas(), Qt::LeftButton, {}, g.pixel(0, note->xValue(), note->yValue()));
    QCOMPARE(answers.dialogs, 2);
    QCOMPARE(g.count(MARKER_ANNOTATE), 1);

    // A right click asks at once, no menu.
    answers.menuEntry = "Lock marker";
    g.click(g.pixel(0, note->xValue(), note->yValue()), Qt::RightButton);
    QVERIFY(answers.menuEntries.isEmpty());
    QCOMPARE(answers.asked, QStringList({ "Do you want to remove this annotation?" }));
    QCOMPARE(g.plot.markers.size(), 0);
}

void TestPlotMouse::balloonTipIsDraggedAlone()
{
    Graph g(makeRamps());
    g.plot.enableAnnotate(true);
    g.click(g.pixel(0, 5, 25));
    myPlotMarker* note = g.plot.markers.at(0);
    note->setBubble(true);
    g.plot.replot();
    g.plot.enableAnnotate(false);

    QPointF tip;
    note->distToBubbleTip(QPointF(), &tip);
    const double x = note->xValue(), y = note->yValue();
    const QPoint grab = tip.toPoint() + QPoint(3, 3);
    QTest::mousePress(g.canvas(), Qt::LeftButton, {}, grab);
    QCOMPARE(PlotTestAccess::selectedMarker(g.plot), 0);
    g.dragTo(grab + QPoint(40, 30));
    QTest::mouseRelease(g.canvas(), Qt::LeftButton, {}, grab + QPoint(40, 30));
    QCOMPARE(note->xValue(), x);
    QCOMPARE(note->yValue(), y);
    QPointF moved;
    note->distToBubbleTip(QPointF(), &moved);
    QVERIFY2(QLineF(moved, tip.toPoint() + QPoint(40, 30)).length() <= 4,
             qPrintable(QString("%1,%2").arg(moved.x()).arg(moved.y())));

    // A press on the box moves the whole balloon, tip and all.
    const QPoint box = g.pixel(0, x, y);
    QTest::mousePress(g.canvas(), Qt::LeftButton, {}, box);
    g.dragTo(box + QPoint(-50, 0));
    QTest::mouseRelease(g.canvas(), Qt::LeftButton, {}, box + QPoint(-50, 0));
    QVERIFY(note->xValue() < x);
    QPointF after;
    note->distToBubbleTip(QPointF(), &after);
    QVERIFY(std::fabs(after.x() - (moved.x() - 50)) <= 2);
}

void TestPlotMouse::rightClickPicksCurveColour_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("rowsOff");
    QTest::addColumn<int>("expected"); // the column whose colour is asked, -1 none

    QTest::newRow("line graph, 10 pixels from the light curve") << int(GRAPH_LINE) << 11 << -10 << 1;
    QTest::newRow("line graph, 30 pixels from every curve") << int(GRAPH_LINE) << 11 << -30 << -1;
    QTest::newRow("line graph of 2 samples") << int(GRAPH_LINE) << 2 << 0 << -1;
    QTest::newRow("line graph of 3 samples") << int(GRAPH_LINE) << 3 << 0 << 1;
    QTest::newRow("bar graph: the active sensor") << int(GRAPH_BAR) << 11 << 0 << 0;
}

void TestPlotMouse::rightClickPicksCurveColour()
{
    QFETCH(int, kind);
    QFETCH(int, samples);
    QFETCH(int, rowsOff);
    QFETCH(int, expected);
    Graph g(makeRamps(samples), graphtype(kind));
    answers.color = QColor(200, 30, 40);
    QSignalSpy changed(&g.plot, &Plot::colorChanged);
    const double t = (samples - 1) / 4.0;
    // Above the falling light curve, where the rising temperature curve is far below.
    QPoint at = g.pixel(1, t, 100 - 10 * t) + QPoint(0, rowsOff);
    if (kind == GRAPH_BAR)
        at = QPoint(g.canvas()->width() / 2, g.canvas()->height() / 2);
    g.click(at, Qt::RightButton);
    if (expected < 0) {
        QVERIFY(answers.asked.isEmpty());
        QCOMPARE(changed.count(), 0);
        return;
    }
    QCOMPARE(answers.asked, QStringList({ "Select color for " + g.data->getSens(expected)->name }));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), expected);
    QCOMPARE(g.plot.getCurve(expected)->getColor(), answers.color);
    QVERIFY(g.data->isNeedSave());
}

void TestPlotMouse::lockedMarkerIsNotInTheWay()
{
    // A locked x-marker is no longer drawn: a right click where it was reaches the curve.
    Graph g(makeRamps());
    g.plot.enableMarker(true);
    g.click(g.pixel(1, 5, 50));
    myPlotMarker* m = g.plot.getCurveMarkers().at(0);
    QCOMPARE(m->iSens, 1);
    answers.menuEntry = "Lock marker";
    const QPoint at = g.pixel(1, m->xValue(), m->yValue());
    g.click(at, Qt::RightButton);
    QVERIFY(m->isLocked());
    answers.menuEntries.clear();
    g.click(at, Qt::RightButton);
    QVERIFY(answers.menuEntries.isEmpty());
    QCOMPARE(answers.asked, QStringList({ "Select color for " + g.data->getSens(1)->name }));
}

void TestPlotMouse::titleClickTogglesTheActiveGraph()
{
    Graph first(makeRamps(), GRAPH_LINE, 0);
    Graph second(makeRamps(), GRAPH_LINE, 1);
    // As the window does: the graph of the slot named becomes active, -1 none.
    QList<int> asked;
    for (Graph* g : { &first, &second }) {
        QObject::connect(&g->plot, &Plot::changedActivePlot, &g->plot, [&](int slot) {
            asked << slot;
            first.plot.setActivePlot(slot);
            second.plot.setActivePlot(slot);
        });
    }
    QWidget* title = second.plot.titleLabel();
    QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
    QCOMPARE(asked, QList<int>({ 1 }));
    QVERIFY(PlotTestAccess::isActive(second.plot));
    QVERIFY(!PlotTestAccess::isActive(first.plot));
    QCOMPARE(second.plot.canvasBackground().color(), Plot::backgroundColorActive);

    QTest::mouseClick(first.plot.titleLabel(), Qt::LeftButton, {}, title->rect().center());
    QVERIFY(PlotTestAccess::isActive(first.plot));
    QVERIFY(!PlotTestAccess::isActive(second.plot));
    // A click on the active graph's title leaves no graph active.
    QTest::mouseClick(first.plot.titleLabel(), Qt::LeftButton, {}, title->rect().center());
    QCOMPARE(asked, QList<int>({ 1, 0, -1 }));
    QVERIFY(!PlotTestAccess::isActive(first.plot));

    // A double click is a press and a double click: active, then not.
    asked.clear();
    QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
    QTest::mouseDClick(title, Qt::LeftButton, {}, title->rect().center());
    QCOMPARE(asked, QList<int>({ 1, -1 }));
    QVERIFY(!PlotTestAccess::isActive(second.plot));
    QVERIFY(answers.asked.isEmpty()); // a logger graph's title is not edited

    // The right button does not change the active graph.
    QTest::mouseClick(title, Qt::RightButton, {}, title->rect().center());
    QCOMPARE(asked.size(), 2);
}

void TestPlotMouse::classGraphTitleIsEdited()
{
    Graph g(makeRamps(), GRAPH_LINE, -1);
    QSignalSpy spy(&g.plot, &Plot::titleChanged);
    answers.title = "Pendulum, class 9B";
    QTest::mouseDClick(g.plot.titleLabel(), Qt::LeftButton, {}, g.plot.titleLabel()->rect().center());
    QCOMPARE(answers.asked, QStringList({ "New experiment" }));
    QCOMPARE(g.plot.title().text(), answers.title);
    QCOMPARE(spy.count(), 1);
    // Cancelled: nothing changes.
    answers.title.clear();
    QTest::mouseDClick(g.plot.titleLabel(), Qt::LeftButton, {}, g.plot.titleLabel()->rect().center());
    QCOMPARE(g.plot.title().text(), QString("Pendulum, class 9B"));
    QCOMPARE(spy.count(), 1);
}

// The real title editor keeps a title as long as a file keeps (100,000 characters),
// longer than a line edit's own limit, and takes no more than that.
void TestPlotMouse::titleEditorTakesWhatAFileKeeps()
{
    Plot::setDialogs({});
    Graph g(makeRamps(), GRAPH_LINE, -1);
    const QString opened(60000, QLatin1Char('t'));
    g.plot.updateTitle(opened);
    int shownLength = -1;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        auto* edit = dialog ? dialog->findChild<QLineEdit*>() : nullptr;
        if (!edit)
            return;
        seen = true;
        shownLength = edit->text().size();
        edit->end(false);
        edit->insert(QString(50000, QLatin1Char('y'))); // a paste
        dialog->accept();
    });
    QTest::mouseDClick(g.plot.titleLabel(), Qt::LeftButton, {}, g.plot.titleLabel()->rect().center());
    QVERIFY(seen);
    QCOMPARE(shownLength, 60000);
    QCOMPARE(g.plot.title().text(), opened + QString(40000, QLatin1Char('y')));
}

void TestPlotMouse::modesExcludeEachOther_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("annotations");
    QTest::addColumn<int>("xMarkers");
    for (const char* m : { "zoom", "annotate", "marker", "slope", "none" })
        QTest::newRow(m) << QString(m) << (QByteArray(m) == "annotate" ? 1 : 0) << (QByteArray(m) == "marker" ? 1 : 0);
}

void TestPlotMouse::modesExcludeEachOther()
{
    QFETCH(QString, mode);
    QFETCH(int, annotations);
    QFETCH(int, xMarkers);
    Graph g(makeRamps());
    Plot& p = g.plot;
    // Every other mode on first, then the one of the row: it alone stays on. Zoom leaves
    // slope mode alone (the window turns the tangent off itself), so for zoom the slope
    // is not among the others.
    const QStringList all = { "zoom", "annotate", "marker", "slope" };
    auto enable = [&p](const QString& m, bool tf) {
        if (m == "zoom")
            p.enableZoom(tf);
        else if (m == "annotate")
            p.enableAnnotate(tf);
        else if (m == "marker")
            p.enableMarker(tf);
        else if (m == "slope")
            p.enableSlope(tf);
    };
    for (const QString& other : all)
        enable(other, true);
    for (const QString& other : all)
        enable(other, false);
    for (const QString& other : all) {
        if (other != mode && !(mode == "zoom" && other == "slope"))
            enable(other, true);
    }
    enable(mode, true);
    if (mode == "none") {
        for (const QString& other : all)
            enable(other, false);
    }
    const QList<bool> on = { p.isZoomOn(), p.isAnnotateOn(), p.isMarkerOn(), p.isSlopeOn() };
    for (int k = 0; k < all.size(); ++k)
        QCOMPARE(on.at(k), all.at(k) == mode);
    QCOMPARE(p.getZoomer()->isEnabled(), mode == "zoom");
    QCOMPARE(p.canvas()->hasMouseTracking(), mode == "slope");

    // A left press on the curve does what the mode alone does.
    g.click(g.pixel(0, 5, 25));
    QCOMPARE(g.count(MARKER_ANNOTATE), annotations);
    QCOMPARE(g.count(MARKER_X), xMarkers);
    QCOMPARE(p.canvas()->cursor().shape(), mode == "none" ? Qt::ArrowCursor : Qt::CrossCursor);
}

void TestPlotMouse::rightReleaseZoomsOutInZoomMode()
{
    Graph g(makeRamps());
    g.plot.zoomIn(QRectF(2, 22, 4, 4));
    QVERIFY(g.plot.isZoomed());
    // Not in zoom mode: the right button leaves the zoom.
    answers.color = QColor(); // the colour dialog, if it opens, is cancelled
    g.click(g.pixel(0, 4, 24), Qt::RightButton);
    QVERIFY(g.plot.isZoomed());
    g.plot.enableZoom(true);
    g.click(g.pixel(0, 4, 24), Qt::RightButton);
    QVERIFY(!g.plot.isZoomed());
}

void TestPlotMouse::slopeTangentFollowsThePointer()
{
    Graph g(makeRamps());
    const double tol = 2 * g.columnWidth();
    g.plot.enableSlope(true);
    QVERIFY(g.canvas()->hasMouseTracking());
    const myPlotMarker* tangent = g.plot.getSlopeMarker();
    QVERIFY(tangent);
    // No button held: in slope mode every move drives the tangent along the active
    // curve (temperature = 20 + t, slope 1 °C/s).
    for (double t : { 3.0, 6.0, 4.5 }) {
        g.moveTo(g.pixel(0, t, 20 + t));
        QVERIFY2(std::fabs(tangent->xValue() - t) < tol, qPrintable(QString::number(tangent->xValue())));
        QVERIFY(std::fabs(tangent->yValue() - (20 + tangent->xValue())) < 1e-6);
        QVERIFY(std::fabs(tangent->slope - 1) < 1e-6);
        QVERIFY(tangent->isShown());
    }

    // Both x-markers on the active curve: the tangent stops at them.
    g.plot.enableMarker(true);
    g.click(g.pixel(0, 2, 22));
    g.click(g.pixel(0, 7, 27));
    QCOMPARE(g.plot.getCurveMarkers().size(), 2);
    const double left = g.plot.getCurveMarkers().at(0)->xValue();
    const double right = g.plot.getCurveMarkers().at(1)->xValue();
    g.plot.enableSlope(true);
    tangent = g.plot.getSlopeMarker();
    // The pointer's row stays where it was: the tangent takes the curve point nearest to
    // it within the few columns the tool looks at beside the marker.
    const double nearMarker = 6 * g.columnWidth();
    g.moveTo(g.pixel(0, 9, 29));
    QVERIFY2(std::fabs(tangent->xValue() - right) < nearMarker, qPrintable(QString::number(tangent->xValue())));
    g.moveTo(g.pixel(0, 0.5, 20.5));
    QVERIFY2(std::fabs(tangent->xValue() - left) < nearMarker, qPrintable(QString::number(tangent->xValue())));
    // A press on an x-marker in slope mode drags nothing: the moves drive the tangent.
    QTest::mousePress(g.canvas(), Qt::LeftButton, {}, g.pixel(0, right, 20 + right));
    g.dragTo(g.pixel(0, 5, 25));
    QTest::mouseRelease(g.canvas(), Qt::LeftButton, {}, g.pixel(0, 5, 25));
    QCOMPARE(g.plot.getCurveMarkers().at(1)->xValue(), right);
    QVERIFY(std::fabs(tangent->xValue() - 5) < tol);

    // With the x-markers on another sensor the tangent follows over the whole curve.
    g.plot.updateSens(1);
    g.moveTo(g.pixel(1, 9, 10));
    QVERIFY2(std::fabs(tangent->xValue() - 9) < tol, qPrintable(QString::number(tangent->xValue())));
    QVERIFY(std::fabs(tangent->slope + 10) < 1e-6);
}

void TestPlotMouse::axesOpenTheirDialogs()
{
    // The left axis opens the range dialog on line and bar graphs, never on the spectrum;
    // a right press on the spectrum's title hides it.
    for (graphtype kind : { GRAPH_LINE, GRAPH_BAR, GRAPH_FFT }) {
        Graph g(makeRamps(), kind, kind == GRAPH_FFT ? -1 : 0);
        answers.dialogs = 0;
        QWidget* axis = g.plot.axisWidget(QwtPlot::yLeft);
        QTest::mousePress(axis, Qt::RightButton, {}, axis->rect().center());
        QCOMPARE(answers.dialogs, kind == GRAPH_FFT ? 0 : 1);
        QTest::mousePress(axis, Qt::LeftButton, {}, axis->rect().center());
        QCOMPARE(answers.dialogs, kind == GRAPH_FFT ? 0 : 1);

        // The x-axis menu offers time and the columns on a line graph only.
        answers.menuEntries.clear();
        QWidget* xAxis = g.plot.axisWidget(QwtPlot::xBottom);
        QTest::mousePress(xAxis, Qt::RightButton, {}, xAxis->rect().center());
        QCOMPARE(answers.menuEntries.size(), kind == GRAPH_LINE ? 4 : 0);

        QTest::mousePress(g.plot.titleLabel(), Qt::RightButton, {}, g.plot.titleLabel()->rect().center());
        QCOMPARE(g.plot.isVisible(), kind != GRAPH_FFT);
    }
}

QTEST_MAIN(TestPlotMouse)
#include "tst_plotmouse.moc"
