#pragma once
// One channel of one logger, one sub-channel of a compound sensor (GPS, colorimeter,
// pulse, three-axis acceleration), a simulated quantity, or a computed or imported
// column. Turns raw logger words into values in the sensor's base unit, keeps the
// last decoded values and converts between the base unit and the unit the user chose.
//
// Ownership: a Sensor is shared by every list that shows it (a logger's sensor list,
// that logger's experiment columns, the class data) and none of those lists deletes
// it. Every heap Sensor is made by a SensorPool, which alone deletes it:
//
//     Sensor* s = SensorPool::global().make(SENSOR_PH);
//
// Never `new Sensor` and never `delete` one you were handed. A Sensor on the stack
// is fine for a short look-up (its name, a conversion).

#include "quadrixtypes.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

class Sensor : public QObject
{
    Q_OBJECT

public:
    // The sensor of catalogue row `ID`. A non-negative `inLoggerIndex` makes it a
    // sub-channel of the compound sensor at that index of the logger's list.
    // An ID that has no row (a reserved ID, SENSOR_LAST, or anything a logger or a
    // file sends that this program does not know) gives an empty sensor with that
    // ID: no name, no unit, range 0..0, raw words converted as v / 100.
    explicit Sensor(int ID, int inLoggerIndex = -1, int virtualIndex = -1);
    ~Sensor() override;

    // ---- Catalogue and IDs ----
    // The row of `ID`, or nullptr when no row holds it (SENSOR_LAST included).
    static const SensorCatalogueRow* catalogueRow(int ID);
    static bool isKnownID(int ID) { return catalogueRow(ID) != nullptr; }

    // External sensors travel on the link as codes: 101..114 unchanged,
    // any other ID minus VERNIER_CODE (Vernier 300..337 become 1..38).
    static int IDToCode(int id);
    static int codeToID(int code);
    static bool isIDZanti(int ID);             // 101..114
    static bool isIDVernier(int ID);           // 300..337
    static bool isIDVernierOrExternal(int ID); // 300..337, 32 or 39
    static bool isPhotoGate(int ID);           // 112 or 113

    // The decisions of the unit choice.
    bool isTemperature() const; // 5, 12, 13, 18, 19, 30, 107 (thermocouples are not)
    bool isDistance() const;    // 25
    bool isAirPressure() const; // 26, 47, 318
    bool isSpeed() const;       // 10
    bool isBarometer() const;   // 4

    bool isActive(bool download) const { return download ? downloadActive : active; }
    QString nameForLegend(bool isClass) const;
    // "Name [unit]" (a line break in place of the blank when `newline`); the name alone without a unit.
    QString getNameWithUnit(bool newline) const;

    // Translated Vernier names: index + VERNIER_FIRST is the ID.
    static QStringList vernierList();
    // Colour icon of an external sensor of the maker, else the general external-input icon.
    static QString zantiIconForID(int id);

    // ---- Raw values ----
    // Value in the base unit of sensor `ID` for one raw word.
    double convert(WORD raw, int ID) const;
    double convert(WORD raw) const { return convert(raw, ID); }

    // The five calibration tables (IDs 13, 18, 19, 107, 20). Readings beyond a table saturate.
    static double calibrateExtTemp(int raw);
    static double calibrateAmbTempNTC(int raw);
    static double calibrateExtTempNTC(int raw);
    static double calibrateOrvantaTemp(int raw);
    static double calibrateLight(int raw);

    // A single reading (the force logger): lastValue[0] := convert(raw), 0 when above `max`.
    void setLastValue(WORD raw);
    // One sample of this sensor from a logger frame: `data` points at its first byte and
    // `len` bytes are there; exactly `numBytes` of them are read. A sample shorter than
    // `numBytes` is ignored.
    void setLastValue(const unsigned char* data, int len);

    // lastValue[v] in the shown unit; floored to `precision` decimals when `clip`.
    double getLastValue(int v, bool clip) const;

