// The mouse on a graph: one event filter on the title, the legend, the canvas and the
// left and bottom axes. On the canvas it selects, drags, edits, locks and deletes
// markers, places annotations and x-markers, drives the tangent and opens the colour
// choice of a curve; on the axes the range dialog and the x-axis menu; on the title the
// active graph. How the graph asks the user goes through one replaceable set of dialogs.

#include "plot.h"

#include "expdata.h"
#include "readwrite.h"
#include "scalemanager.h"

#include <qwt_legend.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>
#include <qwt_text.h>
#include <qwt_text_label.h>

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>

#include <cmath>

namespace {

// Side of the square that grabs an x-marker.
constexpr double XMarkerHotBox = 20;
// A press this close to a balloon's tip grabs the tip.
constexpr double TipGrab = 10;
// A right click picks the colour of a curve closer than this.
constexpr double ColorPickDistance = 20;
// A curve's colour is picked by a right click only on an experiment of this many samples.
constexpr int ColorPickSamples = 3;

Plot::Dialogs& dialogSet()
{
    static Plot::Dialogs set;
    return set;
}

// A marker's position on the canvas, each coordinate cut to a whole pixel.
QPointF markerPixel(const Plot& plot, const myPlotMarker* m)
{
    const QwtScaleMap xMap = plot.canvasMap(QwtPlot::xBottom);
    QwtScaleMap yMap = plot.canvasMap(QwtPlot::yLeft);
    plot.scaler->fixScaleY(&yMap, m->iSens);
    return QPointF(std::trunc(xMap.transform(m->xValue())), std::trunc(yMap.transform(m->yValue())));
}

// The canvas point as values: x of its whole pixel column, y of its row on the scale of
// sensor `iSens`.
QPointF pixelValue(const Plot& plot, QPoint pos, int iSens)
{
    const QwtScaleMap xMap = plot.canvasMap(QwtPlot::xBottom);
    QwtScaleMap yMap = plot.canvasMap(QwtPlot::yLeft);
    plot.scaler->fixScaleY(&yMap, iSens);
    return QPointF(xMap.invTransform(std::trunc(double(pos.x()))), yMap.invTransform(pos.y()));
}

bool isXMarkerKind(int type)
{
    return type == MARKER_X || type == MARKER_X_GHOST;
}

} // namespace

// ---- How the graph asks the user ----------------------------------------------------

void Plot::setDialogs(const Dialogs& dialogs)
{
    dialogSet() = dialogs;
}

QColor Plot::askColor(const QColor& initial, QWidget* parent, const QString& title)
{
    if (dialogSet().color)
        return dialogSet().color(initial, parent, title);
    return QColorDialog::getColor(initial, parent, title);
}

QString Plot::askTitle(QWidget* parent, const QString& current, bool* ok)
{
    if (dialogSet().title)
        return dialogSet().title(parent, current, ok);
    QInputDialog dialog(parent);
    dialog.setWindowTitle(tr("Edit graph title"));
    dialog.setLabelText(tr("Graph title:"));
    dialog.setInputMode(QInputDialog::TextInput); // makes the line edit
    // A file keeps no longer title (a line edit's own limit is shorter).
    if (auto* edit = dialog.findChild<QLineEdit*>())
        edit->setMaxLength(ReadWrite::MaxTextChars);
    dialog.setTextValue(current);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? dialog.textValue() : QString();
}

int Plot::runDialog(QDialog* dialog)
{
    if (dialogSet().exec)
        return dialogSet().exec(dialog);
    return dialog->exec();
}

QAction* Plot::runMenu(QMenu* menu, const QPoint& globalPos)
{
    if (dialogSet().menu)
        return dialogSet().menu(menu, globalPos);
    return menu->exec(globalPos);
}

