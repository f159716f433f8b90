// The texts of graph markers: x-marker readouts, the slope, integral and regression
// results and the photogate texts, in the chosen language's number format.

#include "plot.h"

#include "common.h"
#include "expdata.h"
#include "sensor.h"
#include "timescale.h"

#include <qwt_text.h>

#include <QDebug>

#include <algorithm>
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

// Whether v shows as zero at the given decimals: it then carries no minus sign.
bool showsAsZero(double v, int decimals)
{
    return std::fabs(v) < 0.5 * std::pow(10.0, -decimals);
}

// Decimals of a slope: one at least, and enough for its first two significant digits
// (0.023 °C/s, 0.50 °C/s, 12.3 °C/s). A slope too small for six decimals reads 0.0.
int slopeDecimals(double v)
{
    const double p = 1 - std::floor(std::log10(std::fabs(v)));
    if (!std::isfinite(p))
        return 1;
    const int decimals = int(qBound(1.0, p, 6.0));
    return showsAsZero(v, decimals) ? 1 : decimals;
}

// A figure that cannot be computed (the correlation of a flat stretch, an integral
// over a sample without a value) reads as the meters show a missing value; the
// figures beside it that could be computed are shown as usual. A figure that rounds
// to zero reads 0.0, never -0.0.
QString figure(double v, int decimals)
{
    if (!std::isfinite(v))
        return QStringLiteral("\u2014");
    return Common::myToString(showsAsZero(v, decimals) ? 0.0 : v, 'f', decimals);
}

// A fit in double precision leaves a term that the data do not have (the square of a
// quadratic fit of a straight line) at about 1e-16 of the fitted values rather than
// at zero. A term that changes the fit by less than this share of its values over
// the fitted stretch is such rounding and counts as zero.
constexpr double FIT_ROUNDING = 1e-9;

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
            tr("slope = %1 %2/%3")
                .arg(figure(slope->slope, slopeDecimals(slope->slope)), s ? s->unitName : QString(), per),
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
    double bigA = a * d * d;
    double bigB = b * d;

    // Terms at the rounding level of the fit count as zero, as in a fit that came out
    // exact: a quadratic fit of a straight line shows the line. Judged over the fitted
    // stretch, in the unit shown; a stretch of no length cannot be judged.
    const double x0 = regression->linX0 / d;
    const double x1 = regression->linX1 / d;
    const double half = std::fabs(x1 - x0) / 2;
    if (half > 0) {
        double size = 0;
        for (const double x : {x0, (x0 + x1) / 2, x1})
            size = std::max(size, std::fabs((bigA * x + bigB) * x + c));
        if (std::fabs(bigA) * half * half <= FIT_ROUNDING * size) {
            a = 0;
            bigA = 0;
        }
        if (std::fabs(bigB) * half <= FIT_ROUNDING * size)
            bigB = 0;
    }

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
                                  c >= 0 || showsAsZero(c, 1) ? QStringLiteral("+") : QStringLiteral("-"),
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
