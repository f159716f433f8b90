// The choose-loggers dialog on its own (lists, group names, the eight-logger bound,
// what Save and Connect store), and reached through the window's Connect command with
// python3-dbusmock's BlueZ on a private bus and with no Bluetooth at all.

#include "indicators.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "paireddevices.h"
#include "plot.h"
#include "selectmanyloggers.h"
#include "settingskeys.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

possibleDevice device(const QString& port, const QString& name)
{
    possibleDevice d;
    d.port = port;
    d.name = name;
    return d;
}

// Clears the whole settings store and then fills the slots from 0 upwards, so nothing from an
// earlier test survives. A names list shorter than the ports list leaves the remaining names
// unset. The tests call this before they build a dialog or window, whose expected content depends
// on these values.
void store(const QStringList& ports, const QStringList& names = {})
{
    auto s = ZantiSettings::openStore();
    s->clear();
    for (int i = 0; i < ports.size(); ++i)
        ZantiSettings::write(*s, ZANTI_BT_LOGGER(i), ports.at(i));
    for (int i = 0; i < names.size(); ++i)
        ZantiSettings::write(*s, ZANTI_BT_NAME(i), names.at(i));
    s->sync();
}

// Takes the key function itself, ZANTI_BT_LOGGER or ZANTI_BT_NAME, and calls it for slots 0 to 7.
// The result therefore has eight entries however few loggers are in use, and the comparisons below
// must spell out the unused slots too.
QStringList stored(SettingKey (*key)(int))
{
    auto s = ZantiSettings::openStore();
    QStringList out;
    for (int i = 0; i < 8; ++i)
        out << ZantiSettings::readString(*s, key(i));
    return out;
}

QStringList rows(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Looks the widget up by type and object name at any depth. A miss ends the whole run through
// qFatal, so callers use the result without a null check.
template <typename T>
T* child(QObject* dialog, const char* name)
{
    T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no %s in the dialog", name);
    return widget;
}

// Replaces the current selection instead of extending it. Each row must exist, because item()
// gives null outside the list.
void select(QListWidget* list, const QVector<int>& rowsToSelect)
{
    list->clearSelection();
    for (int r : rowsToSelect)
        list->item(r)->setSelected(true);
}

} // namespace

// Qt Test runs the slots in declaration order, with initTestCase first and cleanupTestCase last.
// The tests share the settings store, the two processes and the binding directory, so each test
// sets up the stored values it relies on.
class TestSelectManyLoggers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void usedLoggersInPairedOrderAndStoredInSlotOrder();
    void automaticGroupNames();
    void editedGroupNameIsCleaned_data();
    void editedGroupNameIsCleaned();
    void aNinthLoggerCannotBeAdded();
    void removingAllStoresEmptySlots();
    void saveThenCancelKeepsTheWindowAsItWas();
    void connectThroughTheWindowWithBluez();
    void noBluetoothAtAllShowsAnEmptyListAndAHint();

private:
    bool mock(const QString& method, const QVariantList& args);

    // Members, not locals, because both processes are started inside one test and are stopped only
    // in cleanupTestCase, even when that test fails halfway.
    QProcess bus;
    QProcess bluez;
    QString busAddress;
    QTemporaryDir bindings;
};

// The replacement exit handler does nothing, so an exit requested through it cannot end the test
// process before the remaining tests have run.
void TestSelectManyLoggers::initTestCase()
{
    QLoggingCategory::setFilterRules("*.debug=false");
    MainWindow::setProcessExit([](int) {});
}

// Closes the client connection first, then stops bluez before the bus it is connected to.
// Processes that never started are skipped, which covers a run without the BlueZ test. Each
// process gets five seconds to end after terminate() before it is killed.
void TestSelectManyLoggers::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus("test-client");
    for (QProcess* p : {&bluez, &bus}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    MainWindow::setProcessExit(nullptr);
}

