// The sensor catalogue, the Sensor constructor, the ID helpers, the unit choice and the pool.

#include "common.h"
#include "sensor.h"
#include "settingskeys.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// Holds the sensor table against lists written out by hand, then builds Sensor objects and
// compares their fields, icons, conversions and shown texts with expected values. Unit choices
// travel through the settings store: a test fills a Units, storeUnits() writes it, and a Sensor
// takes its unit from the store when it is built, so storing has to come first. cleanup() empties
// the store after each test function and data row, which brings back the base units. The language
// in Common is shared too, but cleanup() does not touch it, so the test that changes it sets it
// again at its end.
struct Units
{
    bool celsius = true;
    // False shows air and gas pressures in PSI; stored values stay in kPa.
    bool airKpa = true;
    bool meter = true;
    // Decides before mph does: while this is true, GPS speed is in km/h and mph has no effect.
    bool kmh = true;
    // Counts only when kmh is false: true gives mph, false gives m/s.
    bool mph = true;
    // The one flag that is off by default. It relabels the mB barometer as hPa without changing a
    // number.
    bool baroHpa = false;
    // The edition's name, compared exactly and with case; "Zantisprout" takes the decimal off the
    // sound sensor.
    QString version = "Zantiscope";
};

} // namespace

// Lets a Units be a column of a data table. The macro specialises a Qt template and has to stand
// at global scope, so the unnamed namespace is closed before it and opened again after.
Q_DECLARE_METATYPE(Units)

namespace {

// Writes all seven keys each time, so nothing from an earlier call in the same test stays in
// force.
void storeUnits(const Units& u)
{
    auto s = ZantiSettings::openStore();
    ZantiSettings::write(*s, ZANTI_UNITS_CELSIUS, u.celsius);
    ZantiSettings::write(*s, ZANTI_UNITS_AIR_KPA, u.airKpa);
    ZantiSettings::write(*s, ZANTI_UNITS_METER, u.meter);
    ZantiSettings::write(*s, ZANTI_UNITS_KMH, u.kmh);
    ZantiSettings::write(*s, ZANTI_UNITS_MPH, u.mph);
    ZantiSettings::write(*s, ZANTI_UNITS_BARO_HPA, u.baroHpa);
    ZantiSettings::write(*s, ZANTI_VERSION, u.version);
    s->sync();
}

void clearStore()
{
    auto s = ZantiSettings::openStore();
    s->clear();
    s->sync();
}

// Written out by hand and not read from the table, so that a row lost or added there shows up as a
// difference. Both ends of a range count: 42 + 4 + 1 + 14 + 4 + 5 + 38 gives 108 IDs. The end
// marker is not among them.
QSet<int> knownIDs()
{
    QSet<int> ids;
    auto range = [&](int a, int b) {
        for (int i = a; i <= b; ++i)
            ids.insert(i);
    };
    range(1, 42);
    range(47, 50);
    ids.insert(SENSOR_SPECIAL);
    range(ORVANTA_FIRST, ORVANTA_LAST);
    range(200, 203);
    range(250, 254);
    range(VERNIER_FIRST, VERNIER_LAST);
    return ids;
}

} // namespace

class TestSensor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("default.debug=false");
        // The first test has no cleanup() before it, so settings left in the store by an earlier
        // run are dropped here.
        clearStore();
    }
    // Qt Test calls this after each row of a data table as well, and after a failed one, so one
    // row's units cannot reach the next.
    void cleanup() { clearStore(); }

    void catalogueRowsAndIdRanges();
    void catalogueCompoundSensors();
    void cataloguePlacement();

    void constructor_data();
    void constructor();
    void unknownIdsGiveEmptySensors_data();
    void unknownIdsGiveEmptySensors();
    void compoundSubSensorFields();
    void subChannel();
    void soundScaleAndJuniorPrecision();
    void iconPaths();
    void everyCatalogueIconIsAResource();
    void nameWithUnitAndLegend();

    void idHelpers_data();
    void idHelpers();
    void vernierListAndExternalIcons();

    void unitChoice_data();
    void unitChoice();
    void unitDependentConversions();
    void unitsFollowTheirDefinitions_data();
    void unitsFollowTheirDefinitions();
    void shownValueTypedBackReadsTheSame_data();
    void shownValueTypedBackReadsTheSame();

    void poolOwnsAndDeletesItsSensors();
};

void TestSensor::catalogueRowsAndIdRanges()
{
    // The 108 known IDs and the end marker.
    QCOMPARE(SENSORS_MASTER_ROWS, 109);
    // The end marker has to look like an empty sensor: no name, no range, no bytes, no channels.
    const SensorCatalogueRow& last = sensorsMaster[SENSORS_MASTER_ROWS - 1];
    QCOMPARE(last.ID, SENSOR_LAST);
    QCOMPARE(QString(last.name), QString());
    QCOMPARE(last.min, 0.0);
    QCOMPARE(last.max, 0.0);
    QCOMPARE(last.numBytes, 0);
    QCOMPARE(last.nSens, 0);
    QVERIFY(!last.showCurve);

    QSet<int> seen;
    for (const SensorCatalogueRow& row : sensorsMaster) {
        QVERIFY2(!seen.contains(row.ID), qPrintable(QString("ID %1 twice").arg(row.ID)));
        seen.insert(row.ID);
        // Counted after decoding, so a degree sign is one character here although it takes two
        // bytes in UTF-8. The icon names below are measured in bytes.
        QVERIFY(QString::fromUtf8(row.name).size() <= 24);
        QVERIFY(QString::fromUtf8(row.uname).size() <= 9);
        QVERIFY(qstrlen(row.iconNameGray) <= 19);
        QVERIFY(qstrlen(row.iconNameColor) <= 19);
    }
    // The marker has a row but is no sensor, so it goes before the two sets are compared.
    seen.remove(SENSOR_LAST);
    QCOMPARE(seen, knownIDs());

    // Takes in negative numbers, zero, the gaps between the ranges (43 to 46, for instance) and
    // the marker 999, which must all count as unknown.
    for (int id = -5; id <= 1000; ++id)
        QCOMPARE(Sensor::isKnownID(id), knownIDs().contains(id));
}

