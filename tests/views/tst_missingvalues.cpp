// Figures that cannot be computed: a regression over a flat stretch has no correlation,
// and a spectrum of a stretch with a sample without a value cannot be made (an integral
// passes over such a sample, as the curve does). Each shows a dash where the number
// would be (the figures that can be computed stay), and the FFT view says why it is empty.

#include "common.h"
#include "expdata.h"
#include "fftdata.h"
#include "myplotmarker.h"
#include "plot.h"
#include "plotfixture.h"
#include "quadrixtypes.h"
#include "sensor.h"

#include <qwt_text.h>

#include <QtTest>

#include <cmath>

namespace {

using PlotFixture::showPlot;

const QString DASH = QStringLiteral("\u2014");

// 41 samples 0.5 s apart of the ambient temperature (°C, one decimal): flat at 21 up
// to 10 s, rising after it, with no value at 15 s.
ExpData* makeData()
{
    auto* d = new ExpData(nullptr);
    QVector<double> t, v;
    for (int i = 0; i <= 40; ++i) {
        t << i * 0.5;
        v << (i <= 20 ? 21.0 : 21.0 + 0.1 * (i - 20));
    }
    v[30] = qQNaN();
    d->setDataNew(1, t, 0.5);
    d->addSensorData(0, SENSOR_AMB_TEMP, v, -1);
    d->finalData = true;
    return d;
}

// The floating text the tool made between the two x-markers at x0 and x1.
QString toolText(Plot& p, ExpData* d, int tool, double x0, double x1)
{
    p.newMarker(0, -1, x0, d->interpolateY(0, x0));
    p.newMarker(0, -1, x1, d->interpolateY(0, x1));
    const int before = p.markers.size();
    if (tool == 0)
        p.doIntegral();
    else
        p.doRegression(tool);
    if (p.markers.size() != before + 2)
        return QStringLiteral("no text");
    return p.markers.at(before + 1)->label().text();
}

} // namespace

class TestMissingValues : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Common::locale = QStringLiteral("en_US");
        Common::isLocaleRead = true;
    }

    void markerTexts_data();
    void markerTexts();
    void fftViewSaysWhyItIsEmpty();
    void curvePassesOverRowsWithoutValue_data();
    void curvePassesOverRowsWithoutValue();
};

void TestMissingValues::markerTexts_data()
{
    QTest::addColumn<int>("tool"); // 0 integral, 1 and 2 regressions
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("x1");
    QTest::addColumn<QString>("expected");
    // Flat at 21.0: slope 0 (shown with one decimal), offset 21.0, no correlation.
    QTest::newRow("linear regression on a flat stretch")
        << 1 << 2.0 << 8.0 << QString("Amb. Temperature = 0.0t + 21.0\nr = %1").arg(DASH);
    QTest::newRow("quadratic regression on a flat stretch")
        << 2 << 2.0 << 8.0 << QString("Amb. Temperature = 0.0t + 21.0\nr = %1").arg(DASH);
    // A sample without a value is passed over, as the curve passes over it: the line
    // 21 + 0.2 (t - 10) from 12 to 18 s gives 6 x 21 + 0.1 x (8^2 - 2^2) = 132.
    QTest::newRow("integral passes over a sample without a value")
        << 0 << 12.0 << 18.0 << QString("Integral = 132 \u00b0C*s");
    // 6 s of 21 degrees: the integral that can be computed stays a number.
    QTest::newRow("integral on the flat stretch") << 0 << 2.0 << 8.0 << QString("Integral = 126 \u00b0C*s");
}

void TestMissingValues::markerTexts()
{
    QFETCH(int, tool);
    QFETCH(double, x0);
    QFETCH(double, x1);
    QScopedPointer<ExpData> data(makeData());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    QTEST(toolText(p, data.data(), tool, x0, x1), "expected");
}

