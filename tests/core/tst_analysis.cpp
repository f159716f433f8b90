// The analysis arithmetic of an experiment: worked examples, the mended edge cases, and
// random data (also far from time 0) checked against numpy.

#include "expdata.h"
#include "fakelogger.h"
#include "readwrite.h"
#include "sensor.h"
#include "settingskeys.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using Doubles = QVector<double>;

namespace {

// One computed-column experiment (no unit conversion) of the given times and values.
void fill(ExpData& d, const Doubles& t, const Doubles& v, double dt = 1)
{
    // The nominal step dt is passed apart from the times, so a test may give uneven times with a
    // step of its own, as againstNumpy does. The times go in before the column, which becomes
    // column 0.
    d.setDataNew(1, t, dt);
    d.addSpecialSensorData("v", "u", 0, v);
}

Doubles range(double from, double step, int n)
{
    // Each value is worked out from its index and not by adding step again and again, so rounding
    // errors do not pile up along the list.
    Doubles r(n);
    for (int i = 0; i < n; ++i)
        r[i] = from + i * step;
    return r;
}

// |got - want| within `rel` of the larger of |want| and `scale`, the size of the terms
// the quantity is built from (so a result that happens to lie near 0 is not judged
// against itself alone).
bool near(double got, double want, double scale, double rel = 1e-9)
{
    // With scale 0 the bound is purely relative, so a wanted 0 then asks for an exact 0. With want
    // 0, scale 30 and the default rel, a difference up to 3e-8 passes. A NaN in got fails, since
    // comparisons with NaN are false.
    return std::fabs(got - want) <= rel * qMax(std::fabs(want), scale);
}

// Both arguments appear more than once in the expansion, so pass only expressions without side
// effects. On failure QVERIFY2 returns from the enclosing function, so the macro belongs directly
// in a test slot. 17 significant digits are enough to tell any two doubles apart in the message.
#define QNEAR(got, want, scale)                                                                       \
    QVERIFY2(near((got), (want), (scale)),                                                          \
             qPrintable(QString("%1 = %2, expected %3").arg(#got).arg((got), 0, 'g', 17).arg((want), 0, 'g', 17)))

// A column of the current data row, for comparing without a local of the same name.
template <typename T>
T fetched(const char* name)
{
    // The data comes back as an untyped pointer, so T must be exactly the type the column was
    // added with, for instance double and not int.
    return *static_cast<T*>(QTest::qData(name, qMetaTypeId<T>()));
}

QJsonArray toJson(const Doubles& v)
{
    // JSON has no NaN, so columns with gaps do not go through here; their test writes the nulls
    // itself.
    QJsonArray a;
    for (double d : v)
        a << d;
    return a;
}

Doubles fromJson(const QJsonValue& v)
{
    Doubles r;
    for (const QJsonValue& e : v.toArray())
        r << e.toDouble();
    return r;
}

// numpy's side of the comparison: reads the cases, writes one result object per case.
const char* NUMPY_SCRIPT = R"PY(
import json, sys
import numpy as np
cases = json.load(open(sys.argv[1]))
out = []
for c in cases:
    x = np.array(c["x"]); y = np.array(c["y"]); x1 = c["x1"]; x2 = c["x2"]
    r = {}
    inner = (x > x1) & (x < x2)
    px = np.concatenate(([x1], x[inner], [x2]))
    py = np.concatenate(([np.interp(x1, x, y)], y[inner], [np.interp(x2, x, y)]))
    # polyfit about the mean of x, expanded to powers of x: the raw Vandermonde matrix is
    # too ill-conditioned far from 0 to serve as a reference.
    m = px.mean()
    b1, c1 = np.polyfit(px - m, py, 1)
    r["lin"] = [b1, c1 - b1 * m, abs(np.corrcoef(px, py)[0, 1])]
    A, B, C = np.polyfit(px - m, py, 2)
    fit = np.polyval([A, B, C], px - m)
    r["quad"] = [A, B - 2 * A * m, A * m * m - B * m + C, np.corrcoef(py, fit)[0, 1]]
    r["rawquad"] = list(np.polyfit(px, py, 2))
    r["integral"] = np.trapz(py, px)
    r["interp"] = list(np.interp(np.array(c["X"]), x, y))
    slopes = []
    for X in c["X"]:
        i0 = np.searchsorted(x, X, "left") - 1
        i2 = np.searchsorted(x, X, "right")
        qx = np.array([x[i0], X, x[i2]]); qy = np.array([y[i0], np.interp(X, x, y), y[i2]])
        p = np.polyfit(qx - X, qy, 2)
        slopes.append(p[1])
    r["slope"] = slopes
    d = np.diff(y) / c["dt"]
    r["deriv"] = list(np.concatenate(([d[0]], d)))
    k = c["radius"]
    r["smooth"] = [float(np.mean(y[max(0, i - k):i + k + 1])) for i in range(len(y))]
    left = int(np.searchsorted(x, c["crop0"], "left"))
    right = int(left + 1 + np.searchsorted(x[left + 1:], c["crop1"], "left"))
    r["crop"] = list(x[left:right])
    out.append(r)
print(json.dumps(out))
)PY";

// numpy's figures of each column from its own samples: rows without a value (null)
// are left out before anything is worked out.
const char* OWN_SAMPLES_SCRIPT = R"PY(
import json, sys
import numpy as np
c = json.load(open(sys.argv[1]))
x = np.array(c["x"], float)
out = []
for col in c["columns"]:
    y = np.array([np.nan if v is None else v for v in col], float)
    keep = ~np.isnan(y)
    xs, ys = x[keep], y[keep]
    r = {"interp": list(np.interp(c["X"], xs, ys)), "integral": [], "lin": [], "quad": [], "slope": []}
    for x1, x2 in c["spans"]:
        inner = (xs > x1) & (xs < x2)
        px = np.concatenate(([x1], xs[inner], [x2]))
        py = np.concatenate(([np.interp(x1, xs, ys)], ys[inner], [np.interp(x2, xs, ys)]))
        r["integral"].append(np.trapz(py, px))
        r["lin"].append(list(np.polyfit(px, py, 1)))
        r["quad"].append(list(np.polyfit(px, py, 2)))
    for X in c["S"]:
        i0 = np.searchsorted(xs, X, "left") - 1
        i2 = np.searchsorted(xs, X, "right")
        qx = np.array([xs[i0], X, xs[i2]])
        qy = np.array([ys[i0], np.interp(X, xs, ys), ys[i2]])
        r["slope"].append(np.polyfit(qx - X, qy, 2)[1])
    out.append(r)
print(json.dumps(out))
)PY";

} // namespace

// Qt Test pairs each slot with the slot of the same name plus _data and runs it once for each row.
// A slot builds its own ExpData, so no experiment carries over from row to row. The two tests
// against numpy write their cases to a JSON file, run a script on it through Python and compare
// the results by index, so both sides must keep the same order.
class tst_Analysis : public QObject
{
    Q_OBJECT

private slots:
    // The rows place a zero first, in the middle and before a negative value, so a search that
    // takes 0 for "nothing found yet" would give a wrong extreme in at least one of them.
    void findMinMaxTrueExtremes_data()
    {
        QTest::addColumn<Doubles>("values");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::newRow("negative minimum after a zero") << Doubles{5, 0, 3, -1} << -1.0 << 5.0;
        QTest::newRow("zero first") << Doubles{0, 2} << 0.0 << 2.0;
        QTest::newRow("zero in the middle is the minimum") << Doubles{5, 0, 3} << 0.0 << 5.0;
        QTest::newRow("downloaded 2, 0, 1 touches zero") << Doubles{2, 0, 1} << 0.0 << 2.0;
        QTest::newRow("empty series leaves the outputs") << Doubles{} << 7.0 << 8.0;
    }
    void findMinMaxTrueExtremes()
    {
        QFETCH(Doubles, values);
        // The start values 7 and 8 are what the row with the empty series expects back, so change
        // them only together with that row.
        double lo = 7, hi = 8;
        findMinMax(values, &lo, &hi);
        QCOMPARE(lo, fetched<double>("min"));
        QCOMPARE(hi, fetched<double>("max"));
    }

