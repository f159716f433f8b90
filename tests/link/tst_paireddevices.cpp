// The paired logger list against a real BlueZ D-Bus API (python-dbusmock's bluez5
// template on a private bus the test starts) and a folder of RFCOMM bindings laid
// out as the kernel's /sys/class/tty.

#include "paireddevices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryDir>
#include "testsupport.h"

#include <QtTest>

using namespace PairedDevices;

// Qt Test runs the private slots in declaration order on one object, so the private bus, the
// mock's devices and the bindings folder carry over from one test to the next. initTestCase has to
// succeed first, because mock() calls through the connection it opens.
class TestPairedDevices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loggerNames_data();
    void loggerNames();
    void pairedLoggersWithPortsAreListed();
    void noBluetoothStackGivesAnEmptyList_data();
    void noBluetoothStackGivesAnEmptyList();

private:
    bool mock(const QString& method, const QVariantList& args);
    void bind(int number, const QString& address, int channel);

    QProcess bus;
    QProcess bluez;
    QString busAddress;
    QTemporaryDir bindings;
};

void TestPairedDevices::initTestCase()
{
    QVERIFY(bindings.isValid());
    // With --nofork the daemon stays this QProcess's own child, so terminate() in the cleanup
    // reaches it. It prints its address on standard output, where the lines below pick it up.
    bus.start("dbus-daemon", { "--session", "--nofork", "--print-address=1" });
    QVERIFY2(bus.waitForStarted(10000), "dbus-daemon is needed (package dbus)");
    // canReadLine() comes first because the address may already be buffered, and
    // waitForReadyRead() waits for new data only.
    QVERIFY(QTest::qWaitFor([&] { return bus.canReadLine() || bus.waitForReadyRead(100); }, 10000));
    busAddress = QString::fromUtf8(bus.readLine()).trimmed();
    QVERIFY(!busAddress.isEmpty());

    // The template puts BlueZ on the system bus: make the private bus that bus.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set in the child's environment alone; this process reaches the same bus through the explicit
    // address.
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", busAddress);
    bluez.setProcessEnvironment(env);
    bluez.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bluez.start("/usr/bin/python3", { "-m", "dbusmock", "--template", "bluez5" });
    QVERIFY2(bluez.waitForStarted(10000), "python3-dbusmock is needed");

    QDBusConnection client = QDBusConnection::connectToBus(busAddress, "test-client");
    QVERIFY(client.isConnected());
    // A started Python process has not yet claimed its bus name. Without this wait the first
    // mock() call could find no org.bluez to answer it.
    QVERIFY(QTest::qWaitFor([&] { return client.interface()->isServiceRegistered("org.bluez").value(); }, 20000));
}

void TestPairedDevices::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus("test-client");
    // The mock goes before the bus it is connected to. Each process gets 5 s to end by itself
    // before it is killed.
    for (QProcess* p : { &bluez, &bus }) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

