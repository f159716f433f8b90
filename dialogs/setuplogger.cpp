/*
 * Runs the full setup dialog: it shows logger 0's configuration and the stored units, and passes
 * changes on to the loggers. createAll fills the menus and modifyAll the values, after which
 * isReady lets the handlers act. A configuration change is copied into every slot in use and sent
 * to the first connected logger, then to all of them on exit. Units are also kept in the program's
 * settings, from which modifyAll reads them back. Changes meant for the loggers are refused while
 * one is recording.
 */
#include "setuplogger.h"
#include "ui_setuplogger.h"

#include "expdata.h"
#include "multiconnectionsmanager.h"
#include "quadrixconst.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "sensor.h"
#include "settingskeys.h"
#include "setupcommon.h"

#include <QCloseEvent>
#include <QDebug>
#include <QMessageBox>
#include <QSignalBlocker>

setupLogger::setupLogger(bool isP8bootloader, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::setupLogger)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Besides building the controls, setupUi connects slots named on_object_signal by their names,
    // which is why no connect calls for them appear here. Renaming a control or its slot breaks
    // the link without a compile error.
    ui->setupUi(this);
    qDebug() << "setupLogger::setupLogger";

    // The pages out of view stay children of the dialog (in a hidden holder), so
    // they and the firmware widget on one of them go with it.
    hiddenPages = new QWidget(this);
    hiddenPages->hide();
    QList<QWidget*> removed {ui->tabDebug, ui->tabBootLoader, ui->tabCalibration, ui->tabAdvanced};
    if (isP8bootloader)
        removed << ui->tabConfig;
    for (QWidget* p : removed) {
        // removeTab takes the page out of the tabs but does not delete it, so it needs the new
        // parent given next.
        ui->tabs->removeTab(ui->tabs->indexOf(p));
        p->setParent(hiddenPages);
    }

    auto settings = ZantiSettings::openStore();
    ui->groupSeltTest->setVisible(ZantiSettings::readBool(*settings, ZANTI_SELFTEST));
    isCelsius = ZantiSettings::readBool(*settings, ZANTI_UNITS_CELSIUS);
    if (!isCelsius) {
        QString text = ui->currentTemperatureLabel->text();
        // The last two characters, the unit letter and the bracket, are replaced: a label ending
        // in "C)" then ends in "F)".
        text.chop(2);
        ui->currentTemperatureLabel->setText(text + QStringLiteral("F)"));
    }
    ui->tabs->setCurrentIndex(0);
    modifyDesignDialog();
}

setupLogger::~setupLogger()
{
    delete ui;
}

// The search goes through all levels of children, so it also finds pages moved to the hidden
// holder. An unknown name gives null.
QWidget* setupLogger::page(const QString& objectName) const
{
    return findChild<QWidget*>(objectName);
}

void setupLogger::setBL()
{
    ui->tabs->setCurrentWidget(ui->tabBootLoader);
}

// Takes ownership: the former widget is deleted and the new one becomes part of the page through
// its layout. Null just removes the former one; the widget already in place must not be passed
// again, as it is deleted first.
void setupLogger::setBootloader(QWidget* widget)
{
    delete boot;
    boot = widget;
    if (boot)
        ui->layoutBootLoader->addWidget(boot);
}

// Meant to run once, since the menus are appended to and not cleared. The manager must be non-null
// and have a logger in slot 0.
void setupLogger::createAll(multiConnectionsManager* manager)
{
    qDebug() << "setupLogger::createAll. ";
    mDrum = manager;
    data = mDrum->dataAt(0);
    drum = mDrum->drumAt(0);
    drumData = mDrum->drumDataAt(0);
    sensors = drumData->getSensors();

    {
        // Adding the first item to an empty menu selects it and emits a change signal, which must
        // not look like a choice by the user.
        const QSignalBlocker b1(ui->comboTrigSens), b2(ui->comboDynamicSensor), b3(ui->comboTrigType);
        for (const Sensor* s : sensors) {
            ui->comboTrigSens->addItem(s->name);
            ui->comboDynamicSensor->addItem(s->name);
        }
        // Only the first three trigger types are offered; modifyAll ignores a stored type beyond
        // them.
        ui->comboTrigType->addItems(drumData->TrigTypeNames.mid(0, 3));
    }
    modifyAll();
    isReady = true;

    if (drumData->drumType == LOGGER_JOST_BASIC) {
        ui->boxGPS->hide();
        ui->boxSound->hide();
    }
}

