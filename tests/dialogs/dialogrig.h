#pragma once
// Emulated loggers in the slots of the program's own manager, each slot with its
// experiment, for driving the setup dialogs as the main window does; the frames
// the link's protocol gives for what the dialogs send; and a closer for the
// message boxes a dialog shows.

#include "emulatorprocess.h"
#include "expdata.h"
#include "linkframes.h"
#include "loggerslots.h"
#include "multiconnectionsmanager.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <memory>
#include <vector>

struct DialogRig
{
    std::vector<std::unique_ptr<EmulatorProcess>> emus;
    std::vector<std::unique_ptr<ExpData>> data;
    multiConnectionsManager mgr;

    // Link traces off and English number formatting.
    static void quiet() { LinkFrames::quietLinkTest(); }

    // One emulator per entry of `loggers` (its control commands), in slots 0, 1, ...;
    // `inUse` slots are defined.
    bool start(const QList<QStringList>& loggers, int inUse)
    {
        for (int i = 0; i < multiConnectionsManager::MAX_DRUMS; ++i) {
            data.push_back(std::make_unique<ExpData>());
            mgr.setDataAt(i, data.back().get());
        }
        for (int i = 0; i < loggers.size(); ++i) {
            auto emu = std::make_unique<EmulatorProcess>(QStringList{"--unpaced"});
            if (!emu->start())
                return false;
            for (const QString& c : loggers.at(i))
                if (!emu->command(c))
                    return false;
            LoggerSlots::storePort(i, emu->portPath());
            emus.push_back(std::move(emu));
        }
        for (int i = loggers.size(); i < multiConnectionsManager::MAX_DRUMS; ++i)
            LoggerSlots::storePort(i, QString());
        mgr.setDefDrums(inUse);
        for (int i = 0; i < loggers.size(); ++i)
            if (!LoggerSlots::connectSlot(mgr.drumAt(i)))
                return false;
        // The identification ends with the status request; once each emulator has
        // reported it, the marks below count only what a dialog sends.
        for (int i = 0; i < loggers.size(); ++i) {
            const QByteArray statusRequest = QByteArray::fromHex(mgr.drumDataAt(i)->isIvr() ? "672410" : "471410");
            if (!emus.at(size_t(i))->waitForReceived(statusRequest, 5000))
                return false;
        }
        return true;
    }

    EmulatorProcess& emu(int i) { return *emus.at(size_t(i)); }
    // The host frames logger i received from line `mark` on that begin with `prefix`.
    QList<QByteArray> frames(int i, int mark, const QByteArray& prefix)
    {
        QList<QByteArray> out;
        for (const QByteArray& f : emu(i).received(mark))
            if (f.startsWith(prefix))
                out << f;
        return out;
    }
};

namespace Frames {

const QByteArray SETUP = QByteArray::fromHex("471411");
const QByteArray CONFIGURE = QByteArray::fromHex("4714DD");
const QByteArray CALIBRATE = QByteArray::fromHex("4714E0");

inline void put16(QByteArray& f, int v)
{
    f += char((v >> 8) & 0xFF);
    f += char(v & 0xFF);
}

// The logging setup, byte by byte as the link's command table gives it.
inline QByteArray setup(int mask, int rateCode, int samples, int trigType, int trigSens, int trigLevel, int ext1,
                        int ext2, int rangeSens, int rangeMin)
{
    QByteArray f = SETUP;
    put16(f, mask);
    f += char(rateCode);
    f += char(samples);
    f += char(trigType);
    f += char(trigSens);
    put16(f, trigLevel);
    f += char(ext1);
    f += char(ext2);
    f += char(rangeSens);
    put16(f, rangeMin);
    return EmulatorProcess::withCheckByte(f);
}

// Flags: bit 0 sound, 1 Fahrenheit, 2 Bluetooth, 3 GPS, 4 hPa.
inline QByteArray configure(int flags, int language)
{
    return EmulatorProcess::withCheckByte(CONFIGURE + QByteArray(1, char(flags)) + QByteArray(1, char(language)));
}

inline QByteArray calibrate(int tenths)
{
    QByteArray f = CALIBRATE;
    put16(f, tenths);
    return EmulatorProcess::withCheckByte(f);
}

} // namespace Frames

// Accepts every message box that opens while it lives and keeps its text.
struct BoxCloser
{
    QStringList texts;
    QTimer timer;
    BoxCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->accept();
            }
        });
        timer.start(20);
    }
};
