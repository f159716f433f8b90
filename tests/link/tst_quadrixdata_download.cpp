// Stored experiments: the experiment table, the packet download with its requests
// made again, the readers of the downloaded samples, and bootloader replies. Frames
// go in as bytes through the program's own splitter, as from a logger.

#include "common.h"
#include "linkframes.h"
#include "quadrixdata.h"
#include "sensor.h"
#include "wiredlistener.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace LinkFrames;

namespace {

using Handler = void (QuadrixData::*)(unsigned char*, int);

// A frame handed to one handler alone, for the handlers' own guards.
void feed(QuadrixData& d, Handler h, QByteArray f)
{
    (d.*h)(reinterpret_cast<unsigned char*>(f.data()), f.size());
}

// Logger type 36, sensors pH, sound, voltage, ext 1, ext 2; three experiments stored.
struct Logger : WiredListener
{
    Status st;

    explicit Logger(int index = 0, int fwMajor = 4, int fwMinor = 5) : WiredListener(index)
    {
        st.fwMajor = fwMajor;
        st.fwMinor = fwMinor;
        st.nExp = 3;
        identify(sensorIDFrame({2, 21, 27, 32, 39}), statusFrame(st));
    }

    // The status that announces the experiment table (three entries follow).
    void tableComes()
    {
        Status table = st;
        table.event = 69;
        feed(statusFrame(table));
    }
};

// Sample n of a pH/sound/voltage experiment: three words.
QVector<int> sampleWords(int n)
{
    return {(n * 7) % 14000, (n * 3) % 1000, 30000 + n % 5000};
}

QByteArray sampleBytes(int nSamples, bool manual = false)
{
    QByteArray b;
    for (int n = 0; n < nSamples; ++n) {
        if (manual)
            b += QByteArray::fromHex("AABBCCDDEEFF"); // the time stamp of a manual sample
        for (int w : sampleWords(n)) {
            b.append(char(w >> 8));
            b.append(char(w & 0xFF));
        }
    }
    return b;
}

struct Download
{
    Logger logger;
    QuadrixData& d = logger.data;
    QSignalSpy next{&d, &QuadrixData::needNextPacket};
    QSignalSpy again{&d, &QuadrixData::needPacketAgain};
    QSignalSpy stop{&d, &QuadrixData::stopTransmission};
    QSignalSpy done{&d, &QuadrixData::donePacket};
    QSignalSpy complete{&d, &QuadrixData::downloadComplete};
    QSignalSpy accepted{&d, &QuadrixData::commandAccepted};
    QString requests; // R a resend, N the next packet, in the order asked

    explicit Download(int index = 0) : logger(index)
    {
        QObject::connect(&d, &QuadrixData::needPacketAgain, [this] { requests += 'R'; });
        QObject::connect(&d, &QuadrixData::needNextPacket, [this] { requests += 'N'; });
    }
    // The download command going out: the slot link tells the logger state.
    void request() { d.downloadRequested(); }
    void begin() { logger.feed(statusFrame(68, 0x0007)); }
    void end() { logger.feed(statusFrame(70, 0x0007)); }
    void packet(const QByteArray& p) { logger.feed(p); }
};

} // namespace

class TestQuadrixDataDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LinkFrames::quietLinkTest();
    }
    void experimentTable();
    void experimentTableRate_data();
    void experimentTableRate();
    void experimentTableFaults_data();
    void experimentTableFaults();
    void damagedEntryOutsideATableStopsNothing();
    void experimentTableLengthMustFitType();
    void downloadOfEightPackets();
    void downloadThatFitsPacketZero();
    void outOfOrderPacketIsAskedForAgain();
    void damagedPacketIsAskedForAgain_data();
    void damagedPacketIsAskedForAgain();
    void resendOfThePacketTakenAsksForTheNext();
    void requestsTakeTurnsWhileNothingComes_data();
    void requestsTakeTurnsWhileNothingComes();
    void everyPacketInWithoutItsEnd_data();
    void everyPacketInWithoutItsEnd();
    void downloadGivenUpAfterFiveSecondsWithoutAPacket_data();
    void downloadGivenUpAfterFiveSecondsWithoutAPacket();
    void manualRateCountsTheTimeStamps();
    void packetsAndEndOnlyInsideADownload();
    void packetZeroStartsADownloadWithoutItsStart_data();
    void packetZeroStartsADownloadWithoutItsStart();
    void downloadGivenUpBeforeItStartsAsksNothing();
    void packetZeroWithExternalSensors();
    void shortBufferGivesWholeSamplesOnly();
    void bootloaderReplies();
};

