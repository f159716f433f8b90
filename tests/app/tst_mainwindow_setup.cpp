// The window opens its setup dialogs through its actions, with an emulated logger:
// the basic setup's change reaches the logger, the advanced dialog shows its two pages
// and hosts the firmware widget, and a logger in bootloader mode opens it by itself.

#include "bootloader.h"
#include "emulatorprocess.h"
#include "loggerbasicsetup.h"
#include "loggerrig.h"
#include "mainwindow.h"
#include "multiconnectionsmanager.h"
#include "common.h"
#include "indicators.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "setuplogger.h"
#include "windowtest.h"

#include <QAction>
#include <QComboBox>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Runs `act` on the dialog of type T once it is the modal window.
template <typename T>
void whenModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->deleteLater();
            act(dlg);
        }
    });
    timer->start(20);
}

} // namespace

class TestMainWindowSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowTest::quietEnglish(); }
    void basicSetupFromItsAction();
    void advancedSetupFromItsActionAndBootloader();
};

void TestMainWindowSetup::basicSetupFromItsAction()
{
    EmulatorProcess emu({"--unpaced", "--exec", "sensors 1,2,4,5,21", "--exec", "trigger 0 0 0", "--exec",
                         "range 255 0"});
    QVERIFY(emu.start());
    LoggerRig::writeSettings({emu.portPath()}, 1);
    MainWindow::setProcessExit([](int) {});
    auto w = std::make_unique<MainWindow>();
    QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_ON; }, 15000));
    QTest::qWait(300);
    const int mark = emu.lineCount();
    bool seen = false;
    whenModal<loggerBasicSetup>([&seen](loggerBasicSetup* dlg) {
        seen = true;
        dlg->findChild<QComboBox*>("comboSamples")->setCurrentIndex(2);
        dlg->findChild<QPushButton*>("Exit")->click();
    });
    w->basicSetupAct->trigger();
    QVERIFY(seen);
    QVERIFY(!w->basicSetupDlg);
    QVERIFY(emu.waitForReceived(QByteArray::fromHex("471411"), 5000, mark));
    QTRY_COMPARE(w->mDrum->drumDataAt(0)->samples, short(2));
    w.reset();
    MainWindow::setProcessExit(nullptr);
}

void TestMainWindowSetup::advancedSetupFromItsActionAndBootloader()
{
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    LoggerRig::writeSettings({emu.portPath()}, 1);
    MainWindow::setProcessExit([](int) {});
    auto w = std::make_unique<MainWindow>();
    QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_ON; }, 15000));

    int tabs = -1;
    bool firmware = false;
    whenModal<setupLogger>([&](setupLogger* dlg) {
        tabs = dlg->findChild<QTabWidget*>("tabs")->count();
        firmware = qobject_cast<bootLoader*>(dlg->bootloader()) != nullptr;
        dlg->findChild<QPushButton*>("Exit")->click();
    });
    w->advancedSetupAct->trigger();
    QCOMPARE(tabs, 2);
    QVERIFY(firmware);
    QVERIFY(!w->advancedSetupDlg);

    // A logger that reports its bootloader opens the dialog by itself.
    bool opened = false;
    whenModal<setupLogger>([&](setupLogger* dlg) {
        opened = true;
        dlg->findChild<QPushButton*>("Exit")->click();
    });
    QVERIFY(emu.command("bootloader on"));
    w->mDrum->sendCommand(0, CMD_GET_QUADRIX_STATUS); // the bootloader answers a probe with its ready frame
    QTRY_VERIFY_WITH_TIMEOUT(opened, 10000);
    QVERIFY(w->drum->isBootLoader);
    w.reset();
    MainWindow::setProcessExit(nullptr);
}

QTEST_MAIN(TestMainWindowSetup)
#include "tst_mainwindow_setup.moc"
