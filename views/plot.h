#pragma once
// The graph widget of every graph view: a logger's line graph, the class graph (a line
// graph with index -1), the bar graph and the FFT graph. It shows one experiment, which
// it never owns: one curve per sensor column, each against its own sensor's y scale.

#include "myplotcurve.h"
#include "myplotmarker.h"

#include <qwt_plot.h>

#include <QColor>
#include <QList>
#include <QMutex>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QVariant>
#include <QVector>

#include <functional>

class ExpData;
class QAction;
class QMouseEvent;
class QDialog;
class QMenu;
class Sensor;
class QwtPlotGrid;
class QwtPlotTextLabel;
class QwtPlotPicker;
class QwtLegend;
class TimeScaleDraw;
class scaleManager;
class myPlotHistogram;
class ScrollZoomer;

enum graphtype { GRAPH_LINE = 0, GRAPH_BAR = 1, GRAPH_FFT = 2 };

// Whether the program's language is Hebrew (axis titles then use a larger font).
bool isHebrew();

class Plot : public QwtPlot
{
    Q_OBJECT

public:
    Plot(ExpData* data, graphtype type, bool isP8, int index);
    ~Plot() override;

    bool eventFilter(QObject* object, QEvent* event) override;

    // How a graph asks the user: the colour and title dialogs, the modal dialogs it
    // runs (range, annotation editor), the popup menus and the yes/no questions.
    // Tests replace them; an empty member means the platform's own dialog.
    struct Dialogs
    {
        std::function<QColor(const QColor& initial, QWidget* parent, const QString& title)> color;
        // The new title; `ok` false when the user cancelled.
        std::function<QString(QWidget* parent, const QString& current, bool* ok)> title;
        std::function<int(QDialog* dialog)> exec;
        std::function<QAction*(QMenu* menu, const QPoint& globalPos)> menu;
        // True for Yes.
        std::function<bool(QWidget* parent, const QString& title, const QString& text)> question;
    };
    static void setDialogs(const Dialogs& dialogs);

    // ---- Mouse on the canvas ----
    // Index in `markers` of the first marker a canvas point hits, -1 for none;
    // `balloonTip` tells whether the point grabbed a balloon's tip.
    int isInMarker(QPointF pos, bool* balloonTip);
    void moveMarker(int iMark, QPoint pos);
    void moveMarkerX(int iMark, QPoint pos);

    // ---- Data binding and refresh ----
    void setData();
    void updateSens(int iSens);
    void Update();
    void keepCurveModesInData();
    int getActiveSens() const { return activeSens; }
    myPlotCurve* getCurve();
    myPlotCurve* getCurve(int iSens);
    QPen getCurvePen(int iSens);
    void setShown(bool tf) { setVisible(tf); }
    void setGrid(bool tf);
    void setForPrint(bool tf);
    int getIndex() const { return index; }
    graphtype getType() const { return type; }
    ExpData* getData() const { return data; }
    TimeScaleDraw* getTimeScale() const { return myTimeScale; }
    QWidget* legendItem(int i) const { return i >= 0 && i < legendItems.size() ? legendItems.at(i) : nullptr; }
    bool isZoomOn() const { return isZoom; }
    bool isAnnotateOn() const { return isAnnotate; }
    bool isMarkerOn() const { return isMarker; }
    bool isSlopeOn() const { return isSlope; }
    bool isZoomed() const { return usingZoom; }
    QwtPlotPicker* getZoomer() const { return zoomer; }

    // ---- Appearance ----
    void updateTitle(const QString& title);
    void setTempTitle();
    void restoreTitle();
    void setAxisTitleAndSize(int axisID, const QString& text, int size);
    void setDesign();
    void doActivePlotIndicator();
    void setActivePlot(int index);

    static QColor getMajGridColor() { return majGridColor; }
    static void setMajGridColor(const QColor& c) { majGridColor = c; }
    static QColor getMinGridColor() { return minGridColor; }
    static void setMinGridColor(const QColor& c) { minGridColor = c; }
    static QColor getBackgroundColor() { return backgroundColor; }
    static void setBackgroundColor(const QColor& c) { backgroundColor = c; }
    static QColor getActivePlotColor() { return activePlotColor; }
    static void setActivePlotColor(const QColor& c) { activePlotColor = c; }
    static double getMajGridW() { return majGridW; }
    static void setMajGridW(double w) { majGridW = w; }
    static double getMinGridW() { return minGridW; }
    static void setMinGridW(double w) { minGridW = w; }

