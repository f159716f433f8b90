// The experiment as the series of a graph curve: points in the unit shown, XY mode,
// the bounding rectangle, no allocation per point, and a real Qwt curve drawing it.

#include "expdata.h"
#include "sensor.h"
#include "settingskeys.h"

#include <QtTest>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_map.h>

#include <atomic>
#include <cstdlib>
#include <new>

using Doubles = QVector<double>;

// Counts heap allocations while `countAllocations` is set: every malloc (Qt's containers
// allocate with it, and so does the default operator new); under AddressSanitizer, which
// owns malloc, every operator new.
static std::atomic<bool> countAllocations{false};
static std::atomic<long> allocations{0};

#if defined(__SANITIZE_ADDRESS__)
// Qt's offscreen platform never frees its screen; full stacks let the suppression
// name the plugin instead of whatever Qt frame happens to be on top.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:libqoffscreen.so\n"; }

void* operator new(std::size_t n)
{
    if (countAllocations)
        ++allocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#else
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t n)
{
    if (countAllocations)
        ++allocations;
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t m)
{
    if (countAllocations)
        ++allocations;
    return __libc_calloc(n, m);
}
void* realloc(void* p, std::size_t n)
{
    if (countAllocations)
        ++allocations;
    return __libc_realloc(p, n);
}
}
#endif

namespace {

class FixedAxis : public TimeAxisFormat
{
public:
    double getdT() const override { return 60; }
    QString getUnitName() const override { return "min"; }
    QString getTimeString(double t) const override { return QString::number(t / 60) + " min"; }
};

// An experiment of columns given as (ID, values), made under the given temperature unit.
void fill(ExpData& d, const Doubles& t, const QVector<QPair<int, Doubles>>& cols, bool fahrenheit = false)
{
    d.setDataNew(cols.size(), t, 1);
    ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, !fahrenheit);
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].first == SENSOR_SPECIAL)
            d.addSpecialSensorData("v", "", i, cols[i].second);
        else
            d.addSensorData(i, cols[i].first, cols[i].second, -1);
    }
    ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, true);
}

} // namespace

class tst_ExpDataSeries : public QObject
{
    Q_OBJECT

private slots:
    void points_data()
    {
        QTest::addColumn<Doubles>("t");
        QTest::addColumn<Doubles>("v");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("index");
        QTest::addColumn<QPointF>("point");
        const Doubles t{0, 1, 2};
        QTest::newRow("inside") << t << Doubles{0, 10, 20} << 3 << 1 << QPointF(1, 10);
        QTest::newRow("past the end gives the last point") << t << Doubles{0, 10, 20} << 3 << 5 << QPointF(2, 20);
        QTest::newRow("empty column") << t << Doubles{} << 0 << 0 << QPointF(0, 0);
        QTest::newRow("more values than times") << Doubles{0, 1} << Doubles{0, 10, 20} << 3 << 2 << QPointF(1, 10);
    }
    void points()
    {
        QFETCH(Doubles, t);
        QFETCH(Doubles, v);
        QFETCH(int, index);
        ExpData d(nullptr);
        fill(d, t, {{SENSOR_SPECIAL, v}});
        QFETCH(int, size);
        QCOMPARE(d.size(), size_t(size));
        QTEST(d.sample(size_t(index)), "point");
    }

    void shownUnit()
    {
        ExpData d(nullptr);
        fill(d, {0, 1}, {{SENSOR_AMB_TEMP, {20, 25}}, {SENSOR_HUMIDITY, {30, 40}}}, true);
        d.setSensorToDraw(0);
        QCOMPARE(d.sample(0), QPointF(0, 68));
        QCOMPARE(d.getYAt(0, 0), 68.0);
        QCOMPARE(d.getMinY(), 68.0);
        QCOMPARE(d.getMaxY(), 77.0);
        QCOMPARE(d.boundingRect(), QRectF(0, 20, 1, 5)); // stored extremes
        QCOMPARE(d.getY(0), (Doubles{68, 77}));
        QCOMPARE(d.getYNoConv(0), (Doubles{20, 25}));
        QCOMPARE(d.getY(1), (Doubles{30, 40}));
    }

    void xyMode()
    {
        ExpData d(nullptr);
        fill(d, {0, 1, 2}, {{SENSOR_AMB_TEMP, {0, 100}}, {SENSOR_HUMIDITY, {5, 6, 7}}}, true);
        d.setXYIndex(0);
        d.setSensorToDraw(1);
        QVERIFY(d.isXYPlot());
        QCOMPARE(d.sample(0), QPointF(32, 5));
        QCOMPARE(d.sample(1), QPointF(212, 6));
        QCOMPARE(d.sample(2), QPointF(212, 6)); // the XY column has no third value
        QCOMPARE(d.boundingRect(), QRectF(0, 5, 100, 2));
        d.setXYIndex(7); // beyond the columns: drawn against time, nothing read outside
        QCOMPARE(d.sample(2), QPointF(2, 7));
        d.setXYIndex(-1);
        QVERIFY(!d.isXYPlot());
    }

