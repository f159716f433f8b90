// The arithmetic the graphs' markers and the analysis commands run on one experiment.
// Values are read in the unit the user sees; times are seconds (sample numbers under
// manual sampling). A column shorter than the times is read only as far as it goes.

#include "expdata.h"

#include "loggersource.h"
#include "sensor.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Gate open below, blocked above this shown value.
constexpr double PHOTO_THRESHOLD = 0.1;

} // namespace

int ExpData::stretchIndex(double X, int n) const
{
    // The first i in [0, n-1) with X < x[i]; n - 1 when there is none. Times rise, so
    // "X >= x[i]" holds for a leading run of indexes and a bisection finds its end.
    int lo = 0;
    int hi = n - 1;
    const double* t = x.constData();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (X >= t[mid])
            lo = mid + 1;
        else
            hi = mid;
    }
    // Before the first sample the line through the first two samples goes on.
    return lo < 1 ? 1 : lo;
}

void ExpData::ownSamplesAround(int iSens, int n, int* a, int* b) const
{
    const QVector<double>& col = y.at(iSens);
    int i = qMin(*a, n - 1);
    int j = qMax(*b, 0);
    while (i >= 0 && std::isnan(col.at(i)))
        --i;
    while (j < n && std::isnan(col.at(j)))
        ++j;
    if (i < 0) {
        // Before the column's first sample: its first two samples.
        i = j;
        j = i + 1;
        while (j < n && std::isnan(col.at(j)))
            ++j;
    } else if (j >= n) {
        // After its last sample: its last two samples.
        j = i;
        i = j - 1;
        while (i >= 0 && std::isnan(col.at(i)))
            --i;
    }
    *a = i;
    *b = j;
}

double ExpData::interpolateY(int iSens, double X) const
{
    const int n = pairedCount(iSens);
    if (n == 0)
        return 0;
    if (n == 1)
        return getYAt(iSens, 0);
    const int i = stretchIndex(X, n);
    int a = i - 1;
    int b = i;
    ownSamplesAround(iSens, n, &a, &b);
    if (a < 0 || b >= n || a >= b) {
        // A combined column with fewer than two samples: the one it has, if any.
        const int only = a >= 0 && a < n ? a : (b >= 0 && b < n ? b : -1);
        return only >= 0 ? getYAt(iSens, only) : std::numeric_limits<double>::quiet_NaN();
    }
    const double x0 = x.at(a);
    const double x1 = x.at(b);
    const double y0 = getYAt(iSens, a);
    const double y1 = getYAt(iSens, b);
    return y0 + (X - x0) / (x1 - x0) * (y1 - y0);
}

double ExpData::approximateDeriv(int iSens, double x1, double y1) const
{
    const int n = pairedCount(iSens);
    if (n < 2)
        return 0;
    const double* t = x.constData();
    // First sample strictly after x1, and last strictly before it.
    int after = int(std::upper_bound(t, t + n, x1) - t);
    int before = int(std::lower_bound(t, t + n, x1) - t) - 1;
    const QVector<double>& col = y.at(iSens);
    while (before >= 0 && std::isnan(col.at(before)))
        --before;
    while (after < n && std::isnan(col.at(after)))
        ++after;
    if (before < 0 || after >= n) {
        // At an end of the curve only one side has samples: the slope of the end stretch.
        int a = before < 0 ? -1 : n - 1;
        int b = a + 1;
        ownSamplesAround(iSens, n, &a, &b);
        if (a < 0 || b >= n || a >= b)
            return std::numeric_limits<double>::quiet_NaN();
        return (getYAt(iSens, b) - getYAt(iSens, a)) / (t[b] - t[a]);
    }
    const double x0 = t[before];
    const double x2 = t[after];
    const double y0 = getYAt(iSens, before);
    const double y2 = getYAt(iSens, after);
    return y0 * (x1 - x2) / ((x0 - x1) * (x0 - x2)) + y1 * (2 * x1 - x0 - x2) / ((x1 - x0) * (x1 - x2))
           + y2 * (x1 - x0) / ((x2 - x0) * (x2 - x1));
}

double ExpData::integral(int iSens, double x1, double x2) const
{
    const int n = pairedCount(iSens);
    if (n == 0)
        return 0;
    double xp = x1;
    double yp = interpolateY(iSens, x1);
    double sum = 0;
    const double* t = x.constData();
    for (int i = int(std::upper_bound(t, t + n, x1) - t); i < n && t[i] < x2; ++i) {
        const double v = getYAt(iSens, i);
        if (std::isnan(v))
            continue;
        sum += (t[i] - xp) * (v + yp) / 2;
        xp = t[i];
        yp = v;
    }
    sum += (x2 - xp) * (interpolateY(iSens, x2) + yp) / 2;
    return sum;
}

