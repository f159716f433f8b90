#include "mainwindow.h"

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle("Zantiscope 1.0.3a");
}

MainWindow::~MainWindow() = default;

void MainWindow::setArgumentFile(const QString& fname)
{
    argumentFile = fname;
}
