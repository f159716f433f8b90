/*
 * Takes the bar's range from the sensor's limits at construction; each Update shows the first
 * lastValue entry.
 */
#include "thermo.h"

#include "sensor.h"

Thermo::Thermo(Sensor* sensor, QWidget* parent)
    : QwtThermo(parent)
    , sensor(sensor)
{
    if (sensor && sensor->max > sensor->min)
        setScale(sensor->min, sensor->max);
}

void Thermo::Update()
{
    if (sensor && !sensor->lastValue.isEmpty())
        setValue(sensor->lastValue.first());
}
