/*
 * Wraps child processes behind calls that wait for the end and hand back plain values. The Python
 * helpers go through runPython and from there through runProgram, so they share its time limits
 * and its -1 for failure. Checks of settings files and password hashes run in Python, independent
 * of the program's own code.
 */
#include "testsupport.h"

#include <QDebug>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>

namespace TestSupport {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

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
    // Ends the child's standard input, so a program that reads it sees end of file instead of
    // waiting until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Waits for the killed child to be reaped. Both early returns leave `out` and `err`
        // untouched.
        p.waitForFinished(5000);
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    // A crash has no meaningful exit code, so it is reported as -1 too.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

int runPython(const QString& script, const QStringList& args, QByteArray* out, QByteArray* err, int timeoutMs)
{
    return runProgram("/usr/bin/python3", QStringList{"-c", script} + args, timeoutMs, out, err);
}

namespace {
// Keeps the case of keys, strips one outer pair of quotes and then undoes backslash escapes: \x41
// becomes A. Keys in section General are printed without a group.
const char* const READ_INI = R"(
import configparser, re, sys
def text(v):
    if len(v) >= 2 and v[0] == '"' and v[-1] == '"':
        v = v[1:-1]
    return re.sub(r'\\(x[0-9a-fA-F]{1,4}|.)', lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == 'x' and len(m.group(1)) > 1 else m.group(1), v)
p = configparser.RawConfigParser()
p.optionxform = str
p.read(sys.argv[1])
for sec in p.sections():
    for k, v in p.items(sec):
        print((k if sec == 'General' else sec + '/' + k) + '=' + text(v))
)";
} // namespace

QMap<QString, QString> readIniWithPython(const QString& file)
{
    QByteArray out, err;
    if (runPython(READ_INI, {file}, &out, &err) != 0)
        qWarning() << err;
    QMap<QString, QString> m;
    // Cuts at the first '=', so a value may contain more: "a/b=x=y" gives key "a/b" and value
    // "x=y".
    for (const QByteArray& line : out.split('\n'))
        if (line.contains('='))
            m.insert(QString::fromUtf8(line.left(line.indexOf('='))), QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
    return m;
}

bool isPasswordHashOf(const QString& stored, const QString& plain)
{
    static const char* const verify = R"(
import base64, hashlib, sys
scheme, it, salt, key = sys.argv[1].split('$')
assert scheme == 'pbkdf2-sha256'
d = hashlib.pbkdf2_hmac('sha256', sys.argv[2].encode(), base64.b64decode(salt), int(it), len(base64.b64decode(key)))
print('ok' if d == base64.b64decode(key) else 'mismatch')
)";
    QByteArray out;
    // A wrong scheme fails the script's assertion, which exits non-zero and so counts as no match.
    return runPython(verify, {stored, plain}, &out) == 0 && out.trimmed() == "ok";
}

QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(g.bounded(256));
    return b;
}

} // namespace TestSupport
