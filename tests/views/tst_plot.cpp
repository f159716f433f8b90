// The graph widget rendered offscreen: curves against their own scales, curve modes and
// colours, the active canvas, the live time window, the rubber-band zoom, the set-range
// dialog, the x-axis menu, and the experiment outliving its graph.

#include "expdata.h"
#include "plot.h"
#include "plotfixture.h"
#include "quadrixtypes.h"
#include "scalemanager.h"
#include "sensor.h"
#include "setrange.h"
#include "timescale.h"

#include <qwt_legend.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

#include <QDoubleSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

namespace {

using PlotFixture::pixelAt;
using PlotFixture::showPlot;

// Gives n evenly spaced values with both ends included, so ramp(3, 9, 40) steps by 6/39. n must be
// at least 2, because n - 1 divides.
QVector<double> ramp(double from, double to, int n)
{
    QVector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = from + (to - from) * i / (n - 1);
    return v;
}

// A stored experiment, one sample every `dt` seconds.
ExpData* makeStored(const QVector<int>& ids, const QVector<QVector<double>>& cols, double dt = 1.0)
{
    // The caller owns the returned experiment; the tests hold it in a QScopedPointer declared
    // before the graph, so that the graph is destroyed first.
    auto* d = new ExpData(nullptr);
    // The first column sets the sample count for all of them, so the columns must be equally long
    // and there must be one per id.
    const int n = cols.first().size();
    QVector<double> t(n);
    for (int i = 0; i < n; ++i)
        t[i] = i * dt;
    // A dt of 0 puts every sample at time 0, which titlesAndTempTitle uses to get an axis without
    // time.
    d->setDataNew(ids.size(), t, dt);
    for (int c = 0; c < ids.size(); ++c)
        d->addSensorData(c, ids.at(c), cols.at(c), -1);
    return d;
}

// Redraws, lets pending events run and then grabs the canvas alone, so pixel positions in the
// image are canvas coordinates, the ones pixelAt is compared in.
QImage render(Plot& p)
{
    p.replot();
    QCoreApplication::processEvents();
    return p.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Looks for an exact colour match in the square around a point, 5 by 5 pixels at the default
// radius. Blended edge pixels do not match, and positions outside the image are skipped, so a
// point far off the canvas gives false.
bool colourNear(const QImage& img, QPoint at, QColor c, int radius = 2)
{
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q = at + QPoint(dx, dy);
            if (img.rect().contains(q) && QColor(img.pixel(q)) == c)
                return true;
        }
    }
    return false;
}

// Counts exact matches only, each comparison adding 0 or 1. A count of 0 therefore means that no
// pixel has the pure colour, though blended ones could remain.
int countColour(const QImage& img, QColor c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += QColor(img.pixel(x, y)) == c;
    return n;
}

// In the two-column graphs below column 0 draws in red and column 1 in blue until a colour is
// changed, so counting blue pixels tells whether column 1 is drawn.
const QColor red(Qt::red), blue(Qt::blue), darkGreen(Qt::darkGreen);

// Calls back into its graph's redraw from inside the redraw, once.
class ReenteringItem : public QwtPlotItem
{
public:
    // Mutable because draw() is const in QwtPlotItem and still has to count its calls.
    mutable int draws = 0;
    void draw(QPainter*, const QwtScaleMap&, const QwtScaleMap&, const QRectF&) const override
    {
        // Only the first draw asks for another redraw; asking on every draw would never come to an
        // end.
        if (++draws == 1)
            plot()->replot();
    }
};

} // namespace

// QtTest runs the private slots in the order declared, initTestCase once before the others, and
// feeds a test from the slot of the same name ending in _data. Each test builds its own experiment
// and graph.
class TestPlot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void columnsLandOnTheirOwnScales();
    void reducedLineMatchesFullLine();
    void legendRightClickCyclesModes();
    void legendLeftClickPicksVisibleCurve();
    void gpsAndSimulatedColumnsStartHidden();
    void colourFromAnotherGraphSticks();
    void activeCanvasColour();
    void repeatModeAndColorimeterPens();
    void classMeanCurveShownOnlyForOneSensorType_data();
    void classMeanCurveShownOnlyForOneSensorType();
    void liveFeedShowsFixedWindowThenScales();
    void rubberBandZoomsEveryScaleAlike();
    void setRangeDialogButtons();
    void setRangeFromAxisFixesActiveScale();
    void xAxisMenuSwitchesToXYMode();
    void titlesAndTempTitle();
    void reenteredRedrawIsGuarded();
    void deletingGraphLeavesExperiment();
};

