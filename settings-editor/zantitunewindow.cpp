/*
 * Loads the settings store into the widgets of one window and writes them back when the dialog is
 * accepted. The constructor fills the form through readSettings, and from then on the widgets hold
 * the edited values until on_buttonBox_accepted opens the store again. Loading and saving share
 * the same lookup helpers, so a widget and its key stay paired in both directions. The language
 * found at loading is kept as well, because saving compares against it. A successful save and a
 * cancel both end the program, while a failed save leaves the window open.
 */
#include "zantitunewindow.h"

#include "firmwarepassword.h"
#include "settingskeys.h"
#include "ui_zantitunewindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QRadioButton>

#include <vector>

namespace {

// The language buttons and the "language" value each one stands for.
struct LanguageButton
{
    QRadioButton* button;
    const char* code;
};

// Codes are compared as exact text when loading and stored unchanged when saving, so a new
// language needs its row here as well as its button. The list is built anew on each call because
// it points at the widgets of the given form.
std::vector<LanguageButton> languageButtons(const Ui::MainWindow* ui)
{
    return {{ui->buttonLanguageDefualt, ZantiSettings::LANGUAGE_SYSTEM},
            {ui->buttonArabic, "ar"},
            {ui->buttonAzeri, "az"},
            {ui->buttonBulgarian, "bg"},
            {ui->buttonChineseSimplified, "zh-cn"},
            {ui->buttonChineseTraditional, "zh-tw"},
            {ui->buttonEnglish, "en"},
            {ui->buttonFrench, "fr"},
            {ui->buttonGreek, "el"},
            {ui->buttonGerman, "de"},
            {ui->buttonHebrew, "he"},
            {ui->buttonItalian, "it"},
            {ui->buttonJapanese, "ja"},
            {ui->buttonLatvian, "lv"},
            {ui->buttonLithuanian, "lt"},
            {ui->buttonPolish, "pl"},
            {ui->buttonPortuguese, "pt-br"},
            {ui->buttonRussian, "ru"},
            {ui->buttonSlovak, "sk"},
            {ui->buttonSpanish, "es-mx"},
            {ui->buttonUkranian, "uk"},
            {ui->buttonVietnamese, "vn"}};
}

// The slot counts from 0 and has to be below ZANTITUNE_SLOTS; it is not checked. Raising that
// constant needs more fields listed here and in nameField, since entries without an initializer
// are null.
QLineEdit* portField(const Ui::MainWindow* ui, int slot)
{
    QLineEdit* const fields[ZANTITUNE_SLOTS] = {ui->logger1LineEdit, ui->logger2LineEdit, ui->logger3LineEdit,
                                                ui->logger4LineEdit, ui->logger5LineEdit, ui->logger6LineEdit};
    return fields[slot];
}

QLineEdit* nameField(const Ui::MainWindow* ui, int slot)
{
    QLineEdit* const fields[ZANTITUNE_SLOTS] = {ui->logger1Name, ui->logger2Name, ui->logger3Name,
                                                ui->logger4Name, ui->logger5Name, ui->logger6Name};
    return fields[slot];
}

// These are positions in the csvSeperator combo box, so they have to follow the order of its
// entries in the form.
constexpr int CSV_SYSTEM = 0;
constexpr int CSV_COMMA = 1;
constexpr int CSV_SEMICOLON = 2;
const char* const COMMA = ",";
const char* const SEMICOLON = ";";

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    // The widgets exist only after this call, so it precedes the two that fill them. It also
    // connects the slots named on_<object>_<signal>, so renaming a widget or such a slot breaks
    // the link.
    ui->setupUi(this);
    readSettings();
    showCelsiusSymbols();
}

MainWindow::~MainWindow()
{
    // This frees just the struct of pointers. The widgets are children of the window and go with
    // it.
    delete ui;
}

