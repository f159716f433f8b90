#include "fftdata.h"

FFTData::~FFTData() = default;

size_t FFTData::size() const
{
    return size_t(qMax(0, qMin(nFreq, data.size())));
}

QPointF FFTData::sample(size_t i) const
{
    const size_t n = size();
    if (n == 0)
        return QPointF(0, 0);
    if (i >= n)
        i = n - 1;
    return QPointF(double(i + 1) / double(T), data.at(int(i)));
}

QRectF FFTData::boundingRect() const
{
    if (size() == 0)
        return QRectF(0, 0, 0, 0);
    return QRectF(minF, 0, maxF - minF, maxVal);
}
