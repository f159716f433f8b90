/*
 * Keeps a meter's range, value and display settings, and derives from the range a scale of eight
 * equal intervals. The range setters store new bounds only when the span stays above MIN_SPAN,
 * then rescale, which repaints with the background only if a scale bound moved. A new value takes
 * another route: a plain update() and both valueChanged signals.
 */
#include "abstractmeter.h"

#include <cmath>

namespace {
constexpr double MIN_SPAN = 1e-5;
constexpr unsigned SCALE_STEPS = 8;
constexpr double SCALE_STEP = 5.0;
} // namespace

bool niceScaleRange(double min, double max, double* low, double* high, unsigned steps, bool fit, double step)
{
    const double oldLow = *low;
    const double oldHigh = *high;
    *high = max;
    *low = min;
    const double range = std::fabs(max - min);
    // Shrinks the step by tens until all steps together fit in the range: for 0..1 with 8 steps, 5
    // becomes 0.5 and then 0.05.
    while (steps * step > max - min && step / 10 > 0)
        step /= 10;
    double inc = 0;
    if (range > 0)
        while (steps * inc < range)
            inc += step;
    double total = steps * inc;
    // For 0..100 with step 5, inc is 15 here, so h climbs to 105 and low is -15; the fit pass then
    // shifts both up once, to 0..120.
    for (;;) {
        // The remainder in single precision, keeping the sign of low.
        const double start = *high >= 0 ? 0 : *low - double(std::fmod(float(*low), float(steps)));
        double h = start;
        while (h < max)
            h += inc;
        *high = h;
        *low = h - total;
        if (min >= *low)
            break;
        // For -20..95, inc 15 gives -15..105, which misses -20, so inc grows to 20 and the bounds
        // become -60..100.
        inc += step;
        total = steps * inc;
    }
    if (fit) {
        while (min >= *low + inc) {
            *low += inc;
            *high += inc;
        }
    }
    return !(*low == oldLow) || !(*high == oldHigh);
}

AbstractMeter::AbstractMeter(QWidget* parent)
    : WidgetWithBackground(parent)
{
}

void AbstractMeter::rescale()
{
    if (niceScaleRange(m_minimum, m_maximum, &m_scaleMinimum, &m_scaleMaximum, SCALE_STEPS, true, SCALE_STEP))
        updateWithBackground();
}

void AbstractMeter::setMinimum(double v)
{
    // The negated comparison refuses NaN as well.
    if (!(m_maximum - v > MIN_SPAN))
        return;
    m_minimum = v;
    rescale();
}

void AbstractMeter::setMaximum(double v)
{
    if (!(v - m_minimum > MIN_SPAN))
        return;
    m_maximum = v;
    rescale();
}

void AbstractMeter::setRange(double min, double max)
{
    if (!(max - min > MIN_SPAN))
        return;
    m_minimum = min;
    m_maximum = max;
    rescale();
}

void AbstractMeter::updateScaleRange()
{
    niceScaleRange(m_minimum, m_maximum, &m_scaleMinimum, &m_scaleMaximum, SCALE_STEPS, true, SCALE_STEP);
}

void AbstractMeter::setValue(double val)
{
    // Stopping at an equal value also keeps two meters connected to each other from signalling
    // forever.
    if (val == m_value)
        return;
    m_value = val;
    update();
    emit valueChanged(val);
    emit valueChanged(int(val));
}

void AbstractMeter::setValue(int val)
{
    if (double(val) == m_value)
        return;
    m_value = val;
    update();
    emit valueChanged(val);
    emit valueChanged(double(val));
}

void AbstractMeter::setNominal(double v) { m_nominal = v; updateWithBackground(); }
void AbstractMeter::setCritical(double v) { m_critical = v; updateWithBackground(); }
void AbstractMeter::setPrefix(const QString& s) { m_prefix = s; updateWithBackground(); }
void AbstractMeter::setSuffix(const QString& s) { m_suffix = s; updateWithBackground(); }
void AbstractMeter::setValueFont(const QFont& f) { m_valueFont = f; updateWithBackground(); }
void AbstractMeter::setValueOffset(double v) { m_valueOffset = v; updateWithBackground(); }
void AbstractMeter::setDigitFont(const QFont& f) { m_digitFont = f; updateWithBackground(); }
void AbstractMeter::setDigitOffset(double v) { m_digitOffset = v; updateWithBackground(); }
