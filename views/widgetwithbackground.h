#pragma once
// A painted widget that keeps the static part of its picture (glass, scale, labels)
// in a cached pixmap and repaints only the moving part on a value change.

#include <QPixmap>
#include <QWidget>

class QPainter;

class WidgetWithBackground : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetWithBackground(QWidget* parent = nullptr);
    ~WidgetWithBackground() override;

    // The static part changed: rebuild the cache at the next paint.
    void updateWithBackground();
    // Times the cache has been rebuilt (for tests of the caching).
    int backgroundRenders() const { return renders; }

protected:
    // Called from the subclass's paint event: rebuilds the cache when needed, draws it.
    void drawCachedBackground();
    void renderBackground();
    virtual void paintMeterBackground(QPainter* painter) = 0;

private:
    QPixmap* backgroundCache;
    bool backgroundModified = false;
    int renders = 0;
};