    static QColor majGridColor;
    static QColor minGridColor;
    static QColor backgroundColor;
    static QColor backgroundColorActive;
    static QColor activePlotColor;
    static double majGridW;
    static double minGridW;

    // ---- Axes and zoom ----
    void forceDefaultSetScale();
    static void alignGraphs(QwtPlot* mainPlot, QwtPlot* fftPlot);

    // ---- Markers ----
    void setMarkers();
    void setMarkers(QList<myPlotMarker*> newMarkerList);
    void removeMarker(myPlotMarker* marker);
    static QString markerName(int type, bool translate);
    static QString markerNameComp(int type);
    static int markerIndex(const QString& name, bool translate);
    // An x-marker with its readout at a curve point (iReg: index in `markers` of the
    // regression it sits on, -1 for a sensor's curve).
    void newMarker(int iSens, int iReg, double xVal, double yVal);
    void skip2ndMarker(int iMark);
    void setMarkerSymbol(myPlotMarker* marker);
    void setFloatingMarkerPosition(myPlotMarker* text);
    // A text without partner, placed from its anchor; the flag only selects this form.
    void setFloatingMarkerPosition(myPlotMarker* text, bool anchored);
    void lockMarker(myPlotMarker* marker, bool needConfirm);
    void verifyAndRemoveMarker(int mark);
    // The unlocked x-markers, at most two, in the order they were set.
    const QList<myPlotMarker*>& getCurveMarkers() const { return curveMarker; }
    myPlotMarker* getSlopeMarker() const { return slope; }
    // Annotations: a new one at a canvas point, and the editor on marker iMark.
    void newAnnotation(const QPointF pos);
    void editMarker(int iMark, QPoint pos = QPoint());

    // ---- Marker texts ----
    void setMarkerText(myPlotMarker* marker);
    void setAnotationText(myPlotMarker* marker, const QString& text, int type);
    void setDerivText();
    void setIntegralText(myPlotMarker* integral);
    void setRegressionText(myPlotMarker* regression, double a, double b, double c, double r);
    void setPhotoSpeedText(myPlotMarker* text);
    void setPhotoAccelText(myPlotMarker* text);
    void doPhotoSpeed(int iSens);
    void doPhotoAccel(int iSens1, int iSens2);

    // ---- Analysis tools ----
    // The tangent of the slope tool, hidden until the pointer first finds the active curve.
    void newDeriv();
    // Moves the tangent to the active curve at a canvas position.
    void updateSlope(QPoint pos);
    // Between the two x-markers: degree 1 linear, 2 quadratic.
    void doRegression(int degree);
    void doIntegral();
    // Keeps only the samples between the two x-markers, after asking.
    void doCrop();

    // ---- Nearest curve point to a canvas position ----
    // Full search of a time graph; `onlyThisSens` -1 searches every curve.
    bool isNearCurve(QPointF pos, int* iSens, int* iReg, double* dist, double* bestX, double* bestY,
                     int onlyThisSens, double hot = 20, bool regression = false);
    // The search of the graph's kind and mode, 20 pixels either side of the pointer.
    bool isNearCurve(QPointF pos, int* iSens, int* iReg, double* dist, double* bestX, double* bestY,
                     bool regression = false);
    bool isNearCurveXY(QPointF pos, int* iSens, int* iReg, double* dist, double* bestX, double* bestY,
                       int onlyThisSens = -1, double hot = 20, bool regression = false);
    double dist2FromPosXY(QPointF pos, int iSens, int T);
    void findNearestActualPointXY(QPointF pos, int iSens, int fromT, int toT, int step, int* bestT,
                                  double* bestDist);
    void findNearestPointXY(QPointF pos, int iSens, int nearestT, double* bestX, double* bestY,
                            double* bestDist);

    // ---- Bar graph and FFT graph ----
    void setBarData();
    void setBarColor();
    // A bar graph hidden by its grid cell is brought up to date when it is shown.
    void updateBarData(bool isRun);
    void updateBarSens(int iSens, bool isRun);
    void setFFTData();
    void doFFT();
    void updateFFT(myPlotCurve* curve, bool keepMarkers = false);
    void updateFFT(bool keepMarkers = false);
    // What the FFT view says on its canvas when the spectrum it shows was refused; empty
    // while it shows one.
    QString spectrumNote() const;

    static double C2F(double val) { return val * 9 / 5 + 32; }

