// A logger slot whose port cannot be opened: the status bar and the slot's icon
// say why (no port chosen, no such device, the group that may open it, another
// program holding it), so that a teacher knows what to do. The ports are real
// device paths: kernel pseudo-terminals, a Bluetooth port name that is not bound,
// a path that does not exist.

#include "indicators.h"
#include "loggerrig.h"
#include "windowtest.h"

#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A pseudo-terminal whose slave is the logger's port; -1 fds when none could be made.
struct Terminal
{
    int master = -1;
    QString slave;

    Terminal()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        slave = QString::fromLocal8Bit(::ptsname(master));
    }
    ~Terminal()
    {
        if (master >= 0)
            ::close(master);
    }
};

// While it lives, files are opened as the user `nobody` (group `nogroup`), as a
// user without rights on the port would open them.
struct AsNobody
{
    bool ok = false;
    AsNobody() { ok = ::setegid(65534) == 0 && ::seteuid(65534) == 0; }
    ~AsNobody()
    {
        if (::seteuid(0) != 0 || ::setegid(0) != 0)
            qFatal("could not become root again");
    }
};

int run(const QString& program, const QStringList& args)
{
    return QProcess::execute(program, args);
}

} // namespace

class TestPortReasons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowTest::quietEnglish(); }
    void reasonShown_data();
    void reasonShown();
};

void TestPortReasons::reasonShown_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no port chosen for the slot")
        << "COMxx" << "no port is chosen for this logger (choose it with Connect)";
    QTest::newRow("an empty port, as Zantitune saves a slot without a logger")
        << "" << "no port is chosen for this logger (choose it with Connect)";
    QTest::newRow("a port name from another computer")
        << "COM26" << "\"COM26\" is no serial device of this computer (choose the logger with Connect)";
    QTest::newRow("a path where no device is") << "missing" << "no such device";
    QTest::newRow("a Bluetooth port that is not bound")
        << "rfcomm" << "no such device (bind the paired logger to it first: sudo rfcomm bind 57 "
                       "<the logger's Bluetooth address>)";
    QTest::newRow("a terminal only the group dialout may open")
        << "dialout" << "permission denied (only the group \"dialout\" may open it: "
                        "sudo usermod -aG dialout nobody, then log out and in again)";
    QTest::newRow("a terminal another program holds") << "busy" << "the port is in use by another program";
}

void TestPortReasons::reasonShown()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    Terminal terminal;
    QString port = obstacle;
    int holder = -1;
    if (obstacle == "missing") {
        port = dir.filePath("rfcomm0");
    } else if (obstacle == "rfcomm") {
        port = "/dev/rfcomm57";
        QVERIFY(!QFile::exists(port));
    } else if (obstacle == "dialout" || obstacle == "busy") {
        QVERIFY(!terminal.slave.isEmpty());
        port = terminal.slave;
    }
    if (obstacle == "dialout") {
        if (::geteuid() != 0)
            QSKIP("opening the port as another user needs root");
        // As udev leaves /dev/ttyS0 or /dev/rfcomm0: owner root, group dialout, rw-rw----.
        QCOMPARE(run("chgrp", {"dialout", port}), 0);
        QCOMPARE(run("chmod", {"0660", port}), 0);
    }
    if (obstacle == "busy") {
        // Another program that keeps the port to itself.
        holder = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    LoggerRig::writeSettings({port}, 1);

    WindowTest::TestWindow w;
    w.open();
    const QString expected = port.isEmpty() ? "Not connected: " + reason
                                            : QString("Not connected (tried BT port %1: %2)").arg(port, reason);
    {
        // The first attempt starts once the window is up, from the event loop.
        std::unique_ptr<AsNobody> user;
        if (obstacle == "dialout") {
            user = std::make_unique<AsNobody>();
            QVERIFY(user->ok);
        }
        QTRY_COMPARE_WITH_TIMEOUT(w->statusBar()->currentMessage(), expected, 10000);
        QCOMPARE(w->indicator->toolTipOf(0), "Not connected: " + reason);
        QCOMPARE(w->indicator->iconState(0), Indicator::ICON_OFF);
    }
    if (holder >= 0)
        ::close(holder);
}

QTEST_MAIN(TestPortReasons)
#include "tst_mainwindow_portreasons.moc"
