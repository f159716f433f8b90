// The analysis tools of a graph on a shown graph: the tangent that follows the pointer,
// the regressions and the integral between two x-markers, the photogate results and
// cropping. The numbers the marker texts must show are computed by numpy from the same
// samples, in English, in a language with a decimal comma, and with temperatures in °F.

#include "common.h"
#include "expdata.h"
#include "fakelogger.h"
#include "graphexport.h"
#include "myplotmarker.h"
#include "plot.h"
#include "plotfixture.h"
#include "quadrixtypes.h"
#include "scalemanager.h"
#include "sensor.h"
#include "settingskeys.h"

#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QAbstractButton>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>

namespace {

using PlotFixture::pixelAt;
using PlotFixture::showPlot;

// 41 samples 0.5 s apart: a temperature that curves and wiggles, a light that falls
// evenly (so on an XY graph over the light the samples are evenly spaced).
QVector<double> times()
{
    // Multiples of 0.5 are exact in binary, so the times run 0, 0.5, ... 20 without rounding. Both
    // sides can therefore decide alike whether a sample lies on, before or after a limit such as
    // 6.0.
    QVector<double> t;
    for (int i = 0; i <= 40; ++i)
        t << i * 0.5;
    return t;
}

// Values are in °C whatever unit the user has chosen; the °F side of a check is made in Prelude.
// The derivative is 0.3 + 0.04x + 0.2cos(x), at least 0.1 for x from 0 up, so the curve rises
// throughout and the logarithm taken of a slope in the numpy scripts has no zero to deal with.
QVector<double> temperatures(const QVector<double>& t)
{
    QVector<double> v;
    for (double x : t)
        v << 20 + 0.3 * x + 0.02 * x * x + 0.2 * std::sin(x);
    return v;
}

// Runs from 500 at 0 s down to 354 at 20 s, 3.65 less per sample. As an x axis it therefore goes
// right to left in time: the later of two samples is the one with the smaller x.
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

// Any language other than "ru" means en_US here. Locale and unit are state of the whole program,
// not of one graph, so they stay as set until the next call; cleanup() calls this after each test.
void useSettings(const QString& lang, bool celsius)
{
    Common::locale = lang == QLatin1String("ru") ? QStringLiteral("ru_RU") : QStringLiteral("en_US");
    Common::isLocaleRead = true;
    ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, celsius);
}

// Made after useSettings: the sensors take the unit choice when they are made.
ExpData* makeData()
{
    // The caller owns the result and puts it in a QScopedPointer. Column 0 is the temperature and
    // column 1 the light, and the tests use these numbers for markers, for interpolateY() and for
    // the choice of the x column.
    auto* d = new ExpData(nullptr);
    const QVector<double> t = times();
    d->setDataNew(2, t, 0.5);
    d->addSensorData(0, SENSOR_AMB_TEMP, temperatures(t), -1);
    d->addSensorData(1, SENSOR_LIGHT, lights(t), -1);
    d->finalData = true;
    return d;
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

// One Python with numpy for the whole test program: numpy takes longer to load than
// any check here takes to run. Each request is a script and its arguments on one line;
// the answer is the one line the script prints.
const char* const Session = R"PY(
import contextlib, io, json, sys
import numpy
for line in sys.stdin:
    request = json.loads(line)
    sys.argv = ['check', json.dumps(request['args'])]
    out = io.StringIO()
    try:
        with contextlib.redirect_stdout(out):
            exec(request['code'], {'__name__': '__main__'})
    except Exception as e:
        sys.stderr.write('%r\n' % e)
    sys.stdout.write(out.getvalue().strip().replace('\n', ' ') + '\n')
    sys.stdout.flush()
)PY";

// Starts the process on the first call and hands out the same one afterwards. The pointer is kept
// even when the start fails, so there is no second try; runNumpy() then reads no answer and
// returns an empty object, which shows up as a failed check in the calling test.
QProcess* numpySession()
{
    static QProcess* python = nullptr;
    if (!python) {
        python = new QProcess;
        // Python's error output goes straight to the output of the test program, so a script's
        // exception can be read there, while standard output carries nothing but the answers that
        // runNumpy() parses.
        python->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        python->start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(Session)});
        if (!python->waitForStarted(10000))
            qWarning() << "numpy session did not start:" << python->errorString();
    }
    return python;
}

void endNumpySession()
{
    QProcess* python = numpySession();
    // Closing the pipe ends the session's loop over sys.stdin, so Python leaves by itself. The
    // kill below is for a process that has not done so within 10 seconds.
    python->closeWriteChannel();
    if (!python->waitForFinished(10000)) {
        python->kill();
        python->waitForFinished(5000);
    }
}

// Runs Prelude followed by `body` in the shared Python and returns the JSON object the script
// prints. The samples are added to `args` on each call, so a script has t, temp and light ready,
// with temp already in °F when `celsius` is false. An empty object means that there was no answer,
// or none that parses; a script that throws gives an empty line and so ends up the same way.
QJsonObject runNumpy(const QString& body, QJsonObject args)
{
    QVariantList t, temp, light;
    for (double v : times())
        t << v;
    for (double v : temperatures(times()))
        temp << v;
    for (double v : lights(times()))
        light << v;
    args.insert("t", QJsonArray::fromVariantList(t));
    args.insert("temp", QJsonArray::fromVariantList(temp));
    args.insert("light", QJsonArray::fromVariantList(light));
    const QJsonObject request{{"code", QString::fromLatin1(Prelude) + body}, {"args", args}};
    QProcess* python = numpySession();
    // The session reads one request per line. Compact JSON has no line breaks of its own and
    // writes those inside the script as \n escapes, so the added newline is the only real one;
    // indented JSON would be cut into several broken requests. Line breaks in the expected marker
    // texts come back escaped by json.dumps in the same way.
    python->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QByteArray line;
    // An answer may arrive in pieces, so parts are collected until the newline is there. The 30
    // seconds apply to each wait, not to the whole answer; when nothing comes, the incomplete line
    // fails to parse and the result is an empty object.
    while (!line.endsWith('\n')) {
        if (!python->canReadLine() && !python->waitForReadyRead(30000))
            break;
        line += python->readLine();
    }
    return QJsonDocument::fromJson(line).object();
}