void TestSensor::catalogueCompoundSensors()
{
    // The compound sensors and their sub-sensors in channel order. A row that is not listed here
    // must have no sub-sensors at all.
    const QMap<int, QVector<int>> compound{
        { SENSOR_GPS, { 8, 9, 10, 11 } },
        { SENSOR_COLORIMETER, { 15, 16, 17 } },
        { SENSOR_HEARTRATE, { 23, 24 } },
        { SENSOR_ACCELERATION, { 36, 37, 38 } },
    };
    for (const SensorCatalogueRow& row : sensorsMaster) {
        QVector<int> subs;
        for (int id : row.virtualIDs) {
            // Zero marks an unused place in the row's fixed list.
            if (id)
                subs << id;
        }
        if (compound.contains(row.ID)) {
            QCOMPARE(row.nSens, compound.value(row.ID).size());
            QCOMPARE(subs, compound.value(row.ID));
            QVERIFY(!row.showCurve);
            for (int i = 0; i < subs.size(); ++i) {
                QVERIFY(Sensor::isKnownID(subs[i]));
                // The views find a sub-channel as parent ID + 1 + index.
                QCOMPARE(subs[i], row.ID + 1 + i);
            }
        } else {
            QVERIFY2(subs.isEmpty(), qPrintable(QString("ID %1").arg(row.ID)));
        }
    }
    // Sub-sensors that exist only inside their compound sensor.
    for (int id : { 8, 9, 10, 11, 15, 16, 17 })
        QCOMPARE(Sensor::catalogueRow(id)->nSens, 0);
    // These sub-sensors count as one channel on their own, unlike the seven above, whose channel
    // count is zero.
    for (int id : { 23, 24, 36, 37, 38 })
        QCOMPARE(Sensor::catalogueRow(id)->nSens, 1);
    // A compound sensor's byte count covers all its channels together: the colorimeter has 6 bytes
    // for three channels, the pulse sensor 4 for two.
    QCOMPARE(Sensor::catalogueRow(SENSOR_GPS)->numBytes, 12);
    QCOMPARE(Sensor::catalogueRow(SENSOR_GPS_LAT)->numBytes, 4);
    QCOMPARE(Sensor::catalogueRow(SENSOR_COLORIMETER)->numBytes, 6);
    QCOMPARE(Sensor::catalogueRow(SENSOR_HEARTRATE)->numBytes, 4);
    QCOMPARE(Sensor::catalogueRow(SENSOR_ACCELERATION)->numBytes, 6);
    QVERIFY(Sensor::catalogueRow(SENSOR_GPS_SPEED)->showCurve);
    QVERIFY(!Sensor::catalogueRow(SENSOR_GPS_ANGLE)->showCurve);
}

void TestSensor::cataloguePlacement()
{
    // The published order, which translators' tools and older readers of the table follow.
    for (int id = 1; id <= 42; ++id)
        QCOMPARE(sensorsMaster[id - 1].ID, id);
    int first = -1;
    for (int i = 0; i < SENSORS_MASTER_ROWS; ++i) {
        if (sensorsMaster[i].ID == ORVANTA_FIRST)
            first = i;
    }
    for (int id = ORVANTA_FIRST; id <= ORVANTA_LAST; ++id)
        QCOMPARE(sensorsMaster[first + id - ORVANTA_FIRST].ID, id);
    // The block is 14 rows long, offsets 0 to 13, so the row at offset 14 must already belong to a
    // later range.
    QVERIFY(sensorsMaster[first + 14].ID > ORVANTA_LAST);
    // Seventy rows come before this block (42 + 4 + 1 + 14 + 4 + 5), so ID 300 is at index 70 and
    // ID 337 at 107, right before the end marker at 108. A row put in earlier shifts them all and
    // fails here.
    for (int id = VERNIER_FIRST; id <= VERNIER_LAST; ++id)
        QCOMPARE(sensorsMaster[70 + id - VERNIER_FIRST].ID, id);
    QCOMPARE(sensorsMaster[108].ID, SENSOR_LAST);
}

void TestSensor::constructor_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("precision");
    QTest::addColumn<int>("numBytes");
    QTest::addColumn<bool>("showCurve");
    // One place for each sub-channel, or a single one for a plain sensor.
    QTest::addColumn<int>("lastValues");

    // This row and the next have the same range and unit; only the name tells the two sockets
    // apart.
    QTest::newRow("second socket's input is named with a 2") << 39 << "Ext. Analog sensor 2" << "V" << 0.0 << 5.0 << 2.0 << 2 << true << 1;
    QTest::newRow("first socket's input has the plain name") << 32 << "Ext. Analog sensor" << "V" << 0.0 << 5.0 << 2.0 << 2 << true << 1;
    QTest::newRow("bracketed unit loses its brackets") << 1 << "UV" << "UVI" << 0.0 << 12.5 << 2.0 << 2 << true << 1;
    QTest::newRow("pH unit loses its brackets") << 2 << "pH" << "pH" << 0.0 << 14.0 << 2.0 << 2 << true << 1;
    // The table's unit is empty for this sensor; the constructor puts the degree sign in its
    // place.
    QTest::newRow("GPS: empty unit becomes the degree sign") << 7 << "GPS" << "°" << 0.0 << 0.0 << 1.0 << 12 << false << 4;
    QTest::newRow("colorimeter: three last values") << 14 << "Colorimeter" << "°" << 0.0 << 100.0 << 1.0 << 6 << false << 3;
    QTest::newRow("pulse: two last values") << 22 << "Pulse" << "°" << 0.0 << 100.0 << 0.0 << 4 << false << 2;
    QTest::newRow("acceleration: three last values") << 35 << "Acceleration" << "g" << -8.0 << 8.0 << 3.0 << 6 << false << 3;
    // A sub-sensor built by its own ID has one value and its own 4 bytes, not the four values and
    // 12 bytes of its parent.
    QTest::newRow("GPS latitude alone: one last value") << 8 << "GPS latitude" << "°" << -90.0 << 90.0 << 8.0 << 4 << false << 1;
    QTest::newRow("temperature keeps its degree unit") << 5 << "IR Temperature" << "°C" << -70.0 << 380.0 << 1.0 << 2 << true << 1;
    // The question mark is part of the expected text and is compared as it stands.
    QTest::newRow("Vernier conductivity's literal unit") << 308 << "Conductivity (200uS)" << "?S/cm" << 0.0 << 328.5 << 2.0 << 2 << true << 1;
    QTest::newRow("computed column: empty unit becomes degree") << 99 << "" << "°" << 0.0 << 5.0 << 1.0 << 2 << true << 1;
    QTest::newRow("simulated height") << 200 << "Height" << "m" << 0.0 << 20.0 << 1.0 << 2 << true << 1;
    QTest::newRow("force channel") << 250 << "Force (50N)" << "N" << -50.0 << 50.0 << 1.0 << 2 << true << 1;
}