void TestQuadrixDataDownload::experimentTable()
{
    Logger logger;
    QuadrixData& d = logger.data;
    const QDateTime t1(QDate(2021, 6, 7), QTime(8, 9, 10), Qt::UTC);
    logger.tableComes();
    logger.feed(infoFrame(1, 0x0005, 3, 500, t1) + infoFrame(2, 0x0018, 2, 30000, t1, true, 107, 0));
    QCOMPARE(d.expList.size(), 2);
    const expInfo* e1 = d.expList.at(0);
    const QVector<Sensor*> s = d.getSensors();
    QCOMPARE(e1->expNum, 1);
    QCOMPARE(e1->sensNames, s.at(0)->name + ", " + s.at(2)->name);
    QCOMPARE(e1->iconNames, (QStringList{s.at(0)->iconNameColor, s.at(2)->iconNameColor}));
    QCOMPARE(e1->samples, 500);
    QCOMPARE(e1->rate, QString("10/Sec"));
    QCOMPARE(e1->datetime, t1);
    QCOMPARE(e1->datetime.timeSpec(), Qt::LocalTime);
    QCOMPARE(e1->extSensID1, 0);
    const expInfo* e2 = d.expList.at(1);
    QCOMPARE(e2->samples, 30000);
    QCOMPARE(e2->extSensID1, 107);
    QCOMPARE(e2->extSensID2, 299);  // code 0
    QCOMPARE(e2->iconNames, (QStringList{Sensor::zantiIconForID(107), Sensor::zantiIconForID(299)}));

    // A new table replaces the list; records already handed out stay valid.
    QVector<expInfo*> kept = d.expList;
    Status table;
    table.event = 69;
    table.nExp = 0;
    logger.feed(statusFrame(table)); // nothing stored: the list stays
    QCOMPARE(d.expList.size(), 2);
    table.nExp = 1;
    logger.feed(statusFrame(table));
    QCOMPARE(d.expList.size(), 0);
    QCOMPARE(kept.at(1)->samples, 30000);
}

void TestQuadrixDataDownload::experimentTableRate_data()
{
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("major");
    QTest::addColumn<QString>("name");
    QTest::newRow("firmware 4.05: code 8 maps to 10 and is kept at 9") << 5 << 4 << "100000/Sec";
    QTest::newRow("firmware 3.50: code 8 is 25000/Sec") << 50 << 3 << "25000/Sec";
}

void TestQuadrixDataDownload::experimentTableRate()
{
    QFETCH(int, minor);
    QFETCH(int, major);
    QFETCH(QString, name);
    Logger logger(0, major, minor);
    logger.tableComes();
    logger.feed(infoFrame(1, 1, 8, 10, QDateTime::currentDateTimeUtc()));
    QCOMPARE(logger.data.expList.at(0)->rate, name);
    QVERIFY(logger.data.rate >= 0 && logger.data.rate < logger.data.Rates.size());
}

void TestQuadrixDataDownload::experimentTableFaults_data()
{
    const QDateTime t = QDateTime::currentDateTimeUtc();
    const QByteArray e1 = infoFrame(1, 1, 2, 10, t), e2 = infoFrame(2, 1, 2, 10, t), e3 = infoFrame(3, 1, 2, 10, t);
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<int>("stops");
    QTest::newRow("entries 1, 2, 4: entry 4 empties the list") << e1 + e2 + infoFrame(4, 1, 2, 10, t) << 1;
    QTest::newRow("the last entry with a wrong check byte empties the list") << e1 + e2 + corrupted(e3) << 1;
    QTest::newRow("the last entry cut short empties the list") << e1 + e2 + e3.left(9) << 1;
    QTest::newRow("entry 2 with a wrong check byte, then entry 3 out of order")
        << e1 + corrupted(e2) + e3 << 2;
}

