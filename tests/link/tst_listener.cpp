// Frame splitting: junk, handshake gates, length and check bytes, large reads, and the same
// frames for every way the byte stream is cut into reads.

#include "linkframes.h"
#include "portlistener.h"
#include "quadrixdata.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace LinkFrames;

namespace {

// A listener wired as the slot link wires it, with every signal it emits recorded.
struct Rig
{
    // Declaration order matters here: the listener is built from pointers to the device and the
    // data object, so both must be constructed before it, and both outlive it when members are
    // destroyed in reverse order.
    FeedDevice dev;
    QuadrixData data{false, 0};
    PortListener listener{&dev, &data, 0, nullptr};
    // One entry per signal, in order of arrival: a kind, then for frames a space and the frame's
    // bytes in lowercase hex. Damaged frames are recorded too, so a size check on this list counts
    // them along with the good ones.
    QStringList seen;

    // The lambdas below capture this Rig and have no context object, so they stay connected as
    // long as the listener exists. The device's readyRead drives receive(), which lets a test feed
    // bytes and look at the result on the next line.
    Rig()
    {
        QObject::connect(&dev, &QIODevice::readyRead, &listener, &PortListener::receive);
        // Recorders first: they see each frame before its handler changes the state.
        auto rec = [this](const char* name) {
            // The bytes are copied into text during the signal itself, so nothing here depends on
            // how long the frame pointer stays valid. Tests compare the text with toHex() of the
            // frame they built.
            return [this, name](unsigned char* f, int len) {
                seen << QString("%1 %2").arg(name, QString(QByteArray(reinterpret_cast<char*>(f), len).toHex()));
            };
        };
        QObject::connect(&listener, &PortListener::statusReceived, rec("status"));
        QObject::connect(&listener, &PortListener::sensorIDReceived, rec("sensid"));
        QObject::connect(&listener, &PortListener::extEventReceived, rec("ext"));
        QObject::connect(&listener, &PortListener::onlineReceived, rec("online"));
        QObject::connect(&listener, &PortListener::telemetryReceived, rec("snapshot"));
        QObject::connect(&listener, &PortListener::testDataReceived, rec("test"));
        QObject::connect(&listener, &PortListener::infoPacketReceived, rec("info"));
        QObject::connect(&listener, &PortListener::dataPacketReceived, rec("data"));
        QObject::connect(&listener, &PortListener::IvrStatusReceived, rec("ivrstatus"));
        QObject::connect(&listener, &PortListener::IvrFetchReceived, rec("ivrfetch"));
        QObject::connect(&listener, &PortListener::IvrOnlineReceivedSlow, rec("ivrslow"));
        QObject::connect(&listener, &PortListener::IvrOnlineReceivedFast, rec("ivrfast"));
        QObject::connect(&listener, &PortListener::bootloadProgMemReceived, rec("progmem"));
        QObject::connect(&listener, &PortListener::bootloadEepromReceived, rec("eeprom"));
        QObject::connect(&listener, &PortListener::bootloadCSReceived, rec("blcs"));
        QObject::connect(&listener, &PortListener::bootloadReady,
                         [this](bool ivr, int ver) { seen << QString("ready %1 %2").arg(ivr).arg(ver); });
        QObject::connect(&listener, &PortListener::bootloadCommandOK, [this] { seen << "ok"; });
        QObject::connect(&listener, &PortListener::bootloadCommandBad, [this] { seen << "bad"; });
        QObject::connect(&listener, &PortListener::bootloadEraseOK, [this] { seen << "erased"; });
        // The number is the packet kind, one of the PACKET_ constants. Tests that care which frame
        // was damaged compare whole entries; kinds() reduces them all to "damaged".
        QObject::connect(&listener, &PortListener::frameDamaged, [this](int kind) { seen << QString("damaged %1").arg(kind); });
        // Must stay after all the recorders. Qt runs directly connected slots in the order they
        // were connected, and the data object's handlers change the state that decides which
        // frames pass next.
        connectListenerToData(&listener, &data);
    }

    // Sensor list pH, sound, external 1, external 2, ambient temperature (2 bytes each), then the first status.
    void identify()
    {
        // The sensor list has to come first, because a status fed before it is not passed on.
        // After both frames the logger counts as recognised and live frames get through.
        dev.feed(sensorIDFrame({2, 21, 32, 39, 12}));
        dev.feed(statusFrame());
        // Forgets the two handshake frames, so the counts and lists in a test start from nothing.
        seen.clear();
    }