// Builds the text from the given data alone. The Ivrane model reports hardware and firmware as
// single numbers, the others a main and a small firmware version.
QString setupLogger::versionText(const QuadrixData* d)
{
    QString model;
    switch (d->drumType) {
    case 17: case 18: case 19: model = tr("Quadrix Altiq"); break;
    case 34: case 35: case 36: model = tr("Quadrix Brevo"); break;
    case 51: model = tr("Quadrix Cobrin"); break;
    case 68: model = tr("Quadrix Dessa"); break;
    case 85: case 86: model = tr("Quadrix Embrel"); break;
    case 102: model = tr("Quadrix Fjornel"); break;
    case 119: case 153: model = tr("Quadrix Garvik"); break;
    case 136: case 170: model = tr("Quadrix Harlune"); break;
    case 240: model = tr("Pimbra"); break;
    case 250: model = tr("Ivrane"); break;
    // A type not listed is shown by its number in hexadecimal: 37 reads "Quadrix 0x25".
    default: model = tr("Quadrix 0x%1").arg(int(d->drumType), 0, 16); break;
    }
    if (d->drumType == LOGGER_IVRANE)
        return tr("%1, Hardware %2, firmware %3").arg(model).arg(d->Ivr_HardwareVersion).arg(d->Ivr_SoftwareVersion);
    // A small version of one digit gets a leading zero: 2 and 5 read "2.05", 2 and 12 read "2.12".
    return tr("%1, firmware %2.%3%4")
        .arg(model)
        .arg(d->firmwareVersion)
        .arg(d->firmwareSmallVersion <= 9 ? QStringLiteral("0") : QString())
        .arg(d->firmwareSmallVersion);
}

// Also serves to undo a refused change, as it overwrites the controls with what the data and the
// settings hold.
void setupLogger::modifyAll()
{
    if (!drumData)
        return;
    // Showing the logger's state is not a user's change: no handler runs, nothing is sent.
    const QSignalBlocker b1(ui->comboDynamicSensor), b2(ui->comboTrigSens), b3(ui->comboTrigType),
        b4(ui->spinRangeMin), b5(ui->spinTrigLevel), b6(ui->smootSpinBox), b7(ui->comboLanguage);

    // A value the menu does not hold leaves the menu as it was rather than empty.
    auto select = [](QComboBox* combo, int index) {
        if (index >= 0 && index < combo->count())
            combo->setCurrentIndex(index);
    };
    select(ui->comboDynamicSensor, drumData->rangeSens);
    select(ui->comboTrigSens, drumData->trigSens);
    select(ui->comboTrigType, drumData->trigType);
    ui->spinRangeMin->setValue(drumData->rangeMin);
    ui->spinTrigLevel->setValue(drumData->trigLevel);

    ui->boxSound->setChecked(drumData->confSound);
    ui->boxGPS->setChecked(drumData->confGPSEnabled);
    // The experiment data can be absent; the spin box then keeps its value.
    if (data)
        ui->smootSpinBox->setValue(data->smoothKernel);
    select(ui->comboLanguage, drumData->confLanguage);

    auto settings = ZantiSettings::openStore();
    const bool celsius = ZantiSettings::readBool(*settings, ZANTI_UNITS_CELSIUS);
    (celsius ? ui->unitsCelsius : ui->unitsFahrenheit)->setChecked(true);
    (ZantiSettings::readBool(*settings, ZANTI_UNITS_BARO_HPA) ? ui->unitsBaro_hPa : ui->unitsBaro_mBar)->setChecked(true);
    (ZantiSettings::readBool(*settings, ZANTI_UNITS_AIR_KPA) ? ui->unitsKPA : ui->unitsPSI)->setChecked(true);
    (ZantiSettings::readBool(*settings, ZANTI_UNITS_METER) ? ui->unitsMeters : ui->unitsFeet)->setChecked(true);
    // Speed has three choices in two stored flags: km/h wins if set, then mph, and with neither
    // the unit is m/s.
    if (ZantiSettings::readBool(*settings, ZANTI_UNITS_KMH))
        ui->unitsKMH->setChecked(true);
    else
        (ZantiSettings::readBool(*settings, ZANTI_UNITS_MPH) ? ui->unitsMPH : ui->unitsMS)->setChecked(true);

    ui->rateSpinBox->setValue(drumData->Ivr_rate);
    ui->SampleSpinBox_2->setValue(drumData->Ivr_samples);
    ui->drawGraphCheckBox->setChecked(drumData->Ivr_drawOnline);

    ui->labelVersions->setText(versionText(drumData));
}

