// Live data: logger live frames decoded by their own mask, snapshots, self-test
// bytes, and the force logger's 12-bit snapshot and live frames.

#include "common.h"
#include "linkframes.h"
#include "quadrixdata.h"
#include "sensor.h"
#include "wiredlistener.h"

#include <QtTest>

#include <algorithm>

using namespace LinkFrames;

namespace {

using Handler = void (QuadrixData::*)(unsigned char*, int);

// Taking f by value gives the handler a writable buffer of its own: data() detaches from the
// caller's copy, so one const frame can be fed several times unchanged.
void feed(QuadrixData& d, Handler h, QByteArray f)
{
    (d.*h)(reinterpret_cast<unsigned char*>(f.data()), f.size());
}

// v picks one value of a sensor that delivers several, such as the colorimeter's three; plain
// sensors use index 0.
double value(const QuadrixData& d, int position, int v = 0)
{
    return d.getSensors().at(position)->lastValue.at(v);
}

// Expected values come from a fresh Sensor's own conversion, so the tests using this check that
// the right word reached the right sensor, not the conversion formula.
double conv(int id, int raw)
{
    return Sensor(id).convert(WORD(raw));
}

// A force logger recognised at `rate` with gain 300 and offsets 10, -20.
void forceLogger(QuadrixData& d, int rate)
{
    IvrStatus st;
    st.rate = rate;
    feed(d, &QuadrixData::handleIvrStatus, ivrStatusFrame(st));
}

// The value the force logger's frames give for one reading at position p.
double forceValue(const QuadrixData& d, int p, int reading12)
{
    // From position 2 on the 12-bit reading sits in the upper bits of the word: 231 becomes 3696,
    // and the largest, 4095, becomes 65520, which still fits 16 bits. Positions 0 and 1 stay
    // unshifted. The conversion uses d's own sensors, so forceLogger() has to run first.
    const WORD w = WORD(p >= 2 ? reading12 << 4 : reading12);
    return d.getSensors().at(p)->convert(w);
}

} // namespace

class TestQuadrixDataLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LinkFrames::quietLinkTest();
    }
    void liveFrameZeroFixesActiveSensors();
    void liveFrameDecodedByItsOwnMask();
    void liveFrameNeverReadsPastItsLength();
    void liveFrameWithWideSensors();
    void snapshot();
    void selfTest();
    void forceSnapshot();
    void forceSlowFrames_data();
    void forceSlowFrames();
    void forceFastFrame();
    void forceFrameCounterRestartsAfterStop();
};

// The status announces three sensors (0x0007), but the frame with sample number 0 carries only
// 0x0005, so the active positions must shrink to 0 and 2, with the second word going to position
// 2.
void TestQuadrixDataLive::liveFrameZeroFixesActiveSensors()
{
    QuadrixData d(false, 4);
    feed(d, &QuadrixData::handleSensID, sensorIDFrame({2, 21, 27}));
    feed(d, &QuadrixData::handleStatus, statusFrame(16, 0x0007));
    QSignalSpy online(&d, &QuadrixData::onlineReceived);
    // Set by hand to a recognisable number, which must come back as the signal's fourth argument.
    d.samplesWaiting = 3;
    feed(d, &QuadrixData::handleOnline, liveFrame(0x0005, 0, {7000, 40000}));
    QCOMPARE(d.activePositions, (QVector<int>{0, 2}));
    QCOMPARE(value(d, 0), 7.0);
    QCOMPARE(value(d, 2), conv(27, 40000));
    QCOMPARE(online.size(), 1);
    // The first argument repeats the number given to the constructor, here 4.
    QCOMPARE(online.at(0).at(0).toInt(), 4);
    QCOMPARE(online.at(0).at(1).value<short>(), short(0));
    // These frames hold a single sample, read from the sensors' last values; the block argument is
    // filled for the force logger's frames.
    QVERIFY(online.at(0).at(2).value<QVector<QVector<double>>>().isEmpty());
    QCOMPARE(online.at(0).at(3).toInt(), 3);

    // The sample number is handed on as a signed 16-bit value.
    feed(d, &QuadrixData::handleOnline, liveFrame(0x0005, 40000, {7001, 40001}));
    QCOMPARE(online.at(1).at(1).value<short>(), short(40000 - 65536));
}

