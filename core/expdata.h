#pragma once
// One experiment in memory: the sample times, one column of stored values per sensor
// (always in the sensor's base unit), the extremes of each column and the graphs' hints.
// The same object is the series the graph curves draw from: it answers for one column
// at a time, the column to draw, with values in the unit the user sees.
//
// Eight of these belong to the logger slots and one is the class data, the combined
// experiment of all loggers. GUI thread only; nothing is locked.
//
// Sensors are shared, never owned: a logger's data uses the logger's own Sensor objects
// as its columns, the class data uses the selected sensor of each logger's data, and the
// sensors the data makes itself (sub-channels, computed and loaded columns) come from
// SensorPool::global().

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

#include <qwt_series_data.h>

#include "fftdata.h"

class LoggerSource;
class Sensor;

// The kind of a computed column (Sensor::specialType of a SENSOR_SPECIAL sensor).
constexpr int CURVE_DERIV = 2;

// What the experiment asks of the time axis of the graph that shows it: the graph's
// time scale draw implements it and attaches itself with ExpData::setTimeScale.
class TimeAxisFormat
{
public:
    virtual ~TimeAxisFormat() = default;
    // Length of the axis unit in seconds; 1 for manual sampling.
    virtual double getdT() const = 0;
    // Name of the axis unit ("ms", "s", "min", "h"; empty for sample numbers).
    virtual QString getUnitName() const = 0;
    // A time in seconds written in the axis unit.
    virtual QString getTimeString(double t) const = 0;
};

// The smallest and the largest element of `vec`; an empty vector leaves both as they were.
void findMinMax(QVector<double> vec, double* minval, double* maxval);

class ExpData : public QwtSeriesData<QPointF>
{
public:
    // The data of a logger slot, reading that slot's logger state (not owned).
    explicit ExpData(LoggerSource* drum);
    // The class data: no logger.
    ExpData();
    ~ExpData() override;
    ExpData(const ExpData&) = delete;
    ExpData& operator=(const ExpData&) = delete;

    bool isClassData() const { return classData; }
    LoggerSource* getDrum() const { return drum; }

    // ---- New experiments ----
    void setDataNewEmpty(QVector<Sensor*> loggerSensors, double dt, QString name);
    void setDataNewEmpty(QVector<Sensor*> loggerSensors, double dt);
    // The columns of a logger list: active sensors (download-active when `isDownload`),
    // compound sensors split into new sub-channels. The class data takes every entry.
    void fillSensorListFromLoggerList(QVector<Sensor*> loggerSensors, bool isDownload);
    // Takes the experiment the logger has just delivered by a download.
    void getLoggerExperiment();

    // ---- Appending ----
    // Live sample number `nSamp`, taken from the sensors' last values.
    void addSample(short nSamp);
    // One time and one value per column (base unit).
    void addSample(double xval, QVector<double> yval);
    // Class data: brings column `index` up to date with the data of slot `index`.
    void addSample(int index, ExpData* refData);
    // Class data: addSample(columns[k], members[k]) for every k, in one pass over the rows.
    void addSamples(const QVector<int>& columns, const QVector<ExpData*>& members);

    // ---- Loading a stored experiment ----
    void setDataNew(int nSens, QVector<double> t, double dt);
    void addSensorData(int dataIndex, int ID, QVector<double> v, int curveModeHint);
    void addSpecialSensorData(QString name, QString unit, int dataIndex, QVector<double> v);
    void setSensorScale(int dataIndex, float minView, float maxView);
    void setSensorScaleBar(int dataIndex, float barMinView, float barMaxView);
    void setSensorSpecialName(int dataIndex, QString name);
    void setLeftPad(int dataIndex, int pad);
    int getLeftPad(int dataIndex) const;
    void setAppendIndex(int index) { appendIndex = index; }
    int getAppendIndex() const { return appendIndex; }

    // ---- Appending a second experiment ----
    // Puts the columns of `other` after this experiment's columns, sample 0 beside
    // sample 0, as the next appended experiment: its sensors (taken over, not copied:
    // `other` is a loaded file, not a logger's data), samples, front pads and curve-mode
    // hints. The times are extended one interval apart to the longest column. The
    // intervals are not compared here; the caller decides whether they match.
    void appendData(ExpData* other);
    // Moves the columns of the most recently appended experiment `shift` samples against
    // the others, counted from the unshifted position: a later start (shift > 0) puts
    // filler samples in front of the appended columns, an earlier one in front of the
    // others; fillers repeat the column's first value and count in its front pad. The
    // times follow the longest column, never shorter than they were unshifted. Any
    // other change of the columns or samples ends what can be shifted.
    void shiftLastData(int shift);
    int getLastShift() const { return lastShift; }
    // The columns of the most recently appended experiment, [from, to); empty when
    // nothing can be shifted.
    int appendedFrom() const { return shiftFrom; }
    int appendedTo() const { return shiftTo; }

