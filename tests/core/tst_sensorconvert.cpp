// Raw logger words and sample bytes to values, the calibration tables, the force
// channels, flooring to the shown precision and value texts.

#include "sensor.h"
#include "testsupport.h"

#include <QLoggingCategory>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

using Calibration = std::function<double(int)>;

// Pairs one calibration function with what the sweep over all readings expects of it. The point
// tests use only the name and the function. The direction and the step limit serve
// calibrationTablesAreContinuousAndMonotonic().
struct Table
{
    // Doubles as the lookup key: the "table" column of calibrationPoints_data() and the knownStep
    // test compare against this exact text, so a rename has to be made in those places too.
    const char* name;
    Calibration f;
    bool rising;     // values rise with the raw reading (light) or fall (thermistors)
    double maxStep;  // largest change between neighbouring readings: the steepest slope plus
                     // the small mismatch the tables have at their points
};

// Builds a fresh vector on each call. A table added here is swept for steps and reversals
// automatically, but gets point checks only when rows are added for it.
QVector<Table> tables()
{
    return {
        { "calibrateExtTemp", Sensor::calibrateExtTemp, false, 0.02 },
        { "calibrateAmbTempNTC", Sensor::calibrateAmbTempNTC, false, 0.005 },
        { "calibrateExtTempNTC", Sensor::calibrateExtTempNTC, false, 0.025 },
        { "calibrateOrvantaTemp", Sensor::calibrateOrvantaTemp, false, 0.02 },
        { "calibrateLight", Sensor::calibrateLight, true, 25.0 },
    };
}

// Returns a copy of the function object, so the result stays usable after the temporary vector is
// gone.
Calibration tableByName(const QString& name)
{
    for (const Table& t : tables()) {
        if (name == t.name)
            return t.f;
    }
    // An unknown name yields an empty std::function. Calling it throws std::bad_function_call, so
    // a misspelt name in a data row cannot pass unnoticed.
    return {};
}

// Packs each value as two bytes, high byte first: 5000 is 0x1388 and becomes 0x13, 0x88. Bits
// above the low 16 are dropped.
QByteArray words(std::initializer_list<unsigned> ws)
{
    QByteArray b;
    for (unsigned w : ws) {
        b.append(char((w >> 8) & 0xFF));
        b.append(char(w & 0xFF));
    }
    return b;
}

// Gives the unsigned view that setLastValue() takes. The pointer refers to the array's own buffer,
// so the array must outlive its use and stay unmodified; the tests therefore keep each sample in a
// named variable.
const unsigned char* bytes(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

} // namespace

class TestSensorConvert : public QObject
{
    Q_OBJECT

private slots:
    // Silences debug output of the default category only. Warnings stay on, which
    // setLastValueIgnoresShortSamples() depends on.
    void initTestCase() { QLoggingCategory::setFilterRules("default.debug=false"); }
    // The invert flag is static and shared by all sensors. Qt Test calls this after each test
    // function and each data row, even when a failed check has returned early, so an inverted row
    // cannot change the sign in later tests.
    void cleanup() { Sensor::setInvertForce(false); }

    // Qt Test pairs the slots by name: the one ending in _data fills the table, then its partner
    // runs once for each row. Renaming one without the other breaks the pair.
    void convert_data();
    void convert();

    void calibrationPoints_data();
    void calibrationPoints();
    void calibrationTablesAreContinuousAndMonotonic();
    void calibrationMatchesSinglePrecisionReference();

    void setLastValueLayouts();
    void setLastValueIgnoresShortSamples();
    void singleReadingAboveMaxIsZero();

    void forceChannels_data();
    void forceChannels();

    void floorToPrecision_data();
    void floorToPrecision();
    void shownValuesOfAHundredthSensorAreExact();
    void gpsDegreesKeepEightDecimals();

    void valueToString_data();
    void valueToString();
};

