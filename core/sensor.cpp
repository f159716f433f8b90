/*
 * Keeps the catalogue of sensor types and turns a logger's raw words into values, units and text.
 * The constructor copies one catalogue row into a Sensor and then applies the user's unit choices
 * to its range, demo value and precision. Samples enter through setLastValue(), go through
 * convert() and, for some sensors, the calibration tables, and are kept in lastValue in base
 * units. getLastValue() converts them to the shown unit on the way out, and valueToString()
 * formats a value that is already in that unit. The Vernier names, the icon list and the force
 * inversion are shared by all sensors.
 */
#include "sensor.h"

#include "common.h"
#include "settingskeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLoggingCategory>

#include <cmath>
#include <cstdint>

// Per-sample traces would slow live data: off unless QT_LOGGING_RULES turns them on.
Q_LOGGING_CATEGORY(lcSamples, "zantiscope.sensor.samples", QtInfoMsg)

// ---------------------------------------------------------------------------
// The catalogue
// ---------------------------------------------------------------------------

#define TR(text) QT_TRANSLATE_NOOP("Sensor", text)

// A plain sensor: drawn as a curve, two bytes per sample, no sub-sensors.
#define ROW(id, nm, un, lo, hi, gray, color, demo, prec) \
    { id, TR(nm), TR(un), lo, hi, gray, TR(color), demo, prec, true, 2, 1, { 0, 0, 0, 0 } }
// A Vernier sensor in an external socket.
#define VERNIER(id, nm, un, lo, hi, demo) \
    { id, TR(nm), TR(un), lo, hi, "General", TR("General_Input"), demo, 2, true, 2, 1, { 0, 0, 0, 0 } }

