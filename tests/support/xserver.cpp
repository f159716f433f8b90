/*
 * Runs a private Xvfb as a child process and directs other programs to it through DISPLAY. A
 * successful start comes first, because it learns the display name that the other methods put into
 * their children's environment. Keys and other input go through xdotool, while closing a window is
 * left to the embedded Python script, whose exit code and error text become the result.
 */
#include "xserver.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

#include <csignal>

namespace {

// Closes the top-level window titled argv[1] the way a window manager does
// (WM_DELETE_WINDOW) and exits once it is gone.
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
# A title ending in '*' matches every title that begins with the rest.
def matches(name, title):
    return name.startswith(title[:-1].encode()) if title.endswith('*') else name == title.encode()
def find(title):
    root, parent, children, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    x.XQueryTree(d, x.XDefaultRootWindow(d), ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(n))
    for i in range(n.value):
        w = children[i]
        name = ctypes.c_char_p()
        a = Attributes()
        if x.XFetchName(d, w, ctypes.byref(name)) and matches(name.value, title) \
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

} // namespace

XServer::~XServer()
{
    // SIGTERM lets the server shut down in order and give up its display. One that outlasts the
    // five seconds is killed when QProcess is destroyed.
    if (server.state() != QProcess::NotRunning) {
        ::kill(pid_t(server.processId()), SIGTERM);
        server.waitForFinished(5000);
    }
}

bool XServer::start(const QString& screen)
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty())
        return false;
    // -displayfd picks a free display and reports its number on standard output. Two
    // servers starting at once may pick the same number; the loser exits without
    // reporting one, and is started again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        server.start(xvfb, {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
        // A failure to launch is final; only a server that launched and then exited without a
        // number is tried again.
        if (!server.waitForStarted(5000))
            return false;
        QByteArray out;
        QDeadlineTimer deadline(30000);
        // Waits for the newline, not just for some output, since the number may arrive in pieces:
        // a "1" could be the start of "12". The loop also ends when the server exits or 30 seconds
        // have passed.
        while (!out.contains('\n') && !deadline.hasExpired() && server.state() == QProcess::Running) {
            // The short wait lets the loop look at the deadline and the server's state again about
            // ten times a second.
            server.waitForReadyRead(100);
            out += server.readAllStandardOutput();
        }
        if (out.contains('\n')) {
            // Output "12" with its newline becomes the display name ":12".
            displayName = ":" + QString::fromLatin1(out.trimmed());
            return true;
        }
        // Still running here means the deadline passed without a number. That is no lost race, so
        // there is no retry, and the destructor ends this server. One that has exited leaves the
        // QProcess free for the next attempt.
        if (server.state() == QProcess::Running)
            return false;
    }
    return false;
}

// `env` is a copy, so the caller's environment stays unchanged and may carry further variables for
// the program under test.
QProcessEnvironment XServer::environment(QProcessEnvironment env) const
{
    env.insert("DISPLAY", displayName);
    return env;
}

int XServer::xdotool(const QStringList& args, QByteArray* out) const
{
    // Checked first so that a missing tool gives -1, which a test can tell from an exit code of
    // xdotool itself.
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        return -1;
    QProcess x;
    x.setProcessEnvironment(environment());
    x.start("xdotool", args);
    x.waitForFinished(10000);
    if (out)
        *out = x.readAllStandardOutput();
    return x.exitCode();
}

// The script looks for the window up to 600 times, every 0.1 s until it has sent a request and
// every 0.5 s after that. A window that never appears is thus given up after a little over 60 s,
// inside the default limit of 90 s. One that refuses to close could keep the script busy for about
// 300 s, so there the limit ends it first.
bool XServer::closeWindow(const QString& title, int timeoutMs, QString* error) const
{
    QProcess closer;
    closer.setProcessEnvironment(environment());
    closer.start("/usr/bin/python3", {"-c", CLOSE_WINDOW, title});
    const bool ended = closer.waitForFinished(timeoutMs);
    if (!ended)
        closer.kill();
    // Success needs an end within the limit, no crash and exit code 0. The script's sys.exit with
    // a text prints it on standard error and exits with 1, which is where the reason below comes
    // from.
    const bool closed = ended && closer.exitStatus() == QProcess::NormalExit && closer.exitCode() == 0;
    if (!closed && error)
        *error = ended ? QString::fromLocal8Bit(closer.readAllStandardError()) : QStringLiteral("the closer timed out");
    return closed;
}