// Answers the next message box with `button` and keeps its text.
void answerNextBox(QMessageBox::StandardButton button, QString* text)
{
    // Has to be called before the tool that opens the box. A message box blocks its caller in an
    // event loop of its own, and this timer fires inside that loop and presses the button. If no
    // box opens, the timer stays pending until the test processes events, so `text` must still
    // exist then; the tests call processEvents() while their string is in scope.
    QTimer::singleShot(0, [button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Reached without a box when the tool asked nothing. `text` then stays empty, which is how
        // the tests recognise that no box was shown. Otherwise it becomes title and message joined
        // by a bar, as in "Confirm crop|Are you sure ...".
        if (!box)
            return;
        *text = box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(button)->click();
    });
}

// numpy's regression text, as a teacher reads it on a seconds axis.
const char* const RegressionText = R"PY(
def prec(v):
    return max(2, math.ceil(-math.log10(abs(v))))

def regression_text(name, a, b, c, r, sym):
    square = ''
    if a != 0:
        square = '%s%s\u00b2 %s ' % (loc(a, prec(a)), sym, '+' if b >= 0 else '-')
        b = abs(b)
    pB = 1 if b == 0 else prec(b)
    return '%s = %s%s%s %s %s\nr = %s' % (name, square, loc(b, pB), sym, '+' if c >= 0 else '-',
                                          loc(abs(c), 1), loc(r, 2))

def fit(xs, ys, degree):
    coef = np.polyfit(xs, ys, degree)
    r = abs(float(np.corrcoef(ys, np.polyval(coef, xs))[0, 1]))
    if degree == 1:
        return 0.0, float(coef[0]), float(coef[1]), r
    return float(coef[0]), float(coef[1]), float(coef[2]), r
)PY";

} // namespace

// Most tests follow one path: choose language and unit, make the data, show a graph of it, set
// markers at known times, run a tool and compare the markers it leaves with numbers and texts from
// runNumpy(). A failing QVERIFY or QCOMPARE returns from the test function at once, so a check for
// a pointer or a list size also guards the lines after it.
class TestAnalysisTools : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void cleanup();
    void slopeFollowsThePointer_data();
    void slopeFollowsThePointer();
    void slopeStaysAwayFromTheCurve();
    void betweenMarkers_data();
    void betweenMarkers();
    void xyRegression();
    void quadraticFitOfAStraightLine();
    void refusals_data();
    void refusals();
    void regressionKeepsItsUnitInTheFile();
    void crop();
    void cropRefused_data();
    void cropRefused();
    void photogates_data();
    void photogates();
};

void TestAnalysisTools::cleanupTestCase()
{
    endNumpySession();
}

void TestAnalysisTools::cleanup()
{
    // QtTest calls this after every data row, also after a failed one. A test that chooses nothing
    // itself, such as crop(), thus starts in English and °C even when it follows a row in Russian
    // and °F.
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
            // Both times are samples, because on an XY graph the expected slope belongs to a
            // sample. 0.0 is the first one, with a neighbour on one side only: np.gradient takes
            // the plain difference to the next sample there, and the difference across both
            // neighbours at 7.5.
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
    // Declared before the graph that gets a pointer to it. Locals are destroyed in reverse order,
    // so the graph goes first and the data outlives it; the other tests keep the same order.
    QScopedPointer<ExpData> data(makeData());
    if (xy)
        data->setXYIndex(1);
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));

    // Switching the tool on makes two markers, both still hidden: the tangent and its text, linked
    // by connectTo. Only the text is in p.markers; the tangent is reached through
    // getSlopeMarker(). The marker count in slopeStaysAwayFromTheCurve() depends on this
    // difference.
    p.enableSlope(true);
    myPlotMarker* tangent = p.getSlopeMarker();
    QVERIFY(tangent);
    QVERIFY(tangent->connectTo);
    QVERIFY(!tangent->isShown());
    QVERIFY(!p.markers.contains(tangent));
    QVERIFY(p.markers.contains(tangent->connectTo));

    // The horizontal position on the XY graph is a light value, not a time. The pointer for 7.5 s
    // goes over 500 - 7.3 * 7.5 = 445.25.
    const double shownX = xy ? data->interpolateY(1, at) : at;
    const QPoint pos = pixelAt(p, 0, shownX, data->interpolateY(0, at));
    p.updateSlope(pos);
    QVERIFY(tangent->isShown());
    QVERIFY(tangent->connectTo->isShown());

    // The script gets the x and y the tangent ended up at instead of `at`: the pointer is a whole
    // pixel, so the point found on the curve can be a little off the wanted time. Between two
    // samples, with y on the straight piece, the parabola is that piece itself and the slope is
    // its slope. For the decimals, take the XY graph at 0 s in °C: the slope is about -0.0687, the
    // floor of log10(0.0687) is -2, so 1 + 2 = 3 decimals give -0.069.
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
# two significant digits, one decimal at least
decimals = max(1, 1 - math.floor(math.log10(abs(slope))))
print(json.dumps(dict(y=yat, slope=slope, text='slope = %s %s/%s' % (loc(slope, decimals), args['unit'], per))))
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
    QVERIFY(std::fabs(pixelAt(p, 0, tangent->xValue(), tangent->yValue()).x() - pos.x()) <= 6);
    // On the curve as drawn: the search walks it between pixel columns.
    QVERIFY(std::fabs(pixelAt(p, 0, tangent->xValue(), tangent->yValue()).y()
                      - pixelAt(p, 0, tangent->xValue(), expected.value("y").toDouble()).y())
            <= 1);
    // The number is held to 1e-9 and the text is compared apart from it, so an error smaller than
    // the rounding of the text is still noticed.
    QVERIFY2(std::fabs(tangent->slope - expected.value("slope").toDouble()) < 1e-9,
             qPrintable(QStringLiteral("%1 vs %2").arg(tangent->slope).arg(expected.value("slope").toDouble())));
    QCOMPARE(tangent->connectTo->label().text(), expected.value("text").toString());
}