// A bad entry empties the list and tells the logger to stop sending.
void TestQuadrixDataDownload::experimentTableFaults()
{
    QFETCH(QByteArray, entries);
    QFETCH(int, stops);
    Logger logger;
    QSignalSpy stop(&logger.data, &QuadrixData::stopTransmission);
    logger.tableComes();
    logger.feed(entries);
    if (entries.size() % 16 != 0)
        logger.feed(statusFrame()); // what comes next shows that the cut entry ended early
    QCOMPARE(logger.data.expList.size(), 0);
    QCOMPARE(stop.size(), stops);
}

// A frame read as an experiment-table entry while no table is coming (a download's
// frame whose type byte was hit, say) is dropped; the download goes on.
void TestQuadrixDataDownload::damagedEntryOutsideATableStopsNothing()
{
    Download dl;
    dl.logger.tableComes();
    dl.logger.feed(infoFrame(1, 1, 2, 10, QDateTime::currentDateTimeUtc()));
    dl.begin();
    const QVector<QByteArray> packets = dataPackets(sampleBytes(300), 0x0007, 2, 300);
    dl.packet(packets[0]);
    dl.packet(corrupted(infoFrame(2, 1, 2, 10, QDateTime::currentDateTimeUtc())));
    dl.packet(packets[1] + packets[2]);
    dl.end();
    QCOMPARE(dl.stop.size(), 0);
    QCOMPARE(dl.complete.at(0), (QVariantList{0, true}));
    QCOMPARE(dl.d.expList.size(), 1);
}

// A frame whose length does not fit its type is dropped whole, even with a good
// check byte: the short external-sensor frame has no bytes 16 and 17 to read. (The
// splitter never hands on such a frame; the handler keeps its own guard.)
void TestQuadrixDataDownload::experimentTableLengthMustFitType()
{
    Logger logger;
    QuadrixData& d = logger.data;
    QSignalSpy stop(&d, &QuadrixData::stopTransmission);
    const QDateTime t = QDateTime::currentDateTimeUtc();
    const QByteArray ext = infoFrame(1, 1, 2, 10, t, true, 107, 0);
    const QByteArray plain = infoFrame(1, 1, 2, 10, t);
    feed(d, &QuadrixData::handleInfoPacket, sealed(ext.left(16)));
    feed(d, &QuadrixData::handleInfoPacket, sealed(plain + QByteArray(2, '\0')));
    QCOMPARE(d.expList.size(), 0);
    QCOMPARE(stop.size(), 0);
    logger.feed(ext); // the list still takes entry 1
    QCOMPARE(d.expList.size(), 1);
    QCOMPARE(d.expList.at(0)->extSensID1, 107);
}

void TestQuadrixDataDownload::downloadOfEightPackets()
{
    Download dl(6);
    dl.begin();
    QCOMPARE(dl.done.at(0), (QVariantList{0, 1}));
    QCOMPARE(dl.next.size(), 1);

    // 1000 samples of 6 bytes: ceil((6000 - 749) / 760) + 1 = 8 packets.
    const QVector<QByteArray> packets = dataPackets(sampleBytes(1000), 0x0007, 2, 1000);
    QCOMPARE(packets.size(), 8);
    for (const QByteArray& p : packets)
        dl.packet(p);
    QCOMPARE(dl.d.getExpectedPackets(), 8);
    QCOMPARE(dl.done.last(), (QVariantList{8, 8}));
    QCOMPARE(dl.next.size(), 9);
    dl.end();
    QCOMPARE(dl.complete.size(), 1);
    QCOMPARE(dl.complete.at(0), (QVariantList{6, true}));
    QCOMPARE(dl.accepted.last().at(1).value<commandType>(), CMD_DOWNLOAD_STORED_DATA);

    const QuadrixData& d = dl.d;
    QCOMPARE(d.actRate, short(2));
    QCOMPARE(d.actSamp, short(1000));
    QCOMPARE(d.getBufferNSamp(), 1000);
    QCOMPARE(d.countChannels(), 3);
    const auto columns = dl.d.getSamplesVector();
    QCOMPARE(columns.size(), 3);
    for (int n : {0, 1, 499, 999}) {
        const QVector<int> w = sampleWords(n);
        QCOMPARE(columns.at(0).at(n), w[0] / 1000.0);
        QCOMPARE(columns.at(1).at(n), w[1] / 10.0);
        QCOMPARE(columns.at(2).at(n), Sensor(27).convert(WORD(w[2])));
    }
    QCOMPARE(d.lastRunMask, short(0x0007));
}

