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
// The mean of a row exists where every member that holds samples has a value in it: a
// row that one of them passed without a sample has no mean, and the mean's curve passes
// over it like any other gap. A row's mean is worked out once every such member has
// reached the row, so the mean ends where the shortest run ends.

#include "expdata.h"

#include "sensor.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QVarLengthArray>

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

void ExpData::mergeClassSources(ClassSource* sources, int count)
{
    const int n = x.size();
    // The first row any source's first time could share: rows before it stay as they are.
    int from = n;
    ClassSource* const end = sources + count;
    for (ClassSource* s = sources; s != end; ++s) {
        s->markRow = -1;
        if (s->timesFrom >= s->timeCount)
            continue;
        const double t = s->times[s->timesFrom];
        const int r = int(std::lower_bound(x.constBegin(), x.constEnd(), t - timeTolerance(t)) - x.constBegin());
        from = qMin(from, r);
    }
    if (from == n && std::none_of(sources, end, [](const ClassSource& s) { return s.timesFrom < s.timeCount; }))
        return;

    // One pass over the rows from `from` on and every source's times, each list sorted:
    // a row is the smallest time left, and takes every list whose next time lies within
    // the tolerance of it. An existing row keeps its time; a new row takes the time of
    // the first source (in column order) that gives it. Every buffer is sized once and
    // only the part used is written: first touches of fresh memory cost as much as the
    // merge itself.
    struct Head
    {
        const double* t;
        int h;
        int end;
        int* rows;
    };
    // The row of each source's merged times, one after another in one buffer.
    int incoming = 0;
    for (ClassSource* s = sources; s != end; ++s) {
        s->rowsAt = incoming;
        incoming += qMax(0, s->timeCount - s->timesFrom);
    }
    mergeRows.resize(incoming);
    QVarLengthArray<Head, 16> heads;
    for (ClassSource* s = sources; s != end; ++s)
        heads.append(Head{s->times, s->timesFrom, s->timeCount, mergeRows.data() + s->rowsAt - s->timesFrom});
    const double* old = x.constData();
    int j = from;
    QVector<double>& tail = mergeTimes;
    tail.clear();
    tail.reserve(n - from + incoming);
    QVector<int>& oldRow = mergeOldRows; // new index of each old row from `from` on
    oldRow.resize(n - from);
    int* oldTo = oldRow.data() - from;
    int firstMoved = n; // the first old row whose index changes
    for (;;) {
        double t = j < n ? old[j] : std::numeric_limits<double>::infinity();
        for (const Head& hd : heads)
            if (hd.h < hd.end && hd.t[hd.h] < t)
                t = hd.t[hd.h];
        if (std::isinf(t))
            break;
        const double limit = t + timeTolerance(t);
        const int row = from + tail.size();
        bool haveTime = false;
        if (j < n && old[j] <= limit) {
            tail.append(old[j]);
            haveTime = true;
            oldTo[j++] = row;
        } else if (j < n && firstMoved == n) {
            firstMoved = j;
        }
        for (Head& hd : heads) {
            if (hd.h >= hd.end || hd.t[hd.h] > limit)
                continue;
            if (!haveTime) {
                tail.append(hd.t[hd.h]);
                haveTime = true;
            }
            hd.rows[hd.h++] = row;
        }
    }
    if (from == 0) {
        x.swap(tail);
    } else {
        // Grows by the vector's own steps: a live sample adds a row at a time.
        x.resize(from);
        x += tail;
    }

    if (firstMoved < n) {
        // Rows came in between old ones: every column that reaches past them has no
        // value in the new rows, and its values move to their rows' new places.
        const int m = nSens >= 2 ? nSens - 1 : -1;
        auto moved = [&](int r) { return r < from ? r : oldRow.at(r - from); };
        for (int c = 0; c < y.size(); ++c) {
            QVector<double>& col = y[c];
            const int size = col.size();
            if (size <= firstMoved)
                continue;
            const bool isSource =
                std::any_of(sources, end, [c](const ClassSource& s) { return s.column == c; });
            if (c == m && !isSource) {
                // The mean is worked out again from the first new row.
                col.resize(firstMoved);
                continue;
            }
            const int newSize = moved(size - 1) + 1;
            col.resize(newSize);
            double* v = col.data();
            int w = newSize - 1;
            for (int r = size - 1; r >= firstMoved; --r) {
                const int to = moved(r);
                while (w > to)
                    v[w--] = NoValue;
                v[w--] = v[r];
            }
            while (w >= firstMoved)
                v[w--] = NoValue;
            if (leftPad.at(c) > 0)
                leftPad[c] = leftPad.at(c) < size ? moved(leftPad.at(c)) : newSize;
        }
    }

    // Each source's values into the rows of their times; rows passed without a sample
    // get no value.
    for (ClassSource* source = sources; source != end; ++source) {
        ClassSource& s = *source;
        if (s.column < 0 || s.column >= y.size())
            continue;
        QVector<double>& col = y[s.column];
        double lo = minY.at(s.column);
        double hi = maxY.at(s.column);
        bool haveExtremes = !col.isEmpty() && !std::isnan(lo) && !std::isnan(hi);
        const int first = qMax(s.valuesFrom, s.timesFrom);
        const int last = qMin(s.valueCount, s.timeCount);
        if (first >= last)
            continue;
        const int* rows = mergeRows.constData() + s.rowsAt - s.timesFrom;
        int w = col.size();
        col.resize(rows[last - 1] + 1);
        double* v = col.data();
        for (int i = first; i < last; ++i) {
            const int r = rows[i];
            while (w < r)
                v[w++] = NoValue;
            const double value = s.values[i];
            v[w++] = value;
            if (i == s.mark)
                s.markRow = r;
            if (std::isnan(value))
                continue;
            if (!haveExtremes) {
                lo = hi = value;
                haveExtremes = true;
            } else {
                lo = qMin(lo, value);
                hi = qMax(hi, value);
            }
        }
        if (haveExtremes) {
            minY[s.column] = lo;
            maxY[s.column] = hi;
        }
    }
    if (!x.isEmpty()) {
        minX = x.first();
        maxX = x.last();
    }
}

