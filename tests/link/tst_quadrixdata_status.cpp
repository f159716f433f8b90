// Logger state: rate mapping, sensor list from the sensor-ID frame, the status
// frames of loggers and force loggers, external-sensor events, and the wire
// values that must be checked or kept in range before use.

#include "common.h"
#include "linkframes.h"
#include "quadrixdata.h"
#include "sensor.h"
#include "wiredlistener.h"

#include <QtTest>

using namespace LinkFrames;

namespace {

using Handler = void (QuadrixData::*)(unsigned char*, int);

// Calls the handler directly, so the listener that finds frames in the byte stream plays no part.
// The frame is taken by value because the handlers want a writable buffer: data() then gives this
// function's own copy, and the caller's frame stays as it was.
void feed(QuadrixData& d, Handler h, QByteArray f)
{
    (d.*h)(reinterpret_cast<unsigned char*>(f.data()), f.size());
}

QVector<int> ids(const QuadrixData& d)
{
    QVector<int> v;
    for (const Sensor* s : d.getSensors())
        v << s->ID;
    return v;
}

// Replays the two answers that make a logger recognised, in the order they are needed: the sensor
// list first, then the status. The status may still re-type the external sockets through its ext1
// and ext2 codes, so the final list can differ from the channels passed in.
void identify(QuadrixData& d, const QVector<int>& channels, const Status& st = Status(), int ext = 0)
{
    feed(d, &QuadrixData::handleSensID, sensorIDFrame(channels, ext));
    feed(d, &QuadrixData::handleStatus, statusFrame(st));
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot with a _data
// partner once per row. The tests build their own QuadrixData objects, but Common::locale and the
// flag behind the temperature warning are shared by the whole process, so a test that changes them
// affects the ones after it.
class TestQuadrixDataStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rateMapping_data();
    void rateMapping();
    void rateMenuRoundTrip();
    void rateNameFromInterval();
    void sensorList_data();
    void sensorList();
    void russianBarometerIsKpa();
    void sensorIDFrameWithBadCheckByteIsUsed();
    void sameSensorListAgainKeepsItsSensors();
    void handshake();
    void statusFields();
    void statusWithBadCheckByteChangesNothing();
    void samplesLabelFollowsType();
    void events_data();
    void events();
    void configAcceptedEmptiesTableOnlyWithExperiments();
    void wireIndexesKeptInRange_data();
    void wireIndexesKeptInRange();
    void temperatureWarningOncePerDifference();
    void externalSensors();
    void externalSensorEventWithBadCheckByteIsUsed();
    void oldFirmwareExternalTemperature();
    void forceLoggerStatus_data();
    void forceLoggerStatus();
    void forceStatusWithBadCheckByteIsDropped();
    void lookups();
};

void TestQuadrixDataStatus::initTestCase()
{
    QLoggingCategory::setFilterRules("zantiscope.link.*.debug=false\ndefault.debug=false");
    // The sensor list depends on the locale: with ru_RU the barometer gets another ID. A set
    // locale keeps the expected lists the same on any machine.
    Common::locale = "en_GB";
    Common::isLocaleRead = true;
}

// The rows sit on both sides of the points where the mapping changes. Code 7 becomes index 9 on
// 4.02 and 4.03 but stays 7 on 3.99, code 6 becomes 8 on 4.03, and on type 17 the shift begins at
// code 4, which becomes 5.
void TestQuadrixDataStatus::rateMapping_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("index");
    QTest::newRow("firmware 4.02, code 7 is 100000/Sec") << 36 << 4 << 2 << 7 << 9;
    QTest::newRow("firmware 4.03, code 6 is index 8") << 36 << 4 << 3 << 6 << 8;
    QTest::newRow("firmware 4.03, code 7 is index 9") << 36 << 4 << 3 << 7 << 9;
    QTest::newRow("firmware 3.99, code 7 stays 7") << 36 << 3 << 99 << 7 << 7;
    QTest::newRow("type 17, code 4 is 100/Sec") << 17 << 3 << 50 << 4 << 5;
    QTest::newRow("type 17, code 3 stays 3") << 17 << 3 << 50 << 3 << 3;
}

void TestQuadrixDataStatus::rateMapping()
{
    QFETCH(int, type);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, code);
    QFETCH(int, index);
    QuadrixData d(false, 0);
    // The mapping depends on the type and on both halves of the version, so they are set before
    // the first call. No frame is involved here, so nothing else fills them in.
    d.drumType = short(type);
    d.firmwareVersion = short(major);
    d.firmwareSmallVersion = short(minor);
    QCOMPARE(d.fixedRate(code), index);
    QCOMPARE(d.fixedRateDecrease(index), code);
}

