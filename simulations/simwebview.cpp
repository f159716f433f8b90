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

void simWebView::destroyPage()
{
    if (isPageCreated && ownPage) {
        // A page unbinds itself from its view when it is deleted.
        delete ownPage;
        ownPage = nullptr;
    }
}
