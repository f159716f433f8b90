// The design page: colours and widths of the window, the graphs and the tables, and
// the text sizes of the basic setup dialog. A change applies at once through the
// dialog's signals; "Save design" stores the values for the next start.

#include "setuplogger.h"
#include "ui_setuplogger.h"

#include "designvalues.h"
#include "loggerbasicsetup.h"
#include "plot.h"
#include "settingskeys.h"

#include <QColorDialog>
#include <QDebug>
#include <QMessageBox>
#include <QSignalBlocker>

#include <charconv>

namespace {

// The window reads grid widths back in single precision, so a width it loaded as 0.8
// is held as 0.800000011920929. Stored as the shortest decimal of its single-precision
// value, a width is written as it was set.
double widthAsSet(double width)
{
    // The array holds the longest text to_chars can produce for a float, about 15 characters, with
    // room to spare. No terminating zero is written, so written.ptr is the only mark of where the
    // text ends.
    char text[32];
    // The cast to float matters: to_chars then looks for the fewest digits that identify the
    // single-precision value. 0.800000011920929 becomes the text "0.8", which from_chars reads
    // back as the double 0.8; without the cast the long form would survive. Neither function looks
    // at the locale, so the decimal sign is a point on both sides.
    const auto written = std::to_chars(text, text + sizeof text, float(width));
    double shortest = width;
    // If either conversion reports an error the width is returned as it came in, so the caller
    // still has a usable number to store.
    if (written.ec != std::errc() || std::from_chars(text, written.ptr, shortest).ec != std::errc())
        return width;
    return shortest;
}

} // namespace

// Only red, green and blue go into the text, so an alpha value is dropped: QColor(255, 128, 0)
// gives "background-color: rgb(255,128,0)".
QString setupLogger::buttonStyle(const QColor& color)
{
    return QStringLiteral("background-color: rgb(%1,%2,%3)").arg(color.red()).arg(color.green()).arg(color.blue());
}

// setStyleSheet() replaces the button's whole sheet, so the background is the only rule of its own
// left on the button afterwards.
void setupLogger::setBackgroundColor(QPushButton* button, const QColor& color)
{
    button->setStyleSheet(buttonStyle(color));
}

// Fills the page from the live values in Plot, DesignValues and loggerBasicSetup, not from the
// stored settings. Changes that are not saved yet are therefore shown as well.
void setupLogger::modifyDesignDialog()
{
    // setValue() on these four boxes would otherwise run their valueChanged slots, which write the
    // value back and, for the widths, emit useGraphDesignValues() while the page is half filled.
    // The blockers end with the function. The colour buttons need none, because a new style sheet
    // does not click them.
    const QSignalBlocker b1(ui->majGridWidth), b2(ui->minGridWidth), b3(ui->titlesSizeSpin), b4(ui->valuesSizeSpin);
    setBackgroundColor(ui->appBackButton, DesignValues::appBackColor());
    setBackgroundColor(ui->majGridButton, Plot::getMajGridColor());
    setBackgroundColor(ui->minGridButton, Plot::getMinGridColor());
    setBackgroundColor(ui->backgroundButton, Plot::getBackgroundColor());
    setBackgroundColor(ui->activeButton, Plot::getActivePlotColor());
    ui->majGridWidth->setValue(Plot::getMajGridW());
    ui->minGridWidth->setValue(Plot::getMinGridW());
    setBackgroundColor(ui->titleButton, DesignValues::tableTitleColor());
    setBackgroundColor(ui->oddButton, DesignValues::tableOddColor());
    setBackgroundColor(ui->evenButton, DesignValues::tableEvenColor());
    ui->titlesSizeSpin->setValue(loggerBasicSetup::getTitlesSize());
    ui->valuesSizeSpin->setValue(loggerBasicSetup::getTextSize());
}

// *color is both input and output: it is the colour the chooser starts with, and it is overwritten
// only when the user accepts one. After false the caller's value is unchanged.
bool setupLogger::chooseColor(QColor* color, const QString& title)
{
    const QColor chosen = QColorDialog::getColor(*color, this, title);
    // QColorDialog::getColor() returns an invalid colour when the user cancels.
    if (!chosen.isValid())
        return false;
    *color = chosen;
    return true;
}