// Every index a logger offers maps to a code and back to itself.
void TestQuadrixDataStatus::rateMenuRoundTrip()
{
    struct Fw { int type, major, minor; QList<int> menu; };
    const Fw rows[] = {
        {36, 3, 50, {0, 1, 2, 3, 4, 5, 6, 7}},
        {36, 4, 1, {0, 1, 2, 3, 4, 5, 6, 9}},
        {36, 4, 5, {0, 1, 2, 3, 4, 5, 8, 9}},
        {17, 3, 50, {0, 1, 2, 3, 5, 6, 7}},
    };
    for (const Fw& fw : rows) {
        QuadrixData d(false, 0);
        d.drumType = short(fw.type);
        d.firmwareVersion = short(fw.major);
        d.firmwareSmallVersion = short(fw.minor);
        QList<int> menu;
        // Indexes 0 to 9 are tried because 9 is the highest one a menu here offers.
        for (int i = 0; i < 10; ++i)
            if (d.isIncludedInRateMenu(i))
                menu << i;
        QCOMPARE(menu, fw.menu);
        // The round trip is asked only of the indexes on offer. On 4.05, for example, 6 and 7 are
        // missing from the menu because codes 6 and 7 stand for indexes 8 and 9 there.
        for (int i : menu)
            QCOMPARE(d.fixedRate(d.fixedRateDecrease(i)), i);
    }
}

void TestQuadrixDataStatus::rateNameFromInterval()
{
    QuadrixData d(false, 0);
    // An interval need not match a rate exactly: 0.1024 s is taken as the 0.1 s of 10/Sec. In the
    // last case, 0.5 s lies between the 0.1 s of 10/Sec and the 1 s of 1/Sec and gets the slower
    // name.
    QCOMPARE(d.getRateNameFromDT(0.1024), QString("10/Sec"));
    QCOMPARE(d.getRateNameFromDT(0), QString("Manual"));
    QCOMPARE(d.getRateNameFromDT(0.5), QString("1/Sec"));
}

// The ext1, ext2 and extTemp columns are positions in the resulting list, counted from 0, with -1
// for a sensor that is not there.
void TestQuadrixDataStatus::sensorList_data()
{
    QTest::addColumn<QVector<int>>("channels");
    QTest::addColumn<int>("extByte");
    QTest::addColumn<QVector<int>>("list");
    QTest::addColumn<int>("ext1");
    QTest::addColumn<int>("ext2");
    QTest::addColumn<int>("extTemp");
    QTest::addColumn<bool>("photogate");

    // In this row and the next the byte's two halves name the sockets' sensors. The upper half of
    // 0xC0 is 12 and puts 112 in place of the generic 32. In the next row the lower half of 0x07
    // is 7 and puts 107 in place of 39.
    QTest::newRow("photogate (0xC0) in socket 1 at position 4")
        << QVector<int>{1, 2, 4, 5, 32} << 0xC0 << QVector<int>{1, 2, 4, 5, 112} << 4 << -1 << -1 << true;
    QTest::newRow("sensor 107 (0x07) in socket 2")
        << QVector<int>{1, 2, 4, 5, 21, 39} << 0x07 << QVector<int>{1, 2, 4, 5, 21, 107} << -1 << 5 << -1 << false;
    // The socket positions are recorded even when nothing is plugged in, so a later event can
    // re-type the right entry.
    QTest::newRow("empty sockets keep their generic IDs")
        << QVector<int>{32, 39} << 0 << QVector<int>{32, 39} << 0 << 1 << -1 << false;
    // The positions refer to the list without its gaps: 13 is channel 3 but ends at position 2,
    // and socket 1 is channel 5 but ends at position 3.
    QTest::newRow("an empty channel is skipped and later sensors move up")
        << QVector<int>{1, 0, 2, 13, 0, 32} << 0 << QVector<int>{1, 2, 13, 32} << 3 << -1 << 2 << false;
    QTest::newRow("external temperature NTC is found too")
        << QVector<int>{19, 12} << 0 << QVector<int>{19, 12} << -1 << -1 << 0 << false;
    // Equal IDs are kept as separate sensors, and sixteen is as many as a 16-bit sensor mask can
    // address.
    QTest::newRow("sixteen channels") << QVector<int>(16, 2) << 0 << QVector<int>(16, 2) << -1 << -1 << -1 << false;
}

void TestQuadrixDataStatus::sensorList()
{
    QFETCH(QVector<int>, channels);
    QFETCH(int, extByte);
    QFETCH(QVector<int>, list);
    QFETCH(int, ext1);
    QFETCH(int, ext2);
    QFETCH(int, extTemp);
    QFETCH(bool, photogate);

    QuadrixData d(false, 0);
    // The signal is emitted from inside the handler, so the spy has to exist before the frame is
    // fed.
    QSignalSpy needType(&d, &QuadrixData::needLoggerType);
    feed(d, &QuadrixData::handleSensID, sensorIDFrame(channels, extByte));
    QCOMPARE(ids(d), list);
    QCOMPARE(d.extIndex1, ext1);
    QCOMPARE(d.extIndex2, ext2);
    QCOMPARE(d.extTempIndex, extTemp);
    QCOMPARE(d.hasPhotogate, photogate);
    // After the list alone the type is 0, meaning not known yet. The needLoggerType signal is the
    // request for the status that will supply it.
    QCOMPARE(d.drumType, short(0));
    QVERIFY(d.sensIDsReceived);
    QCOMPARE(needType.size(), 1);
}