ExpData::ClassSource ExpData::classSource(int index, const ExpData* refData, bool allTimes) const
{
    ClassSource s;
    s.column = index;
    const int sel = refData->getSelectedSensor();
    const QVector<double>& times = refData->x;
    s.times = times.constData();
    if (allTimes)
        s.timeCount = times.size();
    if (!refData->validColumn(sel))
        return s;
    const QVector<double>& values = refData->y.at(sel);
    s.values = values.constData();
    s.valueCount = qMin(values.size(), times.size());
    if (!allTimes)
        s.timeCount = s.valueCount;
    // The column's last sample is its logger's latest one taken so far: the samples
    // after its time are new.
    const QVector<double>& col = y.at(index);
    if (!col.isEmpty()) {
        const double last = x.at(col.size() - 1);
        s.valuesFrom = int(std::upper_bound(s.times, s.times + s.valueCount, last + timeTolerance(last)) - s.times);
    }
    if (!allTimes)
        s.timesFrom = s.valuesFrom;
    return s;
}

bool ExpData::liveSource(int index, ExpData* refData, ClassSource* s, bool* firstFill)
{
    if (!refData || !validColumn(index))
        return false;
    needSave = true;
    const int sel = refData->getSelectedSensor();
    if (!refData->validColumn(sel))
        return false;
    // The logger's samples as far as each has a time, a value and a value in the
    // logger's column 0.
    *s = classSource(index, refData, false);
    const int available = qMin(qMin(refData->getYSize(0), refData->getYSize(sel)), refData->getXSize());
    s->valueCount = s->timeCount = available;
    s->valuesFrom = s->timesFrom = qMin(s->valuesFrom, available);
    *firstFill = *firstFill || (y.at(index).isEmpty() && available > 0 && index != nSens - 1);
    return true;
}