void TestPlot::initTestCase()
{
    // The background is static, so it holds for every graph created later in this program;
    // activeCanvasColour compares against this same value.
    Plot::setBackgroundColor(QColor("#f0f0f0"));
}

void TestPlot::columnsLandOnTheirOwnScales()
{
    // Selecting the barometer must not move the temperature column off its own scale.
    QScopedPointer<ExpData> d(makeStored({ SENSOR_AMB_TEMP, SENSOR_BAROMETER }, { ramp(20, 27, 60), ramp(1010, 990, 60) }));
    // Makes the barometer the selected column before the graph is built, so the temperature column
    // is the one that has to keep a scale other than the selected one.
    d->setSelectedSensor(1);
    Plot p(d.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p, false));
    p.Update();
    const QImage img = render(p);
    // The samples keep away from the middle. The lines cross at sample 29.5, where one curve could
    // cover the other and hide its colour.
    for (int i : { 5, 15, 45, 55 }) {
        // With a dt of 1 s the sample index is also the time.
        const double t = i;
        QVERIFY2(colourNear(img, pixelAt(p, 0, t, d->getYAt(0, i)), red), qPrintable(QString("temperature at %1").arg(i)));
        QVERIFY2(colourNear(img, pixelAt(p, 1, t, d->getYAt(1, i)), blue), qPrintable(QString("barometer at %1").arg(i)));
    }
    // Each curve spans its own window: the two falling/rising lines cross mid-canvas,
    // and the barometer's start is near the top while the temperature's is near the bottom.
    QVERIFY(pixelAt(p, 1, 0, 1010).y() < img.height() / 4);
    // Pixel rows count downwards, so the low temperature at the start has a large y and the high
    // barometer value a small one.
    QVERIFY(pixelAt(p, 0, 0, 20).y() > 3 * img.height() / 4);
}

void TestPlot::reducedLineMatchesFullLine()
{
    // 30,000 samples on a 700-pixel canvas are drawn through per-pixel extremes; the
    // result must cover the same pixels as Qwt's full polyline.
    const int n = 30000;
    // A slow sine with a saw of 0 to 0.6 on top, which jumps between neighbouring samples. About
    // 43 samples share a pixel column, so each column has extremes that a careless reduction would
    // lose. The product stays below 2^31, 29999 * 7919 being about 238 million.
    QVector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = 7 + 5 * std::sin(i * 0.01) + ((i * 7919) % 13) * 0.05;
    QScopedPointer<ExpData> d(makeStored({ SENSOR_PH }, { v }, 0.01));
    Plot p(d.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p, false));
    p.Update();
    const QImage reduced = render(p);

    // Same graph drawn by a plain curve of the same pen over the same maps.
    QwtPlotCurve plain;
    QPolygonF pts;
    for (int i = 0; i < n; ++i)
        pts << QPointF(d->getXAt(i), d->getYAt(0, i));
    plain.setSamples(pts);
    plain.setPen(p.getCurvePen(0));
    // Takes the graph's own curve off, so that the second image shows the plain one alone.
    p.getCurve(0)->detach();
    QwtScaleMap yMap = p.canvasMap(QwtPlot::yLeft);
    // The plain curve knows nothing of the per-column scales and draws against the left axis. The
    // map is therefore first moved to column 0's scale, and its limits are then set on the axis,
    // so both drawings use the same range.
    p.scaler->fixScaleY(&yMap, 0);
    p.setAxisScale(QwtPlot::yLeft, yMap.s1(), yMap.s2());
    plain.attach(&p);
    const QImage full = render(p);
    // The plain curve lives on the stack and must not stay attached, while the graph's own curve
    // goes back, since a QwtPlot by default deletes only the items attached to it.
    plain.detach();
    p.getCurve(0)->attach(&p);

    // Per pixel column, each drawing stays inside the other's extent over the columns a
    // thick pen reaches (2 pixels to each side): the reduction keeps every column's
    // extremes, only where a join of the 4-pixel pen spills over may differ.
    QVector<int> top[2], bottom[2];
    // Index 0 is the full polyline and index 1 the reduced one, in top and bottom as well.
    const QImage* imgs[2] = { &full, &reduced };
    for (int k = 0; k < 2; ++k) {
        // -1 marks a pixel column without any red.
        top[k].fill(-1, full.width());
        bottom[k].fill(-1, full.width());
        for (int x = 0; x < full.width(); ++x) {
            for (int y = 0; y < full.height(); ++y) {
                if (QColor(imgs[k]->pixel(x, y)) == red) {
                    // Rows are scanned downwards, so the first red pixel is the top and the last
                    // one seen is the bottom. Gaps between them are not recorded.
                    if (top[k][x] < 0)
                        top[k][x] = y;
                    bottom[k][x] = y;
                }
            }
        }
    }
    const int reach = 2;
    // Half the 4-pixel pen and a pixel of rounding: the pen's joins meet the extremes at
    // other angles when fewer points lead up to them.
    const int slack = 3;
    int columns = 0, off = 0;
    for (int k = 0; k < 2; ++k) {
        // Each drawing is checked against the other: one direction finds lines the reduction
        // added, the other finds extremes it lost.
        const int o = 1 - k;
        for (int x = 0; x < full.width(); ++x) {
            if (top[k][x] < 0)
                continue;
            ++columns;
            // An empty extent to start with; hi stays -1 when the other drawing has no red within
            // reach.
            int lo = INT_MAX, hi = -1;
            // This n is a pixel column and hides the sample count of the same name. The range is
            // clipped at the canvas edges.
            for (int n = qMax(0, x - reach); n <= qMin(full.width() - 1, x + reach); ++n) {
                if (top[o][n] >= 0) {
                    lo = qMin(lo, top[o][n]);
                    hi = qMax(hi, bottom[o][n]);
                }
            }
            // With an extent of rows 100 to 180 in the other drawing, a top at 97 and a bottom at
            // 183 still pass, while 96 or 184 counts as stray.
            if (hi < 0 || top[k][x] < lo - slack || bottom[k][x] > hi + slack) {
                ++off;
            }
        }
    }
    // Each drawing adds at most one canvas width to the count, so more than one width proves that
    // both contain red. Without this, two blank images would pass with nothing astray.
    QVERIFY(columns > full.width());
    QVERIFY2(off == 0, qPrintable(QString("%1 of %2 pixel columns stray").arg(off).arg(columns)));
}