    // Keeps the part of each entry before the first space: "online 2e69..." becomes "online", and
    // an entry without a space, such as "ok", stays whole.
    QStringList kinds() const
    {
        QStringList k;
        for (const QString& s : seen)
            k << s.section(' ', 0, 0);
        return k;
    }
};

// One session as a single byte stream, carrying its own handshake, so it is meant for a Rig that
// has not been identified. The totals checked in sameFramesForEveryChunking() are counted from the
// frames appended here; adding or removing one means changing them too.
QByteArray recordedStream()
{
    QByteArray s;
    s += hex("00 FF 13");                              // line noise before the logger wakes
    s += sensorIDFrame({2, 21, 32, 39, 12});
    s += statusFrame(34, 0x0003);
    for (int n = 0; n < 40; ++n) {
        s += liveFrame(0x0003, n, {7000 + n, 400 + 3 * n});
        // True for n = 5, 18 and 31, so three times a first prefix byte with a wrong second byte
        // stands between good live frames. They are junk and add nothing to the signal count.
        if (n % 13 == 5)
            s += hex("2E 00");                         // a broken prefix
    }
    s += extEventFrame(101, 0);
    s += snapshotFrame({7100, 410, 30000, 30001, 6000});
    s += testDataFrame(hex("1F 01 02 03 04 05 06 07"));
    s += statusFrame(69, 0x0003);
    s += infoFrame(1, 0x0003, 2, 40, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    s += infoFrame(2, 0x0001, 3, 100, QDateTime(QDate(2020, 1, 3), QTime(3, 4, 5), Qt::UTC), true, 107, 0);
    s += statusFrame(68, 0x0003);
    QByteArray samples;
    // Builds 4 bytes per sample. Adding 0x10000 keeps the leading zeros: n = 10 gives "1000a",
    // whose last four digits are "000a", so the sample is 00 0A 01 02. Forty samples make 160
    // bytes.
    for (int n = 0; n < 40; ++n)
        samples += QByteArray::fromHex(QByteArray::number(0x10000 + n, 16).right(4) + "0102");
    // Only the first of the packets goes into the stream, which is why exactly one data signal is
    // expected from it.
    s += dataPackets(samples, 0x0003, 2, 40).first();
    s += statusFrame(70, 0x0003);
    s += blFrame(0x27, 9, hex("5A 00 01 02 03"));
    s += blFrame(0x14, 4);
    return s;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot of the same name without it. Most tests build a fresh Rig, so no handshake state or
// buffered bytes carry over from row to row.
class TestListener : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test and silences only the debug level of the link's logging
    // categories; their warnings still show.
    void initTestCase() { QLoggingCategory::setFilterRules("zantiscope.link.*.debug=false"); }
    void splits_data();
    void splits();
    void handshakeGates();
    void forceLoggerGate();
    void samplesWaitingCountsWholeLiveFrames_data();
    void samplesWaitingCountsWholeLiveFrames();
    void damagedFrameAndTheFrameAfterIt_data();
    void damagedFrameAndTheFrameAfterIt();
    void checkByteNotActedOn_data();
    void checkByteNotActedOn();
    void frameWithWrongCheckByteWaitsForWhatFollows();
    void largeReadsAreExaminedWhole();
    void bootloaderFrames();
    void sameFramesForEveryChunking_data();
    void sameFramesForEveryChunking();
};

void TestListener::splits_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    // Running totals, not signals per read: {0, 1} means nothing after the first read and one
    // entry in all after the second. The list needs one number for each read.
    QTest::addColumn<QList<int>>("signalsAfterEachRead");
    QTest::addColumn<QStringList>("kinds");
    // Bytes that must still be in the listener's buffer after the last read, such as the start of
    // a frame whose rest has not come.
    QTest::addColumn<int>("leftOver");

    const QByteArray status = statusFrame();
    const QByteArray live = liveFrame(0x0003, 5, {1000, 2000});
    QByteArray shortLive = live;
    // Byte 3 is the frame's length. Two 2-byte sensors need 13, so 12 contradicts the mask. The
    // row using this expects no "damaged" entry: a length that cannot be right makes the bytes
    // junk before any check byte is considered.
    shortLive[3] = char(12);

    QTest::newRow("status in reads of 20 and 13 bytes is signalled once, after the second")
        << QList<QByteArray>{status.left(20), status.mid(20)} << QList<int>{0, 1} << QStringList{"status"} << 0;
    QTest::newRow("two zero bytes before a status are one junk run")
        << QList<QByteArray>{hex("00 00") + status} << QList<int>{1} << QStringList{"status"} << 0;
    QTest::newRow("two frames in one read come out in order")
        << QList<QByteArray>{status + live} << QList<int>{2} << QStringList{"status", "online"} << 0;
    QTest::newRow("live frame with mask 0x0003 over two 2-byte sensors and length 13 passes")
        << QList<QByteArray>{live} << QList<int>{1} << QStringList{"online"} << 0;
    QTest::newRow("live frame with length 12 for that mask is junk")
        << QList<QByteArray>{shortLive + status} << QList<int>{1} << QStringList{"status"} << 0;
    // A zero length must not be used as a step through the buffer, since the splitter would then
    // stay on the same bytes. The status behind it shows that it moved on.
    QTest::newRow("snapshot with length byte 0 is junk and the splitter goes on")
        << QList<QByteArray>{hex("2E 69 81 00 11 22") + status} << QList<int>{1} << QStringList{"status"} << 0;
    // Four bytes are taken up by the prefix, the type and the length byte itself, so this length
    // leaves no room for a reading or a check byte.
    QTest::newRow("snapshot with length byte 4 is junk too")
        << QList<QByteArray>{hex("2E 69 81 04 11") + status} << QList<int>{1} << QStringList{"status"} << 0;
    QTest::newRow("junk without a later prefix empties the buffer")
        << QList<QByteArray>{hex("01 02 03 04 05")} << QList<int>{0} << QStringList{} << 0;
    QTest::newRow("junk ends at the next prefix byte, which waits for the rest")
        << QList<QByteArray>{hex("01 02") + status.left(10)} << QList<int>{0} << QStringList{} << 10;
    QTest::newRow("unknown logger frame type is junk")
        << QList<QByteArray>{hex("2E 69 99 00") + status} << QList<int>{1} << QStringList{"status"} << 0;
    QTest::newRow("a lone prefix byte waits")
        << QList<QByteArray>{hex("2E")} << QList<int>{0} << QStringList{} << 1;
    QTest::newRow("prefix with a wrong second byte is junk")
        << QList<QByteArray>{hex("2E 70") + status} << QList<int>{1} << QStringList{"status"} << 0;
    QTest::newRow("a live frame with a wrong check byte is dropped and reported")
        << QList<QByteArray>{corrupted(live) + status} << QList<int>{2} << QStringList{"damaged", "status"} << 0;
    QTest::newRow("a status frame with a wrong check byte is dropped and reported")
        << QList<QByteArray>{corrupted(status) + live} << QList<int>{2} << QStringList{"damaged", "online"} << 0;
    // The frame has 13 bytes. With 12 of them there is nothing to judge yet; the last byte
    // completes the frame, and only then is the damage reported.
    QTest::newRow("a damaged frame waits for its whole length first")
        << QList<QByteArray>{corrupted(live).left(12), corrupted(live).right(1)} << QList<int>{0, 1}
        << QStringList{"damaged"} << 0;
}

void TestListener::splits()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<int>, signalsAfterEachRead);
    QFETCH(QStringList, kinds);
    QFETCH(int, leftOver);

    Rig rig;
    rig.identify();
    for (int i = 0; i < reads.size(); ++i) {
        rig.dev.feed(reads.at(i));
        // Checked after every read, so a frame signalled too early fails here even when the final
        // list would be right.
        QCOMPARE(rig.seen.size(), signalsAfterEachRead.at(i));
    }
    QCOMPARE(rig.kinds(), kinds);
    QCOMPARE(rig.listener.bufferedBytes(), leftOver);
    // Each frame is handed on whole, byte for byte.
    if (kinds.contains("status"))
        QVERIFY(rig.seen.contains("status " + statusFrame().toHex()));
}