    void interpolateY_data()
    {
        QTest::addColumn<Doubles>("t");
        QTest::addColumn<Doubles>("v");
        QTest::addColumn<double>("X");
        QTest::addColumn<double>("expected");
        // The stretches have different slopes, 10 and 20, so a result shows which one was used: at
        // 3 the last stretch gives 30 + 20 = 50, at -0.5 the first gives 0 - 5 = -5.
        const Doubles t{0, 1, 2}, v{0, 10, 30};
        QTest::newRow("between samples") << t << v << 0.5 << 5.0;
        QTest::newRow("at a sample") << t << v << 1.0 << 10.0;
        QTest::newRow("at the first sample") << t << v << 0.0 << 0.0;
        QTest::newRow("beyond the last continues the last stretch") << t << v << 3.0 << 50.0;
        QTest::newRow("before the first continues the first stretch") << t << v << -0.5 << -5.0;
        QTest::newRow("one sample gives its value") << Doubles{4} << Doubles{7} << 9.0 << 7.0;
        QTest::newRow("no samples gives 0") << Doubles{} << Doubles{} << 1.0 << 0.0;
        // Only times 0 and 1 have a value here, so the stretch between them is carried on with
        // slope 10 and gives 20 at time 2.
        QTest::newRow("column shorter than the times") << Doubles{0, 1, 2, 3} << Doubles{0, 10} << 2.0 << 20.0;
    }
    void interpolateY()
    {
        QFETCH(Doubles, t);
        QFETCH(Doubles, v);
        QFETCH(double, X);
        ExpData d(nullptr);
        fill(d, t, v);
        QCOMPARE(d.interpolateY(0, X), fetched<double>("expected"));
    }

