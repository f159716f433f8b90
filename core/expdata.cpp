/*
 * Keeps one experiment as parallel vectors: the times in x and, under one shared column index,
 * each column's sensor, values, extremes, front pad and curve hint. Recording and downloading
 * first fill the sensor list and then size the columns by it; a stored experiment goes through
 * setDataNew() and then one add call per column. Live samples pass through appendSample(), which
 * widens extremes and view windows step by step, while whole columns get theirs from findMinMax().
 * Readers such as getY(), getYAt() and sample() convert to the shown unit on the way out and leave
 * the stored values alone. The curves draw through size() and sample(), which answer for the
 * column in iSensorToDraw.
 */
#include "expdata.h"

#include "fftdata.h"
#include "loggersource.h"
#include "sensor.h"

#include <QCoreApplication>
#include <QDebug>

#include <algorithm>
#include <cmath>

// One pass, seeded with the first real number. The outputs are written only at the end, so a
// caller must set them beforehand if the vector may be empty.
void findMinMax(QVector<double> vec, double* minval, double* maxval)
{
    if (vec.isEmpty())
        return;
    const double* p = vec.constData();
    // Rows without a value (NaN) are left out; a vector of them alone changes nothing.
    int first = 0;
    // The seed must be a number: every comparison with NaN is false, so a NaN in lo or hi would
    // stay there to the end. The same property lets the loop below pass over later NaNs without a
    // test.
    while (first < vec.size() && std::isnan(p[first]))
        ++first;
    if (first == vec.size())
        return;
    double lo = p[first];
    double hi = p[first];
    for (int i = first + 1; i < vec.size(); ++i) {
        if (p[i] < lo)
            lo = p[i];
        if (p[i] > hi)
            hi = p[i];
    }
    *minval = lo;
    *maxval = hi;
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

ExpData::ExpData(LoggerSource* loggerSource)
    : drum(loggerSource)
{
    // Until its first experiment a logger's graph shows two placeholder columns.
    for (int id : {SENSOR_AMB_TEMP, SENSOR_PH}) {
        Sensor* s = SensorPool::global().make(id);
        s->active = true;
        // Without a logger there is no position to look up, and -1 stands for none.
        s->inLoggerIndex = drum ? drum->getIndexByID(id) : -1;
        sensors << s;
    }
    nSens = sensors.size();
    // The sensors must be listed first, as the columns are sized by their count; selecting column
    // 0 further down also reads its sensor's range.
    resetColumns(nSens);
    fftData = new FFTData;
    setSelectedSensor(0);
    if (drum)
        drum->setActiveSensors(sensors);
}

ExpData::ExpData()
    : classData(true)
{
    // Two voltage columns stand in until the class data gets its real list of sensors.
    for (int i = 0; i < 2; ++i) {
        Sensor* s = SensorPool::global().make(SENSOR_VOLTAGE);
        s->active = true;
        sensors << s;
    }
    nSens = sensors.size();
    resetColumns(nSens);
    // The combined graph's spectrum command computes into it like any other graph's.
    fftData = new FFTData;
    setSelectedSensor(0);
}

ExpData::~ExpData()
{
    // The spectrum is the one object owned here. The sensors are shared with loggers and other
    // experiments, so deleting them would leave those with dangling pointers.
    delete fftData;
}

// Empties the experiment and gives every per-column vector the same length. validColumn() looks at
// y alone, so a vector of another length would be indexed out of bounds. The sensor list is not
// touched: the caller sets it to `count` entries itself.
void ExpData::resetColumns(int count)
{
    x.clear();
    y = QVector<QVector<double>>(count);
    minY = QVector<double>(count, 0.0);
    maxY = QVector<double>(count, 0.0);
    leftPad = QVector<int>(count, 0);
    curveModeHint = QVector<int>(count, -1);
    minX = 0;
    maxX = 0;
    endShift();
}

// ---------------------------------------------------------------------------
// New experiments
// ---------------------------------------------------------------------------

void ExpData::fillSensorListFromLoggerList(QVector<Sensor*> loggerSensors, bool isDownload)
{
    qDebug() << "fillSensorListFromLoggerList: loggerSensors=" << loggerSensors;
    needSave = true;
    sensors.clear();
    for (int p = 0; p < loggerSensors.size(); ++p) {
        Sensor* s = loggerSensors.at(p);
        if (!s)
            continue;
        // Done before the activity test, so inactive sensors lose these marks too. A readSetMinMax
        // left from an earlier experiment would keep appendSample() from fitting the view to the
        // new samples.
        s->readSetMinMax = false;
        s->readClassMinMax = false;
        s->readClassSetMinMax = false;
        // The class data's list is the selected column of each slot: every entry is a
        // column, whatever the logger's present setup says, and none is a compound.
        if (classData) {
            sensors << s;
            continue;
        }
        if (!s->isActive(isDownload))
            continue;
        // A compound sensor becomes one column per sub-channel: three virtual IDs at position 1
        // give three columns made with (1, 0), (1, 1) and (1, 2). Null and inactive entries still
        // count in p, so it remains the position in the logger's list.
        if (s->hasVirtual) {
            for (int j = 0; j < s->virtualSensorIDs.size(); ++j)
                sensors << SensorPool::global().make(s->virtualSensorIDs.at(j), p, j);
        } else {
            sensors << s;
        }
    }
    nSens = sensors.size();
    qDebug() << "expData::fileSensorListFromLoggerList nSens= " << nSens;
}

void ExpData::setDataNewEmpty(QVector<Sensor*> loggerSensors, double interval, QString name)
{
    appendIndex = 0;
    needSave = true;
    dt = interval;
    qDebug() << "setDataNewEmpty: loggerSensors=" << loggerSensors;
    // Sets nSens, which the next call sizes the columns by; the other way round they would get the
    // previous experiment's count.
    fillSensorListFromLoggerList(loggerSensors, false);
    resetColumns(nSens);
    finalData = false;
    groupName = name;
}

void ExpData::setDataNewEmpty(QVector<Sensor*> loggerSensors, double interval)
{
    setDataNewEmpty(loggerSensors, interval, QString());
}

// Replaces the columns only when the logger holds samples; with no logger or an empty buffer the
// present samples stay.
void ExpData::getLoggerExperiment()
{
    needSave = true;
    appendIndex = 0;
    if (!drum)
        return;
    const int n = drum->getBufferNSamp();
    if (n <= 0)
        return;
    qDebug() << "getLoggerExp: nSamp=" << n;

    fillSensorListFromLoggerList(drum->getSensors(), true);
    resetColumns(nSens);

    dt = drum->downloadInterval();
    // Manual sampling has no interval, so sample numbers serve as times: four samples lie at 0,
    // 0.5, 1 and 1.5 with dt 0.5, but at 0, 1, 2 and 3 with dt 0.
    const double step = dt > 0 ? dt : 1.0;
    x.resize(n);
    for (int i = 0; i < n; ++i)
        x[i] = i * step;
    findMinMax(x, &minX, &maxX);

    const QVector<QVector<double>> columns = drum->getSamplesVector();
    // A mismatch is only logged. The loop stops at the smaller count, so a sensor without a
    // downloaded column keeps an empty one with extremes of 0.
    if (columns.size() != nSens)
        qWarning() << "getLoggerExp: the download holds" << columns.size() << "columns for" << nSens
                   << "sensors";
    for (int j = 0; j < nSens && j < columns.size(); ++j) {
        // A column never holds more samples than there are times.
        y[j] = columns.at(j).size() > n ? columns.at(j).mid(0, n) : columns.at(j);
        findMinMax(y.at(j), &minY[j], &maxY[j]);
        Sensor* s = sensors.at(j);
        s->mapMin = s->convertToAltUnit(minY.at(j));
        s->mapMax = s->convertToAltUnit(maxY.at(j));
    }
    finalData = true;
}

// ---------------------------------------------------------------------------
// Appending
// ---------------------------------------------------------------------------

void ExpData::addSample(short nSamp)
{
    needSave = true;
    const double t = dt > 0 ? nSamp * dt : double(nSamp);

    // Resized only when the number of columns has changed, so a running measurement reuses the
    // same buffer.
    if (liveValues.size() != nSens)
        liveValues.resize(nSens);
    double* v = liveValues.data();
    for (int i = 0; i < nSens; ++i) {
        Sensor* s = sensors.at(i);
        if (!s) {
            v[i] = 0;
            continue;
        }
        if (s->ID == SENSOR_SPECIAL && s->specialType == CURVE_DERIV) {
            // A computed column lies after its origin, whose value of this step is in v[].
            const int o = s->specialOriginIndex;
            double d = 0;
            // The origin must come earlier in the list, or v[o] would still hold the value of the
            // previous step. Its column ends with the previous sample because appendSample() runs
            // only after this loop. The first sample has no predecessor and gives 0.
            if (o >= 0 && o < i && !y.at(o).isEmpty()) {
                const Sensor* origin = sensors.at(o);
                const double step = dt > 0 ? dt : 1.0;
                const double now = origin ? origin->convertToAltUnit(v[o]) : v[o];
                const double before = origin ? origin->convertToAltUnit(y.at(o).last()) : y.at(o).last();
                // Both values are converted before the subtraction, so the slope is per second in
                // the unit shown: 20 followed by 21 at dt 0.5 gives 2.
                d = (now - before) / step;
            }
            v[i] = d;
        } else if (s->isVirtual) {
            // A sub-channel has no reading of its own: it takes element virtualIndex of the last
            // values of the compound sensor at its logger position, or 0 when that sensor or
            // element is absent.
            const Sensor* parent = drum ? drum->sensorAt(s->inLoggerIndex) : nullptr;
            v[i] = parent && s->virtualIndex >= 0 && s->virtualIndex < parent->lastValue.size()
                       ? parent->lastValue.at(s->virtualIndex)
                       : 0.0;
        } else {
            v[i] = s->lastValue.isEmpty() ? 0.0 : s->lastValue.at(0);
            continue;
        }
        // Derived values are written back so that the sensor's last value agrees with the sample
        // just stored; a plain sensor skipped this, as its value came from there.
        if (!s->lastValue.isEmpty())
            s->lastValue[0] = v[i];
    }
    appendSample(t, v, nSens);
}

void ExpData::addSample(double xval, QVector<double> yval)
{
    appendSample(xval, yval.constData(), yval.size());
}

// The one place where a row is added sample by sample. It costs the same however long the
// experiment is, since the extremes are only compared with the new value.
void ExpData::appendSample(double xval, const double* yval, int count)
{
    x.append(xval);
    // Tested on the times after the append, so it holds for all columns at once; the zeros left by
    // resetColumns() must not count as extremes.
    const bool first = x.size() == 1;
    if (first) {
        minX = maxX = xval;
    } else {
        if (xval < minX)
            minX = xval;
        if (xval > maxX)
            maxX = xval;
    }
    // Surplus values are dropped, and a column that gets no value stays shorter than the times,
    // which the readers allow for.
    const int n = qMin(count, y.size());
    for (int i = 0; i < n; ++i) {
        const double v = yval[i];
        y[i].append(v);
        Sensor* s = sensors.at(i);
        if (first) {
            minY[i] = maxY[i] = v;
            if (s) {
                // One sample spans nothing, so the map limits open by 5 % of the sensor's range on
                // either side: range 0 to 100 and value 20 give 15 to 25.
                const float r = float(s->max - s->min);
                s->mapMin = v - 0.05 * r;
                s->mapMax = v + 0.05 * r;
            }
        } else {
            if (v < minY.at(i))
                minY[i] = v;
            if (v > maxY.at(i))
                maxY[i] = v;
            // While all values are equal, the limits set at the first sample stay, so the span
            // does not shrink to zero.
            if (s && maxY.at(i) > minY.at(i)) {
                s->mapMin = minY.at(i);
                s->mapMax = maxY.at(i);
            }
        }
        if (!s)
            continue;
        double lo = minY.at(i);
        double hi = maxY.at(i);
        if (s->needAltUnit()) {
            lo = s->convertToAltUnit(lo);
            hi = s->convertToAltUnit(hi);
            s->mapMin = lo;
            s->mapMax = hi;
        }
        // A window set through setSensorScale() is kept; otherwise the view follows the extremes
        // with each sample.
        if (!s->readSetMinMax) {
            s->minView = lo;
            s->maxView = hi;
        }
    }
}

// ---------------------------------------------------------------------------
// Loading a stored experiment
// ---------------------------------------------------------------------------

void ExpData::setDataNew(int count, QVector<double> t, double interval)
{
    appendIndex = 0;
    needSave = true;
    nSens = qMax(0, count);
    dt = interval;
    finalData = true;
    // The columns start without sensors and stay so until an add call fills them, which is why the
    // readers test for null.
    sensors = QVector<Sensor*>(nSens, nullptr);
    resetColumns(nSens);
    // Must follow resetColumns(), which clears the times.
    x = t;
    findMinMax(x, &minX, &maxX);
}

// Fills a column that setDataNew() has already made; any other index is ignored. The call puts a
// new sensor in place, so scales and names have to be set after it.
void ExpData::addSensorData(int dataIndex, int ID, QVector<double> v, int hint)
{
    if (!validColumn(dataIndex))
        return;
    Sensor* s = SensorPool::global().make(ID);
    sensors[dataIndex] = s;
    y[dataIndex] = v;
    findMinMax(v, &minY[dataIndex], &maxY[dataIndex]);

    s->mapMin = s->convertToAltUnit(minY.at(dataIndex));
    s->mapMax = s->convertToAltUnit(maxY.at(dataIndex));

    // The sensor's range is in the unit shown (the unit choice converts it when the
    // sensor is made), so the window is worked out there too.
    const double lo = s->convertToAltUnit(minY.at(dataIndex));
    const double hi = s->convertToAltUnit(maxY.at(dataIndex));
    const double actRange = hi - lo;
    // Data spanning less than a tenth of the sensor's range gets a window of that tenth, so that
    // small noise does not fill the graph. Range 0 to 100 with data from 40 to 42: the middle is
    // 41 and the window 36 to 46.
    const double minRange = (s->max - s->min) * 0.1;
    if (actRange >= minRange) {
        s->minView = lo;
        s->maxView = hi;
    } else {
        double m = (lo + hi) / 2;
        const double h = minRange / 2;
        // Slides the window back inside the sensor's range without narrowing it: data from 98 to
        // 100 has its middle at 99, 99 + 5 exceeds 100, so the middle moves to 95 and the window
        // is 90 to 100.
        if (m + h > s->max)
            m = s->max - h;
        if (m - h < s->min)
            m = s->min + h;
        s->minView = m - h;
        s->maxView = m + h;
    }
    curveModeHint[dataIndex] = hint;
}

void ExpData::addSpecialSensorData(QString name, QString unit, int dataIndex, QVector<double> v)
{
    if (!validColumn(dataIndex))
        return;
    Sensor* s = SensorPool::global().make(SENSOR_SPECIAL);
    sensors[dataIndex] = s;
    y[dataIndex] = v;
    findMinMax(v, &minY[dataIndex], &maxY[dataIndex]);
    s->name = name;
    s->unitName = unit;
    // A special column has no range of its own, so the data's extremes serve as both range and
    // view, 0 to 0 when it holds no number.
    s->min = s->minView = minY.at(dataIndex);
    s->max = s->maxView = maxY.at(dataIndex);
}

void ExpData::setSensorScale(int dataIndex, float minView, float maxView)
{
    Sensor* s = getSens(dataIndex);
    if (!s)
        return;
    // The limits arrive in the base unit. A maximum not above the minimum means no fixed window:
    // the view keeps its present limits, and later samples may move it again.
    s->readSetMinMax = maxView > minView;
    if (s->readSetMinMax) {
        s->minView = s->convertToAltUnit(minView);
        s->maxView = s->convertToAltUnit(maxView);
    }
}

void ExpData::setSensorScaleBar(int dataIndex, float barMinView, float barMaxView)
{
    Sensor* s = getSens(dataIndex);
    if (!s)
        return;
    // The bar display has its own limits, independent of the graph's window, under the same rule
    // for an empty or reversed range.
    s->barUserScale = barMaxView > barMinView;
    if (s->barUserScale) {
        s->barUserMin = s->convertToAltUnit(barMinView);
        s->barUserMax = s->convertToAltUnit(barMaxView);
    }
}

void ExpData::setSensorSpecialName(int dataIndex, QString name)
{
    if (Sensor* s = getSens(dataIndex))
        s->name = name;
}

void ExpData::setLeftPad(int dataIndex, int pad)
{
    if (dataIndex >= 0 && dataIndex < leftPad.size())
        leftPad[dataIndex] = pad;
}

int ExpData::getLeftPad(int dataIndex) const
{
    return dataIndex >= 0 && dataIndex < leftPad.size() ? leftPad.at(dataIndex) : 0;
}

// ---------------------------------------------------------------------------
// Editing and state
// ---------------------------------------------------------------------------

void ExpData::removeSamples(int from, int to)
{
    if (from < 0 || to < from)
        return;
    // Both ends are inclusive, and the stretch is clipped to each vector's own length, as columns
    // may be shorter than the times.
    auto cut = [from, to](QVector<double>& v) {
        if (from < v.size())
            v.remove(from, qMin(to, v.size() - 1) - from + 1);
    };
    cut(x);
    for (int i = 0; i < y.size(); ++i) {
        // Fillers among the removed samples are gone from the front pad.
        const int pad = leftPad.at(i);
        // Worked out before the cut, as it needs the old length. With a pad of 5, removing 2 to 9
        // takes fillers 2 to 4, so min(9, 4) - 2 + 1 = 3 go and 2 remain.
        if (from < pad && from < y.at(i).size())
            leftPad[i] = pad - (qMin(to, pad - 1) - from + 1);
        cut(y[i]);
    }
    // The shift counts from positions that the cut has just moved, so it cannot be continued.
    endShift();
}

void ExpData::replaceYVal(int iSens, int iSamp, double newVal)
{
    if (validColumn(iSens) && iSamp >= 0 && iSamp < y.at(iSens).size())
        y[iSens][iSamp] = newVal;
}

void ExpData::setXRange()
{
    if (x.isEmpty())
        return;
    // Scans all times again, for use after they were changed other than by appending.
    findMinMax(x, &minX, &maxX);
    finalData = true;
}

void ExpData::setSelectedSensor(int iSens)
{
    if (iSens < 0 || iSens >= sensors.size())
        return;
    // The selection moves even when the column has no sensor yet; the cached range and lower limit
    // then remain those of the previous one.
    iSelectedSensor = iSens;
    if (const Sensor* s = sensors.at(iSens)) {
        sensRange = s->max - s->min;
        minLimit = s->min;
    }
}

bool ExpData::isRepeatMode() const
{
    if (appendIndex <= 0 || nSens < 2 || nSens % 2 != 0)
        return false;
    const int half = nSens / 2;
    // Compares each column with the one half the list further on: IDs 1, 2, 1, 2 match, 1, 2, 2, 1
    // do not. A missing sensor on either side counts as no match.
    for (int i = 0; i < half; ++i) {
        const Sensor* a = sensors.at(i);
        const Sensor* b = sensors.at(i + half);
        if (!a || !b || a->ID != b->ID)
            return false;
    }
    return true;
}

bool ExpData::isRepeatMode1stPhase() const
{
    // The last column belongs to the repetition, so it lags behind the times until that run has
    // caught up. isRepeatMode() has to be asked first, as it rules out an experiment without
    // columns, where y.last() is not allowed.
    return isRepeatMode() && y.last().size() < x.size();
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

Sensor* ExpData::getSens(int i) const
{
    return i >= 0 && i < sensors.size() ? sensors.at(i) : nullptr;
}

Sensor* ExpData::getActiveSens() const
{
    return getSens(iSelectedSensor);
}

Sensor* ExpData::getActiveSensor() const
{
    return getSens(qMax(0, iSelectedSensor));
}

int ExpData::getYSize(int i) const
{
    return validColumn(i) ? y.at(i).size() : 0;
}

QVector<double> ExpData::getYNoConv(int i) const
{
    return validColumn(i) ? y.at(i) : QVector<double>();
}

QVector<double> ExpData::getY(int iSens) const
{
    if (!validColumn(iSens))
        return QVector<double>();
    const Sensor* s = sensors.at(iSens);
    // With no conversion to do, the stored vector itself is returned, which Qt shares instead of
    // copying.
    if (!s || !s->needAltUnit())
        return y.at(iSens);
    const QVector<double>& col = y.at(iSens);
    QVector<double> shown(col.size());
    for (int i = 0; i < col.size(); ++i)
        shown[i] = s->convertToAltUnit(col.at(i));
    return shown;
}

double ExpData::getYNoConvAt(int i, int j) const
{
    return validColumn(i) && j >= 0 && j < y.at(i).size() ? y.at(i).at(j) : 0.0;
}

double ExpData::getYAt(int iSens, int i) const
{
    if (!validColumn(iSens) || i < 0 || i >= y.at(iSens).size())
        return 0;
    const double v = y.at(iSens).at(i);
    const Sensor* s = sensors.at(iSens);
    return s ? s->convertToAltUnit(v) : v;
}

double ExpData::getLastXForIndex(int i) const
{
    const int n = getYSize(i);
    if (n == 0 || x.isEmpty())
        return 0;
    // A column and the times can differ in length, so the shorter one decides: 10 times and 6
    // values give x[5].
    return x.at(qMin(n, x.size()) - 1);
}

int ExpData::locateSensByIDQuiet(int ID) const
{
    for (int i = 0; i < sensors.size(); ++i) {
        if (sensors.at(i) && sensors.at(i)->ID == ID)
            return i;
    }
    return -1;
}

int ExpData::hasColorimeter() const
{
    // The result is a column index, so 0 is a hit; callers must compare with -1 and not use it as
    // a truth value.
    return locateSensByIDQuiet(SENSOR_COLORIMETER_R);
}

int ExpData::locateSensByID(int ID) const
{
    qDebug() << QString("ExpData::locateSensByID(%1)").arg(ID);
    // The list's size stands for "not found" during the search and turns into -1 on return.
    int found = sensors.size();
    for (int i = 0; i < sensors.size(); ++i) {
        const Sensor* s = sensors.at(i);
        if (!s)
            continue;
        qDebug() << QString("sensor %1 = %2 [%3]").arg(i).arg(s->name).arg(s->ID);
        if (s->ID == ID) {
            found = i;
            break;
        }
    }
    qDebug() << QString("ExpData::locateSensByID i=%1 [size=%2]").arg(found).arg(sensors.size());
    return found < sensors.size() ? found : -1;
}

// ---------------------------------------------------------------------------
// Series interface
// ---------------------------------------------------------------------------

int ExpData::pairedCount(int i) const
{
    return validColumn(i) ? qMin(y.at(i).size(), x.size()) : 0;
}

size_t ExpData::size() const
{
    // Counts the column's values even when there are fewer times; sample() clamps the index for
    // the rest.
    return validColumn(iSensorToDraw) ? size_t(y.at(iSensorToDraw).size()) : 0;
}

// Called for every point of every redraw: reads in place and allocates nothing.
QPointF ExpData::sample(size_t i) const
{
    const int d = iSensorToDraw;
    // In an XY plot a point needs a time and a value in both columns, so the shortest of the three
    // sets the limit.
    int n = pairedCount(d);
    const bool xy = validColumn(xySensIndex);
    if (xy)
        n = qMin(n, y.at(xySensIndex).size());
    if (n == 0)
        return QPointF(0, 0);
    // Compared as size_t before the cast, so a huge index is clamped to the last row and does not
    // wrap to a negative int.
    int k = i >= size_t(n) ? n - 1 : int(i);

    // A row without a value (a combined column whose logger had no sample at that
    // time) repeats the nearest sample before it, the one after it at the front: the
    // curve goes from the logger's sample before the gap to the one after it, as in the
    // logger's own graph, and no point is drawn where there was no sample.
    auto holds = [&](int j) {
        return !std::isnan(y.at(d).at(j)) && (!xy || !std::isnan(y.at(xySensIndex).at(j)));
    };
    // For values NaN, NaN, 5, NaN, 7 row 3 goes back to row 2, and row 0 finds nothing before it
    // and goes forward to row 2. If no row holds a value, k stays and the result is NaN.
    if (!holds(k)) {
        int j = k - 1;
        while (j >= 0 && !holds(j))
            --j;
        if (j < 0) {
            j = k + 1;
            while (j < n && !holds(j))
                ++j;
        }
        if (j >= 0 && j < n)
            k = j;
    }

    const Sensor* s = sensors.at(d);
    const double v = y.at(d).at(k);
    const double yv = s ? s->convertToAltUnit(v) : v;
    if (!xy)
        return QPointF(x.at(k), yv);
    const Sensor* sx = sensors.at(xySensIndex);
    const double u = y.at(xySensIndex).at(k);
    return QPointF(sx ? sx->convertToAltUnit(u) : u, yv);
}

// Answers from the extremes already kept, without scanning the samples. An XY plot takes its
// horizontal extent from the other column in place of the times.
QRectF ExpData::boundingRect() const
{
    const int d = iSensorToDraw;
    if (x.isEmpty() || !validColumn(d))
        return QRectF(0, 0, 0, 0);
    if (validColumn(xySensIndex))
        return QRectF(minY.at(xySensIndex), minY.at(d), maxY.at(xySensIndex) - minY.at(xySensIndex),
                      maxY.at(d) - minY.at(d));
    return QRectF(minX, minY.at(d), maxX - minX, maxY.at(d) - minY.at(d));
}

double ExpData::getMinY(int iSens) const
{
    if (!validColumn(iSens))
        return 0;
    const Sensor* s = sensors.at(iSens);
    return s ? s->convertToAltUnit(minY.at(iSens)) : minY.at(iSens);
}

double ExpData::getMaxY(int iSens) const
{
    if (!validColumn(iSens))
        return 0;
    const Sensor* s = sensors.at(iSens);
    return s ? s->convertToAltUnit(maxY.at(iSens)) : maxY.at(iSens);
}

double ExpData::lastX() const
{
    const int n = getYSize(iSensorToDraw);
    if (n == 0 || x.isEmpty())
        return 0;
    return x.at(qMin(n, x.size()) - 1);
}

double ExpData::getTimeScaledT() const
{
    // Without an attached axis the unit is one second, in agreement with the default unit name
    // below.
    return timeScale ? timeScale->getdT() : 1.0;
}

QString ExpData::getTimeScaleUnitName() const
{
    if (timeScale)
        return timeScale->getUnitName();
    // The time axis's own default: seconds.
    return QCoreApplication::translate("time unit", "s");
}

QString ExpData::getTimeScaleString(int iSamp) const
{
    // No axis or an index outside the times gives an empty string, so callers need not check
    // first.
    if (!timeScale || iSamp < 0 || iSamp >= x.size())
        return QString();
    return timeScale->getTimeString(x.at(iSamp));
}
