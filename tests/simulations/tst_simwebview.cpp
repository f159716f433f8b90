// The five web simulations in QtWebEngine (offscreen): each page loads without a
// script error and keeps moving, also squeezed to no room at all; a view makes its
// page once and keeps its state; a page out of sight takes no timer or animation
// frame and goes on where it stood when it is shown again.

#include "simulationpane.h"
#include "simwebview.h"
#include "testsupport.h"
#include "webtestpage.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QSignalSpy>
#include <QSplitter>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QtTest>

namespace {

// Collects what the page's scripts report as errors.
class ConsolePage : public QWebEnginePage
{
public:
    explicit ConsolePage(QObject* parent)
        : QWebEnginePage(parent)
    {
    }
    QStringList errors;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override
    {
        if (level == ErrorMessageLevel)
            errors << QString("%1:%2: %3").arg(source).arg(line).arg(message);
    }
};

// The picture of every canvas of the page, as data URLs.
QString canvasPictures(QWebEnginePage* page)
{
    return evaluateIn(page, "Array.from(document.querySelectorAll('canvas')).map(c => c.toDataURL()).join('|')")
        .toString();
}

// Put into every page of the default profile before the page's own scripts: each
// callback of a timer or an animation frame notes when it ran (milliseconds since
// the epoch, as the test's own clock counts them).
const char* const FRAME_COUNTER = R"(
window.frameTimes = [];
for (const name of ["setInterval", "setTimeout", "requestAnimationFrame"]) {
    const original = window[name];
    window[name] = function (callback, ...rest) {
        if (typeof callback === "function") {
            const inner = callback;
            callback = function (...args) {
                frameTimes.push(Date.now());
                return inner.apply(this, args);
            };
        }
        return original.call(window, callback, ...rest);
    };
}
)";

void installFrameCounter()
{
    QWebEngineScript counter;
    counter.setName("frame counter");
    counter.setSourceCode(QString::fromLatin1(FRAME_COUNTER));
    counter.setInjectionPoint(QWebEngineScript::DocumentCreation);
    counter.setWorldId(QWebEngineScript::MainWorld);
    counter.setRunsOnSubFrames(false);
    QWebEngineProfile::defaultProfile()->scripts()->insert(counter);
}

int framesSoFar(QWebEnginePage* page)
{
    return evaluateIn(page, "window.frameTimes ? frameTimes.length : -1").toInt();
}

// Frames the page took from `from` to `to` (milliseconds since the epoch).
int framesBetween(QWebEnginePage* page, qint64 from, qint64 to)
{
    return evaluateIn(page, QString("frameTimes.filter(t => t > %1 && t < %2).length").arg(from).arg(to)).toInt();
}

// Waits until the page has taken `n` more frames than it had.
bool waitFrames(QWebEnginePage* page, int n, int ms = 30000)
{
    const int start = framesSoFar(page);
    return start >= 0 && QTest::qWaitFor([&] { return framesSoFar(page) >= start + n; }, ms);
}

} // namespace

class TestSimWebView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageRunsWithoutErrors_data();
    void pageRunsWithoutErrors();
    void pageWithoutRoomRunsWithoutErrors_data();
    void pageWithoutRoomRunsWithoutErrors();
    void hiddenPagesRest();
    void pageMadeOnceAndKeepsState();
    void unknownIndexGivesEmptyPage();
};

void TestSimWebView::initTestCase()
{
    // The tests load the pages from the source tree.
    QVERIFY(QDir::setCurrent(TestSupport::sourceDir()));
    installFrameCounter();
}

void TestSimWebView::pageRunsWithoutErrors_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::newRow("volume and pressure") << 0 << "Volume-Pressure relationship";
    QTest::newRow("pressure equilibrium") << 1 << "Pressure Equilibrium";
    QTest::newRow("molecules of a liquid") << 2 << "Molecular View of a Liquid";
    QTest::newRow("diffusion of a drop") << 3 << "Diffusion of a Drop";
    QTest::newRow("hydrogen bonds") << 4 << "Hydrogen Bonds";
}

