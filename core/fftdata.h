#pragma once
// The spectrum of a logger's experiment as a graph series: bin i is the point
// (frequency of bin i, magnitude). Made and owned by the logger's experiment data;
// it holds no points until a spectrum is computed into it.

#include <QPointF>
#include <QRectF>
#include <QVector>

#include <qwt_series_data.h>

class FFTData : public QwtSeriesData<QPointF>
{
public:
    FFTData() = default;
    ~FFTData() override;

    size_t size() const override;
    // (i + 1) / T and the magnitude of bin i; (0, 0) while there are no bins. An index
    // past the last bin gives the last bin.
    QPointF sample(size_t i) const override;
    // minF .. maxF by 0 .. maxVal; (0, 0, 0, 0) while there are no bins.
    QRectF boundingRect() const override;

    QVector<double> data; // magnitudes, one per bin
    double minF = 0;
    double maxF = 0;
    double maxVal = 0;
    float T = 1;   // seconds the bin number is divided by to give its frequency
    int nFreq = 0; // number of bins
};
