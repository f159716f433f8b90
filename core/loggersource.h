#pragma once
// What the experiment data of one logger slot reads from that slot's logger state:
// the logger's sensor list, the download buffer and the photogate card width.
// The logger link implements it; the experiment data only holds a pointer and never
// owns it. GUI thread only.

#include <QVector>

class Sensor;

class LoggerSource
{
public:
    virtual ~LoggerSource() = default;

    // The logger's sensors in channel order, compound sensors unsplit (a copy of the list).
    virtual QVector<Sensor*> getSensors() const = 0;
    // Entry `position` of that list, nullptr outside it. Asked once per sub-channel
    // column for every live sample, so it must not copy the list.
    virtual Sensor* sensorAt(int position) const = 0;
    // Position of the first sensor with that ID, -1 when the logger lists none.
    virtual int getIndexByID(int id) const = 0;
    // A sensor of the logger is active exactly when a sensor of the same ID is in `list`.
    virtual void setActiveSensors(const QVector<Sensor*>& list) = 0;

    // ---- The last download ----
    // Whole samples to take from the download buffer (the announced count, no more
    // than the buffer holds).
    virtual int getBufferNSamp() const = 0;
    // The downloaded columns in the base unit: one per download-active sensor, or one
    // per sub-channel of a compound one, in list order, getBufferNSamp() samples each.
    // Decodes into the sensors' last values, hence not const.
    virtual QVector<QVector<double>> getSamplesVector() = 0;
    // Seconds between the downloaded samples (the interval of the experiment's rate
    // index); 0 for manual sampling.
    virtual double downloadInterval() const = 0;

    // Width in metres of the card that passes the photogate.
    virtual double photoObjectWidth() const = 0;
};
