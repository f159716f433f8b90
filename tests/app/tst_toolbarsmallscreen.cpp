// The window on a 1024 x 768 screen, as a classroom projector gives it: every
// toolbar command is on screen, none behind a toolbar's extension menu ("»"). The
// test starts an X server (Xvfb) of that size of its own and runs the window on it.

#include "loggerrig.h"
#include "settingskeys.h"
#include "windowtest.h"

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Xvfb with one screen of `size`, on a display number it chooses itself.
struct SmallScreen
{
    pid_t pid = -1;
    QByteArray display;

    explicit SmallScreen(const char* size)
    {
        // Two servers starting at once may pick the same display number; the loser
        // exits without reporting one, and is started again.
        for (int attempt = 0; attempt < 5 && display.isEmpty(); ++attempt) {
            int fds[2];
            if (::pipe(fds) != 0)
                return;
            pid = ::fork();
            if (pid == 0) {
                ::close(fds[0]);
                const QByteArray fd = QByteArray::number(fds[1]);
                ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", size, "-nolisten", "tcp",
                         static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(fds[1]);
            // The number and its line break come in two writes: the server fails when
            // the pipe is closed between them, so the whole line is read.
            QByteArray line;
            while (pid > 0 && !line.contains('\n')) {
                char buffer[16];
                const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                line.append(buffer, int(n));
            }
            ::close(fds[0]);
            if (line.contains('\n')) {
                display = ":" + line.trimmed();
            } else if (pid > 0) {
                ::waitpid(pid, nullptr, 0);
                pid = -1;
            }
        }
    }
    ~SmallScreen()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

SmallScreen* screen = nullptr;

} // namespace

class TestToolbarSmallScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyCommandOnScreen_data();
    void everyCommandOnScreen();
};

void TestToolbarSmallScreen::initTestCase()
{
    WindowTest::quietEnglish();
    QVERIFY2(screen && !screen->display.isEmpty(), "Xvfb did not start");
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1024, 768));
}

void TestToolbarSmallScreen::everyCommandOnScreen_data()
{
    QTest::addColumn<bool>("simulations");
    QTest::newRow("without simulations") << false;
    QTest::newRow("with the simulations button") << true;
}

void TestToolbarSmallScreen::everyCommandOnScreen()
{
    QFETCH(bool, simulations);
    LoggerRig::writeSettings({}, 4);
    ZantiSettings::writeAndSync(ZANTI_SIMULATIONS, simulations);

    WindowTest::TestWindow w;
    w.open();
    // What a maximised window gets on this screen.
    w->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.w.get()));
    QTRY_COMPARE(w->width(), 1024);

    // The window's toolbar commands, as a user finds them by their tool tips.
    QStringList expected{"Open", "Save", "Export", "Print", "Zoom", "Marker", "Annotate", "Crop", "Analysis",
                         "Connect", "Setup", "Run", "Download", "Configuration", "Layout", "Graph or bar view",
                         "Exit"};
    if (simulations)
        expected.insert(2, "Simulations");

    QStringList onScreen;
    const QRect window = w->rect();
    for (QToolBar* bar : w->findChildren<QToolBar*>()) {
        if (!bar->isVisible())
            continue;
        const auto* more = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
        QVERIFY2(!more || !more->isVisible(), qPrintable(bar->windowTitle() + " hides commands behind »"));
        for (QAction* a : bar->actions()) {
            if (!a->isVisible() || a->isSeparator())
                continue;
            QWidget* item = bar->widgetForAction(a);
            QVERIFY(item);
            if (!item->isVisible())
                continue;
            const QRect where(item->mapTo(w.w.get(), QPoint(0, 0)), item->size());
            if (!window.contains(where))
                continue;
            onScreen << item->toolTip().remove('&');
        }
    }
    for (const QString& command : expected)
        QVERIFY2(onScreen.contains(command), qPrintable(command + " is not on screen; on screen: " + onScreen.join(", ")));
}

int main(int argc, char* argv[])
{
    SmallScreen xvfb("1024x768x24");
    screen = &xvfb;
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", xvfb.display);
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestToolbarSmallScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_toolbarsmallscreen.moc"
