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
        const bool leftToRight = xMap.p2() > xMap.p1() && xMap.s2() > xMap.s1();
        if (leftToRight && style() == QwtPlotCurve::Lines && to - from + 1 > REDUCE_POINTS_PER_PIXEL * columns) {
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
    // Shared copies (no samples are copied): the loop below reads the arrays directly.
    const QVector<double> xs = data->getX();
    const QVector<double> ys = data->getYNoConv(iData);
    const double* X = xs.constData();
    const double* Y = ys.constData();
    auto yPixel = [&](int i) { return yMap.transform(convert ? sens->convertToAltUnit(Y[i]) : Y[i]); };
    const QPen p = pen();
    // A dashed pen needs its pattern laid along the line: draw the reduced polyline.
    // A solid pen is drawn as the pixel columns it covers, which a thick pen's stroker
    // would otherwise work out vertex by vertex at many times the cost.
    const bool asColumns = p.style() == Qt::SolidLine;
    const double w = qMax(qreal(1.0), p.widthF());
    const double top = canvasRect.top() - w;
    const double bottom = canvasRect.bottom() + w;
    // Column edges are whole pixels; with a whole pen width, so is every bar. Integer
    // rectangles fill the same pixels as floating ones at a fraction of the cost.
    const bool wholeBars = w == std::floor(w);

    QPolygonF points;
    QVector<QRectF> bars;
    QVector<QRect> pixelBars;
    if (asColumns && wholeBars)
        pixelBars.reserve(int(canvasRect.width()) + 2);
    else if (asColumns)
        bars.reserve(int(canvasRect.width()) + 2);
    else
        points.reserve(4 * int(canvasRect.width() + 2) + 8);

    bool havePrev = false;
    double prevColumn = 0, prevLastY = 0;
    int i = from;
    while (i <= to) {
        // Rows without a value (NaN) are passed over: the line joins the samples on
        // either side, as the series does.
        if (std::isnan(Y[i])) {
            ++i;
            continue;
        }
        const double column = std::floor(xMap.transform(X[i]));
        // Samples before the next pixel column's left edge fall in this column.
        const double xEnd = xMap.invTransform(column + 1);
        int first = i, last = i, lo = i, hi = i;
        double vLo = Y[i], vHi = vLo;
        ++i;
        while (i <= to && X[i] < xEnd) {
            const double v = Y[i];
            if (std::isnan(v)) {
                ++i;
                continue;
            }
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
        if (asColumns) {
            double y0 = qMin(yPixel(lo), yPixel(hi));
            double y1 = qMax(yPixel(lo), yPixel(hi));
            const double yFirst = yPixel(first);
            if (havePrev) {
                if (column - prevColumn <= 1) {
                    // The step from the previous column's last sample lands in this one.
                    y0 = qMin(y0, prevLastY);
                    y1 = qMax(y1, prevLastY);
                } else {
                    painter->save();
                    painter->setPen(p);
                    QwtPainter::drawLine(painter, QPointF(prevColumn, prevLastY), QPointF(column, yFirst));
                    painter->restore();
                }
            }
            y0 = qBound(top, std::floor(y0), bottom);
            y1 = qBound(top, std::floor(y1), bottom);
            const double left = column - std::floor(w / 2);
            const double up = y0 - std::floor(w / 2);
            if (wholeBars)
                pixelBars.append(QRect(int(left), int(up), int(w), int(y1 - y0 + w)));
            else
                bars.append(QRectF(left, up, w, y1 - y0 + w));
            havePrev = true;
            prevColumn = column;
            prevLastY = yPixel(last);
        } else {
            int keep[4] = { first, lo, hi, last };
            std::sort(keep, keep + 4);
            int prev = -1;
            for (int k : keep) {
                if (k == prev)
                    continue;
                prev = k;
                points.append(QPointF(xMap.transform(X[k]), yPixel(k)));
            }
        }
    }

    painter->save();
    if (asColumns) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(p.color());
        if (wholeBars)
            painter->drawRects(pixelBars);
        else
            painter->drawRects(bars);
    } else {
        painter->setPen(p);
        painter->setBrush(Qt::NoBrush);
        if (testPaintAttribute(QwtPlotCurve::ClipPolygons)) {
            const QRectF clipRect = canvasRect.adjusted(-w, -w, w, w);
            points = QwtClipper::clipPolygonF(clipRect, points, false);
        }
        QwtPainter::drawPolyline(painter, points);
    }
    painter->restore();
}