void TestQuadrixDataDownload::downloadThatFitsPacketZero()
{
    Download dl;
    dl.begin();
    QByteArray samples;
    for (int n = 0; n < 100; ++n)
        samples += QByteArray::fromHex("1B58"); // pH 7.000
    dl.packet(dataPackets(samples, 0x0001, 2, 100).first());
    QCOMPARE(dl.d.getExpectedPackets(), 1);
    // The request after the packet brings the end of the download.
    dl.end();
    QCOMPARE(dl.complete.at(0).at(1).toBool(), true);
    const auto columns = dl.d.getSamplesVector();
    QCOMPARE(columns.size(), 1);
    QCOMPARE(columns.at(0), QVector<double>(100, 7.0));
}

void TestQuadrixDataDownload::outOfOrderPacketIsAskedForAgain()
{
    Download dl;
    dl.begin();
    const QVector<QByteArray> packets = dataPackets(sampleBytes(1000), 0x0007, 2, 1000);
    dl.packet(packets[0]);
    dl.packet(packets[1]);
    const int asked = dl.next.size();
    dl.packet(packets[3]);                 // dropped
    QCOMPARE(dl.next.size(), asked);
    QCOMPARE(dl.again.size(), 0);
    QVERIFY(dl.again.wait(2000));          // the 400 ms timer asks for packet 2 again
    QCOMPARE(dl.done.last(), (QVariantList{2, 8}));
    for (int i = 2; i < 8; ++i)
        dl.packet(packets[i]);
    dl.end();
    QCOMPARE(dl.complete.at(0).at(1).toBool(), true);
    QCOMPARE(dl.d.getSamplesVector().at(2).size(), 1000);
}

void TestQuadrixDataDownload::damagedPacketIsAskedForAgain_data()
{
    QTest::addColumn<int>("damaged");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("cut");
    QTest::newRow("packet 0 with a wrong check byte") << 0 << 1 << false;
    QTest::newRow("packet 0 damaged three times: resent each time, never skipped") << 0 << 3 << false;
    QTest::newRow("packet 4 with a wrong check byte") << 4 << 1 << false;
    QTest::newRow("the last packet damaged twice") << 7 << 2 << false;
    QTest::newRow("packet 3 cut short, the resend follows it") << 3 << 1 << true;
}

// The logger has sent the packet: a resend brings it again, and the download goes on
// where it was, complete and exact.
void TestQuadrixDataDownload::damagedPacketIsAskedForAgain()
{
    QFETCH(int, damaged);
    QFETCH(int, times);
    QFETCH(bool, cut);
    Download dl;
    dl.begin();
    const QVector<QByteArray> packets = dataPackets(sampleBytes(1000), 0x0007, 2, 1000);
    for (int i = 0; i < 8; ++i) {
        if (i == damaged) {
            const int asked = dl.next.size();
            for (int k = 1; k <= times; ++k) {
                if (cut) {
                    // Known damaged when the next bytes fill it up: here, the packet sent again.
                    dl.packet(packets[i].left(500) + packets[i]);
                    QCOMPARE(dl.again.size(), k);
                    QCOMPARE(dl.next.size(), asked + 1);
                    QCOMPARE(dl.done.last(), (QVariantList{i + 1, 8}));
                    continue;
                }
                dl.packet(corrupted(packets[i]));
                QCOMPARE(dl.again.size(), k);  // at once, not a timer period later
                QCOMPARE(dl.next.size(), asked);
            }
            if (cut)
                continue;
        }
        dl.packet(packets[i]);
    }
    dl.end();
    QCOMPARE(dl.complete.size(), 1);
    QCOMPARE(dl.complete.at(0).at(1).toBool(), true);
    QCOMPARE(dl.again.size(), times);
    const auto columns = dl.d.getSamplesVector();
    for (int n = 0; n < 1000; ++n)
        QCOMPARE(columns.at(1).at(n), sampleWords(n)[1] / 10.0);
}

