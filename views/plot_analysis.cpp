// The analysis tools of a graph: the tangent that follows the pointer, the regressions
// and the integral between the two x-markers, the photogate results, and cropping the
// experiment to the stretch between the markers. The arithmetic is the experiment's.

#include "plot.h"

#include "expdata.h"
#include "scalemanager.h"
#include "sensor.h"

#include <QDebug>
#include <QMessageBox>

#include <cmath>

namespace {

// The tangent follows the active curve within this many pixel columns of the pointer.
constexpr double SlopeHot = 5;

} // namespace

// ---- Slope ------------------------------------------------------------------------------

void Plot::newDeriv()
{
    if (slope) {
        myPlotMarker* old = slope;
        slope = nullptr;
        removeMarker(old);
    }
    slope = new myPlotMarker(activeSens, scaler, MARKER_TANGENT);
    slope->setShown(false);
    slope->attach(this);

    auto* text = new myPlotMarker(activeSens, scaler, MARKER_FLOATING_TEXT);
    text->connectTo = slope;
    slope->connectTo = text;
    text->xOffset = 0;
    text->yOffset = -100;
    text->setShown(false);
    text->attach(this);
    markers.append(text);
    replot();
}

bool Plot::slopeAt(QPoint pos, double* x, double* y, double* dydx)
{
    if (!data || activeSens < 0 || activeSens >= nSens)
        return false;
    if (!data->isXYPlot()) {
        int iSens = -1, iReg = -1;
        double dist = 0;
        isNearCurve(QPointF(pos), &iSens, &iReg, &dist, x, y, activeSens, SlopeHot, false);
        if (iSens != activeSens)
            return false;
        *dydx = data->approximateDeriv(activeSens, *x, *y);
        return std::isfinite(*dydx);
    }

    // An XY curve has no time derivative to show: its slope is dy/dx between the
    // samples either side of the nearest one, in the two columns' shown units.
    const int n = data->getXSize();
    const int xCol = data->getXYIndex();
    if (n < 2 || activeSens == xCol || curves.value(activeSens) == nullptr || !curves.at(activeSens)->isShown())
        return false;
    const int step = qMax(n / 100, 1);
    int T = 0;
    double d = 0;
    findNearestActualPointXY(QPointF(pos), activeSens, 0, n, step, &T, &d);
    findNearestActualPointXY(QPointF(pos), activeSens, T - step, T + step, 1, &T, &d);
    const int before = qMax(0, T - 1);
    const int after = qMin(n - 1, T + 1);
    const double dx = data->getYAt(xCol, after) - data->getYAt(xCol, before);
    const double dy = data->getYAt(activeSens, after) - data->getYAt(activeSens, before);
    // A vertical stretch has no finite slope: the tangent stays where it was.
    if (dx == 0 || !std::isfinite(dy / dx))
        return false;
    *x = data->getYAt(xCol, T);
    *y = data->getYAt(activeSens, T);
    *dydx = dy / dx;
    return true;
}

void Plot::updateSlope(QPoint pos)
{
    if (!slope)
        return;
    double x = 0, y = 0, dydx = 0;
    if (!slopeAt(pos, &x, &y, &dydx))
        return;
    slope->iSens = activeSens;
    slope->slope = dydx;
    slope->setValue(x, y);
    slope->setShown(true);
    if (myPlotMarker* text = slope->connectTo) {
        text->iSens = activeSens;
        setDerivText();
        setFloatingMarkerPosition(text);
        text->setShown(true);
    }
    replot();
}

// ---- Regression -------------------------------------------------------------------------

namespace {

// Points the time-mode fit gets between x0 < x1: the two interpolated ends and every
// sample strictly between them.
int fitPoints(const ExpData* data, int iSens, double x0, double x1)
{
    int inside = 0;
    const int n = qMin(data->getXSize(), data->getYSize(iSens));
    for (int i = 0; i < n; ++i) {
        const double t = data->getXAt(i);
        if (t > x0 && t < x1)
            ++inside;
    }
    return inside + 2;
}

} // namespace