// Runs with an empty store, so the expected units and ranges are the base ones. Only the ID is
// passed, which leaves both index fields at -1 and the sensor not virtual.
void TestSensor::constructor()
{
    QFETCH(int, id);
    Sensor s(id);
    QCOMPARE(s.ID, id);
    QTEST(s.name, "name");
    QTEST(s.unitName, "unit");
    QTEST(s.min, "min");
    QTEST(s.max, "max");
    // The view starts out as the full range. The sound sensor differs and has its own test.
    QCOMPARE(s.minView, s.min);
    QCOMPARE(s.maxView, s.max);
    QTEST(s.precision, "precision");
    QTEST(s.numBytes, "numBytes");
    QTEST(s.showCurve, "showCurve");
    // Cast because the column holds an int and QTEST compares it with a value of that same type.
    QTEST(int(s.lastValue.size()), "lastValues");
    QVERIFY(!s.isVirtual);
    QCOMPARE(s.inLoggerIndex, -1);
    QCOMPARE(s.virtualIndex, -1);
    QVERIFY(!s.active);
    QVERIFY(!s.needAltUnit());
}

void TestSensor::unknownIdsGiveEmptySensors_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("reserved ID 44") << 44;
    // It has a row in the table, yet a Sensor built from it must come out as empty as one whose ID
    // has no row.
    QTest::newRow("end marker 999") << 999;
    QTest::newRow("ID no logger sends") << 12345;
    QTest::newRow("negative ID") << -7;
    QTest::newRow("zero") << 0;
    // One past 337, the last Vernier ID.
    QTest::newRow("Vernier code past the table") << 338;
}

void TestSensor::unknownIdsGiveEmptySensors()
{
    QFETCH(int, id);
    // The two indexes are passed on purpose: for an unknown ID they must be ignored, which the
    // checks of isVirtual and inLoggerIndex show.
    Sensor s(id, 2, 1);
    QCOMPARE(s.ID, id);
    QVERIFY(s.name.isEmpty());
    QVERIFY(s.unitName.isEmpty());
    QCOMPARE(s.getNameWithUnit(false), QString());
    QCOMPARE(s.min, 0.0);
    QCOMPARE(s.max, 0.0);
    QCOMPARE(s.precision, 0.0);
    QCOMPARE(s.numBytes, 0);
    QVERIFY(!s.showCurve);
    QVERIFY(!s.hasVirtual);
    QVERIFY(!s.isVirtual); // the parent index is not applied either
    QCOMPARE(s.inLoggerIndex, -1);
    QCOMPARE(s.lastValue, QVector<double>{ 0.0 });
    QVERIFY(s.iconNameColor.isEmpty());
    QVERIFY(s.iconNameGray.isEmpty());
    QVERIFY(!s.needAltUnit());

    // Raw words still convert by the default rule, and bad input does no harm.
    QCOMPARE(s.convert(WORD(1234)), 12.34);
    // Twelve bytes are what a GPS sends, the largest count checked in the table. This sensor
    // expects none, so its one value has to stay 0.
    const unsigned char bytes[12] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    s.setLastValue(bytes, 12);
    QCOMPARE(s.lastValue, QVector<double>{ 0.0 });
    // Only index 0 exists. The announced warning must really appear, as Qt Test fails a test whose
    // expected message does not come; the call itself then gives 0.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has no last value 3"));
    QCOMPARE(s.getLastValue(3, true), 0.0);
    // With no decimals 1.7 reads "1": the text is cut off, not rounded up to 2.
    QCOMPARE(s.valueToString(1.7), QString("1"));
}

