#pragma once
// The spectrum of an experiment as a graph series: bin i is the point
// (frequency of bin i, magnitude). Made and owned by the experiment data;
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

    // Why the last compute() left the spectrum empty.
    enum Refusal {
        NotRefused,        // a spectrum was computed, or none was asked for yet
        TooFewSamples,     // fewer than 4 samples, or no fixed sample interval
        SamplesWithoutValue // the stretch holds samples that are not numbers
    };

    // The magnitude spectrum of `samples`, `dt` seconds apart: |X[k]| / N for
    // k = 1 .. N/2 - 1 of the unnormalised forward real transform of the N samples.
    // N must be a power of two of at least 4, dt above 0 and every sample a number;
    // anything else empties the spectrum, says why in `refusal` and returns false.
    // A sample without a value is not left out: the transform needs evenly spaced
    // samples, and one missing would turn every bin into NaN.
    bool compute(const QVector<float>& samples, double dt);
    // Empty spectrum: no bins, every bound 0, nothing refused.
    void clear();

    // The bounds of the last spectrum; all 0 while there is none.
    void getBounds(double* minF, double* maxF, double* maxVal) const;
    // The magnitude at `freq`, linear between the bins around it; below the first
    // bin the first bin's magnitude, beyond the last the last one's; 0 without bins.
    double interpolate(double freq) const;

    QVector<double> data; // magnitudes, one per bin
    double minF = 0;
    double maxF = 0;
    double maxVal = 0;
    float T = 1;   // seconds the bin number is divided by to give its frequency
    int nFreq = 0; // number of bins
    Refusal refusal = NotRefused;
    int samplesWithoutValue = 0; // in the refused stretch, when that was the reason
};
