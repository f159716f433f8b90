/*
 * Holds a state and a colour; both setters renew the painted background, but only setChecked emits
 * a signal, even when the value stays the same.
 */
#pragma once
// A two-state lamp of the painted meter family.

#include "widgetwithbackground.h"

#include <QColor>

class Led : public WidgetWithBackground
{
    Q_OBJECT
    Q_PROPERTY(bool checked READ isChecked WRITE setChecked)
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    explicit Led(QWidget* parent = nullptr);

    bool isChecked() const { return checked; }
    QColor color() const { return m_color; }
    void setColor(const QColor& c);

signals:
    void checkChanged(bool val);

public slots:
    void setChecked(bool tf);

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintMeterBackground(QPainter* painter) override;

private:
    bool checked = false;
    // The lit colour; the unlit look is a darkened form of it.
    QColor m_color = Qt::green;
};
