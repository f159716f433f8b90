// The class data: one column per logger and their mean, kept up to date incrementally
// and rebuilt; its times and interval; the common class scales.

#include "expdata.h"
#include "sensor.h"
#include "settingskeys.h"

#include "testsupport.h"

#include <QtTest>

#include <memory>
#include <vector>

using Doubles = QVector<double>;
using Columns = QVector<QVector<double>>;

namespace {

Sensor* make(int id, bool fahrenheit = false)
{
    ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, !fahrenheit);
    Sensor* s = SensorPool::global().make(id);
    ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, true);
    s->active = true;
    return s;
}

// The loggers' data of one class experiment, each with one column.
struct Loggers
{
    std::vector<std::unique_ptr<ExpData>> data;

    Loggers(const Columns& columns, const Doubles& intervals = {}, int id = SENSOR_HUMIDITY)
    {
        for (int k = 0; k < columns.size(); ++k) {
            auto d = std::make_unique<ExpData>(nullptr);
            const double dt = k < intervals.size() ? intervals[k] : 1.0;
            d->setDataNewEmpty({make(id)}, dt);
            d->setSelectedSensor(0);
            for (int i = 0; i < columns[k].size(); ++i)
                d->addSample(i * dt, Doubles{columns[k][i]});
            data.push_back(std::move(d));
        }
    }
    // The combined list: each logger's selected sensor, then the mean's own sensor.
    QVector<Sensor*> combined() const
    {
        QVector<Sensor*> list;
        for (const auto& d : data)
            list << d->getActiveSensor();
        Sensor* mean = SensorPool::global().make(list.first()->ID);
        mean->groupName = "Average";
        return list << mean;
    }
    ExpData* operator[](int k) const { return data[size_t(k)].get(); }
    int size() const { return int(data.size()); }
};

void checkTimesCoverColumns(const ExpData& c)
{
    for (int i = 0; i < c.getNSens(); ++i)
        QVERIFY(c.getYSize(i) <= c.getXSize());
    for (int i = 1; i < c.getXSize(); ++i)
        QVERIFY(c.getXAt(i) > c.getXAt(i - 1));
}

} // namespace

