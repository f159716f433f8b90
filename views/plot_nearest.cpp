// The curve point nearest to a canvas position: the column walk of a time graph (with
// the regression lines when asked), the spectrum of the FFT view and the sample search
// of an XY graph.

#include "plot.h"

#include "expdata.h"
#include "fftdata.h"
#include "scalemanager.h"

#include <qwt_scale_map.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// The searches have no distance limit: a curve is found however far above or below
// the pointer it runs (a graph zoomed in on y puts it millions of pixels away).
constexpr double StartDist2 = std::numeric_limits<double>::infinity();
constexpr double StartDist2XY = std::numeric_limits<double>::infinity();
constexpr double ShortHot = 20;

// Spectrum magnitude at `freq`, linear between the bins around it; the first bin's
// value below its frequency, the last one's beyond.
double spectrumAt(const FFTData& fft, double freq)
{
    const int n = int(qMin<size_t>(fft.size(), size_t(fft.data.size())));
    if (n == 0)
        return 0;
    const QPointF first = fft.sample(0);
    if (n == 1 || freq <= first.x())
        return first.y();
    for (int i = 1; i < n; ++i) {
        const QPointF p1 = fft.sample(size_t(i));
        if (freq <= p1.x()) {
            const QPointF p0 = fft.sample(size_t(i - 1));
            return p0.y() + (freq - p0.x()) / (p1.x() - p0.x()) * (p1.y() - p0.y());
        }
    }
    return fft.sample(size_t(n - 1)).y();
}

struct Best
{
    double d2;
    double x = 0, y = 0;
    bool found = false;
};

// The column pairs px0 .. px1 of one curve: between two columns the segment is sampled
// about once per pixel of rise, at t = k * step. Rows run linearly with t, so the squared
// distance to the pointer is a parabola in t and the best sample of a segment is one of
// the few around the parabola's lowest point: only those are visited. A deep zoom thus
// costs no more than a shallow one, and a segment is found wherever it lies, on the
// canvas or far above or below it.
template <typename Value, typename Accept>
bool walkColumns(QPointF pos, double px0, double px1, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                 Value value, Accept accept, Best* best)
{
    bool improved = false;
    for (double px = px0; px < px1; px += 1) {
        const double xA = xMap.invTransform(std::trunc(px));
        const double xB = xMap.invTransform(std::trunc(px + 1));
        if (!accept(xA, xB))
            continue;
        const double yA = value(xA), yB = value(xB);
        const double rA = yMap.transform(yA), rB = yMap.transform(yB);
        if (!std::isfinite(rA) || !std::isfinite(rB))
            continue;
        const double rise = rB - rA;
        const double step = 1 / (std::fabs(rise) + 1);
        const double tLowest = qBound(0.0, ((pos.x() - px) + (pos.y() - rA) * rise) / (1 + rise * rise), 1.0);
        const double kLowest = std::floor(tLowest / step);
        for (double k = qMax(0.0, kLowest - 1); k <= kLowest + 2; ++k) {
            const double t = k * step;
            if (t >= 1)
                break;
            const double x = xA + t * (xB - xA);
            const double y = yA + t * (yB - yA);
            const double ex = pos.x() - (px + t);
            const double ey = pos.y() - yMap.transform(y);
            const double d2 = ex * ex + ey * ey;
            if (d2 < best->d2) {
                best->d2 = d2;
                best->x = x;
                best->y = y;
                best->found = true;
                improved = true;
            }
        }
    }
    return improved;
}

} // namespace

