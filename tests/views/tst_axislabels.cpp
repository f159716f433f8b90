// Axis labels read as the values of their ticks: the time axis of a live run and of the
// stopped experiment in minutes and hours, and value axes (y, and x of an XY graph) of
// a very small range, in English and in a language with a decimal comma. Ticks lie on
// round steps of the unit the axis shows (0.5 min, 1 min, 0.5 h, 0.00001), never on
// round seconds labelled in minutes.

#include "common.h"
#include "expdata.h"
#include "plot.h"
#include "plotfixture.h"
#include "quadrixtypes.h"
#include "sensor.h"
#include "timescale.h"

#include <qwt_plot_picker.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <QMenu>
#include <QtTest>

#include <cmath>

namespace {

void useLanguage(const QString& lang)
{
    Common::locale = lang;
    Common::isLocaleRead = true;
    QLocale::setDefault(lang == "ru" ? QLocale(QLocale::Russian, QLocale::Russia)
                                     : QLocale(QLocale::English, QLocale::UnitedStates));
}

struct Tick
{
    double value; // axis value (seconds on a time axis)
    QString text; // its label as drawn
};

QList<Tick> majorTicks(const Plot& p, QwtPlot::Axis axis)
{
    QList<Tick> out;
    const QwtScaleDiv& div = p.axisScaleDiv(axis);
    const QwtAbstractScaleDraw* draw = p.axisScaleDraw(axis);
    for (double t : div.ticks(QwtScaleDiv::MajorTick)) {
        if (div.contains(t))
            out.append({ t, draw->label(t).text() });
    }
    return out;
}

// The value of the last digit a label shows ("1.25" -> 0.01, "3e-05" -> 1e-05, "22" -> 1).
double lastDigitOf(const QString& text, const QLocale& loc)
{
    QString mantissa = text;
    int exponent = 0;
    const int e = text.indexOf(QRegularExpression("[eE]"));
    if (e >= 0) {
        exponent = text.mid(e + 1).toInt();
        mantissa = text.left(e);
    }
    const int point = mantissa.indexOf(loc.decimalPoint());
    const int decimals = point < 0 ? 0 : mantissa.size() - point - 1;
    return std::pow(10.0, exponent - decimals);
}

// A step of 1, 2 or 5 times a power of ten: that round value, else 0.
double roundStep(double step)
{
    const double scale = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    for (double m : { 1.0, 2.0, 5.0, 10.0 }) {
        if (std::fabs(step / scale - m) < 1e-6)
            return m * scale;
    }
    return 0;
}

// Every label parses, in the axis's unit (`unit` seconds per unit on a time axis, 1
// elsewhere), to its tick's value exactly as far as its digits go; no two labels read
// the same; ticks lie on whole multiples of a round step of the unit. Empty when all
// holds, else what failed.
QString checkLabels(const QList<Tick>& ticks, double unit)
{
    const QLocale loc;
    QStringList texts;
    for (const Tick& t : ticks) {
        bool ok = false;
        const double shown = loc.toDouble(t.text, &ok);
        if (!ok)
            return QString("label \"%1\" is no number").arg(t.text);
        const double inUnit = t.value / unit;
        // What the label's digits leave out must stay far below its last digit.
        if (std::fabs(shown - inUnit) > 0.01 * lastDigitOf(t.text, loc))
            return QString("label \"%1\" at the tick %2 (%3 in the unit)").arg(t.text).arg(t.value, 0, 'g', 12).arg(inUnit, 0, 'g', 12);
        if (texts.contains(t.text))
            return QString("two ticks read \"%1\"").arg(t.text);
        texts << t.text;
    }
    if (ticks.size() < 2)
        return QString("%1 labelled ticks").arg(ticks.size());
    const double spacing = (ticks.at(1).value - ticks.at(0).value) / unit;
    const double step = roundStep(spacing);
    if (step == 0)
        return QString("step %1 of the unit is not round (labels %2)").arg(spacing, 0, 'g', 12).arg(texts.join(' '));
    for (const Tick& t : ticks) {
        const double inUnit = t.value / unit;
        if (std::fabs(inUnit - std::round(inUnit / step) * step) > 1e-6 * step + 1e-12 * std::fabs(inUnit))
            return QString("tick %1 is off the %2 steps").arg(t.value, 0, 'g', 12).arg(step);
    }
    return QString();
}

QStringList textsOf(const QList<Tick>& ticks)
{
    QStringList out;
    for (const Tick& t : ticks)
        out << t.text;
    return out;
}

// The fixed English and Russian spellings of a list of numbers written with a point.
QStringList inLanguage(const QString& lang, const QStringList& withPoint)
{
    QStringList out;
    for (QString s : withPoint)
        out << (lang == "ru" ? s.replace('.', ',') : s);
    return out;
}

} // namespace

