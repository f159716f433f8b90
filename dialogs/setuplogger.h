#pragma once
// The advanced setup dialog ("Configuration"). It shows two pages: the loggers'
// configuration (sound, GPS, interface language), the program's units and smoothing,
// and the design page (colours and widths of the window, graphs and tables). Its
// form also holds the advanced trigger page, the firmware-update page, the debug page
// and the calibration page; the constructor takes those four out of view, but their
// controls stay alive and bound for as long as the dialog exists.
//
// Firmware page: the window creates the firmware widget for slot 0 and hands it to
// setBootloader(), which adds it to the page's layout `layoutBootLoader`; the dialog
// owns it from then on and bootloader() returns it.
//
// Only the setting the user changed is copied into the slots and sent; nothing is
// sent while a connected logger is recording. Status updates that move a control
// send nothing.

#include <QColor>
#include <QDialog>
#include <QVector>

class ExpData;
class QPushButton;
class QuadrixData;
class QuadrixProtocol;
class Sensor;
class multiConnectionsManager;

namespace Ui {
class setupLogger;
}

class setupLogger : public QDialog
{
    Q_OBJECT

public:
    setupLogger(bool isP8bootloader, QWidget* parent = nullptr);
    ~setupLogger() override;

    void setBL();
    void createAll(multiConnectionsManager* manager);
    void setBootloader(QWidget* widget);
    QWidget* bootloader() const { return boot; }
    void modifyAll();
    void sendConf();

    // The four pages the constructor takes out of view, for the window's tests and
    // for whoever wants to show one on its own.
    QWidget* page(const QString& objectName) const;

    // The model and firmware line under the pages.
    static QString versionText(const QuadrixData* d);

    // A calibration entry: the temperature in tenths of a degree Celsius the logger is
    // sent, or false with the reason in *error. Only a number is taken (a decimal comma
    // too in a language that writes one), and never one the logger would take as the
    // request to return to its factory calibration (below 1 or beyond 16 bits).
    static bool calibrationTenths(const QString& text, bool celsius, int* tenths, QString* error);

    // The colour button style of the design page.
    static QString buttonStyle(const QColor& color);

public slots:
    void updateStatus();
    void calib_result(int reason);
    void test_data_result(QVector<unsigned char> data);
    void test_dymo_show_results();
    void on_Exit_clicked();
    void reject() override;

signals:
    void externalSet(int ext1, int ext2);
    void useTableDesignValues();
    void useGraphDesignValues();
    void useMainDesignValues();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    // Configuration page.
    void on_boxSound_clicked();
    void on_boxGPS_clicked();
    void on_comboLanguage_currentIndexChanged(int index);
    void on_unitsCelsius_clicked(bool checked);
    void on_unitsFahrenheit_clicked(bool checked);
    void on_unitsBaro_mBar_clicked(bool checked);
    void on_unitsBaro_hPa_clicked(bool checked);
    void on_unitsKPA_clicked(bool checked);
    void on_unitsPSI_clicked(bool checked);
    void on_unitsMeters_clicked(bool checked);
    void on_unitsFeet_clicked(bool checked);
    void on_unitsKMH_clicked(bool checked);
    void on_unitsMPH_clicked(bool checked);
    void on_unitsMS_clicked(bool checked);
    void on_smootSpinBox_valueChanged(int value);

    // Advanced page.
    void on_comboTrigSens_currentIndexChanged(int);
    void on_comboTrigType_currentIndexChanged(int);
    void on_comboDynamicSensor_currentIndexChanged(int);
    void on_spinTrigLevel_editingFinished();
    void on_spinTrigSamples_editingFinished();
    void on_spinRangeMin_editingFinished();
    void on_boxDynamicActive_clicked();

    // Debug page.
    void on_button_setTimeDate_clicked();
    void on_button_getStatus_clicked();
    void on_IvrRunButton_clicked();
    void on_IvrStopButton_clicked();
    void on_IvrStatusButton_clicked();
    void on_IvrSnapButton_clicked();
    void on_drawGraphCheckBox_clicked();

    // Calibration page.
    void on_buttonCalibTemp_clicked();
    void on_buttonTempBackDef_clicked();
    void on_buttonGetTestDataq_clicked();
    void on_dymoButton_clicked();

    // Design page.
    void on_appBackButton_clicked();
    void on_titleButton_clicked();
    void on_oddButton_clicked();
    void on_evenButton_clicked();
    void on_majGridButton_clicked();
    void on_minGridButton_clicked();
    void on_backgroundButton_clicked();
    void on_activeButton_clicked();
    void on_majGridWidth_valueChanged(double value);
    void on_minGridWidth_valueChanged(double value);
    void on_titlesSizeSpin_valueChanged(int value);
    void on_valuesSizeSpin_valueChanged(int value);
    void on_saveButton_clicked();
    void on_defaultButton_clicked();

private:
    // Which logger settings a configuration change touches.
    enum ConfField { CONF_SOUND, CONF_GPS, CONF_LANGUAGE, CONF_FAHRENHEIT, CONF_HPA };
    // Which logging-setup values an advanced-page change touches.
    enum SetupField { SETUP_TRIG_SENS, SETUP_TRIG_TYPE, SETUP_TRIG_LEVEL, SETUP_RANGE_SENS, SETUP_RANGE_MIN };

    bool refuseWhenBusy();
    void changeConf(ConfField field);
    void changeSetup(SetupField field);
    void tempUnitsChanged();
    void unitsChanged();
    void modifyDesignDialog();
    void setBackgroundColor(QPushButton* button, const QColor& color);
    // Opens the colour chooser; false when it was cancelled.
    bool chooseColor(QColor* color, const QString& title);

    Ui::setupLogger* ui;
    multiConnectionsManager* mDrum = nullptr;
    QuadrixData* drumData = nullptr;
    QuadrixProtocol* drum = nullptr;
    ExpData* data = nullptr;
    QVector<Sensor*> sensors;
    QWidget* boot = nullptr;
    QWidget* hiddenPages = nullptr;
    bool isReady = false;
    bool needToUpdateAll = false;
    bool isCelsius = true;
    bool unitChanged = false;
    bool exited = false;
};
