/*
 * Paints a thermometer in two passes: paintEvent draws the value text, the red column and, in heat
 * mode, the bulb on the widget, then drawCachedBackground lays tube, ticks and labels over them
 * from a pixmap painted by paintMeterBackground. Both passes go through scalePainter and so share
 * one drawing space, in which columnLength has to match the tick positions. A change of geometry
 * in one pass therefore needs the same change in the other.
 */
#include "thermometer.h"

#include "sensor.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {
constexpr int LABELS = 9;        // one per long tick, 0..8 from the bottom
// Long ticks sit four gaps of 7 units apart, which is LABEL_STEP, and SCALE_SPAN is eight of those
// steps, 8 * 28 = 224; the tick loop and columnLength rely on both.
constexpr double LOWEST = 252;   // y of the lowest label in the drawing space
constexpr double LABEL_STEP = 28;
constexpr double SCALE_SPAN = 224;
} // namespace

ThermoMeter::ThermoMeter(bool junior, QWidget* parent)
    : AbstractMeter(parent)
    , junior(junior)
{
    precision = 1;
    m_maximum = 100;
    m_scaleMinimum = 0;
    m_scaleMaximum = 100;
    setMinimum(0); // the nice scale: 0 .. 120
    setValue(0.0);
    setNominal(-100000);
    updateScaleRange();
    setCritical(100000);
    setValueOffset(junior ? 280 : 270);
    setDigitOffset(15);
    setSuffix(QStringLiteral(" [C]"));
    QFont digits = font();
    QFont values = font();
    if (junior) {
        digits.setPixelSize(12);
        values.setPixelSize(15);
    } else {
        digits.setPointSize(15);
        values.setPointSize(18);
    }
    setDigitFont(digits);
    setValueFont(values);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setWindowTitle(tr("Analog Thermometer"));
    resize(200, 200);
}

void ThermoMeter::setDigitSmall(bool small)
{
    m_digitFont.setPointSize(small ? 7 : 10);
}

// Puts x = 0 on the tube's axis and ties the unit to the widget's height. Translating before
// scaling keeps the junior offset of 80 in widget pixels.
void ThermoMeter::scalePainter(QPainter* painter) const
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(width() / 2.0, junior ? 80 : 0);
    if (junior)
        painter->scale(height() / 378.0, height() / 387.0);
    else
        painter->scale(height() / 300.0, height() / 307.0);
}

// The column's foot is at y 262, 10 units below the lowest tick, hence the added 10. Halfway up
// the scale f is 112 and the length 122, so the top lands on y 140, the middle long tick. Values
// far below the scale still show 5 units, and those far above stop at 241.
int ThermoMeter::columnLength() const
{
    const double span = m_scaleMaximum - m_scaleMinimum;
    // A value that is not a number draws the shortest column.
    const double f = std::isfinite(m_value) && span > 0 ? (m_value - m_scaleMinimum) / span * SCALE_SPAN : 0;
    // Bounding comes first because casting a double outside int's range is undefined.
    const int n = int(qBound(-1e6, f, 1e6));
    if (n > 231)
        return 241;
    return std::max(n + 10, 5);
}

QString ThermoMeter::valueText() const
{
    // Cut to the decimals shown, as the tables and graph texts are; a missing value is a dash.
    const QString value = std::isfinite(m_value)
                              ? QStringLiteral("%L1").arg(Sensor::floorToPrecision(m_value, precision), 0, 'f', precision)
                              : QStringLiteral("\u2014");
    return m_prefix + value + m_suffix;
}

