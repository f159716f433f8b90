// A graph's axes: the live time window and autoscale, complete experiments, XY mode,
// the user's range for one sensor, the rubber-band zoom and the mouse modes.

#include "plot.h"

#include "expdata.h"
#include "scalemanager.h"
#include "sensor.h"
#include "setrange.h"
#include "timescale.h"

#include <qwt_plot_canvas.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <QMenu>

namespace {
// A live graph shows a fixed window of this many sample steps and scales
// automatically once the data fills three quarters of it.
constexpr int LIVE_WINDOW_STEPS = 100;
constexpr int LIVE_AUTOSCALE_SAMPLES = 75;
} // namespace

// Redraws a graph over time. The steps build on each other: the x range is chosen first, then the
// y scales, then the time unit that depends on the x range, and last the texts. Needs data to be
// set.
void Plot::updateT()
{
    // A dt of zero would give the live window no width, so a step of 1 is used instead.
    const double xStep = data->dt != 0 ? data->dt : 1;
    const int nSamples = data->getXSize();
    if (nSamples == 0) {
        replot();
        return;
    }
    // In the second phase of a repeat xAuto is cleared on each call, so beyond 75 samples the
    // autoscale branch below is entered every time.
    if (data->isRepeatMode() && !data->isRepeatMode1stPhase())
        xAuto = false;

    const double firstX = data->getXAt(0);
    const double lastX = data->getXAt(nSamples - 1);
    // While zoomed, the x range set by zoomIn stays, even as new samples arrive.
    if (!usingZoom) {
        if (data->finalData || data->isRepeatMode1stPhase()) {
            shownXMin = firstX;
            shownXMax = lastX;
            setAxisScale(xBottom, shownXMin, shownXMax);
        } else if (!xAuto && nSamples > LIVE_AUTOSCALE_SAMPLES) {
            setAxisAutoScale(xBottom, true);
            shownXMin = firstX;
            shownXMax = lastX;
            xAuto = true;
        } else if (xAuto) {
            // The axis scales itself; the time unit follows the newest sample.
            shownXMin = firstX;
            shownXMax = lastX;
        } else if (nSamples < LIVE_AUTOSCALE_SAMPLES) {
            shownXMin = firstX;
            shownXMax = firstX + LIVE_WINDOW_STEPS * xStep;
            xAuto = false;
            setAxisScale(xBottom, shownXMin, shownXMax);
        }
    }

    if (type != GRAPH_BAR) {
        if (index >= 0) {
            scaler->updateScales(data);
        } else {
            // A class range entered in setScale raises this flag, which keeps makeUniformScales
            // from running over it.
            const Sensor* first = data->getSens(0);
            if (!(first && first->readClassSetMinMax))
                data->makeUniformScales();
            scaler->updateClassScales(data);
        }
    }

    setAxisScale(yLeft, scaler->getScaleMin(activeSens), scaler->getScaleMax(activeSens));

    // Needs the final shownXMax from above, and must come before the axis title, which prints the
    // unit's name.
    myTimeScale->setUnitByMaxX(shownXMax, data->dt);
    data->setTimeScale(myTimeScale);
    timeScaleGiven = true;

    if (data->dt > 0) {
        setAxisTitle(xBottom, tr("Time [%1]").arg(myTimeScale->getUnitName()));
        // The axis's scale engine lays minute and hour ticks on round values of the
        // unit (TimeScaleDraw::fixTimeDiv) whether the range is fixed or automatic.
        updateAxes();
    }

    refreshFloatingTexts(false);
    replot();
}

// Redraws a graph of one sensor against another: both axes take their ranges from the scaler, the
// bottom one from the x column. Needs data to be set and an x column chosen.
void Plot::updateXY()
{
    if (data->getXSize() == 0) {
        replot();
        return;
    }
    const int xCol = data->getXYIndex();
    setAxisScale(yLeft, scaler->getScaleMin(activeSens), scaler->getScaleMax(activeSens));
    setAxisScale(xBottom, scaler->getScaleMin(xCol), scaler->getScaleMax(xCol));
    myTimeScale->setUnit(UNIT_SEC);
    if (data->dt > 0)
        updateAxes();
    refreshFloatingTexts(true);
    replot();
}