class tst_ExpDataClass : public QObject
{
    Q_OBJECT

private slots:
    // Every test function starts in Celsius, whatever the one before it left.
    void init() { ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, true); }

    void constructor()
    {
        ExpData c;
        QVERIFY(c.isClassData());
        // Its own empty spectrum series: the combined graph's spectrum command fills it.
        QVERIFY(c.fftData);
        QCOMPARE(c.fftData->size(), size_t(0));
        QCOMPARE(c.getDrum(), nullptr);
        QCOMPARE(c.getNSens(), 2);
        QCOMPARE(c.getSens(0)->ID, int(SENSOR_VOLTAGE));
        QVERIFY(c.getSens(1)->active);
        QVERIFY(c.getSens(0) != c.getSens(1));
    }

    void mean_data()
    {
        QTest::addColumn<Columns>("members");
        QTest::addColumn<Doubles>("mean");
        QTest::newRow("5 and 3 samples: the mean stops at 3")
            << Columns{{1, 2, 3, 4, 5}, {10, 20, 30}} << Doubles{5.5, 11, 16.5};
        QTest::newRow("slot 0 empty: no mean") << Columns{{}, {1, 2}} << Doubles{};
        QTest::newRow("an empty member does not hold the mean back") << Columns{{1, 2, 3}, {}} << Doubles{1, 2, 3};
        QTest::newRow("three members of different lengths")
            << Columns{{1, 2, 3, 4}, {2, 4}, {3, 6, 9}} << Doubles{2, 4};
    }
    void mean()
    {
        QFETCH(Columns, members);
        QFETCH(Doubles, mean);
        Loggers loggers(members);
        ExpData c;
        c.setDataNewEmpty(loggers.combined(), 1);
        QCOMPARE(c.getNSens(), members.size() + 1);
        for (int k = 0; k < loggers.size(); ++k)
            c.addSample(k, loggers[k]);
        for (int k = 0; k < members.size(); ++k)
            QCOMPARE(c.getYNoConv(k), members[k]);
        QCOMPARE(c.getYNoConv(members.size()), mean);
        STOP_IF_FAILED(checkTimesCoverColumns(c));

        // Rebuilding from the same data gives the same columns.
        ExpData rebuilt;
        rebuilt.setDataNewEmpty(loggers.combined(), 1);
        for (int k = 0; k < loggers.size(); ++k)
            rebuilt.copyValues(k, loggers[k]);
        rebuilt.updateMean(true);
        QCOMPARE(rebuilt.getYNoConv(members.size()), mean);
        STOP_IF_FAILED(checkTimesCoverColumns(rebuilt));
    }

    void meanGrowsWithTheSlowestLogger()
    {
        Loggers loggers({{1, 2, 3, 4, 5}, {10, 20, 30}});
        ExpData c;
        c.setDataNewEmpty(loggers.combined(), 1);
        c.addSample(0, loggers[0]);
        c.addSample(1, loggers[1]);
        QCOMPARE(c.getYSize(2), 3);
        loggers[1]->addSample(3, Doubles{40});
        c.addSample(1, loggers[1]);
        QCOMPARE(c.getYNoConv(2), (Doubles{5.5, 11, 16.5, 22}));
        QCOMPARE(c.minY[2], 5.5);
        QCOMPARE(c.maxY[2], 22.0);
        QVERIFY(c.getSens(2)->readClassMinMax);
        QCOMPARE(c.getSens(2)->classMaxView, c.getSens(0)->classMaxView);
    }

    // Mean values worked out before a logger's first samples arrived are worked out again
    // with them.
    void meanTakesInALateLogger()
    {
        Loggers loggers({{1, 2, 3}, {}});
        ExpData c;
        c.setDataNewEmpty(loggers.combined(), 1);
        c.addSample(0, loggers[0]);
        c.addSample(1, loggers[1]);
        QCOMPARE(c.getYNoConv(2), (Doubles{1, 2, 3}));
        for (double v : {3.0, 4.0})
            loggers[1]->addSample(double(loggers[1]->getXSize()), Doubles{v});
        c.addSample(1, loggers[1]);
        QCOMPARE(c.getYNoConv(2), (Doubles{2, 3}));
        QCOMPARE(c.minY[2], 2.0);
        QCOMPARE(c.maxY[2], 3.0);
    }

    void columnExtremes_data()
    {
        QTest::addColumn<bool>("oneCall");
        QTest::newRow("all values in one call") << true;
        QTest::newRow("one value per call") << false;
    }
    void columnExtremes()
    {
        QFETCH(bool, oneCall);
        Loggers loggers({{99, -99}});
        ExpData c;
        c.setDataNewEmpty(loggers.combined(), 1);
        c.addSample(0, loggers[0]); // what the column held before the rebuild

        ExpData* slot = loggers[0];
        slot->setDataNewEmpty({slot->getSens(0)}, 1);
        c.setDataNewEmpty(loggers.combined(), 1);
        const Doubles values{20, 25, 22};
        for (int i = 0; i < values.size(); ++i) {
            slot->addSample(double(i), Doubles{values[i]});
            if (!oneCall)
                c.addSample(0, slot);
        }
        c.addSample(0, slot);
        QCOMPARE(c.getYNoConv(0), values);
        QCOMPARE(c.minY[0], 20.0);
        QCOMPARE(c.maxY[0], 25.0);
        QVERIFY(c.isNeedSave());
    }

    // Loggers at different rates: the class times are the class interval apart, for as
    // long as the longest column, whichever logger delivered last.
    void timesFollowTheClassInterval_data()
    {
        QTest::addColumn<double>("classDt");
        QTest::addColumn<Doubles>("times");
        QTest::newRow("class at 10/s") << 0.1 << Doubles{0, 0.1, 0.2, 0.3, 0.4, 0.5};
        QTest::newRow("class at 1/s") << 1.0 << Doubles{0, 1, 2, 3, 4, 5};
        QTest::newRow("manual sampling numbers the samples") << 0.0 << Doubles{0, 1, 2, 3, 4, 5};
    }
    void timesFollowTheClassInterval()
    {
        QFETCH(double, classDt);
        QFETCH(Doubles, times);
        Loggers loggers({{1, 2, 3}, {1, 2, 3, 4, 5, 6}}, {1.0, 0.1});
        ExpData c;
        c.setDataNewEmpty(loggers.combined(), classDt);
        c.addSample(0, loggers[0]);
        c.addSample(1, loggers[1]);
        c.addSample(0, loggers[0]);
        QCOMPARE(c.dt, classDt);
        QCOMPARE(c.getXSize(), times.size());
        for (int i = 0; i < times.size(); ++i)
            QVERIFY(qFuzzyCompare(1 + c.getXAt(i), 1 + times[i]));
        QCOMPARE(c.boundingRect().left(), 0.0);
        STOP_IF_FAILED(checkTimesCoverColumns(c));
        c.setXRange();
        QVERIFY(c.finalData);
    }

    // A rebuild takes slot 0's own times and so also its interval.
    void copyValuesTakesSlot0TimesAndInterval()
    {
        Loggers loggers({{1, 2}, {5, 6, 7, 8}}, {0.5, 2.0});
        ExpData c;
        c.setDataNewEmpty(loggers.combined(), 2.0);
        c.copyValues(0, loggers[0]);
        c.copyValues(1, loggers[1]);
        c.updateMean(true);
        QCOMPARE(c.dt, 0.5);
        QCOMPARE(c.getX(), (Doubles{0, 0.5, 1, 1.5}));
        QCOMPARE(c.getYNoConv(2), (Doubles{3, 4}));
        STOP_IF_FAILED(checkTimesCoverColumns(c));
    }

    void copyValuesInTheShownUnit()
    {
        ExpData slot(nullptr);
        slot.setDataNewEmpty({make(SENSOR_AMB_TEMP, true)}, 1);
        for (double v : {20.0, 25.0, 30.0})
            slot.addSample(double(slot.getXSize()), Doubles{v});
        ExpData c;
        c.setDataNewEmpty({slot.getSens(0), make(SENSOR_AMB_TEMP)}, 1);
        c.copyValues(0, &slot);
        QCOMPARE(c.minY[0], 20.0);
        QCOMPARE(c.maxY[0], 30.0);
        QCOMPARE(c.getSens(0)->minView, 68.0);
        QCOMPARE(c.getSens(0)->maxView, 86.0);
    }

    void indexesBeyondTheColumns()
    {
        Loggers loggers({{1, 2}, {3}});
        ExpData c;
        c.setDataNewEmpty(loggers.combined(), 1);
        QTest::ignoreMessage(QtDebugMsg, "iSens= 5 problem 1");
        c.copyValues(5, loggers[0]);
        c.addSample(5, loggers[0]);
        c.addSample(-1, loggers[0]);
        QCOMPARE(c.getXSize(), 0);
        for (int i = 0; i < c.getNSens(); ++i)
            QCOMPARE(c.getYSize(i), 0);
    }

    // The combined list becomes the columns whatever the sensors' active flags.
    void rebuildTakesEveryEntry()
    {
        Sensor* gpsSpeed = SensorPool::global().make(SENSOR_GPS_SPEED, 1, 2);
        Sensor* fromFile = SensorPool::global().make(SENSOR_PH);
        Sensor* third = make(SENSOR_HUMIDITY);
        Sensor* mean = make(SENSOR_GPS_SPEED);
        gpsSpeed->active = fromFile->active = false;
        fromFile->readClassSetMinMax = true;
        ExpData c;
        c.setDataNewEmpty({gpsSpeed, fromFile, third, mean}, 1);
        QCOMPARE(c.getNSens(), 4);
        QCOMPARE(c.getSensors(), (QVector<Sensor*>{gpsSpeed, fromFile, third, mean}));
        QVERIFY(!fromFile->readClassSetMinMax);
    }

    void uniformScales()
    {
        Sensor* a = make(SENSOR_AMB_TEMP);
        Sensor* b = make(SENSOR_AMB_TEMP);
        Sensor* ph = make(SENSOR_PH);
        Sensor* fixed = make(SENSOR_AMB_TEMP);
        Sensor* mean = make(SENSOR_AMB_TEMP);
        ExpData c;
        c.setDataNewEmpty({a, b, ph, fixed, mean}, 1);
        a->minView = 10, a->maxView = 20;
        b->minView = 15, b->maxView = 30;
        fixed->minView = 12, fixed->maxView = 14;
        fixed->readClassSetMinMax = true;
        ph->minView = 4, ph->maxView = 9;
        mean->minView = 0, mean->maxView = 25; // the mean does not widen the range
        c.makeUniformScales();
        for (Sensor* s : {a, b, mean}) {
            QCOMPARE(s->classMinView, 10.0);
            QCOMPARE(s->classMaxView, 30.0);
            QVERIFY(s->readClassMinMax);
        }
        QVERIFY(!fixed->readClassMinMax);
        QCOMPARE(ph->classMinView, 4.0);
        QCOMPARE(ph->classMaxView, 9.0);
    }

    void uniformScalesAfterOpen()
    {
        ExpData c;
        c.setDataNew(3, {0, 1}, 1);
        c.addSensorData(0, SENSOR_HUMIDITY, {10, 20}, -1);
        c.addSensorData(1, SENSOR_HUMIDITY, {5, 15}, -1);
        c.addSensorData(2, SENSOR_HUMIDITY, {7, 17}, -1);
        c.getSens(1)->readClassSetMinMax = true;
        c.makeUniformScalesAfterOpen();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(c.getSens(i)->classMinView, 5.0);
            QCOMPARE(c.getSens(i)->classMaxView, 20.0);
        }
        QCOMPARE(c.getSens(2)->minView, 7.0);
    }
};

QTEST_GUILESS_MAIN(tst_ExpDataClass)
#include "tst_expdata_class.moc"
