#include "startup.h"
#include "settingskeys.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QTextStream>
#include <QTime>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

namespace Startup {

const char* const LOG_FILE = "log.txt";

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

void crashingMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    Q_UNUSED(context);
    if (type == QtInfoMsg)
        return;
    // Connection threads log too: one message at a time keeps lines whole.
    static QMutex mutex;
    QMutexLocker lock(&mutex);

    const QByteArray latin = msg.toLatin1();
    const char* text = latin.constData();

    QFile file(LOG_FILE);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        QTextStream out(&file);
        out << logLine(type, msg) << '\n';
        out.flush();
        file.close();
    }

    switch (type) {
    case QtDebugMsg:
        fprintf(stderr, "Debug: %s\n", text);
        fprintf(stdout, "Debug: %s\n", text);
        fflush(stdout);
        break;
    case QtWarningMsg:
        fprintf(stderr, "Warning: %s\n", text);
        break;
    case QtCriticalMsg:
        fprintf(stderr, "Critical: %s\n", text);
        break;
    case QtFatalMsg:
        fprintf(stderr, "Fatal: %s\n", text);
        abort();
    case QtInfoMsg:
        break;
    }
}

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
    if (code.contains("es"))
        code = "es-mx";
    if (code.contains("pt"))
        code = "pt-br";
    return code;
}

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
