#pragma once
// A mark on a graph: annotation, x-marker, tangent, regression, integral or the
// floating text of one of them. Its y values are on its own sensor's scale.

#include <qwt_plot_marker.h>

#include <QObject>
#include <QPixmap>

class scaleManager;
class myPlotCurve;

enum markerType {
    MARKER_ANNOTATE = 0,
    MARKER_X = 1,
    MARKER_X_GHOST = 2,
    MARKER_TANGENT = 3,
    MARKER_REGRESSION = 4,
    MARKER_FLOATING_TEXT = 5,
    MARKER_BUBBLE_TIP = 6,
    MARKER_FFT = 7,
    MARKER_INTEGRAL = 8,
    MARKER_LAST = 9
};

class myPlotMarker : public QObject, public QwtPlotMarker
{
    Q_OBJECT

public:
    // A marker made by a graph.
    myPlotMarker(int iSens, scaleManager* scaler, int type);
    // A marker read from an experiment file; the graph gives it its scales when it
    // installs it (Plot::setMarkers).
    myPlotMarker(int iSens, int type);
    ~myPlotMarker() override;

    void draw(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
              const QRectF& canvasRect) const override;

    void setBubble(bool tf) { bubble = tf; }
    bool isBubble() const { return bubble; }
    void setPic(const QPixmap& p);
    bool isPic() const { return bubPic; }
    QPixmap getPic() const { return pic; }
    // Locking is one way: a locked marker stays hidden.
    void lock();
    bool isLocked() const { return locked; }
    void setShown(bool tf) { shown = tf; }
    bool isShown() const { return shown; }
    void setScaler(scaleManager* s) { scaler = s; }
    scaleManager* getScaler() const { return scaler; }

    int iSens;
    int iReg = -1;
    int type;
    myPlotMarker* connectTo = nullptr;
    double pointToXVal = 0, pointToYVal = 0;
    myPlotCurve* curve = nullptr;
    int xOffset = 0, yOffset = 0;
    double linX0 = 0, linX1 = 0;
    double a = 0, b = 0, c = 0;
    double r = 0;
    double integral = 0;
    double slope = 0;
    QString typeName;

private:
    scaleManager* scaler = nullptr;
    bool shown = true;
    bool bubble = false;
    bool bubPic = false;
    bool locked = false;
    QPixmap pic;
};
