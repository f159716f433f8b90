// The bar graph: one bar per sample of the shown sensor, a window of bars and a
// horizontal scroll bar over the whole experiment.

#include "plot.h"

#include "colorscale.h"
#include "expdata.h"
#include "myplothistogram.h"
#include "scalemanager.h"
#include "scrollzoomer.h"
#include "sensor.h"
#include "timescale.h"

#include <qwt_column_symbol.h>
#include <qwt_legend.h>
#include <qwt_plot_canvas.h>

namespace {

// Bars in the window by the number of samples; the junior edition always shows 8.
int barsInWindow(int count, bool isP8)
{
    if (isP8)
        return 8;
    // The limits belong to the smaller window: 10 samples get 10 bars, 11 get 20, and 21 or more
    // get 40, with the rest reached by scrolling.
    if (count <= 10)
        return 10;
    if (count <= 20)
        return 20;
    return 40;
}

} // namespace

// The histogram and its zoomer are made once and kept, while the curves are rebuilt on each call
// to match the current sensors.
void Plot::setBarData()
{
    if (!hist) {
        hist = new myPlotHistogram;
        hist->attach(this);
        setAxisTitle(xBottom, tr("Time [s]"));
        setAxisTitle(yLeft, "Value");
        barZoomer = new ScrollZoomer(canvas());
        barZoomer->setRubberBand(QwtPicker::NoRubberBand);
        barZoomer->setTrackerMode(QwtPicker::AlwaysOff);
        hist->setItemAttribute(QwtPlotItem::Legend, false);
    }
    setBarColor();

    // The copy keeps the old pointers reachable after curves is cleared; they are deleted only
    // once their replacements are in place.
    const QVector<myPlotCurve*> old = curves;
    if (curvesCreated) {
        for (myPlotCurve* c : old)
            c->detach();
    }
    curves.clear();
    legendItems.clear();
    nSens = data ? data->getNSens() : 0;
    curves.resize(nSens);
    QwtLegend* legend = plotLegend();
    for (int i = 0; i < nSens; ++i) {
        // Legend entries only: the bars are the histogram's.
        auto* curve = new myPlotCurve(0, data, scaler);
        const Sensor* s = data->getSens(i);
        curve->setTitle(s ? s->name : QString());
        const QColor colour = ColorScale::myColors(i).color();
        curve->setColor(colour);
        curve->setPen(QPen(colour, i == activeSens ? 4 : 2));
        curve->setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
        curve->setData(data);
        curve->attach(this);
        // A hidden plot item keeps its legend entry, so the curve is listed without being drawn
        // over the bars.
        curve->hide();
        curves[i] = curve;
        if (legend) {
            // The legend makes an item's widgets when the item is attached, so this lookup has to
            // follow attach().
            for (QWidget* w : legend->legendWidgets(itemToInfo(curve))) {
                if (!legendItems.contains(w))
                    legendItems.append(w);
            }
        }
    }
    qDeleteAll(old);
    curvesCreated = true;
}

void Plot::setBarColor()
{
    if (!hist)
        return;
    QBrush brush = ColorScale::myColors(qMax(0, activeSens));
    // The curve's own colour wins over the palette, so the bars match the legend entry of the
    // active sensor.
    if (activeSens >= 0 && activeSens < curves.size() && curves.at(activeSens))
        brush = QBrush(curves.at(activeSens)->getColor());
    hist->setPen(QPen(Qt::black));
    hist->setStyle(QwtPlotHistogram::Columns);
    hist->setBrush(brush);
    // The histogram owns its symbol and deletes the previous one in setSymbol(), hence a new one
    // each time.
    auto* symbol = new QwtColumnSymbol(QwtColumnSymbol::Box);
    symbol->setFrameStyle(QwtColumnSymbol::Raised);
    symbol->setLineWidth(2);
    symbol->setPalette(QPalette(brush.color()));
    hist->setSymbol(symbol);
}

