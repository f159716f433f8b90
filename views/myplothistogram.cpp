/*
 * Draws each column as the base class does, then lays over it every picture whose index falls in
 * the sample's interval.
 */
#include "myplothistogram.h"

#include <qwt_column_symbol.h>

#include <QPainter>
#include <QPixmap>

myPlotHistogram::myPlotHistogram()
    : QwtPlotHistogram(QString())
{
}

myPlotHistogram::~myPlotHistogram()
{
    // Deletes the img entries only; the pixmaps they point to are left alone.
    qDeleteAll(images);
}

void myPlotHistogram::drawColumn(QPainter* painter, const QwtColumnRect& rect,
                                 const QwtIntervalSample& sample) const
{
    QwtPlotHistogram::drawColumn(painter, rect, sample);
    for (const img* im : images) {
        if (!im || !im->pixmap || !sample.interval.contains(im->index))
            continue;
        const QRectF r = rect.toRect();
        const double sp = r.width() * 0.1;
        // A tenth of the width stays free on either side: a bar 50 wide gets a picture 40 wide.
        QRect target(int(r.x() + sp), int(r.y() + sp), int(r.width() - 2 * sp), int(r.height()));
        if (target.width() <= 0)
            continue;
        const QPixmap scaled = im->pixmap->scaledToWidth(target.width(), Qt::SmoothTransformation);
        target.setHeight(scaled.height());
        painter->drawPixmap(target, scaled);
    }
}