void TestQuadrixDataStatus::russianBarometerIsKpa()
{
    Common::locale = "ru_RU";
    QuadrixData d(false, 0);
    feed(d, &QuadrixData::handleSensID, sensorIDFrame({4, 2}));
    // The locale goes back before the comparison because a failing QCOMPARE returns at once and
    // would leave ru_RU to the tests that follow. The ID is already settled by then, since it is
    // chosen while the frame is handled.
    Common::locale = "en_GB";
    QCOMPARE(ids(d), (QVector<int>{SENSOR_BAROMETER_KPA, 2}));
}

// A logger back after a lost link sends its sensor list again: the sensor objects,
// which an open experiment holds, stay and go on taking the logger's values. Another
// list makes new ones and moves the list count on.
void TestQuadrixDataStatus::sameSensorListAgainKeepsItsSensors()
{
    QuadrixData d(false, 0);
    Status st;
    st.ext1 = 107;
    identify(d, {2, 21, 32, 39}, st);
    const QVector<Sensor*> before = d.getSensors();
    const int generation = d.sensorListGeneration();
    QCOMPARE(ids(d), (QVector<int>{2, 21, 107, 337}));

    // This clears the recognised and list-received flags, as a lost link does, but leaves the
    // sensor objects alone. The next list can therefore be compared with the one already held.
    d.setLoggerRecognized(false);
    QSignalSpy typeAsked(&d, &QuadrixData::needLoggerType);
    identify(d, {2, 21, 32, 39}, st);
    QCOMPARE(typeAsked.size(), 1);
    QVERIFY(d.isLoggerRecognized());
    // The vectors hold pointers, so equality here means the very same objects and not just equal
    // IDs.
    QCOMPARE(d.getSensors(), before);
    QCOMPARE(d.sensorListGeneration(), generation);
    QCOMPARE(ids(d), (QVector<int>{2, 21, 107, 337}));
    // Mask 0x0003 selects positions 0 and 1. The raw 7000 becomes 7.0 for sensor 2, and it is read
    // through the old pointer to show that a holder of the object still receives values.
    feed(d, &QuadrixData::handleOnline, liveFrame(0x0003, 0, {7000, 250}));
    QCOMPARE(before.at(0)->lastValue.at(0), 7.0);

    identify(d, {2, 27, 32, 39}, st);
    QCOMPARE(ids(d), (QVector<int>{2, 27, 107, 337}));
    // One changed ID, 21 to 27, replaces even the sensor whose ID stayed 2. Just the address of
    // the old object is compared here, and it is not read through.
    QVERIFY(d.getSensors().at(0) != before.at(0));
    QCOMPARE(d.sensorListGeneration(), generation + 1);
}

// The check byte of a sensor list is only logged: a whole list is used, so a logger
// that sends it wrong is still identified. A list cut short is dropped.
void TestQuadrixDataStatus::sensorIDFrameWithBadCheckByteIsUsed()
{
    WiredListener cut;
    QSignalSpy cutNeedType(&cut.data, &QuadrixData::needLoggerType);
    // Before any frame arrives the object already holds a placeholder list, so an ignored frame
    // shows as an unchanged list and not as an empty one.
    const QVector<int> before = ids(cut.data);
    const QByteArray list = sensorIDFrame({1, 2, 32});
    // These bytes go through the listener, unlike most tests here, because dealing with an
    // incomplete frame is its work. The whole status behind the 12 bytes gives it something to
    // read after the cut.
    cut.feed(list.left(12) + statusFrame());
    QCOMPARE(ids(cut.data), before);
    QVERIFY(!cut.data.sensIDsReceived);
    QCOMPARE(cutNeedType.size(), 0);               // so the probe asks again

    WiredListener bad;
    QSignalSpy needType(&bad.data, &QuadrixData::needLoggerType);
    bad.feed(corrupted(list));
    QCOMPARE(needType.size(), 0);                  // nothing follows it: taken once the line is quiet
    QTRY_COMPARE(needType.size(), 1);
    QCOMPARE(ids(bad.data), (QVector<int>{1, 2, 32}));
    QVERIFY(bad.data.sensIDsReceived);
    QCOMPARE(bad.data.drumType, short(0));
    bad.feed(statusFrame());
    QVERIFY(bad.data.isLoggerRecognized());
}

