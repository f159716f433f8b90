// The painted meters: the nice scale range, the thermometer's defaults, range
// setters, value signals, the column and the background cache.

#include "abstractmeter.h"
#include "led.h"
#include "thermometer.h"

#include <QSignalSpy>
#include <QtTest>

// Each test makes its own widget, so no value, range or render count carries over. Only
// cacheRebuilds puts one on screen; the others work on widgets that were never shown.
class TestThermometer : public QObject
{
    Q_OBJECT

private slots:
    void niceScale_data();
    void niceScale();
    void defaults();
    void rangeSetters();
    void rangeInOneStep();
    void valueSignals();
    void column_data();
    void column();
    void cacheRebuilds();
    void led();
};

// Every expected range is eight equal steps long: 0..120 is 8 * 15, -20..60 is 8 * 10 and 0..16 is
// 8 * 2. The low end need not be a multiple of the step, as -58 with steps of 10 shows.
void TestThermometer::niceScale_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("0..100 gives 0..120") << 0.0 << 100.0 << 0.0 << 120.0;
    QTest::newRow("-20..50 gives -20..60") << -20.0 << 50.0 << -20.0 << 60.0;
    QTest::newRow("0..14 gives 0..16") << 0.0 << 14.0 << 0.0 << 16.0;
    QTest::newRow("-10..110 gives -20..140") << -10.0 << 110.0 << -20.0 << 140.0;
    QTest::newRow("950..1050 gives 945..1065") << 950.0 << 1050.0 << 945.0 << 1065.0;
    QTest::newRow("-50..-10 gives -58..22") << -50.0 << -10.0 << -58.0 << 22.0;
}

void TestThermometer::niceScale()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, low);
    QFETCH(double, high);
    // The start values 0 and 1 differ from every expected pair, so the first call has to report a
    // change. The function compares with what the pointers hold, and a repeat returns false.
    double lo = 0, hi = 1;
    QVERIFY(niceScaleRange(min, max, &lo, &hi, 8, true, 5.0));
    QCOMPARE(lo, low);
    QCOMPARE(hi, high);
    // The same range again changes nothing.
    QVERIFY(!niceScaleRange(min, max, &lo, &hi, 8, true, 5.0));
}

void TestThermometer::defaults()
{
    // Both editions share all defaults except the value offset, 280 in the junior one and 270
    // otherwise.
    for (bool junior : {false, true}) {
        ThermoMeter t(junior);
        QCOMPARE(t.minimum(), 0.0);
        QCOMPARE(t.maximum(), 100.0);
        QCOMPARE(t.scaleMinimum(), 0.0);
        QCOMPARE(t.scaleMaximum(), 120.0);
        // The critical and nominal marks start far outside the scale of 0..120.
        QCOMPARE(t.critical(), 100000.0);
        QCOMPARE(t.nominal(), -100000.0);
        QCOMPARE(t.valueOffset(), junior ? 280.0 : 270.0);
        QCOMPARE(t.digitOffset(), 15.0);
        QCOMPARE(t.suffix(), QString(" [C]"));
        QCOMPARE(t.size(), QSize(200, 200));
        QCOMPARE(t.valueText(), QString("0.0 [C]"));
    }
}

void TestThermometer::rangeSetters()
{
    ThermoMeter t(false);
    t.setMinimum(5);
    t.setMaximum(5); // would leave an empty range
    QCOMPARE(t.maximum(), 100.0);
    t.setMaximum(7);
    t.setMinimum(7);
    QCOMPARE(t.minimum(), 5.0);
    QCOMPARE(t.maximum(), 7.0);
}

void TestThermometer::rangeInOneStep()
{
    // A range wholly below the old one: two setters in the wrong order lose the maximum.
    ThermoMeter t(false);
    // Starting from 0..100, setMaximum(-10) called first would fall below the minimum 0. For the
    // move up to 200..300, setMinimum(200) is the call that must not come first. setRange spares
    // callers the choice of order.
    t.setRange(-50, -10);
    QCOMPARE(t.minimum(), -50.0);
    QCOMPARE(t.maximum(), -10.0);
    QCOMPARE(t.scaleMinimum(), -58.0);
    QCOMPARE(t.scaleMaximum(), 22.0);
    t.setRange(200, 300); // wholly above
    QCOMPARE(t.minimum(), 200.0);
    QCOMPARE(t.maximum(), 300.0);
    t.setRange(3, 3); // empty: refused
    QCOMPARE(t.minimum(), 200.0);
}

