// Stored experiments: the experiment table, the packet download with its
// re-request timer, the readers of the downloaded samples, and bootloader replies.

#include "common.h"
#include "linkframes.h"
#include "quadrixdata.h"
#include "sensor.h"

#include <QtTest>

using namespace LinkFrames;

namespace {

using Handler = void (QuadrixData::*)(unsigned char*, int);

void feed(QuadrixData& d, Handler h, QByteArray f)
{
    (d.*h)(reinterpret_cast<unsigned char*>(f.data()), f.size());
}

// Logger type 36, firmware 4.05, sensors pH, sound, voltage, ext 1, ext 2.
void identify(QuadrixData& d, int fwMajor = 4, int fwMinor = 5)
{
    feed(d, &QuadrixData::handleSensID, sensorIDFrame({2, 21, 27, 32, 39}));
    Status st;
    st.fwMajor = fwMajor;
    st.fwMinor = fwMinor;
    st.nExp = 3;
    feed(d, &QuadrixData::handleStatus, statusFrame(st));
}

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
    QuadrixData& d;
    QSignalSpy next{&d, &QuadrixData::needNextPacket};
    QSignalSpy again{&d, &QuadrixData::needPacketAgain};
    QSignalSpy stop{&d, &QuadrixData::stopTransmission};
    QSignalSpy done{&d, &QuadrixData::donePacket};
    QSignalSpy complete{&d, &QuadrixData::downloadComplete};
    QSignalSpy accepted{&d, &QuadrixData::commandAccepted};

    explicit Download(QuadrixData& data) : d(data) {}
    void begin() { feed(d, &QuadrixData::handleStatus, statusFrame(68, 0x0007)); }
    void end() { feed(d, &QuadrixData::handleStatus, statusFrame(70, 0x0007)); }
    void packet(const QByteArray& p) { feed(d, &QuadrixData::handleDataPacket, p); }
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
    void experimentTableLengthMustFitType();
    void downloadOfEightPackets();
    void downloadThatFitsPacketZero();
    void outOfOrderPacketIsAskedForAgain();
    void damagedPacketIsAskedForAgain_data();
    void damagedPacketIsAskedForAgain();
    void resendOfThePacketTakenAsksForTheNext();
    void beforePacketZeroResendAndNextTakeTurns();
    void downloadGivenUpAfterBoundedRequests();
    void manualRateCountsTheTimeStamps();
    void packetsAndEndOnlyInsideADownload();
    void packetZeroWithExternalSensors();
    void shortBufferGivesWholeSamplesOnly();
    void bootloaderReplies();
};

void TestQuadrixDataDownload::experimentTable()
{
    QuadrixData d(false, 0);
    identify(d);
    const QDateTime t1(QDate(2021, 6, 7), QTime(8, 9, 10), Qt::UTC);
    feed(d, &QuadrixData::handleStatus, statusFrame(69));
    feed(d, &QuadrixData::handleInfoPacket, infoFrame(1, 0x0005, 3, 500, t1));
    feed(d, &QuadrixData::handleInfoPacket, infoFrame(2, 0x0018, 2, 30000, t1, true, 107, 0));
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
    feed(d, &QuadrixData::handleStatus, statusFrame(table)); // nothing stored: the list stays
    QCOMPARE(d.expList.size(), 2);
    table.nExp = 1;
    feed(d, &QuadrixData::handleStatus, statusFrame(table));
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
    QuadrixData d(false, 0);
    identify(d, major, minor);
    feed(d, &QuadrixData::handleInfoPacket, infoFrame(1, 1, 8, 10, QDateTime::currentDateTimeUtc()));
    QCOMPARE(d.expList.at(0)->rate, name);
    QVERIFY(d.rate >= 0 && d.rate < d.Rates.size());
}

void TestQuadrixDataDownload::experimentTableFaults_data()
{
    QTest::addColumn<bool>("corrupt");
    QTest::addColumn<int>("third");
    QTest::newRow("entries 1, 2, 4: entry 4 empties the list") << false << 4;
    QTest::newRow("entry 3 with a wrong check byte empties the list") << true << 3;
}