const SensorCatalogueRow sensorsMaster[SENSORS_MASTER_ROWS] = {
    ROW(1, "UV", "[UVI]", 0, 12.5, "UVSens", "UVSens", 1.5, 2),
    ROW(2, "pH", "[pH]", 0, 14, "pH", "pHS", 7, 2),
    ROW(3, "CO", "ppm", 0, 30, "CO", "CO", 5, 2),
    ROW(4, "Barometer", "mB", 500, 1150, "Barometer", "Air_Pressure", 1000, 1),
    ROW(5, "IR Temperature", "°C", -70, 380, "IR", "IR", 22.5, 1),
    ROW(6, "Humidity", "%RH", 0, 100, "Humidity", "RH", 50, 1),
    { 7, TR("GPS"), "", 0, 0, "GPS", TR("GPS"), 0, 1, false, 12, 4, { 8, 9, 10, 11 } },
    { 8, TR("GPS latitude"), TR("°"), -90, 90, "GPS", TR("GPS"), 32, 8, false, 4, 0, { 0, 0, 0, 0 } },
    { 9, TR("GPS longitude"), TR("°"), -180, 180, "GPS", TR("GPS"), 34, 8, false, 4, 0, { 0, 0, 0, 0 } },
    { 10, TR("GPS speed"), TR("km/h"), 0, 200, "GPS", TR("GPS"), 10, 1, true, 2, 0, { 0, 0, 0, 0 } },
    { 11, TR("GPS angle"), TR("°"), 0, 360, "GPS", TR("GPS"), 0, 1, false, 2, 0, { 0, 0, 0, 0 } },
    ROW(12, "Amb. Temperature", "°C", -10, 50, "TempInt", "Tmp_int", 23, 1),
    ROW(13, "Ext. Temperature", "°C", -20, 125, "TempExt", "Tmp_ext", 30, 1),
    { 14, TR("Colorimeter"), "", 0, 100, "Colorimeter", TR("Lumet"), 0, 1, false, 6, 3, { 15, 16, 17, 0 } },
    { 15, TR("Colorimeter red"), TR("%T"), 0, 100, "Colorimeter", TR("Lumet"), 50, 1, true, 2, 0, { 0, 0, 0, 0 } },
    { 16, TR("Colorimeter green"), TR("%T"), 0, 100, "Colorimeter", TR("Lumet"), 50, 1, true, 2, 0, { 0, 0, 0, 0 } },
    { 17, TR("Colorimeter blue"), TR("%T"), 0, 100, "Colorimeter", TR("Lumet"), 50, 1, true, 2, 0, { 0, 0, 0, 0 } },
    ROW(18, "Amb. Temperature", "°C", -10, 50, "TempInt", "Tmp_int", 23, 1),
    ROW(19, "Ext. Temperature", "°C", -20, 125, "TempExt", "Tmp_ext", 30, 1),
    ROW(20, "Light", "lx", 0, 55000, "LightSens", "LightSens", 10000, 0),
    ROW(21, "Sound", "dB", 0, 100, "mic_dba", "mic_dba", 1, 1),
    { 22, TR("Pulse"), "", 0, 100, "Pulse", TR("EKGS"), 0, 0, false, 4, 2, { 23, 24, 0, 0 } },
    ROW(23, "Heart rate", "bpm", 30, 200, "Pulse", "EKGS", 80, 0),
    ROW(24, "Pulse waveform", "V", 0, 3.3, "Pulse", "EKGS", 1.5, 3),
    ROW(25, "Distance", "m", 0, 10, "Distance", "DIstance", 2, 3),
    ROW(26, "Air pressure", "kPa", 0, 300, "AirPressure", "Baromatic", 101, 1),
    ROW(27, "Voltage", "V", -30, 30, "Voltage", "VS", 5, 2),
    ROW(28, "Current", "A", -1, 1, "Current", "CurrentS", 0.1, 3),
    ROW(29, "Humidity", "%RH", 0, 100, "Humidity", "RH", 20, 1),
    ROW(30, "Amb. Temperature", "°C", -10, 50, "TempInt", "Tmp_int", 23, 1),
    ROW(31, "Turbidity", "NTU", 0, 200, "Turbidity", "TurbidityS", 5, 1),
    ROW(32, "Ext. Analog sensor", "V", 0, 5, "General", "General_Input", 5, 2),
    ROW(33, "Microphone", "V", 0, 3.3, "mic_v", "mic_v", 1, 2),
    ROW(34, "Low Voltage", "mV", -500, 500, "Vx10_BW_icon", "V_x10", 100, 1),
    { 35, TR("Acceleration"), TR("g"), -8, 8, "Accelerometer", TR("AccelerationS"), 1, 3, false, 6, 3, { 36, 37, 38, 0 } },
    ROW(36, "Acceleration X", "g", -8, 8, "Accelerometer", "AccelerationS", 1, 2),
    ROW(37, "Acceleration Y", "g", -8, 8, "Accelerometer", "AccelerationS", 1, 2),
    ROW(38, "Acceleration Z", "g", -8, 8, "Accelerometer", "AccelerationS", 1, 2),
    ROW(39, "Ext. Analog sensor", "V", 0, 5, "General", "General_Input", 5, 2),
    ROW(40, "Dissolved oxygen", "mg/l", 0, 25, "Oxygen", "DO2", 5.2, 2),
    ROW(41, "Conductivity", "mS", 0, 24, "Conductivity", "CondSens", 10, 2),
    ROW(42, "Thermocouple", "°C", -200, 1350, "Thermocouple", "ThermocoupleS", 25, 1),
    ROW(47, "Barometer", "kPa", 50, 115, "Barometer", "Air_Pressure", 100, 2),
    ROW(48, "Ion", "mV", -400, 400, "ION", "ION", 23.1, 1),
    ROW(49, "Voltage", "V", -30, 30, "Voltage", "VS", 5, 2),
    ROW(50, "Current", "A", 0, 1, "Current", "CurrentS", 0.1, 3),
    { 99, "", "", 0, 5, "", "", 0, 1, true, 2, 1, { 0, 0, 0, 0 } },
    ROW(101, "Current", "mA", -250, 250, "Current", "CurrentS", 100, 1),
    ROW(102, "Respiration", "L/m", -220, 220, "RespirationS", "RespirationS", 123, 1),
    ROW(103, "Voltage", "V", -10, 10, "Voltage", "VS", 5, 2),
    ROW(104, "Magnetic Field (10mT)", "mT", -10, 10, "General", "Magnet", 1.5, 2),
    ROW(105, "Magnetic Field (0.2mT)", "mT", -0.3, 0.3, "General", "Magnet", 0.1, 4),
    ROW(106, "Heart rate", "V", 0, 5, "Pulse", "EKGS", 2, 0),
    ROW(107, "Temperature", "°C", -10, 110, "TempInt", "Tmp_int", 23, 1),
    ROW(108, "CO2", "ppm", 0, 5000, "CO2", "CO2", 123, 0),
    ROW(109, "Current (12mA)", "mA", -12, 12, "Current", "CurrentS", 1.2, 2),
    ROW(110, "Voltage (30V)", "V", -30, 30, "Voltage", "VS", 5, 1),
    ROW(111, "Thermocouple", "°C", -50, 950, "Thermocouple", "ThermocoupleS", 25, 1),
    ROW(112, "Photogate", "V", 0, 5, "Pulse", "Photogate", 2, 2),
    ROW(113, "Photogate", "V", 0, 5, "Pulse", "Photogate", 2, 2),
    ROW(114, "Heart rate", "bpm", 30, 200, "Pulse", "EKGS", 80, 0),
    ROW(250, "Force (50N)", "N", -50, 50, "Force_x10", "Force_x10", 1, 1),
    ROW(251, "Force (5N)", "N", -5, 5, "Force", "Force", 1, 2),
    ROW(252, "Acceleration X", "g", -8, 8, "Accelerometer", "AccelerationS", 1, 2),
    ROW(253, "Acceleration Y", "g", -8, 8, "Accelerometer", "AccelerationS", 1, 2),
    ROW(254, "Acceleration Z", "g", -8, 8, "Accelerometer", "AccelerationS", 1, 2),
    { 200, TR("Height"), TR("m"), 0, 20, "", "", 0, 1, true, 2, 1, { 0, 0, 0, 0 } },
    { 201, TR("Speed"), TR("m/s"), -20, 20, "", "", 0, 1, true, 2, 1, { 0, 0, 0, 0 } },
    { 202, TR("Energy"), TR("J"), 0, 1000, "", "", 0, 1, true, 2, 1, { 0, 0, 0, 0 } },
    { 203, TR("Angle"), TR("°"), -180, 180, "", "", 0, 1, true, 2, 1, { 0, 0, 0, 0 } },
    VERNIER(300, "3D Accelerometer", "m/s^2", -76.62, 75.68, 10),
    VERNIER(301, "Anemometer", "m/s", -10, 40, 5),
    VERNIER(302, "Barometer", "atm", 0.809, 1.194, 1),
    VERNIER(303, "Blood Pressure", "mm Hg", 0, 280.55, 90),
    VERNIER(304, "Charge (100nC)", "nC", -82.5, 82.5, 10),
    VERNIER(305, "CO2 (10,000)", "ppm", 0, 12500, 350),
    VERNIER(306, "CO2 (100,000)", "ppm", 0, 125000, 350),
    VERNIER(307, "Colorimeter", "%T", 0, 142.855, 34),
    VERNIER(308, "Conductivity (200uS)", "?S/cm", 0, 328.5, 100),
    VERNIER(309, "Conductivity (2000uS)", "?S/cm", 0, 4800, 100),
    VERNIER(310, "Conductivity (20000uS)", "?S/cm", 0, 45000, 100),
    VERNIER(311, "Current", "A", -0.625, 0.625, 0.2),
    VERNIER(312, "Dissolved Oxygen", "mg/L", -0.327, 0.327, 0.1),
    VERNIER(313, "EKG", "V", 0, 5, 1.2),
    VERNIER(314, "Electrode Amplifier", "mV", -559.793, 1774.582, 123),
    VERNIER(315, "Flow rate", "m/s", 0, 5, 1.2),
    VERNIER(316, "Force (10N)", "N", -12.25, 12.25, 10),
    VERNIER(317, "Force (50N)", "N", -61.25, 61.25, 10),
    VERNIER(318, "Gas Pressure", "kPa", -25.86, 232.69, 10),
    VERNIER(319, "Light (600)", "lux", 0, 770, 123),
    VERNIER(320, "Light (6000)", "lux", 0, 8460, 1234),
    VERNIER(321, "Light (150000)", "lux", 0, 192120, 12345),
    VERNIER(322, "Magnetic Field (0.3mT)", "mT", -0.32, 0.48, 0.1),
    VERNIER(323, "Magnetic Field (6.4mT)", "mT", -8.063, 8.062, 1.2),
    VERNIER(324, "Microphone", "V", 0, 5, 1.2),
    VERNIER(325, "O2 Gas sensor", "%", 0, 32.8125, 1.2),
    VERNIER(326, "ORP", "mV", -559.793, 1774.582, 123),
    VERNIER(327, "pH", "pH", -5.47, 13.72, 7),
    VERNIER(328, "Photogate", "V", 0, 5, 1.2),
    VERNIER(329, "Relative Humidity", "%RH", -25.81, 126.34, 50),
    VERNIER(330, "Respiration", "mm Hg", 0, 1935, 123),
    VERNIER(331, "Salinity", "ppt", 0, 81.5, 40),
    VERNIER(332, "Spirometer", "L/s", -17.9672, 17.9673, 5),
    VERNIER(333, "Sound Level", "dB", 0, 500, 50),
    VERNIER(334, "Soil Moisture", "%", -42, 498, 123),
    VERNIER(335, "UVA", "mW/m^2", 0, 19700, 1234),
    VERNIER(336, "UVB", "mW/m^2", 0, 1020, 123),
    VERNIER(337, "Voltage", "V", -6.25, 6.25, 1.2),
    { 999, "", "", 0, 0, "", "", 0, 0, false, 0, 0, { 0, 0, 0, 0 } },
};

#undef ROW
#undef VERNIER

namespace {

// Catalogue texts are stored untranslated; every use looks them up in context "Sensor".
QString trSensor(const char* text)
{
    // Rows without a unit or icon store an empty text; there is nothing to look up for them.
    if (!text || !*text)
        return QString();
    // The argument is a variable, which the translation tools cannot collect; the TR marks in the
    // catalogue exist for that. Without a matching translation the source text comes back.
    return QCoreApplication::translate("Sensor", text);
}

// "%1" takes the icon name of a catalogue row. The gray name is used as stored, while the color
// names are mostly translated first.
const QString GRAY_ICON = QStringLiteral(":sensor/icons/sensors/%1.ico");
const QString COLOR_ICON = QStringLiteral(":sensor/icons/sensorsC/%1_icon.png");
const QString ACTIVE_ICON = QStringLiteral(":sensor/icons/sensorsC/%1_active_icon.png");

// Built by the first sensor made (or the first call that needs them), from the
// translations loaded then, and kept until exit.
bool listsBuilt = false;
// Entry i belongs to ID VERNIER_FIRST + i.
QStringList vernierNames;
// Entry i belongs to ID ORVANTA_FIRST + i and is a complete resource path, not a bare icon name.
QStringList zantiIcons;
QString generalIcon;

} // namespace

