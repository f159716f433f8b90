// Per-sensor y scales: how each column's window follows its data and its own sensor,
// how ranges are shared, and how the zoom moves every window by the same fractions.

#include "expdata.h"
#include "quadrixtypes.h"
#include "scalemanager.h"
#include "sensor.h"

#include <qwt_scale_map.h>

#include <QtTest>

namespace {

// A stored experiment: one column per (ID, values) pair, one sample a second.
ExpData* makeData(const QVector<int>& ids, const QVector<QVector<double>>& cols)
{
    auto* d = new ExpData(nullptr);
    // The first column sets the row count, so all columns passed in should have the same length.
    const int n = cols.isEmpty() ? 0 : cols.first().size();
    QVector<double> t(n);
    for (int i = 0; i < n; ++i)
        t[i] = i;
    // The time vector and column count go in before any sensor data. Timestamps are 0, 1, 2 and so
    // on, matching the 1.0 step.
    d->setDataNew(ids.size(), t, 1.0);
    for (int c = 0; c < ids.size(); ++c)
        d->addSensorData(c, ids.at(c), cols.at(c), -1);
    // The object has no parent, so the caller owns it. The tests hold it in a QScopedPointer,
    // which also frees it when a failed check returns early.
    return d;
}

// Both ends are included: with the default 50 points, index 0 gives from and index 49 gives to. n
// must be at least 2, because the step divides by n - 1.
QVector<double> ramp(double from, double to, int n = 50)
{
    QVector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = from + (to - from) * i / (n - 1);
    return v;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with the _data suffix supplies the rows for
// the slot it is named after.
class TestScales : public QObject
{
    Q_OBJECT

private slots:
    void oneScaleRange_data();
    void oneScaleRange();
    void userScaleHoldsUntilRecalculated();
    void eachColumnUsesItsOwnSensorRange();
    void temperatureScalesAreUnified();
    void singleTemperatureKeepsItsOwn();
    void repeatedRunSharesRanges();
    void photogateScale();
    void outOfRangeIndexGivesUnitWindow();
    void zoomAppliesSameFractions();
    void zoomOnUserScaleShowsExactlyTheBand_data();
    void zoomOnUserScaleShowsExactlyTheBand();
    void fixScaleYMapsColumnWindow();
};

void TestScales::oneScaleRange_data()
{
    // The values in each row below must follow this column order, and the names and types must
    // match the QFETCH calls in oneScaleRange.
    QTest::addColumn<double>("dataMin");
    QTest::addColumn<double>("dataMax");
    QTest::addColumn<double>("sensRange");
    QTest::addColumn<double>("minLimit");
    QTest::addColumn<double>("fullMin");
    QTest::addColumn<double>("fullMax");

    // Flat data gets a window of a tenth of the sensor range, centred on the value: 100 / 10 = 10,
    // so 20 - 5 to 20 + 5.
    QTest::newRow("flat 20 with range 100 sits in a 10 window") << 20.0 << 20.0 << 100.0 << 0.0 << 15.0 << 25.0;
    QTest::newRow("flat 20 with range 40 sits in a 4 window") << 20.0 << 20.0 << 40.0 << 0.0 << 18.0 << 22.0;
    // The padding is 10% of the data span, here 5. The bottom would be -5 but is raised to the
    // limit 0.
    QTest::newRow("0..50 gets 10% above, the limit below") << 0.0 << 50.0 << 1000.0 << 0.0 << 0.0 << 55.0;
    // The centred window would be -4..6. Only the bottom is moved to the limit, so the height
    // shrinks to 6 instead of the window sliding up.
    QTest::newRow("flat 1 rises to the limit, top stays mid+5") << 1.0 << 1.0 << 100.0 << 0.0 << 0.0 << 6.0;
    QTest::newRow("10..20 gets 10% padding both sides") << 10.0 << 20.0 << 100.0 << -50.0 << 9.0 << 21.0;
    // The centred window would be -10..0, and raising its bottom to 0 would leave no height, so a
    // top of 5 is expected.
    QTest::newRow("flat data below the limit gets a window above the limit") << -5.0 << -5.0 << 100.0 << 0.0 << 0.0 << 5.0;
    // A tenth of a zero range is zero, which would collapse the window to 5..5. The expected
    // height of 1 keeps later divisions by the height valid.
    QTest::newRow("flat column of a sensor without range keeps a height") << 5.0 << 5.0 << 0.0 << 0.0 << 5.0 << 6.0;
}

void TestScales::oneScaleRange()
{
    QFETCH(double, dataMin);
    QFETCH(double, dataMax);
    QFETCH(double, sensRange);
    QFETCH(double, minLimit);
    QFETCH(double, fullMin);
    QFETCH(double, fullMax);
    oneScale s(dataMin, dataMax, sensRange, minLimit, 10, "g", "s");
    QCOMPARE(s.scaleFullMin, fullMin);
    QCOMPARE(s.scaleFullMax, fullMax);
    // Without a zoom, the visible window equals the full one.
    QCOMPARE(s.scaleZoomMin, fullMin);
    QCOMPARE(s.scaleZoomMax, fullMax);
    QVERIFY(!s.isUserScale());
}

void TestScales::userScaleHoldsUntilRecalculated()
{
    oneScale s(0, 50, 1000, 0, 10, "", "");
    s.setUserScales(-3, 3, false);
    // The new data 100..200 must not move the fixed window, but the scale still has to remember it
    // for the recalculation below.
    s.updateScale(100, 200, 0, 1);
    QCOMPARE(s.scaleFullMin, -3.0);
    QCOMPARE(s.scaleZoomMax, 3.0);
    s.calcScales();
    QVERIFY(!s.isUserScale());
    // 100..200 padded by 10% of its span of 100, which shows that the data from updateScale was
    // used and not the original 0..50.
    QCOMPARE(s.scaleFullMin, 90.0);
    QCOMPARE(s.scaleFullMax, 210.0);

    oneScale c(0, 50, 1000, 0, 10, "", "");
    c.setUserScales(1, 2, true);
    QVERIFY2(!c.isUserScale(), "a class view range is not a user range");
}

void TestScales::eachColumnUsesItsOwnSensorRange()
{
    // The barometer (500..1150 mB) is the selected sensor; the temperature column must
    // still get a window around its own 20..27 degrees.
    QScopedPointer<ExpData> d(makeData({ SENSOR_AMB_TEMP, SENSOR_BAROMETER }, { ramp(20, 27), ramp(990, 1010) }));
    d->setSelectedSensor(1);
    scaleManager m;
    m.setScales(d.data(), false);
    QCOMPARE(m.count(), 2);
    const oneScale* t = m.scales.at(0);
    QVERIFY2(t->scaleFullMin < 20 && t->scaleFullMax > 27,
             qPrintable(QString("temperature window %1..%2").arg(t->scaleFullMin).arg(t->scaleFullMax)));
    // Padding 20..27 by 10% gives about 19.3..27.7, a height of 8.4, so 15 leaves slack yet
    // rejects a window stretched towards the barometer's values.
    QVERIFY(t->scaleFullMax - t->scaleFullMin < 15);
    const oneScale* b = m.scales.at(1);
    QVERIFY(b->scaleFullMin >= 500 && b->scaleFullMin < 990 && b->scaleFullMax > 1010);
}

void TestScales::temperatureScalesAreUnified()
{
    // Ambient (-10..50) and external (-20..125) temperature columns.
    QScopedPointer<ExpData> d(makeData({ SENSOR_AMB_TEMP, SENSOR_EXT_TEMP, SENSOR_PH },
                                       { ramp(18, 22), ramp(30, 40), ramp(4, 9) }));
    scaleManager m;
    m.setScales(d.data(), false);
    // Reference scales built from the same data and sensor limits: 60 is -10..50 and 145 is
    // -20..125. The test thus checks the merging, not the padding formula.
    const oneScale a(18, 22, 60, -10, 10, "", "");
    const oneScale b(30, 40, 145, -20, 11, "", "");
    for (int i : { 0, 1 }) {
        QCOMPARE(m.scales.at(i)->scaleFullMin, qMin(a.scaleFullMin, b.scaleFullMin));
        QCOMPARE(m.scales.at(i)->scaleFullMax, qMax(a.scaleFullMax, b.scaleFullMax));
    }
    // The pH column is the control: it must stay out of the shared temperature range.
    const oneScale ph(4, 9, 14, 0, 12, "", "");
    QCOMPARE(m.scales.at(2)->scaleFullMin, ph.scaleFullMin);
    QCOMPARE(m.scales.at(2)->scaleFullMax, ph.scaleFullMax);
}

void TestScales::singleTemperatureKeepsItsOwn()
{
    QScopedPointer<ExpData> d(makeData({ SENSOR_AMB_TEMP, SENSOR_PH }, { ramp(18, 22), ramp(4, 9) }));
    scaleManager m;
    m.setScales(d.data(), false);
    const oneScale a(18, 22, 60, -10, 10, "", "");
    QCOMPARE(m.scales.at(0)->scaleFullMin, a.scaleFullMin);
    QCOMPARE(m.scales.at(0)->scaleFullMax, a.scaleFullMax);
}

void TestScales::repeatedRunSharesRanges()
{
    QScopedPointer<ExpData> d(makeData({ SENSOR_PH, SENSOR_BAROMETER, SENSOR_VOLTAGE, SENSOR_PH, SENSOR_BAROMETER, SENSOR_VOLTAGE },
                                       { ramp(4, 5), ramp(990, 1000), ramp(1, 2), ramp(6, 9), ramp(980, 995), ramp(0, 3) }));
    // Columns 0..2 are the first run and 3..5 the second, with the sensors in the same order, so
    // column i pairs with i + 3. This must be set before setScales for the ranges to be shared.
    d->setAppendIndex(3);
    QVERIFY(d->isRepeatMode());
    scaleManager m;
    m.setScales(d.data(), false);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m.scales.at(i)->scaleFullMin, m.scales.at(i + 3)->scaleFullMin);
        QCOMPARE(m.scales.at(i)->scaleFullMax, m.scales.at(i + 3)->scaleFullMax);
    }
    // The shared range must cover both pH runs, 4..5 and 6..9. Equality alone would also pass if
    // both columns took one run's range.
    QVERIFY(m.scales.at(0)->scaleFullMin < 4 && m.scales.at(0)->scaleFullMax > 9);
}