// The frame says which sensors it carries; only that was checked against its length.
void TestQuadrixDataLive::liveFrameDecodedByItsOwnMask()
{
    QuadrixData d(false, 0);
    feed(d, &QuadrixData::handleSensID, sensorIDFrame({2, 21, 27}));
    feed(d, &QuadrixData::handleStatus, statusFrame(16, 0x0005));
    feed(d, &QuadrixData::handleOnline, liveFrame(0x0005, 0, {7000, 40000}));
    feed(d, &QuadrixData::handleOnline, liveFrame(0x0002, 7, {555}));
    QCOMPARE(d.activePositions, (QVector<int>{0, 2})); // only sample 0 and the status change the active set
    // Mask 0x0002 sends the only word to position 1, although the active set leaves that out.
    // Decoding by the active set would have put 555 into position 0 as 0.555.
    QCOMPARE(value(d, 1), 55.5);
    QCOMPARE(value(d, 0), 7.0);
    QCOMPARE(value(d, 2), conv(27, 40000));
}

void TestQuadrixDataLive::liveFrameNeverReadsPastItsLength()
{
    QuadrixData d(false, 0);
    feed(d, &QuadrixData::handleSensID, sensorIDFrame({2, 21, 27}));
    feed(d, &QuadrixData::handleStatus, statusFrame(16, 0x0007));
    // Mask of three sensors, room for one: the rest keep their values.
    QByteArray f = liveFrame(0x0007, 3, {1234});
    feed(d, &QuadrixData::handleOnline, f);
    // Only the first word exists, so positions 1 and 2 must still show their initial 0.0 rather
    // than bytes from beyond the frame.
    QCOMPARE(value(d, 0), 1.234);
    QCOMPARE(value(d, 1), 0.0);
    QCOMPARE(value(d, 2), 0.0);
    // Bits beyond the sensor list are ignored.
    feed(d, &QuadrixData::handleOnline, liveFrame(0xFFF8, 4, {1, 2, 3}));
    // 0xFFF8 has the three lowest bits clear, so none of the listed sensors is named. Were the
    // words handed out regardless, position 0 would now read 0.001.
    QCOMPARE(value(d, 0), 1.234);
}

void TestQuadrixDataLive::liveFrameWithWideSensors()
{
    // Each sensor's data starts where the widths before it end: 12 + 6 + 2 bytes make ten words,
    // so the pH word is the tenth. Its 9.87 comes out only if both wide sensors are stepped over
    // correctly.
    QuadrixData d(false, 0);
    feed(d, &QuadrixData::handleSensID, sensorIDFrame({7, 14, 2}));   // GPS 12 bytes, colorimeter 6, pH 2
    feed(d, &QuadrixData::handleStatus, statusFrame(16, 0x0007));
    QVector<int> words;
    words << 0x20A0 << 0x0F4E << 0x2200 << 0x3000 << 0x0045 << 0x0064 // 32°, 30.5', N; 34° ... E; speed, angle
          << 500 << 600 << 700 << 9870;
    feed(d, &QuadrixData::handleOnline, liveFrame(0x0007, 1, words));
    QCOMPARE(value(d, 2), 9.87);
    // The third GPS value comes from the fifth word, 0x0045 = 69, read in tenths.
    QCOMPARE(value(d, 0, 2), 6.9);
    // The colorimeter is listed as id 14, but its first and third values are converted as ids 15
    // and 17.
    QCOMPARE(value(d, 1, 0), conv(15, 500));
    QCOMPARE(value(d, 1, 2), conv(17, 700));
}

