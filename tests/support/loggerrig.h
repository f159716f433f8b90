#pragma once
// Loggers for the window's tests and benchmarks: the settings that point the
// window's slots at emulated loggers, and the emulator options of a quick logger.

#include "settingskeys.h"

#include <QStringList>

namespace LoggerRig {

// Slot i opens ports[i]; `numDefined` slots are in use.
inline void writeSettings(const QStringList& ports, int numDefined)
{
    auto s = ZantiSettings::openStore();
    s->clear();
    ZantiSettings::write(*s, ZANTI_CREW_NUM_DEFINED, numDefined);
    for (int i = 0; i < ports.size(); ++i)
        ZantiSettings::write(*s, ZANTI_BT_LOGGER(i), ports.at(i));
    s->sync();
}

// A logger with three plain sensors, streamed every 10 ms (the host's rate index 3).
inline QStringList quickLogger()
{
    return {"--exec", "sensors 2,21,27", "--exec", "mask 7", "--exec", "rate 3", "--exec", "interval 10"};
}

} // namespace LoggerRig
