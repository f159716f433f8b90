// The graph's marker list: kind names, x-markers kept in a pair on one curve, floating
// texts beside their partners, locking and removing, installing the markers of an
// experiment file.

#include "plot.h"

#include "common.h"
#include "expdata.h"
#include "scalemanager.h"
#include "sensor.h"

#include <qwt_symbol.h>
#include <qwt_text.h>

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

namespace {

const char* englishMarkerName(int type)
{
    switch (type) {
    case MARKER_ANNOTATE:
        return QT_TRANSLATE_NOOP("Plot", "annotation");
    case MARKER_X:
        return QT_TRANSLATE_NOOP("Plot", "marker");
    case MARKER_REGRESSION:
        return QT_TRANSLATE_NOOP("Plot", "regression");
    case MARKER_FLOATING_TEXT:
        return QT_TRANSLATE_NOOP("Plot", "floating text");
    case MARKER_INTEGRAL:
        return QT_TRANSLATE_NOOP("Plot", "integral");
    default:
        return "";
    }
}

} // namespace

QString Plot::markerName(int type, bool translate)
{
    const char* name = englishMarkerName(type);
    if (!*name)
        return QString();
    return translate ? QCoreApplication::translate("Plot", name) : QString::fromLatin1(name);
}

QString Plot::markerNameComp(int type)
{
    if (!Common::isAzeri())
        return markerName(type, true);
    switch (type) {
    case MARKER_ANNOTATE:
        return QCoreApplication::translate("Plot", "annotation_c");
    case MARKER_X:
        return QCoreApplication::translate("Plot", "marker_c");
    case MARKER_REGRESSION:
    case MARKER_FLOATING_TEXT:
    case MARKER_INTEGRAL:
        return markerName(type, true);
    default:
        return QString();
    }
}

int Plot::markerIndex(const QString& name, bool translate)
{
    for (int kind = MARKER_ANNOTATE; kind <= MARKER_INTEGRAL; ++kind) {
        if (markerName(kind, translate) == name)
            return kind;
    }
    return -1;
}

void Plot::installMarker(myPlotMarker* marker)
{
    markers.append(marker);
    marker->setScaler(scaler);
    marker->attach(this);
}

void Plot::reindexMarkers()
{
    for (myPlotMarker* m : qAsConst(markers)) {
        if (m->regression && !markers.contains(m->regression))
            m->regression = nullptr;
        m->iReg = m->regression ? markers.indexOf(m->regression) : -1;
    }
}

void Plot::setMarkerSymbol(myPlotMarker* marker)
{
    marker->setSymbol(new QwtSymbol(QwtSymbol::XCross, QBrush(Qt::black), QPen(Qt::black, 3), QSize(20, 20)));
}

// ---- x-markers ----------------------------------------------------------------------

void Plot::newMarker(int iSens, int iReg, double xVal, double yVal)
{
    if (curveMarker.size() >= 2 || !data)
        return;
    data->setNeedSave(true);

    auto* marker = new myPlotMarker(iSens, scaler, MARKER_X);
    if (iReg >= 0 && iReg < markers.size() && markers.at(iReg)->type == MARKER_REGRESSION)
        marker->regression = markers.at(iReg);
    marker->iReg = marker->regression ? iReg : -1;
    marker->setValue(xVal, yVal);
    setMarkerSymbol(marker);
    marker->attach(this);
    markers.append(marker);
    curveMarker.append(marker);

    auto* text = new myPlotMarker(iSens, scaler, MARKER_FLOATING_TEXT);
    text->connectTo = marker;
    marker->connectTo = text;
    setMarkerText(text);

    // The middle of the x range the axis shows: on the FFT view and in XY mode the
    // time range (shownXMin, shownXMax) is not what is shown.
    const QwtInterval shown = axisInterval(xBottom);
    text->xOffset = xVal > (shown.minValue() + shown.maxValue()) / 2 ? -50 : 50;
    const double yMid = (scaler->getScaleMin(iSens) + scaler->getScaleMax(iSens)) / 2;
    text->yOffset = (type == GRAPH_FFT || yVal > yMid) ? 50 : -50;
    setFloatingMarkerPosition(text);
    text->attach(this);
    markers.append(text);

    skip2ndMarker(markers.indexOf(marker));
    replot();
}

