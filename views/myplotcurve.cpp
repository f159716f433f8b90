#include "myplotcurve.h"

#include "expdata.h"
#include "scalemanager.h"
#include "sensor.h"

#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_scale_map.h>

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

myPlotCurve::myPlotCurve(int iData, ExpData* data, scaleManager* scaler)
    : QwtPlotCurve(QString())
    , data(data)
    , scaler(scaler)
    , iData(iData)
{
    // Symbols: skip points that land on a pixel already drawn (exact at pixel level).
    setPaintAttribute(QwtPlotCurve::FilterPoints, true);
}

myPlotCurve::~myPlotCurve()
{
    // QwtPlotCurve deletes its series; the series is the experiment.
    swapData(nullptr);
}

int myPlotCurve::rotateMode()
{
    setMode((mode + 1) % 3);
    return mode;
}

void myPlotCurve::setMode(int m)
{
    if (m == CURVE_LINE || m == CURVE_SYMBOL || m == CURVE_HIDDEN)
        mode = m;
    setVisible(mode != CURVE_HIDDEN);
}

void myPlotCurve::hide()
{
    mode = CURVE_HIDDEN;
    setVisible(false);
}

void myPlotCurve::show()
{
    mode = CURVE_LINE;
    setVisible(true);
}

void myPlotCurve::setColor(const QColor& c)
{
    color = c;
    userColorSet = true;
}

QRectF myPlotCurve::boundingRect() const
{
    if (!data)
        return QRectF();
    data->setSensorToDraw(iData);
    return data->boundingRect();
}

void myPlotCurve::visibleRange(const QwtScaleMap& xMap, int* from, int* to) const
{
    const double lo = qMin(xMap.s1(), xMap.s2());
    const double hi = qMax(xMap.s1(), xMap.s2());
    // Sample times only grow, so the edges are found by bisection.
    auto firstAtOrAfter = [this](int a, int b, double v) {
        while (a < b) {
            const int m = a + (b - a) / 2;
            if (data->getXAt(m) < v)
                a = m + 1;
            else
                b = m;
        }
        return a;
    };
    const int a = firstAtOrAfter(*from, *to + 1, lo);
    int b = firstAtOrAfter(a, *to + 1, hi); // first sample beyond the right edge (or at it)
    *from = qMax(*from, a - 1);
    *to = qMin(*to, b);
}

void myPlotCurve::drawSeries(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                             const QRectF& canvasRect, int from, int to) const
{
    if (!data)
        return;
    data->setSensorToDraw(iData);

    // Each column is drawn against its own sensor's scale.
    QwtScaleMap y = yMap;
    if (scaler)
        scaler->fixScaleY(&y, iData);

    int n = qMin(data->getYSize(iData), data->getXSize());
    const bool xy = data->isXYPlot();
    if (xy)
        n = qMin(n, data->getYSize(data->getXYIndex()));
    if (n <= 0)
        return;
    if (to < 0 || to >= n)
        to = n - 1;
    // Filler samples in front of a column that started later carry no value.
    from = qMax(from, data->getLeftPad(iData));
    if (from > to)
        return;

    if (!xy) {
        visibleRange(xMap, &from, &to);
        if (from > to)
            return;
        const int columns = qMax(1, int(std::ceil(canvasRect.width())));
        if (style() == QwtPlotCurve::Lines && to - from + 1 > REDUCE_POINTS_PER_PIXEL * columns) {
            drawReducedLines(painter, xMap, y, canvasRect, from, to);
            return;
        }
    }
    QwtPlotCurve::drawSeries(painter, xMap, y, canvasRect, from, to);
}

void myPlotCurve::drawReducedLines(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                   const QRectF& canvasRect, int from, int to) const
{
    const Sensor* sens = data->getSens(iData);
    const bool convert = sens && sens->needAltUnit();
    auto value = [&](int i) {
        const double v = data->getYNoConvAt(iData, i);
        return convert ? sens->convertToAltUnit(v) : v;
    };

    QPolygonF points;
    points.reserve(4 * int(canvasRect.width() + 2) + 8);

    int i = from;
    while (i <= to) {
        const double column = std::floor(xMap.transform(data->getXAt(i)));
        int first = i, last = i, lo = i, hi = i;
        double vLo = data->getYNoConvAt(iData, i), vHi = vLo;
        ++i;
        while (i <= to && std::floor(xMap.transform(data->getXAt(i))) == column) {
            const double v = data->getYNoConvAt(iData, i);
            if (v < vLo) {
                vLo = v;
                lo = i;
            } else if (v > vHi) {
                vHi = v;
                hi = i;
            }
            last = i;
            ++i;
        }
        int keep[4] = { first, lo, hi, last };
        std::sort(keep, keep + 4);
        int prev = -1;
        for (int k : keep) {
            if (k == prev)
                continue;
            prev = k;
            points.append(QPointF(xMap.transform(data->getXAt(k)), yMap.transform(value(k))));
        }
    }

    painter->save();
    painter->setPen(pen());
    painter->setBrush(Qt::NoBrush);
    if (testPaintAttribute(QwtPlotCurve::ClipPolygons)) {
        const qreal pw = qMax(qreal(1.0), pen().widthF());
        const QRectF clipRect = canvasRect.adjusted(-pw, -pw, pw, pw);
        points = QwtClipper::clipPolygonF(clipRect, points, false);
    }
    QwtPainter::drawPolyline(painter, points);
    painter->restore();
}
