// The simulation pane: the scene of the computed simulations (always made), and
// with the setting "simulations" its control panel and the web simulations in simV.
//
// The simulations are not part of the program yet: the pane stays empty.

#include "mainwindow.h"

void MainWindow::createSimulationViews() {}

void MainWindow::showSimulation(int index)
{
    Q_UNUSED(index);
}

void MainWindow::fitSimulationView() {}

void MainWindow::destroySimulationViews() {}