void Plot::updateBarData(bool isRun)
{
    if (!hist || !data)
        return;
    // Live samples ask every slot's bar graph for new bars; one that its grid cell
    // hides (the line graph or table is shown there) waits until it is shown.
    if (testAttribute(Qt::WA_WState_ExplicitShowHide) && isHidden()) {
        // Requests made while hidden collapse into one, which showEvent() carries out with the
        // isRun of the last.
        barUpdatePending = true;
        barUpdateIsRun = isRun;
        return;
    }
    barUpdatePending = false;
    // A bar needs both x and y, so the shorter column decides: 12 times and 10 values give 10
    // bars.
    const int count = (activeSens >= 0 && activeSens < data->getNSens())
                          ? qMin(data->getYSize(activeSens), data->getXSize())
                          : 0;
    if (count == 0) {
        // No samples (a new experiment, another sensor): no bars from the last one.
        hist->setSamples(QVector<QwtIntervalSample>());
        replot();
        return;
    }
    const int N = barsInWindow(count, isP8);

    // The unit is chosen from the last x before its name, factor and divisor are read below.
    myTimeScale->setUnitByMaxX(data->getXAt(count - 1), data->dt);
    setAxisTitle(xBottom, data->dt > 0 ? tr("Time [%1]").arg(myTimeScale->getUnitName()) : tr("Sample"));

    const double step = data->dt > 0 ? myTimeScale->getFactor() : 1;
    // A bar covers two thirds of a step: with step 3 it runs from x - 1 to x + 1, and a window of
    // 10 bars is 32 wide.
    const double half = step / 3;
    barWidth = 2 * half;
    barTStep = step;
    const double W = N * step + 2 * half;

    const double d = myTimeScale->getdT();
    QVector<QwtIntervalSample> bars(count);
    for (int i = 0; i < count; ++i) {
        const double x = data->getXAt(i) / d;
        bars[i] = QwtIntervalSample(data->getYAt(activeSens, i), x - half, x + half);
    }
    hist->setSamples(bars);

    data->setSelectedSensor(activeSens);
    data->setSensorToDraw(activeSens);

    double lower = 0, upper = 1;
    const Sensor* s = data->getSens(activeSens);
    {
        oneScale scale(data->getMinY(activeSens), data->getMaxY(activeSens), data->sensRange, data->minLimit,
                       index, s ? s->groupName : QString(), s ? s->name : QString());
        scale.calcScales();
        lower = scale.scaleFullMin;
        upper = scale.scaleFullMax;
    }
    // Limits set by the user replace both computed ones.
    if (s && s->barUserScale) {
        lower = s->barUserMin;
        upper = s->barUserMax;
    }

    const double left = data->getXAt(0) / d - half;
    // With no more than N samples the base equals the window, so there is nothing to scroll and
    // both starts coincide. With 60 samples at 0, 3, ... 177, N is 40 and W 122: a run starts at
    // 178 - 122 = 56, otherwise at -1.
    const double right = count > N ? data->getXAt(count - 1) / d + half : left + W;
    const double start = isRun ? right - W : left;

    replot();
    // Zooming comes first because setZoomBase() joins the base with the range the axes show and
    // keeps that range as the current zoom.
    barZoomer->zoom(QRectF(QPointF(start, lower), QPointF(start + W, upper)).normalized());
    barZoomer->setZoomBase(QRectF(QPointF(left, lower), QPointF(right, upper)).normalized());
    replot();
}

void Plot::updateBarSens(int iSens, bool isRun)
{
    // Set first, since the colour and the bars are both worked out from activeSens.
    activeSens = iSens;
    for (int i = 0; i < curves.size(); ++i) {
        if (myPlotCurve* c = curves.at(i))
            c->setPen(QPen(c->getColor(), i == iSens ? 4 : 2));
    }
    setBarColor();
    updateBarData(isRun);
    if (data) {
        if (const Sensor* s = data->getSens(iSens))
            setAxisTitleAndSize(yLeft, s->getNameWithUnit(false), 0);
    }
    for (myPlotMarker* m : qAsConst(markers))
        m->setVisible(m->iSens == iSens);
}

void Plot::showEvent(QShowEvent* event)
{
    QwtPlot::showEvent(event);
    // The widget no longer counts as hidden here, so the update runs through and clears the flag.
    if (barUpdatePending)
        updateBarData(barUpdateIsRun);
}