// One switch for all force sensors. It takes effect in convert(), so a change reaches the samples
// converted afterwards and leaves values already stored as they are.
bool Sensor::invertForce = false;

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

const SensorCatalogueRow* Sensor::catalogueRow(int ID)
{
    // Refused before the search, so that a row carrying this ID is not handed out as a real
    // sensor.
    if (ID == SENSOR_LAST)
        return nullptr;
    // The position in the table says nothing about the ID: numbers are skipped (42 is followed by
    // 47) and 200 stands after 254. Hence the search from the start, in which the first match
    // wins.
    for (const SensorCatalogueRow& row : sensorsMaster) {
        if (row.ID == ID)
            return &row;
    }
    // Null stands for an unknown ID, and callers have to test for it. Other results point into the
    // constant table and stay valid for the whole run.
    return nullptr;
}

// Fills the shared name and icon lists once. The constructor and the static getters call it first,
// so the getters work before any sensor exists.
void Sensor::buildProcessLists()
{
    if (listsBuilt)
        return;
    listsBuilt = true;
    for (int id = VERNIER_FIRST; id <= VERNIER_LAST; ++id) {
        const SensorCatalogueRow* row = catalogueRow(id);
        // An ID without a row still adds an empty entry; skipping it would shift the names of the
        // IDs after it.
        vernierNames << (row ? trSensor(row->name) : QString());
    }
    for (int id = ORVANTA_FIRST; id <= ORVANTA_LAST; ++id) {
        const SensorCatalogueRow* row = catalogueRow(id);
        // A gap in the IDs gets a path with an empty name here, which keeps list position and ID
        // in step for zantiIconForID().
        zantiIcons << COLOR_ICON.arg(row ? trSensor(row->iconNameColor) : QString());
    }
    qDebug() << "zanti icon LIST " << zantiIcons;
    const SensorCatalogueRow* general = catalogueRow(SENSOR_EXTERNAL);
    generalIcon = COLOR_ICON.arg(general ? trSensor(general->iconNameColor) : QString());
}

QString Sensor::degreeRule(const QString& unit)
{
    // A unit whose first letter has no Latin-1 form (a translated degree sign, say)
    // shows the degree sign in its place; an empty unit shows the degree sign alone.
    if (unit.isEmpty() || unit.at(0).unicode() > 0xFF)
        return QStringLiteral("°") + unit.mid(1);
    // The degree sign itself is U+00B0 and so within Latin-1: "°C" passes unchanged, while the
    // single character U+2103 becomes "°".
    return unit;
}

// Builds a sensor from its catalogue row. The steps depend on their order: the row's values are
// copied first, special cases for single IDs follow, and the unit choice comes last because it
// converts the copied range.
Sensor::Sensor(int sensorID, int loggerIndex, int subIndex)
    : QObject(nullptr)
{
    ID = sensorID;
    // Set before the early return below, so that even a sensor with an unknown ID has a slot 0 and
    // getLastValue(0) gives 0.
    lastValue = QVector<double>(1, 0.0);
    buildProcessLists();

    // The unit settings are read at this point and not kept. A sensor that exists already does not
    // notice a later change of the settings.
    auto store = ZantiSettings::openStore();
    const bool celsius = ZantiSettings::readBool(*store, ZANTI_UNITS_CELSIUS);
    const bool airKpa = ZantiSettings::readBool(*store, ZANTI_UNITS_AIR_KPA);
    const bool meter = ZantiSettings::readBool(*store, ZANTI_UNITS_METER);
    const bool kmh = ZantiSettings::readBool(*store, ZANTI_UNITS_KMH);
    const bool mph = ZantiSettings::readBool(*store, ZANTI_UNITS_MPH);
    const bool baroHpa = ZantiSettings::readBool(*store, ZANTI_UNITS_BARO_HPA);
    const bool junior = ZantiSettings::readString(*store, ZANTI_VERSION) == QLatin1String("Zantisprout");
    store.reset();

    const SensorCatalogueRow* row = catalogueRow(sensorID);
    if (!row)
        return; // unknown ID: an empty sensor that keeps its ID

    name = trSensor(row->name);
    // Added after the lookup, because the catalogue text without the number is what the
    // translations know.
    if (ID == SENSOR_EXTERNAL_B)
        name += QStringLiteral(" 2");

    QString unit = trSensor(row->uname);
    // "[UVI]" becomes "UVI": getNameWithUnit() puts its own brackets around the unit. The last
    // character is dropped unchecked, so a catalogue unit that opens with a bracket has to end
    // with one.
    if (unit.startsWith(QLatin1Char('[')))
        unit = unit.mid(1, unit.size() - 2);
    if (unit == QLatin1String("XXX"))
        unit.clear();

    min = row->min;
    max = row->max;
    // The view starts as the full range; the sound case and the unit choice below may change it.
    minView = min;
    maxView = max;

    // The gray names carry no TR mark in the catalogue, so they are used as they stand.
    iconNameGray = GRAY_ICON.arg(QString::fromUtf8(row->iconNameGray));
    const QString colorName = trSensor(row->iconNameColor);
    // This range test needs the GPS IDs to follow one another, as they do in the catalogue (7 to
    // 11).
    const bool gpsRow = ID >= SENSOR_GPS && ID <= SENSOR_GPS_ANGLE;
    iconNameColor = COLOR_ICON.arg(gpsRow ? QString::fromUtf8(row->iconNameColor) : colorName);
    iconNameColorActive = ACTIVE_ICON.arg(colorName);

    // Used for the trace below and nowhere else. The degree sign, 0xB0, shows there as -80.
    const int firstCode = unit.isEmpty() ? 0 : int(static_cast<signed char>(unit.at(0).toLatin1()));
    unitName = degreeRule(unit);
    qDebug() << "Sensor name" << name << "Unit" << unitName << firstCode << "icons" << iconNameColor;

    demoVal = row->demoVal;
    numBytes = row->numBytes;
    showCurve = row->showCurve;
    precision = (ID == SENSOR_SOUND && junior) ? 0 : row->prec;

    // A composite row lists its sub-sensors in virtualIDs, which has four slots. The lists filled
    // here grow together, so index i means the same sub-sensor in each. Plain rows have nSens 1
    // and some sub-sensor rows 0; both skip this.
    if (row->nSens > 1) {
        for (int i = 0; i < row->nSens && i < 4; ++i) {
            const int subID = row->virtualIDs[i];
            const SensorCatalogueRow* sub = catalogueRow(subID);
            virtualSensorIDs << subID;
            virtualDemoVals << int(demoVal);
            virtualSensorsNames << (sub ? trSensor(sub->name) : QString());
            virtualSensorsUnits << (sub ? trSensor(sub->uname) : QString());
            virtualSensorsMin << (sub ? sub->min : 0.0);
            virtualSensorsMax << (sub ? sub->max : 0.0);
            virtualSensorPrec << (sub ? int(sub->prec) : 0);
        }
        hasVirtual = true;
    }
    // One slot for each sub-sensor: four for GPS, three for the colorimeter. Rows with nSens 0
    // still need one slot for their own value.
    lastValue = QVector<double>(qMax(1, row->nSens), 0.0);

    // A loggerIndex of 0 or more marks the sensor as virtual and records both indexes. A negative
    // one leaves these three fields at their defaults.
    if (loggerIndex >= 0) {
        inLoggerIndex = loggerIndex;
        virtualIndex = subIndex;
        isVirtual = true;
    }

    // Narrows what is displayed, not what is measured: min and max keep the catalogue range of 0
    // to 100 dB, so quieter readings are still stored.
    if (ID == SENSOR_SOUND) {
        // Classroom sound rarely falls below 55 dB; the scale starts there.
        minView = 55;
        maxView = 100;
        barUserMin = 55;
        barUserMax = 100;
        barUserScale = true;
        readSetMinMax = true;
    }

    // The 50 N channel counts a tenth of the 5 N channel's counts per newton.
    if (ID == SENSOR_IVR_FORCE50)
        forceGain = FORCE_DEFAULT_GAIN * 0.1f;
    else if (ID == SENSOR_IVR_FORCE5)
        forceGain = FORCE_DEFAULT_GAIN;

    // Has to stay last, since it replaces unit, demo value, precision and range with those of the
    // chosen unit.
    applyUnitChoice(celsius, airKpa, meter, kmh, mph, baroHpa);
}

