// The graph tools and the functions list: zoom, marker and annotate modes (at most
// one of them on), crop, and the function chosen in the list on the active graph.

#include "mainwindow.h"

#include "expdata.h"
#include "multiconnectionsmanager.h"
#include "plot.h"

#include <QAction>
#include <QComboBox>

// The zoom, marker and annotate handlers each pass their action's checked state to the plots,
// uncheck the other two actions and clear slopeMode, so a later slope command starts from off. The
// functions list enters through doFunctions, which hands the chosen entry to the active plot or
// the active data.
void MainWindow::doZoom()
{
    const bool on = zoomAct->isChecked();
    for (int i = 0; i < mDrum->nDefDrums(); ++i)
        mDrum->plotAt(i)->enableZoom(on);
    graph->enableZoom(on);
    fft->enableZoom(on);
    annotateAct->setChecked(false);
    markerAct->setChecked(false);
    slopeMode = false;
}

void MainWindow::doMarker()
{
    const bool on = markerAct->isChecked();
    for (int i = 0; i < mDrum->nMaxDrums(); ++i)
        mDrum->plotAt(i)->enableMarker(on);
    graph->enableMarker(on);
    fft->enableMarker(on);
    zoomAct->setChecked(false);
    annotateAct->setChecked(false);
    slopeMode = false;
}

void MainWindow::doAnnotate()
{
    const bool on = annotateAct->isChecked();
    for (int i = 0; i < mDrum->nMaxDrums(); ++i)
        mDrum->plotAt(i)->enableAnnotate(on);
    // Unlike zoom and markers, annotating is not passed on to the fft plot.
    graph->enableAnnotate(on);
    zoomAct->setChecked(false);
    markerAct->setChecked(false);
    slopeMode = false;
}

void MainWindow::doCrop()
{
    mDrum->getActivePlot()->doCrop();
    updateAll();
}

void MainWindow::doSlope()
{
    // With fewer than three samples the return comes before the toggle, so slopeMode and the
    // checked tools stay as they were.
    if (mDrum->getActiveData()->getXSize() < 3)
        return;
    // Choosing slope twice in a row switches it on, then off again.
    slopeMode = !slopeMode;
    mDrum->getActivePlot()->enableSlope(slopeMode);
    zoomAct->setChecked(false);
    annotateAct->setChecked(false);
    markerAct->setChecked(false);
}

void MainWindow::doLinRegression()
{
    mDrum->getActivePlot()->doRegression(1);
}

void MainWindow::doQuadRegression()
{
    mDrum->getActivePlot()->doRegression(2);
}

void MainWindow::doFunctions(int select)
{
    if (!regression)
        return;
    // The value stored with the entry decides, not its row, so entries can be reordered without
    // touching this switch.
    switch (regression->itemData(select).toInt()) {
    case REG_SLOPE:
        doSlope();
        break;
    case REG_LIN:
        doLinRegression();
        break;
    case REG_QUAD:
        doQuadRegression();
        break;
    case REG_SMOOTH:
        // Smoothing is refused while a run is going on, and the data stays unchanged.
        if (isRun)
            return;
        mDrum->getActiveData()->smoothCurve();
        updateAll();
        break;
    case REG_DERIVATIVE:
        mDrum->getActiveData()->addSpecialCurve(CURVE_DERIV);
        updateAll();
        break;
    case REG_INTEGRAL:
        // The integral goes through the plot, with no updateAll here, whereas smoothing and the
        // derivative act on the data and then refresh the window.
        mDrum->getActivePlot()->doIntegral();
        break;
    default: break;
    }
}
