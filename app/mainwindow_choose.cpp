// The choose-loggers command: which paired loggers take the slots, under which group
// names; on Connect the window drops its links, lays out one graph per slot in use
// and connects them all.

#include "mainwindow.h"

#include "indicators.h"
#include "multiconnectionsmanager.h"
#include "quadrixprotocol.h"
#include "selectmanyloggers.h"
#include "settingskeys.h"

#include <QDebug>

void MainWindow::doSelectMLog()
{
    // The Bluetooth stack answers within its time-out or not at all: with no stack the
    // list is empty and the dialog says how to pair a logger.
    const QVector<possibleDevice> devices = drum->getPairedDevices();
    selectManyLoggers dialog(mDrum, devices, nullptr);
    dialog.setObjectName("selectManyLoggers");
    dialog.exec();
    if (!dialog.saved)
        return;
    disconnectAll();
    const int n = qMin(dialog.nUsed, int(selectManyLoggers::MAX_USED));
    ZantiSettings::writeAndSync(ZANTI_CREW_NUM_DEFINED, n);
    mDrum->setDefDrums(n);
    indicator->setNActive(n);
    setNGraphs();
    tryConnectAll();
}
