// How a graph looks: curve pens and modes, the legend and its clicks, titles, axis
// title fonts, and the design values shared by all graphs.

#include "plot.h"

#include "colorscale.h"
#include "expdata.h"
#include "sensor.h"
#include "settingskeys.h"

#include <qwt_legend.h>
#include <qwt_plot_grid.h>
#include <qwt_symbol.h>
#include <qwt_text.h>
#include <qwt_text_label.h>

#include <QLocale>

// Design values shared by the graphs, turned into pens and canvas colours by doUseDesignValues. A
// colour built without arguments is invalid in Qt, so the canvas background is left alone until
// one is set.
QColor Plot::majGridColor(52, 52, 52);
QColor Plot::minGridColor(233, 233, 233);
QColor Plot::backgroundColor;
QColor Plot::backgroundColorActive(200, 200, 200);
QColor Plot::activePlotColor;
double Plot::majGridW = 1.0;
double Plot::minGridW = 1.0;

// The stored language is read afresh on each call, with the system locale's name standing in for
// the system setting. A locale such as "he_IL" matches on its lower-case "he".
bool isHebrew()
{
    auto s = ZantiSettings::openStore();
    QString lang = ZantiSettings::readString(*s, ZANTI_LANGUAGE);
    if (lang == QLatin1String(ZantiSettings::LANGUAGE_SYSTEM))
        lang = QLocale::system().name();
    return lang.contains("he", Qt::CaseSensitive);
}

// Sets colour, pen and legend title from the curve's current visibility, so visibility must be
// settled first, as designCurve does. A colorimeter's colours take precedence over a colour picked
// by the user, and the palette colour is used when there is neither.
void Plot::setCurvePen(int i)
{
    const Sensor* sens = data ? data->getSens(i) : nullptr;
    // handleLegend finds the column again by comparing this text, so both places must ask for the
    // name with the same argument.
    QwtText legendTitle(sens ? sens->nameForLegend(index < 0) : QString());
    if (i < 0 || i >= curves.size() || !curves.at(i))
        return;
    myPlotCurve* curve = curves.at(i);

    if (curve->isVisible()) {
        if (hasColorimeter >= 0)
            curve->setColor(ColorScale::myColorsForColorimeter(i, hasColorimeter).color());
        else if (!curve->isUserColor())
            curve->setColor(ColorScale::myColors(i).color());
        QPen pen(curve->getColor(), i == activeSens ? curveWidthAct : curveWidth, Qt::SolidLine);
        legendTitle.setColor(Qt::black);
        pen.setStyle(Qt::SolidLine);
        if (data->isRepeatMode()) {
            // A run and its repetition: the repetition takes the run's colours, the
            // run itself is dashed.
            const int half = curves.size() / 2;
            // With six curves, half is 3: curve 4 repeats curve 1, and curves 0 to 2 are the
            // dashed first runs.
            if (i >= half) {
                if (myPlotCurve* partner = curves.value(i - half))
                    curve->setColor(partner->getColor());
            } else {
                pen.setDashPattern({ 4, 4 });
            }
        }
        curve->setPen(pen);
    } else {
        curve->setPen(QPen(QColor(Qt::transparent), 0));
        legendTitle.setColor(Qt::gray);
    }
    curve->setTitle(legendTitle);
}

// Applies the curve's mode. The column serving as the x axis of an XY graph is hidden whatever its
// mode, since it would be drawn against itself.
void Plot::designCurve(int item)
{
    if (item < 0 || item >= curves.size())
        return;
    myPlotCurve* curve = curves.at(item);
    const bool xySelf = data && data->getXYIndex() == item;
    const int mode = curve->getMode();

    curve->setVisible(mode != CURVE_HIDDEN && !xySelf);
    curve->setLegendAttribute(QwtPlotCurve::LegendShowSymbol, mode == CURVE_SYMBOL && !xySelf);
    curve->setLegendAttribute(QwtPlotCurve::LegendShowLine, mode == CURVE_LINE && !xySelf);
    // Has to follow setVisible, which it reads, and precede the symbol, which takes the colour set
    // here.
    setCurvePen(item);

    auto* symbol = new QwtSymbol(QwtSymbol::NoSymbol);
    if (mode == CURVE_SYMBOL && !xySelf) {
        const QColor c = curve->getColor();
        symbol->setStyle(QwtSymbol::Diamond);
        symbol->setSize(10);
        symbol->setBrush(QBrush(c));
        symbol->setPen(QPen(c, 1));
        curve->setStyle(QwtPlotCurve::NoCurve);
    }
    // The curve takes ownership of the symbol and deletes its former one. Passing a NoSymbol
    // object therefore clears the diamonds when the mode changes.
    curve->setSymbol(symbol);
    if (mode == CURVE_LINE && !xySelf)
        curve->setStyle(QwtPlotCurve::Lines);
}