void TestScales::photogateScale()
{
    QScopedPointer<ExpData> d(makeData({ ORVANTA_PHOTOGATE, SENSOR_PH }, { ramp(0, 5), ramp(4, 9) }));
    scaleManager m;
    m.setScales(d.data(), false);
    // The photogate column gets a fixed -1..7 held as a user scale, not a window padded around its
    // 0..5 data.
    QCOMPARE(m.getScaleMin(0), -1.0);
    QCOMPARE(m.getScaleMax(0), 7.0);
    QVERIFY(m.scales.at(0)->isUserScale());
    // Zooming out also drops the user range, so the window is calculated from the data again.
    m.setZoomOut();
    QVERIFY(!m.scales.at(0)->isUserScale());
    QVERIFY(m.getScaleMin(0) != -1.0);
}

void TestScales::outOfRangeIndexGivesUnitWindow()
{
    QScopedPointer<ExpData> d(makeData({ SENSOR_PH, SENSOR_PH, SENSOR_PH }, { ramp(1, 2), ramp(1, 2), ramp(1, 2) }));
    scaleManager m;
    m.setScales(d.data(), false);
    // Valid indexes are 0..2. Beyond either end the getters fall back to 0..1.
    QCOMPARE(m.getScaleMin(5), 0.0);
    QCOMPARE(m.getScaleMax(5), 1.0);
    QCOMPARE(m.getScaleMin(-1), 0.0);
}