void ThermoMeter::paintMeterBackground(QPainter* painter)
{
    // Drawn before scalePainter, so the icon stays 64 by 64 widget pixels at any height.
    if (junior && icon && !icon->isNull())
        painter->drawPixmap(QRect(width() / 2 - 32, 32, 64, 64), *icon);
    scalePainter(painter);

    QLinearGradient glass(-2, 0, 20, 0);
    glass.setSpread(QGradient::ReflectSpread);
    glass.setColorAt(0, QColor(255, 255, 255, 0));
    glass.setColorAt(1, heat ? QColor(0, 150, 255, 170) : QColor(115, 115, 115, 170));
    painter->setBrush(glass);
    painter->setPen(Qt::black);
    if (heat) {
        QPainterPath tube;
        tube.moveTo(20, 267.5);
        tube.quadTo(20, 263, 12, 257);
        tube.lineTo(12, 25);
        tube.quadTo(12, 12.5, 0, 12.5);
        tube.quadTo(-12, 12.5, -12, 25);
        tube.lineTo(-12, 257);
        tube.quadTo(-20, 263, -20, 267.5);
        tube.quadTo(-20, 278, 0, 280);
        tube.quadTo(20, 278, 20, 267.5);
        painter->drawPath(tube);
    } else {
        painter->drawRect(QRectF(-12, 12, 24, 270));
    }

    for (int k = 0; k <= 32; ++k) {
        const double y = 28 + 7 * k;
        double len = 8, w = 0.5;
        if (k % 4 == 0) {
            len = 19;
            w = 1.0;
        } else if (k % 2 == 0) {
            len = 12;
            w = 0.75;
        }
        painter->setPen(QPen(Qt::black, w));
        painter->drawLine(QPointF(-12, y), QPointF(-12 + len, y));
    }

    if (m_digitOffset != 0) {
        painter->setFont(m_digitFont);
        painter->setPen(Qt::black);
        const QFontMetricsF fm(m_digitFont);
        for (int k = 0; k < LABELS; ++k) {
            const double y = LOWEST - LABEL_STEP * k;
            const QString label =
                QStringLiteral("%L1").arg(m_scaleMinimum + (m_scaleMaximum - m_scaleMinimum) * k / 8);
            painter->drawText(QPointF(m_digitOffset, y + fm.horizontalAdvance(label) / 4), label);
        }
    }
}

void ThermoMeter::paintEvent(QPaintEvent*)
{
    {
        // This painter must end with the inner block: drawCachedBackground opens another on the
        // same widget, and Qt allows one active painter per device.
        QPainter painter(this);
        scalePainter(&painter);
        // The pen colours the value text alone, as the column is drawn without one; a NaN value
        // compares false and keeps the default colour.
        if (m_value >= m_critical)
            painter.setPen(Qt::red);
        if (m_valueOffset != 0) {
            painter.setFont(m_valueFont);
            const QString text = valueText();
            const QFontMetrics fm(m_valueFont);
            const int w = fm.horizontalAdvance(text);
            const int h = fm.height();
            painter.drawText(QPointF(-(w / 2), h + m_valueOffset), text);
        }
        QColor pale = QColor(Qt::red).toHsv();
        pale.setHsv(pale.hue(), std::max(0, pale.saturation() - 200), pale.value());
        QLinearGradient column(0, 0, 5, 0);
        column.setSpread(QGradient::ReflectSpread);
        column.setColorAt(0, pale);
        column.setColorAt(1, Qt::red);
        QRadialGradient bulb(QPointF(0, 267), 10, QPointF(-5, 262));
        bulb.setSpread(QGradient::ReflectSpread);
        bulb.setColorAt(0, pale);
        bulb.setColorAt(1, Qt::red);
        const int L = columnLength();
        painter.setPen(Qt::NoPen);
        painter.setBrush(column);
        if (heat) {
            painter.drawRect(QRectF(-8, 262 - L, 16, L));
            painter.setBrush(bulb);
            painter.drawEllipse(QRectF(-16, 257.5, 32, 20));
        } else {
            // With no bulb, the extra 20 units take the column to y 282, the bottom edge of the
            // plain bar.
            painter.drawRect(QRectF(-8, 262 - L, 16, L + 20));
        }
    }
    // The glass, ticks and labels lie over the column.
    drawCachedBackground();
}
