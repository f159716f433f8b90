// Marker texts laid out on a shown graph as the user sees them: every text whole on the
// canvas, no text over another, and nothing drawn across a text (regression lines,
// integral stripes and the lines of other texts run under the texts). The text boxes
// are worked out here from each label's size and position through the graph's own
// scale maps, and the drawing is read back from the canvas's pixels.

#include "expdata.h"
#include "fftdata.h"
#include "myplotmarker.h"
#include "plot.h"
#include "plotfixture.h"
#include "quadrixtypes.h"
#include "scalemanager.h"

#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <QProcess>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using PlotFixture::pixelOf;

const QColor BoxFill(247, 247, 247);

// 41 samples 0.5 s apart: a temperature that rises with a wiggle, and a light.
ExpData* makeData()
{
    auto* d = new ExpData(nullptr);
    QVector<double> t, temp, light;
    for (int i = 0; i <= 40; ++i) {
        const double x = i * 0.5;
        t << x;
        temp << 20 + 0.3 * x + 0.02 * x * x + 0.2 * std::sin(x);
        light << 500 - 7.3 * x;
    }
    d->setDataNew(2, t, 0.5);
    d->addSensorData(0, SENSOR_AMB_TEMP, temp, -1);
    d->addSensorData(1, SENSOR_LIGHT, light, -1);
    d->finalData = true;
    return d;
}

// A spectrum up to 2000 Hz, as the FFT view shows a fast run: 400 bins 5 Hz apart.
void makeSpectrum(ExpData* d)
{
    FFTData* fft = d->fftData;
    fft->data.clear();
    for (int i = 0; i < 400; ++i)
        fft->data << 1.0 / (1 + 0.01 * (i - 20) * (i - 20));
    fft->nFreq = 400;
    fft->T = 0.2;
    fft->minF = 0;
    fft->maxF = 2000;
    fft->maxVal = 1.05;
}

bool isText(const myPlotMarker* m)
{
    return m->type == MARKER_FLOATING_TEXT || m->type == MARKER_ANNOTATE;
}

// The box a text is drawn in: its label's size plus 3 pixels each side, centred on the
// text's position, the outline on whole pixels.
QRect textBox(Plot& p, const myPlotMarker* m)
{
    const QSizeF t = m->label().textSize(p.canvas()->font());
    const QPointF c = pixelOf(p, m->iSens, m->xValue(), m->yValue());
    const double w = t.width() + 6, h = t.height() + 6;
    return QRect(int(c.x() - w / 2), int(c.y() - h / 2), int(w) + 1, int(h) + 1);
}

QList<myPlotMarker*> shownTexts(Plot& p)
{
    QList<myPlotMarker*> texts;
    for (myPlotMarker* m : p.markers) {
        if (isText(m) && m->isShown() && m->isVisible() && !m->label().isEmpty())
            texts << m;
    }
    return texts;
}