void TestQuadrixDataStatus::handshake()
{
    // The slot number 3 comes back as the first argument of communicationEstablished, which is how
    // a receiver tells several loggers apart.
    QuadrixData d(false, 3);
    QCOMPARE(ids(d), (QVector<int>{1, 2, 4, 21, 5, 6, 7, 12, 19, 14, 31})); // the placeholder list
    QSignalSpy established(&d, &QuadrixData::communicationEstablished);
    QSignalSpy typeChanged(&d, &QuadrixData::loggerTypeChanged);
    QSignalSpy status(&d, &QuadrixData::statusReceived);

    feed(d, &QuadrixData::handleSensID, sensorIDFrame({2, 21}));
    QVERIFY(!d.isLoggerRecognized());
    feed(d, &QuadrixData::handleStatus, statusFrame());
    QVERIFY(d.isLoggerRecognized());
    QCOMPARE(established.size(), 1);
    QCOMPARE(established.at(0).at(0).toInt(), 3);
    QCOMPARE(typeChanged.size(), 1);        // type 0 after the sensor list, 36 now
    QCOMPARE(d.drumType, short(36));
    // A repeated status still emits statusReceived, but the signals for a new connection and a new
    // type stay at one. They mark changes, not frames.
    feed(d, &QuadrixData::handleStatus, statusFrame());
    QCOMPARE(established.size(), 1);
    QCOMPARE(typeChanged.size(), 1);
    QCOMPARE(status.size(), 2);

    d.setLoggerRecognized(false);
    QVERIFY(!d.recognized);
    QVERIFY(!d.sensIDsReceived);
}

void TestQuadrixDataStatus::statusFields()
{
    QuadrixData d(false, 0);
    QVector<int> sixteen(16);
    // The two halves of the list have different IDs, so the active bits reach sensors of both
    // kinds.
    for (int i = 0; i < 16; ++i)
        sixteen[i] = i < 8 ? 2 : 21;
    Status st;
    st.fwMajor = 4;
    st.fwMinor = 3;
    st.mode = 1;
    st.nExp = 4;
    // 0x8005 is bits 15, 2 and 0. The top bit is also the sign bit of a short, so a mask handled
    // as a signed number could lose or misread position 15.
    st.mask = 0x8005;
    st.rateCode = 6;
    st.samples = 3;
    st.trigType = 2;
    st.trigSens = 3;
    // The negative level and range minimum must keep their sign through the two wire bytes, while
    // 255 for the range sensor must not turn into -1.
    st.trigLevel = -5;
    st.rangeSens = 255;
    st.rangeMin = -300;
    // 0x1B is binary 11011: bits 0, 1, 3 and 4 are set and bit 2 is clear, which is why Bluetooth
    // is the one setting expected to be off.
    st.flags = 0x1B;
    st.language = 2;
    st.clock = QDateTime(QDate(2023, 11, 30), QTime(23, 59, 58), Qt::UTC);
    identify(d, sixteen, st);

    QCOMPARE(d.firmwareVersion, short(4));
    QCOMPARE(d.firmwareSmallVersion, short(3));
    QCOMPARE(d.mode, 1);
    QVERIFY(!d.isIdle());
    QCOMPARE(d.nExp, short(4));
    QCOMPARE(d.rate, short(8));              // code 6 on firmware 4.03
    QVERIFY(d.isFastRate());
    QCOMPARE(d.samples, short(3));
    QCOMPARE(d.trigType, short(2));
    QCOMPARE(d.trigSens, short(3));
    QCOMPARE(d.trigLevel, short(-5));
    QCOMPARE(d.rangeSens, short(255));
    QCOMPARE(d.rangeMin, short(-300));
    QVERIFY(d.confSound && d.confFarenheit && !d.confBTEnabled && d.confGPSEnabled && d.confHPA);
    QCOMPARE(d.confLanguage, 2);
    QCOMPARE(d.clock, st.clock);
    // QDateTime equality compares moments, so the line above would also pass for the same instant
    // held in local time. The time specification needs its own check.
    QCOMPARE(d.clock.timeSpec(), Qt::UTC);
    QCOMPARE(d.activePositions, (QVector<int>{0, 2, 15}));  // bit 15 is a position like any other
    // The cast is needed because QCOMPARE wants the same type on both sides, and the plain literal
    // is an int.
    QCOMPARE(d.activeSensorMask(), (unsigned short)0x8005);
    QVERIFY(d.getSensors().at(15)->active);
}