// Covers when the tangent keeps still and when it moves. Only the horizontal distance to the curve
// counts: beyond its end nothing is found, while a pointer 150 pixels too high still is over it.
void TestAnalysisTools::slopeStaysAwayFromTheCurve()
{
    QScopedPointer<ExpData> data(makeData());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    p.enableSlope(true);
    myPlotMarker* tangent = p.getSlopeMarker();
    QVERIFY(tangent);

    // Beyond the end of the curve by more than 5 pixel columns: nothing found yet.
    const QPoint end = pixelAt(p, 0, 20, data->interpolateY(0, 20));
    // Seven pixels right of the last sample. The tangent has no earlier place yet, so it has to
    // stay hidden; the same position is used again below, when there is a place to keep.
    p.updateSlope(end + QPoint(7, 0));
    QVERIFY(!tangent->isShown());

    // On the curve, then away again: the tangent stays at its last place.
    p.updateSlope(pixelAt(p, 0, 10, data->interpolateY(0, 10)));
    QVERIFY(tangent->isShown());
    const QPointF last = tangent->value();
    p.updateSlope(end + QPoint(7, 0));
    QCOMPARE(tangent->value(), last);

    // Far above the curve but over it: the tangent still follows, whatever the height.
    p.updateSlope(pixelAt(p, 0, 5, data->interpolateY(0, 5)) - QPoint(0, 150));
    // The margin of 0.2 s leaves room for the whole-pixel pointer, yet is less than half the 0.5 s
    // between samples, so a jump to a neighbouring sample would be caught.
    QVERIFY(std::fabs(tangent->xValue() - 5) < 0.2);

    // Switching the tool off removes the tangent with its text.
    const int before = p.markers.size();
    // One marker fewer is expected, not two: the text leaves the list, and the tangent was not in
    // it.
    p.enableSlope(false);
    QVERIFY(!p.getSlopeMarker());
    QCOMPARE(p.markers.size(), before - 1);
}

void TestAnalysisTools::betweenMarkers_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("celsius");
    QTest::addColumn<int>("tool"); // 1, 2: regression of that degree; 0: integral
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("x1");
    for (const char* lang : {"en", "ru"}) {
        for (bool celsius : {true, false}) {
            const QString unit = celsius ? QStringLiteral("°C") : QStringLiteral("°F");
            for (int tool : {1, 2, 0}) {
                const QString name = tool == 0 ? QStringLiteral("integral") : QStringLiteral("regression %1").arg(tool);
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(name, unit, lang)))
                    << QString::fromLatin1(lang) << celsius << tool << 2.25 << 9.8;
            }
        }
    }
    QTest::newRow("regression 1, markers right to left") << "en" << true << 1 << 14.1 << 3.0;
    QTest::newRow("regression 2, markers right to left") << "en" << true << 2 << 14.1 << 3.0;
    QTest::newRow("integral, markers right to left") << "en" << true << 0 << 14.1 << 3.0;
    QTest::newRow("regression 2 on samples at both ends") << "en" << true << 2 << 1.0 << 6.0;
    QTest::newRow("integral on samples at both ends, °F") << "en" << false << 0 << 1.0 << 6.0;
}

