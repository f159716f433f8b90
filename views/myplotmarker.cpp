#include "myplotmarker.h"

#include "plot.h"
#include "scalemanager.h"

#include <qwt_scale_map.h>

myPlotMarker::myPlotMarker(int iSens, scaleManager* scaler, int type)
    : iSens(iSens)
    , type(type)
    , typeName(Plot::markerName(type, false))
    , scaler(scaler)
{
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
}

void myPlotMarker::lock()
{
    locked = true;
    shown = false;
}

void myPlotMarker::draw(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                        const QRectF& canvasRect) const
{
    if (!shown)
        return;
    QwtScaleMap y = yMap;
    if (scaler)
        scaler->fixScaleY(&y, iSens);
    QwtPlotMarker::draw(painter, xMap, y, canvasRect);
}