void TestSensorConvert::convert_data()
{
    // The comparison in convert() is "<= tolerance", so a tolerance of 0.0 demands the exact
    // double. Rows whose result carries rounding or a scale mismatch get a small allowance
    // instead.
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("raw");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");

    // Vernier: 0.000092 V per count over 0..5 V, spread over the catalogue range.
    QTest::newRow("Vernier pH is inverted: 0 V is the top of the range") << 327 << 0 << 13.72 << 1e-9;
    // 54348 counts times 0.000092 V is 5.000016 V, slightly over the full 5 V. The 19.19 wide
    // range is therefore overshot a little, to about -5.47006, which is why the tolerance is 1e-3.
    QTest::newRow("Vernier pH at 5 V is the bottom") << 327 << 54348 << -5.47 << 1e-3;
    QTest::newRow("Vernier anemometer at 0 V") << 301 << 0 << -10.0 << 1e-9;
    // 27174 counts are 2.500008 V; at 10 units per volt from -10 this gives 15.00008, so the
    // expected value includes the count's own excess.
    QTest::newRow("Vernier anemometer at 2.5 V") << 301 << 27174 << 15.00008 << 1e-5;
    QTest::newRow("Vernier current is inverted") << 311 << 0 << 0.625 << 1e-9;
    QTest::newRow("Vernier force 10 N is inverted") << 316 << 0 << 12.25 << 1e-9;
    QTest::newRow("Vernier force 50 N is inverted") << 317 << 0 << 61.25 << 1e-9;
    QTest::newRow("Vernier voltage is inverted") << 337 << 54348 << -6.25 << 1e-4;
    QTest::newRow("Vernier gas pressure at 2.5 V") << 318 << 27174 << 103.4154 << 1e-3;

    QTest::newRow("UV never below 0") << 1 << 0 << 0.0 << 0.0;
    QTest::newRow("UV at its zero point") << 1 << 21845 << 0.0 << 0.0;
    // 10000 counts above the zero point of 21845, at 0.000687 each, give 6.87. Readings below that
    // point would come out negative and are held at 0, as the first UV row shows.
    QTest::newRow("UV above its zero point") << 1 << 31845 << 6.87 << 1e-9;
    QTest::newRow("pH in thousandths") << 2 << 7000 << 7.0 << 0.0;
    QTest::newRow("CO in thousandths") << 3 << 1500 << 1.5 << 0.0;
    QTest::newRow("barometer in tenths") << 4 << 10132 << 1013.2 << 1e-9;
    QTest::newRow("humidity in tenths") << 6 << 505 << 50.5 << 1e-9;
    QTest::newRow("sound in tenths") << 21 << 655 << 65.5 << 1e-9;
    QTest::newRow("turbidity in tenths") << 31 << 1234 << 123.4 << 1e-9;
    // 14816 / 50 is 296.32 K, and subtracting 273.15 gives 23.17 degrees.
    QTest::newRow("IR temperature in fiftieths of a kelvin") << 5 << 14816 << 23.17 << 1e-9;
    QTest::newRow("ambient temperature") << 12 << 6000 << 20.3 << 1e-9;
    QTest::newRow("heart rate") << 23 << 1000 << 1000.0 << 0.0;
    QTest::newRow("heart rate above 1000 is no pulse") << 23 << 1001 << 0.0 << 0.0;
    QTest::newRow("maker's heart rate above 1000 is no pulse") << 114 << 1001 << 0.0 << 0.0;
    // Half of 3.3 at 32768 implies a divisor of 65536. The microphone row below expects 3.3 at
    // 65535 itself, so the two conversions cannot share one scale at this tolerance.
    QTest::newRow("pulse wave") << 24 << 32768 << 1.65 << 1e-12;
    QTest::newRow("distance at 10 m") << 25 << 10000 << 10.0 << 0.0;
    QTest::newRow("distance beyond 10 m is lost") << 25 << 10001 << 0.0 << 0.0;
    QTest::newRow("voltage at mid-scale is 0") << 27 << 32768 << 0.0 << 0.0;
    // 32767 counts above mid-scale times 0.00174 V. convert() returns the 57 V as computed; the
    // limit to the channel's maximum belongs to setLastValue() with a single reading.
    QTest::newRow("voltage at full scale") << 27 << 65535 << 57.01458 << 1e-9;
    QTest::newRow("voltage at zero scale") << 27 << 0 << -57.01632 << 1e-9;
    QTest::newRow("current") << 28 << 42768 << 0.542 << 1e-12;
    QTest::newRow("analog humidity below its input range") << 29 << 0 << 0.0 << 0.0;
    // The input is limited before scaling, so the largest raw value stops at 99.8144, twice the
    // mid-range result, instead of running on past it.
    QTest::newRow("analog humidity above its input range") << 29 << 65535 << 99.8144 << 1e-9;
    QTest::newRow("analog humidity mid-range") << 29 << 34568 << 49.9072 << 1e-9;
    // 0xFF38 read as a signed 16-bit number is -200, in tenths -20.0. Read as unsigned it would be
    // 6533.6.
    QTest::newRow("calculated temperature is signed") << 30 << 0xFF38 << -20.0 << 1e-12;
    QTest::newRow("thermocouple is signed") << 42 << 250 << 25.0 << 1e-12;
    QTest::newRow("ion electrode most negative") << 48 << 0x8000 << -3276.8 << 1e-9;
    QTest::newRow("maker's thermocouple is signed") << 111 << 0xFFFF << -0.1 << 1e-12;
    QTest::newRow("socket input in volts") << 32 << 54348 << 5.000016 << 1e-12;
    QTest::newRow("second socket input") << 39 << 10000 << 0.92 << 1e-12;
    QTest::newRow("maker's heart wave in volts") << 106 << 10000 << 0.92 << 1e-12;
    QTest::newRow("photogate in volts") << 112 << 10000 << 0.92 << 1e-12;
    QTest::newRow("heart photogate in volts") << 113 << 10000 << 0.92 << 1e-12;
    QTest::newRow("microphone full scale") << 33 << 65535 << 3.3 << 1e-12;
    QTest::newRow("low voltage") << 34 << 33768 << 28.4 << 1e-9;
    // The value sits in the upper 12 bits: 0x7FF0 shifted right by four is 2047, times 0.0039
    // gives 7.9833.
    QTest::newRow("acceleration largest positive") << 36 << 0x7FF0 << 7.9833 << 1e-9;
    QTest::newRow("acceleration sign bit alone") << 37 << 0x8000 << -7.987 << 1e-9;
    // Negative readings take the 11 bits below the sign, times 0.0039, minus 7.987. All ones give
    // 7.9833 - 7.987 = -0.0037, where plain two's complement would give -0.0039. The sign bit
    // alone gives -7.987 for the same reason.
    QTest::newRow("acceleration all ones is just below 0") << 38 << 0xFFF0 << -0.0037 << 1e-9;
    QTest::newRow("acceleration ignores the low nibble") << 252 << 0x001F << 0.0039 << 1e-12;
    QTest::newRow("force logger acceleration Y") << 253 << 0x8000 << -7.987 << 1e-9;
    QTest::newRow("force logger acceleration Z") << 254 << 0x7FF0 << 7.9833 << 1e-9;
    QTest::newRow("voltage of the junior logger") << 49 << 42768 << 10.84 << 1e-9;
    QTest::newRow("current of the junior logger") << 50 << 28558 << 0.5 << 1e-12;
    QTest::newRow("maker's current at its zero point") << 101 << 27306 << 0.0 << 0.0;
    // 37306 is 10000 counts above the zero point of the row before, so the expected value shows
    // the slope directly: 0.01161 per count.
    QTest::newRow("maker's current") << 101 << 37306 << 116.1 << 1e-9;
    QTest::newRow("maker's respiration") << 102 << 37306 << 80.5 << 1e-9;
    QTest::newRow("maker's voltage") << 103 << 37306 << 4.15 << 1e-9;
    QTest::newRow("maker's 10 mT field") << 104 << 37306 << 4.58 << 1e-9;
    QTest::newRow("maker's 0.2 mT field") << 105 << 37306 << 0.077 << 1e-12;
    QTest::newRow("maker's CO2") << 108 << 10000 << 1830.0 << 1e-9;
    // At the 0.183 ppm per count of the row above, 30000 would be 5490 ppm; the result is cut to
    // 5000.
    QTest::newRow("maker's CO2 stops at 5000 ppm") << 108 << 30000 << 5000.0 << 0.0;
    QTest::newRow("maker's 12 mA current") << 109 << 37306 << 5.05 << 1e-9;
    QTest::newRow("maker's 30 V voltage") << 110 << 37306 << 11.9 << 1e-9;
    QTest::newRow("colorimeter red in hundredths") << 15 << 5000 << 50.0 << 0.0;
    QTest::newRow("dissolved oxygen in hundredths") << 40 << 1234 << 12.34 << 0.0;
    QTest::newRow("conductivity in hundredths") << 41 << 1234 << 12.34 << 0.0;
    QTest::newRow("kPa barometer in hundredths") << 47 << 10132 << 101.32 << 0.0;
    QTest::newRow("computed column in hundredths") << 99 << 1234 << 12.34 << 0.0;
    QTest::newRow("simulated height in hundredths") << 200 << 1234 << 12.34 << 0.0;
    QTest::newRow("reserved ID in hundredths") << 44 << 1234 << 12.34 << 0.0;
    // An ID without a conversion of its own falls back to raw / 100, and the top raw value must
    // survive as unsigned.
    QTest::newRow("unknown ID in hundredths") << 5000 << 65535 << 655.35 << 0.0;
    // These rows only prove which table an ID is routed to. Each thermistor row uses the first raw
    // point of its table, where the result is the exact starting temperature; the tables
    // themselves are checked further down.
    QTest::newRow("temperature table of ID 13") << 13 << 62587 << -40.0 << 0.0;
    QTest::newRow("temperature table of ID 18") << 18 << 53873 << -10.0 << 0.0;
    QTest::newRow("temperature table of ID 19") << 19 << 63772 << -40.0 << 0.0;
    QTest::newRow("light table of ID 20") << 20 << 0 << 0.0 << 0.0;
    QTest::newRow("temperature table of ID 107") << 107 << 52465 << -25.0 << 0.0;
}