// Each right press on a legend entry moves the curve one step on: line, symbols, hidden, and line
// again.
void TestPlot::legendRightClickCyclesModes()
{
    QScopedPointer<ExpData> d(makeStored({ SENSOR_PH, SENSOR_VOLTAGE }, { ramp(3, 9, 40), ramp(9, 3, 40) }));
    Plot p(d.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p, false));
    p.Update();
    QVERIFY(countColour(render(p), blue) > 100);

    QWidget* entry = p.legendItem(1);
    QVERIFY(entry);
    QTest::mousePress(entry, Qt::RightButton, {}, QPoint(4, 4));
    myPlotCurve* c = p.getCurve(1);
    QCOMPARE(c->getMode(), int(CURVE_SYMBOL));
    QCOMPARE(c->style(), QwtPlotCurve::NoCurve);
    QVERIFY(c->symbol() && c->symbol()->style() == QwtSymbol::Diamond);
    QCOMPARE(c->symbol()->size(), QSize(10, 10));
    QImage img = render(p);
    // No line joins the points now, so the colour has to be found at the sample itself, with a
    // tighter radius of 1.
    QVERIFY(colourNear(img, pixelAt(p, 1, 20, d->getYAt(1, 20)), blue, 1));

    QTest::mousePress(entry, Qt::RightButton, {}, QPoint(4, 4));
    QCOMPARE(c->getMode(), int(CURVE_HIDDEN));
    QVERIFY(!c->isVisible());
    // The hidden curve keeps its legend entry, with a gray title, so that the next press can bring
    // it back.
    QCOMPARE(c->title().color(), QColor(Qt::gray));
    QCOMPARE(c->pen().color().alpha(), 0);
    img = render(p);
    QCOMPARE(countColour(img, blue), 0);
    QVERIFY(countColour(img, red) > 100);

    QTest::mousePress(entry, Qt::RightButton, {}, QPoint(4, 4));
    QCOMPARE(c->getMode(), int(CURVE_LINE));
    QCOMPARE(c->style(), QwtPlotCurve::Lines);
    QCOMPARE(c->title().color(), QColor(Qt::black));
    QVERIFY(countColour(render(p), blue) > 100);

    // A press beside every entry changes nothing.
    p.handleLegendRight(-1);
    QCOMPARE(c->getMode(), int(CURVE_LINE));

    // Modes go into the data for saving, and come back from it.
    QTest::mousePress(entry, Qt::RightButton, {}, QPoint(4, 4));
    // The press before this put column 1 into symbol mode, so the saved modes differ and a mix-up
    // of columns would show.
    p.keepCurveModesInData();
    QCOMPARE(d->curveModeHint, QVector<int>({ CURVE_LINE, CURVE_SYMBOL }));
    // 7 is none of the modes; the column is expected to fall back to a line rather than take the
    // value over.
    d->curveModeHint = { CURVE_HIDDEN, 7 };
    p.setData();
    // setData() builds new curves, so they are fetched again here and the pointer c from above is
    // no longer used.
    QCOMPARE(p.getCurve(0)->getMode(), int(CURVE_HIDDEN));
    QCOMPARE(p.getCurve(1)->getMode(), int(CURVE_LINE));
}

