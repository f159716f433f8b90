/*
 * Draws one graph marker by its type: a text box, a balloon with a tail, a tangent, an integral's
 * hatching or a regression curve; the base class then draws its own part on top. Positions are
 * held in data units and mapped at each draw, with the y map first fitted to the marker's sensor.
 * The lines from floating texts to their points are drawn by MarkerLeaders, a separate plot item
 * that calls drawLeader on the markers. A balloon's tail is held as a pixel offset, so the
 * functions that find or move its tip repeat the geometry of drawBalloon.
 */
#include "myplotmarker.h"

#include "expdata.h"
#include "myplotcurve.h"
#include "plot.h"
#include "scalemanager.h"

#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace {

const QColor BoxFill(247, 247, 247);

// Pixel position cut to a whole pixel, kept finite and far from int overflow: a
// deep zoom maps the ends of a long range millions of pixels off the canvas.
double cutPixel(double p)
{
    // NaN and infinity pass through, so callers can still test for them after the cut.
    if (!std::isfinite(p))
        return p;
    // Cuts toward zero: 3.7 becomes 3 and -3.7 becomes -3.
    return std::trunc(qBound(-1e9, p, 1e9));
}

} // namespace

myPlotMarker::myPlotMarker(int iSens, scaleManager* scaler, int type)
    : iSens(iSens)
    , type(type)
    , typeName(Plot::markerName(type, false))
    , scaler(scaler)
{
    setZ(type == MARKER_FLOATING_TEXT || type == MARKER_ANNOTATE ? TEXT_Z : MARKER_Z);
}

myPlotMarker::myPlotMarker(int iSens, int type)
    : myPlotMarker(iSens, nullptr, type)
{
}

myPlotMarker::~myPlotMarker() = default;

void myPlotMarker::setPic(const QPixmap& p)
{
    pic = p;
    bubPic = true;
    // Bytes kept from an earlier setStoredPic would no longer match the new picture.
    storedPic.clear();
}

// Keeps the picture as encoded bytes only. With pic empty, shownPictureSize gives no size, so the
// balloon is drawn without a picture although bubPic is set.
void myPlotMarker::setStoredPic(const QByteArray& bytes, bool jpeg)
{
    pic = QPixmap();
    bubPic = true;
    storedPic = bytes;
    storedPicJpeg = jpeg;
}

void myPlotMarker::lock()
{
    locked = true;
    // Hides the marker as well: both draw and drawLeader return at once while shown is false.
    shown = false;
}

QSize myPlotMarker::shownPictureSize(const QPixmap& picture)
{
    // A picture that did not load keeps no room in the balloon.
    if (picture.isNull() || picture.height() == 0)
        return QSize(0, 0);
    // The longer side becomes BUBBLE_IMAGE and the other follows: 400 by 200 has aspect 2, so the
    // height is half of BUBBLE_IMAGE. A very long, thin picture can be cut to a side of 0, which
    // counts as empty and is not drawn.
    const double aspect = double(picture.width()) / picture.height();
    if (aspect > 1)
        return QSize(BUBBLE_IMAGE, int(BUBBLE_IMAGE / aspect));
    return QSize(int(BUBBLE_IMAGE * aspect), BUBBLE_IMAGE);
}

// ---- Drawing ------------------------------------------------------------------

void myPlotMarker::draw(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                        const QRectF& canvasRect) const
{
    if (!shown)
        return;
    // The map passed in belongs to the axis, so a copy is fitted to this sensor's scale; without
    // that the marker would sit off its curve.
    QwtScaleMap y = yMap;
    if (scaler)
        scaler->fixScaleY(&y, iSens);
    const double x0 = xMap.transform(xValue());
    const double y0 = y.transform(yValue());

    painter->save();
    switch (type) {
    case MARKER_FLOATING_TEXT:
        // Its line to the point is drawn with all the others, under every text.
        drawBox(painter, x0, y0);
        break;
    case MARKER_ANNOTATE:
        if (bubble)
            drawBalloon(painter, x0, y0);
        else
            drawBox(painter, x0, y0);
        break;
    case MARKER_TANGENT:
        drawTangent(painter, xMap, y, canvasRect, x0, y0);
        break;
    case MARKER_INTEGRAL:
        drawIntegral(painter, xMap, y, canvasRect);
        break;
    case MARKER_REGRESSION:
        drawRegression(painter, xMap, y, canvasRect);
        break;
    default:
        break;
    }
    painter->restore();
    // Comes after the box or balloon, which would otherwise cover the label, and takes the fitted
    // map so that both share one position. Types without a case above are drawn by this call
    // alone.
    QwtPlotMarker::draw(painter, xMap, y, canvasRect);
}

