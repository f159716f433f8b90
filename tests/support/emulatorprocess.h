#pragma once
// Starts the logger emulator (tests/tools/quadrix-emulator) for a test and talks to it.
//
//   EmulatorProcess emu({"--unpaced"});
//   QVERIFY(emu.start());
//   open emu.portPath() with the code under test ...
//   QVERIFY(emu.command("store 30000 7F 2"));
//   QVERIFY(emu.waitForReceived(QByteArray::fromHex("4714AA"), 5000));
//
// Waits keep the test's event loop running, so code under test on the same thread goes on working.
// The destructor ends the emulator by its process id.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

class EmulatorProcess {
public:
    explicit EmulatorProcess(const QStringList& arguments = QStringList());
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // The emulator's program: $ZS_EMULATOR, else the one built with the tests.
    static QString program();

    // Starts the emulator and reads the device path from its first line.
    bool start(int timeoutMs = 10000);
    // Closes its stdin, then SIGTERM by pid, then SIGKILL. Returns true when it ended by itself.
    bool stop(int timeoutMs = 5000);
    bool isRunning() const;
    qint64 pid() const;

    // The device to open: the --link path, else the pty slave (updated by "reopen").
    QString portPath() const { return m_path; }

    // Sends one control line and waits for its "OK" (true) or "ERR" (false) answer.
    bool command(const QString& line, int timeoutMs = 5000);
    // Sends a line without waiting.
    void send(const QString& line);

    // Every stdout line so far. A line index serves as a mark for the waits below.
    QStringList lines();
    int lineCount();
    // Waits for a line at index `from` or later that matches; the found line goes to *found.
    bool waitForLine(const QRegularExpression& re, int timeoutMs = 10000, int from = 0, QString* found = nullptr);
    bool waitForLine(const QString& prefix, int timeoutMs = 10000, int from = 0, QString* found = nullptr);

    // Host frames the emulator received ("RX" lines) from line index `from` on, as bytes.
    QList<QByteArray> received(int from = 0);
    // Number of received frames that begin with `prefix`, and a wait for that number to reach `count`.
    int countReceived(const QByteArray& prefix, int from = 0);
    bool waitForReceived(const QByteArray& prefix, int timeoutMs = 10000, int from = 0, int count = 1);

    // The emulator's sample values for the default "values ramp 1000 1000 100 1":
    // word k of the sensor at list position p in sample n, and a force-logger 12-bit reading.
    static quint16 rampWord(int p, int k, long n, long a = 1000, long b = 1000, long c = 100, long d = 1);
    static quint16 rampReading12(int p, long n, long a = 1000, long b = 1000, long d = 1);
    // The frame with its check byte appended (the bytes then add up to 0 modulo 256).
    static QByteArray withCheckByte(QByteArray frame);

private:
    void pump();

    QStringList m_args;
    QProcess m_proc;
    QByteArray m_partial;
    QStringList m_lines;
    QString m_path;
};
