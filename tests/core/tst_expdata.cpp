// The experiment data of a logger slot: the sensor list from the logger, live samples,
// downloads, stored experiments, editing.

#include "expdata.h"
#include "fakelogger.h"
#include "sensor.h"
#include "settingskeys.h"

#include <QtTest>

using Doubles = QVector<double>;
using Columns = QVector<QVector<double>>;

namespace {

// A column of the current data row, read where a local of that name would clash.
template <typename T>
T fetched(const char* name)
{
    // T has to be the type the column was added with, because the cast relies on it.
    return *static_cast<T*>(QTest::qData(name, qMetaTypeId<T>()));
}
// The macros turn the bare column name into a string, so a test can read column "minView" without
// declaring a local variable of that name.
#define QFETCH_DOUBLE(n) fetched<double>(#n)
#define QFETCH_DOUBLES(n) fetched<Doubles>(#n)
#define QFETCH_INT(n) fetched<int>(#n)
#define QFETCH_BOOL(n) fetched<bool>(#n)

// `active` decides whether the sensor gets a column in a live run, `downloadActive` whether it
// gets one in a download. The sensor comes from the global pool, and no test here deletes it.
Sensor* make(int id, bool active = true, bool downloadActive = true)
{
    Sensor* s = SensorPool::global().make(id);
    s->active = active;
    s->downloadActive = downloadActive;
    return s;
}

// A sensor made while the user's unit choice is Fahrenheit.
Sensor* makeFahrenheit(int id)
{
    // The setting matters only while the sensor is being made: it is put back at once, yet the
    // sensor goes on showing Fahrenheit, as liveFahrenheitRanges relies on.
    ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, false);
    Sensor* s = SensorPool::global().make(id);
    ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, true);
    s->active = true;
    return s;
}

// Logger lists by name, so that table rows can name them.
QVector<Sensor*> loggerList(const QString& which)
{
    // Every call makes new sensors, so rows do not influence each other through them. A name that
    // matches none of these gives an empty list.
    if (which == "temperature, GPS, inactive light")
        return {make(SENSOR_AMB_TEMP), make(SENSOR_GPS), make(SENSOR_LIGHT, false, false)};
    if (which == "colorimeter and pH")
        return {make(SENSOR_COLORIMETER), make(SENSOR_PH)};
    if (which == "nothing active")
        return {make(SENSOR_AMB_TEMP, false, false), make(SENSOR_PH, false, false)};
    if (which == "acceleration, inactive for download")
        return {make(SENSOR_VOLTAGE), make(SENSOR_ACCELERATION, true, false)};
    return {};
}

} // namespace