// Walks through the three states in order: waiting for the sensor list, waiting for the status,
// recognised. At each step frames that belong to a later state are fed as well, to show that they
// are dropped and not kept for afterwards.
void TestListener::handshakeGates()
{
    Rig rig;
    const QByteArray ids = sensorIDFrame({2, 21});
    const QByteArray live = liveFrame(0x0003, 0, {1, 2});

    rig.dev.feed(statusFrame() + live + extEventFrame(0, 0));
    QCOMPARE(rig.kinds(), QStringList{});           // before the sensor list only its frame passes
    rig.dev.feed(ids);
    QCOMPARE(rig.kinds(), QStringList{"sensid"});
    rig.dev.feed(ids + live);
    QCOMPARE(rig.kinds(), QStringList{"sensid"});   // then only the status passes
    rig.dev.feed(statusFrame());
    QCOMPARE(rig.kinds(), (QStringList{"sensid", "status"}));
    QVERIFY(rig.data.isLoggerRecognized());
    // Once the logger is recognised, a further sensor list passes as well, unlike the second one
    // fed while the status was still awaited.
    rig.dev.feed(live + ids);
    QCOMPARE(rig.kinds(), (QStringList{"sensid", "status", "online", "sensid"}));

    // A disconnect closes the gates again.
    rig.seen.clear();
    // The gate follows the state held by the data object, so clearing it there is enough. The
    // status fed next is refused too, which shows that the handshake starts over from the sensor
    // list and not from the status.
    rig.data.setLoggerRecognized(false);
    rig.dev.feed(statusFrame() + live);
    QCOMPARE(rig.kinds(), QStringList{});
}