void TestQuadrixDataDownload::experimentTableFaults()
{
    QFETCH(bool, corrupt);
    QFETCH(int, third);
    QuadrixData d(false, 0);
    identify(d);
    QSignalSpy stop(&d, &QuadrixData::stopTransmission);
    const QDateTime t = QDateTime::currentDateTimeUtc();
    feed(d, &QuadrixData::handleInfoPacket, infoFrame(1, 1, 2, 10, t));
    feed(d, &QuadrixData::handleInfoPacket, infoFrame(2, 1, 2, 10, t));
    QByteArray f = infoFrame(third, 1, 2, 10, t);
    feed(d, &QuadrixData::handleInfoPacket, corrupt ? corrupted(f) : f);
    QCOMPARE(d.expList.size(), 0);
    QCOMPARE(stop.size(), 1);
}

// A frame whose length does not fit its type is dropped whole, even with a good
// check byte: the short external-sensor frame has no bytes 16 and 17 to read.
void TestQuadrixDataDownload::experimentTableLengthMustFitType()
{
    QuadrixData d(false, 0);
    identify(d);
    QSignalSpy stop(&d, &QuadrixData::stopTransmission);
    const QDateTime t = QDateTime::currentDateTimeUtc();
    const QByteArray ext = infoFrame(1, 1, 2, 10, t, true, 107, 0);
    const QByteArray plain = infoFrame(1, 1, 2, 10, t);
    feed(d, &QuadrixData::handleInfoPacket, sealed(ext.left(16)));
    feed(d, &QuadrixData::handleInfoPacket, sealed(plain + QByteArray(2, '\0')));
    QCOMPARE(d.expList.size(), 0);
    QCOMPARE(stop.size(), 0);
    feed(d, &QuadrixData::handleInfoPacket, ext); // the list still takes entry 1
    QCOMPARE(d.expList.size(), 1);
    QCOMPARE(d.expList.at(0)->extSensID1, 107);
}

void TestQuadrixDataDownload::downloadOfEightPackets()
{
    QuadrixData d(false, 6);
    identify(d);
    Download dl(d);
    dl.begin();
    QCOMPARE(dl.done.at(0), (QVariantList{0, 1}));
    QCOMPARE(dl.next.size(), 1);

    // 1000 samples of 6 bytes: ceil((6000 - 749) / 760) + 1 = 8 packets.
    const QVector<QByteArray> packets = dataPackets(sampleBytes(1000), 0x0007, 2, 1000);
    QCOMPARE(packets.size(), 8);
    for (const QByteArray& p : packets)
        dl.packet(p);
    QCOMPARE(d.getExpectedPackets(), 8);
    QCOMPARE(dl.done.last(), (QVariantList{8, 8}));
    QCOMPARE(dl.next.size(), 9);
    dl.end();
    QCOMPARE(dl.complete.size(), 1);
    QCOMPARE(dl.complete.at(0), (QVariantList{6, true}));
    QCOMPARE(dl.accepted.last().at(1).value<commandType>(), CMD_DOWNLOAD_STORED_DATA);

    QCOMPARE(d.actRate, short(2));
    QCOMPARE(d.actSamp, short(1000));
    QCOMPARE(d.getBufferNSamp(), 1000);
    QCOMPARE(d.countChannels(), 3);
    const auto columns = d.getSamplesVector();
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
    QuadrixData d(false, 0);
    identify(d);
    Download dl(d);
    dl.begin();
    QByteArray samples;
    for (int n = 0; n < 100; ++n)
        samples += QByteArray::fromHex("1B58"); // pH 7.000
    dl.packet(dataPackets(samples, 0x0001, 2, 100).first());
    QCOMPARE(d.getExpectedPackets(), 1);
    // The timer still runs: the next request brings the end of the download.
    QVERIFY(dl.next.wait(2000));
    dl.end();
    QCOMPARE(dl.complete.at(0).at(1).toBool(), true);
    const auto columns = d.getSamplesVector();
    QCOMPARE(columns.size(), 1);
    QCOMPARE(columns.at(0), QVector<double>(100, 7.0));
}

void TestQuadrixDataDownload::outOfOrderPacketIsAskedForAgain()
{
    QuadrixData d(false, 0);
    identify(d);
    Download dl(d);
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
    QCOMPARE(d.getSamplesVector().at(2).size(), 1000);
}