void Plot::skip2ndMarker(int iMark)
{
    if (type == GRAPH_FFT || iMark < 0 || iMark >= markers.size() || curveMarker.size() != 2)
        return;
    myPlotMarker* mark = markers.at(iMark);
    myPlotMarker* other = curveMarker.at(0) == mark ? curveMarker.at(1) : curveMarker.at(0);
    if (other == mark)
        return;
    myPlotMarker* reg = mark->regression;
    if (other->iSens == mark->iSens && other->regression == reg)
        return;

    double x = other->xValue();
    double y = 0;
    if (!reg) {
        y = data ? data->interpolateY(mark->iSens, x) : 0;
    } else {
        x = qBound(qMin(reg->linX0, reg->linX1), x, qMax(reg->linX0, reg->linX1));
        y = reg->a * x * x + reg->b * x + reg->c;
    }
    other->setValue(x, y);
    other->iSens = mark->iSens;
    other->regression = reg;
    other->iReg = reg ? markers.indexOf(reg) : -1;
    if (myPlotMarker* text = other->connectTo) {
        text->iSens = mark->iSens;
        setMarkerText(text);
        setFloatingMarkerPosition(text);
    }
}

// ---- Floating texts -------------------------------------------------------------------

void Plot::setFloatingMarkerPosition(myPlotMarker* text)
{
    placeFloatingText(text, false, true);
}

void Plot::setFloatingMarkerPosition(myPlotMarker* text, bool /*anchored*/)
{
    // The photogate texts are made when the graph binds its data, often before its axes
    // have their final ranges: they keep the places they are given.
    placeFloatingText(text, true, false);
}

void Plot::placeFloatingText(myPlotMarker* text, bool anchored, bool keepClear)
{
    if (!text || (!anchored && !text->connectTo))
        return;
    const double baseX = anchored ? text->pointToXVal : text->connectTo->xValue();
    const double baseY = anchored ? text->pointToYVal : text->connectTo->yValue();
    const QwtScaleMap xMap = canvasMap(xBottom);
    QwtScaleMap yMap = canvasMap(yLeft);
    scaler->fixScaleY(&yMap, text->iSens);

    // Before the graph is laid out its maps have no pixels to offset by.
    if (xMap.pDist() == 0 || yMap.pDist() == 0) {
        text->setValue(baseX, baseY);
        text->setShown(true);
        return;
    }
    const double px = std::trunc(xMap.transform(baseX));
    const double py = std::trunc(yMap.transform(baseY));
    if (!anchored && text->connectTo->type == MARKER_TANGENT) {
        // The slope text flips to the other side of its point rather than leave the canvas.
        const double top = qMin(yMap.p1(), yMap.p2());
        const double bottom = qMax(yMap.p1(), yMap.p2());
        qDebug() << "p1,p2" << yMap.p1() << yMap.p2() << "py=" << py << "yOff" << text->yOffset;
        if (py + text->yOffset <= top || py + text->yOffset >= bottom)
            text->yOffset = -text->yOffset;
    }
    if (keepClear)
        keepTextClear(text, px, py);
    text->setValue(xMap.invTransform(px + text->xOffset), yMap.invTransform(py + text->yOffset));
    text->setShown(true);
}

namespace {

// Pixels kept between a text and the canvas edge or another text.
constexpr double TextGap = 2;

} // namespace

