// The class data: one column per logger and their mean, kept up to date incrementally
// and rebuilt; its times and interval; the common class scales.

#include "common.h"
#include "expdata.h"
#include "readwrite.h"
#include "sensor.h"
#include "settingskeys.h"

#include "testsupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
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

// A row in which a combined column has no sample.
const double NONE = qQNaN();

// Columns compared row by row: a row without a value must stay one, figures to 1e-9.
bool sameColumn(const Doubles& got, const Doubles& want, QString* why)
{
    auto text = [](const Doubles& v) {
        QStringList parts;
        for (double d : v)
            parts << (qIsNaN(d) ? QStringLiteral("none") : QString::number(d, 'g', 12));
        return parts.join(QStringLiteral(", "));
    };
    bool same = got.size() == want.size();
    for (int i = 0; same && i < got.size(); ++i)
        same = qIsNaN(want[i]) ? qIsNaN(got[i]) : (!qIsNaN(got[i]) && std::fabs(got[i] - want[i]) <= 1e-9);
    if (!same)
        *why = QStringLiteral("got [%1], expected [%2]").arg(text(got), text(want));
    return same;
}

#define COMPARE_COLUMN(got, want)                                                                                      \
    do {                                                                                                               \
        QString why_;                                                                                                  \
        QVERIFY2(sameColumn((got), (want), &why_), qPrintable(why_));                                                  \
    } while (false)

// One logger's live run: the sample numbers it delivered (the others were lost on the
// link) and their values; its time of sample n is n times its interval.
struct Run
{
    double dt;
    QVector<int> numbers;
    Doubles values;
};

void checkTimesCoverColumns(const ExpData& c)
{
    for (int i = 0; i < c.getNSens(); ++i)
        QVERIFY(c.getYSize(i) <= c.getXSize());
    for (int i = 1; i < c.getXSize(); ++i)
        QVERIFY(c.getXAt(i) > c.getXAt(i - 1));
}

} // namespace

