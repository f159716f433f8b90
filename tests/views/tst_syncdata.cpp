// The time-shift dialog: its slider range and labels for each interval, and the shift
// it reports while the handle is dragged.

#include "common.h"
#include "syncdata.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

class TestSyncData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Common::locale = "en_GB";
        Common::isLocaleRead = true;
    }

    // The end labels read the shift the slider's ends apply: N samples of the interval.
    void rangeAndLabels_data()
    {
        QTest::addColumn<float>("dt");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::newRow("exactly 0.04 s") << 0.04f << 100 << "-4 sec" << "4 sec";
        QTest::newRow("0.01 s") << 0.01f << 200 << "-2 sec" << "2 sec";
        QTest::newRow("0.02 s: 200 samples are 4 s") << 0.02f << 200 << "-4 sec" << "4 sec";
        QTest::newRow("0.1 s") << 0.1f << 100 << "-10 sec" << "10 sec";
        QTest::newRow("0.5 s: 100 samples are 50 s") << 0.5f << 100 << "-50 sec" << "50 sec";
        QTest::newRow("1 s") << 1.0f << 20 << "-20 sec" << "20 sec";
        QTest::newRow("2 s: 20 samples are 40 s") << 2.0f << 20 << "-40 sec" << "40 sec";
        QTest::newRow("0.001 s") << 0.001f << 200 << "-0.2 sec" << "0.2 sec";
        QTest::newRow("manual sampling") << 0.0f << 100 << "-100 samples" << "100 samples";
        QTest::newRow("below a millisecond") << 0.0005f << 100 << "-100 samples" << "100 samples";
        QTest::newRow("a minute") << 60.0f << 100 << "-100 samples" << "100 samples";
    }

    void rangeAndLabels()
    {
        QFETCH(float, dt);
        QFETCH(int, n);
        QFETCH(QString, left);
        QFETCH(QString, right);
        SyncData dialog(dt);
        auto* slider = dialog.findChild<QSlider*>("horizontalSlider");
        QVERIFY(slider);
        QCOMPARE(slider->minimum(), -n);
        QCOMPARE(slider->maximum(), n);
        QCOMPARE(slider->value(), 0);
        QCOMPARE(dialog.findChild<QLabel*>("leftLabel")->text(), left);
        QCOMPARE(dialog.findChild<QLabel*>("midLabel")->text(), left.endsWith("samples") ? QString("0 samples") : QString("0 sec"));
        QCOMPARE(dialog.findChild<QLabel*>("rightLabel")->text(), right);
    }

    // Each emitted value is the whole shift: 5 then 3 leaves a shift of 3 samples.
    void dragReportsTheWholeShift()
    {
        SyncData dialog(0.04f);
        QSignalSpy shifts(&dialog, &SyncData::changeSyncValue);
        auto* slider = dialog.findChild<QSlider*>("horizontalSlider");
        slider->setSliderDown(true);
        for (int p : {1, 2, 3, 4, 5, 4, 3})
            slider->setSliderPosition(p);
        slider->setSliderDown(false);
        QCOMPARE(shifts.count(), 7);
        QCOMPARE(shifts.last().at(0).toInt(), 3);
        QCOMPARE(dialog.shiftText(3), QString("0.12 sec"));

        // The keyboard and clicks on the groove move the handle without shifting.
        shifts.clear();
        dialog.show();
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_Right);
        slider->setValue(-40);
        QCOMPARE(shifts.count(), 0);
    }
};

QTEST_MAIN(TestSyncData)
#include "tst_syncdata.moc"
