// The pages of the advanced setup dialog that are built but not shown: trigger and
// dynamic range, debug commands and calibration.

#include "setuplogger.h"
#include "ui_setuplogger.h"

#include "common.h"
#include "multiconnectionsmanager.h"
#include "quadrixconst.h"
#include "quadrixdata.h"
#include "quadrixprotocol.h"
#include "sensor.h"
#include "setupcommon.h"

#include <QDebug>

#include <cmath>

namespace {

// Goes into rangeSens when the dynamic range is switched off. Other values of that field are menu
// positions counted from 0, so the menu must stay shorter than this number.
constexpr int RANGE_OFF = 255;

// The factor is applied to a double from left to right, so 5 / 9 is never an integer division:
// 98.6 gives 66.6 * 5 / 9 = 37.
double F2C(double f)
{
    return (f - 32) * 5 / 9;
}

// Inverse of F2C(), also computed in double: 40 gives 360 / 5 + 32 = 104.
double C2F(double c)
{
    return c * 9 / 5 + 32;
}

// The calibration command carries tenths of a degree Celsius as a signed 16-bit number.
constexpr int CALIBRATION_MAX_TENTHS = 32767;

} // namespace

// ---- Advanced page ----

void setupLogger::changeSetup(SetupField field)
{
    qDebug() << "setupLogger::somethingChanged()";
    // Until isReady is set, index changes made while the menus are being filled send nothing. It
    // is tested first, so refuseWhenBusy() is not even asked in that phase.
    if (!isReady || refuseWhenBusy())
        return;
    // currentIndex() is -1 for a menu without a selection. The check below looks only at the menu
    // that belongs to the changed field, so an empty menu elsewhere does not hold up the change.
    const int trigSens = ui->comboTrigSens->currentIndex();
    const int trigType = ui->comboTrigType->currentIndex();
    const int rangeSens = ui->comboDynamicSensor->currentIndex();
    // A menu without a selection changes nothing.
    if ((field == SETUP_TRIG_SENS && trigSens < 0) || (field == SETUP_TRIG_TYPE && trigType < 0)
        || (field == SETUP_RANGE_SENS && ui->boxDynamicActive->isChecked() && rangeSens < 0))
        return;
    // Only the changed field is copied into each slot. Copying the whole page would overwrite
    // settings in which the loggers differ from each other.
    for (int slot = 0; slot < mDrum->nDefDrums(); ++slot) {
        QuadrixData* d = mDrum->drumDataAt(slot);
        switch (field) {
        case SETUP_TRIG_SENS: d->trigSens = short(trigSens); break;
        case SETUP_TRIG_TYPE: d->trigType = short(trigType); break;
        // trunc() cuts toward zero before the value is narrowed to short: 12.7 becomes 12 and -3.9
        // becomes -3.
        case SETUP_TRIG_LEVEL: d->trigLevel = short(std::trunc(ui->spinTrigLevel->value())); break;
        case SETUP_RANGE_MIN: d->rangeMin = short(std::trunc(ui->spinRangeMin->value())); break;
        case SETUP_RANGE_SENS:
            d->rangeSens = short(ui->boxDynamicActive->isChecked() ? rangeSens : RANGE_OFF);
            break;
        }
    }
    // Sent once, after the loop, so that every slot already holds the new value when the command
    // goes out.
    mDrum->sendCmdToAll(CMD_QUADRIX_LOGGING_SETUP);
}

void setupLogger::on_comboTrigSens_currentIndexChanged(int)
{
    changeSetup(SETUP_TRIG_SENS);
}

void setupLogger::on_comboTrigType_currentIndexChanged(int)
{
    changeSetup(SETUP_TRIG_TYPE);
}

void setupLogger::on_comboDynamicSensor_currentIndexChanged(int)
{
    changeSetup(SETUP_RANGE_SENS);
}

// editingFinished also comes when the box merely loses focus. Comparing the truncated value with
// the stored one keeps that from sending the setup again: with 20 stored, 20.4 in the box sends
// nothing. Before drumData is set there is nothing to compare with, and nothing is sent.
void setupLogger::on_spinTrigLevel_editingFinished()
{
    if (drumData && short(std::trunc(ui->spinTrigLevel->value())) != drumData->trigLevel)
        changeSetup(SETUP_TRIG_LEVEL);
}

// The pretrigger count is not part of the logging setup: nothing to send.
void setupLogger::on_spinTrigSamples_editingFinished() {}

void setupLogger::on_spinRangeMin_editingFinished()
{
    if (drumData && short(std::trunc(ui->spinRangeMin->value())) != drumData->rangeMin)
        changeSetup(SETUP_RANGE_MIN);
}