void Plot::keepTextClear(myPlotMarker* text, double px, double py)
{
    if (!std::isfinite(px) || !std::isfinite(py) || std::fabs(px) > 1e6 || std::fabs(py) > 1e6)
        return;
    auto boxAt = [&](int dx, int dy) { return text->labelBox(QPointF(px + dx, py + dy)); };
    if (boxAt(0, 0).isEmpty())
        return;
    const QRectF area = QRectF(canvas()->contentsRect()).adjusted(TextGap, TextGap, -TextGap, -TextGap);

    // The other texts as they stand now, each with a margin.
    QVector<QRectF> others;
    const QwtScaleMap xMap = canvasMap(xBottom);
    for (const myPlotMarker* m : qAsConst(markers)) {
        if (m == text || !m->isShown() || !m->isVisible() || m->label().isEmpty())
            continue;
        QwtScaleMap yMap = canvasMap(yLeft);
        scaler->fixScaleY(&yMap, m->iSens);
        const QRectF box = m->labelBox(QPointF(xMap.transform(m->xValue()), yMap.transform(m->yValue())));
        if (!box.isEmpty())
            others << box.adjusted(-TextGap, -TextGap, TextGap, TextGap);
    }

    // Onto the canvas sideways, on the side of the point it has where it can.
    auto fitX = [&](int dx) {
        const QRectF r = boxAt(dx, 0);
        if (r.left() < area.left())
            return dx + int(std::ceil(area.left() - r.left()));
        if (r.right() > area.right())
            return dx - int(std::ceil(r.right() - area.right()));
        return dx;
    };
    // Onto the canvas upwards or downwards: to the other side of the point when that
    // keeps it there, else moved just inside.
    auto within = [&](int dy) {
        const QRectF r = boxAt(0, dy);
        return r.top() >= area.top() && r.bottom() <= area.bottom();
    };
    auto fitY = [&](int dy) {
        if (within(dy))
            return dy;
        if (within(-dy))
            return -dy;
        const QRectF r = boxAt(0, dy);
        if (r.top() < area.top())
            return dy + int(std::ceil(area.top() - r.top()));
        return dy - int(std::ceil(r.bottom() - area.bottom()));
    };
    // Stacked past the texts in its way, upwards (dir < 0) or downwards, while it stays
    // on the canvas.
    auto stack = [&](int dx, int dy, int dir, int* placed) {
        for (int n = 0; n <= others.size(); ++n) {
            const QRectF r = boxAt(dx, dy);
            if (r.top() < area.top() || r.bottom() > area.bottom())
                return false;
            const QRectF* hit = nullptr;
            for (const QRectF& o : qAsConst(others)) {
                if (o.intersects(r)) {
                    hit = &o;
                    break;
                }
            }
            if (!hit) {
                *placed = dy;
                return true;
            }
            dy += dir < 0 ? int(std::floor(hit->top() - r.bottom())) - 1 : int(std::ceil(hit->bottom() - r.top())) + 1;
        }
        return false;
    };

    const int dx = fitX(text->xOffset);
    const int dy = fitY(text->yOffset);
    const int away = dy < 0 ? -1 : 1;
    for (int sideways : {dx, fitX(-text->xOffset)}) {
        for (int dir : {away, -away}) {
            int placed = 0;
            if (stack(sideways, dy, dir, &placed)) {
                text->xOffset = sideways;
                text->yOffset = placed;
                return;
            }
        }
    }
    // No free place: on the canvas at least.
    text->xOffset = dx;
    text->yOffset = dy;
}

// ---- Locking and removing -------------------------------------------------------------

void Plot::lockMarker(myPlotMarker* marker, bool needConfirm)
{
    if (marker && marker->type == MARKER_FLOATING_TEXT)
        marker = marker->connectTo;
    if (!marker || marker->isLocked() || marker->type != MARKER_X)
        return;
    if (needConfirm) {
        const QString name = markerNameComp(MARKER_X);
        if (!askYesNo(this, tr("Lock %1").arg(name), tr("Do you want to lock this %1?").arg(name)))
            return;
    }
    marker->lock();
    curveMarker.removeAll(marker);
    replot();
}

void Plot::verifyAndRemoveMarker(int mark)
{
    if (mark < 0 || mark >= markers.size())
        return;
    myPlotMarker* marker = markers.at(mark);
    // A text stands for its partner; a photogate text has none and goes alone.
    if (marker->type == MARKER_FLOATING_TEXT && marker->connectTo)
        marker = marker->connectTo;
    if (marker->type == MARKER_TANGENT)
        return;
    const QString name = markerNameComp(marker->type);
    if (askYesNo(this, tr("Delete %1").arg(name), tr("Do you want to remove this %1?").arg(name)))
        removeMarker(marker);
}

void Plot::removeMarker(myPlotMarker* marker)
{
    if (!marker)
        return;
    if (data)
        data->setNeedSave(true);
    const int t = marker->type;
    if (t == MARKER_X || t == MARKER_X_GHOST || t == MARKER_TANGENT || t == MARKER_REGRESSION
        || t == MARKER_INTEGRAL) {
        myPlotMarker* text = marker->connectTo;
        marker->connectTo = nullptr;
        if (text && text != marker) {
            text->connectTo = nullptr;
            removeMarker(text);
        }
        curveMarker.removeAll(marker);
    }
    marker->detach();
    markers.removeAll(marker);
    if (marker == slope)
        slope = nullptr;
    selectedMarker = -1;
    for (myPlotMarker* m : qAsConst(markers)) {
        if (m->connectTo == marker)
            m->connectTo = nullptr;
        // x-markers on a removed regression line fall back onto their sensor's curve.
        if (m->regression == marker) {
            m->regression = nullptr;
            if (data)
                m->setYValue(data->interpolateY(m->iSens, m->xValue()));
            if (m->connectTo)
                setMarkerText(m->connectTo);
        }
    }
    reindexMarkers();
    // Deferred: the caller may still be inside one of the marker's own handlers.
    marker->deleteLater();
    replot();
}

// ---- Markers of an experiment file ----------------------------------------------------

