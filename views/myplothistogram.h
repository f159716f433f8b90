#pragma once
// The bars of a bar graph: one column per sample, with an optional picture drawn over
// every bar whose interval holds its position.

#include <qwt_plot_histogram.h>

#include <QList>
#include <QObject>

class QPixmap;

struct img {
    QPixmap* pixmap = nullptr;
    int index = 0; // position on the time axis, in axis units
};

class myPlotHistogram : public QObject, public QwtPlotHistogram
{
public:
    myPlotHistogram();
    ~myPlotHistogram() override;

    QList<img*> images;

protected:
    void drawColumn(QPainter* painter, const QwtColumnRect& rect,
                    const QwtIntervalSample& sample) const override;
};