void TestSimWebView::pageRunsWithoutErrors()
{
    QFETCH(int, index);
    QFETCH(QString, title);

    QWebEngineView view;
    auto* page = new ConsolePage(&view);
    view.setPage(page);
    view.resize(1000, 600);
    view.show();
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    page->load(QUrl::fromLocalFile(QDir::current().absoluteFilePath("html/Sim/" + simWebView::pageName(index) + ".html")));
    QVERIFY(loaded.wait(20000));
    QVERIFY(loaded.at(0).at(0).toBool());
    QCOMPARE(page->title(), title);
    // Scripts that refer to anything outside the page would fail to load here.
    QCOMPARE(evaluateIn(page, "document.querySelectorAll('script[src], link[href], img[src]').length").toInt(), 0);

    QString first;
    QTRY_VERIFY_WITH_TIMEOUT(!(first = canvasPictures(page)).isEmpty(), 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(canvasPictures(page) != first, "the simulation does not move", 30000);
    QVERIFY2(page->errors.isEmpty(), qPrintable(page->errors.join('\n')));
}

void TestSimWebView::pageWithoutRoomRunsWithoutErrors_data()
{
    pageRunsWithoutErrors_data();
}

// A pane squeezed to nothing, or to a sliver, leaves the page a canvas smaller than
// its margins; the page keeps running without a script error at every such size.
void TestSimWebView::pageWithoutRoomRunsWithoutErrors()
{
    QFETCH(int, index);

    QWidget holder;
    holder.resize(900, 600);
    auto* view = new QWebEngineView(&holder);
    auto* page = new WebTestPage(view);
    view->setPage(page);
    view->setGeometry(0, 0, 900, 600);
    holder.show();
    page->load(QUrl::fromLocalFile(
        QDir::current().absoluteFilePath("html/Sim/" + simWebView::pageName(index) + ".html")));
    QVERIFY(page->waitLoaded());
    QVERIFY(waitFrames(page, 5));

    for (const QSize size : {QSize(0, 0), QSize(1, 1), QSize(12, 8), QSize(40, 30), QSize(900, 12),
                             QSize(12, 600), QSize(900, 600)}) {
        view->setGeometry(QRect(QPoint(0, 0), size));
        // Enough frames to draw at that size more than once.
        QVERIFY2(waitFrames(page, 5), qPrintable(QString("no frames at %1 x %2").arg(size.width()).arg(size.height())));
        QVERIFY2(page->errors.isEmpty(), qPrintable(QString("at %1 x %2:\n%3")
                                                         .arg(size.width())
                                                         .arg(size.height())
                                                         .arg(page->errors.join('\n'))));
    }
}

// Each web simulation shown in turn, then each again: while the splitter keeps a page
// out of sight it takes no frame, and shown again it goes on from where it stood.
// With the whole pane hidden the page shown in it rests too.
void TestSimWebView::hiddenPagesRest()
{
    SimulationPane p(QSize(800, 700));
    QVector<qint64> left(5);
    QVector<int> loads(5);
    for (int i = 0; i < 5; ++i) {
        p.panel->setCurrentSimul(2 + i);
        QWebEnginePage* page = p.web(i)->page();
        QVERIFY(p.web(i)->isPageRunning());
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        QVERIFY(loaded.wait(20000));
        QVERIFY2(waitFrames(page, 10), qPrintable(simWebView::pageName(i)));
        evaluateIn(page, QString("window.shownAs = %1").arg(i));
        left[i] = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(loaded.size() == 1);
    }
    for (int i = 0; i < 4; ++i)
        QVERIFY(!p.web(i)->isPageRunning());

    // The last page runs on while the others are out of sight: about two seconds.
    QVERIFY(waitFrames(p.web(4)->page(), 50));

    // The engine may take a moment to freeze a page it was told to.
    const qint64 settle = 500;
    for (int i = 0; i < 5; ++i) {
        QWebEnginePage* page = p.web(i)->page();
        QSignalSpy reloaded(page, &QWebEnginePage::loadFinished);
        const qint64 back = QDateTime::currentMSecsSinceEpoch();
        p.panel->setCurrentSimul(2 + i);
        QVERIFY(waitFrames(page, 5));
        if (i < 4) {
            QVERIFY(back - left[i] > 2 * settle);
            QCOMPARE(framesBetween(page, left[i] + settle, back), 0);
        }
        QCOMPARE(evaluateIn(page, "window.shownAs").toInt(), i);
        QCOMPARE(reloaded.size(), 0);
    }

    // Page 4 is shown; the window's graph layouts hide the whole pane.
    QWebEnginePage* shown = p.web(4)->page();
    p.vLayout.hide();
    QVERIFY(!p.web(4)->isPageRunning());
    const qint64 hidden = QDateTime::currentMSecsSinceEpoch();
    // Nothing to wait for but time: a resting page sends no event.
    QTest::qWait(2 * int(settle) + 1000);
    const qint64 back = QDateTime::currentMSecsSinceEpoch();
    p.vLayout.show();
    QVERIFY(waitFrames(shown, 5));
    QCOMPARE(framesBetween(shown, hidden + settle, back), 0);
}

void TestSimWebView::pageMadeOnceAndKeepsState()
{
    auto* view = new simWebView(3);
    QVERIFY(!view->isPageCreated);
    view->resize(800, 500);
    view->show();
    view->createPageIfNeeded();
    QWebEnginePage* page = view->page();
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    QVERIFY(loaded.wait(20000));
    QCOMPARE(page->url(), QUrl::fromLocalFile(QDir::current().absoluteFilePath("html/Sim/Diffusion.html")));
    QCOMPARE(page->parent(), nullptr);

    evaluateIn(page, "window.shownBefore = 42");
    view->hide();
    view->createPageIfNeeded();
    view->show();
    QTest::qWait(200);
    QCOMPARE(view->page(), page);
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(evaluateIn(page, "window.shownBefore").toInt(), 42);

    QPointer<QWebEnginePage> watch(page);
    view->destroyPage();
    QVERIFY(watch.isNull());
    delete view;
}

void TestSimWebView::unknownIndexGivesEmptyPage()
{
    simWebView view(7);
    view.createPageIfNeeded();
    QVERIFY(view.isPageCreated);
    QVERIFY(view.page()->url().isEmpty());
    view.destroyPage();
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestSimWebView t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_simwebview.moc"