// The colour slots share one pattern: start from the live colour, store the choice, repaint the
// button, then emit. The signal carries no colour, so the value must be stored before the emit for
// a receiver to find it in DesignValues or Plot.
void setupLogger::on_appBackButton_clicked()
{
    QColor c = DesignValues::appBackColor();
    if (!chooseColor(&c, tr("Select color for app background")))
        return;
    DesignValues::setAppBackColor(c);
    setBackgroundColor(ui->appBackButton, c);
    emit useMainDesignValues();
}

// Title, odd and even colours share useTableDesignValues(), so a receiver cannot tell which of the
// three has changed.
void setupLogger::on_titleButton_clicked()
{
    QColor c = DesignValues::tableTitleColor();
    if (!chooseColor(&c, tr("Select color for title")))
        return;
    DesignValues::setTableTitleColor(c);
    setBackgroundColor(ui->titleButton, c);
    emit useTableDesignValues();
}

void setupLogger::on_oddButton_clicked()
{
    QColor c = DesignValues::tableOddColor();
    if (!chooseColor(&c, tr("Select color for odd columns")))
        return;
    DesignValues::setTableOddColor(c);
    setBackgroundColor(ui->oddButton, c);
    emit useTableDesignValues();
}

void setupLogger::on_evenButton_clicked()
{
    QColor c = DesignValues::tableEvenColor();
    if (!chooseColor(&c, tr("Select color for even columns")))
        return;
    DesignValues::setTableEvenColor(c);
    setBackgroundColor(ui->evenButton, c);
    emit useTableDesignValues();
}

// The graph colours are held by static functions of Plot, so a choice is not tied to a single
// graph. They share useGraphDesignValues() with the two grid widths.
void setupLogger::on_majGridButton_clicked()
{
    QColor c = Plot::getMajGridColor();
    if (!chooseColor(&c, tr("Select color for major grid line")))
        return;
    Plot::setMajGridColor(c);
    setBackgroundColor(ui->majGridButton, c);
    emit useGraphDesignValues();
}

void setupLogger::on_minGridButton_clicked()
{
    QColor c = Plot::getMinGridColor();
    if (!chooseColor(&c, tr("Select color for minor grid line")))
        return;
    Plot::setMinGridColor(c);
    setBackgroundColor(ui->minGridButton, c);
    emit useGraphDesignValues();
}

void setupLogger::on_backgroundButton_clicked()
{
    QColor c = Plot::getBackgroundColor();
    if (!chooseColor(&c, tr("Select color for graph background")))
        return;
    Plot::setBackgroundColor(c);
    setBackgroundColor(ui->backgroundButton, c);
    emit useGraphDesignValues();
}

void setupLogger::on_activeButton_clicked()
{
    QColor c = Plot::getActivePlotColor();
    if (!chooseColor(&c, tr("Select color for active graph background")))
        return;
    Plot::setActivePlotColor(c);
    setBackgroundColor(ui->activeButton, c);
    emit useGraphDesignValues();
}

// Runs for a value set by code as well as for one set by the user, which is why
// modifyDesignDialog() blocks the box while it loads it.
void setupLogger::on_majGridWidth_valueChanged(double value)
{
    Plot::setMajGridW(value);
    emit useGraphDesignValues();
}

void setupLogger::on_minGridWidth_valueChanged(double value)
{
    Plot::setMinGridW(value);
    emit useGraphDesignValues();
}

// The two text sizes are only handed to loggerBasicSetup; unlike the widths, they emit no signal.
void setupLogger::on_titlesSizeSpin_valueChanged(int value)
{
    loggerBasicSetup::setTitlesSize(value);
}

void setupLogger::on_valuesSizeSpin_valueChanged(int value)
{
    loggerBasicSetup::setTextSize(value);
}

