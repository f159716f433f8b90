// What a teacher sees of every value is what a save and an open give back: for every
// sensor of the catalogue, in every unit it can be shown in and in languages with a
// decimal point and with a decimal comma, the table's text of each value is the same
// before the save and after the file is opened again. The values are those a logger
// gives (every raw word through the sensor's conversion) and those typed into the
// table in the unit shown (every figure of the shown range at the sensor's decimals,
// or 20,000 of them spread evenly over a wider range).

#include "common.h"
#include "expdata.h"
#include "readwrite.h"
#include "sensor.h"
#include "settingskeys.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Every sensor ID of the catalogue, written out.
QVector<int> catalogueIDs()
{
    QVector<int> ids;
    for (int id = 1; id <= 42; ++id)
        ids << id;
    for (int id = 47; id <= 50; ++id)
        ids << id;
    ids << 99;
    for (int id = 101; id <= 114; ++id)
        ids << id;
    for (int id = 200; id <= 203; ++id)
        ids << id;
    for (int id = 250; id <= 254; ++id)
        ids << id;
    for (int id = 300; id <= 337; ++id)
        ids << id;
    return ids;
}

// One choice of the configuration's unit settings.
struct UnitChoice
{
    const char* name;
    bool celsius, airKpa, meter, kmh, mph, baroHpa;
};

const UnitChoice Choices[] = {
    {"base units", true, true, true, true, true, false},
    {"°F", false, true, true, true, true, false},
    {"ft", true, true, false, true, true, false},
    {"PSI", true, false, true, true, true, false},
    {"hPa", true, true, true, true, true, true},
    {"mph", true, true, true, false, true, false},
    {"m/s", true, true, true, false, false, false},
};

void chooseUnits(const UnitChoice& c)
{
    auto s = ZantiSettings::openStore();
    ZantiSettings::write(*s, ZANTI_UNITS_CELSIUS, c.celsius);
    ZantiSettings::write(*s, ZANTI_UNITS_AIR_KPA, c.airKpa);
    ZantiSettings::write(*s, ZANTI_UNITS_METER, c.meter);
    ZantiSettings::write(*s, ZANTI_UNITS_KMH, c.kmh);
    ZantiSettings::write(*s, ZANTI_UNITS_MPH, c.mph);
    ZantiSettings::write(*s, ZANTI_UNITS_BARO_HPA, c.baroHpa);
    s->sync();
}

void chooseLanguage(const QString& code)
{
    Common::locale = code;
    Common::isLocaleRead = true;
}

// The figure k × 10^-decimals as a teacher types it: digits, the language's decimal
// sign, exactly `decimals` decimals.
QString figure(qint64 k, int decimals, QChar point)
{
    const bool negative = k < 0;
    QString digits = QString::number(negative ? -k : k);
    if (decimals > 0) {
        if (digits.size() <= decimals)
            digits = QString(decimals + 1 - digits.size(), QLatin1Char('0')) + digits;
        digits.insert(digits.size() - decimals, point);
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

// At most this many typed figures per sensor and unit, spread evenly over the range.
constexpr qint64 MaxFigures = 20000;

struct Counts
{
    qint64 compared = 0;
    qint64 changed = 0;
    qint64 typedChanged = 0;
    qint64 typedCompared = 0;
    qint64 typedNotAsShown = 0;
    QStringList examples;
    void note(const QString& what)
    {
        if (examples.size() < 12)
            examples << what;
    }
};

// The table of the comparisons. Qt Test's time limit of a function (300 s) counts all its
// rows together, so the rows are shared out over a few functions (`part`), each a short run.
struct Row
{
    int part;
    const char* name;
    int choice;  // in Choices
    int from, to; // the catalogue's sensors with IDs in this span
    int sweeps;   // of them, those shown in the choice's units
};

const Row Rows[] = {
    // Every sensor in its base unit.
    {0, "sensors 1-12", 0, 1, 12, 12},
    {0, "sensors 13-24", 0, 13, 24, 12},
    {1, "sensors 25-36", 0, 25, 36, 12},
    {1, "sensors 37-99", 0, 37, 99, 11},
    {2, "sensors 100-199", 0, 100, 199, 14},
    {2, "sensors 200-299", 0, 200, 299, 9},
    {3, "sensors 300-312", 0, 300, 312, 13},
    {4, "sensors 313-325", 0, 313, 325, 13},
    {5, "sensors 326-337", 0, 326, 337, 12},
    // In another choice the sensors it changes.
    {6, "7 temperatures in °F", 1, 0, 999, 7},
    {6, "distance in ft", 2, 0, 999, 1},
    {6, "3 air pressures in PSI", 3, 0, 999, 3},
    {6, "the barometer in hPa", 4, 0, 999, 1},
    {6, "GPS speed in mph", 5, 0, 999, 1},
    {6, "GPS speed in m/s", 6, 0, 999, 1},
};

void addRows(int part)
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QVector<int>>("ids");
    QTest::addColumn<int>("sweeps");
    for (const Row& r : Rows) {
        if (r.part != part)
            continue;
        QVector<int> ids;
        for (int id : catalogueIDs())
            if (id >= r.from && id <= r.to)
                ids << id;
        QTest::newRow(r.name) << r.choice << ids << r.sweeps;
    }
}

} // namespace