void TestQuadrixDataDownload::damagedPacketIsAskedForAgain_data()
{
    QTest::addColumn<int>("damaged");
    QTest::addColumn<int>("times");
    QTest::newRow("packet 0 with a wrong check byte") << 0 << 1;
    QTest::newRow("packet 0 damaged three times: resent each time, never skipped") << 0 << 3;
    QTest::newRow("packet 4 with a wrong check byte") << 4 << 1;
    QTest::newRow("the last packet damaged twice") << 7 << 2;
}

// The logger has sent the packet: a resend brings it again, and the download goes on
// where it was, complete and exact.
void TestQuadrixDataDownload::damagedPacketIsAskedForAgain()
{
    QFETCH(int, damaged);
    QFETCH(int, times);
    QuadrixData d(false, 0);
    identify(d);
    Download dl(d);
    dl.begin();
    const QVector<QByteArray> packets = dataPackets(sampleBytes(1000), 0x0007, 2, 1000);
    for (int i = 0; i < 8; ++i) {
        if (i == damaged) {
            const int asked = dl.next.size();
            for (int k = 1; k <= times; ++k) {
                dl.packet(corrupted(packets[i]));
                QCOMPARE(dl.again.size(), k);  // at once, not a timer period later
                QCOMPARE(dl.next.size(), asked);
            }
        }
        dl.packet(packets[i]);
    }
    dl.end();
    QCOMPARE(dl.complete.size(), 1);
    QCOMPARE(dl.complete.at(0).at(1).toBool(), true);
    QCOMPARE(dl.again.size(), times);
    const auto columns = d.getSamplesVector();
    for (int n = 0; n < 1000; ++n)
        QCOMPARE(columns.at(1).at(n), sampleWords(n)[1] / 10.0);
}

