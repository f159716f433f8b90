// Marker texts in English and in a language with a decimal comma: readouts of the
// x-markers, slope, integral, regression, FFT and photogate texts. The expected texts
// are computed and formatted by numpy from the same samples.

#include "common.h"
#include "expdata.h"
#include "myplotmarker.h"
#include "plot.h"
#include "quadrixtypes.h"
#include "sensor.h"
#include "testsupport.h"
#include "timescale.h"

#include <qwt_text.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

// Checks the text that Plot writes into its markers, in English and in a language with a decimal
// comma. An embedded Python script works out the expected strings with numpy from the same
// generated samples, and its JSON rows become the data table of one test. That test builds a fresh
// Plot for each row, triggers the text that the row's kind asks for and compares it character by
// character. The locale is global state in Common, so it is set before the Plot is built and put
// back after each row. PlotTestAccess lets the test set the tangent pointer that
// Plot::setDerivText() depends on.
class PlotTestAccess
{
public:
    static void setSlope(Plot& p, myPlotMarker* tangent) { p.slope = tangent; }
};

namespace {

// Seconds axis: 41 samples 0.5 s apart. Minutes axis: 41 samples 5 s apart.
QVector<double> times(double dt)
{
    // Each time is i * dt rather than a running sum, so rounding does not pile up along the axis.
    // The last sample is at 20 s for a step of 0.5 and at 200 s for a step of 5.
    QVector<double> t;
    for (int i = 0; i <= 40; ++i)
        t << i * dt;
    return t;
}

QVector<double> temperatures(const QVector<double>& t)
{
    // The sine term keeps the curve from being an exact line or parabola, so fits of degree 1 and
    // 2 both leave a residual and r has to be computed rather than being plainly 1.
    QVector<double> v;
    for (double x : t)
        v << 20 + 0.3 * x + 0.02 * x * x + 0.2 * std::sin(x);
    return v;
}

QVector<double> lights(const QVector<double>& t)
{
    // Strictly falling, so as an x axis each light value belongs to one moment. Over 0 to 20 s it
    // runs from 500 down to 500 - 7.3 * 20 = 354, which is the stretch given to the XY regression
    // case.
    QVector<double> v;
    for (double x : t)
        v << 500 - 7.3 * x;
    return v;
}

ExpData* makeData(double dt)
{
    // The caller owns the result; the callers here hold it in a QScopedPointer. The sensor
    // positions matter: 0 is the temperature that the markers read, and 1 is the light that
    // setXYIndex(1) puts on the x axis.
    auto* d = new ExpData(nullptr);
    const QVector<double> t = times(dt);
    d->setDataNew(2, t, dt);
    d->addSensorData(0, SENSOR_AMB_TEMP, temperatures(t), -1);
    d->addSensorData(1, SENSOR_LIGHT, lights(t), -1);
    d->finalData = true;
    return d;
}

QString list(const QVector<double>& v)
{
    QStringList s;
    // 17 significant digits bring a double back unchanged, so numpy works on exactly the samples
    // the graph holds. With fewer digits a floored readout could differ in its last decimal.
    for (double x : v)
        s << QString::number(x, 'g', 17);
    return s.join(QLatin1Char(','));
}

// Every case: its language, its kind, the numbers the graph is given and the text.
const char* const Expected = R"PY(
import json, math, sys
import numpy as np

sens = json.loads(sys.argv[1])
t1 = np.array([float(v) for v in sys.argv[2].split(',')]); v1 = np.array([float(v) for v in sys.argv[3].split(',')])
t2 = np.array([float(v) for v in sys.argv[4].split(',')]); v2 = np.array([float(v) for v in sys.argv[5].split(',')])
light1 = np.array([float(v) for v in sys.argv[6].split(',')])
T, L = sens['temp'], sens['light']

def loc(v, p, lang):
    s = '%.*f' % (p, v)
    return s.replace('.', ',') if lang == 'ru' else s

def floored(v, p, lang):
    return loc(math.floor(v * 10 ** p + 1e-7) / 10 ** p, p, lang)

def prec(v):
    return max(2, math.ceil(-math.log10(abs(v))))

def slope_decimals(v):
    # two significant digits, one decimal at least, six at most
    return min(6, max(1, 1 - math.floor(math.log10(abs(v)))))

def fit(t, v, x0, x1, degree):
    keep = (t >= x0) & (t <= x1)
    coef = np.polyfit(t[keep], v[keep], degree)
    pred = np.polyval(coef, t[keep])
    r = math.sqrt(1 - np.sum((v[keep] - pred) ** 2) / np.sum((v[keep] - v[keep].mean()) ** 2))
    if degree == 1:
        return 0.0, coef[0], coef[1], r
    return coef[0], coef[1], coef[2], r

def regression(name, a, b, c, r, d, sym, lang):
    A, B = a * d * d, b * d
    square = ''
    if a != 0:
        square = '%s%s\u00b2 %s ' % (loc(A, prec(A), lang), sym, '+' if B >= 0 else '-')
        B = abs(B)
    pB = 1 if B == 0 else prec(B)
    return '%s = %s%s%s %s %s\nr = %s' % (name, square, loc(B, pB, lang), sym, '+' if c >= 0 else '-',
                                          loc(abs(c), 1, lang), loc(r, 2, lang))

rows = []
for lang in ('en', 'ru'):
    for x in (3.4, 12.7):
        y = np.interp(x, t1, v1)
        rows.append(dict(name='readout at %s s' % x, lang=lang, kind='readout', args=[x],
                         text='%s = %s %s\nTime = %s s' % (T['name'], floored(y, T['prec'], lang), T['unit'], loc(x, 1, lang))))
    x0, x1 = 2.25, 9.75
    dy = abs(np.interp(x1, t1, v1) - np.interp(x0, t1, v1))
    rows.append(dict(name='two markers: difference', lang=lang, kind='status', args=[x0, x1],
                     text='dt = %s s;  dY = %s %s' % (loc(x1 - x0, 1, lang), floored(dy, T['prec'], lang), T['unit'])))
    xy = 6.5
    rows.append(dict(name='XY readout', lang=lang, kind='xy', args=[float(np.interp(xy, t1, light1)), float(np.interp(xy, t1, v1))],
                     text='%s = %s %s\n%s = %s %s' % (L['name'], floored(np.interp(xy, t1, light1), L['prec'], lang), L['unit'],
                                                      T['name'], floored(np.interp(xy, t1, v1), T['prec'], lang), T['unit'])))
    # args of a regression: a, b, c, r and the fitted stretch
    for degree in (1, 2):
        a, b, c, r = fit(t1, v1, 1.0, 15.0, degree)
        rows.append(dict(name='regression of degree %d' % degree, lang=lang, kind='regression',
                         args=[a, b, c, r, 1.0, 15.0], text=regression(T['name'], a, b, c, r, 1, 't', lang)))
        a, b, c, r = fit(t2, v2, 20.0, 180.0, degree)
        rows.append(dict(name='regression of degree %d on a minutes axis' % degree, lang=lang, kind='regression min',
                         args=[a, b, c, r, 20.0, 180.0], text=regression(T['name'], a, b, c, r, 60, 't', lang)))
    a, b, c, r = fit(t1, light1, 0.0, 20.0, 1)
    rows.append(dict(name='XY regression names the x sensor', lang=lang, kind='regression xy',
                     args=[0.0, 1.25, -4.5, r, 354.0, 500.0],
                     text=regression(T['name'], 0.0, 1.25, -4.5, r, 1, '[%s]' % L['name'], lang)))
    rows.append(dict(name='regression with a zero slope', lang=lang, kind='regression',
                     args=[0.0, 0.0, 21.0, 0.0, 1.0, 15.0],
                     text=regression(T['name'], 0.0, 0.0, 21.0, 0.0, 1, 't', lang)))
    # What a teacher reads where a coefficient is the fit's rounding, or rounds to zero.
    literal = [
        ('quadratic fit of a straight line shows the line', [2e-16, -1.2, 30.0, 1.0, 0.0, 20.0],
         '-1.20t + 30.0', '1.00'),
        ('a vanishing linear term of a parabola reads 0.0', [0.5, 3e-15, 2.0, 0.99, -5.0, 5.0],
         '0.50t\u00b2 + 0.0t + 2.0', '0.99'),
        ('a small true curvature is kept', [1e-7, 0.3, 20.0, 0.98, 1.0, 15.0],
         '0.0000001t\u00b2 + 0.30t + 20.0', '0.98'),
        ('a constant that rounds to zero has no minus', [0.0, 0.5, -0.04, 0.99, 0.0, 10.0],
         '0.50t + 0.0', '0.99'),
        ('a flat line fitted in rounding reads 0.0t', [0.0, -2e-17, 21.0, 0.0, 1.0, 15.0],
         '0.0t + 21.0', '0.00'),
    ]
    for name, args, eq, r in literal:
        if lang == 'ru':
            eq, r = eq.replace('.', ','), r.replace('.', ',')
        rows.append(dict(name=name, lang=lang, kind='regression', args=args,
                         text='%s = %s\nr = %s' % (T['name'], eq, r)))
    slope = float(np.gradient(v1, t1)[14])
    rows.append(dict(name='slope', lang=lang, kind='slope', args=[slope],
                     text='slope = %s %s/s' % (loc(slope, slope_decimals(slope), lang), T['unit'])))
    for name, v, shown in [('a slow cooling shows its first digits', -0.0234, '-0.023'),
                           ('a slope of a half keeps two digits', 0.5, '0.50'),
                           ('a steep slope keeps one decimal', 12.34, '12.3'),
                           ('a slope too small to show reads 0.0, without minus', -4e-7, '0.0'),
                           ('a flat slope reads 0.0', 0.0, '0.0')]:
        rows.append(dict(name=name, lang=lang, kind='slope', args=[v],
                         text='slope = %s %s/s' % (shown.replace('.', ',') if lang == 'ru' else shown, T['unit'])))
    area = float(np.trapz(v1[4:31], t1[4:31]))
    rows.append(dict(name='integral', lang=lang, kind='integral', args=[area],
                     text='Integral = %s %s*s' % ('%g' % area, T['unit'])))
    rows.append(dict(name='FFT readout', lang=lang, kind='fft', args=[50.0], text='Frequency = 50.0 Hz'))
    rows.append(dict(name='photogate speed keeps the point', lang=lang, kind='speed', args=[4.07, 0.0123, 0.05],
                     text='dt = 0.012 s\nwidth=0.05 m\nSpeed = 4.07 m/s'))
    rows.append(dict(name='photogate acceleration keeps the point', lang=lang, kind='accel', args=[2.345, 0.6789, 0.2901],
                     text='dt = 0.290 s\ndV=0.68 m/s\nAcceleration = 2.35 m/s^2'))
    rows.append(dict(name='bar graph readout is empty', lang=lang, kind='bar', args=[3.0], text=''))
print(json.dumps(rows))
)PY";