void TestSensor::compoundSubSensorFields()
{
    Sensor gps(SENSOR_GPS);
    QVERIFY(gps.hasVirtual);
    // The lists checked below run in parallel: entry i of each belongs to sub-sensor i, so speed
    // at index 2 has km/h, one decimal and 0 to 200.
    QCOMPARE(gps.virtualSensorIDs, (QVector<int>{ 8, 9, 10, 11 }));
    QCOMPARE(gps.virtualSensorsNames,
             (QStringList{ "GPS latitude", "GPS longitude", "GPS speed", "GPS angle" }));
    QCOMPARE(gps.virtualSensorsUnits, (QStringList{ "°", "°", "km/h", "°" }));
    QCOMPARE(gps.virtualSensorPrec, (QVector<int>{ 8, 8, 1, 1 }));
    QCOMPARE(gps.virtualSensorsMin, (QVector<double>{ -90, -180, 0, 0 }));
    QCOMPARE(gps.virtualSensorsMax, (QVector<double>{ 90, 180, 200, 360 }));
    QCOMPARE(gps.getNameWithUnit(false), QString("GPS [°]"));

    Sensor color(SENSOR_COLORIMETER);
    QCOMPARE(color.virtualSensorsUnits, (QStringList{ "%T", "%T", "%T" }));
    QCOMPARE(color.virtualSensorPrec, (QVector<int>{ 1, 1, 1 }));
    QCOMPARE(color.virtualDemoVals, (QVector<int>{ 0, 0, 0 })); // the parent's demo value

    Sensor pulse(SENSOR_HEARTRATE);
    QCOMPARE(pulse.virtualSensorIDs, (QVector<int>{ 23, 24 }));
    // Each channel keeps its own range, here 30 to 200 beside 0 to 3.3, whatever the parent's 0 to
    // 100 says.
    QCOMPARE(pulse.virtualSensorsMin, (QVector<double>{ 30, 0 }));
    QCOMPARE(pulse.virtualSensorsMax, (QVector<double>{ 200, 3.3 }));

    Sensor acc(SENSOR_ACCELERATION);
    QCOMPARE(acc.virtualDemoVals, (QVector<int>{ 1, 1, 1 }));
    QCOMPARE(acc.virtualSensorsNames, (QStringList{ "Acceleration X", "Acceleration Y", "Acceleration Z" }));

    // A plain sensor leaves these lists empty, so code that walks them has to allow for no
    // entries.
    Sensor plain(SENSOR_PH);
    QVERIFY(!plain.hasVirtual);
    QVERIFY(plain.virtualSensorIDs.isEmpty());
    QVERIFY(plain.virtualSensorsNames.isEmpty());
}

void TestSensor::subChannel()
{
    // The second argument is the parent's place in the logger's list, the third the channel within
    // it. Speed is the GPS's third channel, so its index is 2 and its ID 7 + 1 + 2 = 10.
    Sensor s(SENSOR_GPS_SPEED, 3, 2);
    QVERIFY(s.isVirtual);
    QCOMPARE(s.inLoggerIndex, 3);
    QCOMPARE(s.virtualIndex, 2);
    QCOMPARE(s.lastValue.size(), 1);
    QCOMPARE(s.unitName, QString("km/h"));
}

void TestSensor::soundScaleAndJuniorPrecision()
{
    Sensor sound(SENSOR_SOUND);
    // The view and the bar start at 55 to 100 although the sensor's range begins at 0, so min and
    // minView must not be taken for the same thing.
    QCOMPARE(sound.minView, 55.0);
    QCOMPARE(sound.maxView, 100.0);
    QCOMPARE(sound.barUserMin, 55.0);
    QCOMPARE(sound.barUserMax, 100.0);
    QVERIFY(sound.barUserScale);
    QVERIFY(sound.readSetMinMax);
    QCOMPARE(sound.min, 0.0);
    QCOMPARE(sound.precision, 1.0);

    // The store is written before the next Sensor is built; the one made above keeps its one
    // decimal.
    Units junior;
    junior.version = "Zantisprout";
    storeUnits(junior);
    QCOMPARE(Sensor(SENSOR_SOUND).precision, 0.0);
    // The edition changes the sound sensor, not the decimals of others such as pH.
    QCOMPARE(Sensor(SENSOR_PH).precision, 2.0);

    Units other;
    other.version = "zantisprout"; // the edition is matched exactly
    storeUnits(other);
    QCOMPARE(Sensor(SENSOR_SOUND).precision, 1.0);
}

void TestSensor::iconPaths()
{
    Sensor ir(SENSOR_IR_TEMP);
    // The table holds only the stem of a name. The grey icon adds .ico, the coloured ones
    // _icon.png and _active_icon.png, each in its own folder.
    QCOMPARE(ir.iconNameGray, QString(":sensor/icons/sensors/IR.ico"));
    QCOMPARE(ir.iconNameColor, QString(":sensor/icons/sensorsC/IR_icon.png"));
    QCOMPARE(ir.iconNameColorActive, QString(":sensor/icons/sensorsC/IR_active_icon.png"));

    Sensor color(SENSOR_COLORIMETER);
    // The grey and the coloured stem are separate entries and may differ, as Colorimeter and Lumet
    // do here, so one cannot be derived from the other.
    QCOMPARE(color.iconNameGray, QString(":sensor/icons/sensors/Colorimeter.ico"));
    QCOMPARE(color.iconNameColor, QString(":sensor/icons/sensorsC/Lumet_icon.png"));
    QCOMPARE(color.iconNameColorActive, QString(":sensor/icons/sensorsC/Lumet_active_icon.png"));

    Sensor gps(SENSOR_GPS_ANGLE);
    // A sub-sensor has the icon of its compound sensor.
    QCOMPARE(gps.iconNameColor, QString(":sensor/icons/sensorsC/GPS_icon.png"));
}

void TestSensor::everyCatalogueIconIsAResource()
{
    for (int id : knownIDs()) {
        Sensor s(id);
        if (QString(Sensor::catalogueRow(id)->iconNameGray).isEmpty())
            continue; // simulated and computed columns have no icon
        // The paths begin with a colon, so this looks in the resources built into the program, not
        // on the disk.
        QVERIFY2(QFile::exists(s.iconNameGray), qPrintable(s.iconNameGray));
        QVERIFY2(QFile::exists(s.iconNameColor), qPrintable(s.iconNameColor));
        QVERIFY2(QFile::exists(s.iconNameColorActive), qPrintable(s.iconNameColorActive));
        // A resource can exist and still not be readable as a picture; a pixmap that is not null
        // shows that it was decoded.
        QVERIFY(!QIcon(s.iconNameColor).pixmap(16, 16).isNull());
    }
}