QImage render(Plot& p)
{
    p.replot();
    QCoreApplication::processEvents();
    return p.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels just inside a text's outline that are not the box's own fill: something was
// drawn over the text after it.
int crossedPixels(const QImage& img, const QRect& box)
{
    int crossed = 0;
    const int l = box.left() + 1, r = box.right() - 1, t = box.top() + 1, b = box.bottom() - 1;
    for (int x = l; x <= r; ++x) {
        for (int y : {t, b})
            crossed += img.rect().contains(x, y) && QColor(img.pixel(x, y)) != BoxFill;
    }
    for (int y = t + 1; y < b; ++y) {
        for (int x : {l, r})
            crossed += img.rect().contains(x, y) && QColor(img.pixel(x, y)) != BoxFill;
    }
    return crossed;
}

QString describe(const myPlotMarker* m)
{
    return QStringLiteral("'%1'").arg(m->label().text().replace(QLatin1Char('\n'), QLatin1String(" / ")));
}

// Every shown text whole on the canvas, apart from every other, and not crossed.
void checkTexts(Plot& p, int expected)
{
    const QList<myPlotMarker*> texts = shownTexts(p);
    QCOMPARE(texts.size(), expected);
    const QRect area = p.canvas()->contentsRect();
    const QImage img = render(p);
    for (int i = 0; i < texts.size(); ++i) {
        const QRect a = textBox(p, texts.at(i));
        QVERIFY2(area.contains(a), qPrintable(describe(texts.at(i)) + QStringLiteral(" at %1,%2 %3x%4 leaves the canvas")
                                                                          .arg(a.x()).arg(a.y()).arg(a.width())
                                                                          .arg(a.height())));
        for (int j = i + 1; j < texts.size(); ++j)
            QVERIFY2(!a.intersects(textBox(p, texts.at(j))),
                     qPrintable(describe(texts.at(i)) + QStringLiteral(" and ") + describe(texts.at(j))
                                + QStringLiteral(" overlap")));
        const int crossed = crossedPixels(img, a);
        QVERIFY2(crossed == 0, qPrintable(describe(texts.at(i)) + QStringLiteral(" is crossed at %1 pixels").arg(crossed)));
    }
}

// With ZS_SHOT_DIR set (a run under Xvfb with a window manager), the screen is saved
// there as <name>.png.
void screenshotIfAsked(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("ZS_SHOT_DIR");
    if (dir.isEmpty())
        return;
    w->raise();
    w->activateWindow();
    QTest::qWait(1000);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 dir + QLatin1Char('/') + name + QStringLiteral(".png")});
}

using Scene = std::function<void(Plot&, ExpData&)>;

} // namespace

Q_DECLARE_METATYPE(Scene)

class TestMarkerLayout : public QObject
{
    Q_OBJECT

private slots:
    void textsKeptApartAndOnTheCanvas_data();
    void textsKeptApartAndOnTheCanvas();
    void fftReadoutAtTheLeftEdge();
    void textsAboveLinesAndStripes();
};

void TestMarkerLayout::textsKeptApartAndOnTheCanvas_data()
{
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<int>("texts");
    auto y = [](ExpData& d, double x) { return d.interpolateY(0, x); };
    QTest::newRow("two regressions and an integral between two x-markers")
        << Scene([y](Plot& p, ExpData& d) {
               p.newMarker(0, -1, 4, y(d, 4));
               p.newMarker(0, -1, 14, y(d, 14));
               p.doRegression(1);
               p.doRegression(2);
               p.doIntegral();
           })
        << 5;
    QTest::newRow("readout of the first sample at the left edge") << Scene([y](Plot& p, ExpData& d) {
        p.newMarker(0, -1, 0, y(d, 0));
    }) << 1;
    QTest::newRow("readout of the last sample at the right edge") << Scene([y](Plot& p, ExpData& d) {
        p.newMarker(0, -1, 20, y(d, 20));
    }) << 1;
    QTest::newRow("regression and integral near the top of the canvas") << Scene([y](Plot& p, ExpData& d) {
        // The curve's upper end at the canvas's top edge.
        p.scaler->setZoom(0, 20, y(d, 20));
        p.replot();
        p.newMarker(0, -1, 14, y(d, 14));
        p.newMarker(0, -1, 20, y(d, 20));
        p.doRegression(1);
        p.doIntegral();
    }) << 4;
    QTest::newRow("readouts of both sensors at one time") << Scene([](Plot& p, ExpData& d) {
        p.newMarker(0, -1, 8, d.interpolateY(0, 8));
        p.newMarker(1, -1, 8.5, d.interpolateY(1, 8.5));
    }) << 2;
}

void TestMarkerLayout::textsKeptApartAndOnTheCanvas()
{
    QFETCH(Scene, scene);
    QFETCH(int, texts);
    QScopedPointer<ExpData> data(makeData());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(PlotFixture::showPlot(p));
    const bool shot = !qEnvironmentVariableIsEmpty("ZS_SHOT_DIR")
        && QByteArray(QTest::currentDataTag()).startsWith("two regressions");
    if (shot) {
        // Laid out at the size the screenshot shows.
        p.resize(1100, 620);
        QTest::qWait(200);
        p.Update();
    }
    scene(p, *data);
    checkTexts(p, texts);
    if (shot)
        screenshotIfAsked(&p, QStringLiteral("graph-marker-texts"));
}