// Runs each row by two routes: a sensor built with the ID, and a pH sensor told to convert as that
// ID. The second must follow the argument and not its own type.
void TestSensorConvert::convert()
{
    QFETCH(int, id);
    QFETCH(int, raw);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    Sensor own(id);
    Sensor other(SENSOR_PH);
    const double viaOwn = own.convert(WORD(raw));
    const double viaOther = other.convert(WORD(raw), id);
    QVERIFY2(std::fabs(viaOwn - expected) <= tolerance,
             qPrintable(QString("got %1, expected %2").arg(viaOwn, 0, 'g', 12).arg(expected, 0, 'g', 12)));
    // QCOMPARE on doubles allows a relative difference of about 1e-12, but a result of 0 must
    // match exactly.
    QCOMPARE(viaOther, viaOwn);
}

void TestSensorConvert::calibrationPoints_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("raw");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");

    // A pair of rows around the 25 degree point. At 32769 the segment from 20 degrees still
    // applies: 20 + 3252 * 0.0015366 = 24.997. One count lower the next segment starts at 25 and
    // gives 25 + 0.0015817. The jump between them is the mismatch that maxStep allows for.
    QTest::newRow("ambient NTC: one count below 25 degrees' point") << "calibrateAmbTempNTC" << 32768 << 25.0016 << 1e-4;
    QTest::newRow("ambient NTC: a table point uses the segment before it") << "calibrateAmbTempNTC" << 32769 << 24.997 << 1e-3;
    QTest::newRow("ambient NTC: inside a segment") << "calibrateAmbTempNTC" << 30000 << 29.38 << 0.01;
    QTest::newRow("ambient NTC: colder than the table") << "calibrateAmbTempNTC" << 60000 << -10.0 << 0.0;
    QTest::newRow("ambient NTC: first point") << "calibrateAmbTempNTC" << 53873 << -10.0 << 0.0;
    // Beyond the last point the reading is limited to that point's raw value, so 10000 gives the
    // same 49.9997 as 18738. It is not exactly 50 because the value comes from the last segment's
    // slope.
    QTest::newRow("ambient NTC: warmer than the table") << "calibrateAmbTempNTC" << 10000 << 49.9997 << 1e-3;
    QTest::newRow("ambient NTC: last point") << "calibrateAmbTempNTC" << 18738 << 49.9997 << 1e-3;
    QTest::newRow("ambient NTC: negative reading") << "calibrateAmbTempNTC" << -5 << 49.9997 << 1e-3;

    QTest::newRow("external: colder than the table") << "calibrateExtTemp" << 70000 << -40.0 << 0.0;
    QTest::newRow("external: first point") << "calibrateExtTemp" << 62587 << -40.0 << 0.0;
    QTest::newRow("external: 15 degrees' point") << "calibrateExtTemp" << 40458 << 14.99994 << 1e-4;
    QTest::newRow("external: warmer than the table") << "calibrateExtTemp" << 0 << 125.0006 << 1e-3;

    QTest::newRow("external NTC: colder than the table") << "calibrateExtTempNTC" << 65535 << -40.0 << 0.0;
    QTest::newRow("external NTC: 25 degrees' point") << "calibrateExtTempNTC" << 34422 << 24.9992 << 1e-3;
    QTest::newRow("external NTC: warmer than the table") << "calibrateExtTempNTC" << 0 << 125.0025 << 1e-3;

    QTest::newRow("maker's probe: colder than the table") << "calibrateOrvantaTemp" << 60000 << -25.0 << 0.0;
    QTest::newRow("maker's probe: 20 degrees' point") << "calibrateOrvantaTemp" << 33111 << 19.9993 << 1e-3;
    QTest::newRow("maker's probe: warmer than the table") << "calibrateOrvantaTemp" << 0 << 124.9989 << 1e-3;

    QTest::newRow("light: dark") << "calibrateLight" << 0 << 0.0 << 0.0;
    QTest::newRow("light: below the table") << "calibrateLight" << -100 << 0.0 << 0.0;
    // The segment starts at raw 7427 with 10 lx: 10 + 2573 * 0.00269 = 16.92.
    QTest::newRow("light: inside a segment") << "calibrateLight" << 10000 << 16.92 << 0.01;
    QTest::newRow("light: 10000 lx point") << "calibrateLight" << 29709 << 9997.8 << 0.1;
    QTest::newRow("light: brighter than the table") << "calibrateLight" << 40000 << 55002.6 << 0.1;
    // 20000 + 1857 * 18.849 = 55002.6 at raw 35280. Higher readings are limited to this point, so
    // the row above expects the same value.
    QTest::newRow("light: last point") << "calibrateLight" << 35280 << 55002.6 << 0.1;
}

