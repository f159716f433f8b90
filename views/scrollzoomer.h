#pragma once
// A zoomer on a graph's canvas with scroll bars: while the zoom rectangle is smaller
// than the zoom base, a bar along the canvas shows which part of the base is visible
// and moves it. The mouse never starts a zoom; the program and the bars move the view.

#include <qwt_plot_zoomer.h>

class ScrollBar;

class ScrollZoomer : public QwtPlotZoomer
{
    Q_OBJECT

public:
    explicit ScrollZoomer(QWidget* canvas);
    ~ScrollZoomer() override;

    ScrollBar* horizontalScrollBar() const;
    ScrollBar* verticalScrollBar() const;
    void setHScrollBarMode(Qt::ScrollBarPolicy policy);
    void setVScrollBarMode(Qt::ScrollBarPolicy policy);
    QWidget* cornerWidget() const { return corner; }

    bool eventFilter(QObject* object, QEvent* event) override;
    bool needScrollBar(Qt::Orientation o) const;

    virtual void setCornerWidget(QWidget* w);
    virtual ScrollBar* scrollBar(Qt::Orientation o);
    virtual void updateScrollBars();
    virtual void layoutScrollBars(const QRect& rect);

protected:
    void rescale() override;

private slots:
    void scrollBarMoved(Qt::Orientation o, double min, double max);

private:
    struct ScrollSide {
        ScrollBar* bar = nullptr;
        int placement = 0; // the plot axis along which the bar runs
        Qt::ScrollBarPolicy policy = Qt::ScrollBarAsNeeded;
    };
    ScrollSide* side(Qt::Orientation o) const { return o == Qt::Horizontal ? hSide : vSide; }
    // Shows or hides one bar, keeping the canvas margin of its side in step.
    void updateSide(Qt::Orientation o, int axis, double baseMin, double baseMax, double zoomMin,
                    double zoomMax);

    QWidget* corner = nullptr;
    ScrollSide* hSide = nullptr;
    ScrollSide* vSide = nullptr;
    bool zoomedIn = false;
    bool savedAlignment[4] = {false, false, false, false};
};