void TestPlot::legendLeftClickPicksVisibleCurve()
{
    QScopedPointer<ExpData> d(makeStored({ SENSOR_PH, SENSOR_VOLTAGE }, { ramp(3, 9, 40), ramp(9, 3, 40) }));
    // Slot 2 differs from the clicked column 1, so the check of the signal's two arguments can
    // tell slot and column apart.
    Plot p(d.data(), GRAPH_LINE, false, 2);
    QVERIFY(showPlot(p, false));
    QSignalSpy spy(&p, &Plot::changedActiveCurve);
    QTest::mouseClick(p.legendItem(1), Qt::LeftButton, {}, QPoint(4, 4));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(spy.at(0).at(1).toInt(), 1);

    p.updateSens(1);
    // The active column's pen is 4 wide and the others' 2.
    QCOMPARE(p.getCurvePen(1).width(), 4);
    QCOMPARE(p.getCurvePen(0).width(), 2);

    p.getCurve(0)->hide();
    QTest::mouseClick(p.legendItem(0), Qt::LeftButton, {}, QPoint(4, 4));
    // Still the one signal from before: a click on the entry of a hidden curve must not make it
    // active.
    QCOMPARE(spy.count(), 1);
}

void TestPlot::gpsAndSimulatedColumnsStartHidden()
{
    QScopedPointer<ExpData> d(makeStored({ SENSOR_GPS_LAT, SENSOR_SIM_SPEED, SENSOR_SIM_DISTANCE },
                                         { ramp(32, 33, 20), ramp(0, 5, 20), ramp(10, 0, 20) }));
    Plot p(d.data(), GRAPH_LINE, false, 0);
    QVERIFY(!p.getCurve(0)->isVisible());
    QVERIFY(!p.getCurve(1)->isVisible());
    // The simulated distance is the exception and starts visible; only latitude and simulated
    // speed are hidden.
    QVERIFY(p.getCurve(2)->isVisible());
    // A column that starts hidden takes the same step as one hidden by hand, straight to a line.
    p.handleLegendRight(0);
    QCOMPARE(p.getCurve(0)->getMode(), int(CURVE_LINE));
    QVERIFY(p.getCurve(0)->isVisible());
}

void TestPlot::colourFromAnotherGraphSticks()
{
    QScopedPointer<ExpData> d(makeStored({ SENSOR_PH, SENSOR_VOLTAGE }, { ramp(3, 9, 40), ramp(9, 3, 40) }));
    Plot p(d.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p, false));
    p.Update();
    p.otherColorChanged(1, darkGreen);
    // Selecting a column after the colour change must not bring the default blue back. Column 1 is
    // not the active one, so its pen stays 2 wide.
    p.updateSens(0);
    const QImage img = render(p);
    QCOMPARE(countColour(img, blue), 0);
    QVERIFY(colourNear(img, pixelAt(p, 1, 10, d->getYAt(1, 10)), darkGreen));
    QCOMPARE(p.getCurvePen(1).width(), 2);
}

void TestPlot::activeCanvasColour()
{
    QScopedPointer<ExpData> d(makeStored({ SENSOR_PH }, { ramp(3, 9, 40) }));
    const QColor active(200, 200, 200), plain("#f0f0f0");
    Plot p(d.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p, false));
    p.Update();
    // More than half of the canvas pixels must have the colour, so the curve and other drawing on
    // top do not matter.
    auto dominant = [&](QColor c) { const QImage img = render(p); return countColour(img, c) > img.width() * img.height() / 2; };
    QVERIFY(dominant(plain));
    p.setActivePlot(0);
    QVERIFY(dominant(active));
    p.setForPrint(true);
    // Printing shows the plain background although the graph is still active; the active colour
    // returns below without another setActivePlot().
    QVERIFY(dominant(plain));
    p.setForPrint(false);
    QVERIFY(dominant(active));
    // Naming another slot makes this graph, in slot 0, inactive.
    p.setActivePlot(3);
    QVERIFY(dominant(plain));

    QScopedPointer<ExpData> cls(new ExpData());
    Plot c(cls.data(), GRAPH_LINE, false, -1);
    // -1 is the slot of this class graph and also means that no graph is active, so the match must
    // not give it the active colour.
    c.setActivePlot(-1);
    c.setForPrint(false);
    QCOMPARE(c.canvasBackground().color(), plain);
}