void TestSensorConvert::calibrationPoints()
{
    QFETCH(QString, table);
    QFETCH(int, raw);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    const double got = tableByName(table)(raw);
    QVERIFY2(std::fabs(got - expected) <= tolerance, qPrintable(QString::number(got, 'g', 10)));
}

void TestSensorConvert::calibrationTablesAreContinuousAndMonotonic()
{
    // A mistyped raw value, value or slope shows up as a step or a reversal somewhere
    // between two neighbouring readings.
    for (const Table& t : tables()) {
        // Starts at -1 and runs to 70000, outside the 16-bit range on both sides, so the limiting
        // at both table ends is swept as well.
        double prev = t.f(-1);
        for (int raw = 0; raw <= 70000; ++raw) {
            const double v = t.f(raw);
            const double step = v - prev;
            // Flips the sign for thermistors, so a positive number means movement in the expected
            // direction for either kind of table.
            const double rising = t.rising ? step : -step;
            // The probe's table repeats a slope: it steps up 0.58 degrees at its 80 degree point.
            const bool knownStep = QByteArray(t.name) == "calibrateOrvantaTemp" && raw == 10137;
            // Only this one reading is exempt, and both sides of the step are pinned to 1e-3, so a
            // change to the table here still fails. Everywhere else small reversals up to 0.5 % of
            // the value, or 0.005 near zero, pass. The light table needs that at raw 3714, where
            // 2.00556 is followed by 2.00215.
            if (knownStep)
                QVERIFY(std::fabs(v - 79.4226) < 1e-3 && std::fabs(prev - 80.0053) < 1e-3);
            else if (rising < -5e-3 * qMax(1.0, std::fabs(v)) || std::fabs(step) > t.maxStep) {
                // Returns at the first bad reading, so one run reports a single place, in the
                // first table that fails.
                QFAIL(qPrintable(QString("%1: %2 at raw %3 after %4").arg(t.name).arg(v, 0, 'g', 10).arg(raw).arg(prev, 0, 'g', 10)));
            }
            prev = v;
        }
    }
}

