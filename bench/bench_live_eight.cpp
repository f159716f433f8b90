// Eight loggers streaming at once into the window: emulated loggers on pseudo-terminals,
// three sensors each at 100 samples per second, into a 1920x1080 main window.
// Prints the three figures of a window that keeps up, and checks every sample:
//   - the longest event-loop stall (a 5 ms timer's longest gap, less 5 ms): at most 100 ms;
//   - the median delay from a sample's arrival to the end of its handling: under 20 ms;
//   - the GUI thread's CPU time over the run: under 50 % of one core;
// and that every sample reaches the graphs within 100 ms of its arrival.
//
// A sample's arrival is its time in the logger's schedule: the emulator sends sample n
// at start + n x 10 ms (it catches up rather than drifts), and the start of each logger
// is taken from its least delayed sample. A sample has reached the graphs when its
// slot's graph has painted after the sample was handled.
//
// Run by hand: ./bench_live_eight [seconds]   (default 30). Exits 1 when a figure is
// missed, 2 when the run itself failed (a logger not connected, samples missing).

#include "emulatorprocess.h"
#include "expdata.h"
#include "loggerrig.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "quadrixdata.h"
#include "sensor.h"

#include <qwt_plot_canvas.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int LOGGERS = 8;
constexpr double INTERVAL_MS = 10;

double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.at(std::min(v.size() - 1, size_t(p * double(v.size()))));
}

// When each slot's samples were handled, and when its graph painted.
struct SlotLog
{
    std::vector<int> sample;
    std::vector<double> handledMs;
    std::vector<double> paintMs;
};

class PaintLog : public QObject
{
public:
    PaintLog(QElapsedTimer* clock, std::vector<SlotLog>* logs)
        : clock(clock)
        , logs(logs)
    {
    }
    QMap<QObject*, int> slotOf;
    // Paints of every widget during the run, by class.
    QMap<QString, int> byClass;
    bool counting = false;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::Paint)
            return false;
        if (slotOf.contains(o))
            (*logs)[size_t(slotOf.value(o))].paintMs.push_back(clock->nsecsElapsed() / 1e6);
        if (counting)
            ++byClass[QString::fromLatin1(o->metaObject()->className())];
        return false;
    }

private:
    QElapsedTimer* clock;
    std::vector<SlotLog>* logs;
};

// Times every event the event loop hands out (not those sent from inside another
// handler): the longest say where the stalls come from.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    struct Slow
    {
        double ms;
        QString what;
    };
    std::vector<Slow> slow;
    bool timing = false;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!timing || depth > 0)
            return QApplication::notify(receiver, event);
        ++depth;
        QElapsedTimer t;
        t.start();
        const QString what = QString("%1 \"%2\" event %3")
                                 .arg(QString::fromLatin1(receiver->metaObject()->className()), receiver->objectName())
                                 .arg(int(event->type()));
        const bool r = QApplication::notify(receiver, event);
        const double ms = t.nsecsElapsed() / 1e6;
        --depth;
        if (ms >= 20)
            slow.push_back({ms, what});
        return r;
    }