// A request for the next packet that never reached the logger: the resend brings the
// packet taken last, and the next one is asked for afresh. A late repeat that no
// resend asked for is only dropped.
void TestQuadrixDataDownload::resendOfThePacketTakenAsksForTheNext()
{
    Download dl;
    dl.begin();
    const QVector<QByteArray> packets = dataPackets(sampleBytes(1000), 0x0007, 2, 1000);
    dl.packet(packets[0]);
    dl.packet(packets[1]);
    const int asked = dl.next.size();
    dl.packet(packets[1]);                 // a late repeat
    QCOMPARE(dl.next.size(), asked);
    QVERIFY(dl.again.wait(2000));
    dl.packet(packets[1]);                 // the resend's answer
    QCOMPARE(dl.next.size(), asked + 1);
    for (int i = 2; i < 8; ++i)
        dl.packet(packets[i]);
    dl.end();
    QCOMPARE(dl.complete.at(0).at(1).toBool(), true);
}

void TestQuadrixDataDownload::requestsTakeTurnsWhileNothingComes_data()
{
    QTest::addColumn<int>("taken"); // packets taken before nothing comes
    QTest::newRow("before packet 0") << 0;
    QTest::newRow("after packet 1") << 2;
}

// A request that brings nothing is followed by the other kind: a resend brings a packet
// the logger sent and lost, the request for the next packet one that a logger which
// ignores resends never sent. The packet that then comes is taken.
void TestQuadrixDataDownload::requestsTakeTurnsWhileNothingComes()
{
    QFETCH(int, taken);
    Download dl;
    dl.begin();
    const QVector<QByteArray> packets = dataPackets(sampleBytes(1000), 0x0007, 2, 1000);
    for (int i = 0; i < taken; ++i)
        dl.packet(packets[i]);
    QCOMPARE(dl.requests, QString(taken + 1, 'N'));
    QVERIFY(QTest::qWaitFor([&] { return dl.requests.size() >= taken + 4; }, 5000));
    QCOMPARE(dl.requests.mid(taken + 1, 3), QString("RNR"));
    for (int i = taken; i < 8; ++i)
        dl.packet(packets[i]);
    dl.end();
    QCOMPARE(dl.complete.at(0), (QVariantList{0, true}));
    QCOMPARE(dl.stop.size(), 0);
    const auto columns = dl.d.getSamplesVector();
    for (int n = 0; n < 1000; ++n)
        QCOMPARE(columns.at(2).at(n), Sensor(27).convert(WORD(sampleWords(n)[2])));
}

void TestQuadrixDataDownload::everyPacketInWithoutItsEnd_data()
{
    QTest::addColumn<bool>("damagedEnd");
    QTest::newRow("the status that ends the download does not come") << false;
    QTest::newRow("the status that ends the download comes damaged") << true;
}