// Uses the painter's current pen and leaves the painter's state as it is.
void myPlotMarker::drawLeader(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap) const
{
    if (type != MARKER_FLOATING_TEXT || !shown)
        return;
    QwtScaleMap y = yMap;
    if (scaler)
        scaler->fixScaleY(&y, iSens);
    // A connected marker is asked for its position at each draw, so the line follows it when it
    // moves; otherwise the fixed point is used. Both ends are mapped with this marker's own sensor
    // scale.
    const double tx = connectTo ? connectTo->xValue() : pointToXVal;
    const double ty = connectTo ? connectTo->yValue() : pointToYVal;
    const QPointF from(cutPixel(xMap.transform(xValue())), cutPixel(y.transform(yValue())));
    const QPointF to(cutPixel(xMap.transform(tx)), cutPixel(y.transform(ty)));
    if (std::isfinite(to.x()) && std::isfinite(to.y()) && std::isfinite(from.x()) && std::isfinite(from.y()))
        painter->drawLine(QLineF(from, to));
}

// The rectangle the text would cover if the marker stood at pixel position `at`; empty for other
// marker types and for positions that are not finite.
QRectF myPlotMarker::labelBox(QPointF at) const
{
    const bool text = type == MARKER_FLOATING_TEXT || type == MARKER_ANNOTATE;
    if (!text || !std::isfinite(at.x()) || !std::isfinite(at.y()))
        return QRectF();
    const QSizeF t = label().textSize(QFont());
    if (type == MARKER_ANNOTATE && bubble) {
        double w = t.width() + 2 * BUBBLE_MARGIN;
        const QString content = label().text();
        // An empty label still gets a balloon of some width; drawBalloon uses the same 50.
        if (content.isEmpty() || content == QLatin1String(" "))
            w = 50;
        const double h = t.height() + 2 * BUBBLE_MARGIN;
        const QSize picture = bubPic ? shownPictureSize(pic) : QSize(0, 0);
        w = qMax(w, picture.isEmpty() ? 0.0 : double(picture.width() + 2 * BUBBLE_MARGIN));
        // Only the top moves up for a picture, so the text part stays centred on `at`.
        return QRectF(at.x() - w / 2, at.y() - h / 2 - picture.height(), w, h + picture.height());
    }
    // As drawBox draws it: whole pixels, the outline one pixel beyond the width.
    const double w = t.width() + 6;
    // A text of 40 by 14 at (100, 100) gives a box of 46 by 20 from (77, 90), returned as 47 by
    // 21.
    const double h = t.height() + 6;
    return QRectF(cutPixel(at.x() - w / 2), cutPixel(at.y() - h / 2), int(w) + 1, int(h) + 1);
}

void myPlotMarker::drawBox(QPainter* painter, double x0, double y0) const
{
    const QSizeF t = label().textSize(painter->font());
    const double w = t.width() + 6;
    const double h = t.height() + 6;
    // Converting NaN or infinity to int is undefined, so such a position draws nothing.
    if (!std::isfinite(x0) || !std::isfinite(y0))
        return;
    painter->setBrush(BoxFill);
    painter->drawRect(QRect(int(cutPixel(x0 - w / 2)), int(cutPixel(y0 - h / 2)), int(w), int(h)));
}

// ---- Lines to the texts ------------------------------------------------------------

MarkerLeaders::MarkerLeaders()
{
    setZ(LEADER_Z);
    // The item only draws lines between existing markers, so it must neither show up in the legend
    // nor widen the axes.
    setItemAttribute(Legend, false);
    setItemAttribute(AutoScale, false);
}

void MarkerLeaders::draw(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                         const QRectF& /*canvasRect*/) const
{
    const QwtPlot* graph = plot();
    if (!graph)
        return;
    for (const QwtPlotItem* item : graph->itemList(QwtPlotItem::Rtti_PlotMarker)) {
        // Other kinds of plot markers fail the cast and are skipped.
        const auto* m = dynamic_cast<const myPlotMarker*>(item);
        if (m && m->isVisible())
            m->drawLeader(painter, xMap, yMap);
    }
}