void TestPlot::repeatModeAndColorimeterPens()
{
    QScopedPointer<ExpData> d(makeStored({ SENSOR_PH, SENSOR_VOLTAGE, SENSOR_BAROMETER, SENSOR_PH, SENSOR_VOLTAGE, SENSOR_BAROMETER },
                                         { ramp(3, 9, 20), ramp(1, 2, 20), ramp(990, 1000, 20), ramp(4, 8, 20), ramp(1, 3, 20), ramp(995, 999, 20) }));
    // Columns 0 to 2 become the earlier run and 3 to 5 the appended one, so column i + 3 repeats
    // the sensor of column i.
    d->setAppendIndex(3);
    Plot p(d.data(), GRAPH_LINE, false, 0);
    p.updateSens(0);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(p.getCurvePen(i).style(), Qt::CustomDashLine);
        // Dash lengths count in pen widths, so the pattern scales with the pen. The earlier run is
        // dashed and the appended one solid, in the same colour.
        QCOMPARE(p.getCurvePen(i).dashPattern(), QVector<qreal>({ 4, 4 }));
        QCOMPARE(p.getCurvePen(i + 3).style(), Qt::SolidLine);
        QCOMPARE(p.getCurvePen(i + 3).color(), p.getCurvePen(i).color());
    }

    QScopedPointer<ExpData> c(makeStored({ SENSOR_PH, SENSOR_COLORIMETER_R, SENSOR_COLORIMETER_G, SENSOR_COLORIMETER_B },
                                         { ramp(3, 9, 20), ramp(1, 2, 20), ramp(1, 2, 20), ramp(1, 2, 20) }));
    Plot q(c.data(), GRAPH_LINE, false, 0);
    // The black must not take hold: column 2 is expected in dark green below, as colorimeter
    // columns keep their own colours.
    q.otherColorChanged(2, Qt::black);
    const QColor expected[] = { QColor("#800000"), red, darkGreen, blue };
    for (int i = 0; i < 4; ++i)
        QCOMPARE(q.getCurvePen(i).color(), expected[i]);
}

void TestPlot::classMeanCurveShownOnlyForOneSensorType_data()
{
    QTest::addColumn<QVector<int>>("ids");
    QTest::addColumn<bool>("meanShown");
    QTest::newRow("three loggers of pH: mean shown") << QVector<int>({ SENSOR_PH, SENSOR_PH, SENSOR_PH }) << true;
    QTest::newRow("mixed sensors: mean hidden") << QVector<int>({ SENSOR_PH, SENSOR_VOLTAGE, SENSOR_PH }) << false;
}

void TestPlot::classMeanCurveShownOnlyForOneSensorType()
{
    QFETCH(QVector<int>, ids);
    QFETCH(bool, meanShown);
    QScopedPointer<ExpData> d(new ExpData());
    QVector<double> t = ramp(0, 19, 20);
    d->setDataNew(ids.size(), t, 1.0);
    for (int i = 0; i < ids.size(); ++i)
        d->addSensorData(i, ids.at(i), ramp(2, 3 + i, 20), -1);
    Plot p(d.data(), GRAPH_LINE, false, -1);
    // The last column of a class graph holds the mean. It is shown only when all columns have the
    // same sensor type, since a mean over pH and voltage says nothing.
    QCOMPARE(p.getCurve(ids.size() - 1)->isVisible(), meanShown);
    QVERIFY(p.getCurve(0)->isVisible());
}

void TestPlot::liveFeedShowsFixedWindowThenScales()
{
    QScopedPointer<ExpData> d(new ExpData(nullptr));
    Sensor* s = SensorPool::global().make(SENSOR_PH);
    s->active = true;
    d->setDataNewEmpty({ s }, 1.0);
    Plot p(d.data(), GRAPH_LINE, false, 0);
    p.setData();
    QVERIFY(showPlot(p, false));
    for (int n = 1; n <= 150; ++n) {
        // Sample n is stored at index n - 1, so after n samples the newest time is n - 1 seconds.
        d->addSample(n - 1, { 7 + std::sin(n * 0.1) });
        p.Update();
        const QwtScaleDiv& div = p.axisScaleDiv(QwtPlot::xBottom);
        // Up to 75 samples the window stays at 0 to 100 s; from the 76th on the axis scales
        // itself. At n = 76 its upper end must lie from 75 up to, but not including, 106.
        if (n <= 75) {
            QVERIFY2(!p.axisAutoScale(QwtPlot::xBottom), qPrintable(QString("autoscale at %1 samples").arg(n)));
            QCOMPARE(div.lowerBound(), 0.0);
            QCOMPARE(div.upperBound(), 100.0);
        } else {
            QVERIFY2(p.axisAutoScale(QwtPlot::xBottom), qPrintable(QString("fixed at %1 samples").arg(n)));
            QVERIFY2(div.upperBound() >= n - 1 && div.upperBound() < n + 30,
                     qPrintable(QString("%1 samples shown up to %2").arg(n).arg(div.upperBound())));
        }
        // The time unit follows the newest sample: seconds below 100 s, then minutes.
        if (n == 90)
            QCOMPARE(p.axisTitle(QwtPlot::xBottom).text(), QString("Time [s]"));
    }
    // The newest sample is now at 149 s, past the change of unit.
    QCOMPARE(p.axisTitle(QwtPlot::xBottom).text(), QString("Time [min]"));

    // Zooming and zooming out during the run hands the axis back to autoscale.
    p.zoomIn(QRectF(10, 6.5, 20, 1));
    // A zoom pins the x axis to the chosen range even during a run, so zoomOut() has to turn
    // autoscale on again.
    QVERIFY(!p.axisAutoScale(QwtPlot::xBottom));
    p.zoomOut();
    QVERIFY(p.axisAutoScale(QwtPlot::xBottom));
}