// A force logger needs no sensor list: its status frame alone opens the gate. Slow and snapshot
// frames that come before it are dropped.
void TestListener::forceLoggerGate()
{
    Rig rig;
    IvrStatus st;
    QVector<QVector<int>> one{{100, 200, 300, 400, 500}};
    rig.dev.feed(ivrSlowFrame(one) + ivrFetchFrame({1, 2, 3, 4, 5}));
    QCOMPARE(rig.kinds(), QStringList{});
    rig.dev.feed(ivrStatusFrame(st));
    QCOMPARE(rig.kinds(), QStringList{"ivrstatus"});
    QVERIFY(rig.data.isIvr());
    // The second status carries other field values and stands between two other frames, so it must
    // pass without closing the gate for the snapshot behind it.
    st.length = 16;
    st.second = 0x7A;
    rig.dev.feed(ivrSlowFrame(one) + ivrStatusFrame(st) + ivrFetchFrame({1, 2, 3, 4, 5}));
    QCOMPARE(rig.kinds(), (QStringList{"ivrstatus", "ivrslow", "ivrstatus", "ivrfetch"}));
    // samplesWaiting counts the frames of the same length buffered behind the current one.
    QSignalSpy online(&rig.data, &QuadrixData::onlineReceived);
    // All three frames arrive in one read. When the first is handed on, two whole ones are still
    // buffered; when the last is, none. Argument 3 of the data object's onlineReceived carries
    // that number.
    rig.dev.feed(ivrSlowFrame(one) + ivrSlowFrame(one) + ivrSlowFrame(one));
    QCOMPARE(online.size(), 3);
    QCOMPARE(online.at(0).at(3).toInt(), 2);
    QCOMPARE(online.at(2).at(3).toInt(), 0);
}