void TestAnalysisTools::betweenMarkers()
{
    QFETCH(QString, lang);
    QFETCH(bool, celsius);
    QFETCH(int, tool);
    QFETCH(double, x0);
    QFETCH(double, x1);
    useSettings(lang, celsius);
    QScopedPointer<ExpData> data(makeData());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    // The second argument says what the marker sits on: -1 is the curve, while refusals() passes
    // the position of a regression line in p.markers instead.
    p.newMarker(0, -1, x0, data->interpolateY(0, x0));
    p.newMarker(0, -1, x1, data->interpolateY(0, x1));
    // Taken after the x-markers are set, so it is also the index of the first marker the tool
    // adds. The tool appends the line or area first and its text second, and the two lines reading
    // at(before) and at(before + 1) rely on that order.
    const int before = p.markers.size();
    // Cleared after the markers are set, so that the flag read further down tells about the tool
    // alone.
    data->setNeedSave(false);
    if (tool == 0)
        p.doIntegral();
    else
        p.doRegression(tool);
    QCOMPARE(p.markers.size(), before + 2);
    myPlotMarker* made = p.markers.at(before);
    myPlotMarker* text = p.markers.at(before + 1);
    QCOMPARE(made->type, tool == 0 ? int(MARKER_INTEGRAL) : int(MARKER_REGRESSION));
    QCOMPARE(made->connectTo, text);
    QCOMPARE(text->connectTo, made);
    QCOMPARE(text->type, int(MARKER_FLOATING_TEXT));
    QCOMPARE(made->iSens, 0);
    // Start and end are sorted: with markers at 14.1 and 3.0 the stretch runs from 3.0 to 14.1.
    QCOMPARE(made->linX0, qMin(x0, x1));
    QCOMPARE(made->linX1, qMax(x0, x1));
    // 50 right of and above the middle of the stretch; further right to stay on the
    // canvas, higher where the first x-marker's readout stands already.
    QVERIFY2(text->xOffset >= 50 && text->yOffset <= -50,
             qPrintable(QStringLiteral("%1,%2").arg(text->xOffset).arg(text->yOffset)));
    // The regression changes the experiment; an integral is not stored with it.
    QCOMPARE(data->isNeedSave(), tool != 0);
    // Both x-markers stay.
    QCOMPARE(p.getCurveMarkers().size(), 2);

    // The ends come from interpolation and only samples strictly inside are added: from 2.25 to
    // 9.8 that is 15 samples (2.5 to 9.5) plus 2 ends, and from 1.0 to 6.0 it is 9 plus 2, so the
    // samples under the markers enter once. RegressionText passes through fromLatin1(), which is
    // why it holds the square sign as an escape that Python resolves; a typed sign would arrive as
    // two characters from a UTF-8 source. Names and units travel in the arguments and may hold any
    // character.
    const QJsonObject expected = runNumpy(QString::fromLatin1(RegressionText) + QStringLiteral(R"PY(
lo, hi = sorted([args['x0'], args['x1']])
inside = (t > lo) & (t < hi)
xs = np.concatenate([[lo], t[inside], [hi]])
ys = np.concatenate([[np.interp(lo, t, temp)], temp[inside], [np.interp(hi, t, temp)]])
mid = (lo + hi) / 2
if args['tool'] == 0:
    area = float(np.trapz(ys, xs))
    print(json.dumps(dict(value=area, y=float(np.interp(mid, t, temp)),
                          text='Integral = %s %s*s' % ('%g' % area, args['unit']))))
else:
    a, b, c, r = fit(xs, ys, args['tool'])
    print(json.dumps(dict(a=a, b=b, c=c, r=r, y=a * mid * mid + b * mid + c,
                          text=regression_text(args['name'], a, b, c, r, 't'))))
)PY"),
                                          QJsonObject{{"lang", lang},
                                                      {"celsius", celsius},
                                                      {"tool", tool},
                                                      {"x0", x0},
                                                      {"x1", x1},
                                                      {"name", data->getSens(0)->name},
                                                      {"unit", data->getSens(0)->unitName}});
    QVERIFY2(!expected.isEmpty(), "numpy gave no result");
    // The margin is relative for large numbers and absolute below 1: an expected 200 may be off by
    // 2e-5, an expected 0.02 by 1e-7. A purely relative margin would get too narrow for a
    // coefficient near zero, such as `a` in a straight-line fit.
    auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-7 * qMax(1.0, std::fabs(b)); };
    if (tool == 0) {
        QVERIFY(close(made->integral, expected.value("value").toDouble()));
        QCOMPARE(made->curve, p.getCurve(0));
    } else {
        QVERIFY(close(made->a, expected.value("a").toDouble()));
        QVERIFY(close(made->b, expected.value("b").toDouble()));
        QVERIFY(close(made->c, expected.value("c").toDouble()));
        QVERIFY(close(made->r, expected.value("r").toDouble()));
    }
    // The line or area is anchored at the middle of its stretch, for 2.25 and 9.8 at 6.025. Its y
    // there is on the fitted line for a regression, but on the curve for an integral.
    QCOMPARE(made->xValue(), (x0 + x1) / 2);
    QVERIFY(close(made->yValue(), expected.value("y").toDouble()));
    // The regression text follows the language, with a comma in Russian. The integral text is made
    // with plain %g, so it has six significant digits and a decimal point in the Russian rows too.
    QCOMPARE(text->label().text(), expected.value("text").toString());
}

// Checks both degrees of the fit with the light as x axis, in °F so that the unit conversion takes
// part. The equation then names the x column in brackets where the time graph has t.
void TestAnalysisTools::xyRegression()
{
    // Temperature over light, markers on the samples 6 and 30 (in that order, the
    // second one first in light): the fit takes the marker points and the samples
    // from the nearer to the farther one.
    for (int degree : {1, 2}) {
        useSettings(QStringLiteral("en"), false);
        QScopedPointer<ExpData> data(makeData());
        data->setXYIndex(1);
        Plot p(data.data(), GRAPH_LINE, false, 0);
        QVERIFY(showPlot(p));
        // Sample 30 is at light 390.5 and sample 6 at 478.1, so the marker set first is the left
        // end, although it is the later one in time. The expected linX0 and linX1 below are in
        // order of light.
        p.newMarker(0, -1, data->getYAt(1, 30), data->getYAt(0, 30));
        p.newMarker(0, -1, data->getYAt(1, 6), data->getYAt(0, 6));
        const int before = p.markers.size();
        p.doRegression(degree);
        QCOMPARE(p.markers.size(), before + 2);
        const myPlotMarker* line = p.markers.at(before);
        QCOMPARE(line->linX0, data->getYAt(1, 30));
        QCOMPARE(line->linX1, data->getYAt(1, 6));
        // Unlike on the time graph, the two end samples count twice here: light[6:31] holds the 25
        // samples from 6 to 30 with both ends, and the marker points repeat those two, which makes
        // 27 points. Leaving the repeats out would shift the coefficients.
        const QJsonObject expected = runNumpy(QString::fromLatin1(RegressionText) + QStringLiteral(R"PY(
xs = np.concatenate([[light[30]], light[6:31], [light[6]]])
ys = np.concatenate([[temp[30]], temp[6:31], [temp[6]]])
a, b, c, r = fit(xs, ys, args['degree'])
print(json.dumps(dict(a=a, b=b, c=c, text=regression_text(args['name'], a, b, c, r, '[%s]' % args['xname']))))
)PY"),
                                              QJsonObject{{"lang", "en"},
                                                          {"celsius", false},
                                                          {"degree", degree},
                                                          {"name", data->getSens(0)->name},
                                                          {"xname", data->getSens(1)->name}});
        QVERIFY(std::fabs(line->a - expected.value("a").toDouble()) < 1e-9);
        QVERIFY(std::fabs(line->b - expected.value("b").toDouble()) < 1e-9);
        // A wider margin than for a and b: c is the value at light 0, far outside the fitted range
        // of 390.5 to 478.1, so tiny differences in the other two coefficients grow on the way
        // there.
        QVERIFY(std::fabs(line->c - expected.value("c").toDouble()) < 1e-6);
        QCOMPARE(p.markers.at(before + 1)->label().text(), expected.value("text").toString());
        // No integral over an XY graph.
        p.doIntegral();
        QCOMPARE(p.markers.size(), before + 2);
    }
}