QJsonArray expectedRows()
{
    // Kept between calls so Python runs once. A failed run leaves the array empty, and the next
    // call would try again.
    static QJsonArray rows;
    if (!rows.isEmpty())
        return rows;
    // Name, unit and precision are taken from real Sensor objects, so the expected strings follow
    // the sensor definitions instead of repeating them in the script.
    QScopedPointer<ExpData> probe(makeData(0.5));
    auto describe = [](const Sensor* s) {
        return QJsonObject{{"name", s->name}, {"unit", s->unitName}, {"prec", s->precision}};
    };
    const QJsonObject sens{{"temp", describe(probe->getSens(0))}, {"light", describe(probe->getSens(1))}};
    const QVector<double> t1 = times(0.5), t2 = times(5);
    QByteArray out, err;
    // The order of the arguments is fixed by the script's sys.argv indexes: the sensor JSON, times
    // and temperatures at 0.5 s, times and temperatures at 5 s, then light at 0.5 s.
    const int rc = TestSupport::runPython(
        QString::fromLatin1(Expected),
        {QString::fromUtf8(QJsonDocument(sens).toJson(QJsonDocument::Compact)), list(t1), list(temperatures(t1)),
         list(t2), list(temperatures(t2)), list(lights(t1))},
        &out, &err);
    // A failure only prints Python's error output here. The script prints its JSON as its last
    // step, so a run that broke off parses to an empty array, and texts_data() fails on the row
    // count.
    if (rc != 0)
        qWarning() << err;
    rows = QJsonDocument::fromJson(out).array();
    return rows;
}