// A corrupt status frame must not re-type sockets, change the rate or recognise the logger.
void TestQuadrixDataStatus::statusWithBadCheckByteChangesNothing()
{
    QuadrixData d(false, 0);
    feed(d, &QuadrixData::handleSensID, sensorIDFrame({2, 32}));
    QSignalSpy status(&d, &QuadrixData::statusReceived);
    QSignalSpy established(&d, &QuadrixData::communicationEstablished);
    QSignalSpy accepted(&d, &QuadrixData::commandAccepted);
    // The values differ from what the object starts with, so any field taken from the damaged
    // frame would show: the rate would move from 2 to 5, and socket 1 from 32 to 101.
    Status st;
    st.event = 17;
    st.rateCode = 5;
    st.flags = 0x1F;
    st.ext1 = 101;
    feed(d, &QuadrixData::handleStatus, corrupted(statusFrame(st)));
    QVERIFY(!d.isLoggerRecognized());
    QCOMPARE(d.rate, short(2));
    QVERIFY(!d.confSound && !d.confHPA);
    QVERIFY(!d.clock.isValid());
    QCOMPARE(ids(d), (QVector<int>{2, 32}));
    QCOMPARE(status.size() + established.size() + accepted.size(), 0);

    // The same content with a correct check byte takes effect, which proves that the check byte
    // alone held the first frame back.
    feed(d, &QuadrixData::handleStatus, statusFrame(st));
    QCOMPARE(d.rate, short(5));
    QCOMPARE(ids(d), (QVector<int>{2, 101}));
    QCOMPARE(accepted.size(), 1);
}

void TestQuadrixDataStatus::samplesLabelFollowsType()
{
    QuadrixData d(false, 0);
    Status st;
    st.type = 240;
    identify(d, {2}, st);
    QCOMPARE(d.SamplesNames.at(3), QString("3000"));
    // The type changes by a status without a new sensor list, so the label has to be renewed
    // whenever the type does and not just at identification.
    st.type = 35;
    feed(d, &QuadrixData::handleStatus, statusFrame(st));
    QCOMPARE(d.SamplesNames.at(3), QString("10000"));
}

void TestQuadrixDataStatus::events_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<QStringList>("emitted");
    QTest::newRow("0 user change") << 0 << QStringList{};
    QTest::newRow("16 mode") << 16 << QStringList{"mode"};
    QTest::newRow("17 setup accepted") << 17 << QStringList{"accepted 2"};
    QTest::newRow("34 run started") << 34 << QStringList{};
    QTest::newRow("35 battery") << 35 << QStringList{"terminated 2"};
    QTest::newRow("36 memory") << 36 << QStringList{"terminated 3"};
    QTest::newRow("37 no sensors") << 37 << QStringList{"terminated 5"};
    QTest::newRow("51 user stop") << 51 << QStringList{"stopped false", "accepted 4"};
    QTest::newRow("145 junior strings") << 145 << QStringList{"jostel", "calibration 1"};
    QTest::newRow("221 configuration accepted") << 221 << QStringList{"accepted 17"};
    // The result number is the event less 223, so events 224 to 228 report 1 to 5.
    for (int e = 224; e <= 228; ++e)
        QTest::addRow("%d calibration", e) << e << QStringList{QString("calibration %1").arg(e - 223)};
    QTest::newRow("99 unknown") << 99 << QStringList{};
}

void TestQuadrixDataStatus::events()
{
    QFETCH(int, event);
    QFETCH(QStringList, emitted);
    QuadrixData d(false, 5);
    // Identification comes before the connections, so the signals of its own status frame do not
    // get into the recorded list.
    identify(d, {2});
    QStringList seen;
    connect(&d, &QuadrixData::loggerMode, [&] { seen << "mode"; });
    connect(&d, &QuadrixData::commandAccepted, [&](int i, commandType c) {
        // A failing QCOMPARE returns from the lambda alone. Nothing is then added to the list, so
        // the comparison at the end fails as well.
        QCOMPARE(i, 5);
        seen << QString("accepted %1").arg(int(c));
    });
    // runTerminated has two overloads, one with a reason number and one with a flag, so the
    // pointer to the signal must be chosen by its argument types. The lists compared at the end
    // also hold the order: event 51 reports the stop before the accepted command.
    connect(&d, QOverload<int, int>::of(&QuadrixData::runTerminated),
            [&](int, int reason) { seen << QString("terminated %1").arg(reason); });
    connect(&d, QOverload<int, bool>::of(&QuadrixData::runTerminated),
            [&](int, bool user) { seen << QString("stopped %1").arg(user ? "true" : "false"); });
    connect(&d, &QuadrixData::gotJostelString, [&] { seen << "jostel"; });
    connect(&d, &QuadrixData::calibrationResult, [&](int r) { seen << QString("calibration %1").arg(r); });
    feed(d, &QuadrixData::handleStatus, statusFrame(event));
    QCOMPARE(seen, emitted);
}

void TestQuadrixDataStatus::configAcceptedEmptiesTableOnlyWithExperiments()
{
    for (int nExp : {3, 0}) {
        QuadrixData d(false, 0);
        identify(d, {2});
        // Puts one entry into the table first, so that an emptied table can be told from one that
        // was never filled.
        feed(d, &QuadrixData::handleInfoPacket, infoFrame(1, 1, 2, 10, QDateTime::currentDateTimeUtc()));
        QCOMPARE(d.expList.size(), 1);
        Status st;
        st.event = 221;
        st.nExp = nExp;
        feed(d, &QuadrixData::handleStatus, statusFrame(st));
        QCOMPARE(d.expList.size(), nExp ? 0 : 1);
    }
}

