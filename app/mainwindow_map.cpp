// The map view and its colour scale, side by side in the map pane, and the colour
// scale's sensor menu.
//
// Neither is part of the program yet: the map pane stays empty.

#include "mainwindow.h"

QWidget* MainWindow::createMapView()
{
    return nullptr;
}

QWidget* MainWindow::createColorScale()
{
    return nullptr;
}

void MainWindow::doScaleSensorMenu(QPoint globalPos)
{
    Q_UNUSED(globalPos);
}

void MainWindow::setMapData(int iSens)
{
    Q_UNUSED(iSens);
}