void TestListener::samplesWaitingCountsWholeLiveFrames_data()
{
    QTest::addColumn<bool>("force");            // a force logger's frames, else a logger's
    QTest::addColumn<QByteArray>("stream");     // one read
    // One number for each live frame that is handed on, so the length of the list also fixes how
    // many frames come out.
    QTest::addColumn<QVector<int>>("waiting");  // as each live frame is handed on

    // Two 2-byte sensors: 13-byte live frames; one sensor: 11 bytes.
    auto live = [](int n) { return liveFrame(0x0003, n, {1000 + n, 2000 + n}); };
    auto single = [](int n) { return liveFrame(0x0001, n, {1000 + n}); };
    const QByteArray runEnd = statusFrame(51, 0x0003);
    QTest::newRow("the last live frames and the run-end status in one read")
        << false << live(28) + live(29) + live(30) + runEnd << QVector<int>{2, 1, 0};
    // The third frame has 8 of its 13 bytes. It is neither counted behind the others nor handed
    // on, hence two numbers and not three.
    QTest::newRow("the part of a live frame that came so far holds no sample")
        << false << live(4) + live(5) + live(6).left(8) << QVector<int>{1, 0};
    // The count stops at the damaged frame, so the first live frame reports 0 although a good one
    // lies further back. The damaged frame itself reports nothing.
    QTest::newRow("a live frame with a wrong check byte behind ends the count")
        << false << live(4) + corrupted(live(5)) + live(6) << QVector<int>{0, 0};
    QTest::newRow("a status frame between live frames ends the count")
        << false << live(4) + statusFrame(16, 0x0003) + live(5) + live(6) << QVector<int>{0, 1, 0};
    // The 13-byte frame is followed by three of 11 bytes. It reports 0, since none of its own
    // length follows, and the others count down 2, 1, 0 among themselves.
    QTest::newRow("live frames of another length are not counted")
        << false << live(4) + single(5) + single(6) + single(7) << QVector<int>{0, 2, 1, 0};

    IvrStatus st;
    const QVector<QVector<int>> one{{100, 200, 300, 400, 500}};
    const QVector<QVector<int>> four(4, QVector<int>{100, 200, 300, 400, 500});
    st.event = 51;
    QTest::newRow("force logger: the last frames and the run-end status in one read")
        << true << ivrSlowFrame(one) + ivrSlowFrame(one) + ivrSlowFrame(one) + ivrStatusFrame(st)
        << QVector<int>{2, 1, 0};
    // Frames are counted, not the samples in them: the first frame of four samples has another
    // such frame behind it and reports 1, not 4.
    QTest::newRow("force logger: frames of one sample, then frames of four")
        << true << ivrSlowFrame(one) + ivrSlowFrame(four) + ivrSlowFrame(four) << QVector<int>{0, 1, 0};
}

// Bytes into the splitter in one read: each live frame reports how many whole live frames
// of its kind wait behind it, never the bytes of other frames nor of a frame still coming.
void TestListener::samplesWaitingCountsWholeLiveFrames()
{
    QFETCH(bool, force);
    QFETCH(QByteArray, stream);
    QFETCH(QVector<int>, waiting);
    Rig rig;
    if (force)
        rig.dev.feed(ivrStatusFrame(IvrStatus()));
    else
        rig.identify();
    // Created after the handshake, so only signals caused by the stream are recorded.
    QSignalSpy online(&rig.data, &QuadrixData::onlineReceived);
    rig.dev.feed(stream);
    QVector<int> reported;
    for (const QList<QVariant>& args : qAsConst(online))
        reported << args.at(3).toInt();
    QCOMPARE(reported, waiting);
}

void TestListener::damagedFrameAndTheFrameAfterIt_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("expected");

    const QByteArray live5 = liveFrame(0x0003, 5, {1000, 2000});
    const QByteArray live6 = liveFrame(0x0003, 6, {1001, 2003});
    const QByteArray status = statusFrame();
    QByteArray flipped = live5;
    flipped[7] = char(quint8(flipped[7]) ^ 0x40);      // sample 5 reads as 69, the check byte no longer fits
    const QVector<QVector<int>> one{{100, 200, 300, 400, 500}};
    const QByteArray ivr = ivrSlowFrame(one);

    const QString damagedLive = QString("damaged %1").arg(PACKET_ONLINE);
    // The cut leaves 6 bytes whose header still announces 13, so the candidate also takes the
    // first 7 bytes of the next frame and fails its check. Skipping all 13 would lose that next
    // frame; the search resumes inside them and finds it at offset 6.
    QTest::newRow("live frame cut in half: the next one is found inside the damaged candidate")
        << live5.left(live5.size() / 2) + live6 << QStringList{damagedLive, "online " + live6.toHex()};
    // A status has 33 bytes. The 20 that came plus the 13 of the first live frame fill it exactly,
    // so that live frame lies wholly inside the damaged candidate and must still come out.
    QTest::newRow("status cut short before a live frame")
        << status.left(20) + live6 + live6 << QStringList{QString("damaged %1").arg(PACKET_STATUS), "online " + live6.toHex(),
                                                          "online " + live6.toHex()};
    QTest::newRow("a flipped bit in the sample number: dropped, not taken as sample 69")
        << flipped + live6 << QStringList{damagedLive, "online " + live6.toHex()};
    QTest::newRow("bootloader frames are handed on whatever their last byte")
        << corrupted(blFrame(0x14, 4)) + live6 << QStringList{"ok", "online " + live6.toHex()};
}