Q_DECLARE_METATYPE(Run)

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

    // Each sample keeps its logger's time: lost frames and a broken link leave gaps in
    // the times, loggers whose gaps differ line up by time, and a row has a mean only
    // where every logger with samples has one there (elsewhere no value, as in a gap).
    // Whatever the order the samples arrive in, live one by one or a whole logger at a
    // time, and after a rebuild one column at a time or all at once.
    void samplesKeepTheirLoggersTimes_data()
    {
        QTest::addColumn<QVector<Run>>("runs");
        QTest::addColumn<Doubles>("times");
        QTest::addColumn<Columns>("columns"); // the members' columns, then the mean

        // Every 7th frame lost (samples 6 and 13) at 0.04096 s.
        QTest::newRow("frames lost on the link")
            << QVector<Run>{{0.04096, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 14},
                             {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 15}}}
            << Doubles{0, 0.04096, 0.08192, 0.12288, 0.16384, 0.2048, 0.28672, 0.32768, 0.36864, 0.4096, 0.45056,
                       0.49152, 0.57344}
            << Columns{{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 15}, {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 15}};
        // The link was lost after 1.5 s and came back 6.5 s later, at sample 16 (8 s).
        QTest::newRow("a reconnection gap")
            << QVector<Run>{{0.5, {0, 1, 2, 3, 16, 17, 18}, {20, 21, 22, 23, 36, 37, 38}}}
            << Doubles{0, 0.5, 1, 1.5, 8, 8.5, 9}
            << Columns{{20, 21, 22, 23, 36, 37, 38}, {20, 21, 22, 23, 36, 37, 38}};
        // Logger A lost sample 3, logger B samples 1 and 5.
        QTest::newRow("two loggers with different gaps")
            << QVector<Run>{{0.1, {0, 1, 2, 4, 5, 6, 7}, {10, 11, 12, 14, 15, 16, 17}},
                            {0.1, {0, 2, 3, 4, 6, 7}, {20, 22, 23, 24, 26, 27}}}
            << Doubles{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}
            << Columns{{10, 11, 12, NONE, 14, 15, 16, 17},
                       {20, NONE, 22, 23, 24, NONE, 26, 27},
                       {(10 + 20) / 2.0, NONE, (12 + 22) / 2.0, NONE, (14 + 24) / 2.0, NONE, (16 + 26) / 2.0,
                        (17 + 27) / 2.0}};
        // B lost its link from 0.4 s to 1.6 s; A lost sample 9 (0.9 s).
        QTest::newRow("a reconnection gap in one of two loggers")
            << QVector<Run>{{0.2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}},
                            {0.1, {0, 1, 2, 3, 4, 16, 17, 18}, {10, 20, 30, 40, 50, 170, 180, 190}}}
            << Doubles{0, 0.1, 0.2, 0.3, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4, 1.6, 1.7, 1.8, 2.0}
            << Columns{{1, NONE, 2, NONE, 3, 4, 5, 6, 7, 8, 9, NONE, NONE, 11},
                       {10, 20, 30, 40, 50, NONE, NONE, NONE, NONE, NONE, 170, 180, 190},
                       // B's last row (1.8 s) ends the mean.
                       {(1 + 10) / 2.0, NONE, (2 + 30) / 2.0, NONE, (3 + 50) / 2.0, NONE, NONE, NONE, NONE, NONE,
                        (9 + 170) / 2.0, NONE, NONE}};
        // Loggers at different rates: the slower one has no sample between its own.
        QTest::newRow("loggers at different rates")
            << QVector<Run>{{1.0, {0, 1, 2}, {1, 2, 3}}, {0.5, {0, 1, 2, 3, 4, 5}, {10, 20, 30, 40, 50, 60}}}
            << Doubles{0, 0.5, 1, 1.5, 2, 2.5}
            << Columns{{1, NONE, 2, NONE, 3},
                       {10, 20, 30, 40, 50, 60},
                       {(1 + 10) / 2.0, NONE, (2 + 30) / 2.0, NONE, (3 + 50) / 2.0}};
        // 10/s and 100/s: sample 7 of the one and 70 of the other are the same instant,
        // though 7 x 0.1024 and 70 x 0.01024 differ in the last bit; they share a row.
        QTest::newRow("equal times that differ by rounding")
            << QVector<Run>{{0.1024, {6, 7, 8}, {16, 17, 18}}, {0.01024, {68, 69, 70, 71, 72}, {168, 169, 170, 171, 172}}}
            << Doubles{0.6144, 0.69632, 0.70656, 0.7168, 0.72704, 0.73728, 0.8192}
            << Columns{{16, NONE, NONE, 17, NONE, NONE, 18},
                       {NONE, 168, 169, 170, 171, 172},
                       {NONE, NONE, NONE, (17 + 170) / 2.0, NONE, NONE}};
    }
    void samplesKeepTheirLoggersTimes()
    {
        QFETCH(QVector<Run>, runs);
        QFETCH(Doubles, times);
        QFETCH(Columns, columns);

        enum Order { TimeOrder, LoggerByLogger, LastLoggerFirst, WholeLoggers, Rebuild, RebuildAtOnce, AllAtOnce };
        for (Order order :
             {TimeOrder, LoggerByLogger, LastLoggerFirst, WholeLoggers, Rebuild, RebuildAtOnce, AllAtOnce}) {
            Loggers loggers(Columns(runs.size()));
            ExpData c;
            c.setDataNewEmpty(loggers.combined(), runs[0].dt);
            // The samples in the order they reach the class data: (logger, position).
            QVector<QPair<int, int>> arrivals;
            for (int k = 0; k < runs.size(); ++k)
                for (int i = 0; i < runs[k].numbers.size(); ++i)
                    arrivals << qMakePair(k, i);
            auto timeOf = [&](const QPair<int, int>& a) { return runs[a.first].numbers[a.second] * runs[a.first].dt; };
            if (order == TimeOrder)
                std::stable_sort(arrivals.begin(), arrivals.end(),
                                 [&](const QPair<int, int>& a, const QPair<int, int>& b) { return timeOf(a) < timeOf(b); });
            if (order == LastLoggerFirst)
                std::stable_sort(arrivals.begin(), arrivals.end(),
                                 [](const QPair<int, int>& a, const QPair<int, int>& b) { return a.first > b.first; });
            for (const auto& a : arrivals) {
                ExpData* d = loggers[a.first];
                d->dt = runs[a.first].dt;
                d->addSample(timeOf(a), Doubles{runs[a.first].values[a.second]});
                if (order < WholeLoggers)
                    c.addSample(a.first, d);
            }
            QVector<int> all;
            QVector<ExpData*> members;
            for (int k = 0; k < loggers.size(); ++k)
                all << k, members << loggers[k];
            if (order == WholeLoggers) {
                for (int k = 0; k < loggers.size(); ++k)
                    c.addSample(k, loggers[k]);
            } else if (order == AllAtOnce) {
                c.addSamples(all, members);
            } else if (order == Rebuild || order == RebuildAtOnce) {
                if (order == Rebuild) {
                    for (int k = 0; k < loggers.size(); ++k)
                        c.copyValues(k, loggers[k]);
                } else {
                    c.copyValues(all, members);
                }
                c.updateMean(true);
                QCOMPARE(c.dt, runs[0].dt);
            }

            const QByteArray what = QByteArray("arrival order ") + QByteArray::number(int(order));
            COMPARE_COLUMN(c.getX(), times);
            for (int k = 0; k < columns.size(); ++k)
                COMPARE_COLUMN(c.getYNoConv(k), columns[k]);
            // The extremes leave the rows without a value out.
            for (int k = 0; k < columns.size(); ++k) {
                double lo = 9e99, hi = -9e99;
                for (double v : columns[k])
                    if (!qIsNaN(v))
                        lo = qMin(lo, v), hi = qMax(hi, v);
                QVERIFY2(c.minY[k] == lo && c.maxY[k] == hi, what.constData());
            }
            STOP_IF_FAILED(checkTimesCoverColumns(c));
            // The graph draws each member's samples at their times and passes over the
            // rows without a value.
            for (int k = 0; k < runs.size(); ++k) {
                c.setSensorToDraw(k);
                for (size_t i = 0; i < c.size(); ++i) {
                    const QPointF p = c.sample(i);
                    const int at = runs[k].values.indexOf(p.y());
                    QVERIFY2(at >= 0, what.constData());
                    QVERIFY2(std::fabs(p.x() - runs[k].numbers[at] * runs[k].dt) < 1e-9, what.constData());
                }
            }
        }
    }

    // Many loggers at the rates a logger offers, each losing frames of its own and some a
    // stretch of link, against the rows worked out here by brute force: every time
    // sorted, times within a nanosecond per 1000 s of run one row, each value in the row
    // of its time, the mean where every logger with samples has a value, up to the
    // shortest column (and slot 0's). Live, logger by logger and rebuilt, all agree.
    void mergedRowsOfManyLoggers_data()
    {
        QTest::addColumn<Doubles>("rates");
        QTest::addColumn<int>("samples");
        QTest::addColumn<bool>("someMean"); // whether any row has a mean at all
        QTest::newRow("equal rates") << Doubles{0.01024, 0.01024, 0.01024, 0.01024} << 400 << true;
        // Their times coincide every 0.1024 s.
        QTest::newRow("rates that divide one another")
            << Doubles{0.1024, 0.01024, 0.002048, 0.01024} << 1000 << true;
        // 1 s and 0.1024 s meet at 0 s only, and not every logger here gave sample 0: no
        // row has a mean.
        QTest::newRow("the slowest first") << Doubles{1, 0.1024, 0.04096, 0.01024, 0.001024} << 250 << false;
        QTest::newRow("one logger") << Doubles{0.04096} << 200 << true;
    }
    void mergedRowsOfManyLoggers()
    {
        QFETCH(Doubles, rates);
        QFETCH(int, samples);
        QFETCH(bool, someMean);
        QRandomGenerator rng(quint32(rates.size() * 1000 + samples));
        const int n = rates.size();
        QVector<Run> runs(n);
        for (int k = 0; k < n; ++k) {
            runs[k].dt = rates[k];
            // Every logger starts a little late, loses about one frame in 12, and every
            // other one a stretch of 40 samples.
            const int gap = k % 2 == 1 ? int(rng.bounded(samples / 2)) : -1;
            for (int i = int(rng.bounded(3)); i < samples; ++i) {
                if (rng.bounded(12) == 0 || (gap >= 0 && i >= gap && i < gap + 40))
                    continue;
                runs[k].numbers << i;
                runs[k].values << double(rng.bounded(1000)) / 8;
            }
        }

        // The rows by brute force.
        struct Sample
        {
            double t;
            int logger;
            double v;
        };
        std::vector<Sample> all;
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < runs[k].numbers.size(); ++i)
                all.push_back({runs[k].numbers[i] * runs[k].dt, k, runs[k].values[i]});
        std::stable_sort(all.begin(), all.end(), [](const Sample& a, const Sample& b) { return a.t < b.t; });
        Doubles times;
        Columns columns(n + 1);
        for (const Sample& s : all) {
            if (times.isEmpty() || s.t - times.last() > 1e-12 * qMax(1.0, std::fabs(times.last())))
                times << s.t;
            while (columns[s.logger].size() < times.size() - 1)
                columns[s.logger] << NONE;
            columns[s.logger] << s.v;
        }
        int meanRows = columns[0].size();
        for (int k = 0; k < n; ++k)
            if (!columns[k].isEmpty())
                meanRows = qMin(meanRows, columns[k].size());
        for (int r = 0; r < meanRows; ++r) {
            double sum = 0;
            int have = 0;
            int members = 0;
            for (int k = 0; k < n; ++k) {
                if (columns[k].isEmpty())
                    continue;
                ++members;
                if (!qIsNaN(columns[k][r]))
                    sum += columns[k][r], ++have;
            }
            columns[n] << (have == members ? sum / members : NONE);
        }
        const auto means = std::count_if(columns[n].begin(), columns[n].end(), [](double v) { return !qIsNaN(v); });
        QCOMPARE(means > 0, someMean);

        enum Order { Live, LoggerByLogger, WholeLoggers, Rebuild, RebuildAtOnce, AllAtOnce };
        for (Order order : {Live, LoggerByLogger, WholeLoggers, Rebuild, RebuildAtOnce, AllAtOnce}) {
            Loggers loggers{Columns(n)};
            ExpData c;
            c.setDataNewEmpty(loggers.combined(), runs[0].dt);
            QVector<int> ks;
            QVector<ExpData*> members;
            for (int k = 0; k < n; ++k)
                ks << k, members << loggers[k];
            if (order == Live) {
                for (const Sample& s : all) {
                    loggers[s.logger]->addSample(s.t, Doubles{s.v});
                    c.addSample(s.logger, loggers[s.logger]);
                }
            } else {
                for (int k = 0; k < n; ++k) {
                    loggers[k]->dt = runs[k].dt;
                    for (int i = 0; i < runs[k].numbers.size(); ++i) {
                        loggers[k]->addSample(runs[k].numbers[i] * runs[k].dt, Doubles{runs[k].values[i]});
                        if (order == LoggerByLogger)
                            c.addSample(k, loggers[k]);
                    }
                }
            }
            if (order == WholeLoggers) {
                for (int k = 0; k < n; ++k)
                    c.addSample(k, loggers[k]);
            } else if (order == AllAtOnce) {
                c.addSamples(ks, members);
            } else if (order == Rebuild) {
                for (int k = 0; k < n; ++k)
                    c.copyValues(k, loggers[k]);
                c.updateMean(true);
            } else if (order == RebuildAtOnce) {
                c.copyValues(ks, members);
                c.updateMean(true);
            }
            const QByteArray what = QByteArray("arrival order ") + QByteArray::number(int(order));
            QVERIFY2(c.getXSize() == times.size(), what.constData());
            COMPARE_COLUMN(c.getX(), times);
            for (int k = 0; k <= n; ++k)
                COMPARE_COLUMN(c.getYNoConv(k), columns[k]);
        }
    }

    // The figures read from a combined column (marker readouts, slope, integral,
    // regression, the nearest point of the curve) go from the logger's sample before
    // the rows without a value to the one after them, as its curve is drawn: the same
    // figures as on the logger's own graph, here on the line value = time + 1.
    void figuresPassOverRowsWithoutValue()
    {
        Loggers loggers({{1, 2, 3}, {10, 20, 30, 40, 50, 60}}, {1.0, 0.5});
        ExpData c;
        c.setDataNewEmpty(loggers.combined(), 1.0);
        c.addSample(0, loggers[0]);
        c.addSample(1, loggers[1]);
        COMPARE_COLUMN(c.getYNoConv(0), (Doubles{1, NONE, 2, NONE, 3}));
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.5, 2.0, 2.5, -0.5})
            QCOMPARE(c.interpolateY(0, t), t + 1);
        QCOMPARE(c.approximateDeriv(0, 0.5, 1.5), 1.0);
        QCOMPARE(c.approximateDeriv(0, 1.5, 2.5), 1.0);
        QCOMPARE(c.approximateDeriv(0, 2.0, 3.0), 1.0); // past the last sample
        QCOMPARE(c.integral(0, 0, 2), 4.0);
        QCOMPARE(c.integral(0, 0.5, 1.5), 2.0);
        double a, b, cc, r;
        c.regression(1, 0, 0.25, 2, &a, &b, &cc, &r);
        QVERIFY(std::fabs(b - 1) < 1e-12 && std::fabs(cc - 1) < 1e-12 && std::fabs(r - 1) < 1e-12);
        c.regression(2, 0, 0, 2, &a, &b, &cc, &r);
        QVERIFY(std::fabs(a) < 1e-9 && std::fabs(b - 1) < 1e-9 && std::fabs(cc - 1) < 1e-9);
    }

    // The saved combined experiment, read by Python's own XML and CSV readers: every row
    // at its time, a row without a sample written as such; the file reads back the same.
    void savedRowsKeepTheirTimes()
    {
        const Run a{0.1, {0, 1, 2, 4, 5, 6, 7}, {10, 11, 12, 14, 15, 16, 17}};
        const Run b{0.1, {0, 2, 3, 4, 6, 7}, {20, 22, 23, 24, 26, 27}};
        const Doubles times{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
        const Columns columns{{10, 11, 12, NONE, 14, 15, 16, 17},
                              {20, NONE, 22, 23, 24, NONE, 26, 27},
                              {(10 + 20) / 2.0, NONE, (12 + 22) / 2.0, NONE, (14 + 24) / 2.0, NONE, (16 + 26) / 2.0,
                               (17 + 27) / 2.0}};
        Common::locale = QStringLiteral("en_US");
        Common::isLocaleRead = true;
        Loggers loggers(Columns(2));
        ExpData c;
        c.setDataNewEmpty(loggers.combined(), 0.1);
        int ia = 0, ib = 0;
        while (ia < a.numbers.size() || ib < b.numbers.size()) {
            const bool takeA = ib >= b.numbers.size() || (ia < a.numbers.size() && a.numbers[ia] <= b.numbers[ib]);
            const Run& r = takeA ? a : b;
            int& i = takeA ? ia : ib;
            loggers[takeA ? 0 : 1]->addSample(r.numbers[i] * r.dt, Doubles{r.values[i]});
            c.addSample(takeA ? 0 : 1, loggers[takeA ? 0 : 1]);
            ++i;
        }

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString xml = dir.filePath("class.xml");
        const QString csv = dir.filePath("class.csv");
        QString error;
        QVERIFY2(ReadWrite::write(xml, "class", &c, {}, {}, {}, "Line", &error), qPrintable(error));
        QVERIFY2(ReadWrite::exportCSV(csv, &c, false, "Time [s]", &error), qPrintable(error));

        // One line per row of each file: the time, then each column's value or "none".
        const char* const readBoth = R"(
import csv, sys, xml.etree.ElementTree as ET
root = ET.fromstring(open(sys.argv[1], 'rb').read().decode('utf-16-le'))
times = [T.get('t') for T in root.find('Times')]
cols = [[V.get('v', 'none') for V in S.find('Samples')] for S in root.findall('Sensor')]
for i, t in enumerate(times):
    print('xml', t, *[col[i] if i < len(col) else 'end' for col in cols])
rows = list(csv.reader(open(sys.argv[2], newline='')))
for row in rows[1:]:
    print('csv', *[f.strip() for f in row])
)";
        QByteArray out, err;
        QCOMPARE(TestSupport::runPython(readBoth, {xml, csv}, &out, &err), 0);
        Doubles xmlTimes, csvTimes;
        Columns xmlColumns(3), csvColumns(3);
        for (const QByteArray& line : out.trimmed().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            QCOMPARE(f.size(), 5);
            (f[0] == "xml" ? xmlTimes : csvTimes) << f[1].toDouble();
            for (int k = 0; k < 3; ++k) {
                if (f[k + 2] == "end")
                    continue;
                const bool none = f[k + 2] == "none" || f[k + 2] == "---";
                (f[0] == "xml" ? xmlColumns : csvColumns)[k] << (none ? NONE : f[k + 2].toDouble());
            }
        }
        COMPARE_COLUMN(xmlTimes, times);
        COMPARE_COLUMN(csvTimes, times);
        for (int k = 0; k < 3; ++k) {
            COMPARE_COLUMN(xmlColumns[k], columns[k]);
            COMPARE_COLUMN(csvColumns[k], columns[k]);
        }

        ExpData back;
        ExperimentFileExtras extras;
        QCOMPARE(ReadWrite::read(xml, &back, &extras, &error), QStringLiteral("Line"));
        COMPARE_COLUMN(back.getX(), times);
        for (int k = 0; k < 3; ++k) {
            COMPARE_COLUMN(back.getYNoConv(k), columns[k]);
            QCOMPARE(back.minY[k], c.minY[k]);
            QCOMPARE(back.maxY[k], c.maxY[k]);
        }
    }

    // A rebuild takes slot 0's interval.
    void copyValuesTakesSlot0Interval()
    {
        Loggers loggers({{1, 2}, {5, 6, 7, 8}}, {0.5, 2.0});
        ExpData c;
        c.setDataNewEmpty(loggers.combined(), 2.0);
        c.copyValues(0, loggers[0]);
        c.copyValues(1, loggers[1]);
        c.updateMean(true);
        QCOMPARE(c.dt, 0.5);
        QCOMPARE(c.getX(), (Doubles{0, 0.5, 2, 4, 6}));
        COMPARE_COLUMN(c.getYNoConv(1), (Doubles{5, NONE, 6, 7, 8}));
        COMPARE_COLUMN(c.getYNoConv(2), (Doubles{(1 + 5) / 2.0, NONE}));
        STOP_IF_FAILED(checkTimesCoverColumns(c));
        c.setXRange();
        QVERIFY(c.finalData);
        QCOMPARE(c.boundingRect().left(), 0.0);
        QCOMPARE(c.boundingRect().right(), 6.0);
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
