#pragma once
// Where a teacher pairs a new logger. On Windows that is the system's pairing wizard;
// on a Linux desktop it is the desktop's Bluetooth settings program, when one is
// installed. Without one the user is told where to pair instead.
//
// The finder and the launcher are replaceable so that tests can see what would be
// started without starting anything.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QWidget;

namespace BluetoothSettings {

struct Program
{
    QString program;
    QStringList arguments;
};

// The desktops' Bluetooth settings programs, in the order they are tried.
QVector<Program> knownPrograms();

// Full path of an installed program, empty when it is not installed.
using Finder = std::function<QString(const QString& program)>;
// Starts a program detached from this one; false when it could not be started.
using Launcher = std::function<bool(const QString& path, const QStringList& arguments)>;

// Replace the finder or the launcher; an empty function restores the default.
void setFinder(Finder finder);
void setLauncher(Launcher launcher);

// The first installed program of knownPrograms(), with its full path; an empty
// program when none is installed.
Program findInstalled();

// Opens the Bluetooth settings. When no program is installed, or it does not start,
// tells the user in a message box on `parent`. True when a program was started.
bool open(QWidget* parent);

} // namespace BluetoothSettings
