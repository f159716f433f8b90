#include "plot.h"

#include "expdata.h"
#include "scalemanager.h"
#include "sensor.h"
#include "settingskeys.h"
#include "timescale.h"
#include "valuescaledraw.h"

#include <qwt_legend.h>
#include <qwt_picker_machine.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_picker.h>
#include <qwt_scale_widget.h>
#include <qwt_text_label.h>

#include <QEvent>
#include <QMouseEvent>

Plot::Plot(ExpData* data, graphtype type, bool isP8, int index)
    : QwtPlot(nullptr)
    , scaler(new scaleManager)
    , index(index)
    , data(data)
    , isP8(isP8)
    , type(type)
{
    QString title = tr("New experiment");
    if (data && !data->getGroupName().isEmpty())
        title = data->getGroupName();
    setTitle(title);
    titleLabel()->installEventFilter(this);
    // A click on the title makes the graph the active one.
    titleLabel()->setCursor(Qt::PointingHandCursor);
    // A graph paints its own background: a redrawn axis or canvas then stops here
    // instead of repainting the window behind it.
    setAutoFillBackground(true);
    // Every redraw replaces the whole picture, so a backing store would only be
    // thrown away and allocated again (a full-canvas buffer per graph per redraw).
    if (auto* c = qobject_cast<QwtPlotCanvas*>(canvas()))
        c->setPaintAttribute(QwtPlotCanvas::BackingStore, false);

    grid = new QwtPlotGrid;
    if (type == GRAPH_BAR) {
        grid->enableX(false);
        grid->enableXMin(false);
    } else {
        grid->enableXMin(true);
    }
    grid->enableYMin(true);
    grid->attach(this);
    grid->setMajorPen(QPen(majGridColor, 1, Qt::SolidLine));
    grid->setMinorPen(QPen(minGridColor, 1, Qt::SolidLine));
    (new MarkerLeaders)->attach(this);
    if (backgroundColor.isValid())
        setCanvasBackground(backgroundColor);
    doActivePlotIndicator();

    {
        auto s = ZantiSettings::openStore();
        if (ZantiSettings::readBool(*s, ZANTI_SHOT_HIDEGRID))
            setGrid(false);
        curveWidth = ZantiSettings::readInt(*s, ZANTI_SHOT_WIDTH);
        curveWidthAct = ZantiSettings::readInt(*s, ZANTI_SHOT_WIDTHACTIVE);
    }

    if (type == GRAPH_LINE || type == GRAPH_BAR) {
        if (type == GRAPH_LINE)
            setAxisScale(yLeft, 0, 1);
        auto* legend = new QwtLegend;
        legend->setDefaultItemMode(QwtLegendData::Clickable);
        insertLegend(legend, QwtPlot::RightLegend);
        // Qwt's legend signals only the left button; right clicks on an entry bubble
        // up to the legend itself.
        if (type == GRAPH_LINE)
            legend->installEventFilter(this);
        connect(legend, &QwtLegend::clicked, this,
                qOverload<const QVariant&, int>(&Plot::handleLegend));
    }

    QFont axisFont = font();
    axisFont.setPointSize(11);
    setAxisFont(xBottom, axisFont);
    setAxisFont(yLeft, axisFont);

    myTimeScale = new TimeScaleDraw(type == GRAPH_BAR);
    setAxisScaleDraw(xBottom, myTimeScale);
    setAxisScaleEngine(xBottom, new TimeScaleEngine(myTimeScale));
    // A zoomed or narrow value range needs more digits than the default six.
    setAxisScaleDraw(yLeft, new ValueScaleDraw);

    zoomer = new QwtPlotPicker(xBottom, yLeft, QwtPicker::RectRubberBand, QwtPicker::AlwaysOff, canvas());
    zoomer->setStateMachine(new QwtPickerDragRectMachine);
    connect(zoomer, qOverload<const QRectF&>(&QwtPlotPicker::selected), this, &Plot::zoomIn);
    zoomer->setEnabled(false);

    canvas()->installEventFilter(this);
    axisWidget(yLeft)->installEventFilter(this);
    axisWidget(xBottom)->installEventFilter(this);

    if (type == GRAPH_LINE)
        setData();
    else if (type == GRAPH_BAR)
        setBarData();
    else
        setFFTData();
}

Plot::~Plot()
{
    // The experiment outlives its graphs: it must not keep this graph's time axis.
    if (data && timeScaleGiven)
        data->setTimeScale(nullptr);
    // The curves and markers are attached items; QwtPlot deletes them, and every curve
    // hands the experiment back first.
    delete scaler;
    scaler = nullptr;
}

QwtLegend* Plot::plotLegend() const
{
    return qobject_cast<QwtLegend*>(const_cast<Plot*>(this)->legend());
}

Sensor* Plot::activeSensor() const
{
    return data ? data->getSens(activeSens) : nullptr;
}

// ---- Data binding -----------------------------------------------------------