// Uses the same field as the sensor menu. Ticking the box sends the sensor selected there, or
// nothing if none is selected; clearing it sends RANGE_OFF whatever the menu shows.
void setupLogger::on_boxDynamicActive_clicked()
{
    changeSetup(SETUP_RANGE_SENS);
}

// ---- Debug page ----

void setupLogger::on_button_setTimeDate_clicked()
{
    // The commands of the debug and calibration pages go to the one logger behind drum, unlike
    // changeSetup(), which addresses all slots. They need drum to be set.
    drum->sendCommand(CMD_SET_DATE_AND_TIME);
}

void setupLogger::on_button_getStatus_clicked()
{
    drum->sendCommand(CMD_GET_QUADRIX_STATUS);
}

void setupLogger::on_IvrRunButton_clicked()
{
    // Rate and sample count must be in drumData before the start command, because the call itself
    // passes only the command.
    drumData->Ivr_rate = short(ui->rateSpinBox->value());
    drumData->Ivr_samples = short(ui->SampleSpinBox_2->value());
    drum->sendIvrCommand(CMD_IVR_START);
}

void setupLogger::on_IvrStopButton_clicked()
{
    drum->sendIvrCommand(CMD_IVR_STOP);
}

void setupLogger::on_IvrStatusButton_clicked()
{
    drum->sendIvrCommand(CMD_IVR_GET_STATUS);
}

void setupLogger::on_IvrSnapButton_clicked()
{
    drum->sendIvrCommand(CMD_IVR_GET_ALL_SENS_VALUES);
}

void setupLogger::on_drawGraphCheckBox_clicked()
{
    // Changes a flag in the logger's data on the program side; no command is sent.
    drumData->Ivr_drawOnline = ui->drawGraphCheckBox->isChecked();
}

// ---- Calibration page ----

bool setupLogger::calibrationTenths(const QString& text, bool celsius, int* tenths, QString* error)
{
    double value = 0;
    // On a refusal *error is filled and *tenths keeps its old value; on success it is the other
    // way round. The caller must test the result before using either.
    if (!SetupCommon::readNumber(text, &value)) {
        *error = tr("\"%1\" is not a temperature. Type the current temperature as a number.").arg(text.trimmed());
        return false;
    }
    // Converted before the limits are tested, so both units are held to the same range in tenths
    // of a degree Celsius.
    if (!celsius)
        value = F2C(value);
    // Adding 0.5 and cutting rounds to the nearest tenth: 36.64 gives 366.9 and then 366, and 98.6
    // °F gives 37 °C and then 370. The result stays a double until the limits are checked, so a
    // huge entry is refused before it could overflow an int.
    const double t = std::trunc(value * 10 + 0.5);
    // The logger reads 0, anything below it and anything past a signed 16-bit number as
    // "back to factory calibration".
    if (t < 1) {
        *error = tr("A calibration temperature must lie above %1. To return to the factory calibration use "
                    "\"Back to default\".")
                     .arg(celsius ? tr("0 \u00b0C") : tr("32 \u00b0F"));
        // Rounding decides at the lower edge: 0.04 °C gives 0.9, cut to 0, and is refused, while
        // 0.05 °C gives 1 and passes.
        return false;
    }
    if (t > CALIBRATION_MAX_TENTHS) {
        // The limit is 3276.7 °C, or about 5930.1 °F, shown in the unit the user typed in.
        const double highest = CALIBRATION_MAX_TENTHS / 10.0;
        *error = tr("%1 is too high: the logger takes calibration temperatures up to %2.")
                     .arg(text.trimmed(), celsius ? tr("%1 \u00b0C").arg(Common::myToString(highest, 'f', 1))
                                                  : tr("%1 \u00b0F").arg(Common::myToString(C2F(highest), 'f', 1)));
        return false;
    }
    *tenths = int(t);
    return true;
}

void setupLogger::on_buttonCalibTemp_clicked()
{
    int tenths = 0;
    QString error;
    if (!calibrationTenths(ui->currentTemperatureLineEdit->text(), isCelsius, &tenths, &error)) {
        // A refusal goes to the log and to the page, and nothing is sent to the logger.
        qWarning().noquote() << "calibration refused:" << error;
        ui->calibrationResultText->setText(error);
        return;
    }
    qDebug("iVal=%d", tenths);
    // An earlier refusal no longer applies; the logger's answer fills the text again.
    ui->calibrationResultText->clear();
    // tenths lies between 1 and 32767 here, so the cast to ushort changes nothing and the sign bit
    // stays clear.
    drum->sendCommand(CMD_CALIBRATE_TEMP, ushort(tenths));
}