Sensor::~Sensor() = default;

// Switches the sensor to the unit the user prefers, if it has one. At most one branch applies;
// other sensors return unchanged. Call it once per sensor, because a second call would convert the
// already converted range again. An external temperature range of -20 to 125 °C becomes -4 to 257
// °F.
void Sensor::applyUnitChoice(bool celsius, bool airKpa, bool meter, bool kmh, bool mph, bool baroHpa)
{
    QString unit;
    // The demo values set below are typical readings in the new unit, not conversions of the
    // catalogue value.
    double newDemo = demoVal;
    double newPrec = precision;
    bool convertRange = true;

    if (isTemperature() && !celsius) {
        alternativeUnit = 1;
        unit = trSensor("°F");
        newDemo = 80;
        newPrec = 1;
    } else if (isDistance() && !meter) {
        alternativeUnit = 1;
        unit = trSensor("ft");
        newDemo = 5;
        newPrec = 2;
    } else if (isAirPressure() && !airKpa) {
        alternativeUnit = 1;
        unit = trSensor("PSI");
        newDemo = 15;
        newPrec = 2;
    } else if (isBarometer() && baroHpa) {
        // 1 mB is 1 hPa: only the name and the decimals change.
        alternativeUnit = 1;
        unit = trSensor("hPa");
        newPrec = 2;
        convertRange = false;
    } else if (isSpeed() && !kmh) {
        // 1 means mph and 2 means m/s; both convert methods tell the two apart by this number.
        // km/h is tested first, so it wins when the mph setting is on as well.
        alternativeUnit = mph ? 1 : 2;
        unit = mph ? trSensor("mph") : trSensor("m/s");
        newDemo = 5;
        newPrec = 1;
    } else {
        return;
    }

    unitName = degreeRule(unit);
    demoVal = newDemo;
    precision = newPrec;
    if (convertRange) {
        // convertToAltUnit() returns its argument unchanged while alternativeUnit is 0, so the
        // branches above must have set it by now. A distance range of 0 to 10 m becomes 0 to about
        // 32.8 ft.
        min = convertToAltUnit(min);
        max = convertToAltUnit(max);
        minView = min;
        maxView = max;
    }
}

// ---------------------------------------------------------------------------
// IDs and names
// ---------------------------------------------------------------------------

int Sensor::IDToCode(int id)
{
    // The offset is taken from every ID outside the ORVANTA range, whether or not it belongs to a
    // Vernier sensor.
    return isIDZanti(id) ? id : id - VERNIER_CODE;
}

int Sensor::codeToID(int code)
{
    // Undoes IDToCode() provided that no shifted ID falls between ORVANTA_FIRST and ORVANTA_LAST,
    // where it would pass for an unshifted one.
    return isIDZanti(code) ? code : code + VERNIER_CODE;
}

// Both ends belong to the range, as in the loops of buildProcessLists() that fill the lists for
// these IDs.
bool Sensor::isIDZanti(int ID) { return ID >= ORVANTA_FIRST && ID <= ORVANTA_LAST; }
bool Sensor::isIDVernier(int ID) { return ID >= VERNIER_FIRST && ID <= VERNIER_LAST; }

bool Sensor::isIDVernierOrExternal(int ID)
{
    return isIDVernier(ID) || ID == SENSOR_EXTERNAL || ID == SENSOR_EXTERNAL_B;
}

bool Sensor::isPhotoGate(int ID) { return ID == ORVANTA_PHOTOGATE || ID == ORVANTA_PHOTOGATE_HEART; }

// Decides both whether the °F setting applies and which formula converts the value, so each ID
// listed must deliver °C from convert(). The thermocouples are not listed and stay in °C whatever
// the setting.
bool Sensor::isTemperature() const
{
    switch (ID) {
    case SENSOR_IR_TEMP:
    case SENSOR_AMB_TEMP:
    case SENSOR_EXT_TEMP:
    case SENSOR_AMB_TEMP_NTC:
    case SENSOR_EXT_TEMP_NTC:
    case SENSOR_AMB_TEMP_NTC_CALC:
    case ORVANTA_TEMPERATURE:
        return true;
    default:
        return false;
    }
}

bool Sensor::isDistance() const { return ID == SENSOR_DISTANCE; }

// The base unit of these sensors has to be kPa, because the PSI conversion divides by kPa per PSI.
// The Vernier barometer, whose row is in atm, is therefore not among them.
bool Sensor::isAirPressure() const
{
    return ID == SENSOR_AIRPRESSURE || ID == SENSOR_BAROMETER_KPA || ID == VERNIER_GAS_PRESSURE;
}

bool Sensor::isSpeed() const { return ID == SENSOR_GPS_SPEED; }
// The barometer in mB is kept apart from isAirPressure(): its alternative is hPa, which needs no
// arithmetic.
bool Sensor::isBarometer() const { return ID == SENSOR_BAROMETER; }

// The group goes in front, as in "Group 1 - Temperature", when class names are asked for, a group
// is set and the name did not come from a file. In other cases the plain name is returned.
QString Sensor::nameForLegend(bool isClass) const
{
    if (isClass && !groupName.isEmpty() && !nameFromFile)
        return groupName + QStringLiteral(" - ") + name;
    return name;
}

QString Sensor::getNameWithUnit(bool newline) const
{
    if (unitName.isEmpty())
        return name;
    // importCSV() splits a column header at its brackets to find the unit, so a translation of
    // this pattern has to keep the brackets.
    return tr("%1%2[%3]").arg(name, newline ? QStringLiteral("\n") : QStringLiteral(" "), unitName);
}

// Returns the translated names in ID order; add VERNIER_FIRST to a position to get the sensor's
// ID.
QStringList Sensor::vernierList()
{
    buildProcessLists();
    return vernierNames;
}

QString Sensor::zantiIconForID(int id)
{
    buildProcessLists();
    // IDs outside the ORVANTA range get the icon of the external input instead.
    if (isIDZanti(id) && id - ORVANTA_FIRST < zantiIcons.size())
        return zantiIcons.at(id - ORVANTA_FIRST);
    return generalIcon;
}

void Sensor::setInvertForce(bool tf) { invertForce = tf; }
bool Sensor::isInvertForce() { return invertForce; }

