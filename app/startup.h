#pragma once
// What the program does before its main window exists: the log file, the
// command-line argument, the locale code and the translations.

#include <QString>
#include <QtGlobal>

class QCoreApplication;
class QTranslator;

namespace Startup {

// The log file in the working directory, deleted at every start.
extern const char* const LOG_FILE;

// The environment switch that shows debug lines on the terminal ("ZS_DEBUG=1").
extern const char* const DEBUG_SWITCH;

// The process-wide message handler. Every message goes to "log.txt" while file
// logging is on (setLogToFile). On the terminal (standard error) warnings, errors
// and fatal messages always show; debug lines only with DEBUG_SWITCH set. A fatal
// message aborts. Info messages are dropped.
void crashingMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);
void installMessageHandler();
void setLogToFile(bool on);

// Before the application object exists: the web views share the window's GL
// contexts, and as root the web engine runs without its sandbox (the engine
// refuses to start as root otherwise). For other users the sandbox stays on.
void prepareWebEngine();

// The line a message leaves in "log.txt" (without the line end); empty for info messages.
QString logLine(QtMsgType type, const QString& msg);

// What the one examined command-line argument asks for.
enum ArgumentKind { ARG_NONE, ARG_EXPERIMENT_FILE, ARG_JUNIOR, ARG_METER };
ArgumentKind classifyArgument(const QString& arg);

// Applies the argument's settings ("tarn": junior edition, "meter": meter panel
// for this run) and returns its kind. The writes are synced at once.
ArgumentKind applyArgument(const QString& arg);

// The translation code for a stored "language" value and the system locale name.
QString localeCode(const QString& language, const QString& systemLocaleName);

// Loads "<prefix><code>" from the working directory, else from "../"; logs a
// miss when `logFailure` is set. Returns whether a file was loaded.
bool loadTranslation(QTranslator& translator, const QString& prefix, const QString& code, bool logFailure);

} // namespace Startup