// The light falls evenly: its quadratic fit is the straight line, and the equation
// shows it as a teacher writes it, not a square term of the fit's rounding.
void TestAnalysisTools::quadraticFitOfAStraightLine()
{
    useSettings("en", true);
    QScopedPointer<ExpData> data(makeData());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    // Column 1 is the light, 500 - 7.3t, so the right answer is known without numpy.
    p.newMarker(1, -1, 2.25, data->interpolateY(1, 2.25));
    p.newMarker(1, -1, 17.5, data->interpolateY(1, 17.5));
    const int before = p.markers.size();
    p.doRegression(2);
    QCOMPARE(p.markers.size(), before + 2);
    const myPlotMarker* line = p.markers.at(before);
    QVERIFY(std::fabs(line->b + 7.3) < 1e-9);
    QVERIFY(std::fabs(line->c - 500) < 1e-9);
    // No square term may appear although degree 2 was asked for. The slope 7.3 needs no more than
    // the minimum of two decimals and reads 7.30, the constant has one decimal, and r has two.
    QCOMPARE(p.markers.at(before + 1)->label().text(),
             data->getSens(1)->name + QStringLiteral(" = -7.30t + 500.0\nr = 1.00"));
}

void TestAnalysisTools::refusals_data()
{
    QTest::addColumn<int>("tool");     // 1, 2: regression; 0: integral
    QTest::addColumn<QVector<double>>("at"); // x-marker times
    QTest::addColumn<bool>("onRegression"); // the first marker sits on a regression line
    QTest::addColumn<QString>("message");   // the box's text start, empty: no box
    QTest::addColumn<bool>("needSave");
    using V = QVector<double>;
    QTest::newRow("regression with one marker") << 1 << V{3.0} << false << QString() << false;
    QTest::newRow("integral with one marker") << 0 << V{3.0} << false << QString() << false;
    QTest::newRow("regression, markers at the same time")
        << 1 << V{3.0, 3.0} << false << "Regression|The two markers are at the same time" << true;
    QTest::newRow("quadratic regression, markers at the same time")
        << 2 << V{3.0, 3.0} << false << "Regression|The two markers are at the same time" << true;
    // 3.1 and 3.4 both lie between the samples at 3.0 and 3.5, so the fit would have only the two
    // marker points, and through two points there is no single parabola.
    QTest::newRow("quadratic regression, no sample between")
        << 2 << V{3.1, 3.4} << false << "Regression|There is no sample between the two markers" << true;
    // The integral over no time is left out without a message, whereas a regression over the same
    // markers explains itself in a box.
    QTest::newRow("integral, markers at the same time") << 0 << V{3.0, 3.0} << false << QString() << false;
    QTest::newRow("regression from a marker on a regression line") << 1 << V{3.0, 9.0} << true << QString() << false;
}

// Sets the markers of the row, runs the tool and checks that it adds nothing to the graph, with
// the right message or with none.
void TestAnalysisTools::refusals()
{
    QFETCH(int, tool);
    QFETCH(QVector<double>, at);
    QFETCH(bool, onRegression);
    QFETCH(QString, message);
    QFETCH(bool, needSave);
    QScopedPointer<ExpData> data(makeData());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    if (onRegression) {
        p.newMarker(0, -1, 1.0, data->interpolateY(0, 1.0));
        p.newMarker(0, -1, 15.0, data->interpolateY(0, 15.0));
        p.doRegression(1);
        // The later one goes first, so that index 0 still means the other marker afterwards. With
        // both x-markers and their texts gone, the regression line is the first entry of
        // p.markers, which the index 0 below relies on.
        p.removeMarker(p.getCurveMarkers().at(1));
        p.removeMarker(p.getCurveMarkers().at(0));
        const int line = 0;
        const myPlotMarker* l = p.markers.at(line);
        QCOMPARE(l->type, int(MARKER_REGRESSION));
        // A marker set on the line takes the other one onto it as well.
        p.newMarker(0, -1, at.at(1), data->interpolateY(0, at.at(1)));
        // The height is taken from the line, b * x + c, instead of from the curve. That is enough
        // for a fit of degree 1, which has no square term.
        p.newMarker(0, line, at.at(0), l->b * at.at(0) + l->c);
        QVERIFY(p.getCurveMarkers().at(0)->regression);
    } else {
        for (double x : at)
            p.newMarker(0, -1, x, data->interpolateY(0, x));
    }
    data->setNeedSave(false);
    const int before = p.markers.size();
    QString shown;
    // Set up for every row, also for those that expect no box. An unexpected box is then closed
    // and reported through `shown` instead of blocking the test.
    answerNextBox(QMessageBox::Ok, &shown);
    if (tool == 0)
        p.doIntegral();
    else
        p.doRegression(tool);
    // Lets the timer of answerNextBox() fire when the tool opened no box. Without it the timer
    // would be left for a later event loop and write to a string that no longer exists.
    QCoreApplication::processEvents();
    QCOMPARE(p.markers.size(), before);
    QCOMPARE(data->isNeedSave(), needSave);
    if (message.isEmpty())
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    else
        QVERIFY2(shown.startsWith(message), qPrintable(shown));
}