void MainWindow::readSettings()
{
    using namespace ZantiSettings;
    auto s = openStore();

    const QString version = readTune(*s, ZANTI_VERSION).toString();
    // Any value other than VERSION_STANDARD shows as the second choice, and Save then stores
    // VERSION_JUNIOR.
    if (version == QLatin1String(VERSION_STANDARD))
        ui->radioVersionTarn->setChecked(true);
    else
        ui->radioVersionP8->setChecked(true);

    // The image picker starts in the program's own folder until one is chosen.
    ui->editImagesFolder->setText(s->value(ZANTI_PATHS_IMAGES.key(), QCoreApplication::applicationDirPath()).toString());
    ui->checkBoxPanel->setChecked(readTune(*s, ZANTI_DASH).toBool());

    // Kept for Save, which resets the example and activity folders when the language differs from
    // this one. A code without a row in the table checks no button here.
    initialLanguage = readTune(*s, ZANTI_LANGUAGE).toString();
    for (const auto& b : languageButtons(ui))
        if (initialLanguage == QLatin1String(b.code))
            b.button->setChecked(true);
    ui->SystemLanguage->setText(systemLanguageText(QLocale::system()));

    // The system flag takes precedence over a stored character. With the flag off, anything but a
    // comma shows as a semicolon.
    if (readTune(*s, ZANTI_CSVSEP_SYSDEF).toBool())
        ui->csvSeperator->setCurrentIndex(CSV_SYSTEM);
    else if (readTune(*s, ZANTI_CSVSEP_SEPCHAR).toString() == QLatin1String(COMMA))
        ui->csvSeperator->setCurrentIndex(CSV_COMMA);
    else
        ui->csvSeperator->setCurrentIndex(CSV_SEMICOLON);

    if (readTune(*s, ZANTI_UNITS_CELSIUS).toBool())
        ui->radioCelsius->setChecked(true);
    else
        ui->radioFahrenheit->setChecked(true);

    const QString maps = readTune(*s, ZANTI_MAPS_SOURCE).toString();
    // An unknown source changes neither button.
    if (maps == QLatin1String(MAPS_OVI))
        ui->OVI->setChecked(true);
    else if (maps == QLatin1String(MAPS_GOOGLE))
        ui->Google->setChecked(true);

    // The password fields stay empty: only hashes are stored, and a typed text
    // replaces the stored hash at Save.
    ui->defualtPathLineEdit->setText(readTune(*s, ZANTI_FIRMWARE_DEFPATH).toString());
    ui->lastConnectionLineEdit->setText(readTune(*s, ZANTI_LAST_BT_PORT).toString());
    // Slots are numbered from 0 in the keys, while the widget names start at 1: slot 0 fills
    // logger1LineEdit.
    for (int slot = 0; slot < ZANTITUNE_SLOTS; ++slot)
        portField(ui, slot)->setText(readTune(*s, ZANTI_BT_LOGGER(slot)).toString());
    for (int slot = 0; slot < ZANTITUNE_SLOTS; ++slot)
        nameField(ui, slot)->setText(readTune(*s, ZANTI_BT_NAME(slot)).toString());

    ui->boxHideGrid->setChecked(readTune(*s, ZANTI_SHOT_HIDEGRID).toBool());
    ui->boxSelfTest->setChecked(readTune(*s, ZANTI_SELFTEST).toBool());
    ui->boxDymoTest->setChecked(readTune(*s, ZANTI_DYMOTEST).toBool());
    ui->lineEditNormalWidth->setText(readTune(*s, ZANTI_SHOT_WIDTH).toString());
    ui->lineEditSelectedWidth->setText(readTune(*s, ZANTI_SHOT_WIDTHACTIVE).toString());
    ui->checkBoxLog->setChecked(readTune(*s, ZANTI_LOGGING).toBool());
    ui->simulationsCheckBox->setChecked(readTune(*s, ZANTI_SIMULATIONS).toBool());
}

void MainWindow::showCelsiusSymbols()
{
    // Both lines must end in the same degree Celsius symbol: the first from UTF-8
    // text, the second from code point 176 (U+00B0), not from a raw byte.
    const QString fromUtf8 = QString::fromUtf8("\xC2\xB0""C");
    const QString fromCode = QString(QChar(0x00B0)) + QLatin1Char('C');
    ui->celsiusText->setText(QStringLiteral("option1: ") + fromUtf8 + QLatin1Char('\n') + QStringLiteral("option2: ")
                             + fromCode);
}

// Returns the code of the first checked button in table order, or the system value when none is
// checked.
QString MainWindow::selectedLanguage() const
{
    for (const auto& b : languageButtons(ui))
        if (b.button->isChecked())
            return QLatin1String(b.code);
    return QLatin1String(ZantiSettings::LANGUAGE_SYSTEM);
}

QString MainWindow::systemLanguageText(const QLocale& locale)
{
    // The C locale names no real language, so it gets a text of its own.
    if (locale.language() == QLocale::C)
        return tr("English (the system locale \"C\" sets no language)");
    // A system locale of de_DE gives "German (de_DE)". Both values go into one arg call, so a
    // percent sign in the first is not taken for a placeholder.
    return tr("%1 (%2)").arg(QLocale::languageToString(locale.language()), locale.name());
}