void TestQuadrixDataStatus::wireIndexesKeptInRange_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("rateCode");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("trigType");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("samplesIndex");
    QTest::addColumn<int>("trigIndex");
    // An out-of-range rate or samples index is held at the highest valid one: 8 maps to 10 and is
    // kept at 9, and 200 on old firmware at 7. A trigger type has no nearest neighbour with a like
    // meaning, so an unknown one falls to 0.
    QTest::newRow("new firmware: code 8 maps to 10, kept at 9") << 4 << 8 << 4 << 2 << 9 << 4 << 2;
    QTest::newRow("old firmware: code 200 kept at 7") << 3 << 200 << 1 << 0 << 7 << 1 << 0;
    QTest::newRow("samples index 9 kept at 4") << 4 << 2 << 9 << 0 << 2 << 4 << 0;
    QTest::newRow("unknown trigger type reads as not active") << 4 << 2 << 1 << 7 << 2 << 1 << 0;
}

void TestQuadrixDataStatus::wireIndexesKeptInRange()
{
    QFETCH(int, major);
    QFETCH(int, rateCode);
    QFETCH(int, samples);
    QFETCH(int, trigType);
    QuadrixData d(false, 0);
    Status st;
    st.fwMajor = major;
    st.rateCode = rateCode;
    st.samples = samples;
    st.trigType = trigType;
    identify(d, {2}, st);
    QTEST(int(d.rate), "rate");
    QTEST(int(d.samples), "samplesIndex");
    QTEST(int(d.trigType), "trigIndex");
    // The names the dialogs show are there.
    QVERIFY(!d.RateNames.value(d.rate).isEmpty());
    // value() gives an empty string for an index that has no entry, so the check fails plainly
    // where at() could stop the program.
    QVERIFY(!d.SamplesNames.value(d.samples).isEmpty());
    QVERIFY(!d.TrigTypeNames.value(d.trigType).isEmpty());
}

void TestQuadrixDataStatus::temperatureWarningOncePerDifference()
{
    // The user's unit is Celsius (no setting stored); a logger with flag bit 1 shows Fahrenheit.
    QuadrixData a(false, 0), b(false, 1);
    Status celsius, fahrenheit;
    fahrenheit.flags = 0x06;
    identify(a, {2}, celsius); // same unit: the shared flag is clear
    QSignalSpy wa(&a, &QuadrixData::temperatureChangeWarning);
    QSignalSpy wb(&b, &QuadrixData::temperatureChangeWarning);
    // Logger a changes to Fahrenheit and warns. Logger b then shows the same difference and stays
    // silent, because the flag that says the user was warned is shared between the objects.
    identify(a, {2}, fahrenheit);
    identify(b, {2}, fahrenheit);
    feed(a, &QuadrixData::handleStatus, statusFrame(fahrenheit));
    QCOMPARE(wa.size(), 1);
    QCOMPARE(wa.at(0).at(0).toInt(), 0);
    QCOMPARE(wb.size(), 0);
    // A status in the user's own unit clears the shared flag, so the next difference warns again,
    // this time from b.
    feed(b, &QuadrixData::handleStatus, statusFrame(celsius));
    feed(b, &QuadrixData::handleStatus, statusFrame(fahrenheit));
    QCOMPARE(wb.size(), 1);
}

void TestQuadrixDataStatus::externalSensors()
{
    QuadrixData d(false, 0);
    identify(d, {2, 32, 39});
    // The pointer is kept to show below that a new sensor in the socket changes this object
    // instead of replacing it.
    Sensor* socket1 = d.getSensors().at(1);

    // The event re-types the same object, so experiment data holding it follows.
    QSignalSpy status(&d, &QuadrixData::statusReceived);
    feed(d, &QuadrixData::handleExtEvent, extEventFrame(112, 106));
    QCOMPARE(ids(d), (QVector<int>{2, 112, 106}));
    QCOMPARE(d.getSensors().at(1), socket1);
    QCOMPARE(socket1->name, Sensor(112).name);
    QVERIFY(d.hasPhotogate && d.hasPhotogateCompatibleSensor);
    QCOMPARE(d.getExtSensID1(), 112);
    QCOMPARE(status.size(), 1);
    // Zeros in an event bring back the generic 32 and 39, whereas code 0 given to replaceSensor as
    // 299 makes the socket 337.
    feed(d, &QuadrixData::handleExtEvent, extEventFrame(0, 0));
    QCOMPARE(ids(d), (QVector<int>{2, 32, 39}));
    QVERIFY(!d.hasPhotogate);

    d.replaceSensor(true, 299); // the logger's code 0
    QCOMPARE(ids(d).at(1), 337);
    d.replaceSensor(true, 5);   // no external sensor: nothing
    QCOMPARE(ids(d).at(1), 337);

    // The status names the sockets' sensors by code, except at the end of a download.
    Status st;
    // A code can be a plain ID, as 107 is, or a number to which 299 is added: 28 gives 327. Event
    // 70 leaves the sockets untouched, and the same codes are applied once the event is 16.
    st.ext1 = 107;
    st.ext2 = 28;              // Vernier 327 (pH)
    st.event = 70;
    feed(d, &QuadrixData::handleStatus, statusFrame(st));
    QCOMPARE(ids(d), (QVector<int>{2, 337, 39}));
    st.event = 16;
    feed(d, &QuadrixData::handleStatus, statusFrame(st));
    QCOMPARE(ids(d), (QVector<int>{2, 107, 327}));

    // -1 leaves a socket as it is and 0 empties it. The emptied socket shows its generic 39 in the
    // list, but getExtSensID2 reports 0 for it.
    d.handleOrvantaSensors(-1, 0);
    QCOMPARE(ids(d), (QVector<int>{2, 107, 39}));
    QCOMPARE(d.getExtSensID2(), 0);
}