// Needs a Python with numpy. The script repeats the interpolation with each step rounded to
// float32: the raw difference, the slope after its division, the product and the sum. Changing the
// order or precision of these steps on either side alters the last bits. It holds its own copy of
// the two tables' points and slopes, so an edit to either table in Sensor must be repeated here.
void TestSensorConvert::calibrationMatchesSinglePrecisionReference()
{
    // numpy's float32 as the reference for the single-precision interpolation.
    const QString script = R"(
import numpy as np
def table(r, L, k, div, rising):
    out = []
    last = len(r) - 1
    for x in range(-10, 70000, 3):
        if (rising and x <= r[0]) or (not rising and x >= r[0]):
            out.append(float(np.float32(L[0]))); continue
        if rising: x = min(x, r[last])
        else: x = max(x, r[last])
        i = 1
        while (r[i] < x) if rising else (r[i] > x): i += 1
        d = np.float32((x - r[i-1]) if rising else (r[i-1] - x))
        kk = np.float32(k[i-1] / div)
        out.append(float(np.float32(np.float32(L[i-1]) + d * kk)))
    return out
amb = table([53873,51398,48657,45691,42552,39306,36021,32769,29606,26590,23757,21135,18738],
            list(range(-10, 50, 5)),
            [20202,18245,16857,15931,15403,15221,15366,15817,16576,17652,19091,20858], 10000000.0, False)
light = table([0,3714,7427,11141,14855,18568,22282,25996,29709,33423,35280],
              [0,2,10,20,100,200,1000,2000,10000,20000],
              [54,215,269,2154,2693,21542,26928,215400,269300,1884900], 100000.0, True)
print(" ".join(repr(v) for v in amb))
print(" ".join(repr(v) for v in light))
)";
    QByteArray out, err;
    QCOMPARE(TestSupport::runPython(script, {}, &out, &err), 0);
    // Trimming removes the final newline, which would otherwise add an empty third line and fail
    // the count.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // The order must match the two print calls of the script: ambient first, then light.
    const Calibration funcs[2] = { Sensor::calibrateAmbTempNTC, Sensor::calibrateLight };
    for (int t = 0; t < 2; ++t) {
        const QList<QByteArray> values = lines[t].split(' ');
        int i = 0;
        // Start, end and stride repeat the script's range(-10, 70000, 3), so value i belongs to
        // reading x. Both sides step through 23337 readings.
        for (int x = -10; x < 70000; x += 3, ++i) {
            // Python's repr prints enough digits to restore the same double, so the text transfer
            // loses nothing.
            const double expected = values.at(i).toDouble();
            // A plain != is used because the match has to be exact; QCOMPARE would let tiny
            // differences pass.
            if (funcs[t](x) != expected)
                QFAIL(qPrintable(QString("table %1 raw %2: %3, reference %4").arg(t).arg(x).arg(funcs[t](x), 0, 'g', 10).arg(expected, 0, 'g', 10)));
        }
        QCOMPARE(i, values.size());
    }
}