void TestMarkerLayout::fftReadoutAtTheLeftEdge()
{
    QScopedPointer<ExpData> data(makeData());
    makeSpectrum(data.data());
    Plot p(data.data(), GRAPH_FFT, false, -1);
    QVERIFY(PlotFixture::showPlot(p, false));
    p.updateFFT(false);
    // 5 Hz is the third of a pixel from the left end of 0 .. 2000 Hz.
    p.newMarker(0, -1, 5, 0.21);
    const myPlotMarker* text = p.markers.at(1);
    QCOMPARE(text->label().text(), QStringLiteral("Frequency = 5.0 Hz"));
    checkTexts(p, 1);
    // Still right of and below its point.
    const QPointF point = pixelOf(p, 0, 5, 0.21), at = pixelOf(p, 0, text->xValue(), text->yValue());
    QVERIFY(at.x() > point.x() + 49 && at.y() > point.y() + 49);

    // Left of the middle of 0 .. 2000 Hz the text stands 50 pixels right of its point,
    // right of it 50 pixels left, as on a time graph.
    for (double f : {500.0, 1500.0}) {
        p.setMarkers();
        p.newMarker(0, -1, f, 0.5);
        const myPlotMarker* t = p.markers.at(1);
        const double dx = pixelOf(p, 0, t->xValue(), 0).x() - int(pixelOf(p, 0, f, 0).x());
        QVERIFY2(std::fabs(dx - (f < 1000 ? 50 : -50)) < 1.01, qPrintable(QString::number(dx)));
    }
    p.setMarkers();
    p.newMarker(0, -1, 5, 0.21);
    screenshotIfAsked(&p, QStringLiteral("fft-marker-left-edge"));
}

void TestMarkerLayout::textsAboveLinesAndStripes()
{
    QScopedPointer<ExpData> data(makeData());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(PlotFixture::showPlot(p));
    p.newMarker(0, -1, 4, data->interpolateY(0, 4));
    p.newMarker(0, -1, 14, data->interpolateY(0, 14));
    myPlotMarker* readout = p.markers.at(1);
    // The readout dragged onto the stretch, then a regression and an integral made over
    // it: their line and stripes run where the readout stands.
    readout->setValue(9, data->interpolateY(0, 9));
    p.doRegression(1);
    p.doIntegral();
    QCOMPARE(p.markers.size(), 8);
    const QRect box = textBox(p, readout);
    const myPlotMarker* line = p.markers.at(4);
    const double lineRow = pixelOf(p, 0, 9, line->a * 81 + line->b * 9 + line->c).y();
    QVERIFY(lineRow > box.top() + 3 && lineRow < box.bottom() - 3);

    // The texts come last in the graph's drawing order.
    const QwtPlotItemList items = p.itemList();
    int lastOther = -1, firstText = items.size();
    for (int i = 0; i < items.size(); ++i) {
        const auto* m = dynamic_cast<const myPlotMarker*>(items.at(i));
        if (m && isText(m))
            firstText = qMin(firstText, i);
        else
            lastOther = i;
    }
    QVERIFY2(lastOther < firstText, qPrintable(QStringLiteral("%1 %2").arg(lastOther).arg(firstText)));

    const QImage img = render(p);
    QCOMPARE(crossedPixels(img, box), 0);
    // The stripes run on below the readout: they were there to cross it.
    const QColor stripe = p.getCurvePen(0).color();
    int stripes = 0;
    for (int x = box.left(); x <= box.right(); ++x)
        stripes += QColor(img.pixel(x, box.bottom() + 3)) == stripe;
    QVERIFY(stripes > 5);
}

QTEST_MAIN(TestMarkerLayout)
#include "tst_markerlayout.moc"