void TestScales::zoomAppliesSameFractions()
{
    QScopedPointer<ExpData> d(makeData({ SENSOR_PH, SENSOR_BAROMETER, SENSOR_VOLTAGE },
                                       { ramp(2, 12), ramp(900, 1100), ramp(-3, 8) }));
    scaleManager m;
    m.setScales(d.data(), false);
    const oneScale* a = m.scales.at(1);
    const double span = a->scaleFullMax - a->scaleFullMin;
    // The middle half of the barometer's window.
    m.setZoom(1, a->scaleFullMin + 0.25 * span, a->scaleFullMin + 0.75 * span);
    for (const oneScale* s : qAsConst(m.scales)) {
        const double full = s->scaleFullMax - s->scaleFullMin;
        // Dividing by each column's own height makes windows in different units comparable. For a
        // barometer window of 880..1120, the zoom would be 940..1060.
        QVERIFY(qFuzzyCompare((s->scaleZoomMin - s->scaleFullMin) / full, 0.25));
        QVERIFY(qFuzzyCompare((s->scaleZoomMax - s->scaleFullMin) / full, 0.75));
    }
    // The fractions last through a refresh from the data.
    m.updateScales(d.data());
    const oneScale* v = m.scales.at(2);
    QVERIFY(qFuzzyCompare((v->scaleZoomMin - v->scaleFullMin) / (v->scaleFullMax - v->scaleFullMin), 0.25));
    m.setZoomOut();
    for (const oneScale* s : qAsConst(m.scales)) {
        QCOMPARE(s->scaleZoomMin, s->scaleFullMin);
        QCOMPARE(s->scaleZoomMax, s->scaleFullMax);
    }
}