bool Plot::askYesNo(QWidget* parent, const QString& title, const QString& text)
{
    if (dialogSet().question)
        return dialogSet().question(parent, title, text);
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// ---- Routing --------------------------------------------------------------------------

bool Plot::eventFilter(QObject* object, QEvent* event)
{
    const QEvent::Type t = event->type();
    const bool press = t == QEvent::MouseButtonPress;
    auto* me = (press || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick || t == QEvent::MouseMove)
        ? static_cast<QMouseEvent*>(event)
        : nullptr;
    QwtLegend* legend = plotLegend();

    if (object == axisWidget(yLeft)) {
        if (press && me->button() == Qt::RightButton && type != GRAPH_FFT)
            setScale();
    } else if (object == axisWidget(xBottom)) {
        // Only a line graph has an x column to choose: the bars stand for the sensors,
        // and the spectrum's axis is frequency.
        if (press && me->button() == Qt::RightButton && type == GRAPH_LINE)
            setXYGraph(axisWidget(xBottom)->mapToGlobal(me->pos()));
    } else if (object == titleLabel()) {
        if (t == QEvent::MouseButtonDblClick) {
            if (index >= 0)
                emit changedActivePlot(isActive ? -1 : index);
            else
                changeTitle();
        } else if (press && me->button() == Qt::LeftButton) {
            emit changedActivePlot(isActive ? -1 : index);
        } else if (press && me->button() == Qt::RightButton && type == GRAPH_FFT) {
            setVisible(false);
        }
    } else if (legend && object == legend) {
        if (press && type == GRAPH_LINE) {
            QWidget* hit = legend->childAt(me->pos());
            int item = -1;
            for (QWidget* w = hit; w && w != legend; w = w->parentWidget()) {
                item = legendItems.indexOf(w);
                if (item >= 0)
                    break;
            }
            handleLegendRight(item);
        }
    } else if (object == canvas()) {
        switch (t) {
        case QEvent::MouseButtonPress:
            canvasMousePress(me);
            break;
        case QEvent::MouseMove:
            canvasMouseMove(me);
            break;
        case QEvent::MouseButtonRelease:
            canvasMouseRelease(me);
            break;
        case QEvent::MouseButtonDblClick:
            canvasDoubleClick(me);
            break;
        case QEvent::Enter:
            updateCanvasCursor();
            break;
        default:
            break;
        }
    }
    // Never consumed: the zoom picker and the widgets see every event too.
    return QwtPlot::eventFilter(object, event);
}

void Plot::updateCanvasCursor()
{
    if (selectedMarker >= 0 && !isSlope)
        canvas()->setCursor(Qt::ClosedHandCursor);
    else if (isZoom || isAnnotate || isMarker || isSlope)
        canvas()->setCursor(Qt::CrossCursor);
    else
        canvas()->unsetCursor();
}

// ---- Canvas events ------------------------------------------------------------------

void Plot::canvasMousePress(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    if (event->button() == Qt::LeftButton) {
        selectedMarker = isInMarker(pos, &balloonTip);
        const bool onMarker = selectedMarker >= 0;
        if (isAnnotate && !onMarker) {
            newAnnotation(pos);
        } else if (isMarker && !onMarker && (type == GRAPH_LINE || type == GRAPH_FFT)) {
            int iSens = -1, iReg = -1;
            double dist = 0, bestX = 0, bestY = 0;
            if (isNearCurve(pos, &iSens, &iReg, &dist, &bestX, &bestY, true) && iSens >= 0)
                newMarker(iSens, iReg, bestX, bestY);
        }
        updateCanvasCursor();
        return;
    }
    if (event->button() != Qt::RightButton)
        return;

    bool tip = false;
    const int hit = isInMarker(pos, &tip);
    if (hit >= 0) {
        myPlotMarker* m = markers.at(hit);
        if (isXMarkerKind(m->type) || m->type == MARKER_FLOATING_TEXT)
            markerMenu(m, event->globalPos());
        else
            verifyAndRemoveMarker(hit);
        return;
    }
    if (type == GRAPH_BAR) {
        selectColor(activeSens);
        return;
    }
    if (!data || data->getXSize() < ColorPickSamples)
        return;
    int iSens = -1, iReg = -1;
    double dist = 0, bestX = 0, bestY = 0;
    if (isNearCurve(pos, &iSens, &iReg, &dist, &bestX, &bestY, false) && iSens >= 0 && dist < ColorPickDistance)
        selectColor(iSens);
}

void Plot::markerMenu(myPlotMarker* marker, const QPoint& globalPos)
{
    const QString name = markerName(MARKER_X, true);
    QMenu menu(this);
    QAction* remove = menu.addAction(tr("Delete %1").arg(name));
    QAction* lock = menu.addAction(tr("Lock %1").arg(name));
    // The menu runs its own event loop: the marker may be gone, or stand at another
    // index, when it returns.
    const QPointer<myPlotMarker> guard(marker);
    QAction* chosen = runMenu(&menu, globalPos);
    if (!chosen || !guard || !markers.contains(guard))
        return;
    if (chosen == remove)
        verifyAndRemoveMarker(markers.indexOf(guard));
    else if (chosen == lock)
        lockMarker(guard, false);
}

void Plot::canvasMouseMove(QMouseEvent* event)
{
    if (isSlope) {
        QPoint p = event->pos();
        // With both x-markers on the active curve the tangent stays between them.
        if (curveMarker.size() == 2 && curveMarker.at(0)->iSens == activeSens) {
            const QwtScaleMap xMap = canvasMap(xBottom);
            const double c0 = xMap.transform(curveMarker.at(0)->xValue());
            const double c1 = xMap.transform(curveMarker.at(1)->xValue());
            const double hi = qMax(c0, c1), lo = qMin(c0, c1);
            if (p.x() > hi)
                p.setX(int(std::trunc(hi)));
            else if (p.x() < lo)
                p.setX(int(std::trunc(lo)));
        }
        updateSlope(p);
        return;
    }
    if (selectedMarker >= 0)
        moveMarker(selectedMarker, event->pos());
}

void Plot::canvasMouseRelease(QMouseEvent* event)
{
    if (isZoom && event->button() == Qt::RightButton) {
        zoomOut();
        return;
    }
    if (event->button() != Qt::LeftButton || selectedMarker < 0)
        return;
    if (selectedMarker < markers.size()) {
        myPlotMarker* m = markers.at(selectedMarker);
        // Let go off every curve: the x-marker and its text go without a question.
        if (m->type == MARKER_X_GHOST)
            removeMarker(m);
    }
    selectedMarker = -1;
    updateCanvasCursor();
}

void Plot::canvasDoubleClick(QMouseEvent* event)
{
    bool tip = false;
    const int hit = isInMarker(event->pos(), &tip);
    if (hit < 0)
        return;
    myPlotMarker* m = markers.at(hit);
    if (m->type == MARKER_ANNOTATE)
        editMarker(hit, event->pos());
    else if (isXMarkerKind(m->type) || m->type == MARKER_FLOATING_TEXT)
        lockMarker(m->connectTo, true);
}

// ---- Hit-testing ----------------------------------------------------------------------

int Plot::isInMarker(QPointF pos, bool* balloonTip)
{
    *balloonTip = false;
    const QFont appFont = QApplication::font();
    for (int k = 0; k < markers.size(); ++k) {
        const myPlotMarker* m = markers.at(k);
        // A hidden marker (locked, or of a hidden curve) is not there for the user; the
        // tangent follows the pointer and cannot be taken.
        if (!m->isShown() || !m->isVisible() || m->type == MARKER_TANGENT)
            continue;
        // An x-marker is grabbed in a square around its cross; so are a regression and an
        // integral, around the middle of their range.
        QSizeF size(XMarkerHotBox, XMarkerHotBox);
        if (m->type == MARKER_ANNOTATE || m->type == MARKER_FLOATING_TEXT)
            size = m->label().textSize(appFont);
        const QPointF centre = markerPixel(*this, m);
        if (!std::isfinite(centre.x()) || !std::isfinite(centre.y()))
            continue;
        QRectF box(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
        if (m->type == MARKER_ANNOTATE && m->isPic()) {
            box.setTop(box.top() - BUBBLE_IMAGE);
            if (box.width() < BUBBLE_IMAGE)
                box = QRectF(centre.x() - BUBBLE_IMAGE / 2.0, box.top(), BUBBLE_IMAGE, box.height());
        }
        // Edges included.
        if (pos.x() >= box.left() && pos.x() <= box.right() && pos.y() >= box.top() && pos.y() <= box.bottom())
            return k;
        if (m->type == MARKER_ANNOTATE && m->isBubble()) {
            QPointF tip;
            if (m->distToBubbleTip(pos, &tip) < TipGrab) {
                *balloonTip = true;
                return k;
            }
            if (myPlotMarker::isInTriangle(box, tip, pos))
                return k;
        }
    }
    return -1;
}

// ---- Dragging -------------------------------------------------------------------------

void Plot::moveMarker(int iMark, QPoint pos)
{
    if (iMark < 0 || iMark >= markers.size())
        return;
    myPlotMarker* m = markers.at(iMark);
    switch (m->type) {
    case MARKER_X:
    case MARKER_X_GHOST:
        if (!m->isLocked())
            moveMarkerX(iMark, pos);
        return;
    case MARKER_ANNOTATE:
        if (balloonTip && m->isBubble()) {
            m->fixBalloonOffset(pos);
        } else {
            const QPointF v = pixelValue(*this, pos, m->iSens);
            m->setValue(v.x(), v.y());
        }
        break;
    case MARKER_FLOATING_TEXT: {
        const myPlotMarker* partner = m->connectTo;
        const double baseX = partner ? partner->xValue() : m->pointToXVal;
        const double baseY = partner ? partner->yValue() : m->pointToYVal;
        const QwtScaleMap xMap = canvasMap(xBottom);
        QwtScaleMap yMap = canvasMap(yLeft);
        scaler->fixScaleY(&yMap, m->iSens);
        const double col = std::trunc(xMap.transform(baseX));
        const double row = std::trunc(yMap.transform(baseY));
        if (!std::isfinite(col) || !std::isfinite(row))
            return;
        m->xOffset = int(pos.x() - col);
        m->yOffset = int(pos.y() - row);
        // Where the user drags it, even over another text.
        placeFloatingText(m, !partner, false);
        break;
    }
    default:
        return;
    }
    if (data)
        data->setNeedSave(true);
    replot();
}

void Plot::moveMarkerX(int iMark, QPoint pos)
{
    if (iMark < 0 || iMark >= markers.size())
        return;
    myPlotMarker* m = markers.at(iMark);
    if (data)
        data->setNeedSave(true);
    myPlotMarker* text = m->connectTo;
    int iSens = -1, iReg = -1;
    double dist = 0, bestX = 0, bestY = 0;
    if (isNearCurve(pos, &iSens, &iReg, &dist, &bestX, &bestY, true) && iSens >= 0) {
        m->setValue(bestX, bestY);
        m->regression = iReg >= 0 && iReg < markers.size() && markers.at(iReg)->type == MARKER_REGRESSION
            ? markers.at(iReg)
            : nullptr;
        m->iReg = m->regression ? iReg : -1;
        m->iSens = iSens;
        m->type = MARKER_X;
        setMarkerSymbol(m);
        if (text) {
            text->iSens = iSens;
            text->setShown(true);
            setMarkerText(text);
            setFloatingMarkerPosition(text);
        }
        skip2ndMarker(iMark);
    } else {
        const QPointF v = pixelValue(*this, pos, m->iSens);
        m->setValue(v.x(), v.y());
        m->type = MARKER_X_GHOST;
        m->setSymbol(new QwtSymbol(QwtSymbol::XCross, QBrush(Qt::gray), QPen(Qt::gray, 3), QSize(20, 20)));
        if (text)
            text->setShown(false);
    }
    replot();
}
