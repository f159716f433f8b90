// The basic setup dialog against emulated loggers on pseudo-terminals: the frames each
// change sends, byte for byte; what sends nothing; the refusal while a logger records;
// and two loggers through the fan-out.

#include "dialogrig.h"

#include "loggerbasicsetup.h"
#include "quadrixdata.h"
#include "sensor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QtTest>

class TestBasicSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DialogRig::quiet(); }
    void changeSendsItsFrame_data();
    void changeSendsItsFrame();
    void statusAndExitWithoutChangeSendNothing();
    void twoLoggersThroughFanOut();
    void vernierSocket();
    void socketMenuShowsTheLoggersSensor();
    void refusedWhileRecording();
    void forceLoggerAtFastestRate();
};

namespace {

// Logger 0 with five sensors, no sockets, and a trigger and range the dialog must keep.
const QStringList PLAIN {"sensors 1,2,4,5,21", "trigger 1 2 -5", "range 3 -20", "rate 2", "samples 1"};

QComboBox* combo(QDialog& dlg, const char* name)
{
    return dlg.findChild<QComboBox*>(name);
}

} // namespace

void TestBasicSetup::changeSendsItsFrame_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("frame");
    // Mask 1F (five sensors), rate code 2, samples 1, trigger 1/2/-5, no sockets, range 3/-20.
    QTest::newRow("rate menu position 3") << "rate 3" << Frames::setup(0x1F, 3, 1, 1, 2, -5, 0, 0, 3, -20);
    QTest::newRow("samples menu position 3") << "samples 3" << Frames::setup(0x1F, 2, 3, 1, 2, -5, 0, 0, 3, -20);
    QTest::newRow("sensor at position 1 unticked") << "untick 1" << Frames::setup(0x1D, 2, 1, 1, 2, -5, 0, 0, 3, -20);
}

void TestBasicSetup::changeSendsItsFrame()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, frame);
    DialogRig rig;
    QVERIFY(rig.start({PLAIN}, 1));
    loggerBasicSetup dlg;
    dlg.createAll(&rig.mgr);
    QVERIFY(!dlg.dontOpenFlag);
    const int mark = rig.emu(0).lineCount();
    QSignalSpy status(rig.mgr.drumDataAt(0), &QuadrixData::statusReceived);

    const QStringList parts = change.split(' ');
    const int value = parts.at(1).toInt();
    if (parts.at(0) == "rate")
        combo(dlg, "comboRate")->setCurrentIndex(value);
    else if (parts.at(0) == "samples")
        combo(dlg, "comboSamples")->setCurrentIndex(value);
    else
        dlg.sensorBoxes().at(value)->click();

    QVERIFY(rig.emu(0).waitForReceived(Frames::SETUP, 5000, mark));
    QCOMPARE(rig.frames(0, mark, Frames::SETUP), QList<QByteArray>{frame});
    // The logger took it: its next status reports the same values.
    QVERIFY(rig.emu(0).waitForLine("EV setup", 5000, mark));
    QTRY_VERIFY(!status.isEmpty());

    // Leaving sends it once more, to every connected logger.
    const int exitMark = rig.emu(0).lineCount();
    dlg.on_Exit_clicked();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(rig.emu(0).waitForReceived(Frames::SETUP, 5000, exitMark));
    QCOMPARE(rig.frames(0, exitMark, Frames::SETUP), QList<QByteArray>{frame});
}

void TestBasicSetup::statusAndExitWithoutChangeSendNothing()
{
    DialogRig rig;
    QVERIFY(rig.start({PLAIN}, 1));
    QuadrixData* d = rig.mgr.drumDataAt(0);
    loggerBasicSetup dlg;
    dlg.createAll(&rig.mgr);
    QObject::connect(d, &QuadrixData::statusReceived, &dlg, &loggerBasicSetup::updateStatus);
    const int mark = rig.emu(0).lineCount();

    // A status with the shown values, then one with another rate (set on the logger
    // itself): the menus follow, and neither sends anything.
    QSignalSpy status(d, &QuadrixData::statusReceived);
    QVERIFY(rig.emu(0).command("status"));
    QTRY_COMPARE(status.count(), 1);
    QVERIFY(rig.emu(0).command("rate 4"));
    QVERIFY(rig.emu(0).command("status"));
    QTRY_COMPARE(status.count(), 2);
    QCOMPARE(combo(dlg, "comboRate")->currentIndex(), d->fixedRateDecrease(d->rate));
    QCOMPARE(d->fixedRateDecrease(d->rate), 4);
    dlg.on_Exit_clicked();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QTest::qWait(500);
    QCOMPARE(rig.frames(0, mark, Frames::SETUP).size(), 0);
}

