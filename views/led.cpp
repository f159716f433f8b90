/*
 * Paints a round lamp through the base class's cached background: a new state or colour asks for a
 * new background, and paintEvent only shows the cached one.
 */
#include "led.h"

#include <QPainter>

Led::Led(QWidget* parent)
    : WidgetWithBackground(parent)
{
    resize(24, 24);
}

void Led::setChecked(bool tf)
{
    checked = tf;
    updateWithBackground();
    emit checkChanged(tf);
}

void Led::setColor(const QColor& c)
{
    m_color = c;
    updateWithBackground();
}

void Led::paintEvent(QPaintEvent*)
{
    drawCachedBackground();
}

void Led::paintMeterBackground(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    // Two pixels less than the shorter side leave room for the outline: 24 by 24 gives a circle 22
    // wide at (1, 1).
    const qreal d = std::min(width(), height()) - 2;
    const QRectF r((width() - d) / 2, (height() - d) / 2, d, d);
    QRadialGradient g(r.center() - QPointF(d / 6, d / 6), d / 1.5);
    const QColor on = checked ? m_color : m_color.darker(350);
    g.setColorAt(0, on.lighter(160));
    g.setColorAt(1, on);
    painter->setPen(QPen(Qt::darkGray, 1));
    painter->setBrush(g);
    painter->drawEllipse(r);
}