// Data reaches ExpData in three ways here. Live tests call setDataNewEmpty with the logger's
// sensors, put a value into lastValue and call addSample with the sample number. Download tests
// fill the fake logger's columns and call getLoggerExperiment. Tests of loaded data need no
// logger: setDataNew fixes the times and the number of columns, then addSensorData or
// addSpecialSensorData fills each column by index.
class tst_ExpData : public QObject
{
    Q_OBJECT

private slots:
    // Every test function starts in Celsius, whatever the one before it left.
    void init() { ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, true); }

    void constructorShowsPlaceholders()
    {
        FakeLogger logger;
        logger.list = {make(SENSOR_PH), make(SENSOR_LIGHT)};
        ExpData d(&logger);
        // Temperature is not in the logger's list, so its column has index -1, while pH points at
        // position 0. Light is in the list but gets no column.
        QCOMPARE(d.getNSens(), 2);
        QCOMPARE(d.getSens(0)->ID, int(SENSOR_AMB_TEMP));
        QCOMPARE(d.getSens(0)->inLoggerIndex, -1);
        QCOMPARE(d.getSens(1)->ID, int(SENSOR_PH));
        QCOMPARE(d.getSens(1)->inLoggerIndex, 0);
        QVERIFY(d.getSens(0)->active && d.getSens(1)->active);
        // The logger is told the active sensors exactly once, with the same list that getSensors()
        // returns.
        QCOMPARE(logger.activeCalls, 1);
        QCOMPARE(logger.activeSet, d.getSensors());
        QVERIFY(d.fftData);
        QCOMPARE(d.fftData->size(), size_t(0));
        // Asking the empty series for sample 0 has to give a zero point instead of reading past
        // its end.
        QCOMPARE(d.fftData->sample(0), QPointF(0, 0));
        QCOMPARE(d.fftData->boundingRect(), QRectF(0, 0, 0, 0));
        QCOMPARE(d.getXSize(), 0);
        QCOMPARE(d.getLeftPad(1), 0);
        QCOMPARE(d.curveModeHint, (QVector<int>{-1, -1}));
        QCOMPARE(d.dt, 1.0);
        QCOMPARE(d.smoothKernel, 3);
    }

    // Columns of a live run: active sensors, compound ones split into sub-channels whose
    // values come from the parent's last values.
    void liveColumns_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QVector<int>>("ids");
        QTest::addColumn<QVector<int>>("parents");
        QTest::addColumn<QVector<int>>("subIndexes");
        QTest::addColumn<Doubles>("values");
        // Temperature is a plain column. GPS at list position 1 becomes four columns with parent 1
        // and sub-indexes 0 to 3, and the inactive light gives none. In `parents` and
        // `subIndexes`, -1 marks a plain sensor.
        QTest::newRow("temperature, GPS at position 1, inactive light")
            << "temperature, GPS, inactive light" << QVector<int>{12, 8, 9, 10, 11}
            << QVector<int>{-1, 1, 1, 1, 1} << QVector<int>{-1, 0, 1, 2, 3} << Doubles{21, 1, 2, 3, 4};
        QTest::newRow("colorimeter split into three")
            << "colorimeter and pH" << QVector<int>{15, 16, 17, 2} << QVector<int>{0, 0, 0, -1}
            << QVector<int>{0, 1, 2, -1} << Doubles{1, 2, 3, 21};
        QTest::newRow("logger with no active sensor") << "nothing active" << QVector<int>{} << QVector<int>{}
                                                      << QVector<int>{} << Doubles{};
    }
    void liveColumns()
    {
        QFETCH(QString, list);
        QFETCH(QVector<int>, ids);
        QFETCH(QVector<int>, parents);
        QFETCH(QVector<int>, subIndexes);
        QFETCH(Doubles, values);
        FakeLogger logger;
        ExpData d(&logger);
        logger.list = loggerList(list);
        for (Sensor* s : logger.list) {
            // The flags are raised first so that the check below can see setDataNewEmpty clear
            // them.
            s->readSetMinMax = s->readClassMinMax = s->readClassSetMinMax = true;
            // A compound sensor gets 1, 2, 3 and so on, a plain one 21, so a sub-channel that
            // reads the wrong slot of its parent shows up.
            for (int v = 0; v < s->lastValue.size(); ++v)
                s->lastValue[v] = s->hasVirtual ? v + 1 : 21;
        }
        // The selected index has to survive the new run, even in the row that ends up with no
        // columns at all.
        d.setSelectedSensor(1);
        d.setDataNewEmpty(logger.list, 0.5, "Group A");

        QCOMPARE(d.getNSens(), ids.size());
        QCOMPARE(d.getGroupName(), QString("Group A"));
        QCOMPARE(d.getSelectedSensor(), 1); // kept
        QVERIFY(!d.finalData);
        QVERIFY(d.isNeedSave());
        for (Sensor* s : logger.list) // flags cleared on every entry, column or not
            QVERIFY(!s->readSetMinMax && !s->readClassMinMax && !s->readClassSetMinMax);
        for (int i = 0; i < ids.size(); ++i) {
            const Sensor* s = d.getSens(i);
            QCOMPARE(s->ID, ids[i]);
            if (parents[i] >= 0) {
                QVERIFY(s->isVirtual);
                QCOMPARE(s->inLoggerIndex, parents[i]);
                QCOMPARE(s->virtualIndex, subIndexes[i]);
            } else {
                // Because the column is the logger's own object, a value written to its lastValue
                // is what the next addSample stores.
                QVERIFY(logger.list.contains(const_cast<Sensor*>(s))); // shared, not copied
            }
        }

        // The cast to short picks the overload that takes a sample number and works out the time:
        // sample 1 at an interval of 0.5 lies at 0.5.
        d.addSample(short(0));
        d.addSample(short(1));
        QCOMPARE(d.getX(), (Doubles{0, 0.5}));
        for (int i = 0; i < ids.size(); ++i) {
            QCOMPARE(d.getYNoConv(i), (Doubles{values[i], values[i]}));
            QCOMPARE(d.getSens(i)->lastValue[0], values[i]);
        }
    }

    void liveTimes_data()
    {
        QTest::addColumn<double>("dt");
        QTest::addColumn<Doubles>("times");
        QTest::newRow("10 per second") << 0.1 << Doubles{0, 0.1, 0.2};
        // An interval of 0 means there is no fixed rate, so the sample number itself serves as the
        // time.
        QTest::newRow("manual sampling counts samples") << 0.0 << Doubles{0, 1, 2};
    }
    void liveTimes()
    {
        QFETCH(double, dt);
        FakeLogger logger;
        logger.list = {make(SENSOR_PH)};
        ExpData d(&logger);
        d.setDataNewEmpty(logger.list, dt);
        for (short n = 0; n < 3; ++n)
            d.addSample(n);
        QCOMPARE(d.getX(), QFETCH_DOUBLES(times));
        QCOMPARE(d.boundingRect().right(), d.getX().last());
    }

    // Extremes, map range and view range follow each live value in constant time.
    void liveRanges_data()
    {
        QTest::addColumn<Doubles>("values");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("mapMin");
        QTest::addColumn<double>("mapMax");
        // One value has no extent, so the map range becomes a tenth of the sensor's 0 to 100,
        // centred on it: 20 - 5 to 20 + 5. The view range does not widen and is 20 to 20.
        QTest::newRow("first sample only") << Doubles{20} << 20.0 << 20.0 << 15.0 << 25.0;
        // As soon as two values differ, the map range drops the 15 to 25 of the first sample and
        // takes the data's own extremes.
        QTest::newRow("second sample widens") << Doubles{20, 22} << 20.0 << 22.0 << 20.0 << 22.0;
        QTest::newRow("constant keeps the first map range") << Doubles{20, 20, 20} << 20.0 << 20.0 << 15.0
                                                            << 25.0;
        // Guards against treating 0 as "no minimum yet": after 2, 0, 1 the minimum has to be 0,
        // not 1 or 2.
        QTest::newRow("a real zero is the minimum") << Doubles{2, 0, 1} << 0.0 << 2.0 << 0.0 << 2.0;
    }
    void liveRanges()
    {
        QFETCH(Doubles, values);
        QFETCH(double, min);
        QFETCH(double, max);
        FakeLogger logger;
        logger.list = {make(SENSOR_HUMIDITY)}; // range 0 to 100
        ExpData d(&logger);
        d.setDataNewEmpty(logger.list, 1);
        for (int i = 0; i < values.size(); ++i) {
            logger.list[0]->lastValue[0] = values[i];
            d.addSample(short(i));
        }
        Sensor* s = d.getSens(0);
        QCOMPARE(d.minY[0], min);
        QCOMPARE(d.maxY[0], max);
        QCOMPARE(s->mapMin, QFETCH_DOUBLE(mapMin));
        QCOMPARE(s->mapMax, QFETCH_DOUBLE(mapMax));
        QCOMPARE(s->minView, min);
        QCOMPARE(s->maxView, max);
    }

    void liveViewRangeChosenByUserIsKept()
    {
        FakeLogger logger;
        logger.list = {make(SENSOR_HUMIDITY)};
        ExpData d(&logger);
        d.setDataNewEmpty(logger.list, 1);
        Sensor* s = logger.list[0];
        s->lastValue[0] = 20;
        d.addSample(short(0));
        // A scale set by the user freezes the view at 0 to 50. The value 30 that follows still
        // moves the map range, which does not depend on that choice.
        d.setSensorScale(0, 0, 50);
        s->lastValue[0] = 30;
        d.addSample(short(1));
        QCOMPARE(s->minView, 0.0);
        QCOMPARE(s->maxView, 50.0);
        QCOMPARE(s->mapMax, 30.0);
        // A new run drops the user's scale, so the view follows the data again and ends at 30
        // instead of 50.
        d.setDataNewEmpty(logger.list, 1);
        QVERIFY(!s->readSetMinMax);
        d.addSample(short(0));
        QCOMPARE(s->maxView, 30.0);
    }

    void liveFahrenheitRanges()
    {
        FakeLogger logger;
        logger.list = {makeFahrenheit(SENSOR_AMB_TEMP)};
        ExpData d(&logger);
        d.setDataNewEmpty(logger.list, 1);
        for (double v : {20.0, 30.0}) {
            logger.list[0]->lastValue[0] = v;
            // The number of samples so far is also the number of the next one: 0, then 1.
            d.addSample(short(d.getXSize()));
        }
        const Sensor* s = d.getSens(0);
        // Only the sensor's own ranges are converted: 20 °C gives 20 * 1.8 + 32 = 68 °F and 30 °C
        // gives 86 °F, while minY stays in Celsius.
        QCOMPARE(d.minY[0], 20.0); // stored in Celsius
        QCOMPARE(s->minView, 68.0);
        QCOMPARE(s->maxView, 86.0);
        QCOMPARE(s->mapMin, 68.0);
        QCOMPARE(s->mapMax, 86.0);
    }

    void liveDerivativeColumn()
    {
        FakeLogger logger;
        logger.list = {make(SENSOR_VOLTAGE)};
        ExpData d(&logger);
        d.setDataNewEmpty(logger.list, 0.5);
        logger.list[0]->lastValue[0] = 3;
        d.addSample(short(0));
        // The derivative is taken of the selected column, so the selection has to come first.
        d.setSelectedSensor(0);
        d.addSpecialCurve(CURVE_DERIV);
        QCOMPARE(d.getNSens(), 2);
        logger.list[0]->lastValue[0] = 6;
        d.addSample(short(1));
        // The slope between the two samples is (6 - 3) / 0.5 = 6. The column was added in mid-run
        // and still has to grow with each new sample, so that it stays as long as the times.
        QCOMPARE(d.getYNoConvAt(1, 1), 6.0);
        QCOMPARE(d.getSens(1)->lastValue[0], 6.0);
        QCOMPARE(d.getYSize(1), d.getXSize());
    }

    // A value list of another length than the columns touches no column outside them.
    void addSampleWithShortOrLongList()
    {
        ExpData d(nullptr);
        d.setDataNew(2, {}, 1);
        d.addSpecialSensorData("a", "", 0, {});
        d.addSpecialSensorData("b", "", 1, {});
        // The 3 has no column and is dropped. The next list has one value only, so column 1 stays
        // at one sample while column 0 and the times reach two.
        d.addSample(0.0, Doubles{1, 2, 3});
        d.addSample(1.0, Doubles{4});
        QCOMPARE(d.getYNoConv(0), (Doubles{1, 4}));
        QCOMPARE(d.getYNoConv(1), (Doubles{2}));
        QCOMPARE(d.getXSize(), 2);
    }

    void download_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("interval");
        QTest::addColumn<Columns>("columns");
        QTest::addColumn<QVector<int>>("ids");
        QTest::addColumn<Doubles>("times");
        QTest::addColumn<Doubles>("minima");
        // The logger delivers one column per sub-channel, in column order: one for temperature,
        // then four for GPS. The times are multiples of the interval, so sample 2 lies at 2 *
        // 0.1024 = 0.2048.
        QTest::newRow("GPS split, a real zero is the minimum")
            << "temperature, GPS, inactive light" << 3 << 0.1024
            << Columns{{2, 0, 1}, {1, 1, 1}, {2, 2, 2}, {3, 4, 5}, {0, 0, 0}} << QVector<int>{12, 8, 9, 10, 11}
            << Doubles{0, 0.1024, 0.2048} << Doubles{0, 1, 2, 3, 0};
        QTest::newRow("manual rate numbers the samples")
            << "colorimeter and pH" << 2 << 0.0 << Columns{{1, 2}, {3, 4}, {5, 6}, {7, 8}}
            << QVector<int>{15, 16, 17, 2} << Doubles{0, 1} << Doubles{1, 3, 5, 7};
        // Acceleration is active for live runs but not for download, so only the voltage column is
        // left.
        QTest::newRow("download-inactive compound is left out")
            << "acceleration, inactive for download" << 2 << 1.0 << Columns{{5, -5}} << QVector<int>{27}
            << Doubles{0, 1} << Doubles{-5};
        // The times are still built from the four samples, although no column goes with them.
        QTest::newRow("logger with no active sensor") << "nothing active" << 4 << 1.0 << Columns{}
                                                      << QVector<int>{} << Doubles{0, 1, 2, 3} << Doubles{};
        // The sample count rules: with one sample, {5, 6, 7} is cut to {5}, and the minimum is
        // taken from what remains.
        QTest::newRow("columns longer than the samples are cut")
            << "acceleration, inactive for download" << 1 << 1.0 << Columns{{5, 6, 7}} << QVector<int>{27}
            << Doubles{0} << Doubles{5};
    }
    void download()
    {
        QFETCH(QString, list);
        QFETCH(int, samples);
        QFETCH(Columns, columns);
        QFETCH(QVector<int>, ids);
        QFETCH(Doubles, times);
        QFETCH(Doubles, minima);
        FakeLogger logger;
        ExpData d(&logger);
        // The list is replaced after ExpData was constructed, so the columns have to come from the
        // logger's state at the time of the download.
        logger.list = loggerList(list);
        logger.bufferSamples = samples;
        logger.columns = columns;
        logger.interval = QFETCH_DOUBLE(interval);
        // Stands for earlier appended experiments; a download replaces them, so the index has to
        // return to 0.
        d.setAppendIndex(3);
        d.getLoggerExperiment();

        QVERIFY(d.finalData);
        QCOMPARE(d.getAppendIndex(), 0);
        QCOMPARE(d.getNSens(), ids.size());
        QCOMPARE(d.getX(), times);
        if (!ids.isEmpty())
            QCOMPARE(d.boundingRect().width(), times.last() - times.first());
        for (int i = 0; i < ids.size(); ++i) {
            QCOMPARE(d.getSens(i)->ID, ids[i]);
            QCOMPARE(d.getYSize(i), samples);
            QCOMPARE(d.minY[i], minima[i]);
            QCOMPARE(d.getSens(i)->mapMin, minima[i]);
            QCOMPARE(d.getLeftPad(i), 0);
            QCOMPARE(d.curveModeHint[i], -1);
        }
    }

    void emptyDownloadKeepsTheExperiment()
    {
        FakeLogger logger;
        logger.list = {make(SENSOR_PH)};
        ExpData d(&logger);
        d.setDataNewEmpty(logger.list, 1);
        d.addSample(short(0));
        // Cleared because the live run sets it; otherwise the check below could not tell that the
        // download call sets it again.
        d.setNeedSave(false);
        d.setAppendIndex(2);
        // With nothing in the buffer the sample, its sensor and the live state all stay, but the
        // append index is still reset and the data is marked as needing a save.
        logger.bufferSamples = 0;
        d.getLoggerExperiment();
        QVERIFY(d.isNeedSave());
        QCOMPARE(d.getAppendIndex(), 0);
        QCOMPARE(d.getXSize(), 1);
        QCOMPARE(d.getSens(0), logger.list[0]);
        QVERIFY(!d.finalData);
    }

    // The view window of a loaded column: the data's range, or a tenth of the sensor's
    // range around it, kept inside the sensor's range.
    void loadedViewWindow_data()
    {
        QTest::addColumn<int>("ID");
        QTest::addColumn<bool>("fahrenheit");
        QTest::addColumn<Doubles>("v");
        QTest::addColumn<double>("minView");
        QTest::addColumn<double>("maxView");
        // A tenth of the range 0 to 100 is 10, so constant data at 20 gets 20 - 5 to 20 + 5.
        QTest::newRow("constant 20 of 0..100") << int(SENSOR_HUMIDITY) << false << Doubles{20, 20} << 15.0 << 25.0;
        // Centred on 0 to 5, a window of 10 would start at -2.5. It is moved up to 0 and keeps its
        // width.
        QTest::newRow("near the bottom") << int(SENSOR_HUMIDITY) << false << Doubles{0, 5} << 0.0 << 10.0;
        // Centred on 96 to 99, the window would end at 102.5, so it is moved down to end at 100.
        QTest::newRow("near the top") << int(SENSOR_HUMIDITY) << false << Doubles{96, 99} << 90.0 << 100.0;
        // The data spans 50, more than the 10 of the smallest window, so its own range is used.
        QTest::newRow("wide enough") << int(SENSOR_HUMIDITY) << false << Doubles{10, 60} << 10.0 << 60.0;
        // -10..50 °C shows as 14..122 °F: the window is a tenth of that, 10.8 °F.
        QTest::newRow("Fahrenheit, constant 20 °C") << int(SENSOR_AMB_TEMP) << true << Doubles{20, 20} << 62.6
                                                    << 73.4;
        // The data lies at 118.4 to 121.1 °F. The window is held at the upper limit of 122 and
        // starts 10.8 lower, at 111.2.
        QTest::newRow("Fahrenheit, near the top") << int(SENSOR_AMB_TEMP) << true << Doubles{48, 49.5} << 111.2
                                                  << 122.0;
        QTest::newRow("Fahrenheit, wide enough") << int(SENSOR_AMB_TEMP) << true << Doubles{0, 30} << 32.0
                                                 << 86.0;
    }
    void loadedViewWindow()
    {
        QFETCH(int, ID);
        QFETCH(bool, fahrenheit);
        QFETCH(Doubles, v);
        ExpData d(nullptr);
        d.setDataNew(1, {0, 1}, 1);
        // addSensorData makes the sensor itself, so the unit setting has to be switched around
        // that call. It is restored before the checks, because a failing check leaves the function
        // at once.
        ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, !fahrenheit);
        d.addSensorData(0, ID, v, 1);
        ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, true);
        const Sensor* s = d.getSens(0);
        QCOMPARE(s->needAltUnit(), fahrenheit);
        // Converted limits such as 62.6 have no exact binary form, hence the tolerance.
        QVERIFY2(qAbs(s->minView - QFETCH_DOUBLE(minView)) < 1e-9, qPrintable(QString::number(s->minView)));
        QVERIFY2(qAbs(s->maxView - QFETCH_DOUBLE(maxView)) < 1e-9, qPrintable(QString::number(s->maxView)));
        // The first value serves as the expected minimum, so each row of the table has to list its
        // values in ascending order.
        QCOMPARE(d.minY[0], v.first()); // stored in the base unit
        QCOMPARE(s->mapMin, s->convertToAltUnit(v.first()));
        QCOMPARE(d.curveModeHint[0], 1);
    }

    void loadedSpecialColumnAndScales()
    {
        ExpData d(nullptr);
        d.setDataNew(2, {0, 1, 2}, 0.5);
        QVERIFY(d.finalData);
        QCOMPARE(d.dt, 0.5);
        // setDataNew only reserves the columns; one that has not been filled yet has a null
        // sensor.
        QCOMPARE(d.getSens(1), nullptr);
        // The third argument is the column index, so columns can be filled in any order. With no
        // sensor range to go by, the limits come from the data: -1 and 3.
        d.addSpecialSensorData("Force", "N", 1, {3, -1, 2});
        const Sensor* s = d.getSens(1);
        QCOMPARE(s->ID, int(SENSOR_SPECIAL));
        QCOMPARE(s->unitName, QString("N"));
        QCOMPARE(s->min, -1.0);
        QCOMPARE(s->maxView, 3.0);

        d.addSensorData(0, SENSOR_HUMIDITY, {1, 2, 3}, -1);
        // A scale of no height is ignored and does not count as a user's choice; 10 to 20 is
        // accepted.
        d.setSensorScale(0, 10, 10);
        QVERIFY(!d.getSens(0)->readSetMinMax);
        d.setSensorScale(0, 10, 20);
        QVERIFY(d.getSens(0)->readSetMinMax);
        QCOMPARE(d.getSens(0)->minView, 10.0);
        QCOMPARE(d.getSens(0)->maxView, 20.0);
        // The bar scale is kept in fields of its own, apart from the view range set above.
        d.setSensorScaleBar(0, 5, 6);
        QVERIFY(d.getSens(0)->barUserScale);
        QCOMPARE(d.getSens(0)->barUserMax, 6.0);
        d.setSensorSpecialName(1, "Pull");
        QCOMPARE(d.getSens(1)->name, QString("Pull"));
        d.setLeftPad(1, 2);
        QCOMPARE(d.getLeftPad(1), 2);
    }

    void editing()
    {
        ExpData d(nullptr);
        Doubles t, v;
        for (int i = 0; i < 10; ++i) {
            t << i;
            v << i * i;
        }
        d.setDataNew(2, t, 1);
        d.addSpecialSensorData("a", "", 0, v);
        d.addSpecialSensorData("b", "", 1, v);
        // Both ends are included: samples 2, 3 and 4, with the values 4, 9 and 16, leave every
        // column and the times, so 10 samples become 7.
        d.removeSamples(2, 4);
        QCOMPARE(d.getXSize(), 7);
        QCOMPARE(d.getYNoConv(1), (Doubles{0, 1, 25, 36, 49, 64, 81}));
        QCOMPARE(d.maxY[0], 81.0);
        QCOMPARE(d.minY[0], 0.0);
        d.replaceYVal(1, 0, -7);
        QCOMPARE(d.getYNoConvAt(1, 0), -7.0);
        QCOMPARE(d.minY[1], 0.0); // not recomputed

        d.setSelectedSensor(1);
        // Indexes outside the two columns are ignored, and the selection stays at 1.
        d.setSelectedSensor(-1);
        d.setSelectedSensor(2);
        QCOMPARE(d.getSelectedSensor(), 1);
        // This is 81 - 0, from the stored extremes. The -7 written above does not count, or the
        // range would be 88.
        QCOMPARE(d.sensRange, 81.0);

        ExpData e(nullptr);
        e.setDataNew(1, {}, 1);
        e.addSpecialSensorData("a", "", 0, {});
        // An empty column has no last time, so 0 is returned.
        QCOMPARE(e.getLastXForIndex(0), 0.0);
        // Lowered so that the check can show that setXRange leaves the flag alone when there are
        // no times.
        e.finalData = false;
        e.setXRange(); // no times: nothing changes
        QVERIFY(!e.finalData);
    }

    void locateAndColorimeter()
    {
        FakeLogger logger;
        logger.list = loggerList("colorimeter and pH");
        ExpData d(&logger);
        d.setDataNewEmpty(logger.list, 1);
        // Expected messages have to be announced before the call, and the test fails if one does
        // not come. The inner quotes belong to the text, since qDebug puts quotes around a
        // QString.
        QTest::ignoreMessage(QtDebugMsg, "\"ExpData::locateSensByID(2)\"");
        QTest::ignoreMessage(QtDebugMsg, "\"ExpData::locateSensByID i=3 [size=4]\"");
        // The colorimeter takes columns 0 to 2, so pH is found at 3: the result is a column index,
        // not the position in the logger's list, which is 1.
        QCOMPARE(d.locateSensByID(SENSOR_PH), 3);
        QCOMPARE(d.locateSensByID(SENSOR_LIGHT), -1);
        QCOMPARE(d.hasColorimeter(), 0);
    }

    void repeatMode_data()
    {
        QTest::addColumn<QVector<int>>("ids");
        QTest::addColumn<int>("appendIndex");
        QTest::addColumn<int>("lastLength");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("firstPhase");
        // The second half repeats the sensors of the first, an experiment was appended, and the
        // last column has as many samples as there are times, so the first phase is over.
        QTest::newRow("run and complete repetition") << QVector<int>{12, 2, 12, 2} << 1 << 3 << true << false;
        // The last column holds 2 of 3 samples, which is what marks the repetition as still
        // running.
        QTest::newRow("repetition still recording") << QVector<int>{12, 2, 12, 2} << 1 << 2 << true << true;
        QTest::newRow("nothing appended") << QVector<int>{12, 2, 12, 2} << 0 << 3 << false << false;
        // The same sensors in another order do not make a repetition.
        QTest::newRow("halves differ") << QVector<int>{12, 2, 2, 12} << 1 << 3 << false << false;
        // Three columns cannot be split into two equal halves, even though they are all the same
        // sensor.
        QTest::newRow("odd column count") << QVector<int>{12, 12, 12} << 1 << 3 << false << false;
    }
    void repeatMode()
    {
        QFETCH(QVector<int>, ids);
        QFETCH(int, lastLength);
        ExpData d(nullptr);
        d.setDataNew(ids.size(), {0, 1, 2}, 1);
        // Only the last column gets the length from the table; the others have one value for each
        // of the three times.
        for (int i = 0; i < ids.size(); ++i)
            d.addSensorData(i, ids[i], i == ids.size() - 1 ? Doubles(lastLength, 1.0) : Doubles(3, 1.0), -1);
        d.setAppendIndex(QFETCH_INT(appendIndex));
        QCOMPARE(d.isRepeatMode(), QFETCH_BOOL(repeat));
        QCOMPARE(d.isRepeatMode1stPhase(), QFETCH_BOOL(firstPhase));
    }
};

QTEST_GUILESS_MAIN(tst_ExpData)
#include "tst_expdata.moc"