void Plot::setMarkers()
{
    if (data)
        data->setNeedSave(true);
    for (myPlotMarker* m : qAsConst(markers))
        m->detach();
    const QList<myPlotMarker*> old = markers;
    markers.clear();
    curveMarker.clear();
    selectedMarker = -1;
    if (slope && old.contains(slope->connectTo))
        slope->connectTo = nullptr;
    qDeleteAll(old);
    replot();
}

namespace {

bool isFileKind(int kind)
{
    return kind == MARKER_ANNOTATE || kind == MARKER_X || kind == MARKER_REGRESSION
        || kind == MARKER_FLOATING_TEXT || kind == MARKER_INTEGRAL;
}

bool isPairedKind(int kind)
{
    return kind == MARKER_X || kind == MARKER_REGRESSION || kind == MARKER_INTEGRAL;
}

} // namespace

void Plot::setMarkers(QList<myPlotMarker*> newMarkerList)
{
    setMarkers();
    const int columns = data ? data->getNSens() : 0;
    // The list comes from a file: a marker of a column or kind this graph does not
    // have is dropped, and so is an x-marker without its text or beyond the two that
    // a graph holds (the graph's two-marker operations count on both).
    QList<myPlotMarker*> rejected;
    auto usable = [&](const myPlotMarker* m) {
        return m && m->iSens >= 0 && m->iSens < columns && isFileKind(m->type) && std::isfinite(m->xValue())
            && std::isfinite(m->yValue());
    };
    int unlockedX = 0;
    for (int k = 0; k < newMarkerList.size(); ++k) {
        myPlotMarker* m = newMarkerList.at(k);
        if (!m)
            continue;
        if (!usable(m)) {
            qWarning() << "Plot::setMarkers: marker" << m->typeName << "of column" << m->iSens << "dropped";
            rejected << m;
            // Its text would otherwise pair with nothing, or with the wrong marker.
            if (isPairedKind(m->type) && k + 1 < newMarkerList.size() && newMarkerList.at(k + 1)
                && newMarkerList.at(k + 1)->type == MARKER_FLOATING_TEXT) {
                rejected << newMarkerList.at(++k);
            }
            continue;
        }
        myPlotMarker* next = k + 1 < newMarkerList.size() ? newMarkerList.at(k + 1) : nullptr;
        const bool hasText = next && usable(next) && next->type == MARKER_FLOATING_TEXT;
        if (m->type == MARKER_X && (!hasText || (!m->isLocked() && unlockedX >= 2))) {
            qWarning() << "Plot::setMarkers: x-marker at" << m->xValue()
                       << (hasText ? "beyond the two a graph holds dropped" : "without its text dropped");
            rejected << m;
            if (hasText)
                rejected << newMarkerList.at(++k);
            continue;
        }

        installMarker(m);
        // Files store y in the sensor's base unit, and a regression's curve with it.
        if (const Sensor* s = data->getSens(m->iSens)) {
            if (s->needAltUnit()) {
                m->setYValue(s->convertToAltUnit(m->yValue()));
                if (m->type == MARKER_REGRESSION) {
                    const double zero = s->convertToAltUnit(0);
                    m->a = s->convertToAltUnit(m->a) - zero;
                    m->b = s->convertToAltUnit(m->b) - zero;
                    m->c = s->convertToAltUnit(m->c);
                }
            }
        }
        switch (m->type) {
        case MARKER_ANNOTATE:
        case MARKER_FLOATING_TEXT:
            setAnotationText(m, m->label().text(), m->type);
            // A text that lost its partner points at itself rather than at the origin.
            if (!m->connectTo) {
                m->pointToXVal = m->xValue();
                m->pointToYVal = m->yValue();
            }
            break;
        case MARKER_X:
            if (!m->isLocked()) {
                curveMarker.append(m);
                ++unlockedX;
            }
            setMarkerSymbol(m);
            break;
        case MARKER_INTEGRAL:
            m->curve = getCurve(m->iSens);
            break;
        default:
            break;
        }
        if (isPairedKind(m->type) && hasText) {
            ++k;
            installMarker(next);
            if (const Sensor* s = data->getSens(next->iSens)) {
                if (s->needAltUnit())
                    next->setYValue(s->convertToAltUnit(next->yValue()));
            }
            setAnotationText(next, next->label().text(), next->type);
            m->connectTo = next;
            next->connectTo = m;
            // An x-marker's readout always shows the current values; a regression
            // keeps its stored text.
            if (m->type == MARKER_X)
                setMarkerText(next);
        }
    }
    qDeleteAll(rejected);
    reindexMarkers();
    replot();
}
