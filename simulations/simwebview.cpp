#include "simwebview.h"

#include "htmlpages.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEnginePage>

simWebView::simWebView(int i, QWidget* parent)
    : QWebEngineView(parent)
    , indexOfPage(i)
{
    // Our own page: the browser's menu (Back, Reload, View page source) would only break it.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

QString simWebView::pageName(int index)
{
    static const char* const names[] = {"VolumePressure", "PressureEquilibrium", "MoleculesLiquid", "Diffusion",
                                        "HydrogenBonds"};
    if (index < 0 || index > 4)
        return QString();
    return QString::fromLatin1(names[index]);
}

void simWebView::createPageIfNeeded()
{
    if (isPageCreated)
        return;
    isPageCreated = true;
    // The page has no parent and the view does not own it: destroyPage deletes it.
    ownPage = new QWebEnginePage();
    setPage(ownPage);
    followSight();
    const QString name = pageName(indexOfPage);
    if (!name.isEmpty())
        loadHtml(name);
}

void simWebView::loadHtml(const QString& htmlFile)
{
    const QString path = HtmlPages::locate("html/Sim/" + htmlFile + ".html");
    if (!QFileInfo::exists(path))
        qWarning() << "Simulation page not found:" << path;
    load(QUrl::fromLocalFile(path));
}

bool simWebView::isPageRunning() const
{
    return isVisible() && width() > 0 && height() > 0;
}

void simWebView::followSight()
{
    if (!ownPage)
        return;
    if (isPageRunning()) {
        ownPage->setLifecycleState(QWebEnginePage::LifecycleState::Active);
        ownPage->setVisible(true);
        return;
    }
    // The splitter collapses the simulations it does not show to no size at all,
    // which leaves them visible to the engine: only a page marked hidden can be frozen.
    ownPage->setVisible(false);
    ownPage->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
}

void simWebView::showEvent(QShowEvent* event)
{
    QWebEngineView::showEvent(event);
    followSight();
}

void simWebView::hideEvent(QHideEvent* event)
{
    QWebEngineView::hideEvent(event);
    followSight();
}

void simWebView::resizeEvent(QResizeEvent* event)
{
    QWebEngineView::resizeEvent(event);
    followSight();
}

void simWebView::destroyPage()
{
    if (isPageCreated && ownPage) {
        // A page unbinds itself from its view when it is deleted.
        delete ownPage;
        ownPage = nullptr;
    }
}