// A frame is taken only with its check byte; after a damaged one the splitter looks for
// the next frame start inside the bytes it already has.
void TestListener::damagedFrameAndTheFrameAfterIt()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, expected);
    Rig rig;
    rig.identify();
    rig.dev.feed(stream);
    // Compares the full text, so the order, the kind of the damaged frame and the bytes of the
    // good ones all count.
    QCOMPARE(rig.seen, expected);
    QCOMPARE(rig.listener.bufferedBytes(), 0);
}

void TestListener::checkByteNotActedOn_data()
{
    // The enum is local to this function, so checkByteNotActedOn() tests the plain numbers: 0, 1
    // and 2 in this order. The rows cast to int because that is the type the column was declared
    // with.
    enum { NONE, LOGGER, FORCE };
    QTest::addColumn<int>("before");       // nothing yet, a logger identified, a force logger's status
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("expected");

    const QByteArray ids = sensorIDFrame({2, 21, 32, 39, 12});
    const QByteArray live = liveFrame(0x0003, 5, {1000, 2000});
    const QByteArray status = statusFrame();
    const QByteArray ext = extEventFrame(107, 0);
    const QByteArray snap = snapshotFrame({7000, 250, 1, 2, 6000});   // the five sensors of the list
    const QByteArray test = testDataFrame(hex("1F 01 02 03 04 05 06 07"));
    const QByteArray fetch = ivrFetchFrame({300, 600, 100, 200, 300});
    const QByteArray slow = ivrSlowFrame({{100, 200, 300, 400, 500}});
    auto whole = [](const char* kind, const QByteArray& f) { return QString("%1 %2").arg(kind, QString(f.toHex())); };
    auto damaged = [](int kind) { return QString("damaged %1").arg(kind); };

    // The status is taken only after a sensor list, so its arrival shows that the list was acted
    // on despite its check byte.
    QTest::newRow("a sensor list with a wrong check byte, then the status: both taken")
        << int(NONE) << corrupted(ids) + status << QStringList{whole("sensid", corrupted(ids)), whole("status", status)};
    QTest::newRow("an external-sensor event with a wrong check byte before a live frame")
        << int(LOGGER) << corrupted(ext) + live << QStringList{whole("ext", corrupted(ext)), whole("online", live)};
    QTest::newRow("a snapshot of the whole sensor list with a wrong check byte")
        << int(LOGGER) << corrupted(snap) + status << QStringList{whole("snapshot", corrupted(snap)), whole("status", status)};
    QTest::newRow("a self-test frame with a wrong check byte")
        << int(LOGGER) << corrupted(test) + status << QStringList{whole("test", corrupted(test)), whole("status", status)};
    QTest::newRow("a force logger's snapshot with a wrong check byte")
        << int(FORCE) << corrupted(fetch) + slow << QStringList{whole("ivrfetch", corrupted(fetch)), whole("ivrslow", slow)};

    // The length fits two readings, but the identified logger has five sensors. With a wrong check
    // byte such a contradiction is enough to drop the frame.
    QTest::newRow("a snapshot with room for two sensors of five and a wrong check byte: dropped")
        << int(LOGGER) << corrupted(snapshotFrame({7000, 250})) + status
        << QStringList{damaged(PACKET_TELEMETRY), whole("status", status)};
    QTest::newRow("an external-sensor event naming no socket's sensor, wrong check byte: dropped")
        << int(LOGGER) << corrupted(extEventFrame(13, 0)) + live << QStringList{damaged(PACKET_EXT_EVENT), whole("online", live)};
    QTest::newRow("a sensor list naming no sensor of the table, wrong check byte: dropped")
        << int(NONE) << corrupted(sensorIDFrame({2, 21, 51})) + ids << QStringList{damaged(PACKET_SENSID), whole("sensid", ids)};
    // 0x1600 is 5632, above the 4095 that 12 bits can hold, so the content speaks against the
    // frame as well as the check byte.
    QTest::newRow("a force snapshot with a reading of more than 12 bits, wrong check byte: dropped")
        << int(FORCE) << corrupted(ivrFetchFrame({300, 0x1600, 100, 200, 300})) + slow
        << QStringList{damaged(PACKET_IVR_FETCH), whole("ivrslow", slow)};
    // The event needs six bytes and only five came, so it borrows the 2E of the live frame. What
    // follows is then 69, not a frame start; the candidate is dropped and both live frames are
    // found from the borrowed byte on.
    QTest::newRow("an external-sensor event cut short: no frame starts after its six bytes")
        << int(LOGGER) << ext.left(5) + live + live << QStringList{damaged(PACKET_EXT_EVENT), whole("online", live), whole("online", live)};
    // The status is found again behind the cut list but gets no entry, because no sensor list has
    // been taken yet. The complete list after it is the first frame to pass.
    QTest::newRow("a sensor list cut short before the status")
        << int(NONE) << ids.left(15) + status + ids << QStringList{damaged(PACKET_SENSID), whole("sensid", ids)};

    QTest::newRow("a live frame with a wrong check byte is still dropped")
        << int(LOGGER) << corrupted(live) + status << QStringList{damaged(PACKET_ONLINE), whole("status", status)};
    QTest::newRow("an experiment-table entry with a wrong check byte is reported, not handed on")
        << int(LOGGER) << corrupted(infoFrame(1, 3, 2, 10, QDateTime::currentDateTimeUtc())) + status
        << QStringList{damaged(PACKET_INFO), whole("status", status)};
}

