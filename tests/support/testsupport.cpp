#include "testsupport.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace TestSupport {

QString sourceDir()
{
    return QProcessEnvironment::systemEnvironment().value("ZS_SOURCE_DIR");
}

QString binaryDir()
{
    return QProcessEnvironment::systemEnvironment().value("ZS_BINARY_DIR");
}

QString builtProgram(const QString& relativePath)
{
    return binaryDir() + "/" + relativePath;
}

int runProgram(const QString& program, const QStringList& args, int timeoutMs, QByteArray* out, QByteArray* err)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int runPython(const QString& script, const QStringList& args, QByteArray* out, QByteArray* err, int timeoutMs)
{
    return runProgram("/usr/bin/python3", QStringList{"-c", script} + args, timeoutMs, out, err);
}

} // namespace TestSupport
