/*
 * Keeps two scroll bars on a plot canvas in step with the zoomer's current rectangle. A zoom
 * change runs rescale, which freezes or restores the axis layout, lets the base class apply the
 * rectangle and then calls updateScrollBars to show, hide, fill and place the bars. In the other
 * direction a bar's valueChanged reaches scrollBarMoved, which moves the rectangle and so comes
 * back through rescale. The bars and the corner widget are children of the canvas, so eventFilter
 * watches the canvas both for resizes and for their removal.
 */
#include "scrollzoomer.h"

#include "scrollbar.h"

#include <qwt_plot.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include <QChildEvent>
#include <QEvent>
#include <QResizeEvent>

ScrollZoomer::ScrollZoomer(QWidget* canvas)
    : QwtPlotZoomer(canvas, true)
{
    // Without a canvas both sides stay null, which is why the other methods check them before use.
    if (!canvas)
        return;
    hSide = new ScrollSide;
    vSide = new ScrollSide;
    // Each bar runs along the side opposite to the zoomer's axis of its orientation.
    hSide->placement = xAxis() == QwtPlot::xBottom ? QwtPlot::xTop : QwtPlot::xBottom;
    vSide->placement = yAxis() == QwtPlot::yLeft ? QwtPlot::yRight : QwtPlot::yLeft;
}

ScrollZoomer::~ScrollZoomer()
{
    delete corner;
    if (hSide)
        delete hSide->bar;
    if (vSide)
        delete vSide->bar;
    // The sides go last: deleting a bar removes it from the canvas, and eventFilter reads both
    // sides when it handles that event.
    delete hSide;
    delete vSide;
}

ScrollBar* ScrollZoomer::horizontalScrollBar() const
{
    return hSide ? hSide->bar : nullptr;
}

ScrollBar* ScrollZoomer::verticalScrollBar() const
{
    return vSide ? vSide->bar : nullptr;
}

void ScrollZoomer::setHScrollBarMode(Qt::ScrollBarPolicy policy)
{
    if (hSide && hSide->policy != policy) {
        hSide->policy = policy;
        updateScrollBars();
    }
}

void ScrollZoomer::setVScrollBarMode(Qt::ScrollBarPolicy policy)
{
    if (vSide && vSide->policy != policy) {
        vSide->policy = policy;
        updateScrollBars();
    }
}

void ScrollZoomer::setCornerWidget(QWidget* w)
{
    // Passing the current widget again must return here, or it would be deleted and then used. A
    // widget that is accepted belongs to the zoomer, which deletes it on replacement or
    // destruction.
    if (w == corner || !canvas())
        return;
    delete corner;
    corner = w;
    if (corner && corner->parent() != canvas())
        corner->setParent(canvas());
    updateScrollBars();
}

ScrollBar* ScrollZoomer::scrollBar(Qt::Orientation o)
{
    ScrollSide* s = side(o);
    if (!s)
        return nullptr;
    if (!s->bar) {
        s->bar = new ScrollBar(o, canvas());
        // An explicit hide keeps the bar from appearing together with the canvas; updateSide shows
        // it and reserves its margin in one step.
        s->bar->hide();
        connect(s->bar, qOverload<Qt::Orientation, double, double>(&ScrollBar::valueChanged), this,
                &ScrollZoomer::scrollBarMoved);
    }
    return s->bar;
}

bool ScrollZoomer::needScrollBar(Qt::Orientation o) const
{
    const ScrollSide* s = side(o);
    if (!s)
        return false;
    if (s->policy == Qt::ScrollBarAlwaysOn)
        return true;
    if (s->policy == Qt::ScrollBarAlwaysOff)
        return false;
    // As needed, a bar appears once the zoom leaves out part of the base at either end: base 0 to
    // 10 with zoom 2 to 4 needs one, zoom 0 to 10 does not.
    const QRectF base = zoomBase();
    const QRectF zoom = zoomRect();
    if (o == Qt::Horizontal)
        return base.left() < zoom.left() || base.right() > zoom.right();
    return base.top() < zoom.top() || base.bottom() > zoom.bottom();
}

void ScrollZoomer::updateSide(Qt::Orientation o, int axis, double baseMin, double baseMax, double zoomMin,
                              double zoomMax)
{
    QwtPlot* plt = plot();
    ScrollSide* s = side(o);
    QwtPlotLayout* layout = plt->plotLayout();
    if (needScrollBar(o)) {
        ScrollBar* bar = scrollBar(o);
        bar->setPalette(plt->palette());
        const QwtScaleDiv& div = plt->axisScaleDiv(axis);
        bar->setInverted(div.lowerBound() > div.upperBound());
        // The base goes in before the interval, because moveSlider converts to ticks relative to
        // the base.
        bar->setBase(baseMin, baseMax);
        bar->moveSlider(zoomMin, zoomMax);
        // The margin changes only when visibility changes, so repeated updates do not add it
        // twice. With a 16 pixel bar a margin of 4 becomes 20, and hiding the bar takes it back to
        // 4. Asking relative to the canvas gives the right answer even while the plot itself is
        // not on screen.
        if (!bar->isVisibleTo(canvas())) {
            bar->show();
            layout->setCanvasMargin(layout->canvasMargin(s->placement) + bar->extent(), s->placement);
        }
    } else if (s->bar && s->bar->isVisibleTo(canvas())) {
        s->bar->hide();
        layout->setCanvasMargin(layout->canvasMargin(s->placement) - s->bar->extent(), s->placement);
    }
}

