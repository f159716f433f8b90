// The stored-experiment list: an emulated logger holding several experiments, made with
// different sample values; the table read from it, the chosen one downloaded exactly,
// and the dialog accepted once it has arrived. Also the sensor picture strip, the
// progress and the experiment numbers the download command cannot carry.

#include "dialogrig.h"

#include "expinfo.h"
#include "experimentinfo.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "sensor.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

// Runs the dialog against an emulated logger: commands prepare stored experiments, the table is
// requested over the link, and the dialog gets both link and list before a row is chosen and
// downloaded. Row numbers start at 0 while the number sent starts at 1. The emulator logs what it
// receives, and a line count taken before an action limits the later check to frames that came
// after it. The picture strip and the progress bar are checked without a logger.
class TestExperimentInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DialogRig::quiet(); }
    void chosenExperimentDownloaded_data();
    void chosenExperimentDownloaded();
    void iconStrip_data();
    void iconStrip();
    void progress();
    void numberBeyondOneByteRefused();
};

void TestExperimentInfo::chosenExperimentDownloaded_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("first") << 0;
    QTest::newRow("middle") << 1;
    QTest::newRow("last") << 2;
}

void TestExperimentInfo::chosenExperimentDownloaded()
{
    QFETCH(int, row);
    // Sizes and ramp starts differ per experiment, so a download of the wrong one shows in the
    // column length and in the values.
    const int sizes[] = {40, 700, 25};
    const int starts[] = {1000, 5000, 9000};
    DialogRig rig;
    QStringList commands {"sensors 2,21,27"};
    for (int e = 0; e < 3; ++e)
        commands << QString("values ramp %1 1000 100 1").arg(starts[e]) << QString("store %1 5 2").arg(sizes[e]);
    QVERIFY(rig.start({commands}, 1));
    QuadrixProtocol* link = rig.mgr.drumAt(0);
    QuadrixData* d = link->drumData;

    link->sendCommand(CMD_GET_EXPERIMENTS_TABLE);
    // The table arrives over the link after the request, so the size is polled.
    QTRY_COMPARE(d->expList.size(), 3);
    experimentInfo dlg;
    dlg.setData(link, d->expList);
    auto* table = dlg.findChild<QTableWidget*>("tableWidget");
    QCOMPARE(table->rowCount(), 3);
    for (int e = 0; e < 3; ++e)
        QCOMPARE(table->item(e, 3)->text(), QString::number(sizes[e]));
    // setData leaves the last row selected, which the test for number 256 relies on.
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(table->selectionModel()->selectedRows().first().row(), 2);
    QVERIFY(!(table->item(0, 0)->flags() & Qt::ItemIsEditable));

    // Connected before the download starts, so its packets reach the bar from the first one.
    QObject::connect(d, &QuadrixData::donePacket, &dlg, &experimentInfo::updatePrgoressBar);
    const int mark = rig.emu(0).lineCount();
    table->selectRow(row);
    dlg.findChild<QPushButton*>("buttonDownload")->click();
    QTRY_COMPARE_WITH_TIMEOUT(dlg.result(), int(QDialog::Accepted), 20000);
    QCOMPARE(dlg.getSelection(), row + 1);
    // Exactly one download frame, ending in the number and a check byte: row 1 sends 47 14 44 02
    // and the check byte.
    QCOMPARE(rig.frames(0, mark, QByteArray::fromHex("471444")),
             QList<QByteArray>{EmulatorProcess::withCheckByte(QByteArray::fromHex("471444") + char(row + 1))});
    QCOMPARE(dlg.findChild<QProgressBar*>("progressBar")->value(), 100);

    // Positions 0 (ID 2) and 2 (ID 27) were recorded, with the ramp of that experiment.
    const auto columns = d->getSamplesVector();
    QCOMPARE(columns.size(), 2);
    const int ids[] = {2, 27};
    const int positions[] = {0, 2};
    for (int c = 0; c < 2; ++c) {
        QCOMPARE(columns.at(c).size(), sizes[row]);
        // Each sample is rebuilt from the ramp and put through the sensor's conversion, so a
        // sample from the wrong place or the wrong sensor fails here.
        for (int n = 0; n < sizes[row]; ++n)
            QCOMPARE(columns.at(c).at(n),
                     Sensor(ids[c]).convert(WORD(EmulatorProcess::rampWord(positions[c], 0, n, starts[row]))));
    }
}

