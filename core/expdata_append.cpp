// A second experiment appended to the one on show, column beside column, and the
// shift that lines the two runs up.
//
// The appended columns start at the first sample (the unshifted position). A shift of
// s samples puts s filler samples in front of the appended columns (s > 0) or of all the
// other columns (s < 0); a filler repeats the column's first value and counts in its
// front pad, so graphs and tables leave it out. Each shift is counted from the unshifted
// position: the previous fillers come off first, so moving back to 0 gives the appended
// experiment back exactly as it was.

#include "expdata.h"

#include "sensor.h"

#include <QDebug>

void ExpData::appendData(ExpData* other)
{
    if (!other || other == this)
        return;
    endShift();
    const int first = nSens;
    // The appended experiment and any it held itself count as appended ones.
    const int base = appendIndex + 1;
    appendIndex = base + other->appendIndex;

    for (int j = 0; j < other->nSens; ++j) {
        Sensor* s = other->sensors.at(j);
        if (s)
            s->appendIndex += base;
        sensors << s;
        y << other->y.at(j);
        minY << other->minY.value(j);
        maxY << other->maxY.value(j);
        leftPad << other->leftPad.value(j);
        curveModeHint << other->curveModeHint.value(j, -1);
    }
    nSens = sensors.size();
    needSave = true;
    finalData = true;

    // Times for the appended samples beyond this experiment's own.
    int longest = x.size();
    for (int j = first; j < nSens; ++j)
        longest = qMax(longest, y.at(j).size());
    if (x.isEmpty())
        x = other->x.mid(0, longest);
    fitTimesTo(longest);

    shiftFrom = first;
    shiftTo = nSens;
    lastShift = 0;
    unshiftedX = x;
    qDebug() << "ExpData::appendData:" << (nSens - first) << "columns appended as experiment" << base << "of"
             << appendIndex;
}

void ExpData::shiftLastData(int shift)
{
    if (shiftTo <= shiftFrom) {
        qWarning() << "ExpData::shiftLastData: no appended experiment to shift";
        return;
    }
    if (shift == lastShift)
        return;

    // Fillers of column i for an offset: the appended columns take them for a later
    // start, the others for an earlier one.
    auto fillers = [this](int i, int offset) {
        const bool appended = i >= shiftFrom && i < shiftTo;
        if (offset > 0)
            return appended ? offset : 0;
        return appended ? 0 : -offset;
    };
    for (int i = 0; i < y.size(); ++i) {
        QVector<double>& col = y[i];
        if (col.isEmpty())
            continue; // an empty column never took fillers
        const int off = fillers(i, lastShift);
        if (off > 0) {
            col.remove(0, off);
            leftPad[i] -= off;
        }
        const int on = fillers(i, shift);
        if (on > 0) {
            col.insert(0, on, col.first());
            leftPad[i] += on;
        }
    }
    lastShift = shift;

    int longest = 0;
    for (const QVector<double>& col : qAsConst(y))
        longest = qMax(longest, col.size());
    x = unshiftedX;
    fitTimesTo(longest);
    needSave = true;
}

void ExpData::fitTimesTo(int count)
{
    // Never shorter than the unshifted times: a column that ends earlier keeps its times.
    const int m = x.size();
    if (count > m) {
        const double step = dt > 0 ? dt : 1.0;
        const double last = m > 0 ? x.last() : -step;
        x.reserve(count);
        for (int k = 1; m + k <= count; ++k)
            x.append(last + k * step);
    }
    if (!x.isEmpty())
        findMinMax(x, &minX, &maxX);
}

void ExpData::endShift()
{
    shiftFrom = shiftTo = 0;
    lastShift = 0;
    unshiftedX.clear();
}
