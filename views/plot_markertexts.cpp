// The texts of graph markers: x-marker readouts, the slope, integral and regression
// results and the photogate texts, in the chosen language's number format.

#include "plot.h"

#include "common.h"
#include "expdata.h"
#include "sensor.h"
#include "timescale.h"

#include <qwt_text.h>

#include <QDebug>

#include <cmath>

namespace {

QFont annotationFont()
{
    return QFont(QStringLiteral("Helvetica"), 12, QFont::Bold);
}

QFont markerFont()
{
    return QFont(QStringLiteral("Helvetica"), 11);
}

void setText(myPlotMarker* marker, const QString& text, const QFont& font)
{
    QwtText label(text);
    label.setFont(font);
    marker->setLabel(label);
}

// Decimals of a regression coefficient: at least 2, and enough to show its first
// significant digit. Bounded so that a vanishing coefficient cannot ask for more
// digits than a double holds.
int coefficientDecimals(double v)
{
    const double p = std::ceil(-std::log10(std::fabs(v)));
    if (!std::isfinite(p))
        return 2;
    return int(qBound(2.0, p, 17.0));
}

// A figure that cannot be computed (the correlation of a flat stretch, an integral
// over a sample without a value) reads as the meters show a missing value; the
// figures beside it that could be computed are shown as usual.
QString figure(double v, int decimals)
{
    return std::isfinite(v) ? Common::myToString(v, 'f', decimals) : QStringLiteral("\u2014");
}

} // namespace

void Plot::setAnotationText(myPlotMarker* marker, const QString& text, int type)
{
    if (marker)
        setText(marker, text, type == MARKER_ANNOTATE ? annotationFont() : markerFont());
}

void Plot::setMarkerText(myPlotMarker* text)
{
    if (!text || !data)
        return;
    QString out;
    const myPlotMarker* partner = text->connectTo;
    const Sensor* s = data->getSens(text->iSens);
    const double x = partner ? partner->xValue() : text->xValue();
    const double y = partner ? partner->yValue() : text->yValue();
    if (type == GRAPH_BAR) {
        out.clear();
    } else if (type == GRAPH_FFT) {
        out = tr("Frequency = %1 %2").arg(QString::number(x, 'f', 1), tr("Hz"));
    } else if (data->isXYPlot()) {
        const Sensor* xs = data->getSens(data->getXYIndex());
        out = tr("%1 = %2 %3\n%4 = %5 %6")
                  .arg(xs ? xs->name : QString(), xs ? xs->valueToString(x) : QString(),
                       xs ? xs->unitName : QString(), s ? s->name : QString(),
                       s ? s->valueToString(y) : QString(), s ? s->unitName : QString());
    } else {
        out = tr("%1 = %2 %3\n%4 = %5 %6")
                  .arg(s ? s->name : QString(), s ? s->valueToString(y) : QString(),
                       s ? s->unitName : QString(), myTimeScale->getTimeOrSample(),
                       myTimeScale->getTimeString(x), myTimeScale->getUnitName());
        if (curveMarker.size() == 2) {
            const myPlotMarker* m0 = curveMarker.at(0);
            const myPlotMarker* m1 = curveMarker.at(1);
            const QString status = QStringLiteral("%1 = %2 %3;  dY = %4 %5")
                                       .arg(myTimeScale->getDeltaName(),
                                            myTimeScale->getTimeString(std::fabs(m1->xValue() - m0->xValue())),
                                            myTimeScale->getUnitName(),
                                            s ? s->valueToString(std::fabs(m1->yValue() - m0->yValue())) : QString(),
                                            s ? s->unitName : QString());
            emit twoMarkersUpdated(status);
        }
    }
    setText(text, out, markerFont());
}

void Plot::setDerivText()
{
    if (!slope || !slope->connectTo || !data)
        return;
    const Sensor* s = data->getSens(slope->iSens);
    // On an XY graph the slope is per unit of the x sensor.
    const Sensor* xs = data->isXYPlot() ? data->getSens(data->getXYIndex()) : nullptr;
    const QString per = data->isXYPlot() ? (xs ? xs->unitName : QString()) : tr("s");
    setText(slope->connectTo,
            tr("slope = %1 %2/%3").arg(figure(slope->slope, 1), s ? s->unitName : QString(), per),
            markerFont());
}

void Plot::setIntegralText(myPlotMarker* integral)
{
    if (!integral || !integral->connectTo || !data)
        return;
    const Sensor* s = data->getSens(integral->iSens);
    setText(integral->connectTo,
            tr("Integral = %1 %2*%3")
                .arg(std::isfinite(integral->integral) ? QString::number(integral->integral, 'g', 6)
                                                        : figure(integral->integral, 0),
                     s ? s->unitName : QString(), tr("s")),
            markerFont());
}

void Plot::setRegressionText(myPlotMarker* regression, double a, double b, double c, double r)
{
    if (!regression || !regression->connectTo || !data)
        return;
    // Coefficients per unit of the time axis: a minute axis shows the slope per minute.
    double d = myTimeScale->getdT();
    if (d == 0)
        d = 1;
    qDebug() << "time scale unit=" << d;
    const double bigA = a * d * d;
    double bigB = b * d;

    QString symbol;
    if (data->isXYPlot()) {
        const Sensor* xs = data->getSens(data->getXYIndex());
        symbol = QStringLiteral("[%1]").arg(xs ? xs->name : QString());
    } else {
        symbol = tr("t");
    }
    const QString squared = symbol + QChar(0x00B2);

    QString square;
    if (a != 0) {
        square = QStringLiteral("%1%2 %3 ").arg(figure(bigA, coefficientDecimals(bigA)), squared,
                                                bigB >= 0 ? QStringLiteral("+") : QStringLiteral("-"));
        bigB = std::fabs(bigB);
    }
    const int pB = bigB == 0 ? 1 : coefficientDecimals(bigB);
    const Sensor* s = data->getSens(regression->iSens);
    const QString text = tr("%1 = %2%3%4 %5 %6\nr = %7")
                             .arg(s ? s->name : QString(), square, figure(bigB, pB), symbol,
                                  c >= 0 ? QStringLiteral("+") : QStringLiteral("-"),
                                  figure(std::fabs(c), 1), figure(r, 2));
    setText(regression->connectTo, text, markerFont());
}

void Plot::setPhotoSpeedText(myPlotMarker* text)
{
    if (!text)
        return;
    // Photogate results keep the decimal point in every language.
    setText(text,
            tr("dt = %1 s\nwidth=%2 m\nSpeed = %3 m/s")
                .arg(QString::number(text->b, 'f', 3), QString::number(text->c, 'f', 2),
                     QString::number(text->a, 'f', 2)),
            markerFont());
}

void Plot::setPhotoAccelText(myPlotMarker* text)
{
    if (!text)
        return;
    setText(text,
            tr("dt = %1 s\ndV=%2 m/s\nAcceleration = %3 m/s^2")
                .arg(QString::number(text->c, 'f', 3), QString::number(text->b, 'f', 2),
                     QString::number(text->a, 'f', 2)),
            markerFont());
}

// ---- Photogates ------------------------------------------------------------------------

void Plot::removePhotoGateTexts()
{
    const QList<myPlotMarker*> all = markers;
    for (myPlotMarker* m : all) {
        if (m->isPhotoGateText)
            removeMarker(m);
    }
}