class TestReadWriteValues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // The reader's and the sensors' debug lines, thousands of them, would drown the counts.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    }
    void baseUnitsSensors1To24_data() { addRows(0); }
    void baseUnitsSensors1To24() { shownTextsSurviveSaveAndOpen(); }
    void baseUnitsSensors25To99_data() { addRows(1); }
    void baseUnitsSensors25To99() { shownTextsSurviveSaveAndOpen(); }
    void baseUnitsSensors100To299_data() { addRows(2); }
    void baseUnitsSensors100To299() { shownTextsSurviveSaveAndOpen(); }
    void baseUnitsSensors300To312_data() { addRows(3); }
    void baseUnitsSensors300To312() { shownTextsSurviveSaveAndOpen(); }
    void baseUnitsSensors313To325_data() { addRows(4); }
    void baseUnitsSensors313To325() { shownTextsSurviveSaveAndOpen(); }
    void baseUnitsSensors326To337_data() { addRows(5); }
    void baseUnitsSensors326To337() { shownTextsSurviveSaveAndOpen(); }
    void otherUnits_data() { addRows(6); }
    void otherUnits() { shownTextsSurviveSaveAndOpen(); }

private:
    // The row's sensors saved and opened again in its unit choice, in both languages.
    void shownTextsSurviveSaveAndOpen();

    QTemporaryDir tmp;
};