// Writes the form to the store, syncs, and ends the program if that succeeded. The inner block
// keeps the store in scope just until the result is known.
void MainWindow::on_buttonBox_accepted()
{
    using namespace ZantiSettings;
    {
        auto s = openStore();
        write(*s, ZANTI_VERSION,
              QLatin1String(ui->radioVersionTarn->isChecked() ? VERSION_STANDARD : VERSION_JUNIOR));
        write(*s, ZANTI_PATHS_IMAGES, ui->editImagesFolder->text());
        write(*s, ZANTI_DASH, ui->checkBoxPanel->isChecked());
        write(*s, ZANTI_LANGUAGE, selectedLanguage());

        // A new language has its own example and activity folders.
        if (readTune(*s, ZANTI_LANGUAGE).toString() != initialLanguage) {
            // The language was written above, so the comparison sees the new choice against the
            // one loaded at start. A default folder missing from the store is passed on as an
            // empty text.
            write(*s, ZANTI_PATHS_EXAMPLES, s->value(ZANTI_PATHS_EXAMPLES_DEFAULT.key()).toString());
            write(*s, ZANTI_PATHS_ACTIVITIES, s->value(ZANTI_PATHS_ACTIVITIES_DEFAULT.key()).toString());
        }

        switch (ui->csvSeperator->currentIndex()) {
        case CSV_COMMA:
            write(*s, ZANTI_CSVSEP_SYSDEF, false);
            write(*s, ZANTI_CSVSEP_SEPCHAR, QLatin1String(COMMA));
            break;
        case CSV_SEMICOLON:
            write(*s, ZANTI_CSVSEP_SYSDEF, false);
            write(*s, ZANTI_CSVSEP_SEPCHAR, QLatin1String(SEMICOLON));
            break;
        // Covers the system entry and also index -1, a combo box without a selection. The stored
        // character is left alone, as loading looks at the flag first.
        default:
            write(*s, ZANTI_CSVSEP_SYSDEF, true);
            break;
        }

        write(*s, ZANTI_UNITS_CELSIUS, ui->radioCelsius->isChecked());
        // With neither map button checked nothing is written, so a source the form does not know
        // survives a save.
        if (ui->Google->isChecked())
            write(*s, ZANTI_MAPS_SOURCE, QLatin1String(MAPS_GOOGLE));
        if (ui->OVI->isChecked())
            write(*s, ZANTI_MAPS_SOURCE, QLatin1String(MAPS_OVI));

        // An empty field keeps the stored password (or the system-wide default).
        if (!ui->passwordLineEdit->text().isEmpty())
            write(*s, ZANTI_FIRMWARE_PASSWORD, FirmwarePassword::hash(ui->passwordLineEdit->text()));
        if (!ui->passwordForDebugModeLineEdit->text().isEmpty())
            write(*s, ZANTI_FIRMWARE_PROPASS, FirmwarePassword::hash(ui->passwordForDebugModeLineEdit->text()));
        // Unlike the passwords, these texts are passed on even when empty, so clearing a field
        // clears its setting.
        write(*s, ZANTI_FIRMWARE_DEFPATH, ui->defualtPathLineEdit->text());
        write(*s, ZANTI_LAST_BT_PORT, ui->lastConnectionLineEdit->text());
        for (int slot = 0; slot < ZANTITUNE_SLOTS; ++slot)
            write(*s, ZANTI_BT_LOGGER(slot), portField(ui, slot)->text());
        for (int slot = 0; slot < ZANTITUNE_SLOTS; ++slot)
            write(*s, ZANTI_BT_NAME(slot), nameField(ui, slot)->text());

        write(*s, ZANTI_SHOT_HIDEGRID, ui->boxHideGrid->isChecked());
        write(*s, ZANTI_SELFTEST, ui->boxSelfTest->isChecked());
        write(*s, ZANTI_DYMOTEST, ui->boxDymoTest->isChecked());
        write(*s, ZANTI_SHOT_WIDTH, ui->lineEditNormalWidth->text());
        write(*s, ZANTI_SHOT_WIDTHACTIVE, ui->lineEditSelectedWidth->text());
        write(*s, ZANTI_LOGGING, ui->checkBoxLog->isChecked());
        write(*s, ZANTI_SIMULATIONS, ui->simulationsCheckBox->isChecked());

        // An unsynced write is lost when the process ends.
        s->sync();
        // QSettings may delay its writes, so a failure is certain to show here only after the
        // sync. Keep the check behind it.
        if (s->status() != QSettings::NoError) {
            // Ending now would lose the teacher's changes without a word: the window
            // stays, so Save can be tried again once the file is mended, or Cancel pressed.
            const QString file = storeFilePath().isEmpty() ? s->fileName() : storeFilePath();
            qWarning() << "Could not write the settings to" << file;
            reportSaveFailure(tr("The settings were not saved: %1 cannot be written.").arg(file));
            // The fields keep their contents, so a second Save goes through the same writes again.
            return;
        }
    }
    endProgram();
}

// The message box is modal: the save handler waits here until it is closed.
void MainWindow::reportSaveFailure(const QString& text)
{
    QMessageBox::warning(this, tr("Settings not saved"), text);
}

// Nothing is written here, so edits made since loading are dropped.
void MainWindow::on_buttonBox_rejected()
{
    endProgram();
}

void MainWindow::endProgram()
{
    // This makes the event loop in main return 0. It has no effect before that loop runs, so it
    // cannot be used from the constructor.
    QCoreApplication::exit(0);
}

// The dialog opens at the folder now in the field. Cancelling returns an empty text, which leaves
// the field as it was. The choice reaches the store only with Save.
void MainWindow::chooseFolder(const QString& title, QLineEdit* field)
{
    const QString dir = QFileDialog::getExistingDirectory(
        this, title, field->text(), QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!dir.isEmpty())
        field->setText(dir);
}

void MainWindow::on_buttonImagesFolder_clicked()
{
    chooseFolder(tr("Images folder"), ui->editImagesFolder);
}

void MainWindow::on_buttonFirmwareDefaultPath_clicked()
{
    chooseFolder(tr("Firmware folder"), ui->defualtPathLineEdit);
}
