// zanti-provision FILE: stores the hashed default firmware passwords of this
// build in FILE, the system-wide fallback of the settings store
// (/etc/xdg/Zantiworks/Quadrix.conf). Run once at install, as root.

#include "firmwarepassword.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        err << "usage: zanti-provision SETTINGS_FILE\n";
        return 2;
    }
    QString error;
    if (!FirmwarePassword::provision(args[1], QStringLiteral(ZS_PROVISION_PASSWORD),
                                     QStringLiteral(ZS_PROVISION_PROPASS), &error)) {
        err << error << '\n';
        return 1;
    }
    return 0;
}