// Traces the outline clockwise from the top left. The side crossed by the line from the centre to
// the tip makes a detour through the tip, which forms the tail; a tip inside the balloon crosses
// no side and gives no tail.
void myPlotMarker::drawBalloon(QPainter* painter, double x0, double y0) const
{
    if (!std::isfinite(x0) || !std::isfinite(y0))
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QSizeF t = label().textSize(painter->font());
    const QString text = label().text();
    double w = t.width() + 2 * BUBBLE_MARGIN;
    if (text.isEmpty() || text == QLatin1String(" "))
        w = 50;
    double h = t.height() + 2 * BUBBLE_MARGIN;
    double top = y0 - h / 2;
    const double bottom = y0 + h / 2;
    double yc = y0;
    const double xc = x0;

    QSize picSize(0, 0);
    if (bubPic) {
        picSize = shownPictureSize(pic);
        w = qMax(w, double(picSize.width() + 2 * BUBBLE_MARGIN));
        // The picture's room is added above, so the bottom edge, from which the tip is measured,
        // stays put. With y0 at 100, a height of 40 and a picture 60 high, the top goes from 80 to
        // 20, the bottom stays at 120 and yc becomes 70.
        h += picSize.height();
        top -= picSize.height();
        yc = (top + bottom) / 2;
    }
    const double left = x0 - w / 2;
    const double right = x0 + w / 2;
    // The tail's base takes the middle quarter of a side: 20 pixels of a width of 80. isInTriangle
    // relies on the same share.
    const double midL = xc - w / 8, midR = xc + w / 8;
    const double midT = yc - h / 8, midB = yc + h / 8;
    // Offsets are subtracted, so positive ones move the tip left and up.
    const QPointF tip(x0 - xOffset, bottom - yOffset);
    const QLineF toTip(QPointF(xc, yc), tip);
    const double m = BUBBLE_MARGIN;

    QPainterPath path(QPointF(left + m, top));
    if (intersect(toTip, QLineF(left, top, right, top))) {
        path.lineTo(midL, top);
        path.lineTo(tip);
        path.lineTo(midR, top);
    }
    path.lineTo(right - m, top);
    path.quadTo(QPointF(right, top), QPointF(right, top + m));
    if (intersect(toTip, QLineF(right, top, right, bottom))) {
        path.lineTo(right, midT);
        path.lineTo(tip);
        path.lineTo(right, midB);
    }
    path.lineTo(right, bottom - m);
    path.quadTo(QPointF(right, bottom), QPointF(right - m, bottom));
    if (intersect(toTip, QLineF(left, bottom, right, bottom))) {
        path.lineTo(midR, bottom);
        path.lineTo(tip);
        path.lineTo(midL, bottom);
    }
    path.lineTo(left + m, bottom);
    path.quadTo(QPointF(left, bottom), QPointF(left, bottom - m));
    if (intersect(toTip, QLineF(left, top, left, bottom))) {
        path.lineTo(left, midB);
        path.lineTo(tip);
        path.lineTo(left, midT);
    }
    path.lineTo(left, top + m);
    path.quadTo(QPointF(left, top), QPointF(left + m, top));

    QPen pen(Qt::black, 2);
    // A cosmetic pen keeps its width when the painter is scaled.
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(BoxFill);
    painter->drawPath(path);

    if (bubPic && !picSize.isEmpty()) {
        // Fills the room added above the text. The picture is scaled to the target size first, so
        // the source rectangle covers all of it.
        const QRectF target(x0 - picSize.width() / 2.0, top + m, picSize.width(), picSize.height());
        painter->drawPixmap(target, pic.scaled(picSize, Qt::IgnoreAspectRatio, Qt::FastTransformation),
                            QRectF(0, 0, picSize.width(), picSize.height()));
    }
}

void myPlotMarker::drawTangent(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                               const QRectF& canvasRect, double x0, double y0) const
{
    // A point one x unit back along the slope gives the direction in pixels; the slope alone would
    // not, as the two axes have different scales.
    const double x1 = xMap.transform(xValue() - 1);
    const double y1 = yMap.transform(yValue() - slope);
    const double dx = x1 - x0, dy = y1 - y0;
    const double len = std::hypot(dx, dy);
    // Written as a negation so that a NaN length is caught too.
    if (!(len > 0) || !std::isfinite(len) || !std::isfinite(x0) || !std::isfinite(y0))
        return;
    // Scales the step to a twentieth of the canvas width on each side of the point: on a canvas
    // 800 wide, 40 pixels each way.
    const double f = (canvasRect.width() / 20) / len;
    painter->setPen(QPen(Qt::black, 3));
    painter->drawLine(QLine(int(cutPixel(x0 - f * dx)), int(cutPixel(y0 - f * dy)), int(cutPixel(x0 + f * dx)),
                            int(cutPixel(y0 + f * dy))));
}

