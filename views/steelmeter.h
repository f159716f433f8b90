#pragma once
// The meter panel: up to six meters of one logger's sensors, drawn by our page
// "html/steel/MeterArray.html" (or "MeterArrayComma.html" in languages with a decimal
// comma) among the program's pages (HtmlPages::locate). The panel tells the page which meters to draw
// and which values to show, and hears a tap on a meter through the page's title; a tap
// opens the meter chooser, whose choice reconfigures that meter. What the panel is told
// before the page has loaded waits for the page.

#include <QWebEngineView>

#include <array>
#include <functional>

class QuadrixData;
class Sensor;
class meterSelect;
class QWebEnginePage;

#define METER_ANALOG 0
#define METER_GAUGE 1
#define METER_THERMO 2
#define METER_BAR 3
#define METER_COLOR_RED 4
#define METER_COLOR_BLUE 5
#define METER_DIGITAL 6

class SteelMeter : public QWebEngineView
{
    Q_OBJECT

public:
    static constexpr int MAX_METERS = 6;
    static constexpr int MAX_TYPES = 7;

    // `page` replaces the view's own page (tests watch its console); the view takes it over.
    explicit SteelMeter(QuadrixData* drumData, QWidget* parent = nullptr, QWebEnginePage* page = nullptr);

    // The page file for the chosen language, relative to the folder of the pages.
    static QString pageFile();
    // The page's name of a meter type number; "radial" for a number out of range.
    static QString typeName(int type);
    // The six default sensor IDs and meter types of a logger type.
    static std::array<int, MAX_METERS> defaultSensors(int drumType);
    static std::array<int, MAX_METERS> defaultTypes(int drumType);

    void setInitialSettingForDrumType(int drumType);
    void setNewValues();
    void setMeterCount(int n);

    int getLastN() const { return lastN; }
    int getMeterType(int i) const { return meterType.at(size_t(i)); }
    int getSensID(int i) const { return sensID.at(size_t(i)); }

    // How a chooser is run (tests replace it); returns the dialog's result.
    static void setChooserRunner(std::function<int(meterSelect*)> runner);

public slots:
    void htmlLoaded(bool ok);
    void set1Meter() { setMeterCount(1); }
    void set2Meter() { setMeterCount(2); }
    void set4Meter() { setMeterCount(4); }
    void set6Meter() { setMeterCount(6); }
    void setColumn(bool tf);
    void doResize();
    void htmlMessage(const QString& msg);
    void changeSensor(int oldID, int newID);

signals:
    // Every statement as it is handed to the page (for the log and for tests).
    void scriptSent(const QString& statement);

private:
    // Hands a statement to the page; before the page has loaded it is held, and the held
    // statements follow the initial settings once it has.
    void run(const QString& statement);
    void pageStarted();
    // "type","name","unit",precision,min,max,demo of a sensor or one of its sub-channels;
    // min and max replaced when `range` is given.
    static QString meterFields(const QString& type, const Sensor* s, int sub, const double* range = nullptr);
    // Sub-channel `sub`'s last value in the unit shown, cut to the decimals the meter
    // shows (the rule of the tables and graph texts) and written with all of them.
    static QString meterValue(const Sensor* s, int sub);

    QStringList meterTypesNames;
    std::array<int, MAX_METERS> meterType{};
    std::array<int, MAX_METERS> sensID{};
    int lastN = MAX_METERS;
    QuadrixData* drumData;
    bool pageLoaded = false;
    QStringList held;
};