    void noTimes()
    {
        ExpData d(nullptr);
        fill(d, {}, {{SENSOR_SPECIAL, {}}});
        QCOMPARE(d.boundingRect(), QRectF(0, 0, 0, 0));
        d.setXYIndex(0);
        QCOMPARE(d.boundingRect(), QRectF(0, 0, 0, 0));
        d.setSensorToDraw(4);
        QCOMPARE(d.size(), size_t(0));
        QCOMPARE(d.sample(0), QPointF(0, 0));
        QCOMPARE(d.lastX(), 0.0);
    }

    void timeAxis()
    {
        ExpData d(nullptr);
        fill(d, {0, 120}, {{SENSOR_SPECIAL, {1, 2}}});
        QVERIFY(!d.timeScaleSet());
        QCOMPARE(d.getTimeScaledT(), 1.0);
        QCOMPARE(d.getTimeScaleUnitName(), QString("s"));
        FixedAxis axis;
        d.setTimeScale(&axis);
        QVERIFY(d.timeScaleSet());
        QCOMPARE(d.getTimeScaledT(), 60.0);
        QCOMPARE(d.getTimeScaleUnitName(), QString("min"));
        QCOMPARE(d.getTimeScaleString(1), QString("2 min"));
    }

    // Called for every point of every redraw: not one allocation.
    void sampleAllocatesNothing()
    {
        ExpData d(nullptr);
        Doubles t, v;
        for (int i = 0; i < 1000; ++i) {
            t << i;
            v << i % 7;
        }
        fill(d, t, {{SENSOR_AMB_TEMP, v}, {SENSOR_HUMIDITY, v}}, true);
        // The counter sees allocations at all.
        allocations = 0;
        countAllocations = true;
        double* volatile probe = new double(1);
        delete probe;
        countAllocations = false;
        QVERIFY(allocations > 0);
#if !defined(__SANITIZE_ADDRESS__)
        allocations = 0;
        countAllocations = true;
        { QVector<double> probe(100); }
        countAllocations = false;
        QVERIFY(allocations > 0);
#endif

        double sum = 0;
        allocations = 0;
        countAllocations = true;
        for (int draw = 0; draw < 2; ++draw) {
            d.setSensorToDraw(draw);
            d.setXYIndex(draw == 1 ? 0 : -1);
            for (size_t i = 0; i < d.size() + 3; ++i)
                sum += d.sample(i).y();
            sum += d.boundingRect().width();
        }
        countAllocations = false;
        QVERIFY(sum > 0);
        QCOMPARE(long(allocations), 0L);
    }

    // A real curve on a plot: its size and the closest point to a pixel come from the
    // column being drawn.
    void qwtCurveDrawsTheColumn()
    {
        ExpData d(nullptr);
        fill(d, {0, 1, 2, 3, 4}, {{SENSOR_SPECIAL, {0, 10, 20, 30, 40}}, {SENSOR_SPECIAL, {40, 30}}});
        QwtPlot plot;
        plot.setAxisScale(QwtPlot::xBottom, 0, 4);
        plot.setAxisScale(QwtPlot::yLeft, 0, 40);
        plot.resize(400, 300);
        auto* curve = new QwtPlotCurve("c");
        d.setSensorToDraw(0);
        curve->setData(&d);
        curve->attach(&plot);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        plot.replot();

        QCOMPARE(curve->dataSize(), size_t(5));
        QCOMPARE(curve->boundingRect(), QRectF(0, 0, 4, 40));
        const QwtScaleMap xMap = plot.canvasMap(QwtPlot::xBottom);
        const QwtScaleMap yMap = plot.canvasMap(QwtPlot::yLeft);
        double dist = -1;
        const QPoint near3(qRound(xMap.transform(3)) + 2, qRound(yMap.transform(30)) - 1);
        QCOMPARE(curve->closestPoint(near3, &dist), 3);
        QVERIFY(dist < 3);

        d.setSensorToDraw(1);
        QCOMPARE(curve->dataSize(), size_t(2));
        QCOMPARE(curve->closestPoint(near3, &dist), 1); // (1, 30)

        // The curve deletes its series on destruction; the data is not its own.
        curve->swapData(nullptr);
        delete curve;
        QCOMPARE(d.getYSize(0), 5);
    }
};

QTEST_MAIN(tst_ExpDataSeries)
#include "tst_expdata_series.moc"
