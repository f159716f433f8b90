// Cost of one live sample: every logger's experiment appends it (addSample with the
// sample number) and the class data brings that logger's column and the mean up to date.
//
//     bench_addsample [samples]      (default 30000, the longest logger experiment)

#include "expdata.h"
#include "fakelogger.h"
#include "sensor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <memory>
#include <vector>

namespace {

struct Setup
{
    const char* name;
    QVector<int> ids; // a compound sensor adds one column per sub-channel
    bool derivative;  // one computed column more
};

// Nanoseconds per logger sample, best of `rounds` runs of `samples` samples per logger.
double run(const Setup& setup, int samples, int rounds, int* columnsPerLogger)
{
    constexpr int LOGGERS = 8;
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<FakeLogger>> loggers;
        std::vector<std::unique_ptr<ExpData>> data;
        for (int k = 0; k < LOGGERS; ++k) {
            auto logger = std::make_unique<FakeLogger>();
            logger->interval = 0.01024;
            for (int id : setup.ids) {
                Sensor* s = SensorPool::global().make(id);
                s->active = true;
                logger->list << s;
            }
            auto d = std::make_unique<ExpData>(logger.get());
            d->setDataNewEmpty(logger->list, 0.01024, QString("Group %1").arg(k + 1));
            loggers.push_back(std::move(logger));
            data.push_back(std::move(d));
        }
        ExpData cls;
        QVector<Sensor*> combined;
        for (const auto& d : data)
            combined << d->getSens(0);
        combined << SensorPool::global().make(setup.ids.first());
        cls.setDataNewEmpty(combined, 0.01024);

        // Sample 0 first, so that a derivative column has an origin sample.
        for (int k = 0; k < LOGGERS; ++k) {
            data[size_t(k)]->addSample(short(0));
            if (setup.derivative) {
                data[size_t(k)]->setSelectedSensor(0);
                data[size_t(k)]->addSpecialCurve(CURVE_DERIV);
                data[size_t(k)]->setSelectedSensor(0);
            }
        }
        *columnsPerLogger = data[0]->getNSens();

        QElapsedTimer timer;
        timer.start();
        for (int n = 1; n < samples; ++n) {
            for (int k = 0; k < LOGGERS; ++k) {
                FakeLogger& logger = *loggers[size_t(k)];
                for (Sensor* s : qAsConst(logger.list))
                    for (int v = 0; v < s->lastValue.size(); ++v)
                        s->lastValue[v] = (n * 7 + k * 3 + v) % 101;
                data[size_t(k)]->addSample(short(n));
                cls.addSample(k, data[size_t(k)].get());
            }
        }
        const double ns = double(timer.nsecsElapsed()) / double(samples - 1) / LOGGERS;
        best = qMin(best, ns);
        if (cls.getYSize(LOGGERS) != samples) {
            QTextStream(stderr) << "mean column has " << cls.getYSize(LOGGERS) << " samples\n";
            return -1;
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The sensors' log lines are not part of the cost being measured.
    qSetMessagePattern(QString());
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const int samples = argc > 1 ? qBound(2, atoi(argv[1]), 32767) : 30000;

    const Setup setups[] = {
        {"16 columns per logger (12 plain, 3-axis acceleration, derivative)",
         {SENSOR_AMB_TEMP, SENSOR_PH, SENSOR_HUMIDITY, SENSOR_LIGHT, SENSOR_SOUND, SENSOR_VOLTAGE,
          SENSOR_CURRENT, SENSOR_AIRPRESSURE, SENSOR_TURBIDITY, SENSOR_DISSOLVED_OXYGEN, SENSOR_CONDUCTIVITY,
          SENSOR_MICROPHONE, SENSOR_ACCELERATION},
         true},
        {"2 columns per logger (16 in all)", {SENSOR_AMB_TEMP, SENSOR_LIGHT}, false},
    };

    QTextStream out(stdout);
    out << "8 loggers, " << samples << " live samples each, class data with 8 columns and the mean\n";
    for (const Setup& s : setups) {
        int columns = 0;
        const double ns = run(s, samples, 3, &columns);
        if (ns < 0) {
            out << "FAILED: " << s.name << ": the class data lost samples\n";
            return 2;
        }
        out << QString("%1: %2 columns/logger, %3 us per logger sample (%4 us per round of 8 loggers)\n")
                   .arg(s.name)
                   .arg(columns)
                   .arg(ns / 1000, 0, 'f', 3)
                   .arg(ns * 8 / 1000, 0, 'f', 3);
    }
    return 0;
}
