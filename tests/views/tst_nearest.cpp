// The curve point nearest to the pointer: time graphs with and without regression
// lines, hidden curves, ties, the ends of the curves, XY graphs, the FFT view and
// experiments of fewer than two samples. Pointer positions come from the graph's maps.

#include "expdata.h"
#include "fftdata.h"
#include "myplotmarker.h"
#include "plot.h"
#include "plotfixture.h"
#include "quadrixtypes.h"
#include "scalemanager.h"

#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>

#include <QtTest>

#include <cmath>

namespace {

using PlotFixture::pixelOf;
using PlotFixture::showPlot;

// Temperature 20 + t, light 100 - 10 t, and a second temperature column equal to the
// first, 11 samples one second apart.
ExpData* makeData(int samples = 11)
{
    auto* d = new ExpData(nullptr);
    QVector<double> t, temp, light;
    for (int i = 0; i < samples; ++i) {
        t << i;
        temp << 20 + i;
        light << 100 - 10 * i;
    }
    d->setDataNew(3, t, 1);
    d->addSensorData(0, SENSOR_AMB_TEMP, temp, -1);
    d->addSensorData(1, SENSOR_LIGHT, light, -1);
    d->addSensorData(2, SENSOR_AMB_TEMP, temp, -1);
    d->finalData = true;
    return d;
}

} // namespace

class TestNearest : public QObject
{
    Q_OBJECT

private slots:
    void timeGraph_data();
    void timeGraph();
    void xyGraph();
    void fewerThanTwoSamples();
    void fftView();
};

void TestNearest::timeGraph_data()
{
    QTest::addColumn<double>("x");       // the pointer over this time ...
    QTest::addColumn<double>("yOnTemp"); // ... at this temperature's row,
    QTest::addColumn<double>("dx");      // moved by these pixels
    QTest::addColumn<double>("dy");
    QTest::addColumn<QVector<int>>("hidden");
    QTest::addColumn<int>("onlyThisSens");
    QTest::addColumn<bool>("regression");
    QTest::addColumn<int>("iSens");
    QTest::addColumn<int>("iReg");
    QTest::addColumn<bool>("near");

    using H = QVector<int>;
    QTest::newRow("on the temperature: the lower of two equal curves")
        << 4.3 << 24.3 << 0.0 << 0.0 << H{} << -1 << false << 0 << -1 << true;
    QTest::newRow("hidden curve skipped for its twin") << 4.3 << 24.3 << 0.0 << 0.0 << H{0} << -1 << false << 2 << -1 << true;
    QTest::newRow("every temperature hidden: the light curve")
        << 4.3 << 24.3 << 0.0 << 0.0 << H{0, 2} << -1 << false << 1 << -1 << false;
    QTest::newRow("only the light curve asked for") << 4.3 << 24.3 << 0.0 << 0.0 << H{} << 1 << false << 1 << -1 << false;
    QTest::newRow("far above: found at its time, not near")
        << 5.0 << 25.0 << 0.0 << -150.0 << H{1, 2} << -1 << false << 0 << -1 << false;
    QTest::newRow("19 pixels beyond the end still finds it")
        << 10.0 << 30.0 << 19.0 << 0.0 << H{1, 2} << -1 << false << 0 << -1 << true;
    QTest::newRow("20 pixels beyond the end finds nothing")
        << 10.0 << 30.0 << 20.0 << 0.0 << H{1, 2} << -1 << false << -1 << -1 << false;
    QTest::newRow("curve before an equal regression line")
        << 4.3 << 24.3 << 0.0 << 0.0 << H{1, 2} << -1 << true << 0 << -1 << true;
    QTest::newRow("regression line under a hidden curve")
        << 4.3 << 24.3 << 0.0 << 0.0 << H{0, 1, 2} << -1 << true << 0 << 1 << true;
    QTest::newRow("regression lines not asked for") << 4.3 << 24.3 << 0.0 << 0.0 << H{0, 1, 2} << -1 << false << -1 << -1
                                                     << false;
    QTest::newRow("outside the regression's range") << 9.5 << 29.5 << 0.0 << 0.0 << H{0, 1, 2} << -1 << true << -1 << -1
                                                     << false;
}

void TestNearest::timeGraph()
{
    QFETCH(double, x);
    QFETCH(double, yOnTemp);
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(QVector<int>, hidden);
    QFETCH(int, onlyThisSens);
    QFETCH(bool, regression);
    QFETCH(int, iSens);
    QFETCH(int, iReg);
    QFETCH(bool, near);

    QScopedPointer<ExpData> data(makeData());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    for (int h : hidden)
        p.getCurve(h)->hide();
    // An annotation first, so the regression's index is not 0; the line is the
    // temperature itself between 2 and 8 s.
    auto* note = new myPlotMarker(0, p.scaler, MARKER_ANNOTATE);
    note->attach(&p);
    p.markers << note;
    auto* line = new myPlotMarker(0, p.scaler, MARKER_REGRESSION);
    line->linX0 = 2;
    line->linX1 = 8;
    line->b = 1;
    line->c = 20;
    line->attach(&p);
    p.markers << line;

    QPointF pos = pixelOf(p, 0, x, yOnTemp) + QPointF(dx, dy);
    if (dx != 0)
        pos.setX(std::floor(pixelOf(p, 0, x, yOnTemp).x()) + dx);
    int foundSens = -7, foundReg = -7;
    double dist = -1, bestX = -1, bestY = -1;
    const bool result = p.isNearCurve(pos, &foundSens, &foundReg, &dist, &bestX, &bestY, onlyThisSens, 20, regression);
    QCOMPARE(foundSens, iSens);
    QCOMPARE(result, near);
    if (iSens < 0)
        return;
    QCOMPARE(foundReg, iReg);
    const QPointF found = pixelOf(p, iSens, bestX, bestY);
    QVERIFY(qAbs(std::hypot(found.x() - pos.x(), found.y() - pos.y()) - dist) < 1.0);
    if (iSens != 1) {
        // On the temperature line, at most a pixel from the pointer's time when the
        // pointer is on it, at its end when past it.
        QVERIFY(qAbs(bestY - (20 + bestX)) < 1e-9);
        if (dy != 0)
            QVERIFY(qAbs(found.x() - pos.x()) <= 20.0); // within the band searched
        else if (dx == 0)
            QVERIFY2(qAbs(found.x() - pos.x()) <= 1.0, qPrintable(QString::number(found.x() - pos.x())));
        else
            QVERIFY(qAbs(found.x() - std::floor(pixelOf(p, 0, 10, 30).x())) <= 1.0);
    }
    // The short form answers true whatever it found, and finds the same point.
    int shortSens = -7, shortReg = -7;
    double d2 = 0, x2 = 0, y2 = 0;
    if (onlyThisSens < 0) {
        QVERIFY(p.isNearCurve(pos, &shortSens, &shortReg, &d2, &x2, &y2, regression));
        QCOMPARE(shortSens, iSens);
        QCOMPARE(x2, bestX);
    }
}

