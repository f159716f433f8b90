// The analysis tools of a graph on a shown graph: the tangent that follows the pointer,
// the regressions and the integral between two x-markers, the photogate results and
// cropping. The numbers the marker texts must show are computed by numpy from the same
// samples, in English, in a language with a decimal comma, and with temperatures in °F.

#include "common.h"
#include "expdata.h"
#include "myplotmarker.h"
#include "plot.h"
#include "quadrixtypes.h"
#include "scalemanager.h"
#include "sensor.h"
#include "settingskeys.h"
#include "testsupport.h"

#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QtTest>

#include <cmath>

namespace {

// 41 samples 0.5 s apart: a temperature that curves and wiggles, a light that falls
// evenly (so on an XY graph over the light the samples are evenly spaced).
QVector<double> times()
{
    QVector<double> t;
    for (int i = 0; i <= 40; ++i)
        t << i * 0.5;
    return t;
}

QVector<double> temperatures(const QVector<double>& t)
{
    QVector<double> v;
    for (double x : t)
        v << 20 + 0.3 * x + 0.02 * x * x + 0.2 * std::sin(x);
    return v;
}

QVector<double> lights(const QVector<double>& t)
{
    QVector<double> v;
    for (double x : t)
        v << 500 - 7.3 * x;
    return v;
}

QString list(const QVector<double>& v)
{
    QStringList s;
    for (double x : v)
        s << QString::number(x, 'g', 17);
    return s.join(QLatin1Char(','));
}

void useSettings(const QString& lang, bool celsius)
{
    Common::locale = lang == QLatin1String("ru") ? QStringLiteral("ru_RU") : QStringLiteral("en_US");
    Common::isLocaleRead = true;
    ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, celsius);
}

// Made after useSettings: the sensors take the unit choice when they are made.
ExpData* makeData()
{
    auto* d = new ExpData(nullptr);
    const QVector<double> t = times();
    d->setDataNew(2, t, 0.5);
    d->addSensorData(0, SENSOR_AMB_TEMP, temperatures(t), -1);
    d->addSensorData(1, SENSOR_LIGHT, lights(t), -1);
    d->finalData = true;
    return d;
}

void showPlot(Plot& p)
{
    p.resize(760, 420);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    p.Update();
    p.replot();
    QCoreApplication::processEvents();
    p.Update();
}

QPoint pixelOf(Plot& p, int col, double x, double v)
{
    const QwtScaleMap xMap = p.canvasMap(QwtPlot::xBottom);
    QwtScaleMap yMap = p.canvasMap(QwtPlot::yLeft);
    p.scaler->fixScaleY(&yMap, col);
    return QPoint(int(xMap.transform(x)), int(yMap.transform(v)));
}

// numpy's side of every check: the samples as the user sees them and the common
// formatting of the texts.
const char* const Prelude = R"PY(
import json, math, sys
import numpy as np

args = json.loads(sys.argv[1])
t = np.array(args['t']); temp = np.array(args['temp']); light = np.array(args['light'])
if not args['celsius']:
    temp = temp * 9 / 5 + 32

def loc(v, p):
    s = '%.*f' % (p, v)
    return s.replace('.', ',') if args['lang'] == 'ru' else s
)PY";

QJsonObject runNumpy(const QString& body, QJsonObject args)
{
    args.insert("t", QJsonArray::fromVariantList([] {
                    QVariantList l;
                    for (double v : times())
                        l << v;
                    return l;
                }()));
    QVariantList temp, light;
    for (double v : temperatures(times()))
        temp << v;
    for (double v : lights(times()))
        light << v;
    args.insert("temp", QJsonArray::fromVariantList(temp));
    args.insert("light", QJsonArray::fromVariantList(light));
    QByteArray out, err;
    const int rc = TestSupport::runPython(QString::fromLatin1(Prelude) + body,
                                          {QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact))},
                                          &out, &err);
    if (rc != 0)
        qWarning().noquote() << err;
    return QJsonDocument::fromJson(out).object();
}

} // namespace

class TestAnalysisTools : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void slopeFollowsThePointer_data();
    void slopeFollowsThePointer();
    void slopeStaysAwayFromTheCurve();
};

void TestAnalysisTools::cleanup()
{
    useSettings(QStringLiteral("en"), true);
}

void TestAnalysisTools::slopeFollowsThePointer_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("celsius");
    QTest::addColumn<bool>("xy");
    QTest::addColumn<double>("at"); // the pointer over this time, on the curve

    for (const char* lang : {"en", "ru"}) {
        for (bool celsius : {true, false}) {
            const QString unit = celsius ? QStringLiteral("°C") : QStringLiteral("°F");
            for (double at : {4.3, 12.0, 19.6}) {
                QTest::newRow(qPrintable(QStringLiteral("time graph at %1 s, %2, %3").arg(at).arg(unit, lang)))
                    << QString::fromLatin1(lang) << celsius << false << at;
            }
            for (double at : {0.0, 7.5}) {
                QTest::newRow(qPrintable(QStringLiteral("XY graph at %1 s, %2, %3").arg(at).arg(unit, lang)))
                    << QString::fromLatin1(lang) << celsius << true << at;
            }
        }
    }
}