void TestThermometer::valueSignals()
{
    ThermoMeter t(false);
    // One list collects both overloads, so it records the order of the signals as well as their
    // values.
    QList<QVariant> order;
    connect(&t, QOverload<double>::of(&AbstractMeter::valueChanged), this, [&](double v) { order << v; });
    connect(&t, QOverload<int>::of(&AbstractMeter::valueChanged), this, [&](int v) { order << v; });
    t.setValue(2.7);
    // The overload called decides the order: setValue(double) sends the double first, then the
    // int. The int is cut toward zero, so 2.7 gives 2 and -3.9 gives -3, not -4.
    QCOMPARE(order, (QList<QVariant>{2.7, 2}));
    t.setValue(2.7);
    // Setting the value it already has sends nothing.
    QCOMPARE(order.size(), 2);
    t.setValue(-3.9);
    QCOMPARE(order.mid(2), (QList<QVariant>{-3.9, -3}));
    t.setValue(4);
    QCOMPARE(order.mid(4), (QList<QVariant>{4, 4.0}));
    // 4 and 4.0 compare equal as variants, so the comparison above cannot tell which came first;
    // the stored type can.
    QCOMPARE(order.at(4).type(), QVariant::Int);
}

void TestThermometer::column_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("length");
    // Scale 0..120: n = value / 120 * 224, truncated; L = n + 10, at least 5, 241 above 231.
    QTest::newRow("scale minimum") << 0.0 << 10;
    // 60 / 120 * 224 = 112, plus 10 is 122.
    QTest::newRow("60") << 60.0 << 122;
    QTest::newRow("scale maximum") << 120.0 << 234;
    QTest::newRow("below the scale") << -500.0 << 5;
    QTest::newRow("above the scale") << 500.0 << 241;
    // NaN gives the same length as the scale minimum, so the column has a defined length even
    // without a number.
    QTest::newRow("not a number") << double(NAN) << 10;
}

void TestThermometer::column()
{
    QFETCH(double, value);
    QFETCH(int, length);
    ThermoMeter t(false);
    t.setValue(value);
    QCOMPARE(t.columnLength(), length);
}

void TestThermometer::cacheRebuilds()
{
    ThermoMeter t(false);
    t.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t));
    t.repaint();
    // Showing a window may paint it more than once, so later counts are compared with this one
    // rather than with a fixed number.
    const int first = t.backgroundRenders();
    QVERIFY(first >= 1);
    t.setValue(42.0);
    t.repaint();
    QCOMPARE(t.backgroundRenders(), first); // a value change reuses the cache
    t.setMaximum(99); // the same scale 0..120
    t.repaint();
    QCOMPARE(t.backgroundRenders(), first);
    // This one changes the scale itself, so the background must be drawn again, exactly once.
    t.setMaximum(200);
    t.repaint();
    QCOMPARE(t.backgroundRenders(), first + 1);
    // grab() paints the widget too, so it comes after the last count has been checked.
    QImage shot = t.grab().toImage();
    // The red column shows between the glass walls near the bottom.
    const QColor c = shot.pixelColor(t.width() / 2, int(t.height() * 250 / 307.0));
    // Red must be strong and also clearly above green; white or grey glass has a high red part as
    // well and would pass the first condition alone.
    QVERIFY2(c.red() > 150 && c.red() > c.green() + 40, qPrintable(c.name()));
}

void TestThermometer::led()
{
    Led l;
    QSignalSpy spy(&l, &Led::checkChanged);
    // Two calls, two signals: the change to false on a new Led is reported too.
    l.setChecked(false);
    l.setChecked(true);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(l.isChecked(), true);
    // Goes through the property name. If "color" were not a declared property, Qt would only
    // attach a dynamic one and color() would not follow.
    l.setProperty("color", QColor(Qt::red));
    QCOMPARE(l.color(), QColor(Qt::red));
}

QTEST_MAIN(TestThermometer)
#include "tst_thermometer.moc"
