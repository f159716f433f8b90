// The two setup dialogs and the firmware widget of the advanced one. Both dialogs
// run modally; the window keeps a pointer to each while it is open.
//
// The dialogs are built in the dialogs library; until they are part of the program
// the window sends the status request that precedes them and says so in the log.

#include "mainwindow.h"

#include "multiconnectionsmanager.h"

#include <QDebug>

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
    qWarning() << "the advanced setup dialog is not part of this build";
}

void MainWindow::runBasicSetupDialog()
{
    qWarning() << "the basic setup dialog is not part of this build";
}

void MainWindow::activateFirmwareWidget(bool on)
{
    // The firmware widget lives in the advanced setup dialog, which exists only while open.
    if (!advancedSetupDlg)
        return;
    Q_UNUSED(on);
}