// Restores the controls before it warns, so callers must stop when it returns true and must not
// have stored anything yet.
bool setupLogger::refuseWhenBusy()
{
    if (SetupCommon::busyLoggers(mDrum).isEmpty())
        return false;
    qWarning() << "setup refused: a logger is recording";
    modifyAll();
    SetupCommon::showBusyWarning(this);
    return true;
}

// Copies all configuration controls into every slot, whereas changeConf copies a single one.
void setupLogger::sendConf()
{
    if (!isReady)
        return;
    for (int slot = 0; slot < mDrum->nDefDrums(); ++slot) {
        QuadrixData* d = mDrum->drumDataAt(slot);
        d->confSound = ui->boxSound->isChecked();
        d->confFarenheit = ui->unitsFahrenheit->isChecked();
        d->confGPSEnabled = ui->boxGPS->isChecked();
        // Without a selection each slot keeps the language it had.
        if (ui->comboLanguage->currentIndex() >= 0)
            d->confLanguage = ui->comboLanguage->currentIndex();
        d->confHPA = ui->unitsBaro_hPa->isChecked();
    }
    mDrum->sendCommandToFirstLogger(CMD_CONFIGURE_QUADRIX);
    needToUpdateAll = true;
}

// Copies only the field the user changed, so the other settings of each slot survive even where
// they differ from logger 0's.
void setupLogger::changeConf(ConfField field)
{
    if (!isReady || refuseWhenBusy())
        return;
    const int language = ui->comboLanguage->currentIndex();
    // Leaves before any slot is written, so a menu without a selection also sends nothing.
    if (field == CONF_LANGUAGE && language < 0)
        return;
    for (int slot = 0; slot < mDrum->nDefDrums(); ++slot) {
        QuadrixData* d = mDrum->drumDataAt(slot);
        switch (field) {
        case CONF_SOUND: d->confSound = ui->boxSound->isChecked(); break;
        case CONF_GPS: d->confGPSEnabled = ui->boxGPS->isChecked(); break;
        case CONF_LANGUAGE: d->confLanguage = language; break;
        case CONF_FAHRENHEIT: d->confFarenheit = ui->unitsFahrenheit->isChecked(); break;
        case CONF_HPA: d->confHPA = ui->unitsBaro_hPa->isChecked(); break;
        }
    }
    mDrum->sendCommandToFirstLogger(CMD_CONFIGURE_QUADRIX);
    // Makes on_Exit_clicked repeat the configuration to all loggers.
    needToUpdateAll = true;
}

void setupLogger::on_boxSound_clicked()
{
    changeConf(CONF_SOUND);
}

void setupLogger::on_boxGPS_clicked()
{
    changeConf(CONF_GPS);
}

void setupLogger::on_comboLanguage_currentIndexChanged(int)
{
    changeConf(CONF_LANGUAGE);
}

void setupLogger::tempUnitsChanged()
{
    // Asked before the settings are written: modifyAll restores the buttons from those settings,
    // so a unit stored too early would stay selected after the refusal.
    if (isReady && refuseWhenBusy())
        return;
    auto settings = ZantiSettings::openStore();
    ZantiSettings::write(*settings, ZANTI_UNITS_CELSIUS, ui->unitsCelsius->isChecked());
    settings->sync();
    changeConf(CONF_FAHRENHEIT);
}

