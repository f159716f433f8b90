#pragma once
// Graph tests: showing a graph offscreen and finding the pixel of a value.

#include "plot.h"
#include "scalemanager.h"

#include <qwt_scale_map.h>

#include <QtTest>

namespace PlotFixture {

// Shows the graph at 760 x 420 and waits until it is on screen. With `settle` the
// graph is also laid out, redrawn and laid out again, so that axes, curves and
// marker texts are all in their final places.
inline bool showPlot(Plot& p, bool settle = true)
{
    p.resize(760, 420);
    p.show();
    if (!QTest::qWaitForWindowExposed(&p))
        return false;
    if (settle) {
        p.Update();
        p.replot();
        QCoreApplication::processEvents();
        p.Update();
    }
    return true;
}

// Canvas position of (x, value v of column col) through the graph's own maps.
inline QPointF pixelOf(Plot& p, int col, double x, double v)
{
    const QwtScaleMap xMap = p.canvasMap(QwtPlot::xBottom);
    QwtScaleMap yMap = p.canvasMap(QwtPlot::yLeft);
    p.scaler->fixScaleY(&yMap, col);
    return QPointF(xMap.transform(x), yMap.transform(v));
}

// The same as a whole pixel: the one the position lies in.
inline QPoint pixelAt(Plot& p, int col, double x, double v)
{
    const QPointF at = pixelOf(p, col, x, v);
    return QPoint(int(at.x()), int(at.y()));
}

} // namespace PlotFixture