void Plot::doRegression(int degree)
{
    if (!data || curveMarker.size() < 2)
        return;
    const myPlotMarker* m0 = curveMarker.at(0);
    const myPlotMarker* m1 = curveMarker.at(1);
    if (m0->regression)
        return;
    data->setNeedSave(true);

    const int iSens = m0->iSens;
    double x0 = m0->xValue();
    double x1 = m1->xValue();
    double a = 0, b = 0, c = 0, r = 0;
    const QString kind = degree == 1 ? tr("linear regression") : tr("quadratic regression");
    QString refusal;
    if (!data->isXYPlot()) {
        if (x0 > x1)
            std::swap(x0, x1);
        if (x0 == x1) {
            refusal = tr("The two markers are at the same time: a %1 needs a stretch of the curve between them.")
                          .arg(kind);
        } else if (degree != 1 && fitPoints(data, iSens, x0, x1) < 3) {
            refusal = tr("There is no sample between the two markers: a %1 needs at least one.").arg(kind);
        } else {
            data->regression(degree, iSens, x0, x1, &a, &b, &c, &r);
        }
    } else {
        data->regressionXY(degree, iSens, x0, x1, m0->yValue(), m1->yValue(), &a, &b, &c, &r);
    }
    if (refusal.isEmpty() && !(std::isfinite(a) && std::isfinite(b) && std::isfinite(c)))
        refusal = tr("The points between the two markers do not determine a %1: move the markers further apart.")
                      .arg(kind);
    if (!refusal.isEmpty()) {
        qInfo() << "Plot::doRegression:" << refusal;
        QMessageBox::information(this, tr("Regression"), refusal);
        return;
    }

    auto* line = new myPlotMarker(iSens, scaler, MARKER_REGRESSION);
    line->linX0 = x0;
    line->linX1 = x1;
    const double m = (x0 + x1) / 2;
    line->setValue(m, a * m * m + b * m + c);
    line->a = a;
    line->b = b;
    line->c = c;
    line->r = r;
    markers.append(line);
    line->attach(this);

    auto* text = new myPlotMarker(iSens, scaler, MARKER_FLOATING_TEXT);
    text->connectTo = line;
    line->connectTo = text;
    text->xOffset = 50;
    text->yOffset = -50;
    setRegressionText(line, a, b, c, r);
    setFloatingMarkerPosition(text);
    markers.append(text);
    text->attach(this);
    replot();
}

// ---- Integral ---------------------------------------------------------------------------

void Plot::doIntegral()
{
    if (!data || curveMarker.size() < 2 || data->isXYPlot())
        return;
    const int iSens = curveMarker.at(0)->iSens;
    double x0 = curveMarker.at(0)->xValue();
    double x1 = curveMarker.at(1)->xValue();
    if (x0 == x1)
        return;
    if (x0 > x1)
        std::swap(x0, x1);

    auto* area = new myPlotMarker(iSens, scaler, MARKER_INTEGRAL);
    area->linX0 = x0;
    area->linX1 = x1;
    area->curve = getCurve(iSens);
    area->integral = data->integral(iSens, x0, x1);
    const double m = (x0 + x1) / 2;
    area->setValue(m, data->interpolateY(iSens, m));
    markers.append(area);
    area->attach(this);

    auto* text = new myPlotMarker(iSens, scaler, MARKER_FLOATING_TEXT);
    text->connectTo = area;
    area->connectTo = text;
    text->xOffset = 50;
    text->yOffset = -50;
    setIntegralText(area);
    setFloatingMarkerPosition(text);
    markers.append(text);
    text->attach(this);
    replot();
}

// ---- Photogates ----------------------------------------------------------------------

void Plot::doPhotoSpeed(int iSens)
{
    if (!data)
        return;
    double speed = 0, midT = 0, deltaT = 0, width = 0;
    data->photoSpeed(iSens, &speed, &midT, &deltaT, &width);
    if (speed == 0)
        return;
    auto* text = new myPlotMarker(iSens, scaler, MARKER_FLOATING_TEXT);
    text->xOffset = 50;
    text->yOffset = -50;
    text->pointToXVal = midT;
    text->pointToYVal = 5;
    text->a = speed;
    text->b = deltaT;
    text->c = width;
    text->isPhotoGateText = true;
    setFloatingMarkerPosition(text, false);
    setPhotoSpeedText(text);
    markers.append(text);
    text->attach(this);
    replot();
}