// Frames whose check byte the logger's handlers only log are handed on with a wrong
// one, when they are whole; a frame cut short is still resynchronised over.
void TestListener::checkByteNotActedOn()
{
    QFETCH(int, before);
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, expected);
    Rig rig;
    if (before == 1)
        rig.identify();
    if (before == 2) {
        rig.dev.feed(ivrStatusFrame(IvrStatus()));
        // Removes the "ivrstatus" entry left by opening the gate, as identify() does for the other
        // logger.
        rig.seen.clear();
    }
    rig.dev.feed(stream);
    QCOMPARE(rig.seen, expected);
    QCOMPARE(rig.listener.bufferedBytes(), 0);
}

// A whole frame with a wrong check byte at the end of what came: the bytes after it
// decide, or, when none come, the quiet line.
void TestListener::frameWithWrongCheckByteWaitsForWhatFollows()
{
    const QByteArray ext = corrupted(extEventFrame(107, 0));
    const QByteArray live = liveFrame(0x0003, 5, {1000, 2000});
    const QString extSeen = "ext " + ext.toHex();

    Rig followed;
    followed.identify();
    // All six bytes are there, yet nothing may be signalled: with a wrong check byte the frame
    // counts only if another frame starts right behind it.
    followed.dev.feed(ext);
    QCOMPARE(followed.seen, QStringList{});
    followed.dev.feed(live.left(1));               // one prefix byte is not yet a frame start
    QCOMPARE(followed.seen, QStringList{});
    followed.dev.feed(live.mid(1));
    QCOMPARE(followed.seen, (QStringList{extSeen, "online " + live.toHex()}));

    Rig quiet;
    quiet.identify();
    quiet.dev.feed(ext);
    QCOMPARE(quiet.listener.bufferedBytes(), 6);
    // No further read comes, so the decision has to be made from the event loop, which this macro
    // keeps running until the entry appears or the wait times out.
    QTRY_COMPARE(quiet.seen, QStringList{extSeen});
    QCOMPARE(quiet.listener.bufferedBytes(), 0);

    // What came next were more bytes of one frame: the six were no event of their own.
    Rig more;
    more.identify();
    // The first six bytes look like an event for 0x6B, which is 107, the same number as in the
    // event above. The bytes 01 02 behind them are no frame start, so the candidate is reported as
    // damaged and the search goes on to the live frame.
    QByteArray notAnEvent = hex("2E 69 85 6B 00 44 01 02") + live;
    more.dev.feed(notAnEvent.left(6));
    more.dev.feed(notAnEvent.mid(6));
    QCOMPARE(more.seen, (QStringList{QString("damaged %1").arg(PACKET_EXT_EVENT), "online " + live.toHex()}));
}