// Every packet is in: the download is complete and exact although its end status is
// missing. The end is asked for once more first; a damaged end ends it at once.
void TestQuadrixDataDownload::everyPacketInWithoutItsEnd()
{
    QFETCH(bool, damagedEnd);
    Download dl;
    dl.begin();
    const QVector<QByteArray> packets = dataPackets(sampleBytes(1000), 0x0007, 2, 1000);
    QElapsedTimer clock;
    for (const QByteArray& p : packets) {
        clock.start();
        dl.packet(p);
    }
    QCOMPARE(dl.requests, QString(9, 'N'));
    if (damagedEnd) {
        dl.logger.feed(corrupted(statusFrame(70, 0x0007)));
        QCOMPARE(dl.complete.size(), 1);   // at once
        QCOMPARE(dl.requests, QString(9, 'N'));
    } else {
        QVERIFY(dl.complete.wait(3000));
        // Two request periods of 0.4 s: the end asked for once more, then taken as missing.
        QVERIFY(clock.elapsed() >= 790);
        QCOMPARE(dl.requests, QString(10, 'N'));
    }
    QCOMPARE(dl.complete.at(0), (QVariantList{0, true}));
    QCOMPARE(dl.accepted.last().at(1).value<commandType>(), CMD_DOWNLOAD_STORED_DATA);
    QCOMPARE(dl.stop.size(), 0);
    const auto columns = dl.d.getSamplesVector();
    for (int n = 0; n < 1000; ++n)
        QCOMPARE(columns.at(0).at(n), sampleWords(n)[0] / 1000.0);
    dl.end();                              // the end, late: not a second report
    QCOMPARE(dl.complete.size(), 1);
}

void TestQuadrixDataDownload::downloadGivenUpAfterFiveSecondsWithoutAPacket_data()
{
    QTest::addColumn<bool>("damagedComing");
    QTest::newRow("nothing comes after packet 1") << false;
    QTest::newRow("packet 2 keeps coming damaged") << true;
}

// No packet for 5 s, the link's stall limit: the download is given up, the logger told
// to stop sending, and the end reported as a failure. Damaged packets are no progress.
void TestQuadrixDataDownload::downloadGivenUpAfterFiveSecondsWithoutAPacket()
{
    QFETCH(bool, damagedComing);
    Download dl;
    dl.begin();
    const QVector<QByteArray> packets = dataPackets(sampleBytes(1000), 0x0007, 2, 1000);
    dl.packet(packets[0]);
    QElapsedTimer clock;
    clock.start();
    dl.packet(packets[1]);
    QTimer damaged;
    QObject::connect(&damaged, &QTimer::timeout, [&] { dl.packet(corrupted(packets[2])); });
    if (damagedComing)
        damaged.start(300);
    QVERIFY(dl.complete.wait(10000));
    const qint64 took = clock.elapsed();
    damaged.stop();
    QVERIFY2(took >= 5000 && took < 8000, qPrintable(QString::number(took)));
    QVERIFY(!dl.d.isDownloading());
    QCOMPARE(dl.stop.size(), 1);
    QCOMPARE(dl.complete.at(0), (QVariantList{0, false}));
    QCOMPARE(dl.accepted.last().at(1).value<commandType>(), CMD_DOWNLOAD_STORED_DATA);
    // Requests every 0.4 s at most: no more than 12 after the one for packet 2, taking turns
    // (a damaged packet is asked for again at once, by a resend).
    const QString after = dl.requests.mid(3);
    if (damagedComing) {
        QVERIFY(after.count('R') >= 10);
    } else {
        QVERIFY2(after.size() >= 2 && after.size() <= 12, qPrintable(after));
        QCOMPARE(after, QString("RNRNRNRNRNRN").left(after.size()));
    }
    // Nothing more is asked, and a late end is not a second report.
    const int asked = dl.requests.size();
    QVERIFY(!QTest::qWaitFor([&] { return dl.requests.size() > asked; }, 1000));
    dl.end();
    QCOMPARE(dl.complete.size(), 1);
}

