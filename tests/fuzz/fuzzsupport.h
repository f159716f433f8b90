#pragma once
// What every fuzz target sets up once: a silent application object (a widget one when
// the target draws) and, for targets that read files, a scratch file for the input.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace FuzzSupport {

inline void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

inline void startApplication(bool widgets)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        if (widgets) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            new QApplication(argc, argv);
        } else {
            new QCoreApplication(argc, argv);
        }
    }
    qInstallMessageHandler(quiet);
}

// Starts the application and names a file, in a folder that lives as long as the
// process, for the targets that read their input from a file.
inline QString startWithScratchFile(bool widgets, const QString& name)
{
    startApplication(widgets);
    static QTemporaryDir dir;
    return dir.filePath(name);
}

// Writes the input's bytes to `file`, replacing what it held.
inline void writeInput(const QString& file, const uint8_t* data, size_t size)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
}

} // namespace FuzzSupport
