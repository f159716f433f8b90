// The table of each logger slot: made once under its title in the slot's pane,
// refreshed with the slot's graphs, marked when its logger is active.
//
// No table view is part of the program yet: the panes hold their titles only.

#include "mainwindow.h"

#include <QSplitter>

Table* MainWindow::createTable(int i, QSplitter* pane)
{
    Q_UNUSED(i);
    Q_UNUSED(pane);
    return nullptr;
}

void MainWindow::refreshTable(int i)
{
    Q_UNUSED(i);
}

void MainWindow::setTablesActive(int index)
{
    Q_UNUSED(index);
}

void MainWindow::applyTableDesign() {}