bool Plot::isNearCurve(QPointF pos, int* iSens, int* iReg, double* dist, double* bestX, double* bestY,
                       int onlyThisSens, double hot, bool regression)
{
    if (!data)
        return false;
    const QwtScaleMap xMap = canvasMap(xBottom);
    if (data->getXSize() < 2) {
        *bestX = xMap.invTransform(std::trunc(pos.x()));
        *bestY = canvasMap(yLeft).invTransform(pos.y());
        *iSens = activeSens;
        *dist = 0;
        return true;
    }
    const int from = onlyThisSens >= 0 ? onlyThisSens : 0;
    const int to = onlyThisSens >= 0 ? onlyThisSens + 1 : nSens;

    Best best{StartDist2};
    int bestSens = -1, bestReg = -1;
    // The regression lines are searched over the window of the last curve examined;
    // without one, over the pointer's own band.
    double winFrom = pos.x() - hot, winTo = pos.x() + hot;
    const double firstCol = xMap.transform(data->getXAt(0));
    for (int i = from; i < to && i < curves.size(); ++i) {
        const myPlotCurve* c = curves.at(i);
        if (!c || !c->isShown())
            continue;
        QwtScaleMap yMap = canvasMap(yLeft);
        scaler->fixScaleY(&yMap, i);
        const double px0 = qMax(pos.x() - hot, firstCol);
        const double px1 = qMin(pos.x() + hot, std::floor(xMap.transform(data->getLastXForIndex(i))));
        winFrom = px0;
        winTo = px1;
        if (px0 >= px1)
            continue;
        const auto value = [this, i](double x) { return data->interpolateY(i, x); };
        if (walkColumns(pos, px0, px1, xMap, yMap, value, [](double, double) { return true; }, &best))
            bestSens = i;
    }
    if (regression) {
        for (int k = 0; k < markers.size(); ++k) {
            const myPlotMarker* m = markers.at(k);
            if (m->type != MARKER_REGRESSION)
                continue;
            QwtScaleMap yMap = canvasMap(yLeft);
            scaler->fixScaleY(&yMap, m->iSens);
            const double lo = qMin(m->linX0, m->linX1), hi = qMax(m->linX0, m->linX1);
            const auto value = [m](double x) { return m->a * x * x + m->b * x + m->c; };
            const auto inside = [lo, hi](double xA, double xB) { return xA >= lo && xB <= hi; };
            if (walkColumns(pos, winFrom, winTo, xMap, yMap, value, inside, &best)) {
                bestSens = m->iSens;
                bestReg = k;
            }
        }
    }
    if (bestSens < 0) {
        *iSens = -1;
        return false;
    }
    *dist = std::sqrt(best.d2);
    *bestX = best.x;
    *bestY = best.y;
    *iSens = bestSens;
    *iReg = bestReg;
    return best.d2 <= hot * hot;
}

bool Plot::isNearCurve(QPointF pos, int* iSens, int* iReg, double* dist, double* bestX, double* bestY,
                       bool regression)
{
    if (type == GRAPH_BAR)
        return true;
    if (type == GRAPH_LINE) {
        if (data && data->isXYPlot())
            isNearCurveXY(pos, iSens, iReg, dist, bestX, bestY, -1, ShortHot, regression);
        else
            isNearCurve(pos, iSens, iReg, dist, bestX, bestY, -1, ShortHot, regression);
        // Callers judge by the sensor found and its distance.
        return true;
    }
    // The FFT view: the spectrum on the plain left axis, no distance limit.
    const FFTData* fft = data ? data->fftData : nullptr;
    if (!fft || fft->size() == 0) {
        *iSens = -1;
        return false;
    }
    const QwtScaleMap xMap = canvasMap(xBottom);
    const QwtScaleMap yMap = canvasMap(yLeft);
    const double px0 = qMax(pos.x() - ShortHot, xMap.transform(fft->minF));
    const double px1 = qMin(pos.x() + ShortHot, std::floor(xMap.transform(fft->maxF)));
    if (px0 >= px1) {
        *iSens = -1;
        return false;
    }
    Best best{StartDist2};
    walkColumns(pos, px0, px1, xMap, yMap, [fft](double f) { return spectrumAt(*fft, f); },
                [](double, double) { return true; }, &best);
    *dist = std::sqrt(best.d2);
    *bestX = best.x;
    *bestY = best.y;
    *iSens = 0;
    return true;
}

// ---- XY graphs ------------------------------------------------------------------------