    scaleManager* scaler;
    QList<myPlotMarker*> markers;

public slots:
    void replot() override;
    void handleLegend(const QVariant& itemInfo, int legendIndex);
    void handleLegend(QwtPlotItem* item);
    void handleLegendRight(int item);
    void otherTitleChanged(const QString& title);
    void otherColorChanged(int iSens, const QColor& color);
    void doUseDesignValues();
    void zoomIn(const QRectF& rect);
    void zoomOut();
    void enableZoom(bool tf);
    void enableAnnotate(bool tf);
    void enableMarker(bool tf);
    void enableSlope(bool tf);
    // The annotation editor's changes to marker `index` of `markers`.
    void changeMarkerText(QString text, int index);
    void changeBubble(bool tf, int index);
    void setBubbleImage(QPixmap pic, int index);

signals:
    void changedActiveCurve(int index, int iSens);
    void titleChanged(QString);
    void colorChanged(int index, QColor color);
    void clearGraph();
    void twoMarkersUpdated(QString statusText);
    void changedActivePlot(int);
    void addLogText(QString);

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class PlotTestAccess;

    void setCurvePen(int i);
    void designCurve(int item);
    void selectColor(int iSens);
    void changeTitle();
    void updateT();
    void updateXY();
    void setXYGraph(const QPoint& pos);
    void setScale();
    void refreshFloatingTexts(bool withIntegrals);
    // Keeps every x-marker's `iReg` the index of its regression line.
    void reindexMarkers();
    void removePhotoGateTexts();
    void turnSlopeOff();
    // The tangent's point and slope near a canvas position; false when the active curve
    // is not there.
    bool slopeAt(QPoint pos, double* x, double* y, double* dydx);
    void installMarker(myPlotMarker* marker);
    // A floating text at its offsets from its partner (or, `anchored`, from its
    // anchor); with `keepClear` the offsets first change where the text would leave the
    // canvas or cover another text.
    void placeFloatingText(myPlotMarker* text, bool anchored, bool keepClear);
    // Offsets for a text at pixel (px, py) of its point: its own where it fits, else
    // moved onto the canvas and clear of the other texts.
    void keepTextClear(myPlotMarker* text, double px, double py);
    QwtLegend* plotLegend() const;
    Sensor* activeSensor() const;
    void canvasMousePress(QMouseEvent* event);
    void canvasMouseMove(QMouseEvent* event);
    void canvasMouseRelease(QMouseEvent* event);
    void canvasDoubleClick(QMouseEvent* event);
    void markerMenu(myPlotMarker* marker, const QPoint& globalPos);
    void updateCanvasCursor();
    static QColor askColor(const QColor& initial, QWidget* parent, const QString& title);
    static QString askTitle(QWidget* parent, const QString& current, bool* ok);
    static int runDialog(QDialog* dialog);
    static QAction* runMenu(QMenu* menu, const QPoint& globalPos);
    static bool askYesNo(QWidget* parent, const QString& title, const QString& text);

    int index;
    bool isActive = false;
    QVector<myPlotCurve*> curves;
    myPlotCurve* fftCurve = nullptr;
    QwtPlotTextLabel* fftNote = nullptr;
    myPlotHistogram* hist = nullptr;
    QList<myPlotMarker*> curveMarker;
    myPlotMarker* slope = nullptr;
    int selectedMarker = -1;
    bool balloonTip = false;
    QwtPlotGrid* grid = nullptr;
    // The bar data asked for while the bar graph was hidden, with its run state.
    bool barUpdatePending = false;
    bool barUpdateIsRun = false;
    ExpData* data;
    bool xAuto = false;
    bool yAuto = false;
    bool usingZoom = false;
    double shownXMin = 0, shownXMax = 0;
    int nSens = 0;
    int activeSens = 0;
    QwtPlotPicker* zoomer = nullptr;
    ScrollZoomer* barZoomer = nullptr;
    QwtPlotPicker* picker = nullptr;
    bool curvesCreated = false;
    bool isAnnotate = false, isZoom = false, isMarker = false, isSlope = false;
    bool isP8;
    graphtype type;
    QList<QWidget*> legendItems;
    double barWidth = 0, barTStep = 0;
    TimeScaleDraw* myTimeScale = nullptr;
    int curveWidth = 2, curveWidthAct = 4;
    int hasColorimeter = -1;
    QString realTitle;
    // Serialises redraws. Everything runs on the GUI thread, so a redraw that finds
    // it held was entered from inside a redraw: it is run once more afterwards
    // instead of blocking (a plain lock would deadlock there).
    QMutex myMutex;
    bool replotPending = false;
    bool timeScaleGiven = false;
    int debugCelsiusIndex = 0, debugFontDef = 18;
};