// Sends a blocking call over the connection named "test-client", which
// connectThroughTheWindowWithBluez must have opened before. An error reply is logged with its
// method name and gives false, so a QVERIFY around the call stops the test at the failing step.
bool TestSelectManyLoggers::mock(const QString& method, const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall("org.bluez", "/", "org.bluez.Mock", method);
    call.setArguments(args);
    QDBusMessage reply = QDBusConnection("test-client").call(call);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning() << method << reply.errorMessage();
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Stored COM5 in slot 1 and COM7 in slot 2, paired COM7, COM5, COM9: the used list
// follows the paired order, and Connect stores it in that order.
void TestSelectManyLoggers::usedLoggersInPairedOrderAndStoredInSlotOrder()
{
    store({"COM5", "COM7"}, {"Physics", ""});
    selectManyLoggers dlg(nullptr, {device("COM7", "Quadrix_0007"), device("COM5", "Quadrix_0005"),
                                    device("COM9", "Quadrix_0009")});
    // Names stay with their port, not with their row: COM5 keeps "Physics" although it is now
    // second, while COM7, stored with an empty name, gets the first automatic one. COM9 is in no
    // slot and so stays in the paired list.
    QCOMPARE(rows(child<QListWidget>(&dlg, "listUsed")), (QStringList{"Group A (Quadrix_0007)", "Physics (Quadrix_0005)"}));
    QCOMPARE(rows(child<QListWidget>(&dlg, "listPaired")), QStringList{"Quadrix_0009"});
    QCOMPARE(dlg.nUsed, 2);
    QVERIFY(child<QLabel>(&dlg, "labelHint")->text().isEmpty());
    child<QPushButton>(&dlg, "pushButton_Connect")->click();
    QVERIFY(dlg.saved);
    QCOMPARE(stored(ZANTI_BT_LOGGER),
             (QStringList{"COM7", "COM5", "COMxx", "COMxx", "COMxx", "COMxx", "COMxx", "COMxx"}));
    // The automatic name is stored as well, not just displayed. Unused slots hold "COMxx" as port
    // and an empty name.
    QCOMPARE(stored(ZANTI_BT_NAME), (QStringList{"Group A", "Physics", "", "", "", "", "", ""}));
}

// Empty, "Physics" and "Group C" become Group A, Physics and Group B.
void TestSelectManyLoggers::automaticGroupNames()
{
    store({"p1", "p2", "p3"}, {"", "Physics", "Group C"});
    selectManyLoggers dlg(nullptr, {device("p1", "L1"), device("p2", "L2"), device("p3", "L3")});
    // The letter counts automatic names, not rows: Physics takes none, so the third row gets B.
    // The stored "Group C" is treated as automatic and is lettered anew.
    QCOMPARE(rows(child<QListWidget>(&dlg, "listUsed")), (QStringList{"Group A (L1)", "Physics (L2)", "Group B (L3)"}));
}

void TestSelectManyLoggers::editedGroupNameIsCleaned_data()
{
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("row");
    // The typed name Quadrix_0042 is not that of the logger in the row, L1, so the cleaning has to
    // recognise other logger names too. The row's own logger is then put back in parentheses.
    QTest::newRow("logger name in parentheses removed") << "Team Red (Quadrix_0042)" << "Team Red (L1)";
    QTest::newRow("bare logger name removed") << "Quadrix_0042 Blue" << "Blue (L1)";
    QTest::newRow("nothing left: automatic name") << "(L1)" << "Group A (L1)";
}

void TestSelectManyLoggers::editedGroupNameIsCleaned()
{
    QFETCH(QString, edited);
    QFETCH(QString, row);
    store({"p1"});
    selectManyLoggers dlg(nullptr, {device("p1", "L1")});
    child<QListWidget>(&dlg, "listUsed")->item(0)->setText(edited);
    // setText opens no editor, so the end of editing is signalled by hand, without an editor
    // widget. This call is what cleans the text.
    dlg.ListWidgetEditEnd(nullptr, QAbstractItemDelegate::NoHint);
    QCOMPARE(rows(child<QListWidget>(&dlg, "listUsed")), QStringList{row});
    child<QPushButton>(&dlg, "pushButton_Save")->click();
    // Cuts the expected row at " (" to get the bare group name: "Team Red (L1)" must be stored as
    // "Team Red".
    QCOMPARE(stored(ZANTI_BT_NAME).first(), row.left(row.indexOf(" (")));
}

void TestSelectManyLoggers::aNinthLoggerCannotBeAdded()
{
    store({});
    QVector<possibleDevice> devices;
    // The number is padded to four digits, giving Quadrix_0001 to Quadrix_0010, so row 0 of the
    // paired list is logger 1.
    for (int i = 1; i <= 10; ++i)
        devices << device(QString("/dev/rfcomm%1").arg(i), QString("Quadrix_%1").arg(i, 4, 10, QChar('0')));
    selectManyLoggers dlg(nullptr, devices);
    select(child<QListWidget>(&dlg, "listPaired"), {0, 1, 2, 3, 4, 5, 6});
    child<QPushButton>(&dlg, "pushAdd")->click();
    QCOMPARE(dlg.nUsed, 7);
    QVERIFY(child<QLabel>(&dlg, "labelHint")->text().isEmpty());
    // Seven are in use, so the paired list now holds loggers 8, 9 and 10 and one slot is free.
    // Adding all three takes logger 8, leaves two behind and sets the hint that names the limit.
    select(child<QListWidget>(&dlg, "listPaired"), {0, 1, 2});
    child<QPushButton>(&dlg, "pushAdd")->click();
    QCOMPARE(dlg.nUsed, 8);
    QCOMPARE(child<QListWidget>(&dlg, "listPaired")->count(), 2);
    QVERIFY2(child<QLabel>(&dlg, "labelHint")->text().contains("8"), qPrintable(child<QLabel>(&dlg, "labelHint")->text()));
    // The first chosen of the selection went in.
    QCOMPARE(dlg.usedDevices.last().name, QString("Quadrix_0008"));
    child<QPushButton>(&dlg, "pushButton_Connect")->click();
    const QStringList ports = stored(ZANTI_BT_LOGGER);
    QCOMPARE(ports.size(), 8);
    QCOMPARE(ports.last(), QString("/dev/rfcomm8"));
}

void TestSelectManyLoggers::removingAllStoresEmptySlots()
{
    store({"p1", "p2"}, {"A", "B"});
    selectManyLoggers dlg(nullptr, {device("p1", "L1"), device("p2", "L2")});
    select(child<QListWidget>(&dlg, "listUsed"), {0, 1});
    child<QPushButton>(&dlg, "pushRemove")->click();
    QCOMPARE(rows(child<QListWidget>(&dlg, "listPaired")), (QStringList{"L1", "L2"}));
    child<QPushButton>(&dlg, "pushButton_Connect")->click();
    QCOMPARE(dlg.nUsed, 0);
    QCOMPARE(stored(ZANTI_BT_LOGGER), QVector<QString>(8, "COMxx").toList());
    // Eight null strings, which compare equal to the empty strings read from the store.
    QCOMPARE(stored(ZANTI_BT_NAME), QVector<QString>(8).toList());
}

void TestSelectManyLoggers::saveThenCancelKeepsTheWindowAsItWas()
{
    store({"p1"});
    selectManyLoggers dlg(nullptr, {device("p1", "L1"), device("p2", "L2")});
    // p1 is already in use, so row 0 of the paired list is L2.
    select(child<QListWidget>(&dlg, "listPaired"), {0});
    child<QPushButton>(&dlg, "pushAdd")->click();
    child<QPushButton>(&dlg, "pushButton_Save")->click();
    child<QPushButton>(&dlg, "pushButton")->click();
    // Save writes the slots but leaves this flag false; Connect sets it, as the first test checks.
    // Both loggers are therefore stored although the dialog was left without connecting.
    QVERIFY(!dlg.saved);
    QCOMPARE(stored(ZANTI_BT_LOGGER).mid(0, 2), (QStringList{"p1", "p2"}));
}

// The window's Connect command lists the loggers that BlueZ has paired and that have
// a serial port; choosing one lays out one graph and one indicator icon.
void TestSelectManyLoggers::connectThroughTheWindowWithBluez()
{
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    QVERIFY2(bus.waitForStarted(10000), "dbus-daemon is needed (package dbus)");
    // The daemon prints its address as the first line of its output, and nothing can connect until
    // that line has been read.
    QVERIFY(QTest::qWaitFor([&] { return bus.canReadLine() || bus.waitForReadyRead(100); }, 10000));
    busAddress = QString::fromUtf8(bus.readLine()).trimmed();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Makes the mock take the private bus for the system bus, so the machine's real Bluetooth
    // service is not involved.
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", busAddress);
    bluez.setProcessEnvironment(env);
    bluez.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bluez.start("/usr/bin/python3", {"-m", "dbusmock", "--template", "bluez5"});
    QVERIFY2(bluez.waitForStarted(10000), "python3-dbusmock is needed");
    QDBusConnection client = QDBusConnection::connectToBus(busAddress, "test-client");
    QVERIFY(client.isConnected());
    // A started process does not yet own its bus name. Calls sent before org.bluez is registered
    // would fail.
    QVERIFY(QTest::qWaitFor([&] { return client.interface()->isServiceRegistered("org.bluez").value(); }, 20000));
    QVERIFY(mock("AddAdapter", {"hci0", "classroom-pc"}));
    QVERIFY(mock("AddDevice", {"hci0", "00:11:22:33:44:55", "Quadrix_0042"}));
    QVERIFY(mock("PairDevice", {"hci0", "00:11:22:33:44:55", 0x1f00}));
    QVERIFY(mock("AddDevice", {"hci0", "00:11:22:33:44:66", "Quadrix_0043"}));
    QVERIFY(mock("PairDevice", {"hci0", "00:11:22:33:44:66", 0x1f00}));
    // Writes one directory per serial port, with the address of the device bound to it: rfcomm0
    // belongs to Quadrix_0042 and rfcomm1 to Quadrix_0043. The files close at the end of each
    // round, so their content is on disk before the window looks for it.
    for (int n : {0, 1}) {
        QDir dir(bindings.path());
        const QString name = QString("rfcomm%1").arg(n);
        QVERIFY(dir.mkpath(name));
        QFile a(dir.filePath(name + "/address")), c(dir.filePath(name + "/channel"));
        QVERIFY(a.open(QIODevice::WriteOnly) && c.open(QIODevice::WriteOnly));
        a.write(n == 0 ? "00:11:22:33:44:55\n" : "00:11:22:33:44:66\n");
        c.write("1\n");
    }
    PairedDevices::setBusAddress(busAddress);
    PairedDevices::setBindingDirectory(bindings.path());

    store({});
    {
        // Starts from four graphs, so that the drop to one after connecting is a visible change.
        auto s = ZantiSettings::openStore();
        ZantiSettings::write(*s, ZANTI_CREW_NUM_DEFINED, 4);
    }
    MainWindow w;
    QCOMPARE(w.mDrum->nDefDrums(), 4);
    QStringList offered;
    // The timer must be set before the command is triggered: trigger() returns only once the modal
    // dialog has closed, and this lambda runs inside the dialog's event loop to operate it.
    QTimer::singleShot(100, [&] {
        auto* dlg = qobject_cast<selectManyLoggers*>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        // Copied before anything is added, since adding moves rows out of this list.
        offered = rows(child<QListWidget>(dlg, "listPaired"));
        // Choosing the second logger shows that the port comes from the device's binding: slot 0
        // must receive rfcomm1, not rfcomm0.
        select(child<QListWidget>(dlg, "listPaired"), {1});
        child<QPushButton>(dlg, "pushAdd")->click();
        child<QPushButton>(dlg, "pushButton_Connect")->click();
    });
    w.crewConnectAct->trigger();
    QCOMPARE(offered, (QStringList{"Quadrix_0042", "Quadrix_0043"}));
    QCOMPARE(stored(ZANTI_BT_LOGGER).first(), QString("/dev/rfcomm1"));
    QCOMPARE(stored(ZANTI_BT_NAME).first(), QString("Group A"));
    {
        auto s = ZantiSettings::openStore();
        QCOMPARE(ZantiSettings::readInt(*s, ZANTI_CREW_NUM_DEFINED), 1);
    }
    QCOMPARE(w.mDrum->nDefDrums(), 1);
    // The window is never shown, so isVisible() would be false for every child. isVisibleTo()
    // tells whether the widget would appear if the window did.
    QVERIFY(w.indicator->iconLabel(0)->isVisibleTo(&w));
    QVERIFY(!w.indicator->iconLabel(1)->isVisibleTo(&w));
    QVERIFY(w.mDrum->plotAt(0)->isVisibleTo(&w));
    for (int i = 1; i < 8; ++i)
        QVERIFY(!w.mDrum->plotAt(i)->isVisibleTo(&w));
}

void TestSelectManyLoggers::noBluetoothAtAllShowsAnEmptyListAndAHint()
{
    // Neither the socket nor the directory set below exists, so no device and no serial port can
    // be found. This also replaces the mock's address left by the previous test.
    PairedDevices::setBusAddress("unix:path=/nonexistent/zantiscope-test-bus");
    PairedDevices::setBindingDirectory(bindings.path() + "/none");
    store({});
    MainWindow w;
    const int before = w.mDrum->nDefDrums();
    QString hint;
    // Starts at -1 so that the comparisons with 0 fail if the lambda never reached the dialog.
    int paired = -1, used = -1;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(100, [&] {
        auto* dlg = qobject_cast<selectManyLoggers*>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        hint = child<QLabel>(dlg, "labelHint")->text();
        paired = child<QListWidget>(dlg, "listPaired")->count();
        used = child<QListWidget>(dlg, "listUsed")->count();
        child<QPushButton>(dlg, "pushButton")->click();
    });
    // Blocks until the lambda has closed the dialog, so the measured time covers the 100 ms delay
    // and the search for devices.
    w.doSelectMLog();
    QVERIFY2(clock.elapsed() < 5000, "the dialog never waits long for a missing Bluetooth stack");
    QCOMPARE(paired, 0);
    QCOMPARE(used, 0);
    QVERIFY2(hint.contains("Pair"), qPrintable(hint));
    QCOMPARE(w.mDrum->nDefDrums(), before);
}

QTEST_MAIN(TestSelectManyLoggers)
#include "tst_selectmanyloggers.moc"
