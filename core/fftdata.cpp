/*
 * Transforms evenly spaced samples with FFTW and keeps the magnitudes for a plot to read as a
 * point series. compute() either sets the bins, their count, T and the bounds together or empties
 * them through clear(). The read methods work only from that stored state, so they give the
 * previous spectrum until the next compute() or clear().
 */
#include "fftdata.h"

#include <QDebug>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

// Frequencies above this are of no use for the sensors sampled here.
constexpr double MAX_SHOWN_FREQUENCY = 2000;

bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

} // namespace

FFTData::~FFTData() = default;

// The smaller count rules, so an index below size() lies inside data even when the public nFreq
// and data disagree.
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

void FFTData::clear()
{
    data.clear();
    nFreq = 0;
    T = 1;
    minF = maxF = maxVal = 0;
    refusal = NotRefused;
    samplesWithoutValue = 0;
}

bool FFTData::compute(const QVector<float>& samples, double dt)
{
    const int n = samples.size();
    // Written as !(dt > 0), the test also refuses a NaN interval.
    if (n < 4 || !isPowerOfTwo(n) || !(dt > 0) || !std::isfinite(dt)) {
        qWarning().noquote() << QString("No spectrum of %1 samples %2 s apart").arg(n).arg(dt);
        clear();
        refusal = TooFewSamples;
        return false;
    }
    const int missing = int(std::count_if(samples.constBegin(), samples.constEnd(),
                                          [](float v) { return !std::isfinite(v); }));
    if (missing > 0) {
        qWarning().noquote() << QString("No spectrum: %1 of %2 samples have no value").arg(missing).arg(n);
        // clear() resets the reason and the count, so both are set after it.
        clear();
        refusal = SamplesWithoutValue;
        samplesWithoutValue = missing;
        return false;
    }

    float* in = fftwf_alloc_real(size_t(n));
    fftwf_complex* out = fftwf_alloc_complex(size_t(n / 2 + 1));
    // FFTW_ESTIMATE plans without touching the arrays, so they may be filled afterwards.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    std::copy(samples.constBegin(), samples.constEnd(), in);
    fftwf_execute(plan);

    // The transform gives bins 0 to n/2; the first (the mean) and the last are left out. With n =
    // 8, bins 1 to 3 go to data[0] to data[2].
    nFreq = n / 2 - 1;
    data.resize(nFreq);
    double largest = 0;
    for (int k = 1; k <= nFreq; ++k) {
        const double magnitude = double(std::hypot(out[k][0], out[k][1])) / n;
        data[k - 1] = magnitude;
        largest = qMax(largest, magnitude);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);

    refusal = NotRefused;
    samplesWithoutValue = 0;
    T = float(n * dt);
    minF = 0;
    maxF = qMin(MAX_SHOWN_FREQUENCY, (nFreq - 1) / double(T));
    maxVal = 1.05 * largest;
    return true;
}

void FFTData::getBounds(double* minF, double* maxF, double* maxVal) const
{
    if (minF)
        *minF = this->minF;
    if (maxF)
        *maxF = this->maxF;
    if (maxVal)
        *maxVal = this->maxVal;
}

double FFTData::interpolate(double freq) const
{
    const int n = int(size());
    if (n == 0)
        return 0;
    // Bin i lies at (i + 1) / T.
    const double pos = freq * double(T) - 1;
    if (!(pos > 0))
        return data.at(0);
    // Past this test i + 1 is a valid index. With T = 2, freq = 1.25 and three or more bins, pos
    // is 1.5 and the result lies halfway between data[1] and data[2].
    if (pos >= n - 1)
        return data.at(n - 1);
    const int i = int(std::floor(pos));
    const double f = pos - i;
    return data.at(i) + f * (data.at(i + 1) - data.at(i));
}
