// The time axis: unit choice, axis labels, time strings in English and in a language
// with a decimal comma, the junior edition's whole numbers and tick placement.

#include "common.h"
#include "expdata.h"
#include "plot.h"
#include "quadrixtypes.h"
#include "settingskeys.h"
#include "timescale.h"

#include <qwt_plot.h>
#include <qwt_scale_div.h>

#include <QtTest>

namespace {

// Two settings have to agree: the program's own language and Qt's default locale, which governs
// number formats. Any code other than "ru" gets the US English format.
void useLanguage(const QString& lang)
{
    Common::locale = lang;
    Common::isLocaleRead = true;
    QLocale::setDefault(lang == "ru" ? QLocale(QLocale::Russian, QLocale::Russia)
                                     : QLocale(QLocale::English, QLocale::UnitedStates));
}

// Writes the edition name to the settings store and syncs it, so that a store opened afterwards
// finds it. Call it before creating the TimeScaleDraw that is to see the edition.
void setVersion(const QString& version)
{
    auto s = ZantiSettings::openStore();
    ZantiSettings::write(*s, ZANTI_VERSION, version);
    s->sync();
}

// Qt's Russian locale groups thousands with a no-break space, which an ordinary blank in the
// expected text would not match.
const QString nbsp = QString(QChar(0x00A0));

// Reaches the axis's label cache.
struct CachingDraw : TimeScaleDraw
{
    using TimeScaleDraw::TimeScaleDraw;
    using TimeScaleDraw::tickLabel;
};

} // namespace

// The usual order in these tests is language and edition first, then a new TimeScaleDraw, then
// setUnitByMaxX, and only then the texts. The unit depends on the largest time and the resolution,
// and both decide how a value is written.
class TestTimeScale : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Every test function starts from the same language and edition.
        useLanguage("en");
        setVersion("Zantiscope");
    }
    // init() resets the language before a test, not after the last one, so this does the final
    // reset.
    void cleanupTestCase() { useLanguage("en"); }

    void unitByMaxX_data();
    void unitByMaxX();
    void timeString_data();
    void timeString();
    void axisLabel_data();
    void axisLabel();
    void juniorWholeNumbers();
    void factorsAndNames();
    void unitChangeRewritesCachedLabels();
    void minuteTicksFallOnRoundMinutes();
    void closeMinuteTicksReadApart_data();
    void closeMinuteTicksReadApart();
    void timeEngineKeepsAutoscale();
};

// The limits are 100 s and 6000 s, and each belongs to the larger unit. A resolution of 0 outranks
// them: 50000 would otherwise mean hours.
void TestTimeScale::unitByMaxX_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("res");
    QTest::addColumn<int>("unit");
    QTest::newRow("99.9 s stays seconds") << 99.9 << 0.1 << int(UNIT_SEC);
    QTest::newRow("100 s turns to minutes") << 100.0 << 0.1 << int(UNIT_MIN);
    QTest::newRow("5999 s is still minutes") << 5999.0 << 1.0 << int(UNIT_MIN);
    QTest::newRow("6000 s turns to hours") << 6000.0 << 1.0 << int(UNIT_HOUR);
    QTest::newRow("resolution 0 is manual sampling") << 50000.0 << 0.0 << int(UNIT_MANUAL);
}

void TestTimeScale::unitByMaxX()
{
    QFETCH(double, x);
    QFETCH(double, res);
    QFETCH(int, unit);
    TimeScaleDraw ts(false);
    ts.setUnitByMaxX(x, res);
    QCOMPARE(int(ts.getUnit()), unit);
}