void TestSensor::nameWithUnitAndLegend()
{
    Sensor uv(SENSOR_UV);
    QCOMPARE(uv.getNameWithUnit(false), QString("UV [UVI]"));
    // The true form puts the unit on a line of its own.
    QCOMPARE(uv.getNameWithUnit(true), QString("UV\n[UVI]"));
    QCOMPARE(Sensor(SENSOR_VOLTAGE).getNameWithUnit(false), QString("Voltage [V]"));

    Sensor s(SENSOR_PH);
    // With no group name yet, even the group form gives the bare name, with no dash in front.
    QCOMPARE(s.nameForLegend(true), QString("pH"));
    s.groupName = "Group A";
    QCOMPARE(s.nameForLegend(true), QString("Group A - pH"));
    QCOMPARE(s.nameForLegend(false), QString("pH"));

    // The same flag gives two answers: the sensor is active when asked with false and inactive
    // when asked with true.
    s.active = true;
    QVERIFY(s.isActive(false));
    QVERIFY(!s.isActive(true));
}

// For Vernier sensors the code is the ID less 299: 300 travels as 1, 305 as 6 and 337 as 38. The
// maker's own IDs travel unchanged.
void TestSensor::idHelpers_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("zanti");
    QTest::addColumn<bool>("vernier");
    QTest::addColumn<bool>("vernierOrExternal");
    QTest::addColumn<bool>("photoGate");

    QTest::newRow("Vernier CO2 travels as code 6") << 305 << 6 << false << true << true << false;
    QTest::newRow("first Vernier is code 1") << 300 << 1 << false << true << true << false;
    QTest::newRow("last Vernier is code 38") << 337 << 38 << false << true << true << false;
    QTest::newRow("maker's CO2 travels unchanged") << 108 << 108 << true << false << false << false;
    QTest::newRow("first maker's sensor") << 101 << 101 << true << false << false << false;
    QTest::newRow("maker's photogate") << 112 << 112 << true << false << false << true;
    QTest::newRow("maker's heart photogate") << 113 << 113 << true << false << false << true;
    // Its name in the catalogue does not matter; isPhotoGate() goes by ID and takes the maker's
    // 112 and 113.
    QTest::newRow("Vernier photogate is no photogate here") << 328 << 29 << false << true << true << false;
    // The two generic inputs use the same shift as the Vernier sensors, so their codes are
    // negative: 32 - 299 = -267 and 39 - 299 = -260. They count as Vernier or external, but not as
    // Vernier.
    QTest::newRow("first socket's generic input") << 32 << -267 << false << false << true << false;
    QTest::newRow("second socket's generic input") << 39 << -260 << false << false << true << false;
}

void TestSensor::idHelpers()
{
    QFETCH(int, id);
    QFETCH(int, code);
    QCOMPARE(Sensor::IDToCode(id), code);
    // The way back has to pick the rule from the code alone: 6 becomes 305, while 108 stays 108.
    QCOMPARE(Sensor::codeToID(code), id);
    QTEST(Sensor::isIDZanti(id), "zanti");
    QTEST(Sensor::isIDVernier(id), "vernier");
    QTEST(Sensor::isIDVernierOrExternal(id), "vernierOrExternal");
    QTEST(Sensor::isPhotoGate(id), "photoGate");
}

void TestSensor::vernierListAndExternalIcons()
{
    const QStringList names = Sensor::vernierList();
    QCOMPARE(names.size(), 38);
    QCOMPARE(names.first(), QString("3D Accelerometer"));
    QCOMPARE(names.last(), QString("Voltage"));
    // The list follows the IDs, so an entry is found at the ID less VERNIER_FIRST; 318 is at index
    // 18.
    QCOMPARE(names.at(VERNIER_GAS_PRESSURE - VERNIER_FIRST), QString("Gas Pressure"));

    QCOMPARE(Sensor::zantiIconForID(104), QString(":sensor/icons/sensorsC/Magnet_icon.png"));
    QCOMPARE(Sensor::zantiIconForID(112), QString(":sensor/icons/sensorsC/Photogate_icon.png"));
    // An ID outside the maker's range, 0 included, gets the general input icon and not an empty
    // path.
    QCOMPARE(Sensor::zantiIconForID(300), QString(":sensor/icons/sensorsC/General_Input_icon.png"));
    QCOMPARE(Sensor::zantiIconForID(0), QString(":sensor/icons/sensorsC/General_Input_icon.png"));
}

