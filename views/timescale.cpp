/*
 * Turns times in seconds into text and ticks in a display unit. setUnitByMaxX picks the unit and
 * records the sample interval; label and getTimeString then format from that shared state.
 * TimeScaleEngine reads the same object through its pointer: on minute and hour axes of line
 * graphs the range is divided by dt, Qwt chooses round steps, and the results are multiplied back,
 * so plotted x values stay in seconds. The unit has to be set before the axis is scaled, or the
 * steps follow the previous one.
 */
#include "timescale.h"

#include "common.h"
#include "settingskeys.h"
#include "valuescaledraw.h"

#include <QCoreApplication>

#include <cmath>

namespace {

struct UnitRow
{
    double dt;
    const char* name;
};

// Seconds per unit and the unit's name (translation context "time unit").
const UnitRow unitTable[] = {
    { 0, "" },
    { 0.001, QT_TRANSLATE_NOOP("time unit", "ms") },
    { 1, QT_TRANSLATE_NOOP("time unit", "s") },
    { 60, QT_TRANSLATE_NOOP("time unit", "min") },
    { 3600, QT_TRANSLATE_NOOP("time unit", "h") },
};

// Guards the table index, since units is based on int and can hold values outside its enumerators;
// the table rows must stay in enumerator order.
bool isTableUnit(int u) { return u >= UNIT_MANUAL && u <= UNIT_HOUR; }

QString twoDigits(long long v) { return QString("%1").arg(v, 2, 10, QChar('0')); }

} // namespace

TimeScaleDraw::TimeScaleDraw(bool isBar)
    : isBar(isBar)
{
    // The setting is read once, so an existing object keeps its formatting when the stored value
    // changes.
    auto s = ZantiSettings::openStore();
    isP8 = ZantiSettings::readString(*s, ZANTI_VERSION) == QLatin1String(ZantiSettings::VERSION_JUNIOR);
}

TimeScaleDraw::~TimeScaleDraw() = default;

void TimeScaleDraw::setUnit(units u)
{
    const units before = unit;
    const double dtBefore = dt;
    unit = u;
    if (isTableUnit(u))
        dt = unitTable[u].dt;
    // The axis caches its tick labels; they must be rewritten in the new unit.
    if (unit != before || dt != dtBefore)
        invalidateCache();
}

// A largest x of 90 s gives seconds, 600 s minutes, and 6000 s (100 min) or more gives hours. An
// interval of 0 is tested first, because x then counts samples and says nothing about time.
void TimeScaleDraw::setUnitByMaxX(double x, double r)
{
    res = r;
    if (r == 0)
        setUnit(UNIT_MANUAL);
    else if (x < 100)
        setUnit(UNIT_SEC);
    else if (x < 6000)
        setUnit(UNIT_MIN);
    else
        setUnit(UNIT_HOUR);
}

double TimeScaleDraw::getdT() const
{
    return dt > 0 ? dt : 1;
}

// A 30 s interval on a minute axis gives 30 / 60 = 0.5; under manual sampling dt is 0 and the
// factor is 1.
double TimeScaleDraw::getFactor() const
{
    return dt > 0 ? res / dt : 1;
}

QString TimeScaleDraw::getUnitName() const
{
    if (!isTableUnit(unit) || unit == UNIT_MANUAL)
        return QString();
    return QCoreApplication::translate("time unit", unitTable[unit].name);
}

QString TimeScaleDraw::getDefaultUnitName()
{
    return QCoreApplication::translate("time unit", unitTable[UNIT_SEC].name);
}

QString TimeScaleDraw::getDeltaName() const
{
    return unit == UNIT_MANUAL ? QStringLiteral("dX") : QStringLiteral("dt");
}

QString TimeScaleDraw::getTimeOrSample() const
{
    if (unit == UNIT_MANUAL)
        return QCoreApplication::translate("x axis for manual sampling mode", "Sample");
    return QCoreApplication::translate("X axis for automatic sampling modes", "Time");
}

// The sample interval decides how much detail is written: on a seconds axis 0.05 gives two
// decimals, and on a minute axis 125 s reads 2:05, or just 2 once samples are at least 60 s apart.
// Minutes and seconds are cut, not rounded, so 125.9 s is still 2:05.
QString TimeScaleDraw::getTimeString(double t) const
{
    switch (unit) {
    case UNIT_MANUAL:
        return QString::number(static_cast<long long>(t));
    case UNIT_MS:
        // Nothing picks milliseconds today; should it, whole milliseconds read best.
        return Common::myToString(t / 0.001, 'f', 0);
    case UNIT_SEC: {
        int p;
        if (res >= 0.1)
            p = 1;
        else if (res >= 0.01)
            p = 2;
        else if (res >= 0.001)
            p = 3;
        else
            p = 5;
        if (isP8)
            p = 0;
        if (res < 1)
            return Common::myToString(t, 'f', p);
        return QString::number(t, 'g', 6);
    }
    case UNIT_MIN: {
        const long long m = static_cast<long long>(t / 60);
        const long long s = static_cast<long long>(t - 60.0 * m);
        if (res >= 60)
            return QString::number(m);
        return QString("%1:%2").arg(m).arg(twoDigits(s));
    }
    case UNIT_HOUR: {
        const long long h = static_cast<long long>(t / 3600);
        const long long m = static_cast<long long>((t - 3600.0 * h) / 60);
        return QString("%1:%2").arg(h).arg(twoDigits(m));
    }
    }
    return QString::number(t);
}

