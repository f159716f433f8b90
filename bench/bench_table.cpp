// The tables kept up to date during a run: 8 loggers x 16 columns at 100 samples/s.
// Every 10 ms of run time each logger delivers one sample; the window's live refresh
// (at most one per 40 ms) brings all eight tables up to date, which are on screen and
// painted after each refresh. The CPU time of the refreshes and the painting, divided
// by the run time, must stay below 10 % of one core.
//
//   bench_table [seconds of run, default 30]

#include "expdata.h"
#include "quadrixtypes.h"
#include "sensor.h"
#include "table.h"

#include <QApplication>
#include <QGridLayout>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

double cpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const double runSeconds = argc > 1 ? std::atof(argv[1]) : 30;
    constexpr int LOGGERS = 8;
    constexpr int COLUMNS = 16;
    constexpr double DT = 0.01;
    constexpr double BUDGET = 0.10;
    constexpr int REFRESH_TICKS = 4; // the window's live refresh: at most every 40 ms

    QVector<Sensor*> sensors;
    for (int c = 0; c < COLUMNS; ++c) {
        Sensor* s = SensorPool::global().make(SENSOR_VOLTAGE);
        s->active = true;
        sensors << s;
    }
    QWidget window;
    auto* grid = new QGridLayout(&window);
    QVector<ExpData*> data;
    QVector<Table*> tables;
    for (int i = 0; i < LOGGERS; ++i) {
        auto* d = new ExpData(nullptr);
        d->setDataNewEmpty(sensors, DT);
        data << d;
        auto* t = new Table(d, i);
        tables << t;
        grid->addWidget(t, i / 4, i % 4);
    }
    window.resize(1600, 1000);
    window.show();
    app.processEvents();

    const int ticks = int(runSeconds / DT);
    QVector<double> values(COLUMNS);
    double spent = 0;
    for (int k = 0; k < ticks; ++k) {
        for (int i = 0; i < LOGGERS; ++i) {
            for (int c = 0; c < COLUMNS; ++c)
                values[c] = std::sin(k * 0.01 * (c + 1)) * 10 + i;
            data[i]->addSample(k * DT, values);
        }
        if ((k + 1) % REFRESH_TICKS != 0)
            continue;
        const double t0 = cpuSeconds();
        for (Table* t : qAsConst(tables))
            t->updateData();
        app.processEvents();
        spent += cpuSeconds() - t0;
    }

    const double share = spent / runSeconds;
    std::printf("tables: %d loggers x %d columns at %.0f samples/s, %.0f s of run (%d rows each): "
                "%.3f s of CPU = %.1f %% of one core (budget %.0f %%)\n",
                LOGGERS, COLUMNS, 1 / DT, runSeconds, data[0]->getXSize(), spent, 100 * share, 100 * BUDGET);
    qDeleteAll(tables);
    qDeleteAll(data);
    return share < BUDGET ? 0 : 1;
}