    // ---- Editing and state ----
    void removeSamples(int from, int to);
    void replaceYVal(int iSens, int iSamp, double newVal);
    void setXRange();
    void setSelectedSensor(int iSens);
    int activeSensIndex() const { return iSelectedSensor; }
    int getSelectedSensor() const { return iSelectedSensor; }
    void setNeedSave(bool tf) { needSave = tf; }
    bool isNeedSave() const { return needSave; }
    void setGroupName(QString name) { groupName = name; }
    QString getGroupName() const { return groupName; }

    // An appended run and its repetition: the columns' second half repeats the sensors
    // of the first half. The first phase lasts while the repetition is being recorded.
    bool isRepeatMode() const;
    bool isRepeatMode1stPhase() const;

    // ---- Reading ----
    int getNSens() const { return nSens; }
    Sensor* getSens(int i) const;
    // The selected column's sensor; nullptr while the selection lies outside the columns.
    Sensor* getActiveSens() const;
    // The same, reading a selection below 0 as column 0.
    Sensor* getActiveSensor() const;
    QVector<Sensor*> getSensors() const { return sensors; }
    int getXSize() const { return x.size(); }
    double getXAt(int i) const { return i >= 0 && i < x.size() ? x.at(i) : 0.0; }
    QVector<double> getX() const { return x; }
    int getYSize(int i) const;
    QVector<double> getYNoConv(int i) const;
    double getYNoConvAt(int i, int j) const;
    double getYNoTempConversionAt(int i, int j) const { return getYNoConvAt(i, j); }
    QVector<double> getY(int iSens) const;
    double getYAt(int iSens, int i) const;
    double getLastXForIndex(int i) const;
    // The first column of a colorimeter's red channel, -1 when none.
    int hasColorimeter() const;
    int locateSensByID(int ID) const;

    // ---- Series interface: the column to draw ----
    size_t size() const override;
    QPointF sample(size_t i) const override;
    QRectF boundingRect() const override;
    void setSensorToDraw(int iSens) { iSensorToDraw = iSens; }
    int getSensorToDraw() const { return iSensorToDraw; }
    void setXYIndex(int index) { xySensIndex = index; }
    int getXYIndex() const { return xySensIndex; }
    bool isXYPlot() const { return xySensIndex >= 0; }
    double getMinY(int iSens) const;
    double getMaxY(int iSens) const;
    double getMinY() const { return getMinY(iSensorToDraw); }
    double getMaxY() const { return getMaxY(iSensorToDraw); }
    double firstX() const { return x.isEmpty() ? 0 : x.first(); }
    // Time of the last sample of the column to draw; 0 when it or the times are empty.
    double lastX() const;

    void setTimeScale(TimeAxisFormat* ts) { timeScale = ts; }
    bool timeScaleSet() const { return timeScale != nullptr; }
    double getTimeScaledT() const;
    QString getTimeScaleUnitName() const;
    QString getTimeScaleString(int iSamp) const;

    // ---- Class data ----
    void copyValues(int iSens, ExpData* fromData);
    // copyValues(columns[k], members[k]) for every k, in one pass over the rows: a rebuild
    // costs one merge of the loggers' times, whatever their rates.
    void copyValues(const QVector<int>& columns, const QVector<ExpData*>& members);
    void updateMean(bool reset);
    void makeUniformScales(int ID);
    void makeUniformScales();
    void makeUniformScalesAfterOpen();

    // ---- Analysis ----
    double interpolateY(int iSens, double X) const;
    double approximateDeriv(int iSens, double x1, double y1) const;
    double integral(int iSens, double x1, double x2) const;
    void regression(int degree, int iSens, double x1, double x2, double* a, double* b, double* c,
                    double* r) const;
    void regressionXY(int degree, int iSens, double x1, double x2, double y1, double y2, double* a,
                      double* b, double* c, double* r) const;
    static void linearRegression(QList<QPointF> data, double* a, double* b, double* r);
    static void quadRegression(QList<QPointF> data, double* a, double* b, double* c, double* r);
    void smoothCurve();
    void addSpecialCurve(int type);
    void doCrop(double x0, double x1);
    void photoSpeed(int iSens, double* speed, double* midTime, double* delT, double* width) const;
    void photoAccel(int iSens1, int iSens2, double* accel, double* delV, double* midTime,
                    double* deltaT) const;
    // Minimum, maximum, mean and population standard deviation of the selected column in
    // its shown unit (filler samples at the front and rows without a value left out); all 0
    // without samples.
    void calcStat(double* min, double* max, double* avg, double* stdv) const;
    // The spectrum of column iSens over the samples with x1 <= x <= x2 (the whole column
    // when x1 equals x2), in the shown unit, into fftData: the largest power of two of
    // them from the middle of the stretch. Fewer than 4 samples or an interval of 0
    // (manual sampling) give an empty spectrum.
    void fft(int iSens, double x1, double x2);

