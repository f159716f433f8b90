/*
 * Finds the first known settings program that is installed and starts it. open() goes through
 * findInstalled() and then the launcher, and both steps use the replaceable functions kept in
 * finderRef() and launcherRef(), which the whole process shares. Either failure, nothing found or
 * not started, ends in a message box and false.
 */
#include "bluetoothsettings.h"

#include <QDebug>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

namespace BluetoothSettings {

namespace {

Finder& finderRef()
{
    // Function-local, so it exists at the first call, even one made while other statics are set
    // up. It starts empty, which selects the default.
    static Finder f;
    return f;
}

Launcher& launcherRef()
{
    static Launcher l;
    return l;
}

QString defaultFind(const QString& program)
{
    return QStandardPaths::findExecutable(program);
}

bool defaultLaunch(const QString& path, const QStringList& arguments)
{
    // True means the process was started; how the program fares afterwards is not seen here.
    return QProcess::startDetached(path, arguments);
}

} // namespace

QVector<Program> knownPrograms()
{
    return {
        {"blueman-manager", {}},                 // any desktop with Blueman
        {"gnome-control-center", {"bluetooth"}}, // GNOME
        {"systemsettings", {"kcm_bluetooth"}},   // KDE Plasma
        {"blueberry", {}},                       // Cinnamon
    };
}

void setFinder(Finder finder)
{
    finderRef() = std::move(finder);
}

void setLauncher(Launcher launcher)
{
    launcherRef() = std::move(launcher);
}

Program findInstalled()
{
    const Finder find = finderRef() ? finderRef() : Finder(defaultFind);
    for (const Program& p : knownPrograms()) {
        const QString path = find(p.program);
        // The full path replaces the bare name, so the launcher starts exactly what the finder
        // found, with the arguments of the table entry.
        if (!path.isEmpty())
            return {path, p.arguments};
    }
    return {};
}

bool open(QWidget* parent)
{
    const Program p = findInstalled();
    if (!p.program.isEmpty()) {
        const Launcher launch = launcherRef() ? launcherRef() : Launcher(defaultLaunch);
        // Just this one program is tried: when it does not start, later entries of the table are
        // not.
        if (launch(p.program, p.arguments)) {
            qDebug().noquote() << "Bluetooth settings opened: " + p.program;
            return true;
        }
        qWarning().noquote() << "Bluetooth settings did not start: " + p.program;
        QMessageBox::information(parent, QObject::tr("Pair a Quadrix"),
                                 QObject::tr("The Bluetooth settings (%1) could not be started.\n"
                                             "Pair the Quadrix in your desktop's Bluetooth settings, "
                                             "then choose it with Connect.")
                                     .arg(p.program));
        return false;
    }
    qDebug() << "no Bluetooth settings program installed";
    QMessageBox::information(parent, QObject::tr("Pair a Quadrix"),
                             QObject::tr("No Bluetooth settings program was found on this computer.\n"
                                         "Pair the Quadrix in your desktop's Bluetooth settings, "
                                         "then choose it with Connect."));
    return false;
}

} // namespace BluetoothSettings