myPlotMarker* addText(Plot& p, myPlotMarker* partner)
{
    // The text takes its partner's sensor index, and the two are linked both ways because the
    // regression and integral setters are handed only the partner, not the text. The caller
    // deletes both.
    auto* text = new myPlotMarker(partner->iSens, p.scaler, MARKER_FLOATING_TEXT);
    text->connectTo = partner;
    partner->connectTo = text;
    return text;
}

} // namespace

// Qt Test calls texts_data() once to fill the table, then texts() for each row, with cleanup()
// after every row and after fonts().
class TestMarkerTexts : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void texts_data();
    void texts();
    void fonts();
};

void TestMarkerTexts::cleanup()
{
    // Without this reset, a test that follows a Russian row would start with the decimal comma.
    Common::locale = QStringLiteral("en_US");
    Common::isLocaleRead = true;
}

void TestMarkerTexts::texts_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("expected");
    const QJsonArray rows = expectedRows();
    // The script yields 26 cases per language, 52 in all, so a count of 20 or less means it did
    // not run through. QVERIFY2 returns at once, before any row is added.
    QVERIFY2(rows.size() > 20, "numpy gave no cases");
    for (const QJsonValue& v : rows) {
        const QJsonObject o = v.toObject();
        const QString lang = o.value("lang").toString();
        // Each case name occurs once per language, so the suffix keeps the row names distinct.
        QTest::newRow(qPrintable(o.value("name").toString() + QStringLiteral(" (") + lang + QStringLiteral(")")))
            << lang << o.value("kind").toString() << o.value("args").toArray().toVariantList()
            << o.value("text").toString();
    }
}

