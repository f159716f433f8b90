// The class data: the combined experiment of all loggers, one column per logger (the
// selected column of its data) and a last column with their mean.
//
// Its samples are paired by index: sample k of every member column, and the mean of
// them, belong to class time k. The class data's times are therefore its own: a uniform
// grid one class interval (`dt`) apart, continued for as long as its longest column. The
// only times taken over from a logger are those of slot 0 when a rebuild copies its column
// (copyValues), and the class interval then becomes slot 0's, so the time vector and the
// interval always describe the same spacing.

#include "expdata.h"

#include "sensor.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QSet>

// The class graph rebuilds its scales on every redraw of a live run: its trace
// stays off unless QT_LOGGING_RULES turns it on.
Q_LOGGING_CATEGORY(lcClassScales, "zantiscope.data.classscales", QtInfoMsg)

void ExpData::extendClassTimes(int count)
{
    if (x.size() >= count)
        return;
    const double step = dt > 0 ? dt : 1.0;
    double t = x.isEmpty() ? 0.0 : x.last() + step;
    // Grow from the index so that long runs do not gather rounding from repeated sums.
    const int base = x.size();
    const double t0 = t;
    for (int k = 0; base + k < count; ++k)
        x.append(t0 + k * step);
    minX = x.first();
    maxX = x.last();
}

void ExpData::addSample(int index, ExpData* refData)
{
    if (!refData || !validColumn(index))
        return;
    needSave = true;

    const int sel = refData->getSelectedSensor();
    const int available = qMin(refData->getYSize(0), refData->getYSize(sel));
    QVector<double>& col = y[index];
    const bool firstFill = col.isEmpty() && available > 0;
    if (col.size() < available) {
        const double* src = refData->y.at(sel).constData();
        double lo = minY.at(index);
        double hi = maxY.at(index);
        int k = col.size();
        if (k == 0)
            lo = hi = src[0];
        for (; k < available; ++k) {
            const double v = src[k];
            col.append(v);
            if (v < lo)
                lo = v;
            if (v > hi)
                hi = v;
        }
        minY[index] = lo;
        maxY[index] = hi;
        extendClassTimes(col.size());
    }
    // Mean values worked out while this column was still empty left it out; now that it
    // holds samples they are worked out again with it.
    updateMean(firstFill && nSens >= 2 && !y.at(nSens - 1).isEmpty() && index != nSens - 1);
}

void ExpData::copyValues(int iSens, ExpData* fromData)
{
    if (iSens < 0 || iSens >= nSens || !validColumn(iSens) || !fromData) {
        qDebug() << "iSens=" << iSens << "problem 1";
        return;
    }
    const int sel = fromData->getSelectedSensor();
    if (iSens == 0) {
        x += fromData->x;
        dt = fromData->dt;
        if (!x.isEmpty()) {
            minX = x.first();
            maxX = x.last();
        }
    }
    if (!fromData->validColumn(sel))
        return;
    // Fillers in front of an appended column stay fillers here.
    if (y.at(iSens).isEmpty())
        leftPad[iSens] = fromData->getLeftPad(sel);
    y[iSens] += fromData->y.at(sel);
    extendClassTimes(y.at(iSens).size());

    minY[iSens] = fromData->minY.at(sel);
    maxY[iSens] = fromData->maxY.at(sel);
    if (Sensor* s = sensors.at(iSens)) {
        s->minView = fromData->getMinY(sel);
        s->maxView = fromData->getMaxY(sel);
    }
}

void ExpData::updateMean(bool reset)
{
    if (nSens < 2 || y.size() != nSens)
        return;
    const int m = nSens - 1;
    QVector<double>& mean = y[m];
    if (reset)
        mean.clear();

    const int end = y.at(0).size();
    for (int k = mean.size(); k < end; ++k) {
        int filled = 0;
        int holding = 0;
        double sum = 0;
        for (int j = 0; j < m; ++j) {
            const QVector<double>& col = y.at(j);
            if (col.isEmpty())
                continue;
            ++filled;
            if (col.size() > k) {
                ++holding;
                sum += col.at(k);
            }
        }
        // Member columns only grow: once one lacks sample k, it lacks every later one too.
        if (holding < filled)
            break;
        const double v = sum / holding;
        mean.append(v);
        if (k == 0) {
            minY[m] = maxY[m] = v;
        } else {
            if (v < minY.at(m))
                minY[m] = v;
            if (v > maxY.at(m))
                maxY[m] = v;
        }
    }

    Sensor* meanSensor = sensors.at(m);
    const Sensor* first = sensors.at(0);
    if (meanSensor && first) {
        meanSensor->classMinView = first->classMinView;
        meanSensor->classMaxView = first->classMaxView;
        meanSensor->readClassMinMax = true;
    }
}

void ExpData::makeUniformScales(int ID)
{
    double lo = 9e99;
    double hi = -9e99;
    for (int i = 0; i < sensors.size() - 1; ++i) {
        const Sensor* s = sensors.at(i);
        if (s && s->ID == ID) {
            lo = qMin(lo, s->minView);
            hi = qMax(hi, s->maxView);
        }
    }
    for (Sensor* s : qAsConst(sensors)) {
        if (s && s->ID == ID && !s->readClassSetMinMax) {
            s->classMinView = lo;
            s->classMaxView = hi;
            s->readClassMinMax = true;
        }
    }
}

void ExpData::makeUniformScales()
{
    qCDebug(lcClassScales) << "makeUniformScales() enter";
    QVector<int> ids;
    for (int i = 0; i < nSens - 1 && i < sensors.size(); ++i) {
        const Sensor* s = sensors.at(i);
        if (s && !ids.contains(s->ID))
            ids << s->ID;
    }
    qCDebug(lcClassScales) << "makeUniformScales() nSens=" << nSens;
    for (int k = 0; k < ids.size(); ++k) {
        qCDebug(lcClassScales) << "makeUniformScales() " << k << ") " << ids.at(k);
        makeUniformScales(ids.at(k));
    }
}

void ExpData::makeUniformScalesAfterOpen()
{
    for (int i = 0; i < sensors.size() && i < minY.size(); ++i) {
        Sensor* s = sensors.at(i);
        if (!s)
            continue;
        s->readClassSetMinMax = false;
        s->minView = s->convertToAltUnit(minY.at(i));
        s->maxView = s->convertToAltUnit(maxY.at(i));
    }
    makeUniformScales();
}