// Logger 1 has other sensors, rate and trigger: a sensor change reaches it through the
// fan-out at exit with its own values and only the sensor changed.
void TestBasicSetup::twoLoggersThroughFanOut()
{
    DialogRig rig;
    QVERIFY(rig.start({PLAIN, {"sensors 1,4,21", "trigger 2 1 7", "range 255 0", "rate 3", "samples 2"}}, 2));
    loggerBasicSetup dlg;
    dlg.createAll(&rig.mgr);
    const int mark0 = rig.emu(0).lineCount();
    const int mark1 = rig.emu(1).lineCount();

    dlg.sensorBoxes().at(2)->click(); // ID 4 off
    QVERIFY(rig.emu(0).waitForReceived(Frames::SETUP, 5000, mark0));
    QTest::qWait(300);
    QCOMPARE(rig.frames(1, mark1, Frames::SETUP).size(), 0);
    QVERIFY(!rig.mgr.drumDataAt(1)->getSensByID(4)->active);

    dlg.on_Exit_clicked();
    QVERIFY(rig.emu(1).waitForReceived(Frames::SETUP, 10000, mark1));
    QTest::qWait(200);
    const QByteArray first = Frames::setup(0x1B, 2, 1, 1, 2, -5, 0, 0, 3, -20);
    QCOMPARE(rig.frames(0, mark0, Frames::SETUP), (QList<QByteArray>{first, first}));
    // IDs 1, 4, 21 with 4 off: mask 101; its own rate code 3, samples 2, trigger and range.
    QCOMPARE(rig.frames(1, mark1, Frames::SETUP), QList<QByteArray>{Frames::setup(0x05, 3, 2, 2, 1, 7, 0, 0, 255, 0)});
}

void TestBasicSetup::vernierSocket()
{
    DialogRig rig;
    QVERIFY(rig.start({{"sensors 1,2,32", "trigger 0 0 0", "range 255 0"}}, 1));
    QuadrixData* d = rig.mgr.drumDataAt(0);
    QVERIFY(d->isExtSens1(2));
    loggerBasicSetup dlg;
    dlg.createAll(&rig.mgr);
    QCOMPARE(dlg.externalBoxes().size(), 1);
    QComboBox* socket = dlg.externalBoxes().first();
    QCOMPARE(socket->count(), Sensor::vernierList().size());
    const int mark = rig.emu(0).lineCount();
    socket->setCurrentIndex(10); // Vernier ID 310, logger code 11
    QVERIFY(rig.emu(0).waitForReceived(Frames::SETUP, 5000, mark));
    QCOMPARE(d->getSensors().at(2)->ID, 310);
    QCOMPARE(rig.frames(0, mark, Frames::SETUP), QList<QByteArray>{Frames::setup(0x07, 2, 1, 0, 0, 0, 11, 0, 255, 0)});
}

// The socket's menu names the sensor the logger has in the socket: after a reopening
// (not the sensor of the last socket event) and after a refused change.
void TestBasicSetup::socketMenuShowsTheLoggersSensor()
{
    DialogRig rig;
    QVERIFY(rig.start({{"sensors 1,2,32", "trigger 0 0 0", "range 255 0"}}, 1));
    QuadrixData* d = rig.mgr.drumDataAt(0);
    const int uva = Sensor::vernierList().indexOf("UVA");
    const int ph = Sensor::vernierList().indexOf("pH");
    QVERIFY(uva >= 0 && ph >= 0);
    {
        loggerBasicSetup dlg;
        dlg.createAll(&rig.mgr);
        QComboBox* socket = dlg.externalBoxes().first();
        QCOMPARE(socket->currentText(), QString("Voltage")); // the generic input
        const int mark = rig.emu(0).lineCount();
        socket->setCurrentIndex(uva);
        QVERIFY(rig.emu(0).waitForLine("EV setup", 5000, mark));
        dlg.on_Exit_clicked();
    }
    QCOMPARE(d->getSensors().at(2)->ID, int(VERNIER_UVA));

    loggerBasicSetup dlg;
    dlg.createAll(&rig.mgr);
    QComboBox* socket = dlg.externalBoxes().first();
    QCOMPARE(socket->currentText(), QString("UVA"));
    QVERIFY(dlg.sensorBoxes().at(2)->text().isEmpty());

    // While the logger records, another choice is refused and the menu shows UVA again.
    QVERIFY(rig.emu(0).command("run"));
    QVERIFY(QTest::qWaitFor([d] { return !d->isIdle(); }, 5000));
    const int mark = rig.emu(0).lineCount();
    BoxCloser closer;
    socket->setCurrentIndex(ph);
    QTRY_COMPARE(closer.texts.size(), 1);
    QCOMPARE(d->getSensors().at(2)->ID, int(VERNIER_UVA));
    QCOMPARE(socket->currentText(), QString("UVA"));
    QTest::qWait(300);
    QCOMPARE(rig.frames(0, mark, Frames::SETUP).size(), 0);
}

