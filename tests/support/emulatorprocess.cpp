/*
 * Runs the emulator as a child process and turns its stdout into an indexed list of lines, which
 * the queries and waits search. pump() is the one place that reads stdout: it cuts complete lines,
 * appends them to m_lines and follows device path changes, so the other methods call it before
 * they look. Control lines go to stdin through send(), and command() finds its answer by
 * remembering the line count from before sending. start() has to succeed before the path or any
 * command is of use. Indexes stay valid as marks because lines are added at the end and not
 * removed.
 */
#include "emulatorprocess.h"

#include "testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QtTest/QTest>

#include <csignal>
#include <sys/types.h>

EmulatorProcess::EmulatorProcess(const QStringList& arguments)
    : m_args(arguments)
{
    // The emulator's complaints go to the test's own stderr; stdout carries its log lines.
    m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_proc.setReadChannel(QProcess::StandardOutput);
}

EmulatorProcess::~EmulatorProcess()
{
    // Returns at once if the process has already ended; otherwise this can block for 3 s plus the
    // two 2 s waits after the signals.
    stop(3000);
}

QString EmulatorProcess::program()
{
    const QString fromEnv = QProcessEnvironment::systemEnvironment().value("ZS_EMULATOR");
    // A path from the environment is used without checking that it exists, while the compiled-in
    // path is passed over when its file is absent.
    if (!fromEnv.isEmpty())
        return fromEnv;
#ifdef ZS_EMULATOR_PATH
    if (QFileInfo::exists(QStringLiteral(ZS_EMULATOR_PATH)))
        return QStringLiteral(ZS_EMULATOR_PATH);
#endif
    return TestSupport::builtProgram("tests/tools/quadrix-emulator");
}

bool EmulatorProcess::start(int timeoutMs)
{
    m_proc.start(program(), m_args);
    if (!m_proc.waitForStarted(timeoutMs)) {
        qWarning("EmulatorProcess: %s did not start: %s", qPrintable(program()), qPrintable(m_proc.errorString()));
        return false;
    }
    // This is a second full allowance, so a slow start can take nearly twice timeoutMs. Reading in
    // 50 ms slices lets the loop notice early that the process has exited.
    QDeadlineTimer deadline(timeoutMs);
    while (m_lines.isEmpty() && !deadline.hasExpired() && m_proc.state() == QProcess::Running) {
        m_proc.waitForReadyRead(50);
        pump();
    }
    if (m_lines.isEmpty()) {
        qWarning("EmulatorProcess: no device path from the emulator");
        return false;
    }
    // The whole first line is the path; a later line beginning with "PTY " replaces it in pump().
    m_path = m_lines.first();
    return true;
}

bool EmulatorProcess::stop(int timeoutMs)
{
    if (m_proc.state() == QProcess::NotRunning)
        return true;
    m_proc.closeWriteChannel();
    if (m_proc.waitForFinished(timeoutMs)) {
        // Collects the last output, so lines() and received() still work after the process has
        // ended.
        pump();
        return true;
    }
    const qint64 id = m_proc.processId();
    if (id > 0)
        ::kill(pid_t(id), SIGTERM);
    // SIGTERM gets two seconds to work before the kill that cannot be ignored.
    if (!m_proc.waitForFinished(2000)) {
        m_proc.kill();
        m_proc.waitForFinished(2000);
    }
    pump();
    return false;
}

bool EmulatorProcess::isRunning() const
{
    return m_proc.state() == QProcess::Running;
}

qint64 EmulatorProcess::pid() const
{
    return m_proc.processId();
}

void EmulatorProcess::pump()
{
    m_partial += m_proc.readAllStandardOutput();
    int nl;
    // A read may end in the middle of a line: "RX 47\nRX 4" yields the line "RX 47" and leaves "RX
    // 4" in m_partial for the next call. Decoding complete lines only also keeps a UTF-8 character
    // split between two reads intact.
    while ((nl = m_partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partial.left(nl));
        m_partial.remove(0, nl + 1);
        m_lines << line;
        if (line.startsWith("PTY "))
            m_path = line.mid(4);
    }
}

void EmulatorProcess::send(const QString& line)
{
    m_proc.write(line.toUtf8() + '\n');
    m_proc.waitForBytesWritten(1000);
}