void Plot::doPhotoAccel(int iSens1, int iSens2)
{
    if (!data)
        return;
    // No acceleration without a speed at each gate: a gate blocked at its first
    // sample, or no object width (the class data has no logger to give one).
    for (int gate : {iSens1, iSens2}) {
        double speed = 0, midT = 0, deltaT = 0, width = 0;
        data->photoSpeed(gate, &speed, &midT, &deltaT, &width);
        if (speed == 0)
            return;
    }
    double accel = 0, deltaV = 0, midT = 0, deltaT = 0;
    data->photoAccel(iSens1, iSens2, &accel, &deltaV, &midT, &deltaT);
    // Two gates passed at the same middle time give no acceleration either.
    if (deltaT == 0 || !std::isfinite(accel))
        return;
    auto* text = new myPlotMarker(iSens1, scaler, MARKER_FLOATING_TEXT);
    text->pointToXVal = midT;
    text->pointToYVal = 4;
    text->a = accel;
    text->b = deltaV;
    text->c = deltaT;
    text->isPhotoGateText = true;
    setFloatingMarkerPosition(text, false);
    setPhotoAccelText(text);
    markers.append(text);
    text->attach(this);
    replot();
}

// ---- Crop -------------------------------------------------------------------------------

void Plot::doCrop()
{
    if (!data || curveMarker.size() < 2)
        return;
    // The x-markers of an XY graph stand at values of the x sensor, not at times.
    if (data->isXYPlot()) {
        QMessageBox::information(this, tr("Crop"),
                                 tr("Cropping keeps the samples between two times. Show the graph over time, "
                                    "set the two markers there and crop again."));
        return;
    }
    const auto answer = QMessageBox::question(
        this, tr("Confirm crop"),
        tr("Are you sure you want to crop?") + QLatin1Char('\n') + tr("All data outside the markers will be lost."),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;

    double x0 = curveMarker.at(0)->xValue();
    double x1 = curveMarker.at(1)->xValue();
    if (x0 > x1)
        std::swap(x0, x1);
    data->doCrop(x0, x1);
    removeMarker(curveMarker.at(1));
    removeMarker(curveMarker.at(0));

    // What is left of the data: markers that need samples are kept within it, so that
    // none of them reads the curve where there is none.
    const int n = data->getXSize();
    const double first = n > 0 ? data->getXAt(0) : x0;
    const double last = n > 0 ? data->getXAt(n - 1) : x0;
    const QList<myPlotMarker*> all = markers;
    for (int k = all.size() - 1; k >= 0; --k) {
        myPlotMarker* m = all.at(k);
        if (!markers.contains(m))
            continue;
        const bool outside = m->xValue() < x0 || m->xValue() > x1;
        switch (m->type) {
        case MARKER_ANNOTATE:
        case MARKER_X:
            if (outside)
                removeMarker(m);
            break;
        case MARKER_REGRESSION:
        case MARKER_INTEGRAL: {
            const double lo = qMin(m->linX0, m->linX1);
            const double hi = qMax(m->linX0, m->linX1);
            if (hi < first || lo > last || n < 2) {
                removeMarker(m);
                break;
            }
            if (lo >= first && hi <= last)
                break;
            // Clipped to the kept samples; an integral then covers only what it shows.
            m->linX0 = qMax(lo, first);
            m->linX1 = qMin(hi, last);
            const double mid = (m->linX0 + m->linX1) / 2;
            if (m->type == MARKER_REGRESSION) {
                m->setValue(mid, m->a * mid * mid + m->b * mid + m->c);
            } else {
                m->integral = data->integral(m->iSens, m->linX0, m->linX1);
                m->setValue(mid, data->interpolateY(m->iSens, mid));
                setIntegralText(m);
            }
            if (m->connectTo)
                setFloatingMarkerPosition(m->connectTo);
            break;
        }
        default:
            break;
        }
    }
    replot();
}