    // ---- Public fields read and written by the views ----
    bool finalData = false;
    QVector<double> minY;
    QVector<double> maxY;
    QVector<int> curveModeHint;
    double sensRange = 0;
    double minLimit = 0;
    double dt = 1;
    int smoothKernel = 3;
    // The spectrum series of the experiment, owned by it (the class data has one too).
    FFTData* fftData = nullptr;

private:
    void resetColumns(int count);
    // Times extended one interval apart to `count`; minX and maxX follow.
    void fitTimesTo(int count);
    // Nothing is left to shift.
    void endShift();
    // Appends one time and `count` values; the live path passes a reused buffer.
    void appendSample(double xval, const double* yval, int count);
    // Class data: one logger's samples on their way into a column.
    struct ClassSource
    {
        int column = -1;
        const double* times = nullptr;
        int timeCount = 0;   // times that become rows
        const double* values = nullptr;
        int valueCount = 0;  // values of the first valueCount times
        int timesFrom = 0;   // the first time to merge
        int valuesFrom = 0;  // the first value after the column's last sample
        int mark = -1;       // the sample whose row is reported in markRow
        int markRow = -1;
        bool wasEmpty = false;
        ExpData* from = nullptr;
        int rowsAt = 0;      // where the rows of its merged times start in mergeRows
    };
    // The samples of `refData`'s selected column after column `index`'s last sample;
    // with `allTimes`, all of `refData`'s times as rows as well.
    ClassSource classSource(int index, const ExpData* refData, bool allTimes) const;
    // Class data: merges the sources' times into the rows in one pass (a time within the
    // tolerance of a row is that row) and puts each value into the row of its time; a
    // column passed over by new rows has no value (NaN) there, and the mean is worked
    // out again from the first new row between old ones.
    void mergeClassSources(ClassSource* sources, int count);
    // The source of addSample(index, refData); false when there is none.
    bool liveSource(int index, ExpData* refData, ClassSource* s, bool* firstFill);
    int locateSensByIDQuiet(int ID) const;
    bool validColumn(int i) const { return i >= 0 && i < y.size(); }
    // Number of samples that have both a time and a value in column i.
    int pairedCount(int i) const;
    // Index i in [1, n-1] of the stretch x[i-1] <= X < x[i] (n >= 2), as a scan from the
    // first sample would find it: the first i with X < x[i], at most n - 1, at least 1.
    int stretchIndex(double X, int n) const;
    // A row without a value (NaN), such as another logger's time in a combined
    // experiment: the column's curve, and every figure read from it, goes from its
    // sample before such rows to the one after them, whatever slot holds the data.
    // Moves the stretch [a, b] of rows below n to the column's own samples, its first
    // or last two beyond its ends; a or b then lies outside [0, n) when the column has
    // fewer than two.
    void ownSamplesAround(int iSens, int n, int* a, int* b) const;
    // First blocked stretch of a photogate column: false when the gate never blocks.
    bool photoStretch(int iSens, double* t0, double* t1) const;
    double photoWidth() const;

    bool classData = false;
    int appendIndex = 0;
    QVector<int> leftPad;
    // The appended experiment's columns, its present shift and the times it started with.
    int shiftFrom = 0;
    int shiftTo = 0;
    int lastShift = 0;
    QVector<double> unshiftedX;
    TimeAxisFormat* timeScale = nullptr;
    QVector<double> x;
    QVector<QVector<double>> y;
    LoggerSource* drum = nullptr;
    int iSensorToDraw = 0;
    int iSelectedSensor = 0;
    int xySensIndex = -1;
    int nSens = 0;
    QVector<Sensor*> sensors;
    bool needSave = false;
    double minX = 0;
    double maxX = 0;
    QString groupName;

    // Values of one live sample, kept so that appending allocates nothing.
    QVector<double> liveValues;
    // Scratch of the class data's merge, kept between calls.
    QVector<double> mergeTimes;
    QVector<int> mergeOldRows;
    QVector<int> mergeRows;
};