void TestTimeScale::timeString_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("maxX");
    QTest::addColumn<double>("res");
    QTest::addColumn<double>("t");
    QTest::addColumn<QString>("text");
    // The same rows run in both languages. The lambda puts the language into the row name, which
    // keeps names distinct, and streams it as the first column, so each row adds only the
    // remaining four.
    for (const QString lang : { "en", "ru" }) {
        const bool comma = lang == "ru";
        auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(lang + ": " + name)) << lang; };
        row("seconds at 0.04 s give two decimals") << 50.0 << 0.04 << 12.3456 << (comma ? "12,35" : "12.35");
        row("seconds at 0.5 s give one decimal") << 50.0 << 0.5 << 7.26 << (comma ? "7,3" : "7.3");
        // The double nearest to 1.2345 lies slightly below it, so three decimals give 1.234 and
        // not 1.235.
        row("seconds at 0.005 s give three decimals") << 50.0 << 0.005 << 1.2345 << (comma ? "1,234" : "1.234");
        // From this resolution on no locale format is applied: the point stays even in Russian.
        row("seconds at 2 s are plain numbers with a point") << 50.0 << 2.0 << 12.5 << "12.5";
        // 125.7 s is 2 min 5.7 s; the seconds are cut, not rounded, so it reads 2:05.
        row("minutes at 0.5 s read m:ss") << 200.0 << 0.5 << 125.7 << "2:05";
        row("minutes at 60 s read whole minutes") << 200.0 << 60.0 << 125.7 << "2";
        // 3725 s is 1 h 2 min 5 s, and the 5 seconds are dropped.
        row("hours read h:mm") << 7000.0 << 1.0 << 3725.0 << "1:02";
        row("manual sampling cuts to the sample number") << 50.0 << 0.0 << 17.9 << "17";
        // Time strings leave out the group separator that axis labels use, so 12345.26 becomes
        // 12345.3 without a comma after the 12.
        row("seconds at 0.5 s keep no group separator") << 50.0 << 0.5 << 12345.26 << (comma ? "12345,3" : "12345.3");
    }
}

void TestTimeScale::timeString()
{
    QFETCH(QString, language);
    QFETCH(double, maxX);
    QFETCH(double, res);
    QFETCH(double, t);
    QFETCH(QString, text);
    useLanguage(language);
    TimeScaleDraw ts(false);
    // The unit follows from maxX, not from the time being written: 12345.26 is still in seconds
    // because maxX is 50.
    ts.setUnitByMaxX(maxX, res);
    QCOMPARE(ts.getTimeString(t), text);
}

// A line graph's axis carries seconds and the label converts them, 90 / 60 = 1.5. A bar graph's
// axis already carries minutes or hours, so 1.5 is written as 1:30 without dividing by 60 first.
void TestTimeScale::axisLabel_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("isBar");
    QTest::addColumn<double>("maxX");
    QTest::addColumn<double>("v");
    QTest::addColumn<QString>("text");
    for (const QString lang : { "en", "ru" }) {
        const bool comma = lang == "ru";
        auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(lang + ": " + name)) << lang; };
        row("seconds axis writes the value") << false << 50.0 << 12.5 << (comma ? "12,5" : "12.5");
        row("seconds axis groups thousands") << false << 50.0 << 1234.5
                                             << (comma ? "1" + nbsp + "234,5" : "1,234.5");
        row("minute axis of a line graph: 90 s is 1.5") << false << 200.0 << 90.0 << (comma ? "1,5" : "1.5");
        // The decimal is kept for whole minutes too, so neighbouring labels have the same form.
        row("minute axis keeps exactly one decimal") << false << 200.0 << 120.0 << (comma ? "2,0" : "2.0");
        row("hour axis of a line graph") << false << 7000.0 << 5400.0 << (comma ? "1,5" : "1.5");
        row("bar graph minutes read m:ss") << true << 200.0 << 1.5 << "1:30";
        row("bar graph 3.5 minutes") << true << 200.0 << 3.5 << "3:30";
        row("bar graph hours read h:mm") << true << 7000.0 << 1.5 << "1:30";
    }
}

void TestTimeScale::axisLabel()
{
    QFETCH(QString, language);
    QFETCH(bool, isBar);
    QFETCH(double, maxX);
    QFETCH(double, v);
    QFETCH(QString, text);
    useLanguage(language);
    TimeScaleDraw ts(isBar);
    // The resolution is fixed at 1 s; any value other than 0 keeps the axis out of manual
    // sampling.
    ts.setUnitByMaxX(maxX, 1.0);
    QCOMPARE(ts.label(v).text(), text);
}

