#include "scalemanager.h"

#include "expdata.h"
#include "sensor.h"

#include <qwt_scale_map.h>

#include <cmath>

// ---- oneScale ----------------------------------------------------------------

oneScale::oneScale(double dataMin, double dataMax, double sensRange, double minLimit, int groupIndex,
                   const QString& groupName, const QString& sensName)
    : dataMin(dataMin)
    , dataMax(dataMax)
    , sensRange(sensRange)
    , minLimit(minLimit)
    , groupIndex(groupIndex)
    , groupName(groupName)
    , sensName(sensName)
{
    userScale = false;
    calcScales(0, 1);
}

void oneScale::calcScales(double minZoom, double maxZoom)
{
    // The smallest span a scale shows.
    const double minY = qMin(10.0, 0.1 * sensRange);
    const double span = dataMax - dataMin;
    if (0.75 * minY > span) {
        // Nearly flat data sits in the middle of a window of minY.
        const double mid = (dataMin + dataMax) / 2;
        scaleFullMin = mid - minY / 2;
        if (scaleFullMin < minLimit)
            scaleFullMin = minLimit;
        scaleFullMax = mid + minY / 2;
        if (scaleFullMax < minLimit)
            scaleFullMax = minLimit + minY / 2;
    } else {
        scaleFullMin = dataMin - 0.1 * span;
        if (scaleFullMin < minLimit)
            scaleFullMin = minLimit;
        scaleFullMax = dataMax + 0.1 * span;
    }
    // A flat column of a sensor without a range, or flat data held at the limit,
    // would give a window of no height, where every value maps to one pixel row and
    // the zoom fractions divide by zero: the window then reaches up from its bottom.
    if (!std::isfinite(scaleFullMin) || !std::isfinite(scaleFullMax)) {
        scaleFullMin = 0;
        scaleFullMax = 1;
    } else if (!(scaleFullMax > scaleFullMin)) {
        scaleFullMax = scaleFullMin + (minY > 0 ? minY / 2 : 1);
    }
    setZoomScales(minZoom, maxZoom);
}

void oneScale::calcScales()
{
    userScale = false;
    calcScales(0, 1);
}

void oneScale::setZoomScales(double minZoom, double maxZoom)
{
    const double full = scaleFullMax - scaleFullMin;
    scaleZoomMin = scaleFullMin + minZoom * full;
    scaleZoomMax = scaleFullMin + maxZoom * full;
}

void oneScale::updateScale(double dMin, double dMax, double zMin, double zMax)
{
    dataMin = dMin;
    dataMax = dMax;
    if (!userScale)
        calcScales(zMin, zMax);
}

void oneScale::setUserScales(double uMin, double uMax, bool isClass)
{
    if (!isClass)
        userScale = true;
    scaleFullMin = uMin;
    scaleFullMax = uMax;
    scaleZoomMin = uMin;
    scaleZoomMax = uMax;
}

// ---- scaleManager ------------------------------------------------------------

scaleManager::scaleManager() = default;

scaleManager::~scaleManager()
{
    clear();
}

void scaleManager::clear()
{
    qDeleteAll(scales);
    scales.clear();
    tempScales.clear();
}

void scaleManager::setScales(ExpData* data, bool isClass)
{
    clear();
    if (!data)
        return;
    const int n = data->getNSens();
    scales.reserve(n);
    for (int i = 0; i < n; ++i) {
        Sensor* sens = data->getSens(i);
        data->setSensorToDraw(i);
        // Each column takes its own sensor's range: a barometer selected elsewhere must
        // not give a 20-27 degree column a limit of 900.
        const double sensRange = sens ? sens->max - sens->min : 0;
        const double minLimit = sens ? sens->min : 0;
        auto* s = new oneScale(data->getMinY(), data->getMaxY(), sensRange, minLimit, 10 + i,
                               data->getGroupName(), sens ? sens->name : QString());
        scales.append(s);
        if (!sens)
            continue;
        if (sens->isTemperature())
            tempScales.append(s);
        if (isClass) {
            if (sens->readClassMinMax)
                s->setUserScales(sens->classMinView, sens->classMaxView, true);
        } else if (sens->readSetMinMax) {
            s->setUserScales(sens->minView, sens->maxView, false);
        }
        // A gate reads 0 or 5: keep both levels clear of the edges.
        if (Sensor::isPhotoGate(sens->ID)) {
            s->dataMin = 0;
            s->dataMax = 5;
            s->sensRange = 5;
            s->setUserScales(-1, 7, false);
        }
    }
    unifyTemperatureScales();
    if (data->isRepeatMode())
        unifyRepeatedScales();
}