void myPlotMarker::drawIntegral(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                const QRectF& canvasRect) const
{
    const auto* graph = dynamic_cast<const Plot*>(plot());
    const ExpData* data = graph ? graph->getData() : nullptr;
    // Without a curve there is no column to read, and outside a Plot there is no data.
    if (!curve || !data)
        return;
    const int col = curve->getIData();
    double px0 = cutPixel(xMap.transform(qMin(linX0, linX1)));
    const double px1 = cutPixel(xMap.transform(qMax(linX0, linX1)));
    const double py0 = cutPixel(yMap.transform(0));
    if (!std::isfinite(px0) || !std::isfinite(px1) || !std::isfinite(py0))
        return;
    // Only the columns on the canvas are drawn, keeping the five-pixel rhythm that
    // starts at the area's left end.
    const double left = std::floor(canvasRect.left()) - 1;
    if (px0 < left)
        px0 += std::ceil((left - px0) / 5) * 5;
    const double last = qMin(px1, std::ceil(canvasRect.right()) + 1);
    QVector<QLineF> lines;
    for (double i = px0; i <= last; i += 5) {
        const double yv = data->interpolateY(col, xMap.invTransform(i));
        // Each line runs from the zero level to the curve, so negative values hang below it.
        lines << QLineF(i, py0, i, yMap.transform(yv));
    }
    painter->setPen(QPen(curve->pen().color(), 1));
    painter->drawLines(lines);
}

void myPlotMarker::drawRegression(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                                  const QRectF& canvasRect) const
{
    // An XY regression may keep its ends in either order.
    const double xa = qMin(linX0, linX1), xb = qMax(linX0, linX1);
    if (!std::isfinite(xa) || !std::isfinite(xb))
        return;
    // With a at 0 this is a straight line.
    auto value = [this](double x) { return a * x * x + b * x + c; };
    QPen pen(Qt::black, 2);
    painter->setPen(pen);
    const double px0 = cutPixel(xMap.transform(xa));
    const double px1 = cutPixel(xMap.transform(xb));
    // About one point per pixel: ends at pixels 100 and 300 divide the range into 201 steps.
    const double step = (xb - xa) / (px1 - px0 + 1);
    // Equal ends or an unusable step leave a single point, and the divisions by `step` below are
    // not reached.
    if (xa == xb || !(step > 0) || !std::isfinite(step)) {
        painter->drawPoint(QPointF(xMap.transform(xa), yMap.transform(value(xa))));
        return;
    }
    // Points from xa in steps of `step`, only those over the canvas (one beyond each
    // edge so the line leaves it where it should).
    const double lo = xMap.invTransform(canvasRect.left());
    const double hi = xMap.invTransform(canvasRect.right());
    const double visLo = qMin(lo, hi), visHi = qMax(lo, hi);
    const double nAll = std::floor((xb - xa) / step);
    // With xa 0, a step of 0.5 and 10 to 20 visible, k runs from 19 to 41, held within 0 and nAll.
    // A range wholly off the canvas gives kFrom above kTo.
    const double kFrom = qMax(0.0, std::floor((visLo - xa) / step) - 1);
    const double kTo = qMin(nAll, std::ceil((visHi - xa) / step) + 1);
    if (kFrom > kTo)
        return;
    QPolygonF line;
    for (double k = kFrom; k <= kTo; ++k) {
        const double x = xa + k * step;
        line << QPointF(xMap.transform(x), yMap.transform(value(x)));
    }
    painter->drawPolyline(line);
}

// ---- Balloon geometry ------------------------------------------------------------

bool myPlotMarker::graphMaps(QwtScaleMap* xMap, QwtScaleMap* yMap) const
{
    const QwtPlot* graph = plot();
    if (!graph)
        return false;
    *xMap = graph->canvasMap(QwtPlot::xBottom);
    *yMap = graph->canvasMap(QwtPlot::yLeft);
    if (scaler)
        scaler->fixScaleY(yMap, iSens);
    return true;
}

