#pragma once
// Every sensor column of a graph has a y scale of its own, so a temperature and a light
// curve share one canvas without one flattening the other. The y axis shows only the
// active column's scale; curves, markers and hit-testing map through fixScaleY.

#include <QList>
#include <QString>
#include <QVector>

class ExpData;
class QwtScaleMap;

class oneScale
{
public:
    oneScale(double dataMin, double dataMax, double sensRange, double minLimit, int groupIndex,
             const QString& groupName, const QString& sensName);

    // Full range from the data, then the zoom window at the given fractions of it.
    void calcScales(double minZoom, double maxZoom);
    // Drops a user range and recomputes from the data, unzoomed.
    void calcScales();
    void setZoomScales(double minZoom, double maxZoom);
    void updateScale(double dataMin, double dataMax, double zoomMin, double zoomMax);
    // Fixes full and zoom range to [uMin, uMax]; a class range is not a user range.
    void setUserScales(double uMin, double uMax, bool isClass);
    bool isUserScale() const { return userScale; }

    double dataMin, dataMax;
    double sensRange;
    double minLimit;
    double scaleFullMin = 0, scaleFullMax = 1;
    double scaleZoomMin = 0, scaleZoomMax = 1;
    int groupIndex;
    QString groupName, sensName;

private:
    bool userScale = false;
};

class scaleManager
{
public:
    scaleManager();
    ~scaleManager();
    scaleManager(const scaleManager&) = delete;
    scaleManager& operator=(const scaleManager&) = delete;

    // One scale per column of `data`, each from its own sensor's range.
    void setScales(ExpData* data, bool isClass);
    // Slot graphs: follow the growing data.
    void updateScales(ExpData* data);
    // Class graph: take the class view ranges.
    void updateClassScales(ExpData* data);

    // Zoom every scale to the band [bottom, top] given in the units of column iSens.
    void setZoom(int iSens, double bottom, double top);
    // Back to the data ranges; drops every range the user fixed.
    void setZoomOut();

    double getScaleMin(int iSens) const;
    double getScaleMax(int iSens) const;
    void fixScaleY(QwtScaleMap* map, int iSens) const;

    int count() const { return scales.size(); }
    double getZoomMin() const { return zoomMin; }
    double getZoomMax() const { return zoomMax; }

    QVector<oneScale*> scales;

private:
    void clear();
    void unifyTemperatureScales();
    void unifyRepeatedScales();

    QList<oneScale*> tempScales;
    double zoomMin = 0;
    double zoomMax = 1;
};
