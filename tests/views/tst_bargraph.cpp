// The bar graph rendered offscreen: bar heights through the graph's own scale maps
// while a run delivers samples, the window of bars and its scroll bar, the value range,
// an experiment without samples, and the scroll bar's mapping of a range onto ticks.

#include "expdata.h"
#include "plot.h"
#include "quadrixtypes.h"
#include "scrollbar.h"
#include "scrollzoomer.h"
#include "sensor.h"

#include <qwt_plot_canvas.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>

#include <QtTest>

#include <cmath>

namespace {

// Pixels are compared with this colour by equality, so shading or a gradient inside a bar would
// fail the tests that read pixels.
const QColor BAR(Qt::red); // the colour of sensor 0

// Sets only the active flag; the other settings stay as the pool's make() left them. A test that
// needs a user range sets it on the returned sensor.
Sensor* voltage()
{
    Sensor* s = SensorPool::global().make(SENSOR_VOLTAGE);
    s->active = true;
    return s;
}

// Values a test can recompute from the index alone, between 1 and 5 in steps of 0.4, repeating
// after 11 samples. i = 1 gives 37 % 11 = 4, so 2.6; i = 2 gives 8, so 4.2; i = 3 gives 1, so 1.4.
// Neighbours differ by at least 1.6, so a bar drawn at its neighbour's place shows up as a wrong
// height.
double valueOf(int i)
{
    return 1 + (i * 37 % 11) * 0.4;
}

// Replots and handles pending events before the grab, so that layout changes are in the picture.
// Only the canvas is grabbed, which lets the coordinates from canvasMap() serve as pixel
// positions.
QImage render(Plot& p)
{
    p.replot();
    QCoreApplication::processEvents();
    return p.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Found as a child of the canvas, null if there is none. The callers use the result unchecked, so
// the plot must already have its zoomer.
ScrollZoomer* zoomerOf(Plot& p)
{
    return p.canvas()->findChild<ScrollZoomer*>();
}

// isVisibleTo() asks whether the bar would show if the canvas did, so this also works for a plot
// that was never shown, as in canvasMarginFollowsTheBar. A bar that does not exist counts as
// hidden.
bool scrollBarShown(Plot& p)
{
    ScrollBar* bar = zoomerOf(p)->horizontalScrollBar();
    return bar && bar->isVisibleTo(p.canvas());
}

// Live samples 0 .. n-1 of one sensor, `dt` apart.
void addSamples(ExpData& d, int from, int to, double dt)
{
    // The sample at `to` is left out, so a following call can start from it. With a dt of 0
    // (manual sampling) the index itself is passed as the time.
    for (int i = from; i < to; ++i)
        d.addSample(dt > 0 ? i * dt : i, {valueOf(i)});
}

} // namespace

// Most tests fill an ExpData through addSamples, let the plot take the samples over with
// updateBarData or updateBarSens, and then read either the scales or the pixels of render(). The
// data object is declared before the plot in each of them, so it outlives the plot that points to
// it. The last two tests drive a ScrollBar alone, without a plot.
class TestBarGraph : public QObject
{
    Q_OBJECT

private slots:
    // Each bar's top lies where the y map puts its value, its middle where the x map
    // puts its time; the newest bars stay in the window while samples arrive.
    void barHeightsWhileSamplesArrive()
    {
        ExpData d(nullptr);
        d.setDataNewEmpty({voltage()}, 0.5);
        Plot p(&d, GRAPH_BAR, false, 0);
        p.resize(800, 400);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));

