// The graph's marker list: kind names, installing the markers of an experiment file,
// removing markers.

#include "plot.h"

#include "common.h"
#include "expdata.h"
#include "scalemanager.h"
#include "sensor.h"

#include <qwt_symbol.h>
#include <qwt_text.h>

#include <QCoreApplication>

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

void Plot::setMarkers()
{
    if (data)
        data->setNeedSave(true);
    for (myPlotMarker* m : qAsConst(markers))
        m->detach();
    const QList<myPlotMarker*> old = markers;
    markers.clear();
    curveMarker.clear();
    if (slope && old.contains(slope->connectTo))
        slope->connectTo = nullptr;
    qDeleteAll(old);
    replot();
}

void Plot::setMarkers(QList<myPlotMarker*> newMarkerList)
{
    setMarkers();
    for (int k = 0; k < newMarkerList.size(); ++k) {
        myPlotMarker* m = newMarkerList.at(k);
        if (!m)
            continue;
        installMarker(m);
        // Files store y in the sensor's base unit.
        if (const Sensor* s = data ? data->getSens(m->iSens) : nullptr) {
            if (s->needAltUnit())
                m->setYValue(s->convertToAltUnit(m->yValue()));
        }
        myPlotMarker* next = k + 1 < newMarkerList.size() ? newMarkerList.at(k + 1) : nullptr;
        switch (m->type) {
        case MARKER_ANNOTATE:
        case MARKER_FLOATING_TEXT: {
            QwtText label = m->label();
            label.setFont(m->type == MARKER_ANNOTATE ? QFont("Helvetica", 12, QFont::Bold)
                                                     : QFont("Helvetica", 11));
            m->setLabel(label);
            break;
        }
        case MARKER_X:
            if (!m->isLocked())
                curveMarker.append(m);
            m->setSymbol(new QwtSymbol(QwtSymbol::XCross, QBrush(Qt::black), QPen(Qt::black, 3), QSize(20, 20)));
            if (next) {
                m->connectTo = next;
                next->connectTo = m;
                setMarkerText(next);
            }
            break;
        case MARKER_REGRESSION:
        case MARKER_INTEGRAL:
            if (next) {
                m->connectTo = next;
                next->connectTo = m;
            }
            break;
        default:
            break;
        }
    }
    replot();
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
    for (myPlotMarker* m : qAsConst(markers)) {
        if (m->connectTo == marker)
            m->connectTo = nullptr;
    }
    // Deferred: the caller may still be inside one of the marker's own handlers.
    marker->deleteLater();
    replot();
}

void Plot::setMarkerText(myPlotMarker* /*marker*/)
{
    // The readout texts of x-markers are written by the marker-text code; until a
    // marker asks for one, the stored label stays.
}