// The event's check byte is only logged: a whole event naming sockets' sensors re-types
// the sockets; one cut short, or naming no socket's sensor, changes nothing.
void TestQuadrixDataStatus::externalSensorEventWithBadCheckByteIsUsed()
{
    WiredListener wired;
    wired.identify(sensorIDFrame({2, 32, 39}), statusFrame());
    QSignalSpy status(&wired.data, &QuadrixData::statusReceived);
    const QByteArray live = liveFrame(0x0001, 1, {7000});
    const QVector<int> before = ids(wired.data);

    // 13 is no socket's sensor, so the event is ignored although its length is right. With the
    // check byte merely logged, the IDs are what decides whether an event is believed.
    wired.feed(corrupted(extEventFrame(13, 0)) + live);
    wired.feed(extEventFrame(107, 0).left(5) + live);
    QCOMPARE(ids(wired.data), before);
    QCOMPARE(status.size(), 0);

    wired.feed(corrupted(extEventFrame(107, 112)) + live);
    QCOMPARE(ids(wired.data), (QVector<int>{2, 107, 112}));
    QVERIFY(wired.data.hasPhotogate);
    QCOMPARE(status.size(), 1);
}

void TestQuadrixDataStatus::oldFirmwareExternalTemperature()
{
    QuadrixData d(false, 0);
    Status st;
    st.fwMajor = 2;
    st.fwMinor = 9;
    st.language = 2;
    // On 2.09 the status language decides which of the two external-temperature IDs is used: 2
    // turns 13 into 19, and 0 turns it back.
    identify(d, {12, 13}, st);
    QCOMPARE(ids(d), (QVector<int>{12, 19}));
    st.language = 0;
    feed(d, &QuadrixData::handleStatus, statusFrame(st));
    QCOMPARE(ids(d), (QVector<int>{12, 13}));
    // Major and minor are compared as separate numbers, so 2.10 is newer than 2.09. Language 2 no
    // longer changes the ID there.
    st.fwMinor = 10; // 2.10 re-types the probe itself
    st.language = 2;
    feed(d, &QuadrixData::handleStatus, statusFrame(st));
    QCOMPARE(ids(d), (QVector<int>{12, 13}));
}

void TestQuadrixDataStatus::forceLoggerStatus_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QVector<int>>("active");
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("storedRate");
    // The active sensors follow from the rate after it is brought into 1 to 5: rate 9 is kept at 5
    // and activates 0, 2 and 4, while rate 0 is kept at 1 and activates sensor 1.
    QTest::newRow("18 bytes, rate 5: sensors 0, 2, 4") << 18 << 5 << QVector<int>{0, 2, 4} << 300 << 5;
    QTest::newRow("18 bytes, rate 3: sensor 1") << 18 << 3 << QVector<int>{1} << 300 << 3;
    QTest::newRow("16 bytes carry no gain: 285") << 16 << 2 << QVector<int>{1} << 285 << 2;
    QTest::newRow("rate 0 is no rate: kept at 1") << 18 << 0 << QVector<int>{1} << 300 << 1;
    QTest::newRow("rate 9 is kept at 5") << 18 << 9 << QVector<int>{0, 2, 4} << 300 << 5;
}

