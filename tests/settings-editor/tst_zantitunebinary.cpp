// The real Zantitune program on an X server: it finds its translations in the
// working directory or one folder up, and closing its window ends it with exit
// code 0 without writing the store.

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Closes the top-level window titled argv[1] the way a window manager does
// (WM_DELETE_WINDOW) and returns once it is gone.
const char* const CLOSE_WINDOW = R"(
import ctypes, sys, time
x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]
x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
class Attributes(ctypes.Structure):
    _fields_ = [('x', ctypes.c_int), ('y', ctypes.c_int), ('width', ctypes.c_int), ('height', ctypes.c_int),
                ('border_width', ctypes.c_int), ('depth', ctypes.c_int), ('visual', ctypes.c_void_p),
                ('root', ctypes.c_ulong), ('c_class', ctypes.c_int), ('bit_gravity', ctypes.c_int),
                ('win_gravity', ctypes.c_int), ('backing_store', ctypes.c_int), ('backing_planes', ctypes.c_ulong),
                ('backing_pixel', ctypes.c_ulong), ('save_under', ctypes.c_int), ('colormap', ctypes.c_ulong),
                ('map_installed', ctypes.c_int), ('map_state', ctypes.c_int), ('rest', ctypes.c_long * 8)]
x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]
class ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('l', ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [('xclient', ClientMessage), ('pad', ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]

# A window may vanish between listing and asking about it: ignore such errors.
IGNORE_ERRORS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)
x.XSetErrorHandler(IGNORE_ERRORS)
d = x.XOpenDisplay(None)
if not d:
    sys.exit('no display')
IS_VIEWABLE = 2
def find(title):
    root, parent, children, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    x.XQueryTree(d, x.XDefaultRootWindow(d), ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(n))
    for i in range(n.value):
        w = children[i]
        name = ctypes.c_char_p()
        a = Attributes()
        if x.XFetchName(d, w, ctypes.byref(name)) and name.value == title.encode() \
                and x.XGetWindowAttributes(d, w, ctypes.byref(a)) and a.map_state == IS_VIEWABLE:
            return w
    return None
def close(w):
    e = Event()
    e.xclient.type = 33  # ClientMessage
    e.xclient.display = d
    e.xclient.window = w
    e.xclient.message_type = x.XInternAtom(d, b'WM_PROTOCOLS', 0)
    e.xclient.format = 32
    e.xclient.l[0] = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)
    x.XSendEvent(d, w, 0, 0, ctypes.byref(e))
    x.XFlush(d)
# A request that reaches the program while it is still starting may go
# unanswered; like a user, ask again while the window stays on screen.
sent = False
for _ in range(600):
    w = find(sys.argv[1])
    if w:
        close(w)
        sent = True
    elif sent:
        break
    time.sleep(0.1 if not sent else 0.5)
else:
    sys.exit('window titled %s %s' % (sys.argv[1], 'did not close' if sent else 'never appeared'))
print('closed')
)";

QString lrelease()
{
    QString p = QStandardPaths::findExecutable("lrelease");
    if (p.isEmpty())
        p = QStandardPaths::findExecutable("lrelease", {"/usr/lib/qt5/bin", "/usr/lib/x86_64-linux-gnu/qt5/bin"});
    return p;
}

} // namespace

class TestZantituneBinary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void closingEndsWithExitCodeZero_data();
    void closingEndsWithExitCodeZero();

private:
    QString xvfb;
    QProcess xserver;
    QString display;
};

void TestZantituneBinary::initTestCase()
{
    xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed");
    QVERIFY(QFile::exists(TestSupport::builtProgram("settings-editor/Zantitune")));
}