// ---------------------------------------------------------------------------
// The pool
// ---------------------------------------------------------------------------

SensorPool::~SensorPool() = default;

// Created on the first call and destroyed at exit, together with the sensors it still holds.
SensorPool& SensorPool::global()
{
    static SensorPool pool;
    return pool;
}

// The pool keeps ownership, so the caller must not delete the result. Each sensor is allocated
// separately, which keeps earlier pointers valid when the vector grows and moves its entries.
Sensor* SensorPool::make(int ID, int inLoggerIndex, int virtualIndex)
{
    sensors.push_back(std::make_unique<Sensor>(ID, inLoggerIndex, virtualIndex));
    return sensors.back().get();
}

// Compares addresses without touching the object, so it may be asked about a pointer whose sensor
// is already gone. Null gives false.
bool SensorPool::owns(const Sensor* s) const
{
    for (const auto& p : sensors) {
        if (p.get() == s)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Calibration tables
// ---------------------------------------------------------------------------

namespace {

// A table of N points: raw value r, value L at r and slope k (value per count,
// after dividing the stored number by `kDivisor`); the last point has only r.
struct CalibrationTable
{
    // The n raw readings at the ends of the segments, strictly rising or falling as the flag says.
    const int* r;
    // The value at the start of each segment, n - 1 entries; L[i] belongs to r[i].
    const float* L;
    // The slope of the segment from r[i] to r[i + 1], n - 1 entries, as a positive number even
    // where raw readings fall.
    const double* k;
    int n;
    // Lets a table hold its slopes as whole numbers: 20202 with a divisor of 10000000 is 0.0020202
    // degrees per count.
    double kDivisor;
    bool rising; // raw values rise from point to point (light) or fall (thermistors)
};

// Steps of 5 degrees from -10. The last raw point has no value of its own: 45 + (21135 - 18738) x
// 0.0020858 makes it 50 °C.
const int ambNtcR[] = { 53873, 51398, 48657, 45691, 42552, 39306, 36021, 32769, 29606, 26590, 23757, 21135, 18738 };
const float ambNtcL[] = { -10, -5, 0, 5, 10, 15, 20, 25, 30, 35, 40, 45 };
const double ambNtcK[] = { 20202, 18245, 16857, 15931, 15403, 15221, 15366, 15817, 16576, 17652, 19091, 20858 };

// Steps of 5 degrees from -40; the last segment ends at 120 + (5765 - 5376) x 0.0128549, about 125
// °C.
const int extR[] = { 62587, 61698, 60613, 59309, 57765, 55968, 53913, 51607, 49069, 46333, 43445, 40458,
                     37430, 34422, 31486, 28667, 26003, 23518, 21226, 19134, 17242, 15537, 14017, 12659,
                     11460, 10394, 9457,  8630,  7899,  7261,  6693,  6201,  5765,  5376 };
const float extL[] = { -40, -35, -30, -25, -20, -15, -10, -5, 0,  5,  10, 15, 20,  25,  30,  35,  40,
                       45,  50,  55,  60,  65,  70,  75,  80, 85, 90, 95, 100, 105, 110, 115, 120 };
// These slopes are already in degrees per count, which is why extTable has a divisor of 1.
const double extK[] = { 0.0056201, 0.0046082, 0.0038338, 0.0032394, 0.0027826, 0.0024331, 0.002168,
                        0.0019704, 0.0018274, 0.001731,  0.0016739, 0.0016514, 0.0016621, 0.0017029,
                        0.0017738, 0.0018773, 0.0020116, 0.0021819, 0.0023894, 0.0026435, 0.0029314,
                        0.0032898, 0.0036839, 0.0041677, 0.0046932, 0.0053328, 0.0060505, 0.0068394,
                        0.0078301, 0.0088086, 0.0101603, 0.0114695, 0.0128549 };

const int extNtcR[] = { 63772, 63116, 62265, 61176, 59816, 58143, 56140, 53785, 51097, 48102, 44860, 41436,
                        37927, 34422, 31000, 27735, 24688, 21889, 19358, 17097, 15103, 13356, 11836, 10524,
                        9395,  8417,  7580,  6860,  6241,  5710,  5253,  4858,  4518,  4226 };
const double extNtcK[] = { 76172, 58802, 45907, 36750, 29891, 24959, 21232, 18606, 16690, 15422, 14606,
                           14249, 14263, 14612, 15314, 16410, 17862, 19760, 22105, 25076, 28624, 32893,
                           38107, 44296, 51149, 59727, 69437, 80817, 94093, 109290, 126751, 146877, 171320 };

// Starts at -25 degrees; the last segment ends at 120 + (5100 - 4756) x 0.0145316, about 125 °C.
const int orvR[] = { 52465, 51100, 49510, 47692, 45652, 43408, 40987, 38432, 35789, 33111, 30450,
                     27853, 25359, 23003, 20804, 18777, 16926, 15253, 13744, 12399, 11199, 10137,
                     9195,  8366,  7635,  6988,  6423,  5921,  5486,  5100,  4756 };
const float orvL[] = { -25, -20, -15, -10, -5, 0,  5,  10, 15,  20,  25,  30,  35,  40,  45,
                       50,  55,  60,  65,  70, 75, 80, 85, 90, 95, 100, 105, 110, 115, 120 };
// The 20th and 21st slopes are both 41644, so between the 75 and 80 degree points
// readings come out up to 0.58 degrees low and step up by that much at 80 degrees.
const double orvK[] = { 36619, 31455, 27505, 24508, 22274, 20658, 19567, 18922, 18668, 18789,
                        19250, 20052, 21221, 22740, 24665, 27010, 29883, 33138, 37189, 41644,
                        41644, 53053, 60284, 68397, 77315, 88514, 99576, 114855, 129656, 145316 };

// The points lie about 3714 counts apart while the light grows by a factor of 2 to 5 per step
// after the first. The last, shorter segment ends at 20000 + 1857 x 18.849, about 35003 lx, the
// highest value lookup() can return.
const int lightR[] = { 0, 3714, 7427, 11141, 14855, 18568, 22282, 25996, 29709, 33423, 35280 };
const float lightL[] = { 0, 2, 10, 20, 100, 200, 1000, 2000, 10000, 20000 };
const double lightK[] = { 54, 215, 269, 2154, 2693, 21542, 26928, 215400, 269300, 1884900 };

// The length of an int array at compile time. A pointer does not match the parameter, so passing
// one by mistake fails to build.
template <int N>
constexpr int count(const int (&)[N]) { return N; }

// An entry too few would let lookup() read past the end of an array, and one missing in the middle
// would shift the values after it. These checks stop the build when a count is off.
static_assert(sizeof(ambNtcL) / sizeof(float) == count(ambNtcR) - 1, "one value per segment");
static_assert(sizeof(ambNtcK) / sizeof(double) == count(ambNtcR) - 1, "one slope per segment");
static_assert(sizeof(extL) / sizeof(float) == count(extR) - 1, "one value per segment");
static_assert(sizeof(extK) / sizeof(double) == count(extR) - 1, "one slope per segment");
static_assert(sizeof(extNtcK) / sizeof(double) == count(extNtcR) - 1, "one slope per segment");
static_assert(sizeof(orvL) / sizeof(float) == count(orvR) - 1, "one value per segment");
static_assert(sizeof(orvK) / sizeof(double) == count(orvR) - 1, "one slope per segment");
static_assert(sizeof(lightL) / sizeof(float) == count(lightR) - 1, "one value per segment");
static_assert(sizeof(lightK) / sizeof(double) == count(lightR) - 1, "one slope per segment");

// Values and slopes are single precision and so is the interpolation: a reading
// gives the same value here as in every earlier release of the tables.
double lookup(const CalibrationTable& t, int x)
{
    const int last = t.n - 1;
    if (t.rising) {
        // Readings at or before the first point get its value, which also guarantees that x lies
        // beyond r[0] and that i - 1 below is a valid segment.
        if (x <= t.r[0])
            return t.L[0];
        // Limiting x to the last point is what ends the search loop: it stops at r[last] at the
        // latest.
        if (x > t.r[last])
            x = t.r[last];
        int i = 1;
        while (t.r[i] < x)
            ++i;
        const float k = float(t.k[i - 1] / t.kDivisor);
        // Light raw 5000 lies between 3714 and 7427, so i is 2 and the result is 2 + 1286 x
        // 0.00215, about 4.76 lx.
        return double(t.L[i - 1] + float(x - t.r[i - 1]) * k);
    }
    if (x >= t.r[0])
        return t.L[0];
    // The mirror image for falling tables: a raw value below the last point counts as that point,
    // so the loop below ends in time.
    if (x < t.r[last])
        x = t.r[last];
    int i = 1;
    while (t.r[i] > x)
        ++i;
    const float k = float(t.k[i - 1] / t.kDivisor);
    // The distance is counted down from the start of the segment. Ambient raw 50000 lies between
    // 51398 and 48657: -5 + 1398 x 0.0018245 is about -2.45 °C.
    return double(t.L[i - 1] + float(t.r[i - 1] - x) * k);
}

const CalibrationTable ambNtcTable{ ambNtcR, ambNtcL, ambNtcK, count(ambNtcR), 10000000.0, false };
const CalibrationTable extTable{ extR, extL, extK, count(extR), 1.0, false };
// The NTC probe shares the values of the older external probe; only its raw points differ.
const CalibrationTable extNtcTable{ extNtcR, extL, extNtcK, count(extNtcR), 10000000.0, false };
const CalibrationTable orvTable{ orvR, orvL, orvK, count(orvR), 10000000.0, false };
// The one table whose raw values rise; its slopes are stored in hundred-thousandths of a lux per
// count.
const CalibrationTable lightTable{ lightR, lightL, lightK, count(lightR), 100000.0, true };

// extNtcTable pairs its own raw points with extL, so both probes need the same number of points.
static_assert(count(extNtcR) == count(extR), "both external probes span -40 to 120 degrees");

// Twelve bits of acceleration in the upper bits of the word: 3.9 mg per count,
// bit 11 the sign with a fixed offset of -7.987 g.
double accelerationFromWord(WORD raw)
{
    // The low four bits are dropped. Raw 0x1000 gives 256 counts, or 0.998 g; raw 0xF000 has bit
    // 11 set and 1792 counts below it, so 6988.8 - 7987 makes -0.998 g.
    const unsigned w = unsigned(raw) >> 4;
    const double sign = (w & 0x800) ? -7987.0 : 0.0;
    return (double(w & 0x7FF) * 3.9 + sign) / 1000.0;
}

// Reads two bytes, high byte first. It checks no bounds: the caller makes sure that offset + 1
// lies within the sample.
inline unsigned wordAt(const unsigned char* data, int offset)
{
    return (unsigned(data[offset]) << 8) | unsigned(data[offset + 1]);
}

// One GPS coordinate: whole degrees, minutes x 1000 (big-endian), hemisphere letter.
double gpsCoordinate(const unsigned char* data)
{
    // Bytes 32, 0x4E, 0x20 are 32 degrees and 20000 thousandths of a minute: 32 + 20 / 60 =
    // 32.3333.
    const double value = double(data[0]) + (double(wordAt(data, 1)) / 1000.0) / 60.0;
    // Letters other than S and W leave the value positive.
    return (data[3] == 'S' || data[3] == 'W') ? -value : value;
}

} // namespace

// These wrappers return °C, or lux for light, whatever unit the sensor shows. Raw values beyond a
// table give the value at its end: 70000 here gives -40.
double Sensor::calibrateExtTemp(int raw) { return lookup(extTable, raw); }
double Sensor::calibrateAmbTempNTC(int raw) { return lookup(ambNtcTable, raw); }
double Sensor::calibrateExtTempNTC(int raw) { return lookup(extNtcTable, raw); }
double Sensor::calibrateOrvantaTemp(int raw) { return lookup(orvTable, raw); }
double Sensor::calibrateLight(int raw) { return lookup(lightTable, raw); }

// ---------------------------------------------------------------------------
// Raw words to values
// ---------------------------------------------------------------------------

void Sensor::rangeFor(int id, double* lo, double* hi) const
{
    // min and max can serve as limits while they are in the base unit. Once an alternative unit is
    // chosen they are converted, and the catalogue row has to supply the base range; the same goes
    // for the ID of another sensor.
    if (id == ID && alternativeUnit == 0) {
        *lo = min;
        *hi = max;
        return;
    }
    const SensorCatalogueRow* row = catalogueRow(id);
    *lo = row ? row->min : 0.0;
    *hi = row ? row->max : 0.0;
}

// Turns one raw word into a value in the base unit of sensor type id. The id is separate from the
// sensor's own so that a composite sensor can convert the word of a sub-sensor. The alternative
// unit is applied later, in getLastValue().
double Sensor::convert(WORD raw, int id) const
{
    // Being a double, v keeps the products below from overflowing and the divisions from cutting
    // to whole numbers.
    const double v = double(raw);
    // The same 16 bits read as a signed number: 0xFFF6 is -10 here and 65526 in v.
    const double s = double(static_cast<int16_t>(raw));

    if (isIDVernier(id)) {
        // The socket gives 0..5 V at 0.000092 V per count, spread linearly over the
        // sensor's range in its base unit whatever unit is shown.
        const SensorCatalogueRow* row = catalogueRow(id);
        const double lo = row ? row->min : 0.0;
        const double hi = row ? row->max : 0.0;
        // Raw 27174 gives 2.5 V, the middle of the range. The result is not limited, so a word
        // above about 54348 (5 V) lands outside the range.
        const double u = v * 92 / 10000 / 100;
        switch (id) {
        case VERNIER_CURRENT:
        case VERNIER_FORCE10:
        case VERNIER_FORCE50:
        case VERNIER_PH:
        case VERNIER_VOLTAGE:
            // These probes fall with rising voltage: pH reads 13.72 at 0 V, 4.125 at 2.5 V and
            // -5.47 at 5 V.
            return hi + (u / 5) * (lo - hi);
        default:
            // Gas pressure at 2.5 V: -25.86 + 0.5 x 258.55, about 103.4 kPa.
            return lo + (u / 5) * (hi - lo);
        }
    }

    switch (id) {
    case SENSOR_UV:
        // Raw 21845 is the zero point, and lower words count as 0 rather than a negative index.
        // Raw 30000 gives 8155 x 0.000687, about 5.6.
        return qMax(0.0, (v - 21845) * 458 * 150 / 1000000 / 100);
    case SENSOR_PH:
    case SENSOR_CO:
        return v / 1000;
    case SENSOR_BAROMETER:
    case SENSOR_HUMIDITY:
    case SENSOR_SOUND:
    case SENSOR_TURBIDITY:
        return v / 10;
    case SENSOR_IR_TEMP:
        // The word counts fiftieths of a kelvin: 14775 is 295.5 K, or 22.35 °C.
        return v / 50 - 273.15;
    case SENSOR_AMB_TEMP:
        // Raw 6270 gives 62.7 - 39.7 = 23 °C.
        return v * 0.01 - 39.7;
    case SENSOR_EXT_TEMP:
        return calibrateExtTemp(raw);
    case SENSOR_AMB_TEMP_NTC:
        return calibrateAmbTempNTC(raw);
    case SENSOR_EXT_TEMP_NTC:
        return calibrateExtTempNTC(raw);
    case SENSOR_LIGHT:
        return calibrateLight(raw);
    case ORVANTA_TEMPERATURE:
        return calibrateOrvantaTemp(raw);
    case SENSOR_HEARTRATE_RATE:
    case ORVANTA_HEARTRATE_RATE:
        return v > 1000 ? 0.0 : v; // the probe sends > 1000 while it has no pulse
    case SENSOR_HEARTRATE_WAVE:
        return v * 3.3 / 65536;
    case SENSOR_DISTANCE:
        return v > 10000 ? 0.0 : v / 1000; // above 10 m the echo was lost
    case SENSOR_AIRPRESSURE: {
        const double kpa = v / 10;
        if (alternativeUnit == 0) {
            double lo, hi;
            rangeFor(id, &lo, &hi);
            // Raw 3500 would be 350 kPa and is held at the catalogue maximum of 300. The limit
            // applies while kPa is shown; with PSI the value passes unlimited.
            return qMin(kpa, hi);
        }
        return kpa;
    }
    case SENSOR_VOLTAGE:
        // Raw 32768 is 0 V and one count 0.00174 V, so words below the middle are negative
        // voltages.
        return (v - 32768) * 1740 / 10000 / 100;
    case SENSOR_CURRENT:
        return (v - 32768) * 542 / 10000 / 1000;
    case SENSOR_HUMIDITY_ANALOG:
        // Limiting the raw word first keeps the result between 0 and (56848 - 12288) x 0.00224,
        // about 99.8 %RH.
        return (qBound(12288.0, v, 56848.0) - 12288) * 224 / 10000 / 10;
    case SENSOR_AMB_TEMP_NTC_CALC:
    case SENSOR_THERMOCOUPLE:
    case SENSOR_ION:
    case ORVANTA_THERMOCOUPLE:
        // Signed tenths, so temperatures and voltages below zero come through: 0xFFF6 gives -1.0.
        return s / 10;
    case SENSOR_EXTERNAL:
    case SENSOR_EXTERNAL_B:
    case ORVANTA_HEARTRATE_WAVE:
    case ORVANTA_PHOTOGATE:
    case ORVANTA_PHOTOGATE_HEART:
        // The same 0.000092 V per count as the Vernier socket, returned as a plain voltage.
        return v * 92 / 10000 / 100;
    case SENSOR_MICROPHONE:
        // Divided by 65535, so that the highest word gives the full 3.3 V; the pulse waveform
        // divides by 65536 and stays just below it.
        return v * 3.3 / 65535;
    case SENSOR_VOLTAGE_LOW:
        return (v - 32768) * 2840 / 10000 / 10;
    case SENSOR_ACCELERATION_X:
    case SENSOR_ACCELERATION_Y:
    case SENSOR_ACCELERATION_Z:
    case SENSOR_IVR_ACC_X:
    case SENSOR_IVR_ACC_Y:
    case SENSOR_IVR_ACC_Z:
        return accelerationFromWord(raw);
    case SENSOR_VOLTAGE_JOST:
        return (v - 32768) * 1084 / 10000 / 100;
    case SENSOR_CURRENT_JOST:
        // Unlike the other current sensors this one has no zero point in mid-range: 28558 counts
        // are 0.5 A, and the result is not negative.
        return v * 0.5 / 28558;
    case ORVANTA_CURRENT:
        // Raw 27306 is zero for this sensor and for the respiration, voltage, magnetic field, 12
        // mA and 30 V cases below. Lower words give negative values: raw 0 is about -317 mA.
        return (v - 27306) * 1161 / 10000 / 10;
    case ORVANTA_RESPIRATION:
        return (v - 27306) * 805 / 10000 / 10;
    case ORVANTA_VOLTAGE:
        return (v - 27306) * 415 / 10000 / 100;
    case ORVANTA_MAGNETIC10:
        return (v - 27306) * 458 / 10000 / 100;
    case ORVANTA_MAGNETIC02:
        return (v - 27306) * 77 / 10000 / 1000;
    case ORVANTA_CO2:
        // Words from 27323 up reach the limit of 5000 ppm.
        return qMin(5000.0, v * 0.183);
    case ORVANTA_CURRENT12:
        return (v - 27306) * 505 / 10000 / 100;
    case ORVANTA_VOLTAGE30:
        return (v - 27306) * 119 / 10000 / 10;
    case SENSOR_IVR_FORCE50:
    case SENSOR_IVR_FORCE5: {
        qCDebug(lcSamples) << (id == SENSOR_IVR_FORCE50 ? "F50" : "F5") << raw << "off=" << forceOffset;
        // A gain of 0 (none reported yet, or a status that carried 0) would divide by
        // zero: fall back to the gain the logger uses when it reports none.
        float gain = forceGain;
        if (gain == 0.0f || !std::isfinite(gain))
            gain = id == SENSOR_IVR_FORCE50 ? FORCE_DEFAULT_GAIN * 0.1f : FORCE_DEFAULT_GAIN;
        double lo, hi;
        rangeFor(id, &lo, &hi);
        // Offset and gain are in raw counts and counts per newton. The limits are symmetric about
        // zero, so the inverted value stays within them as well.
        const double f = qBound(lo, (v - forceOffset) / double(gain), hi);
        return invertForce ? -f : f;
    }
    default:
        // Types without a case of their own are taken as hundredths. The colorimeter channels come
        // here: raw 5000 is 50 %T.
        return v / 100;
    }
}

// Takes a sample that is already one word and fills slot 0. The conversion uses the sensor's own
// ID, so composite sensors need the overload that takes bytes.
void Sensor::setLastValue(WORD raw)
{
    if (lastValue.isEmpty())
        lastValue.resize(1);
    const double value = convert(raw);
    lastValue[0] = value > max ? 0.0 : value;
}

// Takes a sample as the logger's bytes and fills one slot of lastValue per sub-sensor, in base
// units. Bytes beyond numBytes are ignored.
void Sensor::setLastValue(const unsigned char* data, int len)
{
    if (!data || numBytes <= 0)
        return;
    // A short sample leaves the previous values in place. Passing this test is what allows the
    // reads below, up to byte 11 for GPS, to go without checks of their own.
    if (len < numBytes) {
        qWarning() << "Sensor" << ID << "sample of" << len << "bytes, needs" << numBytes;
        return;
    }
    if (numBytes == 2) {
        if (lastValue.isEmpty())
            lastValue.resize(1);
        lastValue[0] = convert(WORD(wordAt(data, 0)));
        return;
    }
    switch (ID) {
    case SENSOR_COLORIMETER: {
        if (lastValue.size() < 3)
            lastValue.resize(3);
        for (int i = 0; i < 3; ++i) {
            // Should the list of sub-sensors be too short, the IDs counted up from the red channel
            // stand in.
            const int subID = i < virtualSensorIDs.size() ? virtualSensorIDs.at(i) : SENSOR_COLORIMETER_R + i;
            const double value = convert(WORD(wordAt(data, 2 * i)), subID);
            // A channel above 100 %T is stored as 0: raw 12000 would be 120.
            lastValue[i] = value > max ? 0.0 : value;
        }
        break;
    }
    case SENSOR_GPS:
        if (lastValue.size() < 4)
            lastValue.resize(4);
        // The twelve GPS bytes are latitude (0 to 3), longitude (4 to 7), speed in tenths (8 and
        // 9) and angle in tenths (10 and 11).
        lastValue[0] = gpsCoordinate(data);
        lastValue[1] = gpsCoordinate(data + 4);
        lastValue[2] = double(wordAt(data, 8)) / 10;
        lastValue[3] = double(wordAt(data, 10)) / 10;
        break;
    case SENSOR_HEARTRATE: {
        if (lastValue.size() < 2)
            lastValue.resize(2);
        const unsigned rate = wordAt(data, 0);
        // The same rule as in convert(): a rate above 1000 means no pulse and is stored as 0. The
        // waveform follows in bytes 2 and 3.
        lastValue[0] = rate > 1000 ? 0.0 : double(rate);
        lastValue[1] = double(wordAt(data, 2)) * 3.3 / 65536;
        break;
    }
    case SENSOR_ACCELERATION:
        if (lastValue.size() < 3)
            lastValue.resize(3);
        for (int i = 0; i < 3; ++i)
            lastValue[i] = accelerationFromWord(WORD(wordAt(data, 2 * i)));
        break;
    // Other types longer than two bytes have no layout here, and their lastValue stays as it was.
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Units and text
// ---------------------------------------------------------------------------

namespace {

// Each unit by its definition, one constant for both directions, so that a value
// shown, typed back and shown again reads the same.
constexpr double METRES_PER_FOOT = 0.3048;
constexpr double KPA_PER_PSI = 6.894757293168; // one pound-force (0.45359237 kg x 9.80665 m/s^2) per square inch
constexpr double KMH_PER_MPH = 1.609344;       // the international mile is 1609.344 m
constexpr double KMH_PER_MS = 3.6;

} // namespace

// Converts from the base unit to the shown one: 25 °C gives 77 °F. The kind tests must match those
// in applyUnitChoice(), which sets alternativeUnit.
double Sensor::convertToAltUnit(double x) const
{
    if (alternativeUnit == 0)
        return x;
    if (isTemperature())
        return x * 9 / 5 + 32;
    if (isDistance())
        return x / METRES_PER_FOOT;
    if (isAirPressure())
        return x / KPA_PER_PSI;
    // 36 km/h is 10 m/s with alternativeUnit 2 and about 22.4 mph with 1.
    if (isSpeed())
        return alternativeUnit == 1 ? x / KMH_PER_MPH : x / KMH_PER_MS;
    // The barometer in hPa ends here, because the number is the same as in mB.
    return x;
}

// The exact reverse of convertToAltUnit(). A new unit has to be added to both, or values typed by
// the user would be read in the wrong unit.
double Sensor::convertFromAltUnit(double x) const
{
    if (alternativeUnit == 0)
        return x;
    if (isTemperature())
        return (x - 32) * 5 / 9;
    if (isDistance())
        return x * METRES_PER_FOOT;
    if (isAirPressure())
        return x * KPA_PER_PSI;
    if (isSpeed())
        return alternativeUnit == 1 ? x * KMH_PER_MPH : x * KMH_PER_MS;
    return x;
}

// Cuts a value down to the given number of decimals instead of rounding it. The cut goes toward
// minus infinity: with two decimals 1.239 becomes 1.23 and -1.231 becomes -1.24.
double Sensor::floorToPrecision(double x, double precision)
{
    // NaN and infinity have no whole-number form, and converting them to int64_t below would be
    // undefined.
    if (!std::isfinite(x))
        return x;
    const double p = std::pow(10.0, int(precision));
    double scaled = x * p;
    // Decimal values are rarely exact in binary: 0.29 x 100 is 28.999999999999996.
    // A product within a few rounding steps of a whole number is that number.
    const double nearest = std::nearbyint(scaled);
    // The tolerance grows with the number, as the spacing of doubles does, but does not shrink
    // below 1e-12 for values under 1.
    if (std::fabs(scaled - nearest) <= 1e-12 * qMax(1.0, std::fabs(scaled)))
        scaled = nearest;
    // Beyond 2^62 a double holds only whole numbers: nothing is left to cut.
    if (std::fabs(scaled) >= 4.0e18)
        return x;
    // The size test above keeps the number inside the range of int64_t, about 9.2e18.
    return double(static_cast<int64_t>(std::floor(scaled))) / p;
}

// Returns slot v in the shown unit, and with clip also cut to the sensor's precision. An index
// outside the slots is logged and gives 0.
double Sensor::getLastValue(int v, bool clip) const
{
    if (v < 0 || v >= lastValue.size()) {
        qWarning() << "Sensor" << ID << "has no last value" << v;
        return 0.0;
    }
    double x = lastValue.at(v);
    if (needAltUnit())
        x = convertToAltUnit(x);
    // The cut comes after the conversion, because the precision belongs to the shown unit. At one
    // decimal 22.56 °C is 72.608 and shows 72.6 °F; cutting first would give 22.5 °C and 72.5 °F.
    if (clip)
        x = floorToPrecision(x, precision);
    return x;
}

// Formats a value that is already in the shown unit, as getLastValue() returns it; nothing is
// converted here. Latitude and longitude become degrees, minutes and seconds, other sensors a
// plain number.
QString Sensor::valueToString(double value) const
{
    if (ID == SENSOR_GPS_LAT || ID == SENSOR_GPS_LONG) {
        // A coordinate of exactly 0 is shown as dashes, like one that is not a finite number.
        if (value == 0 || !std::isfinite(value))
            return QStringLiteral("----");
        QChar letter;
        // The letter carries the sign, which is why the figures below are taken from the absolute
        // value.
        if (ID == SENSOR_GPS_LAT)
            letter = value > 0 ? QLatin1Char('N') : QLatin1Char('S');
        else
            letter = value > 0 ? QLatin1Char('E') : QLatin1Char('W');
        // Work in hundredths of a second, the finest step shown, so that a position
        // such as 32 deg 20 min (32.3333...) never reads 32 deg 19 min 60.00 s.
        const long long hundredths = std::llround(std::fabs(value) * 360000.0);
        // For 32.3333... the count is 11640000: 32 degrees take 11520000, and the remaining 120000
        // divided by 6000 makes 20 minutes and 0 seconds.
        const long long degrees = hundredths / 360000;
        const long long minutes = (hundredths % 360000) / 6000;
        const double seconds = double(hundredths % 6000) / 100.0;
        return QStringLiteral("%1%2%3'%4''%5")
            .arg(degrees)
            .arg(QStringLiteral("°"))
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(Common::myToString(seconds, 'f', 2))
            .arg(letter);
    }
    return numberText(value, precision);
}

// Needs no sensor object, so exportCSV() can use it with the precision of each column.
QString Sensor::numberText(double value, double precision)
{
    // A value that could not be computed is shown as the meters show it.
    if (!std::isfinite(value))
        return QStringLiteral("\u2014");
    // Cutting before formatting keeps the text from rounding up: 9.99 with one decimal reads 9.9,
    // not 10.0.
    return Common::myToString(floorToPrecision(value, precision), 'f', precision);
}