// A manual-rate sample carries a 6-byte time stamp: the packet count and the
// reader must both use the real stride.
void TestQuadrixDataDownload::manualRateCountsTheTimeStamps()
{
    Download dl;

    // 3 samples of 2 bytes: the values sit at bytes 6-7, 14-15 and 22-23.
    dl.begin();
    QByteArray three = QByteArray::fromHex("000000000000" "03E8" "111111111111" "07D0" "222222222222" "0BB8");
    dl.packet(dataPackets(three, 0x0001, 0, 3).first());
    dl.end();
    QCOMPARE(dl.complete.last().at(1).toBool(), true);
    QCOMPARE(dl.d.getSamplesVector().at(0), (QVector<double>{1.0, 2.0, 3.0}));

    // 300 samples of 6 (+6) bytes need 5 packets, not the 3 that 6 bytes a sample would give.
    dl.begin();
    const QVector<QByteArray> packets = dataPackets(sampleBytes(300, true), 0x0007, 0, 300);
    QCOMPARE(packets.size(), 5);
    for (const QByteArray& p : packets)
        dl.packet(p);
    dl.end();
    QCOMPARE(dl.d.getExpectedPackets(), 5);
    QCOMPARE(dl.complete.last().at(1).toBool(), true);
    QCOMPARE(dl.d.getBufferNSamp(), 300);
    const auto columns = dl.d.getSamplesVector();
    for (int n : {0, 150, 299})
        QCOMPARE(columns.at(1).at(n), sampleWords(n)[1] / 10.0);
}

// A late duplicate end or packet must not complete a download twice.
void TestQuadrixDataDownload::packetsAndEndOnlyInsideADownload()
{
    Download dl;
    const QVector<QByteArray> packets = dataPackets(sampleBytes(100), 0x0007, 2, 100);
    dl.packet(packets[0]);                 // before event 68
    dl.end();
    QCOMPARE(dl.next.size(), 0);
    QCOMPARE(dl.complete.size(), 0);
    QCOMPARE(dl.accepted.size(), 0);
    QVERIFY(!dl.d.isDownloading());

    dl.begin();
    QVERIFY(dl.d.isDownloading());
    dl.packet(packets[0]);
    dl.end();
    dl.end();
    dl.packet(packets[0]);
    QCOMPARE(dl.complete.size(), 1);
    QCOMPARE(dl.accepted.size(), 1);
    QCOMPARE(dl.d.getBufferNSamp(), 100);
    QCOMPARE(dl.done.size(), 2);
}

void TestQuadrixDataDownload::packetZeroStartsADownloadWithoutItsStart_data()
{
    QTest::addColumn<QString>("start");
    QTest::newRow("the status that starts the download lost: packet 0 asked for a period later") << "lost";
    QTest::newRow("the status that starts the download damaged") << "damaged";
    QTest::newRow("the status comes after packet 0 was asked for: not asked twice") << "late";
    QTest::newRow("packet 0 comes at once without the status") << "packet 0";
}