void TestAnalysisTools::regressionKeepsItsUnitInTheFile()
{
    // A regression made on a graph in °F, saved, and opened where temperatures are in
    // °C: its line must lie on the °C curve.
    useSettings(QStringLiteral("en"), false);
    QTemporaryDir tmp;
    const QString file = tmp.filePath("fit.xml");
    {
        QScopedPointer<ExpData> data(makeData());
        Plot p(data.data(), GRAPH_LINE, false, 0);
        QVERIFY(showPlot(p));
        p.newMarker(0, -1, 2.0, data->interpolateY(0, 2.0));
        p.newMarker(0, -1, 16.0, data->interpolateY(0, 16.0));
        p.doRegression(2);
        p.keepCurveModesInData();
        QString error;
        QVERIFY2(GraphExport::write(file, QStringLiteral("fit"), data.data(), p.scaler->scales, p.markers, {},
                                    QStringLiteral("Line"), &error),
                 qPrintable(error));
    }
    // Must come before `opened` is made, as its sensors take the unit when they are created.
    useSettings(QStringLiteral("en"), true);
    ExpData opened(nullptr);
    Plot graph(&opened, GRAPH_LINE, false, 0);
    QString error;
    QCOMPARE(GraphExport::read(file, &opened, &graph, nullptr, &error), QStringLiteral("Line"));
    const myPlotMarker* line = nullptr;
    for (const myPlotMarker* m : qAsConst(graph.markers)) {
        if (m->type == MARKER_REGRESSION)
            line = m;
    }
    QVERIFY(line);
    // Makes sure that the opened sensor really shows °C; otherwise the comparison with the °C fit
    // would say nothing about a conversion.
    QVERIFY(!opened.getSens(0)->needAltUnit());
    // Both limits are included because 2 and 16 are samples themselves: 29 points, the same ones
    // the regression was made from. In °F the curve is 1.8 times as steep and starts 32 higher, so
    // a and b would be 1.8 times as large and c would be 1.8c + 32 if the file were read without
    // converting them.
    const QJsonObject expected = runNumpy(QString::fromLatin1(RegressionText) + QStringLiteral(R"PY(
inside = (t >= 2) & (t <= 16)
a, b, c, r = fit(t[inside], temp[inside], 2)
print(json.dumps(dict(a=a, b=b, c=c)))
)PY"),
                                          QJsonObject{{"lang", "en"}, {"celsius", true}});
    QVERIFY(std::fabs(line->a - expected.value("a").toDouble()) < 1e-9);
    QVERIFY(std::fabs(line->b - expected.value("b").toDouble()) < 1e-9);
    // The check of the middle point that follows uses x = (2 + 16) / 2 = 9, hence the factors 81
    // and 9.
    QVERIFY(std::fabs(line->c - expected.value("c").toDouble()) < 1e-9);
    // Its middle point is on the °C curve as well.
    QVERIFY(std::fabs(line->yValue() - (line->a * 81 + line->b * 9 + line->c)) < 1e-9);
}

namespace {

// Puts a marker on the graph without going through newMarker() or a tool, so no text comes with
// it. crop() counts the markers by type and depends on that.
myPlotMarker* addMarker(Plot& p, int type, double x, double y)
{
    auto* m = new myPlotMarker(0, p.scaler, type);
    m->setValue(x, y);
    p.markers.append(m);
    m->attach(&p);
    return m;
}

// A regression or integral from lo to hi with its text, as the tools leave them.
myPlotMarker* addStretch(Plot& p, ExpData* data, int type, double lo, double hi)
{
    myPlotMarker* m = addMarker(p, type, (lo + hi) / 2, data->interpolateY(0, (lo + hi) / 2));
    m->linX0 = lo;
    m->linX1 = hi;
    m->b = 0.5;
    m->c = 20;
    m->curve = type == MARKER_INTEGRAL ? p.getCurve(0) : nullptr;
    m->integral = type == MARKER_INTEGRAL ? data->integral(0, lo, hi) : 0;
    myPlotMarker* text = addMarker(p, MARKER_FLOATING_TEXT, lo, 0);
    text->connectTo = m;
    m->connectTo = text;
    return m;
}

} // namespace

