// A full live refresh of the window's graphs: eight line graphs and the class graph,
// each with 16 columns of 30,000 samples, updated and painted offscreen.
// For scale, one plain Qwt graph of the same 16 curves (pen width 2, 30,000 points,
// 900x450) is painted in the same run; the refresh must cost at most 0.17 of it.
// Costs are the GUI thread's CPU time, so that other processes on a busy machine
// weigh on neither side. Exits 1 when the target is missed, 2 on a broken run.
// Run by hand: ./bench_graph_refresh [iterations]

#include "expdata.h"
#include "plot.h"
#include "quadrixtypes.h"

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMap>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr int COLUMNS = 16;
constexpr int SAMPLES = 30000;
constexpr int GRAPHS = 9; // eight slots and the class graph

const int columnIDs[COLUMNS] = { SENSOR_PH,    SENSOR_VOLTAGE,  SENSOR_BAROMETER, SENSOR_AMB_TEMP,
                                 SENSOR_LIGHT, SENSOR_SOUND,    SENSOR_CURRENT,   SENSOR_HUMIDITY,
                                 SENSOR_UV,    SENSOR_CO,       SENSOR_DISTANCE,  SENSOR_EXT_TEMP,
                                 SENSOR_PH,    SENSOR_VOLTAGE,  SENSOR_CURRENT,   SENSOR_SOUND };

QVector<double> signal(int column)
{
    QVector<double> v(SAMPLES);
    for (int i = 0; i < SAMPLES; ++i)
        v[i] = 5 + 4 * std::sin(i * (0.001 + 0.0003 * column)) + ((i * 7919 + column * 31) % 17) * 0.02;
    return v;
}

void fill(ExpData* d)
{
    QVector<double> t(SAMPLES);
    for (int i = 0; i < SAMPLES; ++i)
        t[i] = i * 0.01;
    d->setDataNew(COLUMNS, t, 0.01);
    for (int c = 0; c < COLUMNS; ++c)
        d->addSensorData(c, columnIDs[c], signal(c), -1);
    // A run still growing: the x axis scales automatically.
    d->finalData = false;
}

class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Paint events of every widget, by class: what a refresh repaints besides the canvases.
class WidgetPaints : public QObject
{
public:
    QMap<QString, int> byClass;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++byClass[QString::fromLatin1(o->metaObject()->className())];
        return false;
    }
};

// CPU time of this thread in milliseconds: on a busy machine the wall clock also
// counts the time other processes hold the cores.
double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules("*.debug=false");
    const int iterations = argc > 1 ? qMax(1, atoi(argv[1])) : 30;

    Plot::setBackgroundColor(QColor("#f0f0f0"));
    QVector<ExpData*> data;
    QVector<Plot*> plots;
    PaintCounter counter;
    for (int g = 0; g < GRAPHS; ++g) {
        const bool isClass = g == GRAPHS - 1;
        ExpData* d = isClass ? new ExpData() : new ExpData(nullptr);
        fill(d);
        auto* p = new Plot(d, GRAPH_LINE, false, isClass ? -1 : g);
        p->resize(900, 450);
        p->show();
        QTest::qWaitForWindowExposed(p);
        p->canvas()->installEventFilter(&counter);
        data << d;
        plots << p;
    }
    for (Plot* p : plots)
        p->Update();
    QCoreApplication::processEvents();

    QVector<double> times, cpu;
    QElapsedTimer timer;
    counter.paints = 0;
    WidgetPaints widgetPaints;
    app.installEventFilter(&widgetPaints);
    for (int it = 0; it < iterations; ++it) {
        const double cpu0 = threadCpuMs();
        timer.start();
        for (Plot* p : plots)
            p->Update();
        QCoreApplication::processEvents();
        times << timer.nsecsElapsed() / 1e6;
        cpu << threadCpuMs() - cpu0;
    }
    app.removeEventFilter(&widgetPaints);
    for (auto it = widgetPaints.byClass.cbegin(); it != widgetPaints.byClass.cend(); ++it)
        std::printf("  paints of %s: %d\n", qPrintable(it.key()), it.value());
    std::printf("full refresh of %d graphs x %d columns x %d samples, canvas %dx%d:\n", GRAPHS, COLUMNS,
                SAMPLES, plots.first()->canvas()->width(), plots.first()->canvas()->height());
    std::printf("  median %.1f ms, min %.1f ms, max %.1f ms over %d refreshes (%d canvas paints)\n",
                median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()), iterations, counter.paints);
    std::printf("  CPU time of the GUI thread: median %.1f ms, min %.1f ms\n", median(cpu),
                *std::min_element(cpu.begin(), cpu.end()));

    // For comparison: one graph of plain Qwt curves holding copies of the same samples.
    QwtPlot plain;
    plain.resize(900, 450);
    for (int c = 0; c < COLUMNS; ++c) {
        auto* curve = new QwtPlotCurve;
        QVector<QPointF> pts(SAMPLES);
        const QVector<double> v = signal(c);
        for (int i = 0; i < SAMPLES; ++i)
            pts[i] = QPointF(i * 0.01, v.at(i));
        curve->setSamples(pts);
        curve->setPen(QPen(Qt::red, 2));
        curve->attach(&plain);
    }
    plain.show();
    QTest::qWaitForWindowExposed(&plain);
    const int refreshPaints = counter.paints;
    counter.paints = 0;
    plain.canvas()->installEventFilter(&counter);
    QVector<double> plainTimes, plainCpu;
    const int plainIterations = qMin(iterations, 10);
    for (int it = 0; it < plainIterations; ++it) {
        const double cpu0 = threadCpuMs();
        timer.start();
        plain.replot();
        QCoreApplication::processEvents();
        plainTimes << timer.nsecsElapsed() / 1e6;
        plainCpu << threadCpuMs() - cpu0;
    }
    std::printf("  one graph of plain Qwt curves with the same data: median %.1f ms, CPU median %.1f ms\n",
                median(plainTimes), median(plainCpu));

    qDeleteAll(plots);
    qDeleteAll(data);

    // A refresh that painted fewer canvases than it has measured nothing.
    if (refreshPaints < GRAPHS * iterations || counter.paints < plainIterations) {
        std::printf("FAILED: %d of %d graph paints and %d of %d plain paints happened\n", refreshPaints,
                    GRAPHS * iterations, counter.paints, plainIterations);
        return 2;
    }
    constexpr double TARGET = 0.17;
    const double ratio = median(cpu) / median(plainCpu);
    std::printf("  ratio (CPU, full refresh / plain graph): %.3f (wall clock %.3f), target at most %.2f: %s\n",
                ratio, median(times) / median(plainTimes), TARGET, ratio <= TARGET ? "met" : "MISSED");
    return ratio <= TARGET ? 0 : 1;
}