void TestScales::zoomOnUserScaleShowsExactlyTheBand_data()
{
    QTest::addColumn<int>("userScales");
    QTest::newRow("only the active column fixed") << 1;
    QTest::newRow("active and another column fixed") << 2;
    QTest::newRow("all three columns fixed") << 3;
}

void TestScales::zoomOnUserScaleShowsExactlyTheBand()
{
    QFETCH(int, userScales);
    QScopedPointer<ExpData> d(makeData({ SENSOR_PH, SENSOR_BAROMETER, SENSOR_VOLTAGE },
                                       { ramp(2, 12), ramp(900, 1100), ramp(-3, 8) }));
    scaleManager m;
    m.setScales(d.data(), false);
    // The band 3.5..10.5 used below is 0.25 to 0.75 of this fixed 0..14 range.
    m.scales[0]->setUserScales(0, 14, false);
    if (userScales >= 2)
        m.scales[1]->setUserScales(800, 1200, false);
    if (userScales >= 3)
        m.scales[2]->setUserScales(-10, 10, false);
    m.setZoom(0, 3.5, 10.5);
    QCOMPARE(m.getScaleMin(0), 3.5);
    QCOMPARE(m.getScaleMax(0), 10.5);
    // Another fixed column keeps its whole range when the active column is zoomed.
    if (userScales >= 2) {
        QCOMPARE(m.getScaleMin(1), 800.0);
        QCOMPARE(m.getScaleMax(1), 1200.0);
    }
    if (userScales < 3) {
        // A data-based column moves by the band's fractions of the fixed range.
        const oneScale* v = m.scales.at(2);
        const double full = v->scaleFullMax - v->scaleFullMin;
        QVERIFY(qFuzzyCompare((v->scaleZoomMin - v->scaleFullMin) / full, 0.25));
        QVERIFY(qFuzzyCompare((v->scaleZoomMax - v->scaleFullMin) / full, 0.75));
    }
    m.setZoomOut();
    QVERIFY(!m.scales.at(0)->isUserScale());
    // The data 2..12 pads to 1..13, so these bounds rule out both ends of the dropped 0..14 range.
    QVERIFY(m.getScaleMin(0) > 0.5 && m.getScaleMax(0) < 14);
}

void TestScales::fixScaleYMapsColumnWindow()
{
    QScopedPointer<ExpData> d(makeData({ SENSOR_PH, SENSOR_BAROMETER }, { ramp(2, 12), ramp(900, 1100) }));
    scaleManager m;
    QwtScaleMap map;
    // The paint interval is reversed because pixel y grows downwards: the scale minimum lands on
    // 400 and the maximum on 0.
    map.setPaintInterval(400, 0);
    // A marker interval, so that an unwanted change by fixScaleY shows up.
    map.setScaleInterval(-1, 1);
    m.fixScaleY(&map, 0);
    QCOMPARE(map.s1(), -1.0); // no scales yet: unchanged
    m.setScales(d.data(), false);
    m.fixScaleY(&map, 1);
    QCOMPARE(map.s1(), m.getScaleMin(1));
    QCOMPARE(map.s2(), m.getScaleMax(1));
    QCOMPARE(map.transform(m.getScaleMax(1)), 0.0);
}

// The moc include is needed because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_MAIN(TestScales)
#include "tst_scales.moc"
