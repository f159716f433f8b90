#pragma once
// A web view holding one of the five web simulations. Its page is made and loaded
// only when the view is first shown, so that no web page is loaded at start-up.
// While the view is out of sight (hidden, or squeezed to nothing by the simulation
// splitter) its page is frozen: its timers and animation frames stop, and it goes on
// from where it stood when the view is shown again.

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

    // Whether the page runs: the view is visible and has an area.
    bool isPageRunning() const;

    int indexOfPage = 0;
    bool isPageCreated = false;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followSight();

    QWebEnginePage* ownPage = nullptr;
};