double Plot::dist2FromPosXY(QPointF pos, int iSens, int T)
{
    const int n = data->getXSize();
    T = qBound(0, T, qMax(0, n - 1));
    const QwtScaleMap xMap = canvasMap(xBottom);
    QwtScaleMap yMap = canvasMap(yLeft);
    scaler->fixScaleY(&yMap, iSens);
    const double px = xMap.transform(data->getYAt(data->getXYIndex(), T));
    const double py = yMap.transform(data->getYAt(iSens, T));
    return (pos.x() - px) * (pos.x() - px) + (pos.y() - py) * (pos.y() - py);
}

void Plot::findNearestActualPointXY(QPointF pos, int iSens, int fromT, int toT, int step, int* bestT,
                                    double* bestDist)
{
    const int n = data->getXSize();
    step = qMax(1, step);
    double best = StartDist2XY;
    bool found = false;
    for (int t = qMax(0, fromT); t < qMin(toT, n); t += step) {
        const double d = dist2FromPosXY(pos, iSens, t);
        if (d < best) {
            best = d;
            *bestT = t;
            found = true;
        }
    }
    if (found)
        *bestDist = std::sqrt(best);
}

void Plot::findNearestPointXY(QPointF pos, int iSens, int nearestT, double* bestX, double* bestY,
                              double* bestDist)
{
    const int n = data->getXSize();
    const int xCol = data->getXYIndex();
    const int T = qBound(0, nearestT, qMax(0, n - 1));
    int T2;
    if (T == 0)
        T2 = 1;
    else if (T == n - 1)
        T2 = T - 1;
    else
        T2 = dist2FromPosXY(pos, iSens, T - 1) < dist2FromPosXY(pos, iSens, T + 1) ? T - 1 : T + 1;
    T2 = qBound(0, T2, qMax(0, n - 1));
    const double d1 = std::sqrt(dist2FromPosXY(pos, iSens, T));
    const double d2 = std::sqrt(dist2FromPosXY(pos, iSens, T2));
    const double alpha = d1 + d2 > 0 ? d1 / (d1 + d2) : 0;
    const double x1 = data->getYAt(xCol, T), x2 = data->getYAt(xCol, T2);
    const double y1 = data->getYAt(iSens, T), y2 = data->getYAt(iSens, T2);
    *bestX = x1 + alpha * (x2 - x1);
    *bestY = y1 + alpha * (y2 - y1);

    const QwtScaleMap xMap = canvasMap(xBottom);
    QwtScaleMap yMap = canvasMap(yLeft);
    scaler->fixScaleY(&yMap, iSens);
    *bestDist = std::hypot(pos.x() - xMap.transform(*bestX), pos.y() - yMap.transform(*bestY));
}

bool Plot::isNearCurveXY(QPointF pos, int* iSens, int* iReg, double* dist, double* bestX, double* bestY,
                         int onlyThisSens, double /*hot*/, bool /*regression*/)
{
    if (!data)
        return false;
    const int n = data->getXSize();
    if (n < 2) {
        *bestX = canvasMap(xBottom).invTransform(std::trunc(pos.x()));
        *bestY = canvasMap(yLeft).invTransform(pos.y());
        *iSens = activeSens;
        *dist = 0;
        return true;
    }
    *dist = StartDist2XY;
    *iReg = -1;
    *iSens = -1;
    const int from = onlyThisSens >= 0 ? onlyThisSens : 0;
    const int to = onlyThisSens >= 0 ? onlyThisSens + 1 : nSens;
    const int xCol = data->getXYIndex();
    for (int i = from; i < to && i < curves.size(); ++i) {
        const myPlotCurve* c = curves.at(i);
        if (i == xCol || !c || !c->isShown())
            continue;
        const int s = qMax(n / 100, 1);
        int T = 0;
        double d = StartDist2XY;
        findNearestActualPointXY(pos, i, 0, n, s, &T, &d);
        findNearestActualPointXY(pos, i, T - s, T + s, 1, &T, &d);
        double x = 0, y = 0;
        findNearestPointXY(pos, i, T, &x, &y, &d);
        if (d < *dist) {
            *dist = d;
            *bestX = x;
            *bestY = y;
            *iSens = i;
        }
    }
    return *iSens >= 0;
}