void TestSensor::unitChoice_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<Units>("units");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("alt");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    // The demo value is picked for each unit and not converted: GPS speed has 10 in km/h and 5 in
    // mph, where converting would give about 6.2.
    QTest::addColumn<double>("demo");
    QTest::addColumn<double>("precision");
    QTest::addColumn<double>("base");  // a value in the base unit
    QTest::addColumn<double>("shown"); // the same value in the shown unit

    Units fahrenheit;
    fahrenheit.celsius = false;
    Units feet;
    feet.meter = false;
    Units psi;
    psi.airKpa = false;
    Units hpa;
    hpa.baroHpa = true;
    Units mph;
    mph.kmh = false;
    // Both flags have to be off; with mph left on, the speed would be shown in miles.
    Units metresPerSecond;
    metresPerSecond.kmh = false;
    metresPerSecond.mph = false;

    // The range is converted with the unit: -70 °C x 9/5 + 32 = -94 °F, and 380 °C gives 716 °F.
    QTest::newRow("IR temperature in Fahrenheit") << 5 << fahrenheit << "°F" << true << -94.0 << 716.0 << 80.0 << 1.0 << 100.0 << 212.0;
    QTest::newRow("maker's temperature probe in Fahrenheit") << 107 << fahrenheit << "°F" << true << 14.0 << 230.0 << 80.0 << 1.0 << -40.0 << -40.0;
    // The temperature setting does not reach the two thermocouples, so they report no alternative
    // unit and their conversions give back the number unchanged.
    QTest::newRow("thermocouple stays in Celsius") << 42 << fahrenheit << "°C" << false << -200.0 << 1350.0 << 25.0 << 1.0 << 100.0 << 100.0;
    QTest::newRow("maker's thermocouple stays in Celsius") << 111 << fahrenheit << "°C" << false << -50.0 << 950.0 << 25.0 << 1.0 << 100.0 << 100.0;
    // 1 ft = 0.3048 m, 1 psi = 6.894757293168 kPa, 1 mile = 1.609344 km, 1 m/s = 3.6 km/h.
    QTest::newRow("distance in feet") << 25 << feet << "ft" << true << 0.0 << 10 / 0.3048 << 5.0 << 2.0 << 2.0 << 2 / 0.3048;
    QTest::newRow("air pressure in PSI") << 26 << psi << "PSI" << true << 0.0 << 300 / 6.894757293168 << 15.0 << 2.0 << 100.0 << 100 / 6.894757293168;
    QTest::newRow("barometer in kPa shown in PSI") << 47 << psi << "PSI" << true << 50 / 6.894757293168 << 115 / 6.894757293168 << 15.0 << 2.0 << 100.0 << 100 / 6.894757293168;
    QTest::newRow("Vernier gas pressure in PSI") << 318 << psi << "PSI" << true << -25.86 / 6.894757293168 << 232.69 / 6.894757293168 << 15.0 << 2.0 << 100.0 << 100 / 6.894757293168;
    // needAltUnit() is true even though the factor is 1, so it tells that another unit is in use,
    // not that the figures differ.
    QTest::newRow("barometer in hPa: same numbers") << 4 << hpa << "hPa" << true << 500.0 << 1150.0 << 1000.0 << 2.0 << 1013.25 << 1013.25;
    QTest::newRow("GPS speed in mph") << 10 << mph << "mph" << true << 0.0 << 200 / 1.609344 << 5.0 << 1.0 << 100.0 << 100 / 1.609344;
    QTest::newRow("GPS speed in m/s") << 10 << metresPerSecond << "m/s" << true << 0.0 << 200 / 3.6 << 5.0 << 1.0 << 36.0 << 10.0;
    QTest::newRow("GPS speed in km/h whatever mph says") << 10 << Units() << "km/h" << false << 0.0 << 200.0 << 10.0 << 1.0 << 36.0 << 36.0;
    QTest::newRow("Fahrenheit leaves a pH sensor alone") << 2 << fahrenheit << "pH" << false << 0.0 << 14.0 << 7.0 << 2.0 << 7.0 << 7.0;
    // The setting acts on chosen sensors, not on the unit: this one is in metres too and still
    // stays as it is.
    QTest::newRow("feet leave the simulated height alone") << 200 << feet << "m" << false << 0.0 << 20.0 << 0.0 << 1.0 << 3.0 << 3.0;
}

void TestSensor::unitChoice()
{
    QFETCH(int, id);
    QFETCH(Units, units);
    QFETCH(QString, unit);
    QFETCH(double, base);
    QFETCH(double, shown);
    // Has to come before the constructor below, which settles unit, range and demo value.
    storeUnits(units);

    Sensor s(id);
    QCOMPARE(s.unitName, unit);
    QTEST(s.needAltUnit(), "alt");
    QFETCH(double, min);
    QFETCH(double, max);
    QVERIFY2(qAbs(s.min - min) < 1e-6, qPrintable(QString::number(s.min, 'g', 12)));
    QVERIFY2(qAbs(s.max - max) < 1e-6, qPrintable(QString::number(s.max, 'g', 12)));
    // The view range is converted along with the range, otherwise a graph would open with
    // base-unit limits under the new unit.
    QCOMPARE(s.minView, s.min);
    QCOMPARE(s.maxView, s.max);
    QTEST(s.demoVal, "demo");
    QTEST(s.precision, "precision");

    QVERIFY(qAbs(s.convertToAltUnit(base) - shown) < 1e-9);
    // The way back into the base unit is held much tighter than the ranges above, since its result
    // is what gets stored. The qMax keeps the allowance from shrinking to nothing near zero.
    QVERIFY(qAbs(s.convertFromAltUnit(shown) - base) <= 1e-12 * qMax(1.0, qAbs(base)));
    // lastValue is in the base unit; getLastValue() does the conversion when it is read.
    s.lastValue[0] = base;
    QVERIFY(qAbs(s.getLastValue(0, false) - shown) < 1e-6);
}

void TestSensor::unitDependentConversions()
{
    // Air pressure saturates at its range only while kPa is shown.
    Sensor kpa(SENSOR_AIRPRESSURE);
    // Raw words are tenths of a kPa here: 3500 would be 350.0 and is held at the range's end, 300,
    // while 1013 gives 101.3.
    QCOMPARE(kpa.convert(WORD(3500)), 300.0);
    QCOMPARE(kpa.convert(WORD(1013)), 101.3);

    Units psi;
    psi.airKpa = false;
    storeUnits(psi);
    Sensor inPsi(SENSOR_AIRPRESSURE);
    // convert() still gives kPa when PSI is shown, only without the limit. The step to PSI comes
    // in getLastValue(): 350 / 6.894757 is about 50.763.
    QCOMPARE(inPsi.convert(WORD(3500)), 350.0);
    inPsi.lastValue[0] = inPsi.convert(WORD(3500));
    QVERIFY(qAbs(inPsi.getLastValue(0, false) - 50.763) < 0.001);
    // Passing true rounds to the sensor's two decimals; false above gives the full figure.
    QCOMPARE(inPsi.getLastValue(0, true), 50.76);

    // A Vernier sensor spreads its socket voltage over the catalogue range in kPa,
    // whatever unit the user sees.
    Sensor gas(VERNIER_GAS_PRESSURE);
    // This word lies about halfway up the span, and the middle of -25.86 to 232.69 is about 103.41
    // kPa. Were the PSI range used by mistake, the result would be about 15.
    const double value = gas.convert(WORD(27174));
    QVERIFY2(qAbs(value - 103.41) < 0.01, qPrintable(QString::number(value)));
    gas.lastValue[0] = value;
    QVERIFY(qAbs(gas.getLastValue(0, false) - 15.0) < 0.01);
    // 103.41 kPa is about 14.998 PSI. The text is cut after two decimals, so it reads 14.99 and
    // not 15.00.
    QCOMPARE(gas.valueToString(gas.getLastValue(0, false)), QString("14.99"));

    // The change takes effect for sensors made afterwards only.
    storeUnits(Units());
    QCOMPARE(inPsi.unitName, QString("PSI"));
    QCOMPARE(Sensor(SENSOR_AIRPRESSURE).unitName, QString("kPa"));
}