QwtText TimeScaleDraw::label(double v) const
{
    // Manual (dt 0) and seconds (dt 1) axes label v itself; beyond this test dt exceeds 1, so
    // dividing by it is defined.
    if (dt <= 1) {
        if (isP8)
            return QwtText(QString("%1").arg(static_cast<long long>(v)));
        return QwtText(ValueScaleDraw::tickText(v, ValueScaleDraw::majorStep(scaleDiv())));
    }
    if (!isBar) {
        if (isP8)
            return QwtText(QString("%1").arg(static_cast<long long>(v / dt)));
        return QwtText(QString("%L1").arg(v / dt, 0, 'f', unitLabelDecimals()));
    }
    // Bar graphs place their bars in the unit already: minutes:seconds or hours:minutes.
    const double whole = std::floor(v);
    // For 2.25 the fraction 0.25 * 60 is 15, written as 2:15.
    const long long frac = static_cast<long long>((v - whole) * 60);
    return QwtText(QString("%1:%2").arg(static_cast<long long>(whole)).arg(twoDigits(frac)));
}

int TimeScaleDraw::unitLabelDecimals() const
{
    if (!(dt > 0))
        return 1;
    // Ticks 3 s apart are 0.05 min apart and need two decimals; the lower limit of 1 also replaces
    // the -1 returned for an unusable step.
    return qMax(1, ValueScaleDraw::decimalsForStep(ValueScaleDraw::majorStep(scaleDiv()) / dt));
}

bool TimeScaleDraw::dividesInUnit() const
{
    return !isBar && dt > 1;
}

QwtScaleDiv TimeScaleDraw::fixTimeDiv(const QwtScaleDiv& div, double xMin, double xMax,
                                      int maxMajor, int maxMinor, double stepSize) const
{
    if (!dividesInUnit() || !(xMax > xMin) || !std::isfinite(xMin) || !std::isfinite(xMax))
        return div;
    QwtLinearScaleEngine engine;
    const QwtScaleDiv inUnit = engine.divideScale(xMin / dt, xMax / dt, maxMajor, maxMinor, stepSize / dt);
    QList<double> ticks[QwtScaleDiv::NTickTypes];
    for (int type = 0; type < QwtScaleDiv::NTickTypes; ++type) {
        for (double t : inUnit.ticks(type))
            ticks[type].append(t * dt);
    }
    // The bounds are passed on as given, not converted back, so rounding cannot shift the ends of
    // the range.
    return QwtScaleDiv(xMin, xMax, ticks);
}

// The pointer is kept but not owned, so draw must outlive the engine; null gives plain linear
// scaling.
TimeScaleEngine::TimeScaleEngine(const TimeScaleDraw* draw)
    : draw(draw)
{
}

void TimeScaleEngine::autoScale(int maxNumSteps, double& x1, double& x2, double& stepSize) const
{
    // Automatic scaling chooses its step and widens the range to whole steps; on a
    // minute or hour axis both are done in the unit, or a live graph would tick every
    // 20 s and label it 0.3 min.
    if (!draw || !draw->dividesInUnit() || !std::isfinite(x1) || !std::isfinite(x2)) {
        QwtLinearScaleEngine::autoScale(maxNumSteps, x1, x2, stepSize);
        return;
    }
    const double unit = draw->getdT();
    double lo = x1 / unit;
    double hi = x2 / unit;
    QwtLinearScaleEngine::autoScale(maxNumSteps, lo, hi, stepSize);
    x1 = lo * unit;
    x2 = hi * unit;
    // The step returns to seconds because fixTimeDiv divides it by dt again; left in minutes, 0.5
    // would be taken for half a second.
    stepSize *= unit;
}

QwtScaleDiv TimeScaleEngine::divideScale(double x1, double x2, int maxMajorSteps,
                                         int maxMinorSteps, double stepSize) const
{
    const QwtScaleDiv div =
        QwtLinearScaleEngine::divideScale(x1, x2, maxMajorSteps, maxMinorSteps, stepSize);
    if (!draw)
        return div;
    const double lo = qMin(x1, x2);
    const double hi = qMax(x1, x2);
    QwtScaleDiv fixed = draw->fixTimeDiv(div, lo, hi, maxMajorSteps, maxMinorSteps, std::fabs(stepSize));
    if (x1 > x2)
        fixed.invert();
    return fixed;
}