// Saves the live values and not the contents of the controls; the slots above keep the two in
// step. The text sizes are not among the keys written here.
void setupLogger::on_saveButton_clicked()
{
    auto settings = ZantiSettings::openStore();
    // HexRgb gives "#rrggbb" without alpha, for example "#ff8000" for (255, 128, 0), a form that
    // the QColor string constructor reads back.
    auto name = [](const QColor& c) { return c.name(QColor::HexRgb); };
    ZantiSettings::write(*settings, ZANTI_DESIGN_MAIN_BACKGROUND, name(DesignValues::appBackColor()));
    ZantiSettings::write(*settings, ZANTI_DESIGN_GRAPH_BACKGROUND, name(Plot::getBackgroundColor()));
    ZantiSettings::write(*settings, ZANTI_DESIGN_GRAPH_ACTIVEPLOT, name(Plot::getActivePlotColor()));
    ZantiSettings::write(*settings, ZANTI_DESIGN_GRAPH_MAX_GRID_COLOR, name(Plot::getMajGridColor()));
    // The width comes back from Plot in single precision, so it goes through widthAsSet() to be
    // stored as 0.8 and not as 0.800000011920929.
    ZantiSettings::write(*settings, ZANTI_DESIGN_GRAPH_MAX_GRID_WIDTH, widthAsSet(Plot::getMajGridW()));
    ZantiSettings::write(*settings, ZANTI_DESIGN_GRAPH_MIN_GRID_COLOR, name(Plot::getMinGridColor()));
    ZantiSettings::write(*settings, ZANTI_DESIGN_GRAPH_MIN_GRID_WIDTH, widthAsSet(Plot::getMinGridW()));
    ZantiSettings::write(*settings, ZANTI_DESIGN_TABLE_TITLE_COLOR, name(DesignValues::tableTitleColor()));
    ZantiSettings::write(*settings, ZANTI_DESIGN_TABLE_ODD_COLOR, name(DesignValues::tableOddColor()));
    ZantiSettings::write(*settings, ZANTI_DESIGN_TABLE_EVEN_COLOR, name(DesignValues::tableEvenColor()));
    // QSettings may hold writes back. sync() forces them out now, so that the status read next
    // covers this save and a file that cannot be written is reported while the user is still here.
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        // The message names the store's own path when there is one, and otherwise the file
        // QSettings has picked.
        const QString file =
            ZantiSettings::storeFilePath().isEmpty() ? settings->fileName() : ZantiSettings::storeFilePath();
        qWarning() << "Could not write the design to" << file;
        QMessageBox::warning(this, tr("Design not saved"),
                             tr("The design was not saved: %1 cannot be written.").arg(file));
    }
}

// Back to the values an empty store gives (not saved until "Save design").
void setupLogger::on_defaultButton_clicked()
{
    // Defaults come from the key definitions, so this button and the settings keys cannot drift
    // apart. The default has to be a colour name QColor can parse, or the result is an invalid
    // colour.
    auto color = [](const SettingKey& k) { return QColor(k.scopeDefault.toString()); };
    DesignValues::setAppBackColor(color(ZANTI_DESIGN_MAIN_BACKGROUND));
    Plot::setBackgroundColor(color(ZANTI_DESIGN_GRAPH_BACKGROUND));
    Plot::setActivePlotColor(color(ZANTI_DESIGN_GRAPH_ACTIVEPLOT));
    Plot::setMajGridColor(color(ZANTI_DESIGN_GRAPH_MAX_GRID_COLOR));
    Plot::setMinGridColor(color(ZANTI_DESIGN_GRAPH_MIN_GRID_COLOR));
    Plot::setMajGridW(ZANTI_DESIGN_GRAPH_MAX_GRID_WIDTH.scopeDefault.toDouble());
    Plot::setMinGridW(ZANTI_DESIGN_GRAPH_MIN_GRID_WIDTH.scopeDefault.toDouble());
    DesignValues::setTableTitleColor(color(ZANTI_DESIGN_TABLE_TITLE_COLOR));
    DesignValues::setTableOddColor(color(ZANTI_DESIGN_TABLE_ODD_COLOR));
    DesignValues::setTableEvenColor(color(ZANTI_DESIGN_TABLE_EVEN_COLOR));
    // The text sizes have no settings key here, so their defaults are written out as numbers.
    loggerBasicSetup::setTitlesSize(12);
    loggerBasicSetup::setTextSize(9);
    // Must follow the setters, because it reads the live values back into the controls. Its
    // blockers keep the width slots silent, so the three signals below are what tells the rest of
    // the program.
    modifyDesignDialog();
    emit useMainDesignValues();
    emit useGraphDesignValues();
    emit useTableDesignValues();
}