// Sends one blocking call to the mock's control interface. An error reply is logged and becomes
// false, so callers wrap the call in QVERIFY to stop there.
bool TestPairedDevices::mock(const QString& method, const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall("org.bluez", "/", "org.bluez.Mock", method);
    call.setArguments(args);
    // Looks up the connection opened under this name in initTestCase; it does not open a new one.
    QDBusMessage reply = QDBusConnection("test-client").call(call);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning() << method << reply.errorMessage();
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Writes one binding as two small files: bind(10, "aa:bb:cc:dd:ee:01", 2) gives rfcomm10/address
// and rfcomm10/channel, the latter holding "2" and a newline. Reusing a number overwrites its
// files. A failed QVERIFY leaves only this helper, so callers wrap it in STOP_IF_FAILED.
void TestPairedDevices::bind(int number, const QString& address, int channel)
{
    QDir dir(bindings.path());
    const QString name = QString("rfcomm%1").arg(number);
    QVERIFY(dir.mkpath(name));
    QFile a(dir.filePath(name + "/address")), c(dir.filePath(name + "/channel"));
    QVERIFY(a.open(QIODevice::WriteOnly) && c.open(QIODevice::WriteOnly));
    a.write(address.toLatin1() + "\n");
    c.write(QByteArray::number(channel) + "\n");
}

void TestPairedDevices::loggerNames_data()
{
    // The rows require a family name in either case, anywhere in the device name, followed by an
    // underscore: "Lab Pimbra_2" passes and "Quadrix 42" does not.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("logger");
    QTest::newRow("Quadrix_0042") << "Quadrix_0042" << true;
    QTest::newRow("upper-case family name") << "MORDEX_17" << true;
    QTest::newRow("force logger") << "ivrane_3" << true;
    QTest::newRow("family inside the name") << "Lab Pimbra_2" << true;
    QTest::newRow("junior logger") << "Jost_9" << true;
    QTest::newRow("family without underscore") << "Quadrix 42" << false;
    QTest::newRow("a phone") << "Phone" << false;
    QTest::newRow("no name") << "" << false;
}

void TestPairedDevices::loggerNames()
{
    QFETCH(QString, name);
    QFETCH(bool, logger);
    QCOMPARE(isLoggerName(name), logger);
}

void TestPairedDevices::pairedLoggersWithPortsAreListed()
{
    QVERIFY(mock("AddAdapter", { "hci0", "classroom-pc" }));
    struct Device
    {
        const char* address;
        const char* name;
        bool paired;
    };
    const Device devices[] = {
        { "00:11:22:33:44:55", "Quadrix_0042", true },
        { "00:11:22:33:44:66", "Phone", true },
        { "00:11:22:33:44:77", "Mordex_7", false },
        { "AA:BB:CC:DD:EE:01", "IVRANE_3", true },
        { "AA:BB:CC:DD:EE:02", "Jost_1", true },
    };
    for (const Device& d : devices) {
        QVERIFY(mock("AddDevice", { "hci0", d.address, d.name }));
        if (d.paired)
            QVERIFY(mock("PairDevice", { "hci0", d.address, 0x1f00 }));
    }
    STOP_IF_FAILED(bind(0, "00:11:22:33:44:55", 1));
    STOP_IF_FAILED(bind(1, "00:11:22:33:44:66", 1));   // paired, but not a logger
    STOP_IF_FAILED(bind(2, "00:11:22:33:44:77", 1));   // a logger, but not paired
    STOP_IF_FAILED(bind(3, "aa:bb:cc:dd:ee:01", 1));   // the kernel writes lower case
    STOP_IF_FAILED(bind(4, "00:00:00:00:00:00", 1));   // bound to no device
    STOP_IF_FAILED(bind(10, "aa:bb:cc:dd:ee:01", 2));  // the same logger again: the later port wins, in place
    // An entry without address or channel files, which must add nothing to the list.
    QVERIFY(QDir(bindings.path()).mkpath("ttyS0"));
    // Jost_1 has no serial port bound: it cannot be opened, so it is not offered.

    setBusAddress(busAddress);
    setBindingDirectory(bindings.path());
    const QVector<possibleDevice> list = scan();

    // Six bindings leave two entries. rfcomm3 and rfcomm10 share one address, so the second entry
    // shows rfcomm10 with channel 2. Addresses are expected in upper case without colons, and
    // ports under /dev although the bindings lie in a temporary folder.
    QVector<possibleDevice> expected(2);
    expected[0].port = "/dev/rfcomm0";
    expected[0].address = "001122334455";
    expected[0].prefix = "RFCOMM channel 1";
    expected[0].name = "Quadrix_0042";
    expected[1].port = "/dev/rfcomm10";
    expected[1].address = "AABBCCDDEE01";
    expected[1].prefix = "RFCOMM channel 2";
    expected[1].name = "IVRANE_3";
    QCOMPARE(list.size(), expected.size());
    for (int i = 0; i < list.size(); ++i)
        for (int field = 0; field < 5; ++field)
            QCOMPARE(list[i][field], expected[i][field]);

    // A slot's open scans on its connection thread.
    QVector<possibleDevice> fromThread;
    // The lambda runs without an event loop on its thread, so scan() has to manage without one.
    // fromThread is read only after wait() has confirmed the end.
    QThread* worker = QThread::create([&] { fromThread = scan(); });
    worker->start();
    QVERIFY(worker->wait(10000));
    delete worker;
    QVERIFY(fromThread == list);
}

void TestPairedDevices::noBluetoothStackGivesAnEmptyList_data()
{
    QTest::addColumn<QString>("bus");
    QTest::newRow("no bus at all") << "unix:path=/nonexistent/zantiscope-test-bus";
    QTest::newRow("a bus without BlueZ") << "private";
    QTest::newRow("a BlueZ that never answers") << "hung";
}

void TestPairedDevices::noBluetoothStackGivesAnEmptyList()
{
    // Hides the member of the same name. It starts as the row's keyword or address and ends as the
    // address handed to setBusAddress().
    QFETCH(QString, bus);
    QProcess bare, hung;
    if (bus == "private" || bus == "hung") {
        bare.start("dbus-daemon", { "--session", "--nofork", "--print-address=1" });
        QVERIFY(bare.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([&] { return bare.canReadLine() || bare.waitForReadyRead(100); }, 10000));
        const QString address = QString::fromUtf8(bare.readLine()).trimmed();
        if (bus == "hung") {
            // Owns BlueZ's name and never reads a call: the list must not wait for it.
            const char* script = "import dbus, sys, time\n"
                                 "b = dbus.bus.BusConnection(sys.argv[1])\n"
                                 "b.request_name('org.bluez')\n"
                                 "print('ready', flush=True)\n"
                                 "time.sleep(120)\n";
            // The address arrives as sys.argv[1]. "ready" is printed after the name is claimed, so
            // waiting for it ensures that scan() meets an owned but silent org.bluez.
            hung.start("/usr/bin/python3", { "-c", script, address });
            QVERIFY(hung.waitForStarted(10000));
            QVERIFY(QTest::qWaitFor([&] { return hung.canReadLine() || hung.waitForReadyRead(100); }, 10000));
        }
        bus = address;
    }
    // With a logger's port bound, an empty list must come from the bus and not from an empty
    // folder.
    STOP_IF_FAILED(bind(0, "00:11:22:33:44:55", 1));
    setBusAddress(bus);
    setBindingDirectory(bindings.path());
    QElapsedTimer clock;
    clock.start();
    const bool empty = scan().isEmpty();
    const qint64 elapsed = clock.elapsed();
    // Runs before the checks, since a failing QVERIFY would return and skip it. The state test
    // passes over processes this row never started.
    for (QProcess* p : { &hung, &bare }) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    QVERIFY(empty);
    // D-Bus would wait 25 s for an answer by default; the list gives up after half a
    // second per call (the bound leaves room for a loaded machine).
    QVERIFY2(elapsed < 5000, qPrintable(QString("empty list only after %1 ms").arg(elapsed)));
}

QTEST_MAIN(TestPairedDevices)
#include "tst_paireddevices.moc"
