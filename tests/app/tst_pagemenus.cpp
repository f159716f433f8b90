// Our pages (the meter panel, the map, a web simulation) in their views, offscreen: a
// right click reaches the page, and no menu of the web engine (Back, Reload, Save
// page, View page source) opens over it.

#include "gmap.h"
#include "quadrixdata.h"
#include "simwebview.h"
#include "steelmeter.h"
#include "testsupport.h"
#include "webtestpage.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QScopeGuard>
#include <QWebEngineView>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A menu that has popped up anywhere in the program.
QMenu* shownMenu()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    }
    return nullptr;
}

} // namespace

class TestPageMenus : public QObject
{
    Q_OBJECT

private slots:
    void rightClickOpensNoBrowserMenu_data();
    void rightClickOpensNoBrowserMenu();
};

void TestPageMenus::rightClickOpensNoBrowserMenu_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("meter panel") << "meters";
    QTest::newRow("map") << "map";
    QTest::newRow("web simulation") << "simulation";
}

void TestPageMenus::rightClickOpensNoBrowserMenu()
{
    QFETCH(QString, page);

    QuadrixData logger(false, 0);
    std::unique_ptr<QWebEngineView> view;
    simWebView* sim = nullptr;
    // A simulation's page belongs to no one: it goes before its view.
    auto dropPage = qScopeGuard([&] {
        if (sim)
            sim->destroyPage();
    });
    if (page == "meters") {
        view = std::make_unique<SteelMeter>(&logger);
    } else if (page == "map") {
        view = std::make_unique<GMap>();
    } else {
        sim = new simWebView(2);
        view.reset(sim);
        sim->createPageIfNeeded();
    }
    QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
    view->resize(800, 600);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QVERIFY(loaded.wait(30000));
    evaluateIn(view->page(), "window.rightClicks = 0;"
                           "document.addEventListener('contextmenu', () => ++window.rightClicks, true)");

    QWidget* surface = view->focusProxy();
    QVERIFY(surface);
    const QPoint middle = surface->rect().center();
    QTest::mousePress(surface, Qt::RightButton, {}, middle);
    QTest::mouseRelease(surface, Qt::RightButton, {}, middle);
    QTRY_COMPARE_WITH_TIMEOUT(evaluateIn(view->page(), "window.rightClicks").toInt(), 1, 10000);
    // The engine's menu would follow the page's event within moments.
    QVERIFY2(!QTest::qWaitFor([] { return shownMenu() != nullptr; }, 1500),
             qPrintable(shownMenu() ? "a menu opened: " + [] {
                 QStringList texts;
                 for (QAction* a : shownMenu()->actions())
                     texts << a->text();
                 return texts.join(", ");
             }()
                                    : QString()));
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules("*.debug=false");
    prepareWebTests();
    TestPageMenus t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_pagemenus.moc"
