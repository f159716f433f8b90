// zanti-provision FILE: stores the default firmware passwords, as salted hashes, in
// FILE, the system-wide fallback of the settings store
// (/etc/xdg/Zantiworks/Quadrix.conf). Run at install, as root.
//
// The passwords come from the environment, ZS_FIRMWARE_PASSWORD (the firmware page's,
// four digits) and ZS_FIRMWARE_PROPASS (the diagnostic one, six lower-case letters or
// digits), so that their plain text is never part of the build. A password not given
// leaves the one stored in FILE as it is.

#include "firmwarepassword.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        err << "usage: ZS_FIRMWARE_PASSWORD=... ZS_FIRMWARE_PROPASS=... zanti-provision SETTINGS_FILE\n";
        return 2;
    }
    const QString password = qEnvironmentVariable("ZS_FIRMWARE_PASSWORD");
    const QString propass = qEnvironmentVariable("ZS_FIRMWARE_PROPASS");
    if (password.isEmpty() && propass.isEmpty()) {
        err << "No firmware password given (ZS_FIRMWARE_PASSWORD, ZS_FIRMWARE_PROPASS): " << args[1]
            << " is left as it is\n";
        return 0;
    }
    QString error;
    if (!FirmwarePassword::provision(args[1], password, propass, &error)) {
        err << error << '\n';
        return 1;
    }
    return 0;
}