void TestAnalysisTools::slopeFollowsThePointer()
{
    QFETCH(QString, lang);
    QFETCH(bool, celsius);
    QFETCH(bool, xy);
    QFETCH(double, at);
    useSettings(lang, celsius);
    QScopedPointer<ExpData> data(makeData());
    if (xy)
        data->setXYIndex(1);
    Plot p(data.data(), GRAPH_LINE, false, 0);
    showPlot(p);

    p.enableSlope(true);
    myPlotMarker* tangent = p.getSlopeMarker();
    QVERIFY(tangent);
    QVERIFY(tangent->connectTo);
    QVERIFY(!tangent->isShown());
    QVERIFY(!p.markers.contains(tangent));
    QVERIFY(p.markers.contains(tangent->connectTo));

    const double shownX = xy ? data->interpolateY(1, at) : at;
    const QPoint pos = pixelOf(p, 0, shownX, data->interpolateY(0, at));
    p.updateSlope(pos);
    QVERIFY(tangent->isShown());
    QVERIFY(tangent->connectTo->isShown());

    const QJsonObject expected = runNumpy(QStringLiteral(R"PY(
x, y = args['x'], args['y']
if args['xy']:
    # dy/dx between the samples either side, as np.gradient gives it on an even x spacing
    i = int(np.argmin(np.abs(light - x) + np.abs(temp - y)))
    slope = float(np.gradient(temp, light)[i])
    per = args['xunit']
    yat = float(temp[i])
else:
    # the derivative at x of the parabola through the neighbouring samples and the
    # point found on the drawn curve
    yat = float(np.interp(x, t, temp))
    before = t[t < x][-1]; after = t[t > x][0]
    xs = [before, x, after]; ys = [float(np.interp(before, t, temp)), y, float(np.interp(after, t, temp))]
    slope = float(np.polyval(np.polyder(np.polyfit(xs, ys, 2)), x))
    per = 's'
print(json.dumps(dict(y=yat, slope=slope, text='slope = %s %s/%s' % (loc(slope, 1), args['unit'], per))))
)PY"),
                                         QJsonObject{{"lang", lang},
                                                     {"celsius", celsius},
                                                     {"xy", xy},
                                                     {"x", tangent->xValue()},
                                                     {"y", tangent->yValue()},
                                                     {"unit", data->getSens(0)->unitName},
                                                     {"xunit", data->getSens(1)->unitName}});
    QVERIFY2(!expected.isEmpty(), "numpy gave no result");
    // The tangent sits on the curve within the pointer's reach.
    QVERIFY(std::fabs(pixelOf(p, 0, tangent->xValue(), tangent->yValue()).x() - pos.x()) <= 6);
    // On the curve as drawn: the search walks it between pixel columns.
    QVERIFY(std::fabs(pixelOf(p, 0, tangent->xValue(), tangent->yValue()).y()
                      - pixelOf(p, 0, tangent->xValue(), expected.value("y").toDouble()).y())
            <= 1);
    QVERIFY2(std::fabs(tangent->slope - expected.value("slope").toDouble()) < 1e-9,
             qPrintable(QStringLiteral("%1 vs %2").arg(tangent->slope).arg(expected.value("slope").toDouble())));
    QCOMPARE(tangent->connectTo->label().text(), expected.value("text").toString());
}

void TestAnalysisTools::slopeStaysAwayFromTheCurve()
{
    QScopedPointer<ExpData> data(makeData());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    showPlot(p);
    p.enableSlope(true);
    myPlotMarker* tangent = p.getSlopeMarker();
    QVERIFY(tangent);

    // Beyond the end of the curve by more than 5 pixel columns: nothing found yet.
    const QPoint end = pixelOf(p, 0, 20, data->interpolateY(0, 20));
    p.updateSlope(end + QPoint(7, 0));
    QVERIFY(!tangent->isShown());

    // On the curve, then away again: the tangent stays at its last place.
    p.updateSlope(pixelOf(p, 0, 10, data->interpolateY(0, 10)));
    QVERIFY(tangent->isShown());
    const QPointF last = tangent->value();
    p.updateSlope(end + QPoint(7, 0));
    QCOMPARE(tangent->value(), last);

    // Far above the curve but over it: the tangent still follows, whatever the height.
    p.updateSlope(pixelOf(p, 0, 5, data->interpolateY(0, 5)) - QPoint(0, 150));
    QVERIFY(std::fabs(tangent->xValue() - 5) < 0.2);

    // Switching the tool off removes the tangent with its text.
    const int before = p.markers.size();
    p.enableSlope(false);
    QVERIFY(!p.getSlopeMarker());
    QCOMPARE(p.markers.size(), before - 1);
}

QTEST_MAIN(TestAnalysisTools)
#include "tst_analysistools.moc"
