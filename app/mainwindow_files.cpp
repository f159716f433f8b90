// The experiment file named on the command line, the Save command, Ctrl+S and the
// three ways out of the program.

#include "mainwindow.h"

#include "expdata.h"
#include "graphexport.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "quadrixdata.h"
#include "readwrite.h"
#include "scalemanager.h"
#include "settingskeys.h"

#include <QDateTime>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>
#include <qwt_text.h>

void MainWindow::setArgumentFile(const QString& fname)
{
    argumentFile.clear();
    argumentFileRead = false;
    if (!doRead(fname))
        return;
    // Only a file that was read may be written back by Ctrl+S: anything else would
    // replace the user's file with an empty experiment.
    argumentFile = fname;
    argumentFileRead = true;
}

bool MainWindow::doRead(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    updateSens(0, 0);
    data->setXYIndex(-1);

    QString error;
    bool ok = false;
    int column = 0;
    if (fileName.contains(".xml", Qt::CaseInsensitive)) {
        // The file's markers belong to slot 0's columns: they go onto slot 0's own
        // graphs, which Ctrl+S writes back with this experiment.
        const QString view = GraphExport::read(fileName, data, mDrum->plotAt(0), mDrum->barAt(0), &error);
        ok = !view.isEmpty();
        if (ok) {
            column = data->getSelectedSensor();
            setView(view);
            graph->updateTitle(mDrum->plotAt(0)->title().text());
        }
    } else if (fileName.contains(".csv", Qt::CaseInsensitive)) {
        ok = ReadWrite::importCSV(fileName, data, &error);
    } else {
        error = tr("It is not an experiment file (*.xml).");
    }
    if (!ok) {
        qWarning().noquote() << "could not read " + fileName + ": " + error;
        auto* box = new QMessageBox(QMessageBox::Warning, tr("Open experiment data"),
                                    tr("Could not open %1.\n%2").arg(QDir::toNativeSeparators(fileName), error),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName("readFailedBox");
        box->open();
        return false;
    }
    qDebug().noquote() << "read file " + fileName;
    updateAll();
    updateSens(0, column);
    // Nothing is unsaved right after opening: neither the file's experiment nor the
    // class data rebuilt from it.
    data->setNeedSave(false);
    mDrum->dataC()->setNeedSave(false);
    return true;
}

bool MainWindow::doSave()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString defName = QString("%1_%2.xml").arg(now.toString("dd.MM.yyyy"), now.toString("hh.mm.ss"));
    qDebug().noquote() << defName;
    QString filter;
    const QString name = QFileDialog::getSaveFileName(
        nullptr, tr("Save experiment data"), ReadWrite::getDataPath(defName),
        tr("Zantiscope data files (*.xml);;Export to Excel (*.csv)"), &filter);
    if (name.isEmpty())
        return false;
    qDebug().noquote() << "saving " + name;
    ReadWrite::setDefaultDataPath(name);

    ExpData* c = mDrum->dataC();
    QString error;
    bool ok;
    if (filter.contains(".csv")) {
        ok = ReadWrite::exportCSV(name, c, false, c->dt > 0 ? tr("Time [s]") : tr("Sample"), &error);
    } else {
        graph->keepCurveModesInData();
        ok = GraphExport::write(name, graph->title().text(), c, graph->scaler->scales, graph->markers,
                                mDrum->barAt(0)->markers, getView(), &error);
    }
    if (!ok) {
        qWarning().noquote() << "save failed: " + error;
        QMessageBox::warning(this, tr("Save experiment data"),
                             tr("Could not save %1.\n%2").arg(QDir::toNativeSeparators(name), error));
        return false;
    }
    // The loggers' data is part of what was saved: a later rebuild of the class data
    // does not make it unsaved again.
    c->setNeedSave(false);
    for (int i = 0; i < inUse(); ++i)
        mDrum->dataAt(i)->setNeedSave(false);
    return true;
}

bool MainWindow::doSave(const QString& fname)
{
    Plot* own = mDrum->plotAt(0);
    own->keepCurveModesInData();
    // Slot 0's experiment goes with its own graph's scales and markers. Scales made
    // for another column list are left out: each column then takes its sensor's range.
    QVector<oneScale*> scales = own->scaler->scales;
    if (scales.size() != data->getNSens())
        scales.clear();
    QString error;
    if (!GraphExport::write(fname, graph->title().text(), data, scales, own->markers, mDrum->barAt(0)->markers,
                            getView(), &error)) {
        qWarning().noquote() << "save failed: " + error;
        return false;
    }
    return true;
}

bool MainWindow::needsSaving() const
{
    // Save writes the class data; an empty class experiment has nothing to lose.
    const ExpData* c = mDrum->dataC();
    return c->isNeedSave() && c->getNSens() > 0;
}

bool MainWindow::askToSave(bool allowCancel)
{
    while (needsSaving()) {
        const auto buttons = allowCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                         : QMessageBox::Yes | QMessageBox::No;
        const auto answer =
            QMessageBox::question(this, tr("Changes not saved"),
                                  tr("Do you want to save experiment and annotations before leaving?"), buttons);
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::No) {
            mDrum->dataC()->setNeedSave(false);
            break;
        }
        // Yes: a successful save ends the question; a failed or cancelled one asks again.
        if (doSave())
            break;
    }
    return true;
}

void MainWindow::doExit()
{
    if (exiting)
        return;
    exiting = true;
    if (!askToSave(true)) {
        exiting = false;
        return;
    }
    ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, !mDrum->drumDataAt(0)->confFarenheit);
    endProcess(0);
    exiting = false;
}

void MainWindow::doExitFromX()
{
    if (exiting)
        return;
    exiting = true;
    askToSave(false);
    ZantiSettings::writeAndSync(ZANTI_UNITS_CELSIUS, !mDrum->drumDataAt(0)->confFarenheit);
    endProcess(0);
    exiting = false;
}

void MainWindow::doExitAfterCtrlS()
{
    qDebug() << "Ctrl-S was pressed!!!!";
    if (argumentFile.isEmpty()) {
        // No file to write back: Ctrl+S is the ordinary Save, and the program goes on.
        doSave();
        return;
    }
    if (!doSave(argumentFile)) {
        QMessageBox::warning(this, tr("Save experiment data"),
                             tr("Could not save %1. Zantiscope keeps running so that the experiment is not lost.")
                                 .arg(QDir::toNativeSeparators(argumentFile)));
        return;
    }
    endProcess(0);
}
