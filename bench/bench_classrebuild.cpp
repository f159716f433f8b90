// Cost of rebuilding the combined experiment of 8 loggers, each with one experiment of
// 30,000 samples: as when a sensor is chosen in a graph (the columns copied, then the
// mean) and as when the downloads are merged (each column brought up to date). The
// loggers' times become the rows: at equal rates they coincide, at different rates and
// where frames were lost they interleave. Beside them, the yardstick: merging the
// loggers' sorted times into one list and filling each of the 9 columns once.
//
//     bench_classrebuild [samples]      (default 30000)
//
// Prints milliseconds per rebuild (best of 5) for each mix of rates: "select" and
// "download" as the window calls them (all columns in one call), "1 by 1" one column
// per call; once with fresh memory, once with freed memory reused. Exits 1 when a
// one-call rebuild with memory reused costs more than 3 times the yardstick plus 1 ms,
// 2 when the rebuilt data is wrong (rows missing, the three paths disagree).

#include "expdata.h"
#include "fakelogger.h"
#include "sensor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int LOGGERS = 8;

struct Mix
{
    const char* name;
    double rates[LOGGERS]; // seconds per sample
    int lostEvery;         // every n-th frame lost (0: none)
};

struct Loggers
{
    std::vector<std::unique_ptr<ExpData>> data;
    QVector<Sensor*> combined;
};

Loggers makeLoggers(const Mix& mix, int samples)
{
    Loggers l;
    for (int k = 0; k < LOGGERS; ++k) {
        Sensor* s = SensorPool::global().make(SENSOR_AMB_TEMP);
        s->active = true;
        auto d = std::make_unique<ExpData>(nullptr);
        const double dt = mix.rates[k];
        d->setDataNewEmpty({s}, dt, QString("Group %1").arg(k + 1));
        d->setSelectedSensor(0);
        for (int n = 0; n < samples; ++n) {
            // Every other logger loses frames, each at its own offset.
            if (mix.lostEvery > 0 && k % 2 == 0 && (n + k) % mix.lostEvery == mix.lostEvery - 1)
                continue;
            d->addSample(n * dt, QVector<double>{double((n * 7 + k * 3) % 101)});
        }
        l.combined << s;
        l.data.push_back(std::move(d));
    }
    l.combined << SensorPool::global().make(SENSOR_AMB_TEMP);
    return l;
}

// The rows every rebuild must give: the loggers' times merged, equal times once.
int expectedRows(const Loggers& l)
{
    std::vector<double> all;
    for (const auto& d : l.data) {
        const QVector<double> x = d->getX();
        all.insert(all.end(), x.begin(), x.end());
    }
    std::sort(all.begin(), all.end());
    int rows = 0;
    double last = -1e300;
    for (double t : all) {
        if (t - last > 1e-12 * std::max(1.0, std::fabs(t))) {
            ++rows;
            last = t;
        }
    }
    return rows;
}

// The yardstick: a k-way merge of the sorted times, then each column filled once.
void mergeOnly(const Loggers& l, QVector<double>* times, QVector<QVector<double>>* columns)
{
    std::vector<const double*> head(LOGGERS), end(LOGGERS), vals(LOGGERS);
    std::vector<QVector<double>> xs(LOGGERS), ys(LOGGERS);
    for (int k = 0; k < LOGGERS; ++k) {
        xs[size_t(k)] = l.data[size_t(k)]->getX();
        ys[size_t(k)] = l.data[size_t(k)]->getYNoConv(0);
        head[size_t(k)] = xs[size_t(k)].constData();
        end[size_t(k)] = head[size_t(k)] + xs[size_t(k)].size();
        vals[size_t(k)] = ys[size_t(k)].constData();
    }
    times->clear();
    int total = 0;
    std::vector<std::vector<int>> rowOf(LOGGERS);
    for (int k = 0; k < LOGGERS; ++k) {
        rowOf[size_t(k)].reserve(size_t(xs[size_t(k)].size()));
        total += xs[size_t(k)].size();
    }
    times->reserve(total);
    for (;;) {
        double t = 1e300;
        for (int k = 0; k < LOGGERS; ++k)
            if (head[size_t(k)] != end[size_t(k)])
                t = std::min(t, *head[size_t(k)]);
        if (t == 1e300)
            break;
        const double tol = 1e-12 * std::max(1.0, std::fabs(t));
        for (int k = 0; k < LOGGERS; ++k) {
            if (head[size_t(k)] != end[size_t(k)] && *head[size_t(k)] <= t + tol) {
                rowOf[size_t(k)].push_back(times->size());
                ++head[size_t(k)];
            }
        }
        times->append(t);
    }
    columns->resize(LOGGERS + 1);
    const double none = std::nan("");
    for (int k = 0; k < LOGGERS; ++k) {
        QVector<double>& col = (*columns)[k];
        col.fill(none, rowOf[size_t(k)].empty() ? 0 : rowOf[size_t(k)].back() + 1);
        double* v = col.data();
        for (size_t i = 0; i < rowOf[size_t(k)].size(); ++i)
            v[rowOf[size_t(k)][i]] = vals[size_t(k)][i];
    }
    (*columns)[LOGGERS].fill(0, times->size());
}