// Each shown unit against its definition, written here from the definitions:
// °F = °C x 9/5 + 32, 1 ft = 0.3048 m, 1 psi = 0.45359237 kg x 9.80665 m/s^2 per
// (0.0254 m)^2 = 6.894757293168 kPa, 1 mile = 1.609344 km, 1 m/s = 3.6 km/h, 1 hPa = 1 mbar.
void TestSensor::unitsFollowTheirDefinitions_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<Units>("units");
    QTest::addColumn<double>("base");
    QTest::addColumn<double>("shown");

    // Worked out here so that a wrong factor in the program is not simply copied: 0.45359237 x
    // 9.80665 is about 4.448 N, over 0.00064516 m² about 6894.757 Pa, and the 1000 turns that into
    // kPa.
    const double kPaPerPsi = 0.45359237 * 9.80665 / (0.0254 * 0.0254) / 1000;
    Units fahrenheit;
    fahrenheit.celsius = false;
    Units feet;
    feet.meter = false;
    Units psi;
    psi.airKpa = false;
    Units hpa;
    hpa.baroHpa = true;
    Units mph;
    mph.kmh = false;
    Units metresPerSecond;
    metresPerSecond.kmh = false;
    metresPerSecond.mph = false;

    QTest::newRow("water boils at 212 °F") << 5 << fahrenheit << 100.0 << 212.0;
    // The two scales meet at this point, so a missing or misplaced 32 shows at once.
    QTest::newRow("-40 °C is -40 °F") << 107 << fahrenheit << -40.0 << -40.0;
    QTest::newRow("body temperature") << 13 << fahrenheit << 37.0 << 98.6;
    QTest::newRow("0.3048 m is 1 ft") << 25 << feet << 0.3048 << 1.0;
    QTest::newRow("3.048 m is 10 ft") << 25 << feet << 3.048 << 10.0;
    QTest::newRow("one psi in kPa") << 26 << psi << kPaPerPsi << 1.0;
    // Comes to about 14.696 psi. Sensor 47 is the barometer in kPa; sensor 4 in the last row is
    // the one in mB.
    QTest::newRow("one atmosphere in psi") << 47 << psi << 101.325 << 101.325 / kPaPerPsi;
    QTest::newRow("Vernier gas pressure: 14.5 psi") << 318 << psi << 14.5 * kPaPerPsi << 14.5;
    QTest::newRow("1.609344 km/h is 1 mph") << 10 << mph << 1.609344 << 1.0;
    QTest::newRow("100 km/h in mph") << 10 << mph << 100.0 << 100 / 1.609344;
    QTest::newRow("3.6 km/h is 1 m/s") << 10 << metresPerSecond << 3.6 << 1.0;
    QTest::newRow("100 km/h in m/s") << 10 << metresPerSecond << 100.0 << 100 / 3.6;
    QTest::newRow("1013.25 mB is 1013.25 hPa") << 4 << hpa << 1013.25 << 1013.25;
}

void TestSensor::unitsFollowTheirDefinitions()
{
    QFETCH(int, id);
    QFETCH(Units, units);
    QFETCH(double, base);
    QFETCH(double, shown);
    storeUnits(units);
    const Sensor s(id);
    // Makes sure the stored choice really reached the sensor, so a row cannot test a sensor that
    // is still in its base unit.
    QVERIFY(s.needAltUnit());
    const double there = s.convertToAltUnit(base);
    const double back = s.convertFromAltUnit(shown);
    // The allowance is a share of the expected figure and would be zero for an expected 0, so a
    // new row should use values other than zero. Failures print 17 digits, enough to tell any two
    // doubles apart.
    QVERIFY2(qAbs(there - shown) <= 1e-12 * qAbs(shown),
             qPrintable(QString("%1 shows as %2").arg(base, 0, 'g', 17).arg(there, 0, 'g', 17)));
    QVERIFY2(qAbs(back - base) <= 1e-12 * qAbs(base),
             qPrintable(QString("%1 stores as %2").arg(shown, 0, 'g', 17).arg(back, 0, 'g', 17)));
}

// For every sensor in every unit it can be shown in: the text a value is shown as, typed
// back into a table cell (read in the language's number format, stored in the base
// unit) and shown again, reads the same. GPS positions are shown in degrees, minutes
// and seconds, which no cell reads back: they are left out.
void TestSensor::shownValueTypedBackReadsTheSame_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<Units>("units");
    Units fahrenheit;
    fahrenheit.celsius = false;
    Units feet;
    feet.meter = false;
    Units psi;
    psi.airKpa = false;
    Units hpa;
    hpa.baroHpa = true;
    Units mph;
    mph.kmh = false;
    Units metresPerSecond;
    metresPerSecond.kmh = false;
    metresPerSecond.mph = false;
    // Two languages by seven unit choices make 14 rows; the suffix keeps the names of the Polish
    // rows apart from the English ones.
    for (const QString& language : {QString("en_GB"), QString("pl")}) {
        const QString comma = language == "pl" ? " (decimal comma)" : "";
        QTest::newRow(qPrintable("base units" + comma)) << language << Units();
        QTest::newRow(qPrintable("Fahrenheit" + comma)) << language << fahrenheit;
        QTest::newRow(qPrintable("feet" + comma)) << language << feet;
        QTest::newRow(qPrintable("PSI" + comma)) << language << psi;
        QTest::newRow(qPrintable("hPa" + comma)) << language << hpa;
        QTest::newRow(qPrintable("mph" + comma)) << language << mph;
        QTest::newRow(qPrintable("m/s" + comma)) << language << metresPerSecond;
    }
}

