// The web meter panel (bound to slot 0's logger) in the meter pane, the four
// buttons under it, and the small thermometer that is never placed.
//
// In the meter-panel edition the panel asks slot 0's logger for a snapshot of all
// its sensors twice a second while the logger is idle, and shows the live values
// while it runs; Ctrl+Q closes the window.

#include "mainwindow.h"

#include "multiconnectionsmanager.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "steelmeter.h"
#include "thermometer.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace {
constexpr int SNAPSHOT_INTERVAL_MS = 500;
// Live frames can come a hundred a second; the meters need not follow each one.
constexpr int LIVE_METER_INTERVAL_MS = 100;
} // namespace

QWidget* MainWindow::createMeterPanel()
{
    QuadrixProtocol* slot0 = mDrum->drumAt(0);
    QuadrixData* logger = mDrum->drumDataAt(0);
    auto* panel = new SteelMeter(logger);
    panel->setObjectName("Steel meters");
    // Slot 0's type changes only by slot 0's own report.
    connect(logger, &QuadrixData::loggerTypeChanged, panel,
            [panel, logger] { panel->setInitialSettingForDrumType(logger->drumType); });
    // A snapshot of every sensor of slot 0 has arrived.
    connect(logger, &QuadrixData::newSnapReceived, panel, &SteelMeter::setNewValues);
    if (isPanel) {
        // The meter edition fills the screen without a toolbar or a title bar: Ctrl+Q
        // ends it the way closing its window does (named as such: not every platform
        // binds its standard Quit key to it).
        auto* quit = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), this);
        connect(quit, &QShortcut::activated, this, &QWidget::close);
        auto* poll = new QTimer(panel);
        poll->setInterval(SNAPSHOT_INTERVAL_MS);
        connect(poll, &QTimer::timeout, panel, [slot0, logger] {
            if (slot0->isConnect && logger->isLoggerRecognized() && logger->isIdle() && !logger->isDownloading())
                slot0->sendCommand(CMD_GET_ALL_SENSORS_VALUES);
        });
        poll->start();
        auto* lastLive = new QElapsedTimer;
        lastLive->start();
        connect(panel, &QObject::destroyed, panel, [lastLive] { delete lastLive; });
        connect(logger, &QuadrixData::onlineReceived, panel, [panel, lastLive] {
            if (lastLive->elapsed() >= LIVE_METER_INTERVAL_MS) {
                lastLive->restart();
                panel->setNewValues();
            }
        });
    }
    return panel;
}

QWidget* MainWindow::createThermometer()
{
    auto* t = new ThermoMeter(true);
    t->setPrecision(1);
    t->setObjectName("Junior left thermo");
    return t;
}

void MainWindow::connectMeterButtons()
{
    // meterButtons hold the 6, 4, 2 and 1 meter buttons, in that order.
    auto* panel = qobject_cast<SteelMeter*>(newMeters);
    if (!panel || meterButtons.size() < 4)
        return;
    connect(meterButtons.at(0), &QPushButton::clicked, panel, &SteelMeter::set6Meter);
    connect(meterButtons.at(1), &QPushButton::clicked, panel, &SteelMeter::set4Meter);
    connect(meterButtons.at(2), &QPushButton::clicked, panel, &SteelMeter::set2Meter);
    connect(meterButtons.at(3), &QPushButton::clicked, panel, &SteelMeter::set1Meter);
}
