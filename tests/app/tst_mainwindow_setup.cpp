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
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QProcess>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <cmath>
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

// WCAG 2 relative luminance of an sRGB colour, and the contrast ratio of two colours
// (1 for equal colours, 21 for black on white; 4.5 is the least for normal text).
double luminance(QRgb c)
{
    auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// What a piece of a screen grab shows: its background (the commonest colour), the
// colour that stands out most from it (the text's core), and the columns with ink.
struct Ink
{
    QRgb background = 0;
    QRgb text = 0;
    QVector<bool> columns;
    int left = -1;   // first column with ink, -1 when there is none
    int right = -1;  // last column with ink

    explicit Ink(const QImage& grab)
    {
        const QImage img = grab.convertToFormat(QImage::Format_RGB32);
        QHash<QRgb, int> counts;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ++counts[img.pixel(x, y)];
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        text = background;
        columns.fill(false, img.width());
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                if (contrast(c, background) > contrast(text, background))
                    text = c;
                // Faint edges of smoothed glyphs count too.
                if (qMax(qAbs(qRed(c) - qRed(background)), qMax(qAbs(qGreen(c) - qGreen(background)),
                                                                  qAbs(qBlue(c) - qBlue(background)))) > 24)
                    columns[x] = true;
            }
        left = columns.indexOf(true);
        right = columns.lastIndexOf(true);
    }
    // The first column with ink at or right of x, -1 when there is none.
    int firstFrom(int x) const { return columns.indexOf(true, qMax(0, x)); }
};

// Problems a user would see in a menu of the basic setup dialog: an entry
// cut or squeezed (in the box or in its open list), or text that cannot be read on
// its background (the highlighted entry of the open list included).
QStringList menuProblems(QComboBox* combo)
{
    QStringList problems;
    auto say = [&](const QString& what) { problems << QString("%1: %2").arg(combo->objectName(), what); };
    // The width of a text's ink in the font it is drawn with.
    auto inkWidth = [](const QFont& font, const QString& text) {
        return QFontMetrics(font).tightBoundingRect(text).width();
    };

    // The box shows the current entry to the left of its arrow. The arrow is what
    // stands right of the shortest entry; no entry may reach it.
    {
        const QSignalBlocker quiet(combo);   // no setup change goes to the logger
        const int was = combo->currentIndex();
        int shortest = 0;
        for (int i = 1; i < combo->count(); ++i)
            if (inkWidth(combo->font(), combo->itemText(i)) < inkWidth(combo->font(), combo->itemText(shortest)))
                shortest = i;
        combo->setCurrentIndex(shortest);
        const Ink small(combo->grab().toImage());
        const int arrow = small.firstFrom(small.left + inkWidth(combo->font(), combo->itemText(shortest)) + 2);
        if (arrow < 0)
            say("no arrow to be seen right of \"" + combo->itemText(shortest) + "\"");
        for (int i = 0; i < combo->count() && arrow >= 0; ++i) {
            combo->setCurrentIndex(i);
            const QImage grab = combo->grab().toImage();
            const Ink box(grab);
            const int end = box.left + inkWidth(combo->font(), combo->itemText(i));
            if (end >= arrow)
                say(QString("\"%1\" in the box runs to column %2, the arrow begins at %3")
                        .arg(combo->itemText(i)).arg(end).arg(arrow));
            const Ink text(grab.copy(0, 0, arrow, grab.height()));
            if (contrast(text.text, text.background) < 4.5)
                say(QString("\"%1\" in the box: %2 on %3, a contrast of %4")
                        .arg(combo->itemText(i), QColor(text.text).name(), QColor(text.background).name())
                        .arg(contrast(text.text, text.background), 0, 'f', 2));
        }
        combo->setCurrentIndex(was);
    }

    // The open list, each entry as it looks plain and highlighted. Its entries are
    // drawn in the box's font; the highlight frames a row, so only what lies within
    // the frame is measured.
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    if (!QTest::qWaitForWindowExposed(list->window())) {
        say("its list does not open");
        return problems;
    }
    for (int i = 0; i < combo->count(); ++i) {
        const QModelIndex entry = list->model()->index(i, 0);
        const QString text = combo->itemText(i);
        const QRect row = list->visualRect(entry) & list->viewport()->rect();
        const QRect inside = row.adjusted(3, 3, -3, -3);
        list->setCurrentIndex(list->model()->index(i == 0 ? 1 : 0, 0));
        const QImage plainRow = list->viewport()->grab(row).toImage();
        list->setCurrentIndex(entry);
        const QImage highRow = list->viewport()->grab(row).toImage();
        if (highRow == plainRow)
            say(QString("\"%1\" highlighted looks as it does plain").arg(text));
        for (const QImage* grab : {&plainRow, &highRow}) {
            const QString state = grab == &highRow ? "highlighted" : "plain";
            const Ink ink(grab->copy(inside.translated(-row.topLeft())));
            const int width = ink.right - ink.left + 1;
            if (contrast(ink.text, ink.background) < 4.5) {
                say(QString("%1 \"%2\" in the list: %3 on %4, a contrast of %5")
                        .arg(state, text, QColor(ink.text).name(), QColor(ink.background).name())
                        .arg(contrast(ink.text, ink.background), 0, 'f', 2));
                continue;   // too faint to measure its width
            }
            // Cut, squeezed to "100...Sec" or running out of its row.
            if (ink.left < 0 || width < inkWidth(combo->font(), text) - 3 || ink.right >= inside.width() - 1)
                say(QString("%1 \"%2\" in the list shows %3 px of ink within %4 px, the whole text has %5 px")
                        .arg(state, text).arg(width).arg(inside.width()).arg(inkWidth(combo->font(), text)));
        }
    }
    combo->hidePopup();
    return problems;
}

} // namespace

class TestMainWindowSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WindowTest::quietEnglish(); }
    void basicSetupFromItsAction();
    void advancedSetupFromItsActionAndBootloader();
    void menusShowEntriesWholeAndReadable_data();
    void menusShowEntriesWholeAndReadable();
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
    QVERIFY(emu.waitForLine("EV clock", 5000));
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

void TestMainWindowSetup::menusShowEntriesWholeAndReadable_data()
{
    QTest::addColumn<QString>("menu");
    QTest::newRow("rate menu, up to 100000/Sec") << "comboRate";
    QTest::newRow("samples menu") << "comboSamples";
}

// The rate and samples menus of the basic setup dialog, opened from the window with
// the program's style sheet: each entry shown whole in the box and in the open list,
// every entry readable, the highlighted one too. Measured on the drawn pixels.
void TestMainWindowSetup::menusShowEntriesWholeAndReadable()
{
    QFETCH(QString, menu);
    EmulatorProcess emu({"--unpaced"});
    QVERIFY(emu.start());
    LoggerRig::writeSettings({emu.portPath()}, 1);
    QFile css(":/Zantiscope.css");
    QVERIFY(css.open(QIODevice::ReadOnly | QIODevice::Text));
    qApp->setStyleSheet(QString::fromUtf8(css.readAll()));
    MainWindow::setProcessExit([](int) {});
    auto w = std::make_unique<MainWindow>();
    QVERIFY(QTest::qWaitFor([&] { return w->indicator->iconState(0) == Indicator::ICON_ON; }, 15000));
    QVERIFY(emu.waitForLine("EV clock", 5000));

    QStringList entries;
    QStringList problems{"the dialog never opened"};
    whenModal<loggerBasicSetup>([&](loggerBasicSetup* dlg) {
        auto* combo = dlg->findChild<QComboBox*>(menu);
        problems = combo ? menuProblems(combo) : QStringList{"no " + menu};
        for (int i = 0; combo && i < combo->count(); ++i)
            entries << combo->itemText(i);
        dlg->findChild<QPushButton*>("Exit")->click();
    });
    w->basicSetupAct->trigger();
    qApp->setStyleSheet(QString());
    w.reset();
    MainWindow::setProcessExit(nullptr);
    for (const QString& p : problems)
        qWarning().noquote() << p;
    QVERIFY2(problems.isEmpty(), qPrintable(QString("%1 problems, the first: %2").arg(problems.size()).arg(problems.value(0))));
    if (menu == "comboRate")
        QVERIFY2(entries.contains("100000/Sec"), qPrintable(entries.join(", ")));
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