void TestMarkerTexts::texts()
{
    QFETCH(QString, lang);
    QFETCH(QString, kind);
    QFETCH(QVariantList, args);
    QFETCH(QString, expected);
    Common::locale = lang == QLatin1String("ru") ? QStringLiteral("ru_RU") : QStringLiteral("en_US");
    Common::isLocaleRead = true;

    // The 200 s axis is the one whose coefficients are expected per minute: b is multiplied by 60
    // and a by 3600, so a slope of 0.3 per second would read 18.00t.
    const bool minutes = kind == QLatin1String("regression min");
    QScopedPointer<ExpData> data(makeData(minutes ? 5 : 0.5));
    const graphtype gt = kind == QLatin1String("fft") ? GRAPH_FFT : kind == QLatin1String("bar") ? GRAPH_BAR : GRAPH_LINE;
    // Has to come before the Plot is built from this data. The expected text then names the light
    // sensor where a time graph shows time.
    if (kind == QLatin1String("xy") || kind == QLatin1String("regression xy"))
        data->setXYIndex(1);
    Plot p(data.data(), gt, false, 0);
    // FFT and bar graphs skip Update() and get only their time unit, from the last x and the
    // sample step.
    if (gt == GRAPH_LINE)
        p.Update();
    else
        p.getTimeScale()->setUnitByMaxX(data->getXAt(data->getXSize() - 1), data->dt);
    // value() gives an invalid QVariant past the end of the list, which converts to 0, so kinds
    // with fewer than four numbers need no special case. What each number means depends on the
    // kind.
    const double a0 = args.value(0).toDouble(), a1 = args.value(1).toDouble();
    const double a2 = args.value(2).toDouble(), a3 = args.value(3).toDouble();

    QString shown;
    if (kind == QLatin1String("readout") || kind == QLatin1String("fft") || kind == QLatin1String("bar")) {
        // 3.4 and 12.7 lie between samples, so the readout depends on linear interpolation, as
        // np.interp does it. The expected value is cut down to the sensor's precision, not
        // rounded: with one decimal, 21.39 would read 21.3. For a bar graph the text must stay
        // empty.
        p.newMarker(0, -1, a0, data->interpolateY(0, a0));
        shown = p.markers.at(1)->label().text();
    } else if (kind == QLatin1String("status")) {
        // The spy must exist before the markers are added, or it would miss the signal. The last
        // emission is the one that reflects both markers: 9.75 - 2.25 gives dt = 7.5 s.
        QSignalSpy status(&p, &Plot::twoMarkersUpdated);
        p.newMarker(0, -1, a0, data->interpolateY(0, a0));
        p.newMarker(0, -1, a1, data->interpolateY(0, a1));
        QVERIFY(!status.isEmpty());
        shown = status.last().at(0).toString();
    } else if (kind == QLatin1String("xy")) {
        // Here the x coordinate is a light value and y a temperature, both interpolated by numpy
        // at 6.5 s.
        p.newMarker(0, -1, a0, a1);
        shown = p.markers.at(1)->label().text();
    } else if (kind.startsWith(QLatin1String("regression"))) {
        auto* reg = new myPlotMarker(0, p.scaler, MARKER_REGRESSION);
        // The fitted stretch must be set before the text is made. It shows how much a coefficient
        // matters: 2e-16 t² reaches only 8e-14 at t = 20 and is expected to vanish, while 1e-7 t²
        // reaches about 2e-5 at t = 15 and is expected to stay.
        reg->linX0 = args.value(4).toDouble();
        reg->linX1 = args.value(5).toDouble();
        myPlotMarker* text = addText(p, reg);
        p.setRegressionText(reg, a0, a1, a2, a3);
        shown = text->label().text();
        delete text;
        delete reg;
    } else if (kind == QLatin1String("slope")) {
        auto* tangent = new myPlotMarker(0, p.scaler, MARKER_TANGENT);
        myPlotMarker* text = addText(p, tangent);
        tangent->slope = a0;
        // setDerivText() takes no argument, so the tangent has to be installed in the Plot first.
        // Two significant digits are expected, within one to six decimals: -0.0234 reads -0.023,
        // 12.34 reads 12.3, and -4e-7 reads 0.0 without a minus.
        PlotTestAccess::setSlope(p, tangent);
        p.setDerivText();
        shown = text->label().text();
        // Cleared before the tangent is deleted, so the Plot, which outlives it, is not left with
        // a dangling pointer.
        PlotTestAccess::setSlope(p, nullptr);
        delete text;
        delete tangent;
    } else if (kind == QLatin1String("integral")) {
        auto* area = new myPlotMarker(0, p.scaler, MARKER_INTEGRAL);
        myPlotMarker* text = addText(p, area);
        // The number is numpy's trapezoid sum over samples 4 to 30, that is 2 s to 15 s. The text
        // is expected in %g form with a decimal point in both languages.
        area->integral = a0;
        p.setIntegralText(area);
        shown = text->label().text();
        delete text;
        delete area;
    } else if (kind == QLatin1String("speed") || kind == QLatin1String("accel")) {
        // This text has no partner; its numbers travel in a, b and c. For speed they are the
        // speed, the time and the width; for acceleration they are the acceleration, the change of
        // speed and the time. Both texts keep the decimal point in Russian too.
        myPlotMarker text(0, p.scaler, MARKER_FLOATING_TEXT);
        text.a = a0;
        text.b = a1;
        text.c = a2;
        if (kind == QLatin1String("speed"))
            p.setPhotoSpeedText(&text);
        else
            p.setPhotoAccelText(&text);
        shown = text.label().text();
    }
    // A kind that matches no branch leaves the string empty and fails here against any non-empty
    // expected text.
    QCOMPARE(shown, expected);
}

void TestMarkerTexts::fonts()
{
    QScopedPointer<ExpData> data(makeData(0.5));
    Plot p(data.data(), GRAPH_LINE, false, 0);
    p.Update();
    // Declared after the Plot, so it is destroyed before the Plot whose scaler it was given.
    myPlotMarker note(0, p.scaler, MARKER_ANNOTATE);
    p.setAnotationText(&note, QStringLiteral("a"), MARKER_ANNOTATE);
    // An annotation is bold and one point larger than the 11 point readout checked below. QFont
    // equality compares weight as well as family and size.
    QCOMPARE(note.label().font(), QFont(QStringLiteral("Helvetica"), 12, QFont::Bold));
    p.newMarker(0, -1, 2, data->interpolateY(0, 2));
    QCOMPARE(p.markers.at(1)->label().font(), QFont(QStringLiteral("Helvetica"), 11));
}

// Supplies main() with the application object that fonts and widgets need. The .moc include after
// it is required because a Q_OBJECT class is defined in this .cpp rather than in a header.
QTEST_MAIN(TestMarkerTexts)
#include "tst_markertexts.moc"
