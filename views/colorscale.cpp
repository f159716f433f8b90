#include "colorscale.h"

#include "sensor.h"
#include "setrange.h"

#include <qwt_scale_widget.h>

#include <cmath>

namespace {

// Both tables are read modulo 12: the entries after the twelfth never come out.
const Qt::GlobalColor sensColors[16] = {
    Qt::red,      Qt::blue,        Qt::darkGreen,  Qt::darkRed, Qt::green,    Qt::darkBlue,
    Qt::cyan,     Qt::magenta,     Qt::yellow,     Qt::darkCyan, Qt::darkMagenta, Qt::darkYellow,
    Qt::gray,     Qt::darkGray,    Qt::black,      Qt::white,
};

// sensColors without the three colours that belong to the colorimeter channels.
const Qt::GlobalColor sensColorsColorimeter[13] = {
    Qt::darkRed,  Qt::green,       Qt::darkBlue,   Qt::cyan,    Qt::magenta,  Qt::yellow,
    Qt::darkCyan, Qt::darkMagenta, Qt::darkYellow, Qt::gray,    Qt::darkGray, Qt::black,
    Qt::white,
};

constexpr int TABLE_CYCLE = 12;

int cyclePos(int i)
{
    const int m = i % TABLE_CYCLE;
    return m < 0 ? m + TABLE_CYCLE : m;
}

} // namespace

namespace {

std::function<int(SetRange*)>& rangeRunner()
{
    static std::function<int(SetRange*)> runner;
    return runner;
}

// The map colours values in this many equal bins of the colour range.
constexpr int MAP_BINS = 120;

} // namespace

ColorMap::ColorMap()
    : QwtLinearColorMap(QColor(Qt::darkBlue), QColor(Qt::darkRed), QwtColorMap::RGB)
{
    addColorStop(0.2, QColor(Qt::blue));
    addColorStop(0.4, QColor(Qt::cyan));
    addColorStop(0.6, QColor(Qt::yellow));
    addColorStop(0.8, QColor(Qt::red));
}

ColorScale::ColorScale(QWidget* parent)
    : QwtPlot(parent)
    , interval(4, 15)
{
    setAxisTitle(QwtPlot::yRight, QStringLiteral("CO level [ppm]"));
    enableAxis(QwtPlot::yRight, true);
    enableAxis(QwtPlot::yLeft, false);
    enableAxis(QwtPlot::xBottom, false);
    QwtScaleWidget* axis = axisWidget(QwtPlot::yRight);
    axis->setColorBarEnabled(true);
    applyInterval();
    axis->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(axis, &QWidget::customContextMenuRequested, this, &ColorScale::showSensorMenu);
    axis->setToolTip(tr("Right click on color scale:\nchange displayed sensor,\nchange color range"));
}

void ColorScale::applyInterval()
{
    // The bar owns the map it is given.
    axisWidget(QwtPlot::yRight)->setColorMap(interval, new ColorMap);
    setAxisScale(QwtPlot::yRight, interval.minValue(), interval.maxValue());
    replot();
}

void ColorScale::setSensor(Sensor* s)
{
    if (!s)
        return;
    sensor = s;
    interval = QwtInterval(s->mapMin, s->mapMax);
    setAxisTitle(QwtPlot::yRight, s->getNameWithUnit(false));
    applyInterval();
}

void ColorScale::setRangeDialogRunner(std::function<int(SetRange*)> runner)
{
    rangeRunner() = std::move(runner);
}

void ColorScale::setRangeMenu()
{
    if (!sensor)
        return;
    float lo = 0;
    float hi = 0;
    SetRange dlg(this);
    dlg.sensName(tr("%1 Sensor").arg(sensor->name));
    dlg.Params(float(sensor->minView), float(sensor->maxView), float(sensor->min), float(sensor->max), &lo, &hi);
    const int result = rangeRunner() ? rangeRunner()(&dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return;
    sensor->minView = sensor->mapMin = lo;
    sensor->maxView = sensor->mapMax = hi;
    interval = QwtInterval(lo, hi);
    applyInterval();
}

void ColorScale::showSensorMenu(const QPoint& pos)
{
    emit scaleNeedsSensorMenu(axisWidget(QwtPlot::yRight)->mapToGlobal(pos));
}

QColor ColorScale::binColor(double value, const QwtInterval& range)
{
    static const ColorMap map;
    if (!std::isfinite(value))
        return QColor(0x80, 0x80, 0x80);
    // Single precision, as the map has always binned its values.
    const float lo = float(range.minValue());
    const float hi = float(range.maxValue());
    const float w = (hi - lo) / MAP_BINS;
    if (!(w > 0) || !std::isfinite(w))
        return QColor(map.rgb(QwtInterval(0, 1), 0.5));
    // Bins far beyond either end all take the end colour; the clamp only keeps the
    // conversion to an integer defined.
    const double q = qBound(-2.0, double((float(value) - lo) / w), MAP_BINS + 2.0);
    const int bin = int(q); // toward zero: a value just below lo lands in bin 0
    const float vr = lo + w * (float(bin) + 0.5f);
    return QColor(map.rgb(QwtInterval(lo, hi), vr));
}

QBrush ColorScale::myColors(int index)
{
    return QBrush(sensColors[cyclePos(index)]);
}

QBrush ColorScale::myColorsForColorimeter(int index, int colorimeterAt)
{
    if (index < colorimeterAt)
        return QBrush(sensColorsColorimeter[cyclePos(index)]);
    if (index == colorimeterAt)
        return QBrush(Qt::red);
    if (index == colorimeterAt + 1)
        return QBrush(Qt::darkGreen);
    if (index == colorimeterAt + 2)
        return QBrush(Qt::blue);
    return QBrush(sensColorsColorimeter[cyclePos(index - 3)]);
}
