/*
 * Renders the static layer into a pixmap when the size differs or updateWithBackground asked for
 * it, and copies that pixmap onto the widget at each drawCachedBackground call.
 */
#include "widgetwithbackground.h"

#include <QPainter>

WidgetWithBackground::WidgetWithBackground(QWidget* parent)
    : QWidget(parent)
    , backgroundCache(new QPixmap(size()))
{
}

WidgetWithBackground::~WidgetWithBackground()
{
    delete backgroundCache;
}

void WidgetWithBackground::updateWithBackground()
{
    backgroundModified = true;
    update();
}

void WidgetWithBackground::drawCachedBackground()
{
    if (backgroundCache->size() != size() || backgroundModified) {
        delete backgroundCache;
        backgroundCache = new QPixmap(size());
        backgroundModified = true;
        renderBackground();
        backgroundModified = false;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, *backgroundCache);
}

void WidgetWithBackground::renderBackground()
{
    ++renders;
    // A new QPixmap starts with undefined content; the transparent fill lets anything painted on
    // the widget earlier show through.
    backgroundCache->fill(QColor(0, 0, 0, 0));
    QPainter painter(backgroundCache);
    paintMeterBackground(&painter);
}