// The x-markers are set right to left, at 12.7 and 3.2. The samples from 3.5 to 12.5 remain, 19 of
// the 41, and keep their times instead of starting again at zero. The other markers are placed so
// that some lie outside, some at the ends, some across an end and some inside.
void TestAnalysisTools::crop()
{
    QScopedPointer<ExpData> data(makeData());
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    QVector<myPlotMarker*> notes;
    // 3.2 and 12.7 are exactly the crop limits, yet outside the remaining samples, which start at
    // 3.5 and end at 12.5. Annotations are therefore expected to be judged by the x-markers, not
    // by the first and last sample left.
    for (double x : {1.0, 3.2, 12.7, 15.0})
        notes << addMarker(p, MARKER_ANNOTATE, x, 20);
    myPlotMarker* early = addStretch(p, data.data(), MARKER_REGRESSION, 1.0, 5.0);
    myPlotMarker* late = addStretch(p, data.data(), MARKER_REGRESSION, 14.0, 18.0);
    myPlotMarker* area = addStretch(p, data.data(), MARKER_INTEGRAL, 2.0, 6.0);
    myPlotMarker* inside = addStretch(p, data.data(), MARKER_INTEGRAL, 5.0, 8.0);
    const double insideValue = inside->integral;
    p.newMarker(0, -1, 12.7, data->interpolateY(0, 12.7));
    p.newMarker(0, -1, 3.2, data->interpolateY(0, 3.2));
    data->setNeedSave(false);

    QString asked;
    answerNextBox(QMessageBox::Yes, &asked);
    p.doCrop();
    QCOMPARE(asked, QStringLiteral("Confirm crop|Are you sure you want to crop?\nAll data outside the markers will be lost."));
    QVERIFY(data->isNeedSave());
    QCoreApplication::processEvents(); // removed markers are deleted later

    // The stretch from 2 to 6 is cut to 3.5 to 6, so its area is taken over the six samples 3.5,
    // 4, 4.5, 5, 5.5 and 6.
    const QJsonObject expected = runNumpy(QStringLiteral(R"PY(
keep = (t >= 3.2) & (t < 12.7)
kt, kv = t[keep], temp[keep]
inside = (kt > kt[0]) & (kt < 6)
xs = np.concatenate([[kt[0]], kt[inside], [6]])
ys = np.concatenate([[kv[0]], kv[inside], [np.interp(6, kt, kv)]])
print(json.dumps(dict(n=int(keep.sum()), first=float(kt[0]), last=float(kt[-1]), area=float(np.trapz(ys, xs)))))
)PY"),
                                          QJsonObject{{"lang", "en"}, {"celsius", true}});
    QCOMPARE(data->getXSize(), expected.value("n").toInt());
    const double first = expected.value("first").toDouble();
    QCOMPARE(data->getXAt(0), first);
    QCOMPARE(data->getXAt(data->getXSize() - 1), expected.value("last").toDouble());

    // The x-markers went with their texts; annotations at the ends stay, those outside go.
    QVERIFY(p.getCurveMarkers().isEmpty());
    // Removed markers may already be deleted at this point, so these pointers are only compared
    // with the list. `early` and `area` are read through only after the list was found to hold
    // them.
    QVERIFY(!p.markers.contains(notes.at(0)));
    QVERIFY(p.markers.contains(notes.at(1)));
    QVERIFY(p.markers.contains(notes.at(2)));
    QVERIFY(!p.markers.contains(notes.at(3)));
    // A regression beyond the data goes with its text; one reaching into it is cut at
    // its first sample.
    QVERIFY(!p.markers.contains(late));
    QVERIFY(p.markers.contains(early));
    QCOMPARE(early->linX0, first);
    QCOMPARE(early->linX1, 5.0);
    // The stretch is now 3.5 to 5, its middle 4.25, and the line has 0.5 * 4.25 + 20 = 22.125
    // there. The line itself is not fitted again; just the anchor moves along it.
    QCOMPARE(early->yValue(), 0.5 * (first + 5) / 2 + 20);
    // An integral reaching out of the data covers, and shows, only what is left of it.
    QVERIFY(p.markers.contains(area));
    QCOMPARE(area->linX0, first);
    QVERIFY(std::fabs(area->integral - expected.value("area").toDouble()) < 1e-9);
    QCOMPARE(area->connectTo->label().text(),
             QStringLiteral("Integral = %1 %2*s").arg(QString::number(expected.value("area").toDouble(), 'g', 6),
                                                      data->getSens(0)->unitName));
    // The stretch from 5 to 8 lies wholly in the kept part, so its value must be the same as
    // before.
    QCOMPARE(inside->integral, insideValue);
    // Counting by type catches leftovers that the checks of single markers miss. The three texts
    // belong to `early`, `area` and `inside`; a text left behind by `late` or by an x-marker would
    // raise that number.
    int kinds[MARKER_LAST] = {};
    for (const myPlotMarker* m : qAsConst(p.markers))
        ++kinds[m->type];
    QCOMPARE(kinds[MARKER_ANNOTATE], 2);
    QCOMPARE(kinds[MARKER_X], 0);
    QCOMPARE(kinds[MARKER_REGRESSION], 1);
    QCOMPARE(kinds[MARKER_INTEGRAL], 2);
    QCOMPARE(kinds[MARKER_FLOATING_TEXT], 3);
}

void TestAnalysisTools::cropRefused_data()
{
    QTest::addColumn<int>("markers");
    QTest::addColumn<bool>("xy");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("box");
    QTest::newRow("one x-marker: nothing, no question") << 1 << false << int(QMessageBox::Yes) << QString();
    QTest::newRow("answer No") << 2 << false << int(QMessageBox::No) << "Confirm crop|";
    QTest::newRow("XY graph: told why") << 2 << true << int(QMessageBox::Ok) << "Crop|Cropping keeps the samples between two times";
}