// Refreshes the texts tied to markers after the axes change. Regression texts are left as they
// are, and integral texts too unless withIntegrals is set, as updateXY does. Photogate texts have
// no partner marker, so they are just repositioned.
void Plot::refreshFloatingTexts(bool withIntegrals)
{
    for (myPlotMarker* m : qAsConst(markers)) {
        // Photogate texts keep their pixel offsets from their anchors as the axes change.
        if (m->isPhotoGateText)
            setFloatingMarkerPosition(m, true);
        if (m->type != MARKER_FLOATING_TEXT || !m->connectTo)
            continue;
        const int partner = m->connectTo->type;
        if (partner == MARKER_REGRESSION || (!withIntegrals && partner == MARKER_INTEGRAL))
            continue;
        // The slope text shows the slope, not a readout of the tangent's point.
        if (partner == MARKER_TANGENT)
            setDerivText();
        else
            setMarkerText(m);
    }
}

// Offers time and each sensor as the x axis. The menu entries carry the column number, with -1 for
// time, which is also the value that turns the XY graph off.
void Plot::setXYGraph(const QPoint& pos)
{
    if (!data || data->getNSens() < 2)
        return;
    QMenu menu(this);
    QAction* timeAction = menu.addAction(tr("Time"));
    timeAction->setData(-1);
    timeAction->setCheckable(true);
    timeAction->setChecked(!data->isXYPlot());
    menu.addSeparator();
    for (int i = 0; i < data->getNSens(); ++i) {
        const Sensor* s = data->getSens(i);
        QAction* a = menu.addAction(s ? s->name : QString());
        a->setData(i);
        a->setCheckable(true);
        a->setChecked(data->getXYIndex() == i);
    }
    QAction* chosen = runMenu(&menu, pos);
    if (!chosen)
        return;
    const int sel = chosen->data().toInt();
    // A column cannot be drawn against itself: another one becomes active first.
    if (sel == activeSens)
        emit changedActiveCurve(index, sel == 0 ? 1 : 0);
    // Read before it is overwritten, so that the column leaving the x axis can be drawn again.
    // designCurve looks at the current XY index, so both calls to it must follow setXYIndex.
    const int previous = data->getXYIndex();
    data->setXYIndex(sel);
    if (sel >= 0) {
        if (const Sensor* s = data->getSens(sel))
            setAxisTitle(xBottom, s->getNameWithUnit(false));
        designCurve(sel);
    }
    if (previous >= 0)
        designCurve(previous);
    Update();
}

// Asks for a y range and stores it where the graph's kind reads it: in the sensor's bar limits, in
// the scaler for a single experiment, or in the class limits when index is negative.
void Plot::setScale()
{
    Sensor* sens = activeSensor();
    if (!sens || !data)
        return;
    SetRange dialog;
    dialog.sensName(tr("%1 Sensor").arg(sens->name));
    float newMin = 0, newMax = 0;
    // The dialog is given the addresses of newMin and newMax, so both must outlive it; they are
    // used only once it is accepted.
    dialog.Params(float(sens->minView), float(sens->maxView), float(sens->min), float(sens->max), &newMin,
                  &newMax);
    if (runDialog(&dialog) != QDialog::Accepted)
        return;
    data->setNeedSave(true);
    if (type == GRAPH_BAR) {
        sens->barUserMin = newMin;
        sens->barUserMax = newMax;
        sens->barUserScale = true;
        updateBarData(false);
    } else if (index >= 0) {
        sens->readSetMinMax = true;
        if (activeSens >= 0 && activeSens < scaler->scales.size()) {
            oneScale* s = scaler->scales[activeSens];
            // The scales are calculated first so that the user's range is applied last and stands.
            s->calcScales();
            s->setUserScales(newMin, newMax, false);
        }
        Update();
    } else {
        // The range goes to every column whose sensor has the same ID, so the same kind of sensor
        // shares one class scale.
        for (int i = 0; i < data->getNSens(); ++i) {
            Sensor* s = data->getSens(i);
            if (!s || s->ID != sens->ID)
                continue;
            s->classMinView = newMin;
            s->classMaxView = newMax;
            s->readClassMinMax = false;
            s->readClassSetMinMax = true;
        }
        Update();
    }
}