// Feeds whole samples as they come from a logger, with every word high byte first, and checks how
// many values each sensor type takes from them and in what order.
void TestSensorConvert::setLastValueLayouts()
{
    Sensor voltage(SENSOR_VOLTAGE);
    const QByteArray fullScale = words({ 0xFFFF });
    voltage.setLastValue(bytes(fullScale), 2);
    QCOMPARE(voltage.lastValue[0], 32767 * 0.00174); // two-byte samples are not limited to max

    Sensor color(SENSOR_COLORIMETER);
    // In hundredths the second word is 120 %T, over the limit. Only that channel becomes 0; its
    // neighbours are converted on their own.
    const QByteArray rgb = words({ 5000, 12000, 0 });
    color.setLastValue(bytes(rgb), 6);
    QCOMPARE(color.lastValue, (QVector<double>{ 50.0, 0.0, 0.0 })); // above 100 %T reads 0

    Sensor gps(SENSOR_GPS);
    // Each coordinate is one byte of degrees, a word of thousandths of a minute and a letter: 32,
    // 0x7530 = 30000, 'S' is 32 degrees 30 minutes south, so -32.5. Two words in tenths follow:
    // 100 gives 10.0 and 0x0E10 = 3600 gives 360.0.
    const unsigned char south[12] = { 32, 0x75, 0x30, 'S', 34, 0, 0, 'E', 0, 100, 0x0E, 0x10 };
    gps.setLastValue(south, 12);
    QCOMPARE(gps.lastValue, (QVector<double>{ -32.5, 34.0, 10.0, 360.0 }));
    // Edge values: 0xEA60 is 60000, a full 60 minutes, which is added as one more degree and not
    // rejected. 0xFFFF in the third value is read as unsigned, 6553.5.
    const unsigned char west[12] = { 5, 0xEA, 0x60, 'N', 120, 0x3A, 0x98, 'W', 0xFF, 0xFF, 0, 5 };
    gps.setLastValue(west, 12);
    QCOMPARE(gps.lastValue[0], 5 + 60.0 / 60);
    QCOMPARE(gps.lastValue[1], -(120 + 15.0 / 60));
    QCOMPARE(gps.lastValue[2], 6553.5);
    QCOMPARE(gps.lastValue[3], 0.5);
    const unsigned char oddLetter[12] = { 1, 0, 0, 'x', 2, 0, 0, 0, 0, 0, 0, 0 };
    gps.setLastValue(oddLetter, 12);
    QCOMPARE(gps.lastValue[0], 1.0); // anything but S and W counts as positive
    QCOMPARE(gps.lastValue[1], 2.0);

    Sensor pulse(SENSOR_HEARTRATE);
    // The first word is the rate and the second the wave, each with its own conversion, so 32768
    // becomes 1.65 here as in the pulse wave row.
    const QByteArray beat = words({ 72, 32768 });
    pulse.setLastValue(bytes(beat), 4);
    QCOMPARE(pulse.lastValue, (QVector<double>{ 72.0, 1.65 }));
    const QByteArray noBeat = words({ 1500, 0 });
    pulse.setLastValue(bytes(noBeat), 4);
    QCOMPARE(pulse.lastValue, (QVector<double>{ 0.0, 0.0 }));

    Sensor acc(SENSOR_ACCELERATION);
    const QByteArray xyz = words({ 0x7FF0, 0x8000, 0xFFF0 });
    acc.setLastValue(bytes(xyz), 6);
    // The size is checked first because the lines below index three elements.
    QCOMPARE(acc.lastValue.size(), 3);
    QVERIFY(std::fabs(acc.lastValue[0] - 7.9833) < 1e-9);
    QVERIFY(std::fabs(acc.lastValue[1] + 7.987) < 1e-9);
    QVERIFY(std::fabs(acc.lastValue[2] + 0.0037) < 1e-9);

    // A sample longer than needed: only numBytes are read.
    Sensor ph(SENSOR_PH);
    const QByteArray more = words({ 7000, 0xFFFF });
    ph.setLastValue(bytes(more), 4);
    QCOMPARE(ph.lastValue, QVector<double>{ 7.0 });
}

// A sample that cannot be decoded must leave lastValue untouched. Both cases run on a new sensor,
// whose four values are still 0.
void TestSensorConvert::setLastValueIgnoresShortSamples()
{
    Sensor gps(SENSOR_GPS);
    const unsigned char frame[12] = { 32, 0x75, 0x30, 'S', 34, 0, 0, 'E', 0, 100, 0x0E, 0x10 };
    // Has to come before the call that warns. Qt Test also fails the function when the announced
    // message never appears, so this checks the warning as well as hiding it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("sample of 11 bytes, needs 12"));
    gps.setLastValue(frame, 11);
    QCOMPARE(gps.lastValue, (QVector<double>{ 0, 0, 0, 0 }));
    // The length is sufficient this time, so the null pointer alone must stop the decoding.
    gps.setLastValue(nullptr, 12);
    QCOMPARE(gps.lastValue, (QVector<double>{ 0, 0, 0, 0 }));
}

