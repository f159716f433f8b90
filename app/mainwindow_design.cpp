// The stored design values (colours and grid widths of the window, the graphs and
// the tables) and the window style sheet that follows the chosen background.

#include "mainwindow.h"

#include "multiconnectionsmanager.h"
#include "plot.h"
#include "settingskeys.h"

#include <QSettings>

namespace {

// A stored colour name ("#rrggbb" or a colour keyword); one that does not parse
// takes the key's default rather than drawing in an undefined colour.
QColor designColor(QSettings& settings, const SettingKey& key)
{
    const QColor c(ZantiSettings::readString(settings, key));
    return c.isValid() ? c : QColor(key.scopeDefault.toString());
}

// Grid widths are kept in single precision in the store.
double designWidth(QSettings& settings, const SettingKey& key)
{
    return double(float(ZantiSettings::readDouble(settings, key)));
}

QString rgbText(const QColor& c)
{
    return QString("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

void MainWindow::readGraphBackgrounds()
{
    auto settings = ZantiSettings::openStore();
    Plot::setBackgroundColor(designColor(*settings, ZANTI_DESIGN_GRAPH_BACKGROUND));
    Plot::setActivePlotColor(designColor(*settings, ZANTI_DESIGN_GRAPH_ACTIVEPLOT));
}

void MainWindow::getDesignSettings()
{
    auto settings = ZantiSettings::openStore();
    mainBackColor = designColor(*settings, ZANTI_DESIGN_MAIN_BACKGROUND);
    setMainWindowStyle();

    Plot::setBackgroundColor(designColor(*settings, ZANTI_DESIGN_GRAPH_BACKGROUND));
    Plot::setActivePlotColor(designColor(*settings, ZANTI_DESIGN_GRAPH_ACTIVEPLOT));
    Plot::setMajGridColor(designColor(*settings, ZANTI_DESIGN_GRAPH_MAX_GRID_COLOR));
    Plot::setMinGridColor(designColor(*settings, ZANTI_DESIGN_GRAPH_MIN_GRID_COLOR));
    Plot::setMajGridW(designWidth(*settings, ZANTI_DESIGN_GRAPH_MAX_GRID_WIDTH));
    Plot::setMinGridW(designWidth(*settings, ZANTI_DESIGN_GRAPH_MIN_GRID_WIDTH));
    // Every graph takes the stored look at start-up, the loggers' ones as well, so
    // that the grid shows one design whichever layout is chosen.
    if (graph)
        graph->setDesign();
    for (int i = 0; i < mDrum->nMaxDrums(); ++i) {
        if (Plot* p = mDrum->plotAt(i))
            p->setDesign();
        if (Plot* b = mDrum->barAt(i))
            b->setDesign();
    }
    applyTableDesign();

    setMainWindowStyle();
}

QString MainWindow::styleSheetFor(const QColor& backColor, int dim, bool wide4K)
{
    const QString back = rgbText(backColor);
    const QString high = rgbText(QColor("#dcdcdc"));
    const QString arrow = wide4K ? QStringLiteral("down-arrow-2x.png") : QStringLiteral("down-arrow.png");
    QString style = QString("QMainWindow { background:%1 }").arg(back);
    style += "QToolBar { border: 0px;}";
    style += QString("QToolButton { margin: %1px; }").arg(0);
    style += QString("QToolButton:hover {background-color: %1; border:none}").arg(high);
    style += QString("QToolButton:checked {background-color: %1; border:1px solid %2}").arg(high, high);
    style += "QToolBar::handle {image: none }";
    style += QString("QComboBox { background:%1 }").arg(back);
    style += QString("QComboBox QAbstractItemView { background:%1 }").arg(back);
    style += QString("QAbstractItemView::item:selected { background-color:%1; border:none; }").arg(high);
    style += "QComboBox { border:none }";
    style += "QComboBox::drop-down { border: 0px; padding: 16px}";
    style += QString("QComboBox::down-arrow { image: url(:/icons/resources/%1); }").arg(arrow);
    style += QString("QComboBox::down-arrow { left: -%1px;}").arg(dim / 4);
    style += QString("QToolButton::menu-indicator { image: url(:/icons/resources/%1); }").arg(arrow);
    style += "QToolButton::menu-indicator { subcontrol-origin: padding; subcontrol-position: center right; }";
    return style;
}

void MainWindow::setMainWindowStyle()
{
    // The whole sheet is replaced, so applying it again never piles up old pieces.
    setStyleSheet(styleSheetFor(mainBackColor, iconDim, _is4K));
    fitToolBars();
    show();
}

void MainWindow::useMainDesignValues()
{
    setMainWindowStyle();
}