// The junior edition cuts labels to whole numbers: 12.7 reads 12, and 150 s, which is 2.5 min,
// reads 2. Two things escape the cut: time strings at a resolution of 2 s, and bar graph labels in
// m:ss.
void TestTimeScale::juniorWholeNumbers()
{
    useLanguage("en");
    setVersion("Zantisprout");
    TimeScaleDraw ts(false);
    QVERIFY(ts.isJunior());
    ts.setUnitByMaxX(50, 0.04);
    QCOMPARE(ts.label(12.7).text(), QString("12"));
    QCOMPARE(ts.getTimeString(12.3456), QString("12"));
    ts.setUnitByMaxX(50, 2);
    QCOMPARE(ts.getTimeString(12.5), QString("12.5"));
    ts.setUnitByMaxX(200, 1);
    QCOMPARE(ts.label(150).text(), QString("2"));
    TimeScaleDraw bar(true);
    bar.setUnitByMaxX(200, 1);
    QCOMPARE(bar.label(1.5).text(), QString("1:30"));

    // Only the first letter differs from the junior name, and the axis must treat this as another
    // edition.
    setVersion("zantisprout");
    TimeScaleDraw other(false);
    QVERIFY2(!other.isJunior(), "the edition name is compared case-sensitively");
}

void TestTimeScale::factorsAndNames()
{
    useLanguage("en");
    TimeScaleDraw ts(false);
    QCOMPARE(ts.getUnit(), UNIT_SEC);
    QCOMPARE(ts.getUnitName(), QString("s"));
    ts.setUnitByMaxX(200, 30);
    // The factor is the resolution expressed in the unit, 30 s / 60 s = 0.5, while getdT gives the
    // length of the unit in seconds.
    QCOMPARE(ts.getFactor(), 0.5);
    QCOMPARE(ts.getdT(), 60.0);
    QCOMPARE(ts.getUnitName(), QString("min"));
    QCOMPARE(ts.getDeltaName(), QString("dt"));
    QCOMPARE(ts.getTimeOrSample(), QString("Time"));
    ts.setUnitByMaxX(200, 0);
    // Manual sampling has no time unit, so length and factor are 1 and the unit name is empty.
    QCOMPARE(ts.getdT(), 1.0);
    QCOMPARE(ts.getFactor(), 1.0);
    QCOMPARE(ts.getUnitName(), QString());
    QCOMPARE(ts.getDeltaName(), QString("dX"));
    QCOMPARE(ts.getTimeOrSample(), QString("Sample"));
    QCOMPARE(TimeScaleDraw::getDefaultUnitName(), QString("s"));
    // The cast makes a value outside the known units. The axis stores it as given but has no
    // length for it, and keeps the 1 from manual sampling.
    ts.setUnit(units(17));
    QCOMPARE(int(ts.getUnit()), 17);
    QCOMPARE(ts.getdT(), 1.0); // the length of the last valid unit stays
}

void TestTimeScale::unitChangeRewritesCachedLabels()
{
    useLanguage("en");
    CachingDraw ts(false);
    const QFont f;
    // This first call puts the label for 90 into the cache of the scale draw, which is keyed by
    // the tick value.
    QCOMPARE(ts.tickLabel(f, 90).text(), QString("90"));
    ts.setUnitByMaxX(200, 1);
    // The tick value is still 90, so unless the change of unit empties the cache this would return
    // the old "90".
    QCOMPARE(ts.tickLabel(f, 90).text(), QString("1.5"));
}

void TestTimeScale::minuteTicksFallOnRoundMinutes()
{
    TimeScaleDraw ts(false);
    // 250 s lies above the limit of 100 s, so the axis counts in minutes.
    ts.setUnitByMaxX(250, 1);
    TimeScaleEngine engine(&ts);
    // 0..250 s in seconds would tick every 50 s; in minutes it ticks on 0.5 min steps.
    const QwtScaleDiv div = engine.divideScale(0, 250, 8, 5);
    const QList<double> majors = div.ticks(QwtScaleDiv::MajorTick);
    QVERIFY(majors.size() >= 3);
    for (double t : majors) {
        // Tick positions stay in seconds, so a step of half a minute means multiples of 30. The
        // small tolerance allows for the conversion to minutes and back.
        const double halfMinutes = t / 30;
        QVERIFY2(qAbs(halfMinutes - qRound(halfMinutes)) < 1e-9, qPrintable(QString::number(t)));
    }
    // The engine rounds the ticks, not the range: the bounds remain 0 and 250 although 250 s is no
    // round number of minutes.
    QCOMPARE(div.lowerBound(), 0.0);
    QCOMPARE(div.upperBound(), 250.0);

    TimeScaleDraw secs(false);
    secs.setUnitByMaxX(50, 1);
    QwtLinearScaleEngine plain;
    const QwtScaleDiv same = TimeScaleEngine(&secs).divideScale(0, 50, 8, 5);
    // On a seconds axis there is nothing to convert, so the ticks must equal those of the plain
    // Qwt engine.
    QCOMPARE(same.ticks(QwtScaleDiv::MajorTick), plain.divideScale(0, 50, 8, 5).ticks(QwtScaleDiv::MajorTick));

    TimeScaleDraw bar(true);
    bar.setUnitByMaxX(250, 1);
    // A bar graph's range is already in minutes, here 0..4, so converting it again would misplace
    // the ticks. The plain engine's result is the reference.
    const QwtScaleDiv barDiv = TimeScaleEngine(&bar).divideScale(0, 4, 8, 5);
    QCOMPARE(barDiv.ticks(QwtScaleDiv::MajorTick), plain.divideScale(0, 4, 8, 5).ticks(QwtScaleDiv::MajorTick));
}