class TestAxisLabels : public QObject
{
    Q_OBJECT

private slots:
    void init() { useLanguage("en"); }
    void cleanupTestCase() { useLanguage("en"); }

    void liveTimeAxis_data();
    void liveTimeAxis();
    void valueAxis_data();
    void valueAxis();
};

void TestAxisLabels::liveTimeAxis_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("dt");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("unitName");
    QTest::addColumn<double>("unitSeconds");
    QTest::addColumn<QStringList>("stopped");

    for (const QString lang : { "en", "ru" }) {
        auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(lang + ": " + name)) << lang; };
        // 0..420 s is 7 minutes: whole minutes, during the run and after it.
        row("1 s samples for 7 minutes") << 1.0 << 421 << "min" << 60.0
                                         << inLanguage(lang, { "0.0", "1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7.0" });
        // 0..180 s is 3 minutes: 0.5 min steps.
        row("0.5 s samples for 3 minutes") << 0.5 << 361 << "min" << 60.0
                                           << inLanguage(lang, { "0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0" });
        // 0..10800 s is 3 hours: 0.5 h steps.
        row("20 s samples for 3 hours") << 20.0 << 541 << "h" << 3600.0
                                        << inLanguage(lang, { "0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0" });
    }
    // 0..1198 s is 19.97 minutes: at most eight steps of 2.5 min round up to 5 min.
    QTest::newRow("en: 2 s samples for 20 minutes")
        << "en" << 2.0 << 600 << "min" << 60.0 << QStringList{ "0.0", "5.0", "10.0", "15.0" };
}

// A run as the window draws it: the graph is updated after every sample, then the
// stopped experiment is drawn once more as a whole.
void TestAxisLabels::liveTimeAxis()
{
    QFETCH(QString, language);
    QFETCH(double, dt);
    QFETCH(int, samples);
    QFETCH(QString, unitName);
    QFETCH(double, unitSeconds);
    QFETCH(QStringList, stopped);
    useLanguage(language);

    QScopedPointer<ExpData> d(new ExpData(nullptr));
    Sensor* s = SensorPool::global().make(SENSOR_AMB_TEMP);
    s->active = true;
    d->setDataNewEmpty({ s }, dt);
    Plot p(d.data(), GRAPH_LINE, false, 0);
    p.setData();
    QVERIFY(PlotFixture::showPlot(p, false));

    int inUnit = 0; // updates that showed the row's unit
    for (int n = 0; n < samples; ++n) {
        d->addSample(n * dt, { 20 + 3 * std::sin(n * 0.05) });
        p.Update();
        // Seconds first, then the minutes or hours of the row.
        const TimeScaleDraw* ts = p.getTimeScale();
        const QString why = checkLabels(majorTicks(p, QwtPlot::xBottom), ts->getdT());
        QVERIFY2(why.isEmpty(), qPrintable(QString("live, %1 samples in %2: %3").arg(n + 1).arg(ts->getUnitName(), why)));
        inUnit += ts->getUnitName() == unitName;
    }
    QVERIFY(inUnit > 0);
    QVERIFY(p.axisAutoScale(QwtPlot::xBottom));
    QCOMPARE(p.axisTitle(QwtPlot::xBottom).text(), QString("Time [%1]").arg(unitName));

    d->finalData = true;
    p.Update();
    const QList<Tick> ticks = majorTicks(p, QwtPlot::xBottom);
    const QString why = checkLabels(ticks, unitSeconds);
    QVERIFY2(why.isEmpty(), qPrintable("stopped: " + why));
    QCOMPARE(textsOf(ticks), stopped);
}