void TestSensor::shownValueTypedBackReadsTheSame()
{
    QFETCH(QString, language);
    QFETCH(Units, units);
    storeUnits(units);
    // The language is put straight into Common, so valueToString() writes in the row's language
    // whatever the store says.
    Common::locale = language;
    Common::isLocaleRead = true;
    QLocale loc = language == "pl" ? QLocale(QLocale::Polish) : QLocale(QLocale::English);
    // Without OmitGroupSeparator a figure above a thousand would be typed as 1,013.25, which the
    // other option then refuses to read.
    loc.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);

    QStringList failures;
    int checked = 0;
    for (int id : knownIDs()) {
        if (id == SENSOR_GPS_LAT || id == SENSOR_GPS_LONG)
            continue;
        const Sensor s(id);
        const int p = int(s.precision);
        const double step = std::pow(10.0, -p);
        double lo = s.min, hi = s.max;
        // The range is empty for a sensor such as the GPS with 0 to 0; a span of -5 to 5 gives it
        // figures to try.
        if (!(hi > lo)) {
            lo = -5;
            hi = 5;
        }
        // Every step of the shown decimals near the ends and the middle of the range, and
        // spread values in between.
        QVector<double> counts;
        // Figures are counted in whole steps of the last decimal, rounded inwards to stay in
        // range: UV with 0 to 12.5 and two decimals runs from 0 to 1250.
        const double first = std::ceil(lo / step), last = std::floor(hi / step);
        // Each pass adds four figures, 160 in all: 40 up from the start, 40 down from the end, 40
        // around the middle and 40 spread evenly. For UV the middle ones are 605 to 644. A short
        // range gives some figures twice, which does no harm.
        for (int k = 0; k < 40; ++k) {
            counts << first + k << last - k << std::round((first + last) / 2) + k - 20;
            counts << std::round(first + (last - first) * k / 39.0);
        }
        for (double n : counts) {
            const QString typed = loc.toString((n + 0.0) * step, 'f', p); // + 0.0: no "-0"
            bool ok = false;
            const double number = loc.toDouble(typed, &ok);
            QVERIFY(ok);
            // The range, and so the typed number, is already in the shown unit. It goes to the
            // base unit and back, as a table cell's value does, and the small error of that trip
            // must not change the last decimal.
            const double stored = s.needAltUnit() ? s.convertFromAltUnit(number) : number;
            const double shownAgain = s.needAltUnit() ? s.convertToAltUnit(stored) : stored;
            const QString text = s.valueToString(shownAgain);
            ++checked;
            // Only ten differences are written down, but the loop goes on and one of them is
            // enough to fail the test.
            if (text != typed && failures.size() < 10)
                failures << QString("%1 %2: typed %3, reads %4").arg(id).arg(s.unitName, typed, text);
        }
    }
    // Set before the checks below, because a failing check leaves the function at once.
    Common::locale = "en_GB";
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
    // Guards against a loop that passes because it tried too little: 108 IDs less the two GPS
    // positions make 106 sensors, with 160 figures each 16,960, above the 16,000 asked for.
    QVERIFY(checked > 100 * 160);
}

void TestSensor::poolOwnsAndDeletesItsSensors()
{
    // Declared outside the block so that it outlives the pool, whose end does the counting.
    int destroyed = 0;
    {
        SensorPool pool;
        QList<Sensor*> loggerList;
        // The pool makes and owns a sensor for an unknown ID too, so a caller gets an object and
        // not a gap in its list.
        for (int id : { SENSOR_PH, SENSOR_GPS, 12345 })
            loggerList << pool.make(id);
        // The indexes go on to the Sensor constructor: parent at place 1 in the list, channel 0.
        loggerList << pool.make(SENSOR_GPS_LAT, 1, 0);
        QCOMPARE(pool.size(), 4);
        QVERIFY(pool.owns(loggerList.at(1)));
        QCOMPARE(loggerList.at(3)->inLoggerIndex, 1);

        // A second holder sees the first holder's changes; replacing a list deletes nothing.
        QList<Sensor*> columns = loggerList;
        loggerList.first()->active = true;
        QVERIFY(columns.first()->active);
        loggerList.clear();
        QCOMPARE(columns.first()->ID, int(SENSOR_PH));

        // Ownership goes by the object and not by the ID: this one has the same ID as the first in
        // the pool and is still a stranger.
        Sensor outsider(SENSOR_PH);
        QVERIFY(!pool.owns(&outsider));
        // Connected while the pool is alive; destroyed() is sent from each sensor's destructor as
        // the block ends.
        for (Sensor* s : columns)
            connect(s, &QObject::destroyed, this, [&destroyed] { ++destroyed; });
    }
    // Both lists held bare pointers, so the deletions come from the pool. The outsider was never
    // connected and does not count.
    QCOMPARE(destroyed, 4);

    // Belongs to the global pool, so the test must not delete it.
    Sensor* shared = SensorPool::global().make(SENSOR_LIGHT);
    QVERIFY(SensorPool::global().owns(shared));
    QCOMPARE(shared->unitName, QString("lx"));
}

// Creates the application object before the tests run; the icon test needs one for its pixmaps.
QTEST_MAIN(TestSensor)
#include "tst_sensor.moc"