void TestSensorConvert::singleReadingAboveMaxIsZero()
{
    Sensor voltage(SENSOR_VOLTAGE);
    // The WORD argument selects the overload for a single reading. This one replaces a value above
    // the channel's maximum by 0, while the byte overload keeps the same 57 V in
    // setLastValueLayouts().
    voltage.setLastValue(WORD(0xFFFF)); // 57 V on a 30 V channel
    QCOMPARE(voltage.lastValue[0], 0.0);
    voltage.setLastValue(WORD(42768)); // 17.4 V
    QVERIFY(std::fabs(voltage.lastValue[0] - 17.4) < 1e-9);
}

void TestSensorConvert::forceChannels_data()
{
    // The rows follow (raw - offset) / gain, then the limit to the range, then the optional sign
    // change. The default gain is 285 counts per newton for the 5 N channel and 28.5 for the 50 N
    // channel.
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("offset");
    QTest::addColumn<double>("gain"); // < 0: no status has set one
    QTest::addColumn<bool>("invert");
    QTest::addColumn<int>("raw");
    QTest::addColumn<double>("expected");

    QTest::newRow("5 N before any status uses the default gain") << 251 << 0 << -1.0 << false << 285 << 1.0;
    QTest::newRow("50 N before any status uses a tenth of it") << 250 << 0 << -1.0 << false << 285 << 10.0;
    QTest::newRow("reported offset and gain") << 251 << 2000 << 300.0 << false << 2300 << 1.0;
    QTest::newRow("below the offset is a pull") << 251 << 2000 << 300.0 << false << 1700 << -1.0;
    // Guards against a division by zero: (2285 - 2000) / 285 gives 1.0 with the default gain.
    QTest::newRow("a reported gain of 0 falls back to the default") << 251 << 2000 << 0.0 << false << 2285 << 1.0;
    QTest::newRow("limited to the top of the range") << 250 << 0 << 28.5 << false << 1710 << 50.0;
    // (0 - 4000) / 285 is about -14 N, which is cut to -5.
    QTest::newRow("limited to the bottom of the range") << 251 << 4000 << 285.0 << false << 0 << -5.0;
    QTest::newRow("inverted") << 251 << 0 << 285.0 << true << 285 << -1.0;
    // 1710 / 28.5 is 60 N, cut to 50 and only then negated.
    QTest::newRow("inverted after limiting") << 250 << 0 << 28.5 << true << 1710 << -50.0;
}

void TestSensorConvert::forceChannels()
{
    QFETCH(int, id);
    QFETCH(int, offset);
    QFETCH(double, gain);
    QFETCH(bool, invert);
    QFETCH(int, raw);
    QFETCH(double, expected);
    Sensor force(id);
    force.setOffset(offset);
    // A negative gain in the table means setGain() is not called, so the new sensor keeps its
    // initial state. Zero does go through, because the fallback for a reported 0 is a case of its
    // own.
    if (gain >= 0)
        force.setGain(float(gain));
    Sensor::setInvertForce(invert);
    QVERIFY(Sensor::isInvertForce() == invert);
    const double got = force.convert(WORD(raw));
    QVERIFY2(std::fabs(got - expected) < 1e-6, qPrintable(QString::number(got)));
    QVERIFY(std::isfinite(got));
}

void TestSensorConvert::floorToPrecision_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("precision");
    QTest::addColumn<double>("expected");

    // 0.29 * 100 is 28.999999999999996 in doubles, so a plain floor would show 0.28. Rounding
    // noise just under a whole step has to count as that step.
    QTest::newRow("0.29 at two decimals stays 0.29") << 0.29 << 2.0 << 0.29;
    QTest::newRow("0.57 at two decimals stays 0.57") << 0.57 << 2.0 << 0.57;
    QTest::newRow("truncates, does not round") << 23.456 << 1.0 << 23.4;
    QTest::newRow("toward minus infinity") << -0.05 << 1.0 << -0.1;
    QTest::newRow("a negative whole hundredth stays") << -0.29 << 2.0 << -0.29;
    // The counterpart to the first rows: 1.005 lies half a step above 1.00, far more than noise,
    // so it must still be cut down.
    QTest::newRow("a value truly below the step is cut") << 1.005 << 2.0 << 1.0;
    // A plain floor would turn this into -0.01.
    QTest::newRow("rounding noise below zero is zero") << -1e-17 << 2.0 << 0.0;
    QTest::newRow("no decimals") << 9.99 << 0.0 << 9.0;
    // Scaled by 1e8 this is 17912345678, too large for a 32-bit integer.
    QTest::newRow("beyond 32 bits at eight decimals") << 179.12345678 << 8.0 << 179.12345678;
    QTest::newRow("negative beyond 32 bits") << -89.5 << 8.0 << -89.5;
    // The scaled value would not fit a 64-bit integer either, so the input must come back
    // unchanged.
    QTest::newRow("beyond 64 bits is left as it is") << 1e300 << 2.0 << 1e300;
}