void Plot::forceDefaultSetScale()
{
    const Sensor* sens = activeSensor();
    if (sens && activeSens < scaler->scales.size())
        scaler->scales[activeSens]->setUserScales(sens->minView, sens->maxView, false);
    Update();
}

void Plot::zoomIn(const QRectF& rect)
{
    if (rect.width() == 0 || rect.height() == 0)
        return;
    // A drag may run in any direction. A rectangle from y 8 with height -5 becomes top 3 and
    // bottom 8, so top is the lower axis value.
    const QRectF r = rect.normalized();
    shownXMin = r.left();
    shownXMax = r.right();
    setAxisScale(xBottom, shownXMin, shownXMax);
    // A fixed x range ends the axis's automatic scaling: once zoomed out, a live
    // graph must switch it on again.
    xAuto = false;
    if (data && data->isXYPlot())
        setAxisScale(yLeft, r.top(), r.bottom());
    // Set before Update, since updateT would otherwise choose its own x range again.
    usingZoom = true;
    // Over time the y zoom is handed to the scaler, because updateT reads the y axis from there.
    // An XY graph just replots: updateXY would put back the full ranges.
    if ((type == GRAPH_LINE || type == GRAPH_BAR) && data && !data->isXYPlot()) {
        scaler->setZoom(activeSens, r.top(), r.bottom());
        Update();
    } else {
        replot();
    }
}

void Plot::zoomOut()
{
    if (type == GRAPH_FFT) {
        // The whole spectrum again, markers kept.
        usingZoom = false;
        updateFFT(fftCurve, true);
        return;
    }
    // Both the scaler's zoom and the flag are cleared before Update, which then works out the full
    // ranges.
    scaler->setZoomOut();
    usingZoom = false;
    Update();
}

// The mouse modes exclude one another: switching one on clears the others' flags, while switching
// it off touches just its own. Zooming leaves a shown tangent in place.
void Plot::enableZoom(bool tf)
{
    zoomer->setEnabled(tf);
    isZoom = tf;
    if (tf) {
        isAnnotate = false;
        isMarker = false;
    }
}

// Ends the slope mode from any state; without a tangent it just resets the flags.
void Plot::turnSlopeOff()
{
    if (isSlope && slope)
        removeMarker(slope);
    slope = nullptr;
    isSlope = false;
    canvas()->setMouseTracking(false);
}

void Plot::enableAnnotate(bool tf)
{
    isAnnotate = tf;
    if (tf) {
        zoomer->setEnabled(false);
        isZoom = false;
        isMarker = false;
        turnSlopeOff();
    }
}

void Plot::enableMarker(bool tf)
{
    isMarker = tf;
    if (tf) {
        zoomer->setEnabled(false);
        isZoom = false;
        isAnnotate = false;
        turnSlopeOff();
    }
}

void Plot::enableSlope(bool tf)
{
    if (isSlope && !tf && slope) {
        removeMarker(slope);
        slope = nullptr;
    }
    // isSlope still holds the previous state here, so enabling the mode twice keeps the existing
    // tangent.
    if (tf && !isSlope)
        newDeriv();
    isSlope = tf;
    if (tf) {
        zoomer->setEnabled(false);
        isZoom = false;
        isAnnotate = false;
        isMarker = false;
    }
    // Without mouse tracking Qt reports movement only while a button is held, and the tangent
    // could not follow a free pointer.
    canvas()->setMouseTracking(tf);
}

// Lines up two graphs placed one above the other by giving the narrower left axis the width of the
// wider one: with 60 and 45 pixels, the second gets at least 60. The spectrum's canvas is then
// capped at the main canvas's width.
void Plot::alignGraphs(QwtPlot* mainPlot, QwtPlot* fftPlot)
{
    if (!mainPlot || !fftPlot)
        return;
    QwtScaleWidget* mainAxis = mainPlot->axisWidget(QwtPlot::yLeft);
    QwtScaleWidget* fftAxis = fftPlot->axisWidget(QwtPlot::yLeft);
    const int mainWidth = mainAxis->width();
    const int fftWidth = fftAxis->width();
    if (mainWidth > fftWidth)
        fftAxis->scaleDraw()->setMinimumExtent(mainWidth);
    else
        mainAxis->scaleDraw()->setMinimumExtent(fftWidth);
    fftPlot->canvas()->setMaximumWidth(mainPlot->canvas()->width());
}
