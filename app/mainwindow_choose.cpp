// The choose-loggers command: which paired loggers take the slots, under which group
// names; on Connect the window drops its links, lays out one graph per slot in use
// and connects them all.

#include "mainwindow.h"

void MainWindow::doSelectMLog() {}