void scaleManager::updateScales(ExpData* data)
{
    if (!data)
        return;
    const int n = qMin(data->getNSens(), scales.size());
    for (int i = 0; i < n; ++i) {
        Sensor* sens = data->getSens(i);
        if (sens && sens->readSetMinMax)
            continue;
        data->setSensorToDraw(i);
        scales[i]->updateScale(data->getMinY(), data->getMaxY(), zoomMin, zoomMax);
    }
    unifyTemperatureScales();
    if (data->isRepeatMode())
        unifyRepeatedScales();
}

void scaleManager::updateClassScales(ExpData* data)
{
    if (!data)
        return;
    const int n = qMin(data->getNSens(), scales.size());
    for (int i = 0; i < n; ++i) {
        data->setSensorToDraw(i);
        Sensor* sens = data->getSens(i);
        if (!sens || !(sens->readClassMinMax || sens->readClassSetMinMax))
            continue;
        // The class range is the column's whole range: a save writes it as the view range.
        oneScale* s = scales[i];
        s->dataMin = sens->classMinView;
        s->dataMax = sens->classMaxView;
        s->scaleFullMin = sens->classMinView;
        s->scaleFullMax = sens->classMaxView;
        s->scaleZoomMin = sens->classMinView;
        s->scaleZoomMax = sens->classMaxView;
    }
}

void scaleManager::unifyTemperatureScales()
{
    if (tempScales.size() < 2)
        return;
    double lo = 9999;
    double hi = -1000;
    for (oneScale* s : qAsConst(tempScales)) {
        lo = qMin(lo, s->scaleFullMin);
        hi = qMax(hi, s->scaleFullMax);
    }
    for (oneScale* s : qAsConst(tempScales)) {
        s->scaleFullMin = lo;
        s->scaleFullMax = hi;
        s->setZoomScales(zoomMin, zoomMax);
    }
}

void scaleManager::unifyRepeatedScales()
{
    const int half = scales.size() / 2;
    for (int i = 0; i < half; ++i) {
        oneScale* a = scales[i];
        oneScale* b = scales[i + half];
        const double lo = qMin(a->scaleFullMin, b->scaleFullMin);
        const double hi = qMax(a->scaleFullMax, b->scaleFullMax);
        a->scaleFullMin = b->scaleFullMin = lo;
        a->scaleFullMax = b->scaleFullMax = hi;
        a->setZoomScales(zoomMin, zoomMax);
        b->setZoomScales(zoomMin, zoomMax);
    }
}

void scaleManager::setZoom(int iSens, double bottom, double top)
{
    if (iSens < 0 || iSens >= scales.size())
        return;
    oneScale* active = scales[iSens];
    const double full = active->scaleFullMax - active->scaleFullMin;
    if (full == 0)
        return;
    zoomMin = (bottom - active->scaleFullMin) / full;
    zoomMax = (top - active->scaleFullMin) / full;
    for (oneScale* s : qAsConst(scales)) {
        if (!s->isUserScale())
            s->calcScales(zoomMin, zoomMax);
    }
    // A range the user fixed on the active column shows exactly the band, set once:
    // recomputing it from its own new window would undo the zoom. Ranges fixed on
    // other columns keep their window.
    if (active->isUserScale()) {
        active->scaleZoomMin = bottom;
        active->scaleZoomMax = top;
    }
}

void scaleManager::setZoomOut()
{
    zoomMin = 0;
    zoomMax = 1;
    for (oneScale* s : qAsConst(scales))
        s->calcScales();
}

double scaleManager::getScaleMin(int iSens) const
{
    if (iSens < 0 || iSens >= scales.size())
        return 0;
    return scales[iSens]->scaleZoomMin;
}

double scaleManager::getScaleMax(int iSens) const
{
    if (iSens < 0 || iSens >= scales.size())
        return 1;
    return scales[iSens]->scaleZoomMax;
}

void scaleManager::fixScaleY(QwtScaleMap* map, int iSens) const
{
    if (!map || iSens < 0 || iSens >= scales.size())
        return;
    map->setScaleInterval(scales[iSens]->scaleZoomMin, scales[iSens]->scaleZoomMax);
}