void ExpData::addSample(int index, ExpData* refData)
{
    // Called for every live sample of every logger: one source, nothing allocated.
    ClassSource s;
    bool firstFill = false;
    const int meanBefore = nSens >= 2 ? y.at(nSens - 1).size() : 0;
    if (!liveSource(index, refData, &s, &firstFill))
        return;
    mergeClassSources(&s, 1);
    // Mean values worked out while this column was still empty left it out; now that it
    // holds samples they are worked out again with it.
    updateMean(firstFill && nSens >= 2 && meanBefore > 0);
}

void ExpData::addSamples(const QVector<int>& columns, const QVector<ExpData*>& members)
{
    QVarLengthArray<ClassSource, 16> sources;
    bool firstFill = false;
    const int meanBefore = nSens >= 2 ? y.at(nSens - 1).size() : 0;
    for (int k = 0; k < columns.size() && k < members.size(); ++k) {
        ClassSource s;
        if (liveSource(columns.at(k), members.at(k), &s, &firstFill))
            sources.append(s);
    }
    if (sources.isEmpty())
        return;
    mergeClassSources(sources.data(), sources.size());
    updateMean(firstFill && nSens >= 2 && meanBefore > 0);
}

void ExpData::copyValues(int iSens, ExpData* fromData)
{
    copyValues(QVector<int>{iSens}, QVector<ExpData*>{fromData});
}

void ExpData::copyValues(const QVector<int>& columns, const QVector<ExpData*>& members)
{
    QVarLengthArray<ClassSource, 16> sources;
    for (int k = 0; k < columns.size() && k < members.size(); ++k) {
        const int iSens = columns.at(k);
        ExpData* fromData = members.at(k);
        if (iSens < 0 || iSens >= nSens || !validColumn(iSens) || !fromData) {
            qDebug() << "iSens=" << iSens << "problem 1";
            continue;
        }
        // Slot 0's times all become rows, also those beyond its column.
        if (iSens == 0)
            dt = fromData->dt;
        ClassSource s = classSource(iSens, fromData, iSens == 0);
        s.mark = fromData->getLeftPad(fromData->getSelectedSensor());
        s.wasEmpty = y.at(iSens).isEmpty();
        s.from = fromData;
        sources.append(s);
    }
    if (sources.isEmpty())
        return;
    mergeClassSources(sources.data(), sources.size());

    for (const ClassSource& s : sources) {
        const int iSens = s.column;
        // Fillers in front of an appended column stay fillers here.
        if (s.wasEmpty && s.mark > 0 && s.markRow >= 0)
            leftPad[iSens] = s.markRow;
        const int sel = s.from->getSelectedSensor();
        if (!s.from->validColumn(sel))
            continue;
        minY[iSens] = s.from->minY.at(sel);
        maxY[iSens] = s.from->maxY.at(sel);
        if (Sensor* sensor = sensors.at(iSens)) {
            sensor->minView = s.from->getMinY(sel);
            sensor->maxView = s.from->getMaxY(sel);
        }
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

    // The member columns that hold samples; the mean waits for each of them.
    QVarLengthArray<const QVector<double>*, 16> members;
    for (int j = 0; j < m; ++j)
        if (!y.at(j).isEmpty())
            members.append(&y.at(j));
    int end = y.at(0).size();
    for (const QVector<double>* col : members)
        end = qMin(end, col->size());
    if (end > mean.size())
        mean.reserve(end);
    for (int k = mean.size(); k < end; ++k) {
        // A row has a mean only where every member holds a sample: where one of them
        // has none, an average of the others would jump to their level and back.
        double sum = 0;
        bool all = true;
        for (const QVector<double>* col : members) {
            const double v = col->at(k);
            if (std::isnan(v)) {
                all = false;
                break;
            }
            sum += v;
        }
        const double v = all ? sum / members.size() : NoValue;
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