void ExpData::regression(int degree, int iSens, double x1, double x2, double* a, double* b, double* c,
                         double* r) const
{
    // Rows without a value (a combined column whose logger had no sample there, in
    // whatever slot the experiment is open) are left out of the fit.
    QList<QPointF> points;
    auto add = [&points](double t, double v) {
        if (!std::isnan(v))
            points << QPointF(t, v);
    };
    add(x1, interpolateY(iSens, x1));
    const int n = pairedCount(iSens);
    const double* t = x.constData();
    for (int i = int(std::upper_bound(t, t + n, x1) - t); i < n && t[i] < x2; ++i)
        add(t[i], getYAt(iSens, i));
    add(x2, interpolateY(iSens, x2));

    if (degree == 1) {
        *a = 0;
        linearRegression(points, b, c, r);
    } else {
        quadRegression(points, a, b, c, r);
    }
}

void ExpData::regressionXY(int degree, int iSens, double x1, double x2, double y1, double y2, double* a,
                           double* b, double* c, double* r) const
{
    const int xs = xySensIndex;
    if (!validColumn(xs) || !validColumn(iSens)) {
        *a = *b = *c = *r = 0;
        return;
    }
    const int n = qMin(pairedCount(iSens), y.at(xs).size());
    // The markers and the samples are in the unit shown, so the ranges that scale the
    // distances are too. A column of one constant value has no spread to scale by; its
    // distances are then taken unscaled.
    double xRange = std::fabs(getMaxY(xs) - getMinY(xs));
    double yRange = std::fabs(getMaxY(iSens) - getMinY(iSens));
    if (!(xRange > 0))
        xRange = 1;
    if (!(yRange > 0))
        yRange = 1;

    int t1 = 0;
    int t2 = n > 0 ? n - 1 : 0;
    float best1 = 1e8f;
    float best2 = 1e8f;
    for (int i = 0; i < n; ++i) {
        const float u = float(getYAt(xs, i));
        const float v = float(getYAt(iSens, i));
        const float du1 = float((u - x1) / xRange);
        const float dv1 = float((v - y1) / yRange);
        const float du2 = float((u - x2) / xRange);
        const float dv2 = float((v - y2) / yRange);
        const float d1 = du1 * du1 + dv1 * dv1;
        const float d2 = du2 * du2 + dv2 * dv2;
        if (d1 < best1) {
            best1 = d1;
            t1 = i;
        }
        if (d2 < best2) {
            best2 = d2;
            t2 = i;
        }
    }
    if (t1 > t2)
        std::swap(t1, t2);

    QList<QPointF> points;
    points << QPointF(x1, y1);
    for (int i = t1; i <= t2 && i < n; ++i) {
        // A row without a value in either column is no point of the curve.
        const QPointF p(getYAt(xs, i), getYAt(iSens, i));
        if (!std::isnan(p.x()) && !std::isnan(p.y()))
            points << p;
    }
    points << QPointF(x2, y2);

    if (degree == 1) {
        *a = 0;
        linearRegression(points, b, c, r);
    } else {
        quadRegression(points, a, b, c, r);
    }
}

void ExpData::linearRegression(QList<QPointF> data, double* a, double* b, double* r)
{
    const int N = data.size();
    double mx = 0;
    double my = 0;
    for (const QPointF& p : qAsConst(data)) {
        mx += p.x();
        my += p.y();
    }
    mx /= N;
    my /= N;
    // Sums about the means: far from time 0 raw sums of squares lose every digit.
    double sxx = 0;
    double sxy = 0;
    double syy = 0;
    for (const QPointF& p : qAsConst(data)) {
        const double dx = p.x() - mx;
        const double dy = p.y() - my;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    }
    const double slope = sxy / sxx;
    *a = slope;
    *b = my - slope * mx;
    *r = std::sqrt(sxy * sxy / (sxx * syy));
}