enum Path { Selection, Downloads, OneByOne, Yardstick };

// Milliseconds of one rebuild, best of `rounds`; -1 when the result is wrong.
double rebuild(const Loggers& l, Path path, int rounds, int rows, int* meanValues)
{
    double best = 1e300;
    // One class data for every round, as the window keeps one for the whole session.
    ExpData c;
    for (int r = 0; r < rounds; ++r) {
        QVector<double> times;
        QVector<QVector<double>> columns;
        QElapsedTimer timer;
        timer.start();
        if (path == Yardstick) {
            mergeOnly(l, &times, &columns);
        } else {
            c.setDataNewEmpty(l.combined, l.data[0]->dt);
            QVector<int> columns;
            QVector<ExpData*> members;
            for (int k = 0; k < LOGGERS; ++k) {
                columns << k;
                members << l.data[size_t(k)].get();
            }
            // As the window does: all columns in one call.
            if (path == Selection) {
                c.copyValues(columns, members);
                c.updateMean(true);
            } else if (path == Downloads) {
                c.addSamples(columns, members);
            } else {
                for (int k = 0; k < LOGGERS; ++k)
                    c.copyValues(k, members[k]);
                c.updateMean(true);
            }
        }
        best = std::min(best, timer.nsecsElapsed() / 1e6);
        const int got = path == Yardstick ? times.size() : c.getXSize();
        if (got != rows) {
            QTextStream(stderr) << "rows: " << got << ", expected " << rows << "\n";
            return -1;
        }
        if (path != Yardstick) {
            int n = 0;
            for (double v : c.getYNoConv(LOGGERS))
                n += std::isnan(v) ? 0 : 1;
            *meanValues = n;
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qSetMessagePattern(QString());
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const int samples = argc > 1 ? qBound(2, atoi(argv[1]), 1000000) : 30000;

    const Mix mixes[] = {
        {"equal rates (100/s)", {0.01024, 0.01024, 0.01024, 0.01024, 0.01024, 0.01024, 0.01024, 0.01024}, 0},
        {"equal rates, 4 loggers lose every 7th frame", {0.01024, 0.01024, 0.01024, 0.01024, 0.01024, 0.01024, 0.01024, 0.01024},
         7},
        {"different rates (500/s, 100/s, 25/s, 10/s)",
         {0.002048, 0.01024, 0.04096, 0.1024, 0.002048, 0.01024, 0.04096, 0.1024}, 0},
        {"different rates (1/s, 10/s, 25/s, 100/s, 500/s, 1000/s)",
         {1, 0.1024, 0.04096, 0.01024, 0.002048, 0.001024, 0.01024, 0.04096}, 0},
    };

    QTextStream out(stdout);
    bool missed = false;
    // First with the allocator as it comes: every round's buffers are fresh memory, whose
    // first touches (page faults) cost as much as the merge on a loaded virtual machine.
    // Then with freed memory kept for reuse, as in a program that has rebuilt before: the
    // figures of the work itself, which the target is checked on.
    for (const bool warm : {false, true}) {
        if (warm) {
            mallopt(M_MMAP_THRESHOLD, 1 << 30);
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
        }
        out << LOGGERS << " loggers x " << samples << " samples; ms per rebuild, best of 5; "
            << (warm ? "freed memory reused" : "fresh memory") << "\n";
        out << QString("%1 %2 %3 %4 %5 %6\n")
                   .arg("mix", -58)
                   .arg("rows", 8)
                   .arg("merge", 8)
                   .arg("select", 8)
                   .arg("download", 9)
                   .arg("1 by 1", 8);
        for (const Mix& mix : mixes) {
            const Loggers l = makeLoggers(mix, samples);
            const int rows = expectedRows(l);
            int meanSelect = 0, meanDownload = 0, meanOneByOne = 0;
            const double merge = rebuild(l, Yardstick, 5, rows, nullptr);
            const double select = rebuild(l, Selection, 5, rows, &meanSelect);
            const double download = rebuild(l, Downloads, 5, rows, &meanDownload);
            const double oneByOne = rebuild(l, OneByOne, 5, rows, &meanOneByOne);
            if (merge < 0 || select < 0 || download < 0 || oneByOne < 0 || meanSelect != meanDownload
                || meanSelect != meanOneByOne || meanSelect == 0) {
                out << "FAILED: " << mix.name << ": the rebuilt rows differ (mean values " << meanSelect << ", "
                    << meanDownload << ", " << meanOneByOne << ")\n";
                return 2;
            }
            out << QString("%1 %2 %3 %4 %5 %6\n")
                       .arg(mix.name, -58)
                       .arg(rows, 8)
                       .arg(merge, 8, 'f', 2)
                       .arg(select, 8, 'f', 2)
                       .arg(download, 9, 'f', 2)
                       .arg(oneByOne, 8, 'f', 2);
            const double limit = 3 * merge + 1;
            if (warm && (select > limit || download > limit)) {
                out << "  missed: more than " << QString::number(limit, 'f', 2) << " ms\n";
                missed = true;
            }
        }
    }
    return missed ? 1 : 0;
}