// Works out where the tail ends on the canvas and returns the distance from `point` in pixels. A
// marker on no graph reports its tip at (0, 0).
double myPlotMarker::distToBubbleTip(QPointF point, QPointF* tip) const
{
    QwtScaleMap xMap, yMap;
    QPointF t(0, 0);
    if (graphMaps(&xMap, &yMap)) {
        const double x0 = xMap.transform(xValue());
        const double y0 = yMap.transform(yValue());
        const QSizeF size = label().textSize(plot()->canvas()->font());
        // The tip hangs from the balloon's bottom edge, so a picture, which only adds room above,
        // needs no share here. A text 24 high at y0 100 puts the bottom at 120; a yOffset of -30
        // then puts the tip at 150.
        t = QPointF(x0 - xOffset, y0 + (size.height() + 16) / 2 - yOffset);
    }
    qDebug() << "point" << point << "lastTip" << t;
    if (tip)
        *tip = t;
    return std::hypot(point.x() - t.x(), point.y() - t.y());
}

void myPlotMarker::fixBalloonOffset(QPointF newTip)
{
    QPointF tip;
    distToBubbleTip(newTip, &tip);
    qDebug() << "old=" << tip << "new=" << newTip;
    // As the tip is x0 - xOffset, moving it left raises the offset: with x0 at 200 and an offset
    // of 10 the tip is at 190, and moving it to 150 makes the offset 50. The balloon itself stays
    // where it is.
    xOffset = int(xOffset + (tip.x() - newTip.x()));
    yOffset = int(yOffset + (tip.y() - newTip.y()));
}

// Whether two segments cross. Parallel segments and ones without length give false, and so does
// merely touching at an end point.
bool myPlotMarker::intersect(const QLineF& a, const QLineF& b)
{
    const QPointF e = a.p2() - a.p1();
    const QPointF f = b.p2() - b.p1();
    const QPointF p(-e.y(), e.x());
    const QPointF q(-f.y(), f.x());
    const double fp = f.x() * p.x() + f.y() * p.y();
    const double eq = e.x() * q.x() + e.y() * q.y();
    if (fp == 0 || eq == 0)
        return false;
    const QPointF ab = a.p1() - b.p1();
    // h is how far along b the crossing lies, g how far along a, both as fractions. For
    // (0,0)-(4,4) and (0,2)-(4,2) both are 0.5, so the segments cross at (2, 2).
    const double h = (ab.x() * p.x() + ab.y() * p.y()) / fp;
    const QPointF ba = b.p1() - a.p1();
    const double g = (ba.x() * q.x() + ba.y() * q.y()) / eq;
    return h > 0 && h < 1 && g > 0 && g < 1;
}

// Whether `point` lies in the tail: the triangle from the tip to the middle quarter of the side
// that faces it.
bool myPlotMarker::isInTriangle(QRectF rect, QPointF tip, QPointF point)
{
    const QLineF toCentre(tip, rect.center());
    const float l = float(rect.left()), r = float(rect.right());
    const float t = float(rect.top()), b = float(rect.bottom());
    const float w = float(rect.width()), h = float(rect.height());
    QPointF e1, e2;
    if (intersect(toCentre, QLineF(rect.bottomLeft(), rect.bottomRight()))) {
        // For a side 80 long the base runs from 30 to 50, as drawBalloon draws it.
        e1 = QPointF(l + 3 * w / 8, b);
        e2 = QPointF(r - 3 * w / 8, b);
    } else if (intersect(toCentre, QLineF(rect.topLeft(), rect.topRight()))) {
        e1 = QPointF(l + 3 * w / 8, t);
        e2 = QPointF(r - 3 * w / 8, t);
    } else if (intersect(toCentre, QLineF(rect.topLeft(), rect.bottomLeft()))) {
        e1 = QPointF(l, t + 3 * h / 8);
        e2 = QPointF(l, b - 3 * h / 8);
    } else if (intersect(toCentre, QLineF(rect.topRight(), rect.bottomRight()))) {
        e1 = QPointF(r, t + 3 * h / 8);
        e2 = QPointF(r, b - 3 * h / 8);
    } else {
        // No side is crossed, for instance with the tip inside the rectangle, so there is no tail
        // to hit.
        return false;
    }
    const QPolygonF triangle({tip, e1, e2, tip});
    return triangle.containsPoint(point, Qt::WindingFill);
}