void TestPlot::rubberBandZoomsEveryScaleAlike()
{
    QScopedPointer<ExpData> d(makeStored({ SENSOR_PH, SENSOR_BAROMETER, SENSOR_VOLTAGE },
                                         { ramp(2, 12, 100), ramp(1100, 900, 100), ramp(-3, 8, 100) }));
    Plot p(d.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p, false));
    p.Update();
    render(p);
    // The limits before the zoom, kept both to work out fractions and to check that zoomOut()
    // restores them exactly.
    QVector<double> fullMin, fullMax;
    for (const oneScale* s : qAsConst(p.scaler->scales)) {
        fullMin << s->scaleFullMin;
        fullMax << s->scaleFullMax;
    }

    p.enableZoom(true);
    QWidget* canvas = p.canvas();
    const QPoint from(canvas->width() / 5, canvas->height() / 4);
    const QPoint to(canvas->width() / 2, 3 * canvas->height() / 4);
    const QwtScaleMap xMap = p.canvasMap(QwtPlot::xBottom);
    const QwtScaleMap yMap = p.canvasMap(QwtPlot::yLeft);
    // Fractions of the band on the active scale (the y axis shows it).
    const double fLo = (yMap.invTransform(to.y()) - fullMin[0]) / (fullMax[0] - fullMin[0]);
    // The lower edge of the band has the larger pixel row, so to.y() gives the low fraction and
    // from.y() the high one. On a scale of 0 to 14, for example, 3.5 is the fraction 0.25, which
    // on one of 900 to 1100 is 950.
    const double fHi = (yMap.invTransform(from.y()) - fullMin[0]) / (fullMax[0] - fullMin[0]);

    // The events are built by hand so that the moves carry the left button as held, which makes
    // them a drag. The release carries it as the changed button with none held any more.
    auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(type, pos, canvas->mapToGlobal(pos), b, bs, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);

    QVERIFY(p.isZoomed());
    const QwtScaleDiv& xDiv = p.axisScaleDiv(QwtPlot::xBottom);
    QVERIFY(qAbs(xDiv.lowerBound() - xMap.invTransform(from.x())) < 1e-6);
    QVERIFY(qAbs(xDiv.upperBound() - xMap.invTransform(to.x())) < 1e-6);
    for (int i = 0; i < p.scaler->count(); ++i) {
        const oneScale* s = p.scaler->scales.at(i);
        const double span = fullMax[i] - fullMin[i];
        // The same fractions must hold on every scale, whatever its units, so that all the curves
        // keep their places relative to each other.
        QVERIFY2(qAbs((s->scaleZoomMin - fullMin[i]) / span - fLo) < 1e-9, qPrintable(QString("scale %1 bottom").arg(i)));
        QVERIFY2(qAbs((s->scaleZoomMax - fullMin[i]) / span - fHi) < 1e-9, qPrintable(QString("scale %1 top").arg(i)));
    }
    // The left axis shows the active column's scale, here scale 0.
    QCOMPARE(p.axisScaleDiv(QwtPlot::yLeft).lowerBound(), p.scaler->getScaleMin(0));

    p.zoomOut();
    QVERIFY(!p.isZoomed());
    for (int i = 0; i < p.scaler->count(); ++i) {
        QCOMPARE(p.scaler->getScaleMin(i), fullMin[i]);
        QCOMPARE(p.scaler->getScaleMax(i), fullMax[i]);
    }
    // 100 samples one second apart end at 99 s.
    QCOMPARE(p.axisScaleDiv(QwtPlot::xBottom).upperBound(), 99.0);

    // A band of no height does nothing.
    p.zoomIn(QRectF(10, 5, 20, 0));
    QVERIFY(!p.isZoomed());

    // The mouse modes exclude each other.
    p.enableMarker(true);
    QVERIFY(!p.isZoomOn() && !p.getZoomer()->isEnabled());
    p.enableZoom(true);
    QVERIFY(!p.isMarkerOn());
    p.enableSlope(true);
    // The slope follows the pointer with no button held, which needs mouse tracking; leaving the
    // mode has to switch tracking off again.
    QVERIFY(!p.isZoomOn() && p.canvas()->hasMouseTracking());
    p.enableAnnotate(true);
    QVERIFY(!p.isSlopeOn() && !p.canvas()->hasMouseTracking());
}