// Stores all units at once from the state of the buttons, so it does not matter which one was
// clicked. It sends nothing to the loggers.
void setupLogger::unitsChanged()
{
    auto settings = ZantiSettings::openStore();
    ZantiSettings::write(*settings, ZANTI_UNITS_CELSIUS, ui->unitsCelsius->isChecked());
    ZantiSettings::write(*settings, ZANTI_UNITS_AIR_KPA, ui->unitsKPA->isChecked());
    ZantiSettings::write(*settings, ZANTI_UNITS_METER, ui->unitsMeters->isChecked());
    ZantiSettings::write(*settings, ZANTI_UNITS_KMH, ui->unitsKMH->isChecked());
    ZantiSettings::write(*settings, ZANTI_UNITS_MPH, ui->unitsMPH->isChecked());
    ZantiSettings::write(*settings, ZANTI_UNITS_BARO_HPA, ui->unitsBaro_hPa->isChecked());
    settings->sync();
    // Leads to the restart message on exit. tempUnitsChanged does not set it, so a change of
    // temperature unit alone brings no message.
    unitChanged = true;
}

void setupLogger::on_unitsCelsius_clicked(bool checked)
{
    if (checked)
        tempUnitsChanged();
}

void setupLogger::on_unitsFahrenheit_clicked(bool checked)
{
    if (checked)
        tempUnitsChanged();
}

void setupLogger::on_unitsBaro_mBar_clicked(bool checked)
{
    // One handler serves both buttons because the hPa button's state is what gets stored and sent:
    // choosing mBar leaves it unchecked, which gives false.
    on_unitsBaro_hPa_clicked(checked);
}

void setupLogger::on_unitsBaro_hPa_clicked(bool checked)
{
    // The refusal comes before unitsChanged, so neither the settings nor the restart message is
    // touched by a refused change.
    if (!checked || (isReady && refuseWhenBusy()))
        return;
    unitsChanged();
    changeConf(CONF_HPA);
}

// The handlers for air pressure, distance and speed all end here. These units concern only the
// program, so they can be changed while a logger is recording.
void setupLogger::on_unitsKPA_clicked(bool checked)
{
    if (checked)
        unitsChanged();
}

void setupLogger::on_unitsPSI_clicked(bool checked)
{
    on_unitsKPA_clicked(checked);
}

void setupLogger::on_unitsMeters_clicked(bool checked)
{
    on_unitsKPA_clicked(checked);
}

void setupLogger::on_unitsFeet_clicked(bool checked)
{
    on_unitsKPA_clicked(checked);
}

void setupLogger::on_unitsKMH_clicked(bool checked)
{
    on_unitsKPA_clicked(checked);
}

void setupLogger::on_unitsMPH_clicked(bool checked)
{
    on_unitsKPA_clicked(checked);
}

void setupLogger::on_unitsMS_clicked(bool checked)
{
    on_unitsKPA_clicked(checked);
}

// The smoothing kernel is the program's own: it changes every slot's experiment and
// nothing in the loggers.
void setupLogger::on_smootSpinBox_valueChanged(int value)
{
    qDebug() << "setupLogger::somethingChanged()";
    if (!isReady)
        return;
    // A slot without experiment data is passed over.
    for (int slot = 0; slot < mDrum->nDefDrums(); ++slot)
        if (ExpData* d = mDrum->dataAt(slot))
            d->smoothKernel = value;
}

void setupLogger::updateStatus()
{
    qDebug() << "SETUPLOGGER: update received";
    modifyAll();
}

// Every way of closing ends here, and exited lets only the first call through, so the loggers are
// sent the configuration once and the message appears once.
void setupLogger::on_Exit_clicked()
{
    if (exited)
        return;
    exited = true;
    if (needToUpdateAll)
        mDrum->sendCmdToAll(CMD_CONFIGURE_QUADRIX);
    if (unitChanged)
        QMessageBox::information(nullptr, tr("Change of units"),
                                 tr("Please restart Zantiscope for the change to take effect."), QMessageBox::Ok);
    // A change of units alone also counts as accepted, although nothing was sent to a logger.
    done(needToUpdateAll || unitChanged ? QDialog::Accepted : QDialog::Rejected);
}

void setupLogger::reject()
{
    on_Exit_clicked();
}

void setupLogger::closeEvent(QCloseEvent* event)
{
    on_Exit_clicked();
    event->accept();
}
