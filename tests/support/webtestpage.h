#pragma once
// A web page for tests: records the page's console messages (script errors among
// them), refuses every request that leaves the machine, and evaluates script
// synchronously.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QtTest>

#include <memory>

class OfflineInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String("file") && scheme != QLatin1String("data")
            && scheme != QLatin1String("qrc")) {
            info.block(true);
            ++blocked;
        }
    }
    int blocked = 0;
};

// Runs `code` in `page` and waits for its result; "<no answer>" when none came in
// time. The answer may come after a timeout: it then lands in the shared box, not on
// a dead stack.
inline QVariant evaluateIn(QWebEnginePage* page, const QString& code, int ms = 20000)
{
    struct Answer { QVariant value; bool done = false; };
    auto answer = std::make_shared<Answer>();
    page->runJavaScript(code, [answer](const QVariant& v) {
        answer->value = v;
        answer->done = true;
    });
    if (!QTest::qWaitFor([&] { return answer->done; }, ms))
        return QVariant(QStringLiteral("<no answer>"));
    return answer->value;
}

class WebTestPage : public QWebEnginePage
{
public:
    explicit WebTestPage(QObject* parent = nullptr)
        : QWebEnginePage(parent)
    {
        connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            loaded = true;
            loadOk = ok;
        });
    }

    // Page and console problems: uncaught script errors and console.error/warn.
    QStringList errors;
    QStringList messages;
    bool loaded = false;
    bool loadOk = false;

    bool waitLoaded(int ms = 60000) { return QTest::qWaitFor([this] { return loaded; }, ms) && loadOk; }

    QVariant eval(const QString& code, int ms = 20000) { return evaluateIn(this, code, ms); }

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override
    {
        const QString text = QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message);
        messages << text;
        if (level != InfoMessageLevel)
            errors << text;
    }
};

// Web views in tests: software rendering, pages looked up under the source tree, and
// no network.
inline void prepareWebTests()
{
    QDir::setCurrent(QString::fromLocal8Bit(qgetenv("ZS_SOURCE_DIR")));
    static OfflineInterceptor* interceptor = new OfflineInterceptor(qApp);
    QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(interceptor);
}

// With ZS_SHOT_DIR set (a run under Xvfb with a window manager), the whole screen is
// saved there as <name>.png once the view had time to draw.
inline void screenshotIfAsked(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("ZS_SHOT_DIR");
    if (dir.isEmpty())
        return;
    w->raise();
    w->activateWindow();
    QTest::qWait(2000);
    QProcess::execute("import", {"-window", "root", dir + "/" + name + ".png"});
}

#define ZS_WEB_TEST_MAIN(TestObject)                                                                          \
    int main(int argc, char** argv)                                                                           \
    {                                                                                                         \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                           \
        QApplication app(argc, argv);                                                                         \
        prepareWebTests();                                                                                    \
        TestObject tc;                                                                                        \
        return QTest::qExec(&tc, argc, argv);                                                                 \
    }
