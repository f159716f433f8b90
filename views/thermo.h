#pragma once
// A simple thermometer bar bound to one sensor: shows the sensor's newest value.

#include <qwt_thermo.h>

class Sensor;

class Thermo : public QwtThermo
{
    Q_OBJECT

public:
    explicit Thermo(Sensor* sensor = nullptr, QWidget* parent = nullptr);
    void setSensor(Sensor* s) { sensor = s; }

public slots:
    void Update();

private:
    Sensor* sensor;
};
