#include "mainwindow.h"

#include <QDebug>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , versionName(QString("Zantiteamwork %1").arg("1.0.3a"))
{
    setWindowTitle(versionName);
    qDebug().noquote() << versionName;
}

MainWindow::~MainWindow() = default;

void MainWindow::setArgumentFile(const QString& fname)
{
    argumentFile = fname;
}