// A download was asked for and its start status never came intact: packet 0 is asked
// for after one request period (0.4 s), and a good packet 0 starts the download, which
// ends complete and exact.
void TestQuadrixDataDownload::packetZeroStartsADownloadWithoutItsStart()
{
    QFETCH(QString, start);
    Download dl;
    const QVector<QByteArray> packets = dataPackets(sampleBytes(1000), 0x0007, 2, 1000);
    QElapsedTimer clock;
    clock.start();
    dl.request();
    if (start == "damaged")
        dl.packet(corrupted(statusFrame(68, 0x0007)));
    if (start != "packet 0") {
        QVERIFY(dl.next.wait(30000));
        QVERIFY2(clock.elapsed() >= 390, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(dl.requests, QString("N"));
        if (start == "late") {
            dl.begin();
            QCOMPARE(dl.requests, QString("N"));
        }
    }
    for (const QByteArray& p : packets)
        dl.packet(p);
    // One request for each packet and one for the end, each made once.
    QCOMPARE(dl.requests, QString(start == "packet 0" ? 8 : 9, 'N'));
    QCOMPARE(dl.done.last(), (QVariantList{8, 8}));
    dl.end();
    QCOMPARE(dl.complete.size(), 1);
    QCOMPARE(dl.complete.at(0), (QVariantList{0, true}));
    QCOMPARE(dl.accepted.last().at(1).value<commandType>(), CMD_DOWNLOAD_STORED_DATA);
    QCOMPARE(dl.d.getBufferNSamp(), 1000);
    const auto columns = dl.d.getSamplesVector();
    QCOMPARE(columns.size(), 3);
    for (int n = 0; n < 1000; ++n) {
        const QVector<int> w = sampleWords(n);
        QCOMPARE(columns.at(0).at(n), w[0] / 1000.0);
        QCOMPARE(columns.at(1).at(n), w[1] / 10.0);
        QCOMPARE(columns.at(2).at(n), Sensor(27).convert(WORD(w[2])));
    }
}

// The slot manager gave the download up before anything started it: nothing more is
// asked, and a packet 0 that comes late is dropped.
void TestQuadrixDataDownload::downloadGivenUpBeforeItStartsAsksNothing()
{
    Download dl;
    dl.request();
    dl.d.abandonDownload();
    QVERIFY(!QTest::qWaitFor([&] { return !dl.requests.isEmpty(); }, 1500));
    dl.packet(dataPackets(sampleBytes(100), 0x0007, 2, 100).first());
    QVERIFY(!dl.d.isDownloading());
    QCOMPARE(dl.done.size(), 0);
    QCOMPARE(dl.requests, QString());
}

void TestQuadrixDataDownload::packetZeroWithExternalSensors()
{
    Download dl;
    dl.begin();
    // Sockets hold 107 (temperature) and Vernier pH (code 28); the samples start at byte 19.
    QByteArray samples = QByteArray::fromHex("1388" "2710");
    dl.packet(dataPackets(samples, 0x0018, 2, 1, true, 107, 28).first());
    dl.end();
    QCOMPARE(dl.d.getSensors().at(3)->ID, 107);
    QCOMPARE(dl.d.getSensors().at(4)->ID, 327);
    const auto columns = dl.d.getSamplesVector();
    QCOMPARE(columns.size(), 2);
    QCOMPARE(columns.at(0).at(0), Sensor(107).convert(WORD(0x1388)));
    QCOMPARE(columns.at(1).at(0), Sensor(327).convert(WORD(0x2710)));
}

void TestQuadrixDataDownload::shortBufferGivesWholeSamplesOnly()
{
    Download dl;
    dl.begin();
    // 1000 samples announced, only the first packet (749 bytes = 124 whole samples and 5 bytes) arrives.
    dl.packet(dataPackets(sampleBytes(1000), 0x0007, 2, 1000).first());
    dl.end();
    QCOMPARE(dl.complete.last().at(1).toBool(), false);
    QCOMPARE(dl.d.getBufferNSamp(), 124);
    QCOMPARE(dl.d.getSamplesVector().at(0).size(), 124);
}

void TestQuadrixDataDownload::bootloaderReplies()
{
    QuadrixData d(false, 0);
    QSignalSpy mem(&d, &QuadrixData::gotBootloaderMem);
    QSignalSpy cs(&d, &QuadrixData::gotBootloaderCS);

    QByteArray page = hex("00 00 1F 80");
    for (int i = 0; i < 128; ++i)
        page.append(char(i));
    feed(d, &QuadrixData::handleProgMem, blFrame(0x23, 136, page));
    QCOMPARE(mem.last().at(0).toInt(), 8064);
    QCOMPARE(mem.last().at(1).toByteArray(), page.mid(4));
    feed(d, &QuadrixData::handleProgMem, corrupted(blFrame(0x23, 136, page)));
    QCOMPARE(mem.last(), (QVariantList{-1, QByteArray()}));

    QByteArray eeprom = hex("00 40") + QByteArray(16, '\x33');
    feed(d, &QuadrixData::handleEEPROM, blFrame(0x24, 22, eeprom));
    QCOMPARE(mem.last().at(0).toInt(), 64);
    QCOMPARE(mem.last().at(1).toByteArray(), QByteArray(16, '\x33'));
    feed(d, &QuadrixData::handleEEPROM, corrupted(blFrame(0x24, 22, eeprom)));
    QCOMPARE(mem.size(), 3); // a damaged EEPROM page gives no signal

    QByteArray sum = hex("4C 79 27 5A 00 01 02 03 77");
    feed(d, &QuadrixData::HandleBLCS, sum);
    QCOMPARE(cs.last(), (QVariantList{90, 66051}));
}

QTEST_GUILESS_MAIN(TestQuadrixDataDownload)
#include "tst_quadrixdata_download.moc"