void TestQuadrixDataStatus::forceLoggerStatus()
{
    QFETCH(int, length);
    QFETCH(int, rate);
    QFETCH(QVector<int>, active);
    QFETCH(int, gain);
    QFETCH(int, storedRate);

    QuadrixData d(false, 2);
    // The earlier list has a socket at position 1. The force logger's status must replace those
    // sensors and set extIndex1 back to -1, or it would point at one of the force sensors.
    feed(d, &QuadrixData::handleSensID, sensorIDFrame({2, 32})); // a logger answered before
    QSignalSpy established(&d, &QuadrixData::communicationEstablished);
    QSignalSpy recognised(&d, &QuadrixData::recognizedIvr);
    QSignalSpy status(&d, &QuadrixData::statusReceived);
    IvrStatus st;
    st.length = length;
    st.rate = rate;
    st.mode = 3;
    feed(d, &QuadrixData::handleIvrStatus, ivrStatusFrame(st));

    QVERIFY(d.isIvr());
    QCOMPARE(d.drumType, short(LOGGER_IVRANE));
    QCOMPARE(ids(d), (QVector<int>{250, 251, 252, 253, 254}));
    QCOMPARE(d.activePositions, active);
    QCOMPARE(d.Ivr_rate, short(storedRate));
    QVERIFY(d.IvrRates.value(d.Ivr_rate) > 0);
    QCOMPARE(d.Ivr_samples, short(100));
    QCOMPARE(d.Ivr_HardwareVersion, short(12));
    QCOMPARE(d.Ivr_SoftwareVersion, short(21));
    QVERIFY(d.isIdle()); // mode 3 counts as idle
    QCOMPARE(d.extIndex1, -1);
    QCOMPARE(established.size(), 1);
    QCOMPARE(recognised.size(), 1);
    QCOMPARE(status.size(), 1);
    const QVector<Sensor*> s = d.getSensors();
    QCOMPARE(s.at(0)->forceOffset, 10);
    QCOMPARE(s.at(1)->forceOffset, -20);
    // Sensor 0 gets a tenth of the gain and sensor 1 the whole of it: 300 gives 30 and 300, and
    // the default of 285 gives 28.5 and 285.
    QCOMPARE(s.at(0)->forceGain, float(gain) * 0.1f);
    QCOMPARE(s.at(1)->forceGain, float(gain));

    feed(d, &QuadrixData::handleIvrStatus, ivrStatusFrame(st));
    QCOMPARE(recognised.size(), 1);
    QCOMPARE(status.size(), 2);
}

void TestQuadrixDataStatus::forceStatusWithBadCheckByteIsDropped()
{
    QuadrixData d(false, 0);
    QSignalSpy recognised(&d, &QuadrixData::recognizedIvr);
    feed(d, &QuadrixData::handleIvrStatus, corrupted(ivrStatusFrame(IvrStatus())));
    QVERIFY(!d.isIvr());
    // This is the type the object is built with, so a dropped frame leaves it standing.
    QCOMPARE(d.drumType, short(LOGGER_BREVO_DEMO));
    QCOMPARE(recognised.size(), 0);
}

void TestQuadrixDataStatus::lookups()
{
    QuadrixData d(false, 0);
    feed(d, &QuadrixData::handleSensID, sensorIDFrame({2, 7, 19, 14}));
    // k receives the part of a compound sensor that matched, counted from 0. It is 0 for a sensor
    // with a single value.
    int k = -1;
    QCOMPARE(d.getSensByID(13, &k), d.getSensors().at(2)); // the two external-temperature IDs are one
    QCOMPARE(k, 0);
    QCOMPARE(d.getSensByID(9, &k), d.getSensors().at(1));  // GPS longitude
    QCOMPARE(k, 1);
    QCOMPARE(d.getSensByID(17, &k), d.getSensors().at(3)); // colorimeter blue
    QCOMPARE(k, 2);
    QCOMPARE(d.getSensByID(7, &k), nullptr);              // a compound sensor is found by its parts
    // Unlike getSensByID, this search is exact: 13 is not found although its twin 19 is in the
    // list.
    QCOMPARE(d.getIndexByID(19), 2);
    QCOMPARE(d.getIndexByID(13), -1);
    const Sensor* gps = d.getSensors().at(1);
    QCOMPARE(d.getSensByName(gps->virtualSensorsNames.at(2), &k), gps);
    QCOMPARE(k, 2);
    QCOMPARE(d.getSensByName(d.getSensors().at(0)->name, &k), d.getSensors().at(0));
    QCOMPARE(k, 0);

    // The sensors are passed in reverse, yet the positions come out ascending, in the order of the
    // list.
    d.setActiveSensors({d.getSensors().at(3), d.getSensors().at(0)});
    QCOMPARE(d.activePositions, (QVector<int>{0, 3}));
    d.rate = 4;
    d.samples = 2;
    d.keepLastRunParameters();
    // Positions 0 and 3 give the mask 1 + 8 = 9.
    QCOMPARE(d.lastRunMask, short(0x0009));
    // The size follows the mask passed in, not the two active sensors. Bits 0 to 3 add 2 bytes for
    // sensor 2, 12 for the GPS, 2 for the temperature and 6 for the colorimeter, 22 in all.
    QCOMPARE(d.bytesPerSample(0x000F), 2 + 12 + 2 + 6);
}

// The main function made here creates a QCoreApplication without any GUI, which is enough for the
// event processing that QTRY_COMPARE relies on.
QTEST_GUILESS_MAIN(TestQuadrixDataStatus)
#include "tst_quadrixdata_status.moc"
