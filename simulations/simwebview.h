#pragma once
// A web view holding one of the five web simulations. Its page is made and loaded
// only when the view is first shown, so that no web page is loaded at start-up.

#include <QString>
#include <QWebEngineView>

class simWebView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit simWebView(int i, QWidget* parent = nullptr);

    // The page file of a simulation index (0 to 4), without folder and suffix;
    // empty for any other index.
    static QString pageName(int index);

    void createPageIfNeeded();
    void loadHtml(const QString& htmlFile);
    void destroyPage();

    int indexOfPage = 0;
    bool isPageCreated = false;

private:
    QWebEnginePage* ownPage = nullptr;
};
