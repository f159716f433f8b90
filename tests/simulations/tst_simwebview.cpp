// The five web simulations in QtWebEngine (offscreen): each page loads without a
// script error and keeps moving; a view makes its page once and keeps its state.

#include "simwebview.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QtTest>

#include <memory>
#include <utility>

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

QVariant evaluate(QWebEnginePage* page, const QString& script)
{
    // Shared with the callback: an answer that comes after the wait has given up must
    // not write into a finished call.
    auto answer = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(script, [answer](const QVariant& v) { *answer = {true, v}; });
    if (!QTest::qWaitFor([&] { return answer->first; }, 30000))
        qWarning() << "no answer from the page to" << script;
    return answer->second;
}

// The picture of every canvas of the page, as data URLs.
QString canvasPictures(QWebEnginePage* page)
{
    return evaluate(page, "Array.from(document.querySelectorAll('canvas')).map(c => c.toDataURL()).join('|')")
        .toString();
}

} // namespace

class TestSimWebView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageRunsWithoutErrors_data();
    void pageRunsWithoutErrors();
    void pageMadeOnceAndKeepsState();
    void unknownIndexGivesEmptyPage();
};

void TestSimWebView::initTestCase()
{
    // The pages are looked up under the working directory, as the program does.
    QVERIFY(QDir::setCurrent(TestSupport::sourceDir()));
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
    QCOMPARE(evaluate(page, "document.querySelectorAll('script[src], link[href], img[src]').length").toInt(), 0);

    QString first;
    QTRY_VERIFY_WITH_TIMEOUT(!(first = canvasPictures(page)).isEmpty(), 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(canvasPictures(page) != first, "the simulation does not move", 30000);
    QVERIFY2(page->errors.isEmpty(), qPrintable(page->errors.join('\n')));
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

    evaluate(page, "window.shownBefore = 42");
    view->hide();
    view->createPageIfNeeded();
    view->show();
    QTest::qWait(200);
    QCOMPARE(view->page(), page);
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(evaluate(page, "window.shownBefore").toInt(), 42);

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