// Snapshots come through the splitter, as in the program.
void TestQuadrixDataLive::snapshot()
{
    WiredListener wired;
    wired.identify(sensorIDFrame({2, 21, 27, 12}), statusFrame());
    const QuadrixData& d = wired.data;
    QSignalSpy snap(&d, &QuadrixData::newSnapReceived);
    wired.feed(snapshotFrame({7000, 250, 40000, 6000}));
    QCOMPARE(value(d, 0), 7.0);
    QCOMPARE(value(d, 1), 25.0);
    QCOMPARE(value(d, 2), conv(27, 40000));
    QCOMPARE(value(d, 3), conv(12, 6000));
    QCOMPARE(snap.size(), 1);

    // A length byte with room for two sensors: the others keep their values.
    wired.feed(snapshotFrame({8000, 300}));
    QCOMPARE(value(d, 0), 8.0);
    QCOMPARE(value(d, 1), 30.0);
    QCOMPARE(value(d, 2), conv(27, 40000));
    QCOMPARE(snap.size(), 2);

    // A wrong check byte is only logged: the values of a whole snapshot are used, once
    // the next frame starts after it, or nothing more comes.
    wired.feed(corrupted(snapshotFrame({9000, 310, 41000, 6100})) + statusFrame());
    QCOMPARE(snap.size(), 3);
    QCOMPARE(value(d, 0), 9.0);
    QCOMPARE(value(d, 2), conv(27, 41000));
    wired.feed(corrupted(snapshotFrame({9100, 320, 42000, 6200})));
    // Checked before the event loop can run: with no frame following, the snapshot must still be
    // held back. The QTRY_COMPARE below then processes events until it is released.
    QCOMPARE(snap.size(), 3);
    QTRY_COMPARE(snap.size(), 4);
    QCOMPARE(value(d, 0), 9.1);
    QCOMPARE(value(d, 3), conv(12, 6200));
    QCOMPARE(snap.size(), 4);
}

// The payload must arrive whole and in order, including its first and last bytes, 0x1F and 0xFE.
void TestQuadrixDataLive::selfTest()
{
    QuadrixData d(false, 0);
    QSignalSpy test(&d, &QuadrixData::testDataReceived);
    feed(d, &QuadrixData::handleTestData, testDataFrame(hex("1F 01 02 03 04 05 06 FE")));
    QCOMPARE(test.size(), 1);
    const auto bytes = test.at(0).at(0).value<QVector<unsigned char>>();
    QCOMPARE(bytes, (QVector<unsigned char>{0x1F, 1, 2, 3, 4, 5, 6, 0xFE}));
}

void TestQuadrixDataLive::forceSnapshot()
{
    QuadrixData d(false, 0);
    forceLogger(d, 2);
    QSignalSpy snap(&d, &QuadrixData::newSnapReceived);
    const QVector<Sensor*> s = d.getSensors();

    // Acceleration X below 0.9 g: force values as converted.
    feed(d, &QuadrixData::handleIvrFetch, ivrFetchFrame({300, 600, 100, 200, 300}));
    QCOMPARE(value(d, 0), qMin(forceValue(d, 0, 300), s.at(0)->max));
    QCOMPARE(value(d, 1), forceValue(d, 1, 600));
    QCOMPARE(value(d, 2), forceValue(d, 2, 100));
    // Makes sure that reading 100 really lies below the threshold, so the uncorrected case is the
    // one tested; the check on reading 231 below does the same for the corrected case.
    QVERIFY(value(d, 2) < 0.9);
    QCOMPARE(value(d, 4), forceValue(d, 4, 300));

    // Above 0.9 g both force channels gain 1.9, capped at their range.
    feed(d, &QuadrixData::handleIvrFetch, ivrFetchFrame({300, 4000, 231, 0, 0}));
    QVERIFY(value(d, 2) > 0.9);
    QCOMPARE(value(d, 0), std::min(forceValue(d, 0, 300) + 1.9, s.at(0)->max));
    QCOMPARE(value(d, 1), std::min(forceValue(d, 1, 4000) + 1.9, s.at(1)->max));
    QCOMPARE(snap.size(), 2);
}

// Each row pairs a sample count and rate with the positions expected in the block; the row names
// give the frame type meant.
void TestQuadrixDataLive::forceSlowFrames_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QVector<int>>("positions");
    QTest::newRow("0xF0: one sample, force 5 N only") << 1 << 2 << QVector<int>{1};
    QTest::newRow("0xF1: four samples of five values") << 4 << 2 << QVector<int>{0, 1, 2, 3, 4};
    QTest::newRow("0xF2: ten samples, sensors 0, 2, 4") << 10 << 5 << QVector<int>{0, 2, 4};
}

