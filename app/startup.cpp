/*
 * Sets up message logging and turns the command-line argument and the language setting into stored
 * settings and loaded translations. installMessageHandler routes Qt's messages to
 * crashingMessageHandler, which is steered by two process-wide flags, one for the file and one for
 * debug lines on the terminal. applyArgument acts on the kind that classifyArgument finds, and a
 * code from localeCode has the form loadTranslation appends to its prefix.
 */
#include "startup.h"
#include "settingskeys.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QTextStream>
#include <QTime>
#include <QTranslator>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace Startup {

const char* const LOG_FILE = "log.txt";
const char* const DEBUG_SWITCH = "ZS_DEBUG";

namespace {
// Atomic because the handler reads these flags on whichever thread logs, before it takes its lock.
std::atomic<bool> logToFile{false};
std::atomic<bool> debugToTerminal{false};
}

QString logLine(QtMsgType type, const QString& msg)
{
    switch (type) {
    case QtDebugMsg:
        return "Debug(" + QTime::currentTime().toString("hh:mm:ss") + "): " + msg;
    case QtWarningMsg:
        return "Warning:" + msg;
    case QtCriticalMsg:
        return "Critical:" + msg;
    case QtFatalMsg:
        return "Fatal:" + msg;
    case QtInfoMsg:
        break;
    }
    return QString();
}

// Unwanted messages return before the lock, so disabled debug output costs little. The file is
// written before the terminal, since a fatal message ends the process in the switch.
void crashingMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    Q_UNUSED(context);
    if (type == QtInfoMsg)
        return;
    if (type == QtDebugMsg && !logToFile && !debugToTerminal)
        return;
    // Connection threads log too: one message at a time keeps lines whole.
    static QMutex mutex;
    QMutexLocker lock(&mutex);

    if (logToFile) {
        // Opened and closed for each message, so the line has left the program's buffers before a
        // possible abort.
        QFile file(LOG_FILE);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            QTextStream out(&file);
            out << logLine(type, msg) << '\n';
            out.flush();
            file.close();
        }
    }

    const QByteArray text = msg.toLocal8Bit();
    switch (type) {
    case QtDebugMsg:
        if (debugToTerminal)
            fprintf(stderr, "Debug: %s\n", text.constData());
        break;
    case QtWarningMsg:
        fprintf(stderr, "Warning: %s\n", text.constData());
        break;
    case QtCriticalMsg:
        fprintf(stderr, "Critical: %s\n", text.constData());
        break;
    case QtFatalMsg:
        fprintf(stderr, "Fatal: %s\n", text.constData());
        abort();
    case QtInfoMsg:
        break;
    }
}

// Unset, empty and "0" leave debug lines off; any other value, even "false", turns them on.
void installMessageHandler()
{
    const QByteArray value = qgetenv(DEBUG_SWITCH);
    debugToTerminal = !value.isEmpty() && value != "0";
    qInstallMessageHandler(crashingMessageHandler);
}

void setLogToFile(bool on)
{
    logToFile = on;
}

void prepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A variable already in the environment keeps its value, even an empty one.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// The tests look for parts of the text and the first hit wins: "meter.xml" is an experiment file,
// not a request for the meter panel.
ArgumentKind classifyArgument(const QString& arg)
{
    if (arg.contains(".xml", Qt::CaseInsensitive))
        return ARG_EXPERIMENT_FILE;
    if (arg.contains("tarn", Qt::CaseInsensitive))
        return ARG_JUNIOR;
    if (arg.contains("meter", Qt::CaseInsensitive))
        return ARG_METER;
    return ARG_NONE;
}

// For an experiment file or an unknown argument no setting is written; the caller acts on the
// returned kind.
ArgumentKind applyArgument(const QString& arg)
{
    const ArgumentKind kind = classifyArgument(arg);
    auto s = ZantiSettings::openStore();
    if (kind == ARG_JUNIOR) {
        ZantiSettings::write(*s, ZANTI_VERSION, "Zantisprout");
        ZantiSettings::write(*s, ZANTI_DASH, false);
    } else if (kind == ARG_METER) {
        ZantiSettings::write(*s, ZANTI_DASH, true);
    }
    s->sync();
    return kind;
}

QString localeCode(const QString& language, const QString& systemLocaleName)
{
    QString code;
    if (language == "def") {
        // The system reports "zh_CN" and "zh_TW": the country test ignores case,
        // or Chinese could never be chosen from the system locale.
        if (systemLocaleName.contains("cn", Qt::CaseInsensitive))
            code = "zh-cn";
        else if (systemLocaleName.contains("tw", Qt::CaseInsensitive))
            code = "zh-tw";
        else
            code = systemLocaleName.left(2);
    } else {
        code = language;
    }
    // Applies to stored and system values alike: "es_ES" is cut to "es" and becomes "es-mx",
    // "pt_PT" ends as "pt-br", and "de_DE" stays "de".
    if (code.contains("es"))
        code = "es-mx";
    if (code.contains("pt"))
        code = "pt-br";
    return code;
}

// Only the first miss is logged; a miss in the parent directory shows in the return value alone.
bool loadTranslation(QTranslator& translator, const QString& prefix, const QString& code, bool logFailure)
{
    const QString name = prefix + code;
    if (translator.load(name))
        return true;
    if (logFailure)
        qDebug().noquote() << "failed path " + name;
    return translator.load("../" + name);
}

} // namespace Startup
