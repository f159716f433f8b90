// Append mode of opening a file: a second experiment goes beside slot 0's experiment,
// column beside column from the first sample, and the time-shift dialog slides it
// against the first one until the two runs line up. No command of the window opens a
// file this way.

#include "mainwindow.h"

#include "common.h"
#include "expdata.h"
#include "readwrite.h"
#include "syncdata.h"

#include <QDebug>
#include <QDir>
#include <QtMath>

namespace {

// Two runs share one time axis only when they were sampled alike.
bool sameInterval(double a, double b)
{
    if (a <= 0 || b <= 0)
        return a <= 0 && b <= 0;
    return qAbs(a - b) <= 1e-6 * qMax(a, b);
}

QString intervalText(double dt)
{
    if (dt <= 0)
        return MainWindow::tr("by hand (no interval)");
    return MainWindow::tr("every %1 s").arg(Common::myToString(dt, 'g', 6));
}

} // namespace

bool MainWindow::doReadAppend(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    // Nothing on show to line it up with: the file is simply opened.
    if (data->getXSize() == 0)
        return doRead(fileName);

    ExpData loaded(nullptr);
    QString error;
    bool ok = false;
    if (isRun) {
        error = tr("%1 was not added: a run is going on; stop it before adding an experiment to the one on "
                   "show.")
                    .arg(QDir::toNativeSeparators(fileName));
    } else if (fileName.contains(".xml", Qt::CaseInsensitive)) {
        ok = !ReadWrite::read(fileName, &loaded, nullptr, &error).isEmpty();
    } else if (fileName.contains(".csv", Qt::CaseInsensitive)) {
        ok = ReadWrite::importCSV(fileName, &loaded, &error);
    } else {
        error = notAnExperimentFile(fileName);
    }
    if (ok && loaded.getXSize() == 0) {
        ok = false;
        error = tr("%1 holds no samples.").arg(QDir::toNativeSeparators(fileName));
    }
    if (ok && !sameInterval(loaded.dt, data->dt)) {
        ok = false;
        error = tr("%1 was sampled %2, the experiment on show %3: the two cannot share one time axis.")
                    .arg(QDir::toNativeSeparators(fileName), intervalText(loaded.dt), intervalText(data->dt));
    }
    if (!ok) {
        // The experiment on show stays as it was.
        reportFileFailure(tr("Open experiment data"), error);
        return false;
    }

    const int column = data->getSelectedSensor();
    data->appendData(&loaded);
    qDebug().noquote() << "appended file " + fileName;
    updateAll();
    updateSens(0, column);
    runSyncDialog();
    return true;
}

void MainWindow::runSyncDialog()
{
    // The shift applies while the handle is dragged; the dialog's buttons and its
    // closing leave the last shift in place.
    SyncData dialog(float(data->dt));
    dialog.setObjectName("syncDialog");
    connect(&dialog, &SyncData::changeSyncValue, this, &MainWindow::syncValueChanged);
    dialog.exec();
}

void MainWindow::syncValueChanged(int dSamples)
{
    data->shiftLastData(dSamples);
    // The combined experiment holds a copy of slot 0's column: it is built again.
    if (!isOnlyStaticClassMode)
        updateClassData();
    updateAll();
}