void TestSensorConvert::floorToPrecision()
{
    QFETCH(double, x);
    QFETCH(double, precision);
    // QTEST fetches the "expected" column itself, so no QFETCH is needed for it.
    QTEST(Sensor::floorToPrecision(x, precision), "expected");
}

// Takes 2000 neighbouring raw values through both display paths, the floored number and the text,
// because the rounding errors of v / 100 hit only some values and a few samples could miss them.
void TestSensorConvert::shownValuesOfAHundredthSensorAreExact()
{
    Sensor oxygen(SENSOR_DISSOLVED_OXYGEN); // v / 100, two decimals
    QCOMPARE(oxygen.precision, 2.0);
    for (int raw = 0; raw < 2000; ++raw) {
        // The cast is required: a non-constant int in a braced list of unsigned is a narrowing
        // error.
        const QByteArray sample = words({ unsigned(raw) });
        oxygen.setLastValue(bytes(sample), 2);
        const double shown = oxygen.getLastValue(0, true);
        if (shown != raw / 100.0)
            QFAIL(qPrintable(QString("raw %1 shows %2").arg(raw).arg(shown, 0, 'g', 17)));
        const QString text = oxygen.valueToString(oxygen.getLastValue(0, false));
        // Built from integer division and remainder, so the expected text has no rounding of its
        // own: raw 5 gives "0.05" and raw 1205 gives "12.05".
        const QString expected = QString("%1.%2").arg(raw / 100).arg(raw % 100, 2, 10, QLatin1Char('0'));
        if (text != expected)
            QFAIL(qPrintable(QString("raw %1 reads %2").arg(raw).arg(text)));
    }
}

void TestSensorConvert::gpsDegreesKeepEightDecimals()
{
    Sensor lat(SENSOR_GPS_LAT);
    // Written straight into lastValue, so only the flooring is tested and not the decoding of a
    // GPS sample.
    lat.lastValue[0] = 32.12345678;
    QCOMPARE(lat.getLastValue(0, true), 32.12345678);
    lat.lastValue[0] = -32.5;
    QCOMPARE(lat.getLastValue(0, true), -32.5);
    Sensor lon(SENSOR_GPS_LONG);
    // One step of 1e-8 below 180. The relative allowance of QCOMPARE is about 2e-10 here, so
    // losing the eighth decimal would still be noticed.
    lon.lastValue[0] = 179.99999999;
    QCOMPARE(lon.getLastValue(0, true), 179.99999999);
    QCOMPARE(lon.getLastValue(0, false), 179.99999999);
}

void TestSensorConvert::valueToString_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("southern latitude") << 8 << -32.5 << "32°30'0.00''S";
    // For latitude and longitude the sign moves into the letter and the degrees are printed
    // without it.
    QTest::newRow("northern latitude") << 8 << 51.5 + 7.0 / 3600 << "51°30'7.00''N";
    QTest::newRow("eastern longitude") << 9 << 34.0 << "34°00'0.00''E";
    QTest::newRow("western longitude") << 9 << -(120 + 15.0 / 60 + 30.5 / 3600) << "120°15'30.50''W";
    // Exactly 0 stands for a missing position in these two sensors, so it is not printed as a
    // coordinate on the equator.
    QTest::newRow("no fix yet") << 8 << 0.0 << "----";
    QTest::newRow("twenty minutes never reads 19'60") << 8 << 32 + 20.0 / 60 << "32°20'0.00''N";
    // The missing 1e-8 degree is 0.000036 seconds. At two decimals 59.99996 rounds to 60.00, so
    // the carry has to pass through the minutes into the degrees.
    QTest::newRow("seconds that round up carry into the degree") << 9 << 10.99999999 << "11°00'0.00''E";
    QTest::newRow("plain sensor truncates to its decimals") << 27 << 1.239 << "1.23";
    // Floors toward minus infinity like floorToPrecision(), so a small negative value reads -0.01
    // and not 0.00.
    QTest::newRow("plain sensor below zero") << 27 << -0.001 << "-0.01";
    QTest::newRow("hundredths stay exact") << 27 << 0.29 << "0.29";
    QTest::newRow("no decimals") << 20 << 123.9 << "123";
    // Neither NaN nor infinity can be floored to a digit, so the text is a single dash for both.
    QTest::newRow("a value that is not a number reads as a dash") << 27 << qQNaN() << "\u2014";
    QTest::newRow("an infinite value reads as a dash") << 12 << qInf() << "\u2014";
}

void TestSensorConvert::valueToString()
{
    QFETCH(int, id);
    QFETCH(double, value);
    QFETCH(QString, text);
    Sensor s(id);
    QCOMPARE(s.valueToString(value), text);
}

// The Q_OBJECT class is defined in a source file and not in a header, so the generated moc code
// has to be included after it for the build to link.
QTEST_MAIN(TestSensorConvert)
#include "tst_sensorconvert.moc"