    // The bisection must find the stretch a scan from the first sample finds, also on
    // repeated times and at every sample time.
    void interpolateYMatchesScan()
    {
        // The fixed seed gives the same data on every run, so a failure can be repeated.
        QRandomGenerator rng(11);
        Doubles t, v;
        double now = 500;
        for (int i = 0; i < 400; ++i) {
            // Indices 5, 42, 79 and so on keep the time of the sample before them, which makes the
            // repeated times. Index 1 and the last index, 399, are not among them, so the two end
            // stretches have a width above 0.
            if (i % 37 != 5)
                now += rng.bounded(1.0);
            t << now;
            v << rng.bounded(100.0) - 50;
        }
        ExpData d(nullptr);
        fill(d, t, v);
        // Starting from a copy of the times puts a probe on every sample time; the random ones
        // then reach up to 10 before the first sample and 10 after the last.
        Doubles probes = t;
        for (int k = 0; k < 2000; ++k)
            probes << t.first() + rng.bounded(t.last() - t.first() + 20.0) - 10;
        const int n = t.size();
        for (double X : probes) {
            int i = 0;
            // The scan stops at the first sample later than X, or at the last one. With times 0,
            // 1, 2 an X of 1 stops at index 2, so a sample time belongs to the stretch that starts
            // there, and an X of 5 also stops at 2.
            while (i < n - 1 && X >= t[i])
                ++i;
            // An X before the first sample stops at index 0, which has no stretch to its left, so
            // the first stretch is used instead.
            i = qMax(i, 1);
            const double want = v[i - 1] + (X - t[i - 1]) / (t[i] - t[i - 1]) * (v[i] - v[i - 1]);
            const double got = d.interpolateY(0, X);
            // The comparison is exact, so even a difference in rounding fails. NaN does not equal
            // itself, hence the separate check for NaN on both sides.
            if (!(got == want || (std::isnan(got) && std::isnan(want))))
                QFAIL(qPrintable(QString("X=%1: %2 instead of %3").arg(X, 0, 'g', 17).arg(got).arg(want)));
        }
    }

    void slopeAtCurvePoint_data()
    {
        QTest::addColumn<double>("x1");
        QTest::addColumn<double>("y1");
        QTest::addColumn<double>("slope");
        // The point lies midway between (1, 1) and (2, 4), where the slope of the parabola through
        // the three is (4 - 1) / (2 - 1) = 3 whatever the height of the middle point.
        QTest::newRow("between samples of x squared") << 1.5 << 2.25 << 3.0;
        // The sample itself is not used as a neighbour: from (1, 1) to (3, 9) the slope is 8 / 2 =
        // 4.
        QTest::newRow("at a sample takes both neighbours") << 2.0 << 4.0 << 4.0;
        // The expected 5 is (9 - 4) / 1 from the last two samples. That line has the height 11.5
        // at 3.5, so the given 12 lies off it and must not change the slope.
        QTest::newRow("past the last sample: the end stretch") << 3.5 << 12.0 << 5.0;
    }
    void slopeAtCurvePoint()
    {
        ExpData d(nullptr);
        fill(d, {0, 1, 2, 3}, {0, 1, 4, 9});
        QFETCH(double, x1);
        QFETCH(double, y1);
        QCOMPARE(d.approximateDeriv(0, x1, y1), fetched<double>("slope"));
    }

    void integralOfConstant()
    {
        ExpData d(nullptr);
        fill(d, {0, 1, 2, 3}, {2, 2, 2, 2});
        // Both limits fall between samples, so the half stretches at the ends count too: 2 * (2.5
        // - 0.5) = 4.
        QCOMPARE(d.integral(0, 0.5, 2.5), 4.0);
    }

    void exactFits_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("degree");
        QTest::addColumn<double>("qa");
        QTest::addColumn<double>("qb");
        QTest::addColumn<double>("qc");
        // The columns qa, qb and qc are the coefficients of x^2, x and 1. For degree 1, qa is 0.
        QTest::newRow("rising line") << 0.0 << 1 << 0.0 << 3.0 << 1.0;
        // The correlation of a falling line is -1, so the expected 1 means that r is given without
        // its sign.
        QTest::newRow("falling line still has r = 1") << 0.0 << 1 << 0.0 << -3.0 << 1.0;
        QTest::newRow("line at 3000 s") << 3000.0 << 1 << 0.0 << 3.0 << 1.0;
        QTest::newRow("parabola near 0") << 0.0 << 2 << 2.0 << 3.0 << 1.0;
        QTest::newRow("parabola at 1000 s") << 1000.0 << 2 << 2.0 << 3.0 << 1.0;
        QTest::newRow("parabola at 3000 s") << 3000.0 << 2 << 2.0 << 3.0 << 1.0;
    }
    void exactFits()
    {
        QFETCH(double, offset);
        QFETCH(int, degree);
        QFETCH(double, qa);
        QFETCH(double, qb);
        QFETCH(double, qc);
        const Doubles t = range(offset, 0.1, 30);
        Doubles v;
        for (double x : t)
            v << (qa * x + qb) * x + qc;
        ExpData d(nullptr);
        fill(d, t, v, 0.1);
        // None of the rows expects -1, so an output that regression leaves unwritten is noticed.
        double a = -1, b = -1, c = -1, r = -1;
        d.regression(degree, 0, t.first(), t.last(), &a, &b, &c, &r);
        // The coefficients of x^2 and x are judged against the terms they cancel with.
        const double m = offset;
        // With scale 0 the lines need an a of exactly 0, and the parabolas an a within 1e-9 of its
        // own size.
        QNEAR(a, qa, 0);
        QNEAR(b, qb, std::fabs(2 * qa * m));
        // For the parabola at 3000 s the terms are 2 * 3000^2 and 3 * 3000, together 18009000, so
        // c may be off by about 0.018 although it is only 1.
        QNEAR(c, qc, std::fabs(qa * m * m) + std::fabs(qb * m));
        QNEAR(r, 1.0, 1);
    }

