#include "valuescaledraw.h"

#include <QLocale>

#include <cmath>

namespace {
// Beyond these the fixed notation would need more digits than a double holds.
constexpr int MAX_DECIMALS = 12;
constexpr double MAX_FIXED = 1e15;
} // namespace

QwtText ValueScaleDraw::label(double v) const
{
    return QwtText(tickText(v, majorStep(scaleDiv())));
}

double ValueScaleDraw::majorStep(const QwtScaleDiv& div)
{
    const QList<double> ticks = div.ticks(QwtScaleDiv::MajorTick);
    double step = 0;
    for (int i = 1; i < ticks.size(); ++i) {
        const double d = std::fabs(ticks.at(i) - ticks.at(i - 1));
        if (d > 0 && (step == 0 || d < step))
            step = d;
    }
    return step;
}

int ValueScaleDraw::decimalsForStep(double step)
{
    if (!(step > 0) || !std::isfinite(step))
        return -1;
    // The scale engine steps by 1, 2 or 5 times a power of ten, but the step comes back
    // as a difference of two ticks (0.1 min as 0.09999...): find the first power of ten
    // of which the step is a whole multiple, to a small tolerance.
    for (int p = 0; p <= MAX_DECIMALS; ++p) {
        const double scaled = step * std::pow(10.0, p);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * qMax(1.0, scaled) && std::round(scaled) >= 1)
            return p;
    }
    return -1;
}

QString ValueScaleDraw::tickText(double v, double step)
{
    const int decimals = decimalsForStep(step);
    if (decimals < 0 || std::fabs(v) >= MAX_FIXED)
        return QLocale().toString(v, 'g', 6);
    // A tick at zero that came out as -1e-17 reads 0, not -0.000.
    if (std::fabs(v) < 1e-9 * step)
        v = 0;
    return QLocale().toString(v, 'f', decimals);
}