void ScrollZoomer::updateScrollBars()
{
    if (!canvas() || !plot())
        return;
    const QRectF base = zoomBase();
    const QRectF zoom = zoomRect();
    updateSide(Qt::Horizontal, xAxis(), base.left(), base.right(), zoom.left(), zoom.right());
    updateSide(Qt::Vertical, yAxis(), base.top(), base.bottom(), zoom.top(), zoom.bottom());

    // The corner fills the square where both bars meet. A plain widget is created on first need
    // unless setCornerWidget has supplied one.
    if (needScrollBar(Qt::Horizontal) && needScrollBar(Qt::Vertical)) {
        if (!corner) {
            corner = new QWidget(canvas());
            corner->setAutoFillBackground(true);
            corner->setPalette(plot()->palette());
        }
        corner->show();
    } else if (corner) {
        corner->hide();
    }
    // Places the bars in the canvas as it is now; if the new margins make the layout resize the
    // canvas, the resize event places them again.
    layoutScrollBars(canvas()->contentsRect());
    plot()->updateLayout();
}

void ScrollZoomer::layoutScrollBars(const QRect& rect)
{
    ScrollBar* hBar = horizontalScrollBar();
    ScrollBar* vBar = verticalScrollBar();
    const bool hShown = hBar && hBar->isVisibleTo(canvas());
    const bool vShown = vBar && vBar->isVisibleTo(canvas());
    const int hdim = hBar ? hBar->extent() : 0;
    const int vdim = vBar ? vBar->extent() : 0;

    // Each bar gives up the other's thickness so they do not overlap. In a 400 by 300 rectangle at
    // the origin, with 16 pixel bars at the top and right, the horizontal bar is 384 wide at (0,
    // 0), the vertical one 284 high at (384, 16), and the corner sits at (384, 0).
    if (hShown) {
        int x = rect.x();
        const int y = hSide->placement == QwtPlot::xTop ? rect.top() : rect.bottom() - hdim + 1;
        int w = rect.width();
        if (vShown) {
            w -= vdim;
            if (vSide->placement == QwtPlot::yLeft)
                x += vdim;
        }
        hBar->setGeometry(x, y, w, hdim);
    }
    if (vShown) {
        const int x = vSide->placement == QwtPlot::yLeft ? rect.left() : rect.right() - vdim + 1;
        int y = rect.y();
        int h = rect.height();
        if (hShown) {
            h -= hdim;
            if (hSide->placement == QwtPlot::xTop)
                y += hdim;
        }
        vBar->setGeometry(x, y, vdim, h);
    }
    if (hShown && vShown && corner)
        corner->setGeometry(vBar->x(), hBar->y(), vdim, hdim);
}

void ScrollZoomer::rescale()
{
    QwtPlot* plt = plot();
    if (plt) {
        QwtScaleWidget* xScale = plt->axisWidget(xAxis());
        QwtScaleWidget* yScale = plt->axisWidget(yAxis());
        // zoomedIn limits saving and restoring to the steps out of and back to the zoom base.
        // Saving again on a deeper zoom would overwrite the saved alignment with the false values
        // set here.
        if (zoomRectIndex() == 0 && zoomedIn) {
            xScale->setMinBorderDist(0, 0);
            yScale->setMinBorderDist(0, 0);
            for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
                plt->plotLayout()->setAlignCanvasToScale(axis, savedAlignment[axis]);
            zoomedIn = false;
        } else if (zoomRectIndex() != 0 && !zoomedIn) {
            // Scrolling must not make the canvas breathe with the tick labels.
            int start = 0, end = 0;
            xScale->getBorderDistHint(start, end);
            xScale->setMinBorderDist(start, end);
            yScale->getBorderDistHint(start, end);
            yScale->setMinBorderDist(start, end);
            for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
                savedAlignment[axis] = plt->plotLayout()->alignCanvasToScale(axis);
                plt->plotLayout()->setAlignCanvasToScale(axis, false);
            }
            zoomedIn = true;
        }
    }
    // The base class applies the rectangle to the axes first, since updateScrollBars reads the
    // resulting scale division.
    QwtPlotZoomer::rescale();
    updateScrollBars();
}

// The lower end is enough, because moving keeps the size of the zoom rectangle. The update that
// follows sets the bar with its signals blocked, so it does not call back into this slot.
void ScrollZoomer::scrollBarMoved(Qt::Orientation o, double min, double)
{
    if (o == Qt::Horizontal)
        moveTo(QPointF(min, zoomRect().top()));
    else
        moveTo(QPointF(zoomRect().left(), min));
    emit zoomed(zoomRect());
}

bool ScrollZoomer::eventFilter(QObject* object, QEvent* event)
{
    if (object && object == canvas()) {
        switch (event->type()) {
        // Returning false skips the base class's handling but lets the press continue to the
        // canvas.
        case QEvent::MouseButtonPress:
            // The view moves through the bars and the program only.
            return false;
        case QEvent::Resize: {
            const QMargins m = canvas()->contentsMargins();
            QRect rect(QPoint(0, 0), static_cast<QResizeEvent*>(event)->size());
            rect = rect.marginsRemoved(m);
            layoutScrollBars(rect);
            break;
        }
        // Forgets a widget that has left the canvas, so it is neither used nor deleted again. Only
        // addresses are compared, as the child may already be partly destroyed.
        case QEvent::ChildRemoved: {
            const QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child == corner)
                corner = nullptr;
            else if (hSide && child == hSide->bar)
                hSide->bar = nullptr;
            else if (vSide && child == vSide->bar)
                vSide->bar = nullptr;
            break;
        }
        default:
            break;
        }
    }
    return QwtPlotZoomer::eventFilter(object, event);
}