// Crops with a row's markers and answer, then checks that the data, the markers and the save flag
// are untouched.
void TestAnalysisTools::cropRefused()
{
    QFETCH(int, markers);
    QFETCH(bool, xy);
    QFETCH(int, answer);
    QFETCH(QString, box);
    QScopedPointer<ExpData> data(makeData());
    if (xy)
        data->setXYIndex(1);
    Plot p(data.data(), GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    const double at[] = {4.0, 12.0};
    for (int k = 0; k < markers; ++k) {
        const double x = xy ? data->interpolateY(1, at[k]) : at[k];
        p.newMarker(0, -1, x, data->interpolateY(0, at[k]));
    }
    data->setNeedSave(false);
    const int before = p.markers.size();
    QString shown;
    answerNextBox(QMessageBox::StandardButton(answer), &shown);
    p.doCrop();
    QCoreApplication::processEvents();
    if (box.isEmpty())
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    else
        QVERIFY2(shown.startsWith(box), qPrintable(shown));
    // All samples of makeData(), 0 to 20 s in steps of 0.5 s.
    QCOMPARE(data->getXSize(), 41);
    QCOMPARE(p.markers.size(), before);
    QVERIFY(!data->isNeedSave());
}

void TestAnalysisTools::photogates_data()
{
    // Each gate column: the first and the last sample it is blocked, -1 never.
    QTest::addColumn<QVector<QPoint>>("gates");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("speedTexts");
    QTest::addColumn<bool>("accelText");
    using G = QVector<QPoint>;
    QTest::newRow("two gates: two speeds and the acceleration") << G{{10, 14}, {60, 62}} << 0.05 << 2 << true;
    // Same passages with the columns swapped. The acceleration goes by the order in time, not by
    // column: the middles are 0.125 s and 0.615 s, the speed grows by 0.667 m/s in 0.49 s, and
    // that is 1.36 m/s^2 in both rows.
    QTest::newRow("the second gate passed first") << G{{60, 62}, {10, 14}} << 0.05 << 2 << true;
    // The moment the object entered is not in the data, so the blocked time and with it the speed
    // are unknown.
    QTest::newRow("a gate blocked at its first sample: no speed there, no acceleration")
        << G{{0, 14}, {60, 62}} << 0.05 << 1 << false;
    QTest::newRow("a gate never blocked") << G{{10, 14}, {-1, -1}} << 0.05 << 1 << false;
    QTest::newRow("three gates: three speeds, no acceleration") << G{{10, 14}, {40, 43}, {60, 62}} << 0.05 << 3
                                                                 << false;
    QTest::newRow("no object width: no speed, no acceleration") << G{{10, 14}, {60, 62}} << 0.0 << 0 << false;
}

// Builds one column per gate, with 0 for open and 1 for blocked, and compares all the texts the
// graph makes by itself, as no tool is called here.
void TestAnalysisTools::photogates()
{
    QFETCH(QVector<QPoint>, gates);
    QFETCH(double, width);
    QFETCH(int, speedTexts);
    QFETCH(bool, accelText);
    FakeLogger logger;
    logger.objectWidth = width;
    ExpData data(&logger);
    const double dt = 0.01;
    QVector<double> t;
    for (int i = 0; i < 80; ++i)
        t << 2.0 + i * dt; // stored times start late: the gates count from the first sample
    data.setDataNew(gates.size(), t, dt);
    QJsonArray columns;
    for (int g = 0; g < gates.size(); ++g) {
        QVector<double> v(t.size(), 0.0);
        QJsonArray col;
        for (int i = 0; i < t.size(); ++i) {
            if (i >= gates.at(g).x() && i <= gates.at(g).y() && gates.at(g).x() >= 0)
                v[i] = 1;
            // The same column also goes to numpy, since the samples that runNumpy() adds are of no
            // use to this script.
            col << v.at(i);
        }
        columns << col;
        data.addSensorData(g, ORVANTA_PHOTOGATE, v, -1);
    }
    data.finalData = true;
    Plot p(&data, GRAPH_LINE, false, 0);
    QVERIFY(showPlot(p));
    p.setData();
    p.setData(); // a second binding makes the texts anew

    const QJsonObject expected = runNumpy(QStringLiteral(R"PY(
dt, w = args['dt'], args['width']
res = []
for col in args['columns']:
    v = np.array(col)
    if v[0] > 0.1 or not (v > 0.1).any():
        res.append(None); continue
    start = int(np.argmax(v > 0.1)); end = start + int(np.argmax(v[start:] <= 0.1)) if (v[start:] <= 0.1).any() else len(v)
    t0, t1 = start * dt, end * dt
    res.append((t0, t1))
speeds = []
for r in res:
    if r is None or w == 0: continue
    dT = r[1] - r[0]
    speeds.append('dt = %.3f s\nwidth=%.2f m\nSpeed = %.2f m/s' % (dT, w, w / dT))
accel = ''
if len(res) == 2 and None not in res and w > 0:
    (a0, a1), (b0, b1) = res
    v1, v2 = w / (a1 - a0), w / (b1 - b0)
    m1, m2 = (a0 + a1) / 2, (b0 + b1) / 2
    dv = v2 - v1 if m1 < m2 else v1 - v2
    dT = abs(m1 - m2)
    accel = 'dt = %.3f s\ndV=%.2f m/s\nAcceleration = %.2f m/s^2' % (dT, dv, dv / dT)
print(json.dumps(dict(speeds=speeds, accel=accel)))
)PY"),
                                          QJsonObject{{"lang", "en"},
                                                      {"celsius", true},
                                                      {"dt", dt},
                                                      {"width", width},
                                                      {"columns", columns}});
    QVERIFY2(!expected.isEmpty(), "numpy gave no result");
    QStringList speeds;
    QString accel;
    for (const myPlotMarker* m : qAsConst(p.markers)) {
        // Holds for every entry of the list: this graph has no markers but the gate texts, and
        // they stand alone, without the link a regression text has to its line.
        QVERIFY(m->isPhotoGateText);
        QCOMPARE(m->type, int(MARKER_FLOATING_TEXT));
        QVERIFY(!m->connectTo);
        const QString text = m->label().text();
        if (text.contains(QLatin1String("Acceleration"))) {
            // There may be one acceleration text at most; an old one left over from the first
            // setData() would be found here, and old speed texts by the count below.
            QVERIFY(accel.isEmpty());
            accel = text;
            QCOMPARE(m->pointToYVal, 4.0);
        } else {
            speeds << text;
            QCOMPARE(m->pointToYVal, 5.0);
        }
    }
    // The numbers in the row are checked besides numpy's texts, so that a script and a graph that
    // both wrongly give nothing do not pass as equal.
    QCOMPARE(speeds.size(), speedTexts);
    QStringList want;
    for (const QJsonValue& v : expected.value("speeds").toArray())
        want << v.toString();
    // The speeds are expected in the order of the gate columns, so in the row with the second gate
    // passed first the 1.67 m/s comes before the 1.00 m/s.
    QCOMPARE(speeds, want);
    QCOMPARE(!accel.isEmpty(), accelText);
    QCOMPARE(accel, expected.value("accel").toString());
}

// Creates the application object that the graphs and message boxes need and runs the private slots
// of the class. The moc file is included below because a class with Q_OBJECT is defined in this
// .cpp and not in a header.
QTEST_MAIN(TestAnalysisTools)
#include "tst_analysistools.moc"
