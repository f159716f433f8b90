#pragma once
// A mark on a graph: annotation, x-marker, tangent, regression, integral or the
// floating text of one of them. Its y values are on its own sensor's scale.

#include <qwt_plot_marker.h>

#include <QByteArray>
#include <QLineF>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>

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

// Pixels between a balloon's outline and its text, and the size of its curved corners.
constexpr int BUBBLE_MARGIN = 8;
// Pixels of the longer side of a picture in a balloon.
constexpr int BUBBLE_IMAGE = 100;

// Drawing order of a graph's items (higher on top): curves are at 20; the lines and
// areas of markers (x, tangent, regression, integral) at 30; the lines from texts to
// their points at 35; the texts themselves above everything, so that nothing drawn
// later crosses a readout.
constexpr double MARKER_Z = 30;
constexpr double LEADER_Z = 35;
constexpr double TEXT_Z = 40;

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
    // A picture read from a file that was not decoded: its bytes as the file held them
    // (JPEG, or PNG when `jpeg` is false), saved back unchanged. The balloon shows no
    // picture meanwhile; a picture set later replaces it.
    void setStoredPic(const QByteArray& bytes, bool jpeg);
    QByteArray getStoredPic() const { return storedPic; }
    bool isStoredPicJpeg() const { return storedPicJpeg; }
    // Locking is one way: a locked marker stays hidden.
    void lock();
    bool isLocked() const { return locked; }
    void setShown(bool tf) { shown = tf; }
    bool isShown() const { return shown; }
    void setScaler(scaleManager* s) { scaler = s; }
    scaleManager* getScaler() const { return scaler; }

    // Balloon tip of an attached annotation, in canvas pixels: the distance from
    // `point` to it, and the tip itself in `tip`.
    double distToBubbleTip(QPointF point, QPointF* tip) const;
    // Moves the balloon's tip onto a canvas point by changing the offsets.
    void fixBalloonOffset(QPointF newTip);
    // Whether `point` lies in the pointer triangle between a label rectangle and a tip.
    static bool isInTriangle(QRectF rect, QPointF tip, QPointF point);
    // Size a picture is shown at in a balloon: BUBBLE_IMAGE on its longer side.
    static QSize shownPictureSize(const QPixmap& picture);
    // The box (or balloon) the label of a text is drawn in, in canvas pixels, for the
    // marker standing at `at`; empty for a marker without a label box.
    QRectF labelBox(QPointF at) const;
    // The line from a floating text to its partner or anchor; the graph draws all these
    // lines under all texts (MarkerLeaders).
    void drawLeader(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap) const;

    int iSens;
    // Index in the graph's marker list of the regression an x-marker sits on, -1 on a
    // sensor's curve. The graph keeps it in step with `regression`, which is the link
    // itself: an index goes stale when an earlier marker is removed.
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
    // The regression line an x-marker sits on; null on a sensor's curve.
    QPointer<myPlotMarker> regression;
    // A photogate result the graph made when it bound its data; such texts are made
    // anew for every binding and never saved.
    bool isPhotoGateText = false;

private:
    static bool intersect(const QLineF& a, const QLineF& b);
    void drawBalloon(QPainter* painter, double x0, double y0) const;
    void drawBox(QPainter* painter, double x0, double y0) const;
    void drawTangent(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                     const QRectF& canvasRect, double x0, double y0) const;
    void drawIntegral(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                      const QRectF& canvasRect) const;
    void drawRegression(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                        const QRectF& canvasRect) const;
    // The canvas maps of the graph the marker is attached to, y set to its sensor.
    bool graphMaps(QwtScaleMap* xMap, QwtScaleMap* yMap) const;

    scaleManager* scaler = nullptr;
    bool shown = true;
    bool bubble = false;
    bool bubPic = false;
    bool locked = false;
    QPixmap pic;
    QByteArray storedPic;
    bool storedPicJpeg = true;
};

// The lines from every shown floating text of a graph to its partner or anchor, drawn
// in one item under all texts: a line may pass under another text, never over it.
class MarkerLeaders : public QwtPlotItem
{
public:
    MarkerLeaders();
    int rtti() const override { return Rtti_PlotUserItem + 1; }
    void draw(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
              const QRectF& canvasRect) const override;
};
