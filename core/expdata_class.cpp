// The class data: the combined experiment of all loggers, one column per logger (the
// selected column of its data) and a last column with their mean.
//
// Every sample keeps the time its logger gave it: a class row is one time, and each
// member column holds its logger's sample of that time. The class times are the times
// the loggers have delivered, merged; a logger that went past a row without a sample
// there (frames lost on the link, a link that came back after a break, a slower rate)
// has no value in that row (NaN), so a gap stays a gap and no sample moves to another
// time. A member column ends at the last row its logger has reached: rows after it are
// still to come.
//
// The mean of a row is taken over the members that hold a value there, once every
// member that holds samples has reached the row.

#include "expdata.h"

#include "sensor.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

// The class graph rebuilds its scales on every redraw of a live run: its trace
// stays off unless QT_LOGGING_RULES turns it on.
Q_LOGGING_CATEGORY(lcClassScales, "zantiscope.data.classscales", QtInfoMsg)

namespace {

constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

// Loggers at one rate give bit-equal times for one sample number; loggers at rates that
// divide one another give times that differ by rounding only. A nanosecond after 1000 s
// of run: far below the shortest logger interval (about 10 µs).
double timeTolerance(double t)
{
    return 1e-12 * qMax(1.0, std::fabs(t));
}

} // namespace

int ExpData::classRow(double t, int from)
{
    const auto begin = x.constBegin() + qBound(0, from, x.size());
    const int r = int(std::lower_bound(begin, x.constEnd(), t - timeTolerance(t)) - x.constBegin());
    if (r < x.size() && std::fabs(x.at(r) - t) <= timeTolerance(t))
        return r;
    // A time no logger has given yet. Columns that already reach past it were there
    // without a sample; the mean is worked out again from it.
    x.insert(r, t);
    const int m = nSens >= 2 ? nSens - 1 : -1;
    for (int j = 0; j < y.size(); ++j) {
        QVector<double>& col = y[j];
        if (col.size() <= r)
            continue;
        if (j == m) {
            col.resize(r);
            continue;
        }
        col.insert(r, NoValue);
        if (leftPad.at(j) > 0 && leftPad.at(j) >= r)
            ++leftPad[j];
    }
    minX = x.first();
    maxX = x.last();
    return r;
}

int ExpData::mergeIntoColumn(int index, const double* times, const double* values, int count, int mark)
{
    QVector<double>& col = y[index];
    // The column's last sample is its logger's latest one taken so far: the samples
    // after its time are new.
    int i = 0;
    if (!col.isEmpty()) {
        const double last = x.at(col.size() - 1);
        i = int(std::upper_bound(times, times + count, last + timeTolerance(last)) - times);
    }
    const bool wasEmpty = col.isEmpty();
    double lo = minY.at(index);
    double hi = maxY.at(index);
    bool haveExtremes = !wasEmpty && !std::isnan(lo) && !std::isnan(hi);
    int markRow = -1;
    for (; i < count; ++i) {
        const int r = classRow(times[i], col.size());
        while (col.size() < r)
            col.append(NoValue);
        const double v = values[i];
        col.append(v);
        if (i == mark)
            markRow = r;
        if (std::isnan(v))
            continue;
        if (!haveExtremes) {
            lo = hi = v;
            haveExtremes = true;
        } else {
            lo = qMin(lo, v);
            hi = qMax(hi, v);
        }
    }
    if (haveExtremes) {
        minY[index] = lo;
        maxY[index] = hi;
    }
    return markRow;
}

void ExpData::addSample(int index, ExpData* refData)
{
    if (!refData || !validColumn(index))
        return;
    needSave = true;

    const int sel = refData->getSelectedSensor();
    if (!refData->validColumn(sel))
        return;
    const int available = qMin(qMin(refData->getYSize(0), refData->getYSize(sel)), refData->getXSize());
    const bool firstFill = y.at(index).isEmpty() && available > 0;
    const int meanBefore = nSens >= 2 ? y.at(nSens - 1).size() : 0;
    if (available > 0)
        mergeIntoColumn(index, refData->x.constData(), refData->y.at(sel).constData(), available, -1);
    // Mean values worked out while this column was still empty left it out; now that it
    // holds samples they are worked out again with it.
    updateMean(firstFill && nSens >= 2 && meanBefore > 0 && index != nSens - 1);
}

void ExpData::copyValues(int iSens, ExpData* fromData)
{
    if (iSens < 0 || iSens >= nSens || !validColumn(iSens) || !fromData) {
        qDebug() << "iSens=" << iSens << "problem 1";
        return;
    }
    const int sel = fromData->getSelectedSensor();
    if (iSens == 0) {
        // Slot 0's times all become rows, also those beyond its column.
        if (x.isEmpty()) {
            x = fromData->x;
        } else {
            int r = 0;
            for (double t : qAsConst(fromData->x))
                r = classRow(t, r) + 1;
        }
        dt = fromData->dt;
        if (!x.isEmpty()) {
            minX = x.first();
            maxX = x.last();
        }
    }
    if (!fromData->validColumn(sel))
        return;
    const QVector<double>& src = fromData->y.at(sel);
    const int count = qMin(src.size(), fromData->x.size());
    const bool wasEmpty = y.at(iSens).isEmpty();
    const int pad = fromData->getLeftPad(sel);
    const int padRow = mergeIntoColumn(iSens, fromData->x.constData(), src.constData(), count, pad);
    // Fillers in front of an appended column stay fillers here.
    if (wasEmpty && pad > 0 && padRow >= 0)
        leftPad[iSens] = padRow;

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
        int reached = 0;
        int present = 0;
        double sum = 0;
        for (int j = 0; j < m; ++j) {
            const QVector<double>& col = y.at(j);
            if (col.isEmpty())
                continue;
            ++filled;
            if (col.size() > k) {
                ++reached;
                const double v = col.at(k);
                if (!std::isnan(v)) {
                    ++present;
                    sum += v;
                }
            }
        }
        // Member columns only grow: once one has not reached row k, it has not reached
        // any later row either.
        if (reached < filled)
            break;
        const double v = present > 0 ? sum / present : NoValue;
        mean.append(v);
        if (k == 0 || std::isnan(minY.at(m)) || std::isnan(maxY.at(m))) {
            minY[m] = maxY[m] = v;
        } else if (!std::isnan(v)) {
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