// Far more than a logger sends (one read at a time, and more than one receive() takes in
// a turn): every frame in it is examined, only the noise between them is dropped.
void TestListener::largeReadsAreExaminedWhole()
{
    Rig rig;
    rig.identify();
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    QRandomGenerator rng(2024);
    QByteArray flood;
    QStringList frames;
    for (int n = 0; n < 200; ++n) {
        QByteArray noise(600, '\0');
        for (char& c : noise)
            c = char(rng.bounded(256));
        const QByteArray live = liveFrame(0x0003, n, {n, 2 * n});
        flood += noise + live;
        frames << "online " + live.toHex();
    }
    // Guards the test itself: if READ_PER_CALL grew, one call might take in the whole flood and
    // the check for an unfinished first turn would no longer mean anything. The flood is 200 times
    // 613 bytes, 122600 in all.
    QVERIFY(flood.size() > 2 * PortListener::READ_PER_CALL);
    rig.dev.feed(flood);
    // One call takes its share; the rest follows in later turns of the event loop.
    QVERIFY(rig.kinds().count("online") < 200);
    QTRY_COMPARE(rig.kinds().count("online"), 200);
    // Random noise can contain something that looks like a frame and gets reported as damaged, so
    // only the live entries are compared, in order and byte for byte.
    QStringList live = rig.seen.filter("online");
    QCOMPARE(live, frames);
}

void TestListener::bootloaderFrames()
{
    Rig rig; // bootloader frames pass whatever the handshake state
    // The frame has five bytes. Four of them give no signal, and the fifth, fed next, completes
    // it.
    rig.dev.feed(blFrame(0x11, 5, hex("02")).left(4));
    QCOMPARE(rig.seen.size(), 0);
    rig.dev.feed(blFrame(0x11, 5, hex("02")).mid(4));
    rig.dev.feed(blFrame(0x12, 5) + blFrame(0x14, 4) + blFrame(0x15, 4) + blFrame(0x20, 4));
    // The 2 in the first entry is the payload byte of the 0x11 frame; the 0x12 frame was built
    // without a payload and gives 0. The first number tells the two apart.
    QCOMPARE(rig.seen, (QStringList{"ready 0 2", "ready 1 0", "ok", "bad", "erased"}));
    rig.seen.clear();
    // The three bytes between the frames belong to none of them and must vanish without an entry,
    // leaving the last frame intact.
    rig.dev.feed(blFrame(0x23, 136) + blFrame(0x24, 22) + blFrame(0x27, 9) + hex("4C 79 99") + blFrame(0x14, 4));
    QCOMPARE(rig.kinds(), (QStringList{"progmem", "eeprom", "blcs", "ok"}));
}

void TestListener::sameFramesForEveryChunking_data()
{
    QTest::addColumn<int>("mode"); // 0 one burst, 1 byte by byte, else a random seed
    QTest::newRow("one burst") << 0;
    QTest::newRow("one byte at a time") << 1;
    // The seed doubles as the mode, so it must be neither 0 nor 1, which already stand for the two
    // fixed ways of cutting.
    for (int seed : {7, 1234, 99991})
        QTest::addRow("random chunks, seed %d", seed) << seed;
}

void TestListener::sameFramesForEveryChunking()
{
    QFETCH(int, mode);
    const QByteArray stream = recordedStream();

    Rig reference;
    reference.dev.feed(stream);
    // The reference is checked against fixed numbers first; otherwise two runs that lose the same
    // frames would agree and pass. The total is 53, which leaves no room for a damaged entry
    // beside the expected frames.
    QCOMPARE(reference.kinds().count("online"), 40);
    QCOMPARE(reference.kinds().count("status"), 4);
    QCOMPARE(reference.seen.size(), 40 + 4 + 1 + 1 + 1 + 1 + 2 + 1 + 2);

    Rig rig;
    QRandomGenerator rng{quint32(mode)};
    for (int at = 0; at < stream.size();) {
        // Random reads are 1 to 64 bytes long. The last one may reach past the end, where mid()
        // returns just what is left and the loop stops.
        const int n = mode == 0 ? stream.size() : mode == 1 ? 1 : 1 + int(rng.bounded(64));
        rig.dev.feed(stream.mid(at, n));
        at += n;
    }
    QCOMPARE(rig.seen, reference.seen);
    QCOMPARE(rig.listener.bufferedBytes(), 0);
}

// Needs no GUI but does create a core application, whose event loop the QTRY_COMPARE checks rely
// on.
QTEST_GUILESS_MAIN(TestListener)
#include "tst_listener.moc"