    // ---- Units ----
    bool needAltUnit() const { return alternativeUnit > 0; }
    double convertToAltUnit(double x) const;   // base unit -> shown unit
    double convertFromAltUnit(double x) const; // shown unit -> base unit

    // Text of a value given in the shown unit: GPS latitude and longitude as degrees,
    // minutes and seconds; anything else as numberText with the sensor's precision.
    QString valueToString(double value) const;
    // A value as every view shows it: floored to `precision` decimals, in the chosen
    // language's number format without grouping; a dash for a value that is not a
    // number. The table, the graph texts, the CSV export and the map all write this.
    static QString numberText(double value, double precision);

    // x floored (toward minus infinity) to `precision` decimals. A product that lies
    // within a few rounding steps of a whole number counts as that number, so 0.29
    // at two decimals stays 0.29; 64-bit, so GPS degrees at eight decimals fit.
    static double floorToPrecision(double x, double precision);

    // ---- Force logger ----
    static void setInvertForce(bool tf);
    static bool isInvertForce();
    void setOffset(int offset) { forceOffset = offset; }
    void setGain(float gain) { forceGain = gain; }

    // ---- Public fields (read and written by the experiment data and the views) ----
    QString name;
    QStringList virtualSensorsNames;
    QStringList virtualSensorsUnits;
    QString unitName;
    double min = 0;
    double max = 0;
    double minView = 0;
    double maxView = 0;
    double classMinView = 0;
    double classMaxView = 0;
    double mapMin = 0;
    double mapMax = 0;
    double barUserMin = 0;
    double barUserMax = 0;
    bool barUserScale = false;
    bool readSetMinMax = false;
    bool readClassMinMax = false;
    bool readClassSetMinMax = false;
    double demoVal = 0;
    double precision = 0;
    QVector<int> virtualSensorIDs;
    QVector<int> virtualDemoVals;
    QVector<int> virtualSensorPrec;
    QVector<double> virtualSensorsMin;
    QVector<double> virtualSensorsMax;
    int ID = 0;
    bool showCurve = false;
    bool hasVirtual = false;
    bool isVirtual = false;
    int inLoggerIndex = -1;
    int virtualIndex = -1;
    bool active = false;
    bool downloadActive = false;
    QVector<double> lastValue;
    int numBytes = 0;
    QString iconNameGray;
    QString iconNameColor;
    QString iconNameColorActive;
    int forceOffset = 0;
    // Counts per newton. Starts at the force logger's default gain for the two force
    // channels, so a sample that arrives before the first status is not divided by 0.
    float forceGain = 0;
    int specialType = 0;
    int specialOriginIndex = 0;
    int appendIndex = 0;
    QString groupName;
    // The name was read from an experiment file, which stores legend names: it already
    // carries the group it was saved with (or none), and no group goes before it again.
    bool nameFromFile = false;

private:
    void applyUnitChoice(bool celsius, bool airKpa, bool meter, bool kmh, bool mph, bool baroHpa);
    static QString degreeRule(const QString& unit);
    static void buildProcessLists();
    void rangeFor(int id, double* lo, double* hi) const;

    int alternativeUnit = 0; // 0 base unit, 1 first alternative, 2 second (GPS speed in m/s)

    static bool invertForce;
};

// The one owner of heap Sensors. Lists hold plain Sensor pointers; the pool keeps every
// sensor it made alive until the pool itself goes, so no holder ever sees a deleted one.
// GUI thread only.
class SensorPool
{
public:
    SensorPool() = default;
    ~SensorPool();
    SensorPool(const SensorPool&) = delete;
    SensorPool& operator=(const SensorPool&) = delete;

    // The process-wide pool; its sensors live until the program ends.
    static SensorPool& global();

    Sensor* make(int ID, int inLoggerIndex = -1, int virtualIndex = -1);
    int size() const { return int(sensors.size()); }
    bool owns(const Sensor* s) const;

private:
    std::vector<std::unique_ptr<Sensor>> sensors;
};