        int n = 0;
        // The running totals are 3, 12, 42 and 100 samples, which pass through the windows of 10,
        // 20 and 40 bars; only the last two need the scroll bar.
        for (int block : {3, 9, 30, 58}) {
            addSamples(d, n, n + block, 0.5);
            n += block;
            p.updateBarData(true);
            const QImage img = render(p);
            const QwtScaleMap xMap = p.canvasMap(QwtPlot::xBottom);
            const QwtScaleMap yMap = p.canvasMap(QwtPlot::yLeft);
            const int N = n <= 10 ? 10 : n <= 20 ? 20 : 40;
            QCOMPARE(scrollBarShown(p), n > N);
            // The window ends at the newest bar's right edge once the run outgrows it.
            if (n > N)
                QVERIFY(std::fabs(xMap.s2() - ((n - 1) * 0.5 + 0.5 / 3)) < 1e-9);
            // Only the newest twelve bars are looked at, because older ones may have left the
            // window: at 100 samples it holds about forty.
            for (int i = qMax(0, n - 12); i < n; ++i) {
                const int x = qRound(xMap.transform(i * 0.5));
                const int top = qRound(yMap.transform(valueOf(i)));
                const int bottom = qRound(yMap.transform(yMap.s1()));
                QVERIFY2(QColor(img.pixel(x, (top + bottom) / 2)) == BAR, qPrintable(QString("bar %1 of %2").arg(i).arg(n)));
                // Pixel rows count downwards, so top + 4 lies inside the bar and top - 4 above it.
                // The four pixels leave room for rounding and for a blended edge.
                QVERIFY2(QColor(img.pixel(x, top + 4)) == BAR, qPrintable(QString("top of bar %1 of %2").arg(i).arg(n)));
                QVERIFY2(QColor(img.pixel(x, top - 4)) != BAR, qPrintable(QString("above bar %1 of %2").arg(i).arg(n)));
                // The gap of a third of a step between two bars.
                const int gap = qRound(xMap.transform(i * 0.5 + 0.25));
                QVERIFY(QColor(img.pixel(gap, (top + bottom) / 2)) != BAR);
            }
        }
    }

    // A bar graph its grid cell hides takes no new bars; shown again, it draws every
    // sample that arrived meanwhile.
    void hiddenBarGraphCatchesUpWhenShown()
    {
        ExpData d(nullptr);
        d.setDataNewEmpty({voltage()}, 0.5);
        QWidget cell;
        cell.resize(800, 400);
        Plot p(&d, GRAPH_BAR, false, 0);
        // As a child the plot is shown and hidden inside the cell, like in the grid. It is
        // declared after the cell and so destroyed first, which keeps the cell from deleting an
        // object on the stack.
        p.setParent(&cell);
        p.resize(800, 400);
        cell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cell));
        addSamples(d, 0, 3, 0.5);
        p.updateBarData(true);
        p.hide();
        addSamples(d, 3, 8, 0.5);
        p.updateBarData(true);
        // No updateBarData follows, so bars 3 to 7 appear only if showing the plot brings them in.
        p.show();
        const QImage img = render(p);
        const QwtScaleMap xMap = p.canvasMap(QwtPlot::xBottom);
        const QwtScaleMap yMap = p.canvasMap(QwtPlot::yLeft);
        for (int i = 0; i < 8; ++i) {
            const int x = qRound(xMap.transform(i * 0.5));
            const int top = qRound(yMap.transform(valueOf(i)));
            QVERIFY2(QColor(img.pixel(x, top + 4)) == BAR, qPrintable(QString("top of bar %1").arg(i)));
            QVERIFY2(QColor(img.pixel(x, top - 4)) != BAR, qPrintable(QString("above bar %1").arg(i)));
        }
    }

    // The limits reach a third of a step past the outer bar positions, which is half a bar's
    // width. For the newest 40 of 100 samples the upper limit is 99.333 and the width 40.667, so
    // the lower limit is 58.667. In the minutes row the same limits are divided by 60: 200.333 s
    // becomes 3.339 min.
    void windowOfBars_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("dt");
        QTest::addColumn<bool>("isRun");
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<bool>("scrollBar");
        QTest::addColumn<QString>("title");
        const double t = 1.0 / 3;
        QTest::newRow("5 samples at 1 s: 10 bars, no scroll bar") << 5 << 1.0 << false << -t << 10 + t << false << "Time [s]";
        QTest::newRow("15 samples: 20 bars") << 15 << 1.0 << false << -t << 20 + t << false << "Time [s]";
        QTest::newRow("21 samples: 40 bars") << 21 << 1.0 << false << -t << 40 + t << false << "Time [s]";
        QTest::newRow("100 samples, running: the newest 40") << 100 << 1.0 << true << 99 + t - (40 + 2 * t) << 99 + t << true << "Time [s]";
        QTest::newRow("100 samples after the run: the first 40") << 100 << 1.0 << false << -t << 40 + t << true << "Time [s]";
        QTest::newRow("manual sampling: sample numbers") << 8 << 0.0 << false << -t << 10 + t << false << "Sample";
        QTest::newRow("200 s: minutes") << 201 << 1.0 << true << (200 + t) / 60 - (40 + 2 * t) / 60 << (200 + t) / 60 << true << "Time [min]";
    }

    void windowOfBars()
    {
        QFETCH(int, count);
        QFETCH(double, dt);
        QFETCH(bool, isRun);
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(bool, scrollBar);
        QFETCH(QString, title);
        ExpData d(nullptr);
        d.setDataNewEmpty({voltage()}, dt);
        addSamples(d, 0, count, dt);
        Plot p(&d, GRAPH_BAR, false, 0);
        p.resize(800, 400);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        // isRun decides which end of a long run is shown: the newest bars when true, the first
        // ones when false.
        p.updateBarSens(0, isRun);
        render(p);
        const QwtScaleDiv& div = p.axisScaleDiv(QwtPlot::xBottom);
        QVERIFY2(std::fabs(div.lowerBound() - lower) < 1e-9, qPrintable(QString::number(div.lowerBound(), 'g', 12)));
        QVERIFY2(std::fabs(div.upperBound() - upper) < 1e-9, qPrintable(QString::number(div.upperBound(), 'g', 12)));
        QCOMPARE(scrollBarShown(p), scrollBar);
        QCOMPARE(p.axisTitle(QwtPlot::xBottom).text(), title);
    }

    void userRangeAndFlatValues()
    {
        ExpData d(nullptr);
        Sensor* s = voltage();
        d.setDataNewEmpty({s}, 1);
        for (int i = 0; i < 30; ++i)
            d.addSample(i, {2.5}); // a value that never changes
        Plot p(&d, GRAPH_BAR, false, 0);
        p.resize(600, 300);
        p.updateBarSens(0, false);
        const QwtScaleDiv& flat = p.axisScaleDiv(QwtPlot::yLeft);
        // Equal values give a range of no height, and the axis must still get one that contains
        // 2.5.
        QVERIFY(flat.upperBound() > flat.lowerBound());
        QVERIFY(flat.lowerBound() <= 2.5 && flat.upperBound() >= 2.5);

        s->barUserScale = true;
        s->barUserMin = -4;
        s->barUserMax = 12;
        p.updateBarData(false);
        // The user's limits are taken as they are, not widened to round steps.
        QCOMPARE(p.axisScaleDiv(QwtPlot::yLeft).lowerBound(), -4.0);
        QCOMPARE(p.axisScaleDiv(QwtPlot::yLeft).upperBound(), 12.0);

        // A user range of no height: a flat base on the vertical bar.
        s->barUserMax = -4;
        p.updateBarData(false);
        QVERIFY(std::isfinite(p.axisScaleDiv(QwtPlot::yLeft).upperBound()));
        // The sensor came from the global pool and voltage() does not touch this flag, so it is
        // switched off again here.
        s->barUserScale = false;
    }

    void noSamplesClearsTheBars()
    {
        ExpData d(nullptr);
        d.setDataNewEmpty({voltage()}, 1);
        addSamples(d, 0, 6, 1);
        Plot p(&d, GRAPH_BAR, false, 0);
        p.resize(600, 300);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        p.updateBarData(false);
        auto redPixels = [](const QImage& img) {
            int k = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    k += QColor(img.pixel(x, y)) == BAR;
            return k;
        };
        // Shows that the bars really are painted in this colour; without it the count of 0 below
        // would prove nothing.
        QVERIFY(redPixels(render(p)) > 500);
        d.setDataNewEmpty({voltage()}, 1);
        p.setBarData();
        p.updateBarData(true);
        QCOMPARE(redPixels(render(p)), 0);
    }

    void scrollBarMovesTheWindowAndTheMouseDoesNot()
    {
        ExpData d(nullptr);
        d.setDataNewEmpty({voltage()}, 1);
        addSamples(d, 0, 100, 1);
        Plot p(&d, GRAPH_BAR, false, 0);
        p.resize(800, 400);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        p.updateBarData(false);
        ScrollZoomer* z = zoomerOf(p);
        const int depth = int(z->zoomRectIndex());
        const QRectF before = z->zoomRect();

        // Dragging on the canvas starts no zoom.
        QWidget* c = p.canvas();
        // The drag covers 200 by 100 pixels, so it is no mere click. Neither the depth of the zoom
        // stack nor the current rectangle may change.
        QTest::mousePress(c, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(c, QPoint(300, 200));
        QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(300, 200));
        QCOMPARE(int(z->zoomRectIndex()), depth);
        QCOMPARE(z->zoomRect(), before);

        // The bar moves the window across the base, keeping its width.
        ScrollBar* bar = z->horizontalScrollBar();
        bar->setValue(bar->maximum());
        const QwtScaleDiv& div = p.axisScaleDiv(QwtPlot::xBottom);
        // The position passes through whole ticks, a million over a base of about 99.67, so one
        // tick is about 0.0001 and the tolerance about ten ticks. The width must hold far more
        // closely, so it may not be rebuilt from ticks.
        QVERIFY(std::fabs(div.upperBound() - (99 + 1.0 / 3)) < 1e-3);
        QVERIFY(std::fabs(div.range() - before.width()) < 1e-6);
    }

    void canvasMarginFollowsTheBar()
    {
        ExpData d(nullptr);
        d.setDataNewEmpty({voltage()}, 1);
        addSamples(d, 0, 5, 1);
        Plot p(&d, GRAPH_BAR, false, 0);
        p.resize(800, 400);
        p.updateBarData(false);
        const int first = p.plotLayout()->canvasMargin(QwtPlot::xTop);
        // Each round shows and hides the bar once, 65 samples against 5. A margin added or removed
        // once too often would add up over the rounds and miss `first`.
        for (int round = 0; round < 3; ++round) {
            addSamples(d, d.getXSize(), d.getXSize() + 60, 1);
            p.updateBarData(true);
            QVERIFY(scrollBarShown(p));
            QCOMPARE(p.plotLayout()->canvasMargin(QwtPlot::xTop), first + zoomerOf(p)->horizontalScrollBar()->extent());
            p.updateBarData(true); // shown again: no second margin
            QCOMPARE(p.plotLayout()->canvasMargin(QwtPlot::xTop), first + zoomerOf(p)->horizontalScrollBar()->extent());
            d.setDataNewEmpty({voltage()}, 1);
            addSamples(d, 0, 5, 1);
            p.updateBarData(false);
            QVERIFY(!scrollBarShown(p));
            QCOMPARE(p.plotLayout()->canvasMargin(QwtPlot::xTop), first);
            zoomerOf(p)->updateScrollBars(); // hiding a hidden bar changes nothing
            QCOMPARE(p.plotLayout()->canvasMargin(QwtPlot::xTop), first);
        }
    }

    // The base is spread over 1000000 ticks and the position is the window's centre. Window 20..30
    // of 0..100 is 100000 ticks wide (the page step) with its centre at 250000; the range stops
    // half a page short of each end, 50000 and 950000. The single step is a 200th of the page, but
    // at least 1. A window as wide as the base leaves a single position, 500000.
    void scrollBarTicks_data()
    {
        QTest::addColumn<double>("baseMin");
        QTest::addColumn<double>("baseMax");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<int>("rangeMin");
        QTest::addColumn<int>("rangeMax");
        QTest::addColumn<int>("pageStep");
        QTest::addColumn<int>("singleStep");
        QTest::addColumn<int>("position");
        QTest::newRow("base 0..100, window 20..30") << 0.0 << 100.0 << 20.0 << 30.0 << 50000 << 950000 << 100000 << 500 << 250000;
        QTest::newRow("window of no width") << 0.0 << 100.0 << 40.0 << 40.0 << 0 << 1000000 << 0 << 1 << 400000;
        QTest::newRow("window equal to the base") << -5.0 << 5.0 << -5.0 << 5.0 << 500000 << 500000 << 1000000 << 5000 << 500000;
    }

    void scrollBarTicks()
    {
        QFETCH(double, baseMin);
        QFETCH(double, baseMax);
        QFETCH(double, min);
        QFETCH(double, max);
        ScrollBar bar(Qt::Horizontal);
        bar.setBase(baseMin, baseMax);
        bar.moveSlider(min, max);
        // QTEST takes the expected value from the named column of the row, so only the four inputs
        // are fetched above.
        QTEST(bar.minimum(), "rangeMin");
        QTEST(bar.maximum(), "rangeMax");
        QTEST(bar.pageStep(), "pageStep");
        QTEST(bar.singleStep(), "singleStep");
        QTEST(bar.sliderPosition(), "position");
        // Converting back from ticks must return the window to within a few ticks; one tick is
        // 0.0001 on a base of 100.
        QVERIFY(std::fabs(bar.minSliderValue() - min) < 1e-3);
        QVERIFY(std::fabs(bar.maxSliderValue() - max) < 1e-3);
    }

    // A flat base (one value) must not divide by its width of 0.
    void flatBase()
    {
        for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
            ScrollBar bar(o);
            bar.setBase(7, 7);
            bar.moveSlider(7, 7);
            QVERIFY(bar.minimum() >= 0 && bar.maximum() <= ScrollBar::TICK_COUNT);
            QVERIFY(std::isfinite(bar.minSliderValue()));
            QVERIFY(std::fabs(bar.minSliderValue() - 7) < 1e-6);
            QVERIFY(std::fabs(bar.maxSliderValue() - 7) < 1e-6);
            // A window wider than the flat base only has to give a finite value; which one is left
            // open.
            bar.moveSlider(6, 8);
            QVERIFY(std::isfinite(bar.maxSliderValue()));
        }
    }
};

// Supplies main() with the QApplication that widgets need and runs the private slots, calling each
// once per row of its _data function if it has one. The moc output is included afterwards because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestBarGraph)
#include "tst_bargraph.moc"