void TestPlot::setRangeDialogButtons()
{
    SetRange dialog;
    float lo = -1, hi = -1;
    // Params() writes the current range through the two pointers at once, and the dialog keeps
    // writing there on later clicks, so lo and hi must live as long as it is in use.
    dialog.Params(1, 2, 0, 14, &lo, &hi);
    QCOMPARE(lo, 1.f);
    QCOMPARE(hi, 2.f);
    auto* minBox = dialog.findChild<QDoubleSpinBox*>("minval");
    auto* maxBox = dialog.findChild<QDoubleSpinBox*>("maxval");
    QTest::mouseClick(dialog.findChild<QPushButton*>("Default"), Qt::LeftButton);
    QCOMPARE(lo, 0.f);
    QCOMPARE(hi, 14.f);
    // This button swaps the two limits: 0 and 14 become 14 and 0. A minimum above the maximum is
    // accepted.
    QTest::mouseClick(dialog.findChild<QPushButton*>("pushButton"), Qt::LeftButton);
    QCOMPARE(lo, 14.f);
    QCOMPARE(hi, 0.f);
    QCOMPARE(minBox->value(), 14.0);
    QCOMPARE(maxBox->value(), 0.0);
    QCOMPARE(dialog.windowTitle(), QString("Set range"));
}

void TestPlot::setRangeFromAxisFixesActiveScale()
{
    QScopedPointer<ExpData> d(makeStored({ SENSOR_PH, SENSOR_VOLTAGE }, { ramp(3, 9, 40), ramp(1, 2, 40) }));
    Plot p(d.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p, false));
    p.Update();
    // The press below opens a modal dialog and returns only once it is closed, so the answer is
    // queued first and runs inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<SetRange*>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        auto* minBox = dlg->findChild<QDoubleSpinBox*>("minval");
        auto* maxBox = dlg->findChild<QDoubleSpinBox*>("maxval");
        minBox->setValue(1);
        // setValue() does not emit editingFinished, which a user leaving the box would cause, so
        // the test emits it.
        emit minBox->editingFinished();
        maxBox->setValue(13);
        emit maxBox->editingFinished();
        dlg->accept();
    });
    QWidget* axis = p.axisWidget(QwtPlot::yLeft);
    QTest::mousePress(axis, Qt::RightButton, {}, QPoint(axis->width() / 2, axis->height() / 2));
    QCOMPARE(p.scaler->getScaleMin(0), 1.0);
    QCOMPARE(p.scaler->getScaleMax(0), 13.0);
    // The range belongs to the sensor, not just the view: it is flagged there, and the experiment
    // counts as changed.
    QVERIFY(d->getSens(0)->readSetMinMax);
    QVERIFY(d->isNeedSave());
    QCOMPARE(p.axisScaleDiv(QwtPlot::yLeft).upperBound(), 13.0);
    p.zoomOut();
    // Zooming out also drops the range set by hand; the limits lie close around the data's 3 to 9
    // again.
    QVERIFY(p.scaler->getScaleMin(0) > 2 && p.scaler->getScaleMax(0) < 10);
}