    void smoothing_data()
    {
        QTest::addColumn<int>("kernel");
        QTest::addColumn<Doubles>("expected");
        // The ends average only the samples that exist: (0 + 3) / 2 = 1.5 at the start and (6 + 0)
        // / 2 = 3 at the end.
        QTest::newRow("width 3 averages fewer at the ends") << 3 << Doubles{1.5, 3, 3, 3};
        QTest::newRow("width 1 keeps the values") << 1 << Doubles{0, 3, 6, 0};
        // The first value averages 0, 3 and 6 to 3; the second has all four samples in reach and
        // gives 9 / 4 = 2.25.
        QTest::newRow("width 5") << 5 << Doubles{3, 2.25, 2.25, 3};
    }
    void smoothing()
    {
        QFETCH(int, kernel);
        ExpData d(nullptr);
        fill(d, {0, 1, 2, 3}, {0, 3, 6, 0});
        d.smoothKernel = kernel;
        // Adding the data may itself have set the flag, so it is cleared first; the check below
        // then tells about smoothCurve alone.
        d.setNeedSave(false);
        d.smoothCurve();
        QCOMPARE(d.getYNoConv(0), fetched<Doubles>("expected"));
        QCOMPARE(d.getSens(0)->name, QString("v (smooth)"));
        QCOMPARE(d.maxY[0], 6.0); // extremes stay
        QVERIFY(!d.isNeedSave());
        d.smoothCurve();
        QCOMPARE(d.getSens(0)->name, QString("v (smooth) (smooth)"));
    }