void TestMissingValues::fftViewSaysWhyItIsEmpty()
{
    // A 10 Hz sine sampled every 10 ms, 256 samples, with the value of one sample lost.
    auto* d = new ExpData(nullptr);
    QScopedPointer<ExpData> owner(d);
    QVector<double> t, v;
    for (int i = 0; i < 256; ++i) {
        t << i * 0.01;
        v << std::sin(2 * M_PI * 10 * i * 0.01);
    }
    d->setDataNew(1, t, 0.01);
    d->addSpecialSensorData("v", "V", 0, v);

    Plot line(d, GRAPH_LINE, false, 0);
    Plot view(d, GRAPH_FFT, false, -1);
    QVERIFY(showPlot(line));
    QVERIFY(view.spectrumNote().isEmpty());

    d->replaceYVal(0, 100, qQNaN());
    line.doFFT();
    view.updateFFT(line.getCurve(0));
    QCOMPARE(d->fftData->size(), size_t(0));
    QCOMPARE(d->fftData->refusal, FFTData::SamplesWithoutValue);
    QCOMPARE(d->fftData->samplesWithoutValue, 1);
    QVERIFY2(view.spectrumNote().startsWith("No spectrum: 1 sample(s) of the chosen stretch have no value"),
             qPrintable(view.spectrumNote()));

    // Markers round the good part of the run: a spectrum, and the note goes.
    line.newMarker(0, -1, 1.1, d->interpolateY(0, 1.1));
    line.newMarker(0, -1, 2.5, d->interpolateY(0, 2.5));
    line.doFFT();
    view.updateFFT(line.getCurve(0));
    QVERIFY(d->fftData->size() > 0);
    QVERIFY(std::isfinite(d->fftData->maxVal) && d->fftData->maxVal > 0);
    QCOMPARE(view.spectrumNote(), QString());

    // Two markers 20 ms apart hold three samples: too few for a spectrum.
    line.setMarkers();
    line.newMarker(0, -1, 2.0, d->interpolateY(0, 2.0));
    line.newMarker(0, -1, 2.02, d->interpolateY(0, 2.02));
    line.doFFT();
    view.updateFFT(line.getCurve(0));
    QCOMPARE(view.spectrumNote(), QString("No spectrum: the chosen stretch needs at least 4 samples taken at a "
                                          "fixed interval."));
}

void TestMissingValues::curvePassesOverRowsWithoutValue_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("a few samples, drawn point by point") << 60;
    QTest::newRow("more samples than pixels, drawn reduced") << 20000;
}

// A combined column holds no value in the rows of the other loggers' times: its curve
// is the very curve of its logger's own samples.
void TestMissingValues::curvePassesOverRowsWithoutValue()
{
    QFETCH(int, count);
    // Samples 0.1 s apart with every 7th lost, and rows without a value between them
    // (another logger's times: every 5th sample's time and the middle of each step).
    QVector<double> t, v, rowsT, rowsV;
    for (int n = 0; n < count; ++n) {
        if (n % 7 == 6)
            continue;
        const double tn = n * 0.1;
        if (!t.isEmpty() && n % 3 == 0) {
            rowsT << (t.last() + tn) / 2;
            rowsV << qQNaN();
        }
        if (n % 5 == 4) {
            rowsT << tn - 0.1;
            rowsV << qQNaN();
        }
        t << tn;
        v << 20 + 5 * std::sin(n * 0.05);
        rowsT << tn;
        rowsV << v.last();
    }
    // The rows of the lost samples' times may come twice: one row a time, rising.
    QVector<double> combinedT, combinedV;
    for (int i = 0; i < rowsT.size(); ++i) {
        if (!combinedT.isEmpty() && rowsT[i] <= combinedT.last())
            continue;
        combinedT << rowsT[i];
        combinedV << rowsV[i];
    }
    QVERIFY(combinedT.size() > t.size());

    auto picture = [](const QVector<double>& times, const QVector<double>& values) {
        ExpData d(nullptr);
        d.setDataNew(1, times, 0.1);
        d.addSensorData(0, SENSOR_AMB_TEMP, values, -1);
        d.finalData = true;
        Plot p(&d, GRAPH_LINE, false, 0);
        if (!showPlot(p))
            return QImage();
        p.replot();
        return p.canvas()->grab().toImage();
    };
    const QImage own = picture(t, v);
    const QImage combined = picture(combinedT, combinedV);
    QVERIFY(!own.isNull());
    QCOMPARE(combined.size(), own.size());
    QVERIFY(combined == own);
}

QTEST_MAIN(TestMissingValues)
#include "tst_missingvalues.moc"