void TestPlot::xAxisMenuSwitchesToXYMode()
{
    QScopedPointer<ExpData> d(makeStored({ SENSOR_PH, SENSOR_VOLTAGE, SENSOR_BAROMETER },
                                         { ramp(3, 9, 40), ramp(1, 2, 40), ramp(990, 1000, 40) }));
    Plot p(d.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p, false));
    p.Update();
    // Queues the choice before the press that opens the menu, as the menu blocks until it closes.
    // Separators are not counted, so entry 0 is time and entry k is column k - 1.
    auto pick = [](int entry) {
        QTimer::singleShot(0, [entry] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QList<QAction*> choices;
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    choices << a;
            menu->setActiveAction(choices.at(entry));
            QTest::keyClick(menu, Qt::Key_Return);
        });
    };
    QSignalSpy spy(&p, &Plot::changedActiveCurve);
    QWidget* axis = p.axisWidget(QwtPlot::xBottom);
    pick(3); // the barometer
    QTest::mousePress(axis, Qt::RightButton, {}, QPoint(axis->width() / 2, 5));
    QCOMPARE(d->getXYIndex(), 2);
    // The column used as x is not drawn as a curve against itself, and the x axis takes over its
    // scale.
    QVERIFY(!p.getCurve(2)->isVisible());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(p.axisScaleDiv(QwtPlot::xBottom).lowerBound(), p.scaler->getScaleMin(2));
    QVERIFY(p.axisTitle(QwtPlot::xBottom).text().startsWith("Barometer"));

    pick(1); // the active sensor as x: another column becomes active first
    QTest::mousePress(axis, Qt::RightButton, {}, QPoint(axis->width() / 2, 5));
    // Column 0 was active and cannot be both x and the active curve, so the graph asks for column
    // 1 through the signal.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(1).toInt(), 1);
    QCOMPARE(d->getXYIndex(), 0);
    QVERIFY(p.getCurve(2)->isVisible());

    pick(0); // back to time
    QTest::mousePress(axis, Qt::RightButton, {}, QPoint(axis->width() / 2, 5));
    QCOMPARE(d->getXYIndex(), -1);
    QVERIFY(p.getCurve(0)->isVisible());
}

void TestPlot::titlesAndTempTitle()
{
    // With a dt of 0 there is no time to show, and the x axis counts samples.
    QScopedPointer<ExpData> d(makeStored({ SENSOR_PH }, { ramp(3, 9, 40) }, 0.0));
    Plot p(d.data(), GRAPH_LINE, false, 0);
    QCOMPARE(p.title().text(), QString("New experiment"));
    QCOMPARE(p.axisTitle(QwtPlot::xBottom).text(), QString("Sample"));
    QVERIFY(p.axisTitle(QwtPlot::yLeft).text().startsWith("pH"));
    p.Update();
    QCOMPARE(p.axisTitle(QwtPlot::xBottom).text(), QString("Sample"));

    QSignalSpy spy(&p, &Plot::titleChanged);
    p.updateTitle("Lab 3");
    QCOMPARE(spy.count(), 0);
    p.setTempTitle();
    QCOMPARE(p.title().text(), QString("Zantiscope is busy with data collection, please wait"));
    p.restoreTitle();
    QCOMPARE(p.title().text(), QString("Lab 3"));
    // The temporary title and its restoring each emit the signal, whereas updateTitle() did not.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toString(), QString("Lab 3"));

    d->setGroupName("Group A");
    // A graph built after the group was named starts with that name instead of the default title.
    Plot named(d.data(), GRAPH_LINE, false, 0);
    QCOMPARE(named.title().text(), QString("Group A"));
}

void TestPlot::reenteredRedrawIsGuarded()
{
    QScopedPointer<ExpData> d(makeStored({ SENSOR_PH }, { ramp(3, 9, 40) }));
    Plot p(d.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p, false));
    auto* canvas = qobject_cast<QwtPlotCanvas*>(p.canvas());
    QVERIFY(canvas);
    // With immediate painting replot() draws before it returns, so the item's own call really
    // comes from inside a redraw.
    canvas->setPaintAttribute(QwtPlotCanvas::ImmediatePaint, true);
    auto* item = new ReenteringItem;
    item->attach(&p);
    p.replot(); // draws, the item asks for a redraw from inside: done once afterwards
    // Two draws: the first, and one more for the request made during it.
    QCOMPARE(item->draws, 2);
}

void TestPlot::deletingGraphLeavesExperiment()
{
    QScopedPointer<ExpData> d(makeStored({ SENSOR_PH, SENSOR_VOLTAGE }, { ramp(3, 9, 300), ramp(1, 2, 300) }));
    // A plain pointer, so that the graph can be deleted while the experiment lives on.
    auto* p = new Plot(d.data(), GRAPH_LINE, false, 0);
    p->Update();
    QVERIFY(d->timeScaleSet());
    p->setData(); // rebuilding the curves drops the old ones, not the data
    p->Update();
    delete p;
    QCOMPARE(d->getNSens(), 2);
    // The experiment serves its points for one column at a time; column 1 ends at exactly 2 in
    // sample 299.
    d->setSensorToDraw(1);
    QCOMPARE(d->size(), size_t(300));
    QCOMPARE(d->sample(299).y(), 2.0);
    // The graph had put a time scale on the data. Deleting it must take that off again, leaving
    // the unit at seconds even for a run of 299 s.
    QVERIFY(!d->timeScaleSet());
    QCOMPARE(d->getTimeScaleUnitName(), QString("s"));
}

// The include after this brings in moc's output, needed here because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_MAIN(TestPlot)
#include "tst_plot.moc"