void TestNearest::xyGraph()
{
    QScopedPointer<ExpData> data(makeData());
    data->setXYIndex(1);
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    p.getCurve(2)->hide();
    // The temperature against the light: light 57 at 4.3 s, where the temperature is 24.3.
    const QPointF pos = pixelOf(p, 0, 57, 24.3);
    int iSens = -7, iReg = -7;
    double dist = -1, x = 0, y = 0;
    QVERIFY(p.isNearCurve(pos, &iSens, &iReg, &dist, &x, &y));
    QCOMPARE(iSens, 0);
    QCOMPARE(iReg, -1);
    QVERIFY2(qAbs(x - 57) < 0.2 && qAbs(y - 24.3) < 0.02, qPrintable(QStringLiteral("%1 %2").arg(x).arg(y)));
    QVERIFY(dist < 1);
    // The x sensor itself is never found; hiding the temperature leaves nothing.
    p.getCurve(0)->hide();
    QVERIFY(!p.isNearCurveXY(pos, &iSens, &iReg, &dist, &x, &y));
    QCOMPARE(iSens, -1);

    // Nearest sample and the point between it and its nearer neighbour.
    p.getCurve(0)->show();
    int T = -1;
    double d = 0;
    p.findNearestActualPointXY(pixelOf(p, 0, 60, 24), 0, 0, 11, 1, &T, &d);
    QCOMPARE(T, 4);
    QVERIFY(d < 0.5);
    T = 77;
    p.findNearestActualPointXY(pos, 0, 20, 30, 1, &T, &d);
    QCOMPARE(T, 77);
}

void TestNearest::fewerThanTwoSamples()
{
    QScopedPointer<ExpData> data(makeData(1));
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    p.updateSens(1);
    const QPointF pos(123.6, 77);
    int iSens = -7, iReg = -7;
    double dist = -1, x = 0, y = 0;
    QVERIFY(p.isNearCurve(pos, &iSens, &iReg, &dist, &x, &y, -1, 20, true));
    QCOMPARE(iSens, 1);
    QCOMPARE(dist, 0.0);
    QCOMPARE(x, p.canvasMap(QwtPlot::xBottom).invTransform(123));
    QCOMPARE(y, p.canvasMap(QwtPlot::yLeft).invTransform(77));
    data->setXYIndex(0);
    iSens = -7;
    QVERIFY(p.isNearCurveXY(pos, &iSens, &iReg, &dist, &x, &y));
    QCOMPARE(iSens, 1);
}

void TestNearest::fftView()
{
    // A spectrum of 40 bins 1 Hz apart, peaking at 10 Hz.
    QScopedPointer<ExpData> data(makeData());
    FFTData* fft = data->fftData;
    QVERIFY(fft);
    fft->data.clear();
    for (int i = 0; i < 40; ++i)
        fft->data << 1.0 / (1 + (i + 1 - 10) * (i + 1 - 10));
    fft->nFreq = 40;
    fft->T = 1;
    fft->minF = 0;
    fft->maxF = 39;
    fft->maxVal = 1.05;
    Plot p(data.data(), GRAPH_FFT, false, -1);
    p.resize(760, 420);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    p.setAxisScale(QwtPlot::xBottom, 0, 60);
    p.setAxisScale(QwtPlot::yLeft, 0, 1.05);
    p.replot();
    const QwtScaleMap xMap = p.canvasMap(QwtPlot::xBottom);
    const QwtScaleMap yMap = p.canvasMap(QwtPlot::yLeft);
    int iSens = -7, iReg = -7;
    double dist = -1, x = 0, y = 0;
    QVERIFY(p.isNearCurve(QPointF(xMap.transform(10), yMap.transform(1)), &iSens, &iReg, &dist, &x, &y));
    QCOMPARE(iSens, 0);
    QVERIFY2(qAbs(x - 10) < 0.2 && qAbs(y - 1) < 0.05, qPrintable(QStringLiteral("%1 %2").arg(x).arg(y)));
    QCOMPARE(iReg, -7);
    // A band wholly beyond the spectrum's top frequency finds nothing.
    QVERIFY(!p.isNearCurve(QPointF(xMap.transform(39) + 25, yMap.transform(0.5)), &iSens, &iReg, &dist, &x, &y));
    QCOMPARE(iSens, -1);
}

QTEST_MAIN(TestNearest)
#include "tst_nearest.moc"