// Turns a click into a column by matching the legend title against the sensor names; with equal
// names the first column wins. The active curve is not changed here, just requested through the
// signal.
void Plot::handleLegend(const QVariant& itemInfo, int /*legendIndex*/)
{
    const QwtPlotItem* item = infoToItem(itemInfo);
    if (!item || !data)
        return;
    const QString name = item->title().text();
    int column = -1;
    for (int i = 0; i < data->getNSens(); ++i) {
        const Sensor* s = data->getSens(i);
        if (s && s->nameForLegend(index < 0) == name) {
            column = i;
            break;
        }
    }
    if (column < 0)
        return;
    // A hidden curve of a line graph cannot be made active. Bars skip the signal when the column
    // is active already.
    if (type == GRAPH_LINE) {
        if (column < curves.size() && curves.at(column)->isVisible())
            emit changedActiveCurve(index, column);
    } else if (type == GRAPH_BAR) {
        if (column != activeSens)
            emit changedActiveCurve(index, column);
    }
}

void Plot::handleLegend(QwtPlotItem* /*item*/)
{
    // Kept for an older form of the legend's signal; the legend in use never sends it.
}

void Plot::handleLegendRight(int item)
{
    if (item < 0 || item >= curves.size())
        return;
    myPlotCurve* curve = curves.at(item);
    curve->rotateMode();
    designCurve(item);
    // Markers follow their curve: hiding it hides them, and the next mode that draws the curve
    // shows them again.
    for (myPlotMarker* m : qAsConst(markers)) {
        const myPlotCurve* own = getCurve(m->iSens);
        m->setShown(own && own->isVisible());
    }
    replot();
}

// Lets the user pick a curve's colour and announces it with colorChanged. An invalid colour ends
// the call before the experiment is marked as changed.
void Plot::selectColor(int iSens)
{
    if (type == GRAPH_FFT || iSens < 0 || iSens >= curves.size() || !data)
        return;
    myPlotCurve* curve = curves.at(iSens);
    const Sensor* sens = data->getSens(iSens);
    const QColor chosen = askColor(curve->pen().color(), this,
                                   tr("Select color for %1").arg(sens ? sens->name : QString()));
    if (!chosen.isValid())
        return;
    data->setNeedSave(true);
    curve->setColor(chosen);
    if (type == GRAPH_LINE) {
        designCurve(iSens);
    } else {
        curve->setPen(QPen(chosen, curveWidthAct, Qt::SolidLine));
        setBarColor();
    }
    replot();
    emit colorChanged(iSens, chosen);
}

// Takes over a colour chosen elsewhere. It emits no colorChanged, so graphs that pass colours to
// one another do not echo them endlessly.
void Plot::otherColorChanged(int iSens, const QColor& color)
{
    if (iSens < 0 || iSens >= curves.size())
        return;
    myPlotCurve* curve = curves.at(iSens);
    curve->setColor(color);
    curve->setPen(QPen(color, curveWidthAct, Qt::SolidLine));
    if (type == GRAPH_BAR)
        setBarColor();
    else
        designCurve(iSens);
    replot();
}

void Plot::changeTitle()
{
    bool ok = false;
    const QString text = askTitle(this, title().text(), &ok);
    // An empty text counts as a cancel, so a title cannot be erased this way.
    if (!ok || text.isEmpty())
        return;
    if (data)
        data->setNeedSave(true);
    setTitle(text);
    emit titleChanged(text);
}

void Plot::updateTitle(const QString& text)
{
    setTitle(text);
}

void Plot::otherTitleChanged(const QString& text)
{
    setTitle(text);
}

// Must be paired with restoreTitle: a second call in between would store the busy text as the real
// title.
void Plot::setTempTitle()
{
    realTitle = title().text();
    const QString busy = tr("Zantiscope is busy with data collection, please wait");
    setTitle(busy);
    emit titleChanged(busy);
}

void Plot::restoreTitle()
{
    setTitle(realTitle);
    emit titleChanged(realTitle);
}

void Plot::setAxisTitleAndSize(int axisID, const QString& text, int /*size*/)
{
    setAxisTitle(axisID, text);
    // The title is read back after its text is set, so that just the font changes and the other
    // text attributes survive.
    QwtText t = axisTitle(axisID);
    QFont f = t.font();
    if (isHebrew()) {
        f = QFont("Arial", 16, 75);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    }
    t.setFont(f);
    setAxisTitle(axisID, t);
}

void Plot::doUseDesignValues()
{
    grid->setMajorPen(QPen(majGridColor, majGridW));
    grid->setMinorPen(QPen(minGridColor, minGridW));
    if (backgroundColor.isValid())
        setCanvasBackground(backgroundColor);
    // Comes after the general background because it may replace it with the active graph's colour.
    // Graphs with a negative index keep the general one.
    doActivePlotIndicator();
    replot();
}

void Plot::setDesign()
{
    doUseDesignValues();
}

void Plot::doActivePlotIndicator()
{
    if (index < 0)
        return;
    const QColor c = isActive ? backgroundColorActive : backgroundColor;
    if (c.isValid())
        setCanvasBackground(c);
}

// Meant to be given the same activeIndex on each graph: the one whose index matches turns active,
// the others inactive.
void Plot::setActivePlot(int activeIndex)
{
    isActive = index == activeIndex;
    doUseDesignValues();
}