void ExpData::quadRegression(QList<QPointF> data, double* a, double* b, double* c, double* r)
{
    const int N = data.size();
    // Fit in u = (x - m) / s, which lies in [-1, 1]: the normal equations in raw powers
    // of x are singular in double precision a few hundred seconds from time 0.
    double m = 0;
    for (const QPointF& p : qAsConst(data))
        m += p.x();
    m /= N;
    double s = 0;
    for (const QPointF& p : qAsConst(data))
        s = qMax(s, std::fabs(p.x() - m));

    double s10 = 0, s20 = 0, s30 = 0, s40 = 0, s01 = 0, s11 = 0, s21 = 0;
    double my = 0;
    for (const QPointF& p : qAsConst(data))
        my += p.y();
    my /= N;
    for (const QPointF& p : qAsConst(data)) {
        const double u = (p.x() - m) / s;
        const double u2 = u * u;
        // y about its mean as well, so the sums do not carry a large offset.
        const double v = p.y() - my;
        s10 += u;
        s20 += u2;
        s30 += u2 * u;
        s40 += u2 * u2;
        s01 += v;
        s11 += u * v;
        s21 += u2 * v;
    }
    const double s00 = N;
    const double D = s00 * s20 * s40 - s10 * s10 * s40 - s00 * s30 * s30 + 2 * s10 * s20 * s30
                     - s20 * s20 * s20;
    const double A = (s01 * s10 * s30 - s11 * s00 * s30 - s01 * s20 * s20 + s11 * s10 * s20
                      + s21 * s00 * s20 - s21 * s10 * s10)
                     / D;
    const double B = (s11 * s00 * s40 - s01 * s10 * s40 + s01 * s20 * s30 - s21 * s00 * s30
                      - s11 * s20 * s20 + s21 * s10 * s20)
                     / D;
    const double C = (s01 * s20 * s40 - s11 * s10 * s40 - s01 * s30 * s30 + s11 * s20 * s30
                      + s21 * s10 * s30 - s21 * s20 * s20)
                     / D
                     + my;

    // Back to powers of x: A((x-m)/s)^2 + B(x-m)/s + C.
    const double as = A / (s * s);
    *a = as;
    *b = B / s - 2 * as * m;
    *c = as * m * m - B * m / s + C;

    // Correlation of the measured values with the fitted ones, about their means.
    double mf = 0;
    QVector<double> fit(N);
    for (int i = 0; i < N; ++i) {
        const double u = (data.at(i).x() - m) / s;
        fit[i] = (A * u + B) * u + C;
        mf += fit.at(i);
    }
    mf /= N;
    double syf = 0, syy = 0, sff = 0;
    for (int i = 0; i < N; ++i) {
        const double dy = data.at(i).y() - my;
        const double df = fit.at(i) - mf;
        syf += dy * df;
        syy += dy * dy;
        sff += df * df;
    }
    *r = syf / (std::sqrt(syy) * std::sqrt(sff));
}

void ExpData::smoothCurve()
{
    const int sel = iSelectedSensor;
    if (!validColumn(sel))
        return;
    if (Sensor* s = sensors.at(sel))
        s->name = QString("%1 (%2)").arg(s->name, QCoreApplication::translate("ExpData", "smooth"));

    const int radius = qMax(0, (smoothKernel - 1) / 2);
    const QVector<double> old = y.at(sel);
    const int n = old.size();
    QVector<double>& col = y[sel];
    for (int i = 0; i < n; ++i) {
        // A row without a value stays without one, and lends none to its neighbours.
        if (std::isnan(old.at(i)))
            continue;
        const int from = qMax(0, i - radius);
        const int to = qMin(n - 1, i + radius);
        double sum = 0;
        int count = 0;
        for (int k = from; k <= to; ++k) {
            if (!std::isnan(old.at(k))) {
                sum += old.at(k);
                ++count;
            }
        }
        col[i] = sum / count;
    }
}

void ExpData::addSpecialCurve(int type)
{
    const int sel = iSelectedSensor;
    if (type != CURVE_DERIV || !validColumn(sel) || !sensors.at(sel))
        return;
    const Sensor* origin = sensors.at(sel);
    const int index = nSens;

    Sensor* s = SensorPool::global().make(origin->ID, index);
    s->ID = SENSOR_SPECIAL;
    s->specialType = CURVE_DERIV;
    s->specialOriginIndex = sel;
    s->name = origin->name == QLatin1String("Distance")
                  ? QStringLiteral("Speed")
                  : QCoreApplication::translate("ExpData", "%1/time").arg(origin->name);
    s->unitName = QCoreApplication::translate("ExpData", "%1/s").arg(origin->unitName);

    // Differences of the values as shown, so that the column is in the unit its name
    // gives ("°F/s" for a column shown in °F). Manual sampling steps one sample.
    const double step = dt > 0 ? dt : 1.0;
    const QVector<double>& src = y.at(sel);
    const int n = src.size();
    QVector<double> d(n);
    for (int i = 0; i < n; ++i) {
        if (n < 2) {
            d[i] = 0;
            continue;
        }
        const int k = i == 0 ? 1 : i;
        d[i] = (origin->convertToAltUnit(src.at(k)) - origin->convertToAltUnit(src.at(k - 1))) / step;
    }

    double lo = 0;
    double hi = 0;
    findMinMax(d, &lo, &hi);
    const double range = hi - lo;
    s->minView = lo - 0.1 * range;
    s->maxView = hi + 0.1 * range;
    s->min = lo;
    s->max = hi;

    sensors << s;
    y << d;
    minY << lo;
    maxY << hi;
    // Fillers in front of the origin have no slope either.
    leftPad << leftPad.value(sel);
    curveModeHint << -1;
    nSens = sensors.size();
    endShift();
}