// A fresh X server per case: the windows of a program that just ended may
// linger on the old server for a moment and carry the same title.
void TestZantituneBinary::init()
{
    // -displayfd picks a free display and reports its number on standard output.
    xserver.start(xvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    QVERIFY(xserver.waitForStarted());
    while (!xserver.canReadLine())
        QVERIFY2(xserver.waitForReadyRead(30000), "Xvfb did not report its display");
    display = ":" + QString::fromLatin1(xserver.readLine().trimmed());
}

void TestZantituneBinary::cleanup()
{
    if (xserver.state() != QProcess::NotRunning) {
        xserver.terminate();
        xserver.waitForFinished(10000);
    }
}

void TestZantituneBinary::closingEndsWithExitCodeZero_data()
{
    QTest::addColumn<QString>("language");     // stored "language", empty: none stored
    QTest::addColumn<QString>("qmFolder");     // where the translation lies: "run", "parent" or none
    QTest::addColumn<QString>("systemLocale");
    QTest::addColumn<QString>("title");

    QTest::newRow("no store, no translation") << "" << "" << "C" << "Zantitune";
    QTest::newRow("translation in the working directory") << "fr" << "run" << "C" << "Zantitune FR";
    QTest::newRow("translation one folder up") << "pt-br" << "parent" << "C" << "Zantitune FR";
    QTest::newRow("translation of another language is not used") << "de" << "run" << "C" << "Zantitune";
    QTest::newRow("def takes the system locale's first two letters")
        << "def" << "run" << "fr_FR.UTF-8" << "Zantitune FR";
}

void TestZantituneBinary::closingEndsWithExitCodeZero()
{
    QFETCH(QString, language);
    QFETCH(QString, qmFolder);
    QFETCH(QString, systemLocale);
    QFETCH(QString, title);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("parent/run"));
    const QString runDir = dir.filePath("parent/run");
    const QString config = dir.filePath("config");
    const QString storeFile = config + "/Zantiworks/Quadrix.conf";
    if (!language.isEmpty()) {
        QVERIFY(QDir().mkpath(config + "/Zantiworks"));
        QFile f(storeFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[General]\nlanguage=" + language.toUtf8() + "\n");
    }
    if (!qmFolder.isEmpty()) {
        if (lrelease().isEmpty())
            QSKIP("lrelease is not installed");
        const QString ts = dir.filePath("zantitune.ts");
        QFile f(ts);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n"
                "<context><name>MainWindow</name><message><source>Zantitune</source>"
                "<translation>Zantitune FR</translation></message></context></TS>\n");
        f.close();
        const QString qm = dir.filePath(qmFolder == "run" ? "parent/run" : "parent") + "/zantitune_"
                           + (language == "de" || language == "def" ? QString("fr") : language) + ".qm";
        QCOMPARE(TestSupport::runProgram(lrelease(), {ts, "-qm", qm}), 0);
    }
    QFile before(storeFile);
    const QByteArray stored = before.open(QIODevice::ReadOnly) ? before.readAll() : QByteArray();
    before.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("LANG", systemLocale);
    env.insert("LC_ALL", systemLocale);
    QProcess tune;
    tune.setProcessEnvironment(env);
    tune.setWorkingDirectory(runDir);
    tune.start(TestSupport::builtProgram("settings-editor/Zantitune"), QStringList());
    QVERIFY(tune.waitForStarted());

    QProcess closer;
    closer.setProcessEnvironment(env);
    closer.start("/usr/bin/python3", {"-c", CLOSE_WINDOW, title});
    QVERIFY(closer.waitForFinished(90000));
    const bool closed = closer.exitCode() == 0;
    if (!closed) {
        tune.kill();
        tune.waitForFinished();
    }
    QVERIFY2(closed, closer.readAllStandardError().constData());

    QVERIFY(tune.waitForFinished(60000));
    QCOMPARE(tune.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tune.exitCode(), 0);
    QCOMPARE(QFile::exists(storeFile), !language.isEmpty());
    QFile after(storeFile);
    QCOMPARE(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), stored);
}

QTEST_GUILESS_MAIN(TestZantituneBinary)
#include "tst_zantitunebinary.moc"