void setupLogger::on_buttonTempBackDef_clicked()
{
    // ushort(-1) is 65535, which reads as -1 in a signed 16-bit number. That is one of the values
    // below 1 that calibrationTenths() refuses, so a typed temperature cannot produce it.
    drum->sendCommand(CMD_CALIBRATE_TEMP, ushort(-1));
}

void setupLogger::on_buttonGetTestDataq_clicked()
{
    drum->sendCommand(CMD_GET_TEST_DATA);
}

void setupLogger::on_dymoButton_clicked()
{
    drum->sendIvrCommand(CMD_IVR_CALIBRATE_AND_TEST);
}

// Turns the logger's answer into text for the page. An unknown reason returns early and leaves the
// text that is already there.
void setupLogger::calib_result(int reason)
{
    QString text;
    switch (reason) {
    case CALIBRATION_OK: text = tr("Calibration successful"); break;
    case CALIBRATION_ALLREADY: text = tr("Calibration aborted\nTemperature sensor already calibrated"); break;
    case CALIBRATION_FAR: text = tr("Calibration aborted\nCalibration value too far from current readings"); break;
    // Both texts name the same range: 0 to 40 °C is 32 to 104 °F.
    case CALIBRATION_RANGE:
        text = isCelsius ? tr("Calibration aborted\nCalibration can be done only between 0\u00b0C and 40\u00b0C")
                         : tr("Calibration aborted\nCalibration can be done only between 32\u00b0F and 104\u00b0F");
        break;
    case CALIBRATION_MODE: text = tr("Calibration aborted\nQuadrix is not idle"); break;
    default: return;
    }
    ui->calibrationResultText->setText(text);
}

// Only the first byte is read, one bit for each test and a set bit for a pass. 0x1D is binary
// 11101, so GPS (bit 1) fails and the other four pass.
void setupLogger::test_data_result(QVector<unsigned char> data)
{
    if (data.isEmpty())
        return;
    // The position in this list is the bit number, so reordering the names would put results on
    // the wrong lines.
    const QStringList names {tr("RAM"), tr("GPS"), tr("amb. temp"), tr("ext. temp"), tr("sound")};
    QString text;
    for (int bit = 0; bit < names.size(); ++bit)
        text += QStringLiteral("%1\t%2\n").arg(names.at(bit), (data.at(0) >> bit) & 1 ? tr("PASS") : tr("FAIL"));
    ui->testResult->setText(text);
}

void setupLogger::test_dymo_show_results()
{
    if (!drumData)
        return;
    // The sensors are taken by position: 0 is F50, 1 is F5, and 2 to 4 are the three acceleration
    // axes. That is why a list with fewer than five entries is turned away below.
    const QVector<Sensor*> s = drumData->getSensors();
    // Forces and accelerations exist only on the force-and-acceleration logger.
    if (!(drumData->isIvr() || drumData->drumType == LOGGER_IVRANE) || s.size() < 5)
        return;
    QString text = QStringLiteral("F50=%1 off=%2 gain=%3\n")
                       .arg(s.at(0)->getLastValue(0, true), 0, 'f', 2)
                       .arg(s.at(0)->forceOffset)
                       .arg(double(s.at(0)->forceGain), 0, 'f', 2);
    text += QStringLiteral("F5=%1 ").arg(s.at(1)->getLastValue(0, true), 0, 'g', 6);
    text += QStringLiteral("off=%1 ").arg(s.at(1)->forceOffset);
    text += QStringLiteral("gain=%1\n").arg(double(s.at(1)->forceGain), 0, 'g', 6);
    text += QStringLiteral("AccX = %1\n").arg(s.at(2)->getLastValue(0, true), 0, 'f', 2);
    text += QStringLiteral("AccY = %1\n").arg(s.at(3)->getLastValue(0, true), 0, 'f', 2);
    text += QStringLiteral("AccZ = %1\n").arg(s.at(4)->getLastValue(0, true), 0, 'f', 2);
    // Shares the label with the calibration answers, so the two replace each other.
    ui->calibrationResultText->setText(text);
    qDebug().noquote() << text;
    qDebug().noquote() << QStringLiteral("offsets: %1 %2").arg(s.at(0)->forceOffset).arg(s.at(1)->forceOffset);
    qDebug().noquote() << QStringLiteral("gains: %1 %2")
                              .arg(double(s.at(0)->forceGain), 0, 'f', 2)
                              .arg(double(s.at(1)->forceGain), 0, 'f', 2);
}