// A logger that records takes no setup: the dialog does not open, and a change made in
// an open dialog is refused before anything is changed or sent.
void TestBasicSetup::refusedWhileRecording()
{
    DialogRig rig;
    QVERIFY(rig.start({{"sensors 1,2,32"}, PLAIN}, 2));
    QuadrixData* d0 = rig.mgr.drumDataAt(0);
    QVERIFY(rig.emu(0).command("extevent 106 0"));
    QuadrixData* d1 = rig.mgr.drumDataAt(1);
    QVERIFY(QTest::qWaitFor([d0] { return d0->hasPhotogateCompatibleSensor; }, 5000));

    loggerBasicSetup dlg;
    dlg.createAll(&rig.mgr);
    QVERIFY(!dlg.dontOpenFlag);
    auto* gate = dlg.findChild<QGroupBox*>("photogateGroupBox");
    QVERIFY(!gate->isHidden());

    // Logger 1 (not the first) starts recording on its own.
    QSignalSpy status(d1, &QuadrixData::statusReceived);
    QVERIFY(rig.emu(1).command("run"));
    QVERIFY(QTest::qWaitFor([d1] { return !d1->isIdle(); }, 5000));
    const int mark0 = rig.emu(0).lineCount();
    const int mark1 = rig.emu(1).lineCount();
    const int socketID = d0->getSensors().at(2)->ID;
    const short rate = d0->rate;

    BoxCloser closer;
    combo(dlg, "comboRate")->setCurrentIndex(4);
    dlg.sensorBoxes().at(0)->click();
    gate->setChecked(true);
    emit gate->clicked(true);
    dlg.externalBoxes().first()->setCurrentIndex(3);
    QTRY_COMPARE(closer.texts.size(), 4);
    QCOMPARE(closer.texts.first(), QString("Please stop logging before changing the logger SETUP."));
    QCOMPARE(d0->rate, rate);
    QCOMPARE(d0->getSensors().at(2)->ID, socketID);
    QVERIFY(d0->getSensors().at(0)->active);
    QCOMPARE(combo(dlg, "comboRate")->currentIndex(), d0->fixedRateDecrease(rate));
    dlg.on_Exit_clicked();
    QTest::qWait(500);
    QCOMPARE(rig.frames(0, mark0, Frames::SETUP).size(), 0);
    QCOMPARE(rig.frames(1, mark1, Frames::SETUP).size(), 0);

    loggerBasicSetup second;
    second.createAll(&rig.mgr);
    QTRY_COMPARE(closer.texts.size(), 5);
    QVERIFY(second.dontOpenFlag);
}

// The force logger takes rate and samples with its start command: the dialog sends
// nothing, and at 500/Sec sensors 1 and 3 stay off.
void TestBasicSetup::forceLoggerAtFastestRate()
{
    DialogRig rig;
    QVERIFY(rig.start({{"force on"}}, 1));
    QuadrixData* d = rig.mgr.drumDataAt(0);
    QVERIFY(QTest::qWaitFor([d] { return d->isIvr() && d->getSensors().size() == 5; }, 5000));
    loggerBasicSetup dlg;
    dlg.createAll(&rig.mgr);
    QCOMPARE(combo(dlg, "comboRate")->count(), 5);
    QCOMPARE(combo(dlg, "comboSamples")->count(), 5);
    const int mark = rig.emu(0).lineCount();
    combo(dlg, "comboRate")->setCurrentIndex(4);
    QCOMPARE(d->Ivr_rate, short(5));
    for (int i : {1, 3})
        if (!dlg.sensorBoxes().at(i)->isChecked())
            dlg.sensorBoxes().at(i)->click();
    QVERIFY(d->getSensors().at(0)->active);
    QVERIFY(!d->getSensors().at(1)->active);
    QVERIFY(!d->getSensors().at(3)->active);
    QVERIFY(!dlg.sensorBoxes().at(1)->isChecked());
    dlg.on_Exit_clicked();
    QTest::qWait(300);
    QCOMPARE(rig.emu(0).received(mark).size(), 0);
}

QTEST_MAIN(TestBasicSetup)
#include "tst_basicsetup.moc"
