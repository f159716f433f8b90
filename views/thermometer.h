#pragma once
// An analog thermometer: a glass tube (or a plain bar), a tick scale with nine labels,
// a red column and the value printed below; a normal and a junior layout (an icon
// above the tube).

#include "abstractmeter.h"

class QPixmap;

class ThermoMeter : public AbstractMeter
{
    Q_OBJECT

public:
    explicit ThermoMeter(bool junior, QWidget* parent = nullptr);

    void setDigitSmall(bool small);
    void setHeat(bool tf) { heat = tf; }
    void setPixmap(QPixmap* p) { icon = p; }
    void setPrecision(int p) { precision = p; }
    int getPrecision() const { return precision; }
    bool isHeat() const { return heat; }
    bool isJunior() const { return junior; }
    // The column's length in drawing units for the current value (5 to 241).
    int columnLength() const;
    // The value text as it is printed.
    QString valueText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintMeterBackground(QPainter* painter) override;

private:
    void scalePainter(QPainter* painter) const;

    bool junior;
    bool heat = true;
    QPixmap* icon = nullptr;
    int precision = 1;
};
