// The spectrum: a line graph computes it into its experiment, the FFT view draws it.

#include "plot.h"

#include "expdata.h"
#include "fftdata.h"

#include <qwt_plot_textlabel.h>

namespace {

// The FFT view's one curve: its series is a spectrum, not the experiment, so it is
// drawn and bounded as a plain curve.
class SpectrumCurve : public myPlotCurve
{
public:
    SpectrumCurve(ExpData* data, scaleManager* scaler)
        : myPlotCurve(0, data, scaler)
    {
    }
    QRectF boundingRect() const override { return QwtPlotCurve::boundingRect(); }

protected:
    void drawSeries(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                    const QRectF& canvasRect, int from, int to) const override
    {
        QwtPlotCurve::drawSeries(painter, xMap, yMap, canvasRect, from, to);
    }
};

// Shows `spectrum` on `curve` without handing it over: the experiment owns it.
void showSpectrum(myPlotCurve* curve, FFTData* spectrum)
{
    if (!spectrum || static_cast<QwtPlotCurve*>(curve)->data() == spectrum)
        return;
    QwtSeriesData<QPointF>* previous = curve->swapData(spectrum);
    if (!dynamic_cast<FFTData*>(previous))
        delete previous; // the empty series every new curve starts with
}

} // namespace

void Plot::setFFTData()
{
    // Says on the empty canvas why there is no spectrum.
    fftNote = new QwtPlotTextLabel;
    fftNote->setZ(100);
    fftNote->attach(this);
    fftCurve = new SpectrumCurve(data, scaler);
    setTitle(tr("FFT"));
    setAxisTitle(xBottom, tr("Frequency [Hz]"));
    if (data)
        showSpectrum(fftCurve, data->fftData);
    fftCurve->attach(this);
    replot();
}

void Plot::doFFT()
{
    if (!data)
        return;
    const int n = curveMarker.size();
    if (n == 1 || n > 2)
        return;
    if (n == 2 && curveMarker.at(0)->iReg >= 0)
        return;
    data->setNeedSave(true);
    if (n == 0) {
        data->fft(activeSens, 0, 0);
        return;
    }
    double x0 = curveMarker.at(0)->xValue();
    double x1 = curveMarker.at(1)->xValue();
    if (x0 == x1)
        return;
    if (x0 > x1)
        qSwap(x0, x1);
    data->fft(curveMarker.at(0)->iSens, x0, x1);
}

void Plot::updateFFT(myPlotCurve* curve, bool keepMarkers)
{
    if (!fftCurve)
        return;
    // The spectrum on show is that of the experiment the source curve draws (the
    // combined graph's own, for the window's spectrum command).
    if (curve && curve != fftCurve) {
        if (const Plot* source = dynamic_cast<Plot*>(curve->plot())) {
            if (source->getData())
                showSpectrum(fftCurve, source->getData()->fftData);
        }
    }
    double minF = 0, maxF = 0, maxVal = 0;
    const auto* spectrum = dynamic_cast<const FFTData*>(static_cast<QwtPlotCurve*>(fftCurve)->data());
    if (spectrum)
        spectrum->getBounds(&minF, &maxF, &maxVal);
    QString note;
    if (spectrum && spectrum->size() == 0) {
        if (spectrum->refusal == FFTData::SamplesWithoutValue)
            note = tr("No spectrum: %n sample(s) of the chosen stretch have no value, and a spectrum needs "
                      "every sample of it.", "", spectrum->samplesWithoutValue);
        else if (spectrum->refusal == FFTData::TooFewSamples)
            note = tr("No spectrum: the chosen stretch needs at least 4 samples taken at a fixed interval.");
    }
    if (fftNote) {
        QwtText text(note);
        text.setFont(QFont(QStringLiteral("Helvetica"), 11));
        text.setRenderFlags(Qt::AlignCenter | Qt::TextWordWrap);
        fftNote->setText(text);
    }
    // No spectrum (none computed yet, or refused): empty axes rather than a range of 0.
    if (!(maxF > minF))
        maxF = minF + 1;
    if (!(maxVal > 0))
        maxVal = 1;
    setAxisScale(xBottom, minF, maxF);
    setAxisScale(yLeft, 0, maxVal);
    if (!keepMarkers)
        setMarkers();
    if (curve) {
        fftCurve->setPen(curve->pen());
        fftCurve->setTitle(curve->title());
        setTitle(tr("FFT of %1").arg(curve->title().text()));
    }
    replot();
}

void Plot::updateFFT(bool keepMarkers)
{
    updateFFT(fftCurve, keepMarkers);
}

QString Plot::spectrumNote() const
{
    return fftNote ? fftNote->text().text() : QString();
}
