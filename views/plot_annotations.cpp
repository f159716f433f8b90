// Annotations: placing a new label on the canvas and the editor's changes to it.

#include "plot.h"

#include "bubbleedit.h"
#include "expdata.h"
#include "scalemanager.h"

#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <QDebug>

void Plot::newAnnotation(const QPointF pos)
{
    if (data)
        data->setNeedSave(true);
    qDebug() << "new annotate" << pos;
    auto* marker = new myPlotMarker(activeSens, scaler, MARKER_ANNOTATE);

    // Kept clear of the canvas edges so the whole label shows; on a canvas narrower
    // than 100 pixels the right (or bottom) limit wins.
    const QWidget* area = canvas();
    const double x = qMin(qMax(pos.x(), 50.0), area->width() - 50.0);
    const double y = qMin(qMax(pos.y(), 20.0), area->height() - 20.0);
    const QwtScaleMap xMap = canvasMap(xBottom);
    QwtScaleMap yMap = canvasMap(yLeft);
    scaler->fixScaleY(&yMap, activeSens);
    marker->setValue(xMap.invTransform(x), yMap.invTransform(y));

    setAnotationText(marker, tr("New label"), MARKER_ANNOTATE);
    // The junior edition draws every annotation as a balloon.
    marker->setBubble(isP8);
    marker->xOffset = 10;
    marker->yOffset = -75;
    marker->attach(this);
    markers.append(marker);
    replot();
    editMarker(markers.size() - 1, pos.toPoint());
}

void Plot::editMarker(int iMark, QPoint /*pos*/)
{
    if (iMark < 0 || iMark >= markers.size())
        return;
    const myPlotMarker* m = markers.at(iMark);
    BubbleEdit editor(m->label().text(), iMark, isP8, m->isBubble());
    connect(&editor, &BubbleEdit::textChanged, this, &Plot::changeMarkerText);
    connect(&editor, &BubbleEdit::bubbleChanged, this, &Plot::changeBubble);
    connect(&editor, &BubbleEdit::imageChanged, this, &Plot::setBubbleImage);
    runDialog(&editor);
    if (data)
        data->setNeedSave(true);
}

void Plot::changeMarkerText(QString text, int index)
{
    if (index < 0 || index >= markers.size())
        return;
    myPlotMarker* m = markers.at(index);
    QwtText label = m->label();
    label.setText(text);
    m->setLabel(label);
    replot();
}

void Plot::changeBubble(bool tf, int index)
{
    if (index < 0 || index >= markers.size())
        return;
    markers.at(index)->setBubble(tf);
    replot();
}

void Plot::setBubbleImage(QPixmap pic, int index)
{
    if (index < 0 || index >= markers.size())
        return;
    markers.at(index)->setPic(pic);
    replot();
}
