#pragma once
// Logger slots of the program's own manager on emulated loggers, as the main window
// sets them up: the slot's stored port, the open on a connection thread, the wiring
// and the identification. Header only: it needs the link library, which the test
// programs that include it link and the support library does not.

#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "settingskeys.h"

#include <QObject>
#include <QSettings>
#include <QThread>
#include <QtTest>

namespace LoggerSlots {

// Stores the port of slot `slot` (zero-based); an empty path removes it.
inline void storePort(int slot, const QString& path)
{
    QSettings s(ZantiSettings::ORGANISATION, ZantiSettings::APPLICATION);
    if (path.isEmpty())
        s.remove(ZANTI_BT_LOGGER(slot).key());
    else
        s.setValue(ZANTI_BT_LOGGER(slot).key(), path);
    s.sync();
}

// What the main window does for one slot: open on a connection thread, wire, identify.
inline bool connectSlot(QuadrixProtocol* link)
{
    bool done = false;
    QObject context;
    QObject::connect(link, &QuadrixProtocol::openDone, &context, [&done](int) { done = true; });
    QThread* worker = QThread::create([link] { link->open(); });
    worker->start();
    const bool opened = QTest::qWaitFor([&done] { return done; }, 15000);
    worker->wait();
    delete worker;
    if (!opened || !link->isConnect)
        return false;
    link->init();
    link->sendCommand(CMD_GET_ALL_SENSORS_ID);
    link->sendIvrCommand(CMD_IVR_GET_STATUS);
    return QTest::qWaitFor([link] { return link->drumData->isLoggerRecognized() || link->drumData->isIvr(); },
                           10000);
}

} // namespace LoggerSlots