    void derivativeColumn_data()
    {
        QTest::addColumn<int>("ID");
        QTest::addColumn<bool>("fahrenheit");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("scale"); // of the shown unit against the stored one
        QTest::newRow("distance becomes speed") << int(SENSOR_DISTANCE) << false << "Speed" << 1.0;
        QTest::newRow("voltage over time") << int(SENSOR_VOLTAGE) << false << "Voltage/time" << 1.0;
        // A rate is built from differences, so only the factor 1.8 between the degrees counts and
        // the offset of 32 drops out.
        QTest::newRow("Fahrenheit column gives degrees F per second")
            << int(SENSOR_AMB_TEMP) << true << "Amb. Temperature/time" << 1.8;
    }
    void derivativeColumn()
    {
        QFETCH(int, ID);
        QFETCH(bool, fahrenheit);
        QFETCH(double, scale);
        ExpData d(nullptr);
        d.setDataNew(1, {0, 0.5, 1, 1.5}, 0.5);
        // The unit setting is shared by the whole program, so it is changed only while the column
        // is added and then put back for the other tests. The derivative is therefore taken under
        // Celsius, and the Fahrenheit row must still come out in the unit of its column.
        ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, !fahrenheit);
        d.addSensorData(0, ID, {0, 1, 4, 9}, -1);
        ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, true);
        d.setSelectedSensor(0);
        d.setNeedSave(false);
        d.addSpecialCurve(CURVE_DERIV);
        QCOMPARE(d.getNSens(), 2);
        const Doubles deriv = d.getYNoConv(1);
        // The differences 1, 3 and 5 over the step 0.5 give 2, 6 and 10. The first sample has no
        // predecessor and repeats the 2, which keeps the column as long as the times.
        const Doubles want{2, 2, 6, 10};
        for (int i = 0; i < 4; ++i)
            QVERIFY(qFuzzyCompare(deriv[i], want[i] * scale));
        const Sensor* s = d.getSens(1);
        QCOMPARE(s->ID, int(SENSOR_SPECIAL));
        QCOMPARE(s->specialType, CURVE_DERIV);
        QCOMPARE(s->specialOriginIndex, 0);
        QCOMPARE(s->name, fetched<QString>("name"));
        QCOMPARE(s->unitName, d.getSens(0)->unitName + "/s");
        // The values already carry the factor of the shown unit, so a conversion on display would
        // apply it a second time.
        QVERIFY(!s->needAltUnit() || s->convertToAltUnit(5) == 5); // shown as stored
        QVERIFY(qFuzzyCompare(s->min, 2 * scale));
        QVERIFY(qFuzzyCompare(s->max, 10 * scale));
        // The view leaves a tenth of the range free on both sides: 2 - 0.1 * 8 = 1.2 and 10 + 0.1
        // * 8 = 10.8.
        QVERIFY(qFuzzyCompare(s->minView, 1.2 * scale));
        QVERIFY(qFuzzyCompare(s->maxView, 10.8 * scale));
        QCOMPARE(d.getLeftPad(1), 0);
        QCOMPARE(d.curveModeHint[1], -1);
        QCOMPARE(d.getSelectedSensor(), 0);
        QVERIFY(!d.isNeedSave());
    }

    void crop_data()
    {
        QTest::addColumn<double>("x0");
        QTest::addColumn<double>("x1");
        QTest::addColumn<Doubles>("kept");
        // The start of the window is inclusive and its end exclusive: 1 is kept and 4 is not.
        QTest::newRow("inner window") << 1.0 << 4.0 << Doubles{1, 2, 3};
        // No sample lies inside 1.2 to 1.4, so the first one at or after the start is kept. This
        // row and those wholly outside the times show that a crop leaves at least one sample.
        QTest::newRow("window between two samples keeps the next") << 1.2 << 1.4 << Doubles{2};
        QTest::newRow("window past the last time keeps the last sample") << 7.0 << 9.0 << Doubles{5};
        QTest::newRow("window reaching past the end") << 3.5 << 9.0 << Doubles{4, 5};
        QTest::newRow("window before the first time") << -3.0 << -1.0 << Doubles{0};
    }
    void crop()
    {
        QFETCH(double, x0);
        QFETCH(double, x1);
        QFETCH(Doubles, kept);
        ExpData d(nullptr);
        d.setDataNew(2, {0, 1, 2, 3, 4, 5}, 1);
        // Each value is its time plus 10, so the expected column can be worked out from the kept
        // times alone and shows whether values and times were cut at the same rows.
        d.addSpecialSensorData("a", "u", 0, {10, 11, 12, 13, 14, 15});
        d.addSpecialSensorData("b", "u", 1, {20, 21}); // shorter than the times
        d.setNeedSave(false);
        d.doCrop(x0, x1);
        QVERIFY(d.isNeedSave());
        QCOMPARE(d.getX(), kept);
        Doubles col0;
        for (double t : kept)
            col0 << 10 + t;
        QCOMPARE(d.getYNoConv(0), col0);
        // The second column has values for times 0 and 1 only, so windows that start later reach
        // past its end. It must not end up longer than the times.
        QVERIFY(d.getYSize(1) <= d.getXSize());
        QCOMPARE(d.boundingRect().left(), kept.first());
        QCOMPARE(d.boundingRect().right(), kept.last());
    }

    void photoSpeed_data()
    {
        QTest::addColumn<int>("ID");
        QTest::addColumn<Doubles>("v");
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("midTime");
        QTest::addColumn<double>("delT");
        // Samples 3 to 6 are blocked, so the card enters at 0.03 s and is gone at 0.07 s. That
        // gives 0.04 s, the speed 0.05 / 0.04 = 1.25 and the middle time 0.05.
        QTest::newRow("card passes") << int(ORVANTA_PHOTOGATE) << Doubles{0, 0, 0, 5, 5, 5, 5, 0} << 1.25
                                     << 0.05 << 0.04;
        // The gate has no change from open to blocked here, so there is no entry time. Speed and
        // middle time are expected as 0, while the -1 for delT is the start value set in the test,
        // which must stay untouched.
        QTest::newRow("starts blocked gives 0") << int(ORVANTA_PHOTOGATE) << Doubles{5, 5, 0} << 0.0 << 0.0
                                                << -1.0;
        QTest::newRow("never blocked gives 0") << int(ORVANTA_PHOTOGATE_HEART) << Doubles{0, 0, 0, 0} << 0.0
                                               << 0.0 << -1.0;
        QTest::newRow("not a photogate gives 0") << int(SENSOR_VOLTAGE) << Doubles{0, 5, 0} << 0.0 << 0.0
                                                 << -1.0;
    }
    void photoSpeed()
    {
        QFETCH(int, ID);
        QFETCH(Doubles, v);
        QFETCH(double, delT);
        FakeLogger logger;
        ExpData d(&logger);
        d.setDataNew(1, range(0, 0.01, v.size()), 0.01);
        d.addSensorData(0, ID, v, -1);
        double speed = -1, mid = -1, dT = -1, width = -1;
        d.photoSpeed(0, &speed, &mid, &dT, &width);
        // qFuzzyCompare cannot compare against 0 in a useful way, so 1 is added to both sides. For
        // an untouched -1 both sides become exactly 0, which it accepts.
        QVERIFY(qFuzzyCompare(1 + speed, 1 + fetched<double>("speed")));
        QVERIFY(qFuzzyCompare(1 + mid, 1 + fetched<double>("midTime")));
        QVERIFY(qFuzzyCompare(1 + dT, 1 + delT));
        QCOMPARE(width, delT < 0 ? -1.0 : 0.05);
    }

    void photoAccel_data()
    {
        QTest::addColumn<Doubles>("gate2");
        QTest::addColumn<double>("accel");
        QTest::addColumn<double>("delV");
        QTest::addColumn<double>("midTime");
        QTest::addColumn<double>("deltaT");
        Doubles g2(60, 0.0);
        // The second gate is blocked from 0.50 s to 0.52 s: speed 0.05 / 0.02 = 2.5 at 0.51 s. The
        // first gives 1.25 at 0.05 s, so the speed rises by 1.25 in 0.46 s, and the middle of the
        // two times is 0.28 s.
        g2[50] = g2[51] = 5;
        QTest::newRow("two gates") << g2 << 1.25 / 0.46 << 1.25 << 0.28 << 0.46;
        // Without a second passage all four outputs are expected as 0, not as the -1 they start
        // with.
        QTest::newRow("second gate never blocked") << Doubles(60, 0.0) << 0.0 << 0.0 << 0.0 << 0.0;
    }
    void photoAccel()
    {
        QFETCH(Doubles, gate2);
        Doubles g1(60, 0.0);
        for (int i = 3; i < 7; ++i)
            g1[i] = 5;
        FakeLogger logger;
        ExpData d(&logger);
        d.setDataNew(2, range(0, 0.01, 60), 0.01);
        d.addSensorData(0, ORVANTA_PHOTOGATE, g1, -1);
        d.addSensorData(1, ORVANTA_PHOTOGATE, gate2, -1);
        double accel = -1, delV = -1, mid = -1, deltaT = -1;
        d.photoAccel(0, 1, &accel, &delV, &mid, &deltaT);
        QVERIFY(qFuzzyCompare(1 + accel, 1 + fetched<double>("accel")));
        QVERIFY(qFuzzyCompare(1 + delV, 1 + fetched<double>("delV")));
        QVERIFY(qFuzzyCompare(1 + mid, 1 + fetched<double>("midTime")));
        QVERIFY(qFuzzyCompare(1 + deltaT, 1 + fetched<double>("deltaT")));
    }

    // XY fits take the samples between those nearest the two markers; a constant column
    // has no range to scale distances by and must still give a fit over them.
    void regressionXY_data()
    {
        QTest::addColumn<Doubles>("xs");
        QTest::addColumn<Doubles>("ys");
        QTest::addColumn<int>("marker1");
        QTest::addColumn<int>("marker2");
        QTest::addColumn<double>("slope");
        QTest::addColumn<double>("intercept");
        const Doubles u{0, 1, 2, 3, 4};
        // The markers are sample indices; the test turns them into the coordinates of those
        // points, which is what regressionXY takes.
        QTest::newRow("line y = 2u + 1") << u << Doubles{1, 3, 5, 7, 9} << 1 << 3 << 2.0 << 1.0;
        QTest::newRow("constant column") << u << Doubles{5, 5, 5, 5, 5} << 1 << 3 << 0.0 << 5.0;
        // Points (1,1) (1,1) (4) (3,9) (3,9): slope 4, intercept -3.2; the whole parabola
        // would give another line.
        QTest::newRow("only the stretch between the markers") << u << Doubles{0, 1, 4, 9, 16} << 1 << 3 << 4.0
                                                              << -3.2;
        QTest::newRow("markers in reverse order") << u << Doubles{0, 1, 4, 9, 16} << 3 << 1 << 4.0 << -3.2;
    }
    void regressionXY()
    {
        QFETCH(Doubles, xs);
        QFETCH(Doubles, ys);
        QFETCH(int, marker1);
        QFETCH(int, marker2);
        ExpData d(nullptr);
        d.setDataNew(2, range(0, 1, xs.size()), 1);
        d.addSpecialSensorData("u", "", 0, xs);
        d.addSpecialSensorData("v", "", 1, ys);
        // Makes column 0 the horizontal axis, so the fit runs over its values and not over the
        // times.
        d.setXYIndex(0);
        double a = -1, b = -1, c = -1, r = -1;
        d.regressionXY(1, 1, xs[marker1], xs[marker2], ys[marker1], ys[marker2], &a, &b, &c, &r);
        QCOMPARE(a, 0.0);
        QVERIFY(qFuzzyCompare(1 + b, 1 + fetched<double>("slope")));
        // In the marker rows this check decides: a fit over all five points of the parabola has
        // the slope 4 as well, but the intercept 6 - 4 * 2 = -2.
        QVERIFY(qFuzzyCompare(1 + c, 1 + fetched<double>("intercept")));
    }

    // A combined experiment whose loggers lost different frames, saved, then opened as a
    // logger's experiment (the file named on the command line goes to slot 0's) and as
    // the combined one (Open): either way every figure of a column comes from its own
    // samples, passing over its rows without a value, as numpy gives them from those
    // samples alone.
    void rowsWithoutValuePassedOverInEverySlot_data()
    {
        QTest::addColumn<bool>("combined");
        QTest::newRow("opened as slot 0's experiment") << false;
        QTest::newRow("opened as the combined experiment") << true;
    }
    void rowsWithoutValuePassedOverInEverySlot()
    {
        QFETCH(bool, combined);
        const double none = qQNaN();
        const Doubles times{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
        // The columns follow 10 + 10 t, 20 + 10 t and 15 + 10 t, with gaps in different rows. The
        // first and last rows are filled in all three, so no figure between 0 and 0.7 needs a
        // value from outside the samples, where np.interp would hold the end value and not
        // continue the line.
        const QVector<Doubles> columns{{10, 11, 12, none, 14, 15, 16, 17},
                                       {20, none, 22, 23, 24, none, 26, 27},
                                       {15, none, 17, none, 19, none, 21, 22}};
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath("class.xml");
        {
            ExpData saved;
            saved.setDataNew(columns.size(), times, 0.1);
            for (int k = 0; k < columns.size(); ++k)
                saved.addSensorData(k, SENSOR_HUMIDITY, columns[k], -1);
            QString error;
            QVERIFY2(ReadWrite::write(file, "class", &saved, {}, {}, {}, "Line", &error), qPrintable(error));
        }
        // The constructor without arguments makes the combined kind and the one given a null
        // logger makes a logger's experiment; isClassData is checked against this below.
        std::unique_ptr<ExpData> d(combined ? new ExpData() : new ExpData(nullptr));
        QString error;
        QVERIFY2(!ReadWrite::read(file, d.get(), nullptr, &error).isEmpty(), qPrintable(error));
        QCOMPARE(d->isClassData(), combined);
        QCOMPARE(d->getNSens(), columns.size());
        // The gap must come back from the file as NaN and not as 0, or the figures below would
        // count it as a sample.
        QVERIFY(qIsNaN(d->getYNoConvAt(1, 1)));

        // The times 0.1, 0.3 and 0.5 are rows where at least one column has a gap, so the value
        // there has to come from the neighbours on either side.
        const Doubles X{0, 0.05, 0.1, 0.3, 0.35, 0.5, 0.62, 0.7};
        const Doubles S{0.1, 0.3, 0.35, 0.5, 0.55}; // slopes: samples on both sides
        const QVector<QPair<double, double>> spans{{0, 0.7}, {0.05, 0.55}, {0.12, 0.62}};
        QJsonArray jsonColumns;
        for (const Doubles& c : columns) {
            QJsonArray a;
            // A gap travels as null, which the script reads as None and turns back into NaN before
            // it leaves the row out.
            for (double v : c)
                a << (qIsNaN(v) ? QJsonValue() : QJsonValue(v));
            jsonColumns << a;
        }
        QJsonArray jsonSpans;
        for (const auto& sp : spans)
            jsonSpans << QJsonArray{sp.first, sp.second};
        QFile cases(dir.filePath("cases.json"));
        QVERIFY(cases.open(QIODevice::WriteOnly));
        cases.write(QJsonDocument(QJsonObject{{"x", toJson(times)}, {"columns", jsonColumns}, {"X", toJson(X)},
                                              {"S", toJson(S)}, {"spans", jsonSpans}})
                        .toJson(QJsonDocument::Compact));
        // Closing writes out what is still buffered, so Python reads the whole file.
        cases.close();
        QByteArray out, err;
        QCOMPARE(TestSupport::runPython(OWN_SAMPLES_SCRIPT, {cases.fileName()}, &out, &err), 0);
        const QJsonArray ref = QJsonDocument::fromJson(out).array();
        // Output that is not valid JSON gives an empty array, so this stops the test before the
        // results are indexed.
        QCOMPARE(ref.size(), columns.size());

        for (int k = 0; k < columns.size(); ++k) {
            const QJsonObject r = ref[k].toObject();
            const Doubles interp = fromJson(r["interp"]);
            for (int i = 0; i < X.size(); ++i)
                QNEAR(d->interpolateY(k, X[i]), interp[i], 30);
            const Doubles slope = fromJson(r["slope"]);
            for (int i = 0; i < S.size(); ++i)
                QNEAR(d->approximateDeriv(k, S[i], d->interpolateY(k, S[i])), slope[i], 100);
            const Doubles integral = fromJson(r["integral"]);
            const QJsonArray lin = r["lin"].toArray();
            const QJsonArray quad = r["quad"].toArray();
            for (int i = 0; i < spans.size(); ++i) {
                const double x1 = spans[i].first, x2 = spans[i].second;
                QNEAR(d->integral(k, x1, x2), integral[i], 30);
                double a, b, c, rr;
                d->regression(1, k, x1, x2, &a, &b, &c, &rr);
                const Doubles l = fromJson(lin[i]);
                QNEAR(b, l[0], 100);
                QNEAR(c, l[1], 30);
                // The samples lie on a straight line, so r is 1 up to rounding, which may carry it
                // slightly above 1.
                QVERIFY(rr > 0 && rr <= 1 + 1e-12);
                d->regression(2, k, x1, x2, &a, &b, &c, &rr);
                const Doubles q = fromJson(quad[i]);
                QNEAR(a, q[0], 1000);
                QNEAR(b, q[1], 1000);
                QNEAR(c, q[2], 30);
            }
        }
        // The figures a teacher reads off the second logger's line 20 + 10 t.
        double a, b, c, rr;
        d->regression(1, 1, 0, 0.7, &a, &b, &c, &rr);
        QNEAR(d->interpolateY(1, 0.1), 21.0, 30);
        // The area under 20 + 10 t from 0 to 0.7 is 14 + 2.45 = 16.45, although two of the rows in
        // between have no value.
        QNEAR(d->integral(1, 0, 0.7), 16.45, 30);
        QNEAR(b, 10.0, 100);

        // Over the first logger's values (XY mode) the rows where both have a value lie
        // on v = u + 10; the others are no points of the curve.
        d->setXYIndex(0);
        // Rows 0, 2, 4, 6 and 7 have both values, from (10, 20) to (17, 27), and the markers sit
        // on the first and last of them.
        d->regressionXY(1, 1, 10, 17, 20, 27, &a, &b, &c, &rr);
        QNEAR(b, 1.0, 1);
        QNEAR(c, 10.0, 30);
        QNEAR(rr, 1.0, 1);
    }

    // Random experiments, near 0 and far from it, against numpy.
    void againstNumpy_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("kernel");
        // The kernel widths are all odd, so the window reaches equally far to both sides; the
        // script gets that reach as (kernel - 1) / 2, for example 4 for width 9.
        QTest::newRow("near 0, 10/s") << 0.0 << 0.1 << 300 << 3;
        QTest::newRow("1000 s, 1/s") << 1000.0 << 1.0 << 200 << 5;
        QTest::newRow("3000 s, 100/s") << 3000.0 << 0.01 << 2000 << 7;
        QTest::newRow("one day in, 1/min") << 86400.0 << 60.0 << 120 << 3;
        QTest::newRow("1e6 s, 25/s") << 1e6 << 0.04 << 500 << 9;
    }
    void againstNumpy()
    {
        QFETCH(double, offset);
        QFETCH(double, step);
        QFETCH(int, count);
        QFETCH(int, kernel);
        // The seed comes from the row's own figures, so a row keeps its data when others are added
        // or run alone.
        QRandomGenerator rng(quint32(count * 7 + kernel));

        struct Case
        {
            Doubles t, v, X;
            double x1, x2, c0, c1;
        };
        QVector<Case> cases;
        QJsonArray json;
        // The four cases share one file, so Python starts only once per row.
        for (int k = 0; k < 4; ++k) {
            Case c;
            // Irregular spacing, a curved trend and noise.
            double now = offset;
            const double qa = rng.bounded(2.0) - 1, qb = rng.bounded(10.0) - 5;
            for (int i = 0; i < count; ++i) {
                // The factor lies between 0.5 and 1.5, so the times rise strictly and keep the
                // nominal step on average.
                now += step * (0.5 + rng.bounded(1.0));
                c.t << now;
                // u runs from about 0 to about 1 whatever the offset and step, so the values have
                // the same size in all rows and one vmax serves them all.
                const double u = (now - offset) / (count * step);
                c.v << 20 + qa * 30 * u * u + qb * u + rng.bounded(2.0) - 1;
            }
            const double span = c.t.last() - c.t.first();
            // The start lies in the first 5 to 35 percent of the span and the end between 60 and
            // 95 percent, so the range is inside the data, in the right order and at least a
            // quarter of the span long.
            c.x1 = c.t.first() + span * (0.05 + rng.bounded(0.3));
            c.x2 = c.t.first() + span * (0.6 + rng.bounded(0.35));
            c.c0 = c.t.first() + span * rng.bounded(0.5);
            c.c1 = c.c0 + span * rng.bounded(0.5);
            // The probes stay between the second and the last but one sample, because the script's
            // slope needs a sample on each side of X.
            for (int i = 0; i < 50; ++i)
                c.X << c.t[1] + (c.t[count - 2] - c.t[1]) * rng.bounded(1.0);
            c.X << c.t[10]; // a sample time exactly
            cases << c;
            // dt is the nominal step: both sides divide the derivative by it and not by the uneven
            // distances between the times.
            json << QJsonObject{{"x", toJson(c.t)},   {"y", toJson(c.v)},        {"x1", c.x1},
                                {"x2", c.x2},         {"X", toJson(c.X)},        {"dt", step},
                                {"radius", (kernel - 1) / 2}, {"crop0", c.c0}, {"crop1", c.c1}};
        }

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile f(dir.filePath("cases.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(json).toJson(QJsonDocument::Compact));
        f.close();
        QByteArray out, err;
        QCOMPARE(TestSupport::runPython(NUMPY_SCRIPT, {f.fileName()}, &out, &err), 0);
        const QJsonArray ref = QJsonDocument::fromJson(out).array();
        QCOMPARE(ref.size(), cases.size());

        for (int k = 0; k < cases.size(); ++k) {
            const Case& c = cases[k];
            const QJsonObject r = ref[k].toObject();
            ExpData d(nullptr);
            fill(d, c.t, c.v, step);
            const double vmax = 60; // the values' size, for results that lie near 0
            const double m = (c.x1 + c.x2) / 2;

            double a, b, cc, rr;
            const Doubles lin = fromJson(r["lin"]);
            d.regression(1, 0, c.x1, c.x2, &a, &b, &cc, &rr);
            QCOMPARE(a, 0.0);
            // The slope is judged against the steepest change the values could make over the
            // fitted range.
            QNEAR(b, lin[0], vmax / (c.x2 - c.x1));
            // The intercept is the mean height less slope times m, so far from 0 it is the small
            // difference of large terms and its tolerance grows with them.
            QNEAR(cc, lin[1], std::fabs(lin[0] * m) + vmax);
            QNEAR(rr, lin[2], 1);

            const Doubles quad = fromJson(r["quad"]);
            d.regression(2, 0, c.x1, c.x2, &a, &b, &cc, &rr);
            QNEAR(a, quad[0], 0);
            QNEAR(b, quad[1], std::fabs(2 * quad[0] * m));
            QNEAR(cc, quad[2], std::fabs(quad[0] * m * m) + std::fabs(quad[1] * m) + vmax);
            QNEAR(rr, quad[3], 1);
            // This takes in only the rows at 0 and 1000 s; further out the powers of x differ too
            // much in size for the raw fit, and even here the tolerance is wider, 1e-7.
            if (offset <= 1000) {
                // Near 0 numpy's fit in raw powers of x is itself a fair reference.
                const Doubles raw = fromJson(r["rawquad"]);
                QVERIFY(near(a, raw[0], 0, 1e-7));
            }

            QNEAR(d.integral(0, c.x1, c.x2), r["integral"].toDouble(), vmax * (c.x2 - c.x1));

            const Doubles interp = fromJson(r["interp"]);
            const Doubles slope = fromJson(r["slope"]);
            for (int i = 0; i < c.X.size(); ++i) {
                const double yi = d.interpolateY(0, c.X[i]);
                QNEAR(yi, interp[i], vmax);
                // A slope divides by small distances in time, which enlarges rounding errors, so
                // the tolerance is ten times the usual one.
                QVERIFY(near(d.approximateDeriv(0, c.X[i], yi), slope[i], vmax / step, 1e-8));
            }

            const Doubles deriv = fromJson(r["deriv"]);
            const Doubles smooth = fromJson(r["smooth"]);
            const Doubles crop = fromJson(r["crop"]);

            // The order of the next three steps matters, as the script works out each result from
            // the original data. The derivative goes to a new column 1 and leaves column 0 as it
            // was, smoothing then replaces the values of column 0, and the crop comes last because
            // it removes rows that the loops up to count still read.
            d.addSpecialCurve(CURVE_DERIV);
            for (int i = 0; i < count; ++i)
                QNEAR(d.getYNoConvAt(1, i), deriv[i], vmax / step);

            d.smoothKernel = kernel;
            d.smoothCurve();
            for (int i = 0; i < count; ++i)
                QNEAR(d.getYNoConvAt(0, i), smooth[i], vmax);

            // Only the times are compared, and smoothing leaves those alone, so the smoothed
            // column does not disturb the check.
            d.doCrop(c.c0, c.c1);
            QCOMPARE(d.getX(), crop);
        }
    }
};

// This main sets up an application object without a GUI, so the tests run without a display. The
// moc file is included below because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_GUILESS_MAIN(tst_Analysis)
#include "tst_analysis.moc"
