#pragma once
// Small helpers shared by the test programs.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// A failed QVERIFY or QCOMPARE in a helper returns from the helper only: the calling
// test function stops with this after the call (QtTest must be included where used).
#define STOP_IF_FAILED(call)                                                                                           \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

namespace TestSupport {

// Bytes from hex text; spaces between the bytes are allowed ("2E 69 82").
QByteArray hex(const char* text);

// The source tree and the build tree, as CTest passes them.
QString sourceDir();
QString binaryDir();

// A program built by the project, by its path below the build tree ("app/Zantiscope").
QString builtProgram(const QString& relativePath);

// Runs a program to its end and returns its exit code (-1 when it did not start or timed out).
int runProgram(const QString& program, const QStringList& args, int timeoutMs = 60000,
               QByteArray* out = nullptr, QByteArray* err = nullptr);

// Runs Debian's Python (which has numpy) on a script given as text.
int runPython(const QString& script, const QStringList& args, QByteArray* out, QByteArray* err = nullptr,
              int timeoutMs = 60000);

// `n` bytes of a random generator seeded with `seed`: random test data that a failure can reproduce.
QByteArray randomBytes(int n, quint32 seed);

// Whether `stored` is a firmware password hash ("pbkdf2-sha256$<iterations>$<salt
// base64>$<hash base64>") of `plain`, as Python's hashlib computes it.
bool isPasswordHashOf(const QString& stored, const QString& plain);

// Reads a settings file with Python's configparser: "group/key" -> value, with
// the store's quoting of texts that hold '=', ',' or ';' undone.
QMap<QString, QString> readIniWithPython(const QString& file);

} // namespace TestSupport