void TestTimeScale::closeMinuteTicksReadApart_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("from");
    QTest::addColumn<QStringList>("labels");
    // A live graph shows 100 sample steps: 0.1 s samples from 110 s on span 1.83 to
    // 2.00 minutes, ticked every 0.05 min.
    QTest::newRow("ticks 0.05 min apart") << "en" << 110.0 << QStringList{"1.85", "1.90", "1.95", "2.00"};
    QTest::newRow("ticks 0.05 min apart, decimal comma") << "ru" << 110.0 << QStringList{"1,85", "1,90", "1,95", "2,00"};
    // From 30 s on the window ends at 40 s: seconds, as the values are.
    QTest::newRow("a seconds axis is unchanged") << "en" << 30.0 << QStringList{"30", "32", "34", "36", "38", "40"};
}

// A run that starts late in the class graph streams into a narrow minute window: no
// two of its ticks read the same.
void TestTimeScale::closeMinuteTicksReadApart()
{
    QFETCH(QString, language);
    QFETCH(double, from);
    QFETCH(QStringList, labels);
    useLanguage(language);
    ExpData data(nullptr);
    QVector<double> t, v;
    // Only 20 samples, 1.9 s of data. The visible window is 100 steps of 0.1 s and so reaches from
    // 110 to 120 s, well past the last sample.
    for (int i = 0; i < 20; ++i) {
        t << from + 0.1 * i;
        v << 20 + 0.01 * i;
    }
    data.setDataNew(1, t, 0.1);
    data.addSensorData(0, SENSOR_AMB_TEMP, v, -1);
    // Marks the run as still going, so the plot uses the live window instead of fitting the axis
    // to the finished data. Set it before Update().
    data.finalData = false;
    Plot p(&data, GRAPH_LINE, false, 0);
    p.Update();
    QStringList shown;
    // The labels are read from the plot's own axis, so the choice of unit, the tick step and the
    // number of decimals are tested together.
    for (double tick : p.axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick))
        shown << p.axisScaleDraw(QwtPlot::xBottom)->label(tick).text();
    QCOMPARE(shown, labels);
}

void TestTimeScale::timeEngineKeepsAutoscale()
{
    QwtPlot plot;
    // The plot takes ownership of the scale draw and of the engine, so neither is deleted here.
    // The engine keeps a pointer to the draw to learn the current unit.
    auto* ts = new TimeScaleDraw(false);
    plot.setAxisScaleDraw(QwtPlot::xBottom, ts);
    plot.setAxisScaleEngine(QwtPlot::xBottom, new TimeScaleEngine(ts));
    plot.setAxisAutoScale(QwtPlot::xBottom, true);
    // 3000 s puts the axis in minutes, so the update runs through the engine's conversion and not
    // the plain path.
    ts->setUnitByMaxX(3000, 1);
    plot.updateAxes();
    // Giving a Qwt axis a fixed scale switches its autoscaling off. Rounding the ticks in the
    // engine avoids that, and the axis goes on following the data.
    QVERIFY(plot.axisAutoScale(QwtPlot::xBottom));
}

QTEST_MAIN(TestTimeScale)
#include "tst_timescale.moc"