void TestReadWriteValues::shownTextsSurviveSaveAndOpen()
{
    QFETCH(int, choice);
    QFETCH(QVector<int>, ids);
    QFETCH(int, sweeps);
    const QStringList languages{QStringLiteral("en_US"), QStringLiteral("ru_RU")};
    QVector<Counts> counts(languages.size());
    QVector<QLocale> locales;
    for (const QString& language : languages) {
        chooseLanguage(language);
        QLocale loc = Common::numberLocale();
        loc.setNumberOptions(QLocale::RejectGroupSeparator);
        locales << loc;
    }
    QCOMPARE(locales.at(1).decimalPoint(), QLatin1Char(','));

    int swept = 0;
    chooseUnits(Choices[choice]);
    const bool baseUnits = choice == 0;
    for (int id : qAsConst(ids)) {
        const Sensor probe(id);
        QVERIFY2(probe.ID == id && Sensor::isKnownID(id), qPrintable(QString("no sensor %1").arg(id)));
        // Every sensor in its base unit; in another choice only those it changes.
        if (!baseUnits && !probe.needAltUnit())
            continue;
        ++swept;

        // The logger's values: every raw word through the conversion.
        QVector<double> stored;
        stored.reserve(65536 + int(MaxFigures) + 1);
        for (int raw = 0; raw <= 0xFFFF; ++raw)
            stored << probe.convert(WORD(raw));
        const int fromLogger = stored.size();

        // Typed values: figures of the shown range, each as the table takes it (in
        // the unit shown, brought to the base unit). Typed with a decimal point here;
        // each language's form of the same figure is compared below.
        const int p = int(probe.precision);
        const double step = std::pow(10.0, -p);
        const qint64 first = qint64(std::ceil(std::min(probe.min, probe.max) / step - 1e-9));
        const qint64 last = qint64(std::floor(std::max(probe.min, probe.max) / step + 1e-9));
        const qint64 stride = std::max<qint64>(1, (last - first) / MaxFigures);
        QVector<qint64> figures;
        for (qint64 k = first; k <= last; k += stride) {
            bool ok = false;
            const double shown = locales.at(0).toDouble(figure(k, p, QLatin1Char('.')), &ok);
            QVERIFY(ok);
            figures << k;
            stored << (probe.needAltUnit() ? probe.convertFromAltUnit(shown) : shown);
        }

        QVector<double> times(stored.size());
        for (int i = 0; i < times.size(); ++i)
            times[i] = i;
        ExpData d;
        d.setDataNew(1, times, 1);
        d.addSensorData(0, id, stored, -1);
        const QString file = tmp.filePath(QStringLiteral("sweep.xml"));
        QString error;
        QVERIFY2(ReadWrite::write(file, QStringLiteral("sweep"), &d, {}, {}, {}, QStringLiteral("Line"), &error),
                 qPrintable(error));
        ExpData r;
        ExperimentFileExtras extras;
        QCOMPARE(ReadWrite::read(file, &r, &extras, &error), QStringLiteral("Line"));
        QCOMPARE(r.getYSize(0), stored.size());
        const Sensor* s = d.getSens(0);
        const Sensor* back = r.getSens(0);
        QCOMPARE(back->unitName, s->unitName);

        // GPS positions are shown in degrees, minutes and seconds, not as typed.
        const bool degrees = id == SENSOR_GPS_LAT || id == SENSOR_GPS_LONG;
        for (int l = 0; l < languages.size(); ++l) {
            chooseLanguage(languages.at(l));
            Counts& n = counts[l];
            const QChar point = locales.at(l).decimalPoint();
            for (int i = 0; i < stored.size(); ++i) {
                const QString before = s->valueToString(d.getYAt(0, i));
                const QString after = back->valueToString(r.getYAt(0, i));
                ++n.compared;
                if (after != before) {
                    ++n.changed;
                    if (i >= fromLogger)
                        ++n.typedChanged;
                    n.note(QString("sensor %1 in %2: %3 before the save, %4 after (stored %5)")
                               .arg(id)
                               .arg(s->unitName, before, after)
                               .arg(stored.at(i), 0, 'g', 17));
                }
                if (i >= fromLogger && !degrees) {
                    const QString typed = figure(figures.at(i - fromLogger), p, point);
                    ++n.typedCompared;
                    if (before != typed) {
                        ++n.typedNotAsShown;
                        n.note(QString("sensor %1 in %2: typed %3, shown %4")
                                   .arg(id)
                                   .arg(s->unitName, typed, before));
                    }
                }
            }
        }
    }
    chooseUnits(Choices[0]);
    bool ok = true;
    QStringList examples;
    for (int l = 0; l < languages.size(); ++l) {
        const Counts& n = counts.at(l);
        qInfo().noquote() << QString("%1: %2 of %3 texts changed by a save and an open (%4 of %5 typed "
                                     "figures), %6 of %5 typed figures not shown as typed")
                                 .arg(languages.at(l))
                                 .arg(n.changed)
                                 .arg(n.compared)
                                 .arg(n.typedChanged)
                                 .arg(n.typedCompared)
                                 .arg(n.typedNotAsShown);
        ok = ok && n.changed == 0 && n.typedNotAsShown == 0;
        examples << n.examples;
    }
    QCOMPARE(swept, sweeps);
    QVERIFY2(ok, qPrintable(examples.join('\n')));
}

QTEST_MAIN(TestReadWriteValues)
#include "tst_readwrite_values.moc"