private:
    int depth = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // Settings of this run only: the slots' ports are written into them.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's meter and map pages are web views: without these the web engine
    // ends the process (run as root, or offscreen without a GPU).
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TimedApplication app(argc, argv);
    QLoggingCategory::setFilterRules("*.debug=false");
    const int seconds = argc > 1 ? qMax(1, atoi(argv[1])) : 30;
    const int samples = int(seconds * 1000 / INTERVAL_MS);

    std::vector<std::unique_ptr<EmulatorProcess>> emus;
    QStringList ports;
    for (int i = 0; i < LOGGERS; ++i) {
        emus.push_back(std::make_unique<EmulatorProcess>(LoggerRig::quickLogger()
                                                         + QStringList{"--exec", QString("runsamples %1").arg(samples)}));
        if (!emus.back()->start()) {
            std::printf("FAILED: emulator %d did not start\n", i);
            return 2;
        }
        ports << emus.back()->portPath();
    }
    LoggerRig::writeSettings(ports, LOGGERS);
    MainWindow::setProcessExit([](int) {});
    auto w = std::make_unique<MainWindow>();
    w->resize(1920, 1080);
    w->show();
    for (int i = 0; i < LOGGERS; ++i) {
        if (!QTest::qWaitFor([&] { return w->mDrum->drumDataAt(i)->isLoggerRecognized(); }, 20000)
            || !emus.at(size_t(i))->waitForLine("EV clock", 10000)) {
            std::printf("FAILED: logger %d was not recognised\n", i);
            return 2;
        }
    }

    QElapsedTimer clock;
    clock.start();
    std::vector<SlotLog> logs(LOGGERS);
    for (int i = 0; i < LOGGERS; ++i) {
        // Connected after the window's own handler: runs when the window is done with the sample.
        QObject::connect(w->mDrum->drumDataAt(i), &QuadrixData::onlineReceived, &app,
                         [&logs, &clock](int index, short current, const QVector<QVector<double>>&, int) {
                             if (index < 0 || index >= LOGGERS || current < 0)
                                 return;
                             logs[size_t(index)].sample.push_back(current);
                             logs[size_t(index)].handledMs.push_back(clock.nsecsElapsed() / 1e6);
                         });
    }
    PaintLog paints(&clock, &logs);
    // The application's filter sees the canvases' paints too.
    for (int i = 0; i < LOGGERS; ++i)
        paints.slotOf.insert(w->mDrum->plotAt(i)->canvas(), i);
    app.installEventFilter(&paints);

    // The event loop's heartbeat.
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(5);
    double lastBeat = -1, longestGap = 0;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        if (lastBeat >= 0)
            longestGap = std::max(longestGap, now - lastBeat);
        lastBeat = now;
    });
    beat.start();

    paints.counting = true;
    app.timing = true;
    const double cpu0 = threadCpuMs();
    const double wall0 = clock.nsecsElapsed() / 1e6;
    w->runAct->trigger();
    bool ended = true;
    for (auto& emu : emus)
        ended = emu->waitForLine("EV run-end", seconds * 1000 + 30000) && ended;
    QTest::qWait(300); // the last redraw
    const double cpu = threadCpuMs() - cpu0;
    const double wall = clock.nsecsElapsed() / 1e6 - wall0;
    beat.stop();
    paints.counting = false;
    app.timing = false;
    app.removeEventFilter(&paints);

    // Every sample, exact.
    int missing = 0;
    for (int i = 0; i < LOGGERS; ++i) {
        ExpData* d = w->mDrum->dataAt(i);
        const QVector<Sensor*> list = w->mDrum->drumDataAt(i)->getSensors();
        if (d->getXSize() != samples) {
            missing += qAbs(samples - d->getXSize());
            continue;
        }
        for (int j = 0; j < d->getNSens(); ++j) {
            const Sensor* s = d->getSens(j);
            const int p = list.indexOf(const_cast<Sensor*>(s));
            for (int n = 0; n < samples; ++n)
                if (p < 0 || d->getYNoConvAt(j, n) != Sensor(s->ID).convert(WORD(EmulatorProcess::rampWord(p, 0, n))))
                    ++missing;
        }
    }

    std::vector<double> delays, reach;
    int notDrawn = 0;
    for (const SlotLog& log : logs) {
        double start = 1e300;
        for (size_t k = 0; k < log.sample.size(); ++k)
            start = std::min(start, log.handledMs[k] - log.sample[k] * INTERVAL_MS);
        size_t paint = 0;
        for (size_t k = 0; k < log.sample.size(); ++k) {
            const double arrival = start + log.sample[k] * INTERVAL_MS;
            delays.push_back(log.handledMs[k] - arrival);
            while (paint < log.paintMs.size() && log.paintMs[paint] < log.handledMs[k])
                ++paint;
            if (paint < log.paintMs.size())
                reach.push_back(log.paintMs[paint] - arrival);
            else
                ++notDrawn;
        }
    }

    const double stall = std::max(0.0, longestGap - beat.interval());
    const double medianDelay = percentile(delays, 0.5);
    const double busy = 100 * cpu / wall;
    const double worstReach = reach.empty() ? 1e9 : *std::max_element(reach.begin(), reach.end());
    std::printf("%d loggers x 3 sensors at %g samples/s for %d s, window %dx%d:\n", LOGGERS, 1000 / INTERVAL_MS,
                seconds, w->width(), w->height());
    std::printf("  samples: %d per logger, %d missing or wrong, %d never drawn\n", samples, missing, notDrawn);
    std::printf("  longest event-loop stall: %.1f ms (target at most 100)\n", stall);
    std::printf("  arrival to handled: median %.1f ms (target under 20), 99th percentile %.1f ms, worst %.1f ms\n",
                medianDelay, percentile(delays, 0.99), delays.empty() ? 0.0 : *std::max_element(delays.begin(), delays.end()));
    std::printf("  GUI thread: %.1f %% of one core (%.0f ms CPU in %.0f ms; target under 50 %%)\n", busy, cpu, wall);
    std::printf("  arrival to drawn: median %.1f ms, worst %.1f ms (target at most 100)\n", percentile(reach, 0.5),
                worstReach);

    std::printf("  paints during the run:");
    for (auto it = paints.byClass.cbegin(); it != paints.byClass.cend(); ++it)
        std::printf(" %s %d", qPrintable(it.key()), it.value());
    std::printf("\n");

    std::sort(app.slow.begin(), app.slow.end(), [](const auto& a, const auto& b) { return a.ms > b.ms; });
    std::printf("  events handled in 20 ms or more: %d; the longest:\n", int(app.slow.size()));
    for (size_t k = 0; k < std::min<size_t>(8, app.slow.size()); ++k)
        std::printf("    %.1f ms  %s\n", app.slow[k].ms, qPrintable(app.slow[k].what));

    w.reset();
    MainWindow::setProcessExit(nullptr);
    if (!ended || missing > 0 || notDrawn > 0) {
        std::printf("FAILED: %s\n", !ended ? "a logger did not end its run" : "samples missing or not drawn");
        return 2;
    }
    const bool met = stall <= 100 && medianDelay < 20 && busy < 50 && worstReach <= 100;
    std::printf("%s\n", met ? "all targets met" : "TARGET MISSED");
    return met ? 0 : 1;
}

