// "Meter setup": the list with compound sensors as their sub-channels, the type
// buttons, OK, Cancel and the range dialog; OK is refused with an empty list.

#include "meterselect.h"
#include "quadrixconst.h"
#include "quadrixdata.h"
#include "sensor.h"
#include "setrange.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QtTest>

// Drives the chooser through its named child widgets and reads the outcome from result() and its
// public fields. Each test builds its own chooser and fills it with setData, which has to come
// before any click; the sensor lists come from the one shared data member, except in the
// empty-list test. Result 1 means OK and 0 means Cancel.
class TestMeterSelect : public QObject
{
    Q_OBJECT

private slots:
    void subChannels();
    void emptyListDisablesOK();
    void cancelKeepsFields();
    void range_data();
    void range();

private:
    QuadrixData data{false, 0}; // the demo logger's list, with GPS and the colorimeter
};

void TestMeterSelect::subChannels()
{
    meterSelect c;
    const QVector<Sensor*> list = data.getSensors();
    const int gps = data.getIndexByID(SENSOR_GPS);
    QVERIFY(gps >= 0);
    c.setData(3, 6, gps, 1, list);
    QVERIFY(c.findChild<QPushButton*>("buttonDigital")->isChecked());
    QComboBox* box = c.findChild<QComboBox*>("comboBox");
    int items = 0;
    // A compound sensor adds one entry per sub-channel, a plain one a single entry, so box rows
    // are not sensor indices.
    for (Sensor* s : list)
        items += s->hasVirtual ? s->virtualSensorsNames.size() : 1;
    QCOMPARE(box->count(), items);
    Sensor* g = list.at(gps);
    QCOMPARE(box->currentText(), g->virtualSensorsNames.at(1)); // preselected: the meter's sub-channel
    const int third = box->findText(g->virtualSensorsNames.at(2));
    // A null QIcon has cache key 0, so this checks that the entry has an icon.
    QCOMPARE(box->itemIcon(third).cacheKey() != 0, true);
    box->setCurrentIndex(third);
    c.findChild<QPushButton*>("buttonGauge")->setChecked(true);
    QVERIFY(!c.findChild<QPushButton*>("buttonDigital")->isChecked());
    c.findChild<QPushButton*>("buttonOK")->click();
    QCOMPARE(c.result(), 1);
    QCOMPARE(c.meterType, 1);
    // The number counts within the sensor's own sub-channels, from 0, and is not the box row held
    // in third.
    QCOMPARE(c.sensVirtNum, 2);
    QCOMPARE(c.sensActualName, g->virtualSensorsNames.at(2));
    QCOMPARE(c.sensMasterName, g->name);
    QCOMPARE(c.newmin, 0.0f);
    QCOMPARE(c.newmax, 0.0f);
}

void TestMeterSelect::emptyListDisablesOK()
{
    meterSelect c;
    c.setData(0, 0, -1, 0, {});
    QPushButton* ok = c.findChild<QPushButton*>("buttonOK");
    QVERIFY(!ok->isEnabled());
    QVERIFY(!c.findChild<QPushButton*>("buttonRange")->isEnabled());
    // A new QDialog already has result 0, the same as Cancel; -1 shows whether anything closed it.
    c.setResult(-1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("OK without a sensor"));
    // click() does nothing on a disabled button, so the slot is invoked by name.
    QMetaObject::invokeMethod(&c, "on_buttonOK_clicked"); // even when reached without the button
    QCOMPARE(c.result(), -1);
    QCOMPARE(c.sensActualName, QString());
}

void TestMeterSelect::cancelKeepsFields()
{
    meterSelect c;
    c.setData(0, 2, 1, 0, data.getSensors());
    // Marker values: a selection change followed by Cancel must not reach them.
    c.sensActualName = "before";
    c.meterType = 5;
    c.findChild<QComboBox*>("comboBox")->setCurrentIndex(0);
    c.findChild<QPushButton*>("buttonCancel")->click();
    QCOMPARE(c.result(), 0);
    QCOMPARE(c.sensActualName, QString("before"));
    QCOMPARE(c.meterType, 5);
}

void TestMeterSelect::range_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted range closes the chooser with it") << true;
    QTest::newRow("rejected range leaves it open; OK reports the default range") << false;
}

void TestMeterSelect::range()
{
    QFETCH(bool, accept);
    meterSelect c;
    const int ph = data.getIndexByID(SENSOR_PH);
    c.setData(0, 0, ph, 0, data.getSensors());
    c.setResult(-1);
    // The runner is static and outlives this chooser, while the lambda refers to locals of this
    // test.
    meterSelect::setRangeDialogRunner([&](SetRange* r) {
        if (accept) {
            for (QDoubleSpinBox* b : r->findChildren<QDoubleSpinBox*>()) {
                b->setValue(b->objectName() == "minval" ? 4 : 10);
                // setValue() alone does not emit editingFinished, which normally follows Enter or
                // loss of focus.
                emit b->editingFinished();
            }
        }
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    });
    c.findChild<QPushButton*>("buttonRange")->click();
    // Reset before the checks, because a failing QCOMPARE returns from the function at once.
    meterSelect::setRangeDialogRunner(nullptr);
    if (accept) {
        QCOMPARE(c.result(), 1);
        QCOMPARE(c.newmin, 4.0f);
        QCOMPARE(c.newmax, 10.0f);
    } else {
        // Still -1: rejecting the range dialog did not close the chooser.
        QCOMPARE(c.result(), -1);
        c.findChild<QPushButton*>("buttonOK")->click();
        QCOMPARE(c.result(), 1);
        QCOMPARE(c.newmin, 0.0f); // pH's own range, 0 to 14
        QCOMPARE(c.newmax, 14.0f);
    }
    QCOMPARE(c.sensActualName, QString("pH"));
}

QTEST_MAIN(TestMeterSelect)
#include "tst_meterselect.moc"