void Plot::setData()
{
    if (!data)
        return;
    hasColorimeter = data->hasColorimeter();

    const QVector<myPlotCurve*> old = curves;
    if (curvesCreated) {
        for (myPlotCurve* c : old)
            c->detach();
    }
    curves.clear();
    legendItems.clear();

    nSens = data->getNSens();
    curves.resize(nSens);
    QwtLegend* legend = plotLegend();
    for (int i = 0; i < nSens; ++i) {
        auto* curve = new myPlotCurve(i, data, scaler);
        curves[i] = curve;
        curve->setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
        setCurvePen(i);
        curve->setData(data);
        curve->attach(this);
        if (legend) {
            const QList<QWidget*> widgets = legend->legendWidgets(itemToInfo(curve));
            for (QWidget* w : widgets) {
                if (!legendItems.contains(w))
                    legendItems.append(w);
            }
        }

        const Sensor* sens = data->getSens(i);
        const int id = sens ? sens->ID : 0;
        if (id == SENSOR_GPS_LAT || id == SENSOR_GPS_LONG || id == SENSOR_GPS_ANGLE
            || id == SENSOR_SIM_SPEED || id == SENSOR_SIM_ENERGY)
            curve->hide();

        // The class data's last column is the mean: it means something only when every
        // logger measured the same quantity.
        if (index < 0 && i == nSens - 1) {
            const Sensor* first = data->getSens(0);
            bool same = true;
            for (int j = 0; j <= i; ++j) {
                const Sensor* s = data->getSens(j);
                if (!s || !first || s->ID != first->ID)
                    same = false;
            }
            if (!same)
                curve->hide();
        }

        const int hint = i < data->curveModeHint.size() ? data->curveModeHint.at(i) : -1;
        if (hint >= 0) {
            curve->setMode(hint);
            designCurve(i);
        }
    }

    // Old curves go now that nothing is drawn from them; integral markers that shaded
    // one follow the new curve of the same column.
    for (myPlotMarker* m : qAsConst(markers)) {
        if (m->curve && old.contains(m->curve)) {
            const int col = m->curve->getIData();
            m->curve = col < curves.size() ? curves.at(col) : nullptr;
        }
    }
    qDeleteAll(old);

    if (index < 0)
        data->makeUniformScales();
    scaler->setScales(data, index < 0);
    curvesCreated = true;

    setAxisTitle(xBottom, data->dt == 0 ? tr("Sample") : tr("Time [s]"));
    setAxisTitle(yLeft, tr("Value"));
    setAxisAutoScale(xBottom, true);
    replot();

    // Photogates: a speed text per gate, and the acceleration between exactly two.
    removePhotoGateTexts();
    QVector<int> gates;
    for (int i = 0; i < nSens; ++i) {
        const Sensor* s = data->getSens(i);
        if (s && Sensor::isPhotoGate(s->ID)) {
            doPhotoSpeed(i);
            gates << i;
        }
    }
    if (gates.size() == 2)
        doPhotoAccel(gates.at(0), gates.at(1));

    if (const Sensor* s = activeSensor())
        setAxisTitleAndSize(yLeft, s->getNameWithUnit(false), 0);
}

void Plot::updateSens(int iSens)
{
    if (!data)
        return;
    if (type == GRAPH_BAR) {
        // The bars are rebuilt for the sensor; a line graph's time window is not theirs.
        updateBarSens(iSens, false);
        return;
    }
    nSens = data->getNSens();
    activeSens = iSens;
    for (int i = 0; i < nSens; ++i)
        setCurvePen(i);
    // The tangent and its text follow the active sensor.
    if (isSlope && slope) {
        slope->iSens = iSens;
        if (slope->connectTo) {
            slope->connectTo->iSens = iSens;
            setDerivText();
            setFloatingMarkerPosition(slope->connectTo);
        }
    }
    if (const Sensor* s = activeSensor())
        setAxisTitleAndSize(yLeft, s->getNameWithUnit(false), 0);
    Update();
}

void Plot::Update()
{
    if (!data)
        return;
    if (data->isXYPlot())
        updateXY();
    else
        updateT();
}

void Plot::keepCurveModesInData()
{
    if (!data)
        return;
    if (data->curveModeHint.size() < nSens)
        data->curveModeHint.resize(nSens);
    for (int i = 0; i < nSens && i < curves.size(); ++i)
        data->curveModeHint[i] = curves.at(i)->getMode();
}

myPlotCurve* Plot::getCurve()
{
    return getCurve(activeSens);
}

myPlotCurve* Plot::getCurve(int iSens)
{
    return iSens >= 0 && iSens < curves.size() ? curves.at(iSens) : nullptr;
}

QPen Plot::getCurvePen(int iSens)
{
    const myPlotCurve* c = getCurve(iSens);
    return c ? c->pen() : QPen();
}

void Plot::setGrid(bool tf)
{
    grid->setVisible(tf);
    replot();
}

void Plot::setForPrint(bool tf)
{
    isActive = !tf;
    doActivePlotIndicator();
}

void Plot::replot()
{
    if (!myMutex.tryLock()) {
        replotPending = true;
        return;
    }
    replotPending = false;
    QwtPlot::replot();
    // A redraw asked for while this one ran is done once, after it.
    if (replotPending) {
        replotPending = false;
        QwtPlot::replot();
    }
    myMutex.unlock();
}
