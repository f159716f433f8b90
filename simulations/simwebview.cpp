#include "simwebview.h"

#include <QDir>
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
    // Looked up under the working directory, where the program's pages lie.
    const QString path = QDir::current().absoluteFilePath("html/Sim/" + htmlFile + ".html");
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
