#pragma once
// The time axis of every graph, and the time formatter of the marker texts, the bar
// graph, the table and the experiment data. x values stay in seconds (sample numbers
// under manual sampling); only the texts are written in the display unit.

#include "expdata.h"

#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>

#include <QString>

enum units : int { UNIT_MANUAL = 0, UNIT_MS = 1, UNIT_SEC = 2, UNIT_MIN = 3, UNIT_HOUR = 4 };

class TimeScaleDraw : public QwtScaleDraw, public TimeAxisFormat
{
public:
    explicit TimeScaleDraw(bool isBar);
    ~TimeScaleDraw() override;

    // A value outside the enumeration changes `unit` only.
    void setUnit(units u);
    units getUnit() const { return unit; }
    // Unit from the largest x shown (seconds) and the sample interval `res`
    // (0: manual sampling).
    void setUnitByMaxX(double x, double res);

    double getdT() const override;     // seconds per unit; 1 for manual sampling
    double getFactor() const; // the sample interval in the unit
    double getRes() const { return res; }
    QString getUnitName() const override;
    static QString getDefaultUnitName();
    QString getDeltaName() const;
    QString getTimeOrSample() const;
    QString getTimeString(double t) const override;

    QwtText label(double v) const override;

    // On minute and hour axes of line graphs, a division of [xMin, xMax] (seconds)
    // whose ticks fall on round values of the unit (0.5 min = 30 s rather than 25 s).
    // Any other axis gets `div` back unchanged. A `stepSize` (seconds, 0: choose one)
    // comes from automatic scaling, which TimeScaleEngine also does in the unit. Used
    // by TimeScaleEngine, so it holds for fixed and for automatically scaled axes alike.
    QwtScaleDiv fixTimeDiv(const QwtScaleDiv& div, double xMin, double xMax,
                           int maxMajor = 8, int maxMinor = 5, double stepSize = 0) const;
    // Whether the axis is divided in its unit rather than in seconds: minute and hour
    // axes of line graphs.
    bool dividesInUnit() const;

    bool isBarAxis() const { return isBar; }
    bool isJunior() const { return isP8; }

private:
    // Decimals of a minute or hour label: one, or as many as the spacing of the major
    // ticks needs for no two of them to read the same (1.85, 1.90, 1.95 minutes).
    int unitLabelDecimals() const;

    units unit = UNIT_SEC;
    double dt = 1;
    // Sample interval in seconds. Before the first setUnitByMaxX a resolution of one
    // second is assumed, so times are written as plain numbers.
    double res = 1;
    bool isBar = false;
    bool isP8 = false;
};

// The x-axis scale engine of the graphs: scales and divides the shown range in the time
// axis's unit, so that minute and hour ticks land on round values of that unit, on a
// fixed range and under automatic scaling (which a fixed scale division would end).
class TimeScaleEngine : public QwtLinearScaleEngine
{
public:
    explicit TimeScaleEngine(const TimeScaleDraw* draw);
    void autoScale(int maxNumSteps, double& x1, double& x2, double& stepSize) const override;
    QwtScaleDiv divideScale(double x1, double x2, int maxMajorSteps, int maxMinorSteps,
                            double stepSize = 0.0) const override;

private:
    const TimeScaleDraw* draw;
};
