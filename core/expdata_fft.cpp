// The spectrum of one column of an experiment.

#include "expdata.h"

#include "sensor.h"

void ExpData::fft(int iSens, double x1, double x2)
{
    if (!fftData)
        fftData = new FFTData;
    const int n = validColumn(iSens) ? qMin(y.at(iSens).size(), x.size()) : 0;
    // Filler samples in front of an appended column carry no value.
    int first = validColumn(iSens) ? qMax(0, leftPad.value(iSens)) : 0;
    int last = n - 1;
    if (x1 != x2) {
        if (x1 > x2)
            qSwap(x1, x2);
        while (first < n && x.at(first) < x1)
            ++first;
        while (last >= first && x.at(last) > x2)
            --last;
    }
    const int count = last - first + 1;
    int size = 1;
    while (size * 2 <= count)
        size *= 2;
    if (count < 4) {
        fftData->compute(QVector<float>(), dt);
        return;
    }
    // The largest power of two of the stretch, from its middle.
    const int start = first + (count - size) / 2;
    const Sensor* s = sensors.value(iSens);
    QVector<float> samples(size);
    for (int i = 0; i < size; ++i) {
        const double v = y.at(iSens).at(start + i);
        samples[i] = float(s ? s->convertToAltUnit(v) : v);
    }
    fftData->compute(samples, dt);
}