// A request for the next packet that never reached the logger: the resend brings the
// packet taken last, and the next one is asked for afresh. A late repeat that no
// resend asked for is only dropped.
void TestQuadrixDataDownload::resendOfThePacketTakenAsksForTheNext()
{
    QuadrixData d(false, 0);
    identify(d);
    Download dl(d);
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

void TestQuadrixDataDownload::beforePacketZeroResendAndNextTakeTurns()
{
    QuadrixData d(false, 0);
    identify(d);
    Download dl(d);
    dl.begin();
    QCOMPARE(dl.next.size(), 1);           // the request of event 68
    QVERIFY(dl.again.wait(2000));          // the logger may have sent packet 0 damaged
    QCOMPARE(dl.next.size(), 1);
    QVERIFY(dl.next.wait(2000));           // or never got the request
    QCOMPARE(dl.again.size(), 1);
    dl.packet(dataPackets(sampleBytes(10), 0x0007, 2, 10).first());
    dl.end();
    QCOMPARE(dl.complete.at(0).at(1).toBool(), true);
}

// A packet that never comes intact: after the bounded requests the download is given
// up, the logger is told to stop sending, and the end is reported as a failure.
void TestQuadrixDataDownload::downloadGivenUpAfterBoundedRequests()
{
    QuadrixData d(false, 0);
    identify(d);
    Download dl(d);
    dl.begin();
    const QVector<QByteArray> packets = dataPackets(sampleBytes(1000), 0x0007, 2, 1000);
    dl.packet(packets[0]);
    dl.packet(packets[1]);
    for (int k = 0; k < QuadrixData::MAX_PACKET_REQUESTS; ++k)
        dl.packet(corrupted(packets[2]));
    QCOMPARE(dl.again.size(), QuadrixData::MAX_PACKET_REQUESTS);
    QVERIFY(d.isDownloading());
    QCOMPARE(dl.complete.size(), 0);
    dl.packet(corrupted(packets[2]));
    QVERIFY(!d.isDownloading());
    QCOMPARE(dl.again.size(), QuadrixData::MAX_PACKET_REQUESTS);
    QCOMPARE(dl.stop.size(), 1);
    QCOMPARE(dl.complete.size(), 1);
    QCOMPARE(dl.complete.at(0), (QVariantList{0, false}));
    QCOMPARE(dl.accepted.last().at(1).value<commandType>(), CMD_DOWNLOAD_STORED_DATA);
    // Nothing more is asked, and a late end is not a second report.
    QTest::qWait(500);
    QCOMPARE(dl.again.size(), QuadrixData::MAX_PACKET_REQUESTS);
    dl.end();
    QCOMPARE(dl.complete.size(), 1);
}

// A manual-rate sample carries a 6-byte time stamp: the packet count and the
// reader must both use the real stride.
void TestQuadrixDataDownload::manualRateCountsTheTimeStamps()
{
    QuadrixData d(false, 0);
    identify(d);
    Download dl(d);

    // 3 samples of 2 bytes: the values sit at bytes 6-7, 14-15 and 22-23.
    dl.begin();
    QByteArray three = QByteArray::fromHex("000000000000" "03E8" "111111111111" "07D0" "222222222222" "0BB8");
    dl.packet(dataPackets(three, 0x0001, 0, 3).first());
    dl.end();
    QCOMPARE(dl.complete.last().at(1).toBool(), true);
    QCOMPARE(d.getSamplesVector().at(0), (QVector<double>{1.0, 2.0, 3.0}));

    // 300 samples of 6 (+6) bytes need 5 packets, not the 3 that 6 bytes a sample would give.
    dl.begin();
    const QVector<QByteArray> packets = dataPackets(sampleBytes(300, true), 0x0007, 0, 300);
    QCOMPARE(packets.size(), 5);
    for (const QByteArray& p : packets)
        dl.packet(p);
    dl.end();
    QCOMPARE(d.getExpectedPackets(), 5);
    QCOMPARE(dl.complete.last().at(1).toBool(), true);
    QCOMPARE(d.getBufferNSamp(), 300);
    const auto columns = d.getSamplesVector();
    for (int n : {0, 150, 299})
        QCOMPARE(columns.at(1).at(n), sampleWords(n)[1] / 10.0);
}

// A late duplicate end or packet must not complete a download twice.
void TestQuadrixDataDownload::packetsAndEndOnlyInsideADownload()
{
    QuadrixData d(false, 0);
    identify(d);
    Download dl(d);
    const QVector<QByteArray> packets = dataPackets(sampleBytes(100), 0x0007, 2, 100);
    dl.packet(packets[0]);                 // before event 68
    dl.end();
    QCOMPARE(dl.next.size(), 0);
    QCOMPARE(dl.complete.size(), 0);
    QCOMPARE(dl.accepted.size(), 0);
    QVERIFY(!d.isDownloading());

    dl.begin();
    QVERIFY(d.isDownloading());
    dl.packet(packets[0]);
    dl.end();
    dl.end();
    dl.packet(packets[0]);
    QCOMPARE(dl.complete.size(), 1);
    QCOMPARE(dl.accepted.size(), 1);
    QCOMPARE(d.getBufferNSamp(), 100);
    QCOMPARE(dl.done.size(), 2);
}

void TestQuadrixDataDownload::packetZeroWithExternalSensors()
{
    QuadrixData d(false, 0);
    identify(d);
    Download dl(d);
    dl.begin();
    // Sockets hold 107 (temperature) and Vernier pH (code 28); the samples start at byte 19.
    QByteArray samples = QByteArray::fromHex("1388" "2710");
    dl.packet(dataPackets(samples, 0x0018, 2, 1, true, 107, 28).first());
    dl.end();
    QCOMPARE(d.getSensors().at(3)->ID, 107);
    QCOMPARE(d.getSensors().at(4)->ID, 327);
    const auto columns = d.getSamplesVector();
    QCOMPARE(columns.size(), 2);
    QCOMPARE(columns.at(0).at(0), Sensor(107).convert(WORD(0x1388)));
    QCOMPARE(columns.at(1).at(0), Sensor(327).convert(WORD(0x2710)));
}

void TestQuadrixDataDownload::shortBufferGivesWholeSamplesOnly()
{
    QuadrixData d(false, 0);
    identify(d);
    Download dl(d);
    dl.begin();
    // 1000 samples announced, only the first packet (749 bytes = 124 whole samples and 5 bytes) arrives.
    dl.packet(dataPackets(sampleBytes(1000), 0x0007, 2, 1000).first());
    dl.end();
    QCOMPARE(dl.complete.last().at(1).toBool(), false);
    QCOMPARE(d.getBufferNSamp(), 124);
    QCOMPARE(d.getSamplesVector().at(0).size(), 124);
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