void ExpData::doCrop(double x0, double x1)
{
    needSave = true;
    const int n = x.size();
    if (n == 0)
        return;
    const double* t = x.constData();
    // A window past the last time keeps the last sample.
    int left = int(std::lower_bound(t, t + n, x0) - t);
    if (left >= n)
        left = n - 1;
    const int right = int(std::lower_bound(t + left + 1, t + n, x1) - t);

    minX = t[left];
    maxX = t[right - 1];
    const int count = right - left;
    x = x.mid(left, count);
    for (int i = 0; i < y.size(); ++i) {
        QVector<double>& col = y[i];
        col = left < col.size() ? col.mid(left, count) : QVector<double>();
        // Fillers cut off the front no longer stand before the column's samples.
        leftPad[i] = qBound(0, leftPad.at(i) - left, col.size());
    }
    endShift();
}

double ExpData::photoWidth() const
{
    // The class data has no logger and so no card width: its speeds come out 0.
    return drum ? drum->photoObjectWidth() : 0.0;
}

bool ExpData::photoStretch(int iSens, double* t0, double* t1) const
{
    const int n = getYSize(iSens);
    int i = 0;
    while (i < n && getYAt(iSens, i) < PHOTO_THRESHOLD)
        ++i;
    const int start = i;
    while (i < n && getYAt(iSens, i) > PHOTO_THRESHOLD)
        ++i;
    // Times are sample index times the interval, counted from the first sample.
    *t0 = start * dt;
    *t1 = i * dt;
    return i > start && *t1 > *t0;
}

void ExpData::photoSpeed(int iSens, double* speed, double* midTime, double* delT, double* width) const
{
    *speed = 0;
    *midTime = 0;
    const Sensor* s = getSens(iSens);
    if (!s || !Sensor::isPhotoGate(s->ID) || getYSize(iSens) == 0 || getYAt(iSens, 0) > PHOTO_THRESHOLD)
        return;
    double t0 = 0;
    double t1 = 0;
    // A gate that never blocked measured nothing: speed 0, which the caller shows as nothing.
    if (!photoStretch(iSens, &t0, &t1))
        return;
    const double w = photoWidth();
    *delT = t1 - t0;
    *speed = w / *delT;
    *midTime = (t0 + t1) / 2;
    *width = w;
}

void ExpData::photoAccel(int iSens1, int iSens2, double* accel, double* delV, double* midTime,
                         double* deltaT) const
{
    *accel = *delV = *midTime = *deltaT = 0;
    const Sensor* s1 = getSens(iSens1);
    const Sensor* s2 = getSens(iSens2);
    if (!s1 || !s2 || !Sensor::isPhotoGate(s1->ID) || !Sensor::isPhotoGate(s2->ID))
        return;
    if (getYSize(iSens1) == 0 || getYSize(iSens2) == 0 || getYAt(iSens1, 0) > PHOTO_THRESHOLD
        || getYAt(iSens2, 0) > PHOTO_THRESHOLD)
        return;
    double a0, a1, b0, b1;
    if (!photoStretch(iSens1, &a0, &a1) || !photoStretch(iSens2, &b0, &b1))
        return;
    const double w = photoWidth();
    const double speed1 = w / (a1 - a0);
    const double speed2 = w / (b1 - b0);
    const double mid1 = (a0 + a1) / 2;
    const double mid2 = (b0 + b1) / 2;
    *delV = mid1 < mid2 ? speed2 - speed1 : speed1 - speed2;
    *deltaT = std::fabs(mid1 - mid2);
    *accel = *delV / *deltaT;
    *midTime = (mid1 + mid2) / 2;
}

void ExpData::calcStat(double* min, double* max, double* avg, double* stdv) const
{
    *min = *max = *avg = *stdv = 0;
    const QVector<double> column = getY(iSelectedSensor);
    const int from = qMin(getLeftPad(iSelectedSensor), column.size());
    // Rows without a value (a combined column whose logger had no sample there) are
    // left out.
    int n = 0;
    double sum = 0;
    for (int i = from; i < column.size(); ++i) {
        const double v = column.at(i);
        if (std::isnan(v))
            continue;
        if (n == 0) {
            *min = *max = v;
        } else {
            *min = qMin(*min, v);
            *max = qMax(*max, v);
        }
        sum += v;
        ++n;
    }
    if (n == 0)
        return;
    *avg = sum / n;
    // Two passes: the sum of squared deviations stays exact where sum of squares minus
    // the squared sum would cancel.
    double squares = 0;
    for (int i = from; i < column.size(); ++i) {
        if (!std::isnan(column.at(i)))
            squares += (column.at(i) - *avg) * (column.at(i) - *avg);
    }
    *stdv = std::sqrt(squares / n);
}