bool EmulatorProcess::command(const QString& line, int timeoutMs)
{
    // The mark is taken before sending, so a quick answer is not missed and an older answer to the
    // same command is not mistaken for this one.
    const int mark = lineCount();
    send(line);
    const QString simplified = line.simplified();
    QString found;
    // The answer has to repeat the command with its whitespace simplified: "store  30000 7F 2" is
    // matched by "OK store 30000 7F 2". Escaping keeps characters such as "." or "+" in the
    // command literal.
    const QRegularExpression answer("^(OK|ERR .*:) " + QRegularExpression::escape(simplified) + "$");
    if (!waitForLine(answer, timeoutMs, mark, &found))
        return false;
    if (found.startsWith("ERR")) {
        qWarning("EmulatorProcess: %s", qPrintable(found));
        return false;
    }
    return true;
}

QStringList EmulatorProcess::lines()
{
    pump();
    return m_lines;
}

int EmulatorProcess::lineCount()
{
    pump();
    return m_lines.size();
}

bool EmulatorProcess::waitForLine(const QRegularExpression& re, int timeoutMs, int from, QString* found)
{
    QDeadlineTimer deadline(timeoutMs);
    // Kept across rounds, so each line is tested once. The search comes before the deadline and
    // process checks, so lines already received are found even with a timeout of 0 or after the
    // emulator has exited.
    int next = from;
    for (;;) {
        pump();
        for (; next < m_lines.size(); ++next) {
            if (re.match(m_lines.at(next)).hasMatch()) {
                if (found)
                    *found = m_lines.at(next);
                return true;
            }
        }
        if (deadline.hasExpired() || m_proc.state() != QProcess::Running)
            return false;
        // Keep the caller's event loop going: the code under test may live on this thread.
        if (QCoreApplication::instance())
            QTest::qWait(5);
        else
            m_proc.waitForReadyRead(5);
    }
}

bool EmulatorProcess::waitForLine(const QString& prefix, int timeoutMs, int from, QString* found)
{
    return waitForLine(QRegularExpression("^" + QRegularExpression::escape(prefix)), timeoutMs, from, found);
}

QList<QByteArray> EmulatorProcess::received(int from)
{
    pump();
    QList<QByteArray> frames;
    for (int i = qMax(0, from); i < m_lines.size(); ++i) {
        const QString& l = m_lines.at(i);
        if (l.startsWith("RX "))
            frames << QByteArray::fromHex(l.mid(3).toLatin1());
    }
    return frames;
}

int EmulatorProcess::countReceived(const QByteArray& prefix, int from)
{
    int n = 0;
    for (const QByteArray& f : received(from))
        if (f.startsWith(prefix))
            ++n;
    return n;
}

bool EmulatorProcess::waitForReceived(const QByteArray& prefix, int timeoutMs, int from, int count)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Counts again from `from` in each round; a count of 0 succeeds at once.
        if (countReceived(prefix, from) >= count)
            return true;
        if (deadline.hasExpired() || m_proc.state() != QProcess::Running)
            return false;
        if (QCoreApplication::instance())
            QTest::qWait(5);
        else
            m_proc.waitForReadyRead(5);
    }
}

quint16 EmulatorProcess::rampWord(int p, int k, long n, long a, long b, long c, long d)
{
    // In C++ the remainder of a negative number is negative, so 65536 is added before the second
    // remainder: a total of -1 becomes 65535. With the defaults, p = 1, k = 2, n = 5 gives 1000 +
    // 1000 + 200 + 5 = 2205.
    return quint16(((a + b * p + c * k + d * n) % 65536 + 65536) % 65536);
}

quint16 EmulatorProcess::rampReading12(int p, long n, long a, long b, long d)
{
    // Wraps at 12 bits: with the defaults, p = 3 and n = 100 make 4100, which reads as 4.
    return quint16(((a + b * p + d * n) % 4096 + 4096) % 4096);
}

QByteArray EmulatorProcess::withCheckByte(QByteArray frame)
{
    // For 47 14 AA the sum is 0x105, so FB is appended and the total becomes 0x200.
    unsigned sum = 0;
    for (char c : frame)
        sum += quint8(c);
    frame.append(char(quint8(0u - sum)));
    return frame;
}
