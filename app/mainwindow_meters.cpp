// The web meter panel (bound to slot 0's logger) in the meter pane, the four
// buttons under it, and the small thermometer that is never placed.
//
// Neither meter is part of the program yet: the pane holds its buttons only.

#include "mainwindow.h"

QWidget* MainWindow::createMeterPanel()
{
    return nullptr;
}

QWidget* MainWindow::createThermometer()
{
    return nullptr;
}

void MainWindow::connectMeterButtons()
{
    // meterButtons hold the 6, 4, 2 and 1 meter buttons, in that order.
}
