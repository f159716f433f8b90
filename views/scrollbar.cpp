/*
 * Translates between intervals of doubles and the integer value and page step of a Qt scroll bar.
 * moveSlider writes an interval into the bar; sliderRange reads it back for the getters and for
 * the two slots that re-emit Qt's signals as intervals. The visible interval has no field of its
 * own: it lives in the slider value and page step, so a change of base or direction must read it
 * first and write it again afterwards.
 */
#include "scrollbar.h"

#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

ScrollBar::ScrollBar(Qt::Orientation o, QWidget* parent)
    : QScrollBar(o, parent)
    , inverted(o == Qt::Vertical)
{
    moveSlider(0, 1);
    connect(this, &QAbstractSlider::sliderMoved, this, &ScrollBar::catchSliderMoved);
    connect(this, &QAbstractSlider::valueChanged, this, &ScrollBar::catchValueChanged);
}

void ScrollBar::setInverted(bool b)
{
    if (inverted != b) {
        const double lo = minSliderValue();
        const double hi = maxSliderValue();
        inverted = b;
        moveSlider(lo, hi);
    }
}

void ScrollBar::setBase(double min, double max)
{
    if (min != baseMin || max != baseMax) {
        const double lo = minSliderValue();
        const double hi = maxSliderValue();
        baseMin = min;
        baseMax = max;
        moveSlider(lo, hi);
    }
}

double ScrollBar::range() const
{
    const double r = baseMax - baseMin;
    // A bar graph of one sample, or a sensor that never changed, has a flat base.
    const double minimal = 1e-9 * qMax(1.0, qMax(std::fabs(baseMin), std::fabs(baseMax)));
    // A base from 500 to 500 counts as 5e-7 wide, which keeps divisions by the range defined.
    return (std::isfinite(r) && r > minimal) ? r : minimal;
}

int ScrollBar::mapToTick(double v) const
{
    const double t = (v - baseMin) / range() * tickCount;
    if (!std::isfinite(t))
        return 0;
    // Clamped while still a double, because converting an out-of-range double to int is undefined.
    return int(qBound(double(-tickCount), t, 2.0 * tickCount));
}

double ScrollBar::mapFromTick(int tick) const
{
    return baseMin + range() * tick / tickCount;
}

void ScrollBar::moveSlider(double min, double max)
{
    const double span = (max - min) / range() * tickCount;
    const int ticks = std::isfinite(span) ? int(std::floor(qBound(0.0, span, double(tickCount)) + 0.5)) : 0;
    // With base 0 to 10, the interval 2 to 4 gives 200000 ticks centred on 300000, or on 700000
    // when inverted.
    int pos = mapToTick(min + (max - min) / 2);
    if (inverted)
        pos = tickCount - pos;

    // Signals stay off so that a move made by the program is not reported like one made by the
    // user.
    const bool blocked = blockSignals(true);
    // Half a page stays free at both ends, so the interval cannot slide past the base: 200000
    // ticks allow values from 100000 to 900000.
    setRange(ticks / 2, tickCount - ticks / 2);
    setSingleStep(qMax(1, ticks / 200));
    setPageStep(ticks);
    setSliderPosition(pos);
    blockSignals(blocked);
}

void ScrollBar::sliderRange(int value, double* min, double* max) const
{
    if (inverted)
        value = tickCount - value;
    const int half = pageStep() / 2;
    *min = mapFromTick(value - half);
    *max = mapFromTick(value + half);
}

double ScrollBar::minSliderValue() const
{
    double lo, hi;
    sliderRange(value(), &lo, &hi);
    return lo;
}

double ScrollBar::maxSliderValue() const
{
    double lo, hi;
    sliderRange(value(), &lo, &hi);
    return hi;
}

void ScrollBar::catchValueChanged(int value)
{
    double lo, hi;
    sliderRange(value, &lo, &hi);
    emit valueChanged(orientation(), lo, hi);
}

void ScrollBar::catchSliderMoved(int value)
{
    double lo, hi;
    sliderRange(value, &lo, &hi);
    emit sliderMoved(orientation(), lo, hi);
}

int ScrollBar::extent() const
{
    QStyleOptionSlider opt;
    opt.init(this);
    opt.subControls = QStyle::SC_None;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = orientation();
    opt.minimum = minimum();
    opt.maximum = maximum();
    opt.sliderPosition = sliderPosition();
    opt.sliderValue = value();
    opt.singleStep = singleStep();
    opt.pageStep = pageStep();
    opt.upsideDown = invertedAppearance();
    if (orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, &opt, this);
}