void TestExperimentInfo::iconStrip_data()
{
    QTest::addColumn<int>("icons");
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("gap");
    QTest::addColumn<QSize>("size");
    QTest::newRow("no icons: no picture") << 0 << 32 << 5 << QSize();
    QTest::newRow("one icon") << 1 << 32 << 5 << QSize(32, 32);
    // Gaps lie only between icons: 3 * 32 + 2 * 5 = 106, and in the next row 3 * 64 + 2 * 10 =
    // 212.
    QTest::newRow("three icons") << 3 << 32 << 5 << QSize(106, 32);
    QTest::newRow("three icons on a 4K screen") << 3 << 64 << 10 << QSize(212, 64);
}

void TestExperimentInfo::iconStrip()
{
    QFETCH(int, icons);
    QFETCH(int, edge);
    QFETCH(int, gap);
    QFETCH(QSize, size);
    const QPixmap strip = experimentInfo::iconStrip(QVector<QString>(icons, ":/sensor/icons/sensorsC/Photogate_icon.png").toList(),
                                                    edge, gap);
    // An invalid QSize in the row stands for a null pixmap.
    QCOMPARE(strip.isNull(), !size.isValid());
    if (size.isValid())
        QCOMPARE(strip.size(), size);
}

void TestExperimentInfo::progress()
{
    experimentInfo dlg;
    auto* bar = dlg.findChild<QProgressBar*>("progressBar");
    dlg.updatePrgoressBar(3, 7);
    // 300 / 7 is 42.86, cut to 42.
    QCOMPARE(bar->value(), 42);
    // A total of 0 gives no percentage, so the bar keeps its value.
    dlg.updatePrgoressBar(1, 0);
    QCOMPARE(bar->value(), 42);
}

// The command carries the number in one byte: experiment 256 would bring experiment 0.
void TestExperimentInfo::numberBeyondOneByteRefused()
{
    DialogRig rig;
    QVERIFY(rig.start({{}}, 1));
    // Owns the records; `list` only borrows them. Declared before the dialog, so they outlive it.
    std::vector<std::unique_ptr<expInfo>> records;
    QVector<expInfo*> list;
    for (int i = 1; i <= 256; ++i) {
        records.push_back(std::make_unique<expInfo>(i, "Light", QStringList(), 10, "1/Sec",
                                                    QDateTime::currentDateTimeUtc(), 0, 0));
        list << records.back().get();
    }
    experimentInfo dlg;
    dlg.setData(rig.mgr.drumAt(0), list);
    const int mark = rig.emu(0).lineCount();
    dlg.findChild<QPushButton*>("buttonDownload")->click(); // the last row is selected
    // Gives a frame sent by mistake time to reach the emulator; without it the zero count would
    // prove nothing.
    QTest::qWait(300);
    QCOMPARE(rig.frames(0, mark, QByteArray::fromHex("471444")).size(), 0);
    QCOMPARE(dlg.getSelection(), 0);
    // Row 254 is experiment 255, or FF, the highest number one byte holds.
    dlg.findChild<QTableWidget*>("tableWidget")->selectRow(254);
    dlg.findChild<QPushButton*>("buttonDownload")->click();
    QVERIFY(rig.emu(0).waitForReceived(QByteArray::fromHex("471444FF"), 5000, mark));
    QCOMPARE(dlg.getSelection(), 255);
}

QTEST_MAIN(TestExperimentInfo)
#include "tst_experimentinfo.moc"
