// zanti-provision [--if-unset] FILE: stores the default firmware passwords, as salted
// hashes, in FILE, the system-wide fallback of the settings store
// (/etc/xdg/Zantiworks/Quadrix.conf). Run at install, as root.
//
// The passwords come from the environment, ZS_FIRMWARE_PASSWORD (the firmware page's,
// four digits) and ZS_FIRMWARE_PROPASS (the diagnostic one, six lower-case letters or
// digits), so that their plain text is never part of the build. Without either
// variable, and with a terminal to ask on, it asks for them there without showing
// what is typed, so that they reach no shell history either; with --if-unset it asks
// only for those FILE does not hold yet. A password not given (an empty answer)
// leaves the one stored in FILE as it is.

#include "firmwarepassword.h"
#include "settingskeys.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal asked on, and its settings before echo was turned off, so that a
// Ctrl+C in the middle of a question leaves it echoing again.
int terminalFd = -1;
struct termios savedTerminal;
volatile sig_atomic_t echoOff = 0;

void restoreEcho()
{
    if (echoOff) {
        ::tcsetattr(terminalFd, TCSANOW, &savedTerminal);
        echoOff = 0;
    }
}

void onSignal(int sig)
{
    restoreEcho();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void say(const QByteArray& text)
{
    const char* p = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(terminalFd, p, size_t(left));
        if (n <= 0)
            return;
        p += n;
        left -= n;
    }
}

// One line typed on the terminal without echo; false at the end of input.
bool readHidden(const QByteArray& prompt, QString* line)
{
    // Echo goes off before the question shows: keys typed once it is on the screen
    // are never echoed, and none of them is discarded by the change.
    struct termios quiet = savedTerminal;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;
    echoOff = 1;
    ::tcsetattr(terminalFd, TCSAFLUSH, &quiet);
    say(prompt);
    QByteArray typed;
    char c = 0;
    bool ended = false;
    for (;;) {
        const ssize_t n = ::read(terminalFd, &c, 1);
        if (n <= 0) {
            ended = typed.isEmpty();
            break;
        }
        if (c == '\n' || c == '\r')
            break;
        typed.append(c);
    }
    restoreEcho();
    *line = QString::fromLocal8Bit(typed);
    return !ended;
}

// A password asked twice until both entries agree; empty when the user gives none.
QString ask(const QByteArray& what)
{
    for (;;) {
        QString first, second;
        if (!readHidden(what + " (Enter keeps the stored one): ", &first) || first.isEmpty())
            return QString();
        if (!readHidden("The same again: ", &second))
            return QString();
        if (first == second)
            return first;
        say("The two entries differ; once more.\n");
    }
}

bool isStored(const QString& file, const SettingKey& key)
{
    QSettings s(file, QSettings::IniFormat);
    return FirmwarePassword::isHash(s.value(key.key()).toString());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QStringList args = app.arguments();
    args.removeFirst();
    const bool onlyUnset = args.removeAll(QStringLiteral("--if-unset")) > 0;
    if (args.size() != 1) {
        err << "usage: zanti-provision [--if-unset] SETTINGS_FILE\n"
               "  The passwords come from ZS_FIRMWARE_PASSWORD and ZS_FIRMWARE_PROPASS or, without them,\n"
               "  are asked for on the terminal.\n";
        return 2;
    }
    const QString file = args.first();
    QString password = qEnvironmentVariable("ZS_FIRMWARE_PASSWORD");
    QString propass = qEnvironmentVariable("ZS_FIRMWARE_PROPASS");
    if (password.isEmpty() && propass.isEmpty() && ::isatty(STDIN_FILENO)) {
        terminalFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminalFd >= 0 && ::tcgetattr(terminalFd, &savedTerminal) == 0) {
            for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
                ::signal(sig, onSignal);
            const bool askPassword = !onlyUnset || !isStored(file, ZANTI_FIRMWARE_PASSWORD);
            const bool askPropass = !onlyUnset || !isStored(file, ZANTI_FIRMWARE_PROPASS);
            if (askPassword || askPropass)
                say("Default firmware passwords for " + file.toLocal8Bit() + " (not shown as you type):\n");
            if (askPassword)
                password = ask("Firmware password, four digits");
            if (askPropass)
                propass = ask("Diagnostic password, six lower-case letters or digits");
        }
    }
    if (password.isEmpty() && propass.isEmpty()) {
        err << "No firmware password given (ZS_FIRMWARE_PASSWORD, ZS_FIRMWARE_PROPASS): " << file
            << " is left as it is\n";
        return 0;
    }
    QString error;
    if (!FirmwarePassword::provision(file, password, propass, &error)) {
        err << error << '\n';
        return 1;
    }
    return 0;
}