void TestAxisLabels::valueAxis_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("how");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QStringList>("labels");

    for (const QString lang : { "en", "ru" }) {
        auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(lang + ": " + name)) << lang; };
        // 6e-5 over eight steps at most: 1e-5 apart.
        const QStringList tiny = inLanguage(
            lang, { "22.00000", "22.00001", "22.00002", "22.00003", "22.00004", "22.00005", "22.00006" });
        row("range stored with the experiment, 22.00000 to 22.00006") << "stored" << 22.0 << 22.00006 << tiny;
        row("rubber band from 22.00000 to 22.00006") << "zoom" << 22.0 << 22.00006 << tiny;
        row("x axis of an XY graph, 22.00000 to 22.00006") << "xy" << 22.0 << 22.00006 << tiny;
        // 2e-4 over eight steps: 5e-5 apart, on both sides of zero.
        row("around zero, -0.0001 to 0.0001") << "stored" << -0.0001 << 0.0001
                                              << inLanguage(lang, { "-0.00010", "-0.00005", "0.00000", "0.00005",
                                                                    "0.00010" });
        // 10 over eight steps: 2 apart; whole numbers stay whole.
        row("an ordinary range, 15 to 25") << "stored" << 15.0 << 25.0 << QStringList{ "16", "18", "20", "22", "24" };
    }
    QTest::newRow("en: large readings a tenth apart, 1012.3 to 1012.9")
        << "en" << "zoom" << 1012.3 << 1012.9
        << QStringList{ "1,012.3", "1,012.4", "1,012.5", "1,012.6", "1,012.7", "1,012.8", "1,012.9" };
}

// A value axis shows a column's window: on the y axis the active column's, fixed by the
// experiment's stored view range or by a rubber band the user drew; on the x axis of an
// XY graph the window of the column chosen as x.
void TestAxisLabels::valueAxis()
{
    QFETCH(QString, language);
    QFETCH(QString, how);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QStringList, labels);
    useLanguage(language);

    QScopedPointer<ExpData> d(new ExpData(nullptr));
    QVector<double> t, v, other;
    for (int i = 0; i < 50; ++i) {
        t << i;
        v << (low + high) / 2 + (high - low) * 0.3 * std::sin(i * 0.2);
        other << 1 + 0.1 * i;
    }
    d->setDataNew(2, t, 1.0);
    d->addSensorData(0, SENSOR_VOLTAGE, v, -1);
    d->addSensorData(1, SENSOR_VOLTAGE, other, -1);
    d->finalData = true;
    if (how != "zoom") {
        Sensor* s = d->getSens(0);
        s->minView = low;
        s->maxView = high;
        s->readSetMinMax = true;
    }
    Plot p(d.data(), GRAPH_LINE, false, 0);
    QVERIFY(PlotFixture::showPlot(p));
    QwtPlot::Axis axis = QwtPlot::yLeft;
    if (how == "zoom") {
        // The picker's rectangle, as a drag on the canvas delivers it.
        emit p.getZoomer()->selected(QRectF(QPointF(10, low), QPointF(30, high)));
        QVERIFY(p.isZoomed());
    } else if (how == "xy") {
        // Column 0 as x, from the menu of a right click on the x axis.
        QTimer::singleShot(0, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QList<QAction*> choices;
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    choices << a;
            menu->setActiveAction(choices.at(1));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QWidget* xAxis = p.axisWidget(QwtPlot::xBottom);
        QTest::mousePress(xAxis, Qt::RightButton, {}, QPoint(xAxis->width() / 2, 5));
        QCOMPARE(d->getXYIndex(), 0);
        axis = QwtPlot::xBottom;
    }
    const QwtScaleDiv& div = p.axisScaleDiv(axis);
    QVERIFY(std::fabs(div.lowerBound() - low) < 1e-6 * (high - low));
    QVERIFY(std::fabs(div.upperBound() - high) < 1e-6 * (high - low));

    const QList<Tick> ticks = majorTicks(p, axis);
    const QString why = checkLabels(ticks, 1.0);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(textsOf(ticks), labels);
}

QTEST_MAIN(TestAxisLabels)
#include "tst_axislabels.moc"
