#include "clickablelabel.h"

#include <QMouseEvent>

ClickableLabel::ClickableLabel(int id, QWidget* parent)
    : QLabel(parent)
    , id(id)
{
}

void ClickableLabel::mousePressEvent(QMouseEvent* event)
{
    // The press is the label's own: it is not handed on to the parent pane.
    event->accept();
    emit clicked(id);
}
