// The two setup dialogs, the firmware widget of the advanced one, and the two
// dialogs no command opens (statistics, stored experiments). Each dialog is made for
// one use, runs modally and is deleted; the window keeps a pointer to a setup dialog
// while it is open and opens no second one.

#include "mainwindow.h"

#include "bootloader.h"
#include "designvalues.h"
#include "expdata.h"
#include "experimentinfo.h"
#include "loggerbasicsetup.h"
#include "multiconnectionsmanager.h"
#include "plot.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "sensor.h"
#include "setupcommon.h"
#include "setuplogger.h"
#include "statistics.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

namespace {

// How long the stored-experiment list waits for the logger's experiment table.
constexpr int EXPERIMENT_TABLE_WAIT_MS = 5000;

} // namespace

void MainWindow::doSetup()
{
    mDrum->sendCommand(0, CMD_GET_QUADRIX_STATUS);
    runAdvancedSetupDialog();
}

void MainWindow::doBasicSetup()
{
    mDrum->sendCommand(0, CMD_GET_QUADRIX_STATUS);
    runBasicSetupDialog();
}

void MainWindow::runAdvancedSetupDialog()
{
    if (advancedSetupDlg)
        return;
    SetupCommon::set4K(_is4K);
    DesignValues::setAppBackAccessor({&MainWindow::getAppBackColor, &MainWindow::setAppBackColor});

    QPointer<setupLogger> dlg = new setupLogger(false, this);
    advancedSetupDlg = dlg;
    dlg->createAll(mDrum);
    // The firmware widget talks to slot 0 and lives as long as the dialog.
    auto* boot = new bootLoader(drum);
    dlg->setBootloader(boot);

    QuadrixData* d = mDrum->drumDataAt(0);
    connect(d, &QuadrixData::statusReceived, dlg, &setupLogger::updateStatus);
    connect(d, &QuadrixData::calibrationResult, dlg, &setupLogger::calib_result);
    connect(d, &QuadrixData::testDataReceived, dlg, &setupLogger::test_data_result);
    connect(d, &QuadrixData::newSnapReceived, dlg, &setupLogger::test_dymo_show_results);
    connect(dlg, &setupLogger::externalSet, d, &QuadrixData::handleOrvantaSensors);
    connect(dlg, &setupLogger::useGraphDesignValues, graph, &Plot::doUseDesignValues);
    for (int i = 0; i < multiConnectionsManager::MAX_DRUMS; ++i)
        if (Plot* p = mDrum->plotAt(i))
            connect(dlg, &setupLogger::useGraphDesignValues, p, &Plot::doUseDesignValues);
    connect(dlg, &setupLogger::useMainDesignValues, this, &MainWindow::useMainDesignValues);
    bindTableDesign(dlg);

    const int result = dlg->exec();
    if (result == QDialog::Accepted)
        updateAll();
    delete dlg;
    advancedSetupDlg = nullptr;
}

void MainWindow::runBasicSetupDialog()
{
    if (basicSetupDlg)
        return;
    SetupCommon::set4K(_is4K);
    QPointer<loggerBasicSetup> dlg = new loggerBasicSetup(this);
    basicSetupDlg = dlg;
    dlg->setLogWidget(nullptr);
    dlg->createAll(mDrum);
    if (!dlg->dontOpenFlag) {
        connect(mDrum->drumDataAt(0), &QuadrixData::statusReceived, dlg, &loggerBasicSetup::updateStatus);
        if (dlg->exec() == QDialog::Accepted)
            updateAll();
    }
    delete dlg;
    basicSetupDlg = nullptr;
}

void MainWindow::activateFirmwareWidget(bool on)
{
    // The firmware widget lives in the advanced setup dialog, which exists only while open.
    if (!advancedSetupDlg)
        return;
    auto* boot = qobject_cast<bootLoader*>(advancedSetupDlg->bootloader());
    if (boot && boot->isActivated() != on)
        boot->activate(on);
}

void MainWindow::doStatistics()
{
    doStats(mDrum->getActiveIndex());
}

void MainWindow::doStats(int index)
{
    ExpData* d = index < 0 ? mDrum->dataC() : mDrum->dataAt(index);
    const Sensor* s = d ? d->getActiveSens() : nullptr;
    if (!s || d->getYSize(d->activeSensIndex()) < 2)
        return;
    double min = 0, max = 0, avg = 0, stdv = 0;
    d->calcStat(&min, &max, &avg, &stdv);
    const QString name = index < 0 || d->getGroupName().isEmpty()
                             ? s->name
                             : QStringLiteral("%1:%2").arg(d->getGroupName(), s->name);
    statistics dlg;
    dlg.update(name, min, max, avg, stdv, d->getYSize(d->activeSensIndex()),
               mDrum->drumDataAt(qMax(index, 0))->getRateNameFromDT(d->dt));
    dlg.exec();
}

void MainWindow::doDownloadSelect()
{
    QuadrixData* d = mDrum->drumDataAt(0);
    if (!mDrum->isDrumConnect(0)) {
        QMessageBox::information(this, tr("Select experiment"), tr("Logger 1 is not connected."));
        return;
    }
    // The table comes as one entry frame per stored experiment after the logger has
    // said how many it holds.
    d->expList.clear();
    d->nExp = -1;
    drum->sendCommand(CMD_GET_EXPERIMENTS_TABLE);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < EXPERIMENT_TABLE_WAIT_MS && (d->nExp < 0 || d->expList.size() < d->nExp)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    if (d->nExp < 0) {
        QMessageBox::warning(this, tr("Select experiment"), tr("Logger 1 did not send its list of experiments."));
        return;
    }

    experimentInfo dlg(this);
    dlg.setData(drum, d->expList);
    connect(d, &QuadrixData::donePacket, &dlg, &experimentInfo::updatePrgoressBar);
    if (dlg.exec() == QDialog::Accepted)
        qDebug() << "experiment" << dlg.getSelection() << "downloaded";
}