void TestQuadrixDataLive::forceSlowFrames()
{
    QFETCH(int, samples);
    QFETCH(int, rate);
    QFETCH(QVector<int>, positions);
    QuadrixData d(false, 1);
    forceLogger(d, rate);
    unsigned short mask = 0;
    for (int p : positions)
        mask |= 1u << p;
    // The mask has one bit per position: {0, 2, 4} gives 1 + 4 + 16 = 0x15. It selects which
    // values the block may contain.
    d.setActiveByMask(mask);

    QVector<QVector<int>> readings;
    // Position 2 alternates between 100 and 240, so even samples stay below 0.9 and odd ones
    // exceed it. A correction carried over from a neighbouring sample would therefore show up. For
    // k = 3 the readings are 211, 2033, 240, 4092 and 2051.
    for (int k = 0; k < samples; ++k)
        readings << QVector<int>{100 + 37 * k, 2000 + 11 * k, (k % 2) ? 240 : 100, 4095 - k, 2048 + k};
    QSignalSpy online(&d, &QuadrixData::onlineReceived);
    feed(d, &QuadrixData::handleIvrOnlineSlow, ivrSlowFrame(readings));
    // However many samples the frame holds, it yields one signal, with one inner vector per
    // sample.
    QCOMPARE(online.size(), 1);
    const auto block = online.at(0).at(2).value<QVector<QVector<double>>>();
    QCOMPARE(block.size(), samples);
    const QVector<Sensor*> s = d.getSensors();
    for (int k = 0; k < samples; ++k) {
        // All five values are worked out even when few are active, because position 2 decides the
        // correction of positions 0 and 1. In the row with only position 1 active it is never
        // reported itself.
        double v[5];
        for (int p = 0; p < 5; ++p)
            v[p] = forceValue(d, p, readings[k][p]);
        if (v[2] >= 0.9) {
            v[0] = std::min(v[0] + 1.9, s.at(0)->max);
            v[1] = std::min(v[1] + 1.9, s.at(1)->max);
        }
        QVector<double> expected;
        for (int p : positions)
            expected << v[p];
        QCOMPARE(block.at(k), expected);
    }
}

// Fast samples hold three readings, the second belonging to position 2. Every third sample has 10
// there and the others 240, so 17 of the 50 stay uncorrected. Only position 0 is active, yet the
// acceleration must still be taken into account.
void TestQuadrixDataLive::forceFastFrame()
{
    QuadrixData d(false, 0);
    forceLogger(d, 5);
    d.setActiveByMask(0x0001);
    QVector<QVector<int>> readings;
    for (int k = 0; k < 50; ++k)
        readings << QVector<int>{4 * k + 50, k % 3 ? 240 : 10, 3000 - k};
    QSignalSpy online(&d, &QuadrixData::onlineReceived);
    feed(d, &QuadrixData::handleIvrOnlineFast, ivrFastFrame(readings));
    const auto block = online.at(0).at(2).value<QVector<QVector<double>>>();
    QCOMPARE(block.size(), 50);
    const Sensor* f50 = d.getSensors().at(0);
    for (int k = 0; k < 50; ++k) {
        double v0 = forceValue(d, 0, readings[k][0]);
        if (forceValue(d, 2, readings[k][1]) >= 0.9)
            v0 = std::min(v0 + 1.9, f50->max);
        QCOMPARE(block.at(k), QVector<double>{v0});
    }
}

// The same frame is fed three times, so the sample numbers 0, 1, 0 can only come from the
// receiver's own count. The stop status between the second and third ends the run and sets that
// count back.
void TestQuadrixDataLive::forceFrameCounterRestartsAfterStop()
{
    QuadrixData d(false, 0);
    forceLogger(d, 2);
    QSignalSpy online(&d, &QuadrixData::onlineReceived);
    const QByteArray f = ivrSlowFrame({{1, 2, 3, 4, 5}});
    feed(d, &QuadrixData::handleIvrOnlineSlow, f);
    feed(d, &QuadrixData::handleIvrOnlineSlow, f);
    IvrStatus stop;
    stop.event = 51;
    QSignalSpy terminated(&d, SIGNAL(runTerminated(int, bool)));
    feed(d, &QuadrixData::handleIvrStatus, ivrStatusFrame(stop));
    QCOMPARE(terminated.size(), 1);
    feed(d, &QuadrixData::handleIvrOnlineSlow, f);
    QCOMPARE(online.size(), 3);
    QCOMPARE(online.at(0).at(1).value<short>(), short(0));
    QCOMPARE(online.at(1).at(1).value<short>(), short(1));
    QCOMPARE(online.at(2).at(1).value<short>(), short(0));
}

// A main without a GUI is enough, and it still provides the application object and event loop that
// the waiting check in snapshot() relies on.
QTEST_GUILESS_MAIN(TestQuadrixDataLive)
#include "tst_quadrixdata_live.moc"
