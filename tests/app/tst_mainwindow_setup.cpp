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

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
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
    void rateMenuShot();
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

// Only with ZS_SHOT_DIR set, under Xvfb with a window manager: the basic setup dialog
// opened from the window, its rate menu open on the fastest rate; the screen is saved.
void TestMainWindowSetup::rateMenuShot()
{
    const QString dir = qEnvironmentVariable("ZS_SHOT_DIR");
    if (dir.isEmpty())
        QSKIP("screenshots only with ZS_SHOT_DIR");
    EmulatorProcess emu({"--unpaced", "--exec", "sensors 1,2,4,5,21,32,39"});
    QVERIFY(emu.start());
    LoggerRig::writeSettings({emu.portPath()}, 1);
    MainWindow::setProcessExit([](int) {});
    auto w = std::make_unique<MainWindow>();
    w->showMaximized();
    QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_ON; }, 15000));
    QTest::qWait(500);
    bool shot = false;
    // The program's own style sheet, as its start-up applies it.
    QFile css(":/Zantiscope.css");
    QVERIFY(css.open(QIODevice::ReadOnly | QIODevice::Text));
    qApp->setStyleSheet(QString::fromUtf8(css.readAll()));
    whenModal<loggerBasicSetup>([&](loggerBasicSetup* dlg) {
        auto* rate = dlg->findChild<QComboBox*>("comboRate");
        rate->setCurrentIndex(rate->count() - 1);
        QTest::qWait(500);
        QProcess::execute("import", {"-window", "root", dir + "/basic-setup-fastest-rate.png"});
        rate->showPopup();
        QTest::qWait(300);
        // The pointer on the last entry, as a user about to choose it.
        QAbstractItemView* list = rate->view();
        const QRect last = list->visualRect(list->model()->index(rate->count() - 1, 0));
        list->setCurrentIndex(list->model()->index(rate->count() - 1, 0));
        QTest::mouseMove(list->viewport(), last.center());
        QTest::qWait(700);
        QProcess::execute("import", {"-window", "root", dir + "/basic-setup-rate-menu.png"});
        rate->hidePopup();
        shot = true;
        dlg->findChild<QPushButton*>("Exit")->click();
    });
    w->basicSetupAct->trigger();
    QVERIFY(shot);
    qApp->setStyleSheet(QString());
    w.reset();
    MainWindow::setProcessExit(nullptr);
}

QTEST_MAIN(TestMainWindowSetup)
#include "tst_mainwindow_setup.moc"
