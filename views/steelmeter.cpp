/*
 * Drives a web page that draws six sensor meters, by sending it JavaScript statements and
 * listening to its title. sensID and meterType hold what the meters show; the setup and the
 * chooser write both, and setNewValues uses sensID to ask drumData for fresh values. Statements go
 * through run, which queues them until htmlLoaded sends the logger's settings and replays the
 * queue. In the other direction a title change reaches htmlMessage, which opens the chooser and
 * turns its answer into a statement. meterFields and meterValue turn a sensor into script text and
 * accept a null one.
 */
#include "steelmeter.h"

#include "common.h"
#include "htmlpages.h"
#include "meterselect.h"
#include "quadrixconst.h"
#include "quadrixdata.h"
#include "quadrixtypes.h"
#include "scriptliteral.h"
#include "sensor.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <utility>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEnginePage>

namespace {

// One runner shared by all panels, created on first use. While it is empty, htmlMessage runs the
// dialog with exec.
std::function<int(meterSelect*)>& chooserRunner()
{
    static std::function<int(meterSelect*)> runner;
    return runner;
}

const char* const TAP_WORD = "meterTapped";

} // namespace

SteelMeter::SteelMeter(QuadrixData* drumData, QWidget* parent, QWebEnginePage* page)
    : QWebEngineView(parent)
    , drumData(drumData)
{
    // Filled in type order, so a METER_ number is the index of its name.
    for (int t = 0; t < MAX_TYPES; ++t)
        meterTypesNames << typeName(t);
    // Placeholders that keep the getters usable until htmlLoaded sets up the real logger type.
    meterType = defaultTypes(0);
    sensID = defaultSensors(0);
    // setPage does not take ownership; being a child of the view is what gets the page deleted
    // with it.
    if (!page)
        page = new QWebEnginePage(this);
    else
        page->setParent(this);
    setPage(page);
    // Our own page: the browser's menu (Back, Reload, View page source) would only break it.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Connected before load is called, so that no signal of the first load is missed.
    connect(this, &QWebEngineView::loadStarted, this, &SteelMeter::pageStarted);
    connect(this, &QWebEngineView::loadFinished, this, &SteelMeter::htmlLoaded);
    connect(this, &QWebEngineView::titleChanged, this, &SteelMeter::htmlMessage);
    const QString file = HtmlPages::locate(pageFile());
    if (!QFileInfo::exists(file))
        qWarning() << "Meter page not found:" << file;
    load(QUrl::fromLocalFile(file));
}

QString SteelMeter::pageFile()
{
    return Common::isCommaSeparator() ? QStringLiteral("html/steel/MeterArrayComma.html")
                                      : QStringLiteral("html/steel/MeterArray.html");
}

// The order of the names must match the METER_ numbers: METER_THERMO is 2 and gives "linear",
// METER_DIGITAL is 6 and gives "display".
QString SteelMeter::typeName(int type)
{
    static const char* const names[MAX_TYPES] = {"radial", "gauge", "linear", "bar", "redbulb", "bluebulb", "display"};
    return QString::fromLatin1(type >= 0 && type < MAX_TYPES ? names[type] : names[0]);
}

// The position in the list is the meter's index. An ID the logger lacks does no harm here:
// setInitialSettingForDrumType replaces it with the first sensor.
std::array<int, SteelMeter::MAX_METERS> SteelMeter::defaultSensors(int t)
{
    switch (t) {
    case LOGGER_ALTIQ_OLD:
    case LOGGER_ALTIQ:
    case LOGGER_ALTIQ_UI:
        return {t == LOGGER_ALTIQ ? SENSOR_AMB_TEMP_NTC_CALC : SENSOR_AMB_TEMP_NTC, SENSOR_LIGHT, SENSOR_SOUND,
                SENSOR_DISTANCE, SENSOR_HEARTRATE_RATE, SENSOR_EXT_TEMP_NTC};
    case LOGGER_COBRIN:
        return {SENSOR_AMB_TEMP_NTC_CALC, SENSOR_LIGHT, SENSOR_VOLTAGE, SENSOR_CURRENT, SENSOR_HEARTRATE,
                SENSOR_EXT_TEMP};
    case LOGGER_DESSA:
    case LOGGER_JOST_BASIC:
        return {SENSOR_AMB_TEMP_NTC_CALC, SENSOR_LIGHT, SENSOR_VOLTAGE, SENSOR_HUMIDITY_ANALOG, SENSOR_PH,
                SENSOR_EXT_TEMP_NTC};
    case LOGGER_EMBREL:
    case LOGGER_EMBREL_INT:
        return {SENSOR_AMB_TEMP_NTC_CALC, SENSOR_LIGHT, SENSOR_VOLTAGE, SENSOR_CURRENT, SENSOR_MICROPHONE,
                SENSOR_EXT_TEMP};
    case LOGGER_FJORNEL:
    case LOGGER_GARVIK_INT:
    case LOGGER_GARVIK_INT_2:
    case LOGGER_HARLUNE_INT_2:
        // These four types differ in the second and last meters: LOGGER_FJORNEL gets light and
        // turbidity, LOGGER_HARLUNE_INT_2 gets sound and pH.
        return {SENSOR_AMB_TEMP_NTC_CALC, t == LOGGER_HARLUNE_INT_2 ? SENSOR_SOUND : SENSOR_LIGHT,
                SENSOR_HUMIDITY_ANALOG, SENSOR_EXT_TEMP_NTC, SENSOR_BAROMETER,
                t == LOGGER_GARVIK_INT_2 || t == LOGGER_HARLUNE_INT_2 ? SENSOR_PH : SENSOR_TURBIDITY};
    case LOGGER_HARLUNE_INT:
        return {SENSOR_AMB_TEMP_NTC_CALC, SENSOR_ION, SENSOR_DISSOLVED_OXYGEN, SENSOR_EXT_TEMP_NTC,
                SENSOR_CONDUCTIVITY, SENSOR_AIRPRESSURE};
    case LOGGER_IVRANE:
        return {SENSOR_IVR_FORCE50, SENSOR_IVR_FORCE5, SENSOR_IVR_ACC_X, SENSOR_IVR_ACC_Y, SENSOR_IVR_FORCE5,
                SENSOR_IVR_ACC_Z};
    default:
        return {SENSOR_PH, SENSOR_SOUND, SENSOR_HUMIDITY, SENSOR_EXT_TEMP_NTC, SENSOR_BAROMETER, SENSOR_IR_TEMP};
    }
}

std::array<int, SteelMeter::MAX_METERS> SteelMeter::defaultTypes(int drumType)
{
    if (drumType == LOGGER_IVRANE)
        return {METER_THERMO, METER_THERMO, METER_ANALOG, METER_ANALOG, METER_DIGITAL, METER_ANALOG};
    return {METER_ANALOG, METER_DIGITAL, METER_THERMO, METER_GAUGE, METER_ANALOG, METER_BAR};
}

void SteelMeter::setChooserRunner(std::function<int(meterSelect*)> runner)
{
    chooserRunner() = std::move(runner);
}

void SteelMeter::run(const QString& statement)
{
    if (!pageLoaded) {
        // The page's functions do not exist yet. Only the newest values matter: a
        // logger sends them twice a second for as long as the page takes.
        if (statement.startsWith(QLatin1String("setValues(")))
            held.erase(std::remove_if(held.begin(), held.end(),
                                      [](const QString& s) { return s.startsWith(QLatin1String("setValues(")); }),
                       held.end());
        // Appended at the end, so the surviving setValues follows the statements held before it:
        // values, count, values leaves count, values.
        held << statement;
        return;
    }
    emit scriptSent(statement);
    page()->runJavaScript(statement);
}

// A reload also lands here: the old page's functions are gone, so statements are held again until
// htmlLoaded.
void SteelMeter::pageStarted()
{
    pageLoaded = false;
}

QString SteelMeter::meterFields(const QString& type, const Sensor* s, int sub, const double* range)
{
    using namespace ScriptLiteral;
    if (!s) // a logger without sensors: an empty meter
        return QStringLiteral("%1,\"\",\"\",0,0,1,NaN").arg(string(type));
    // A sub-channel outside the name list falls back to the sensor's own fields. The other lists
    // are read with value(), which gives 0 or an empty text where they are shorter.
    const bool virt = s->hasVirtual && sub >= 0 && sub < s->virtualSensorsNames.size();
    const QString name = virt ? s->virtualSensorsNames.at(sub) : s->name;
    const QString unit = virt ? s->virtualSensorsUnits.value(sub) : s->unitName;
    const QString precision = virt ? QString::number(s->virtualSensorPrec.value(sub)) : number(s->precision);
    const double min = range ? range[0] : (virt ? s->virtualSensorsMin.value(sub) : s->min);
    const double max = range ? range[1] : (virt ? s->virtualSensorsMax.value(sub) : s->max);
    const QString demo = virt ? QString::number(s->virtualDemoVals.value(sub)) : number(s->demoVal);
    // A single arg call with all seven texts fills the places in one pass; chained calls would
    // also replace a "%1" that stands inside a sensor name.
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
        .arg(string(type), string(name), string(unit), precision, number(min), number(max), demo);
}

QString SteelMeter::meterValue(const Sensor* s, int sub)
{
    if (!s)
        return QStringLiteral("0");
    const double v = s->getLastValue(sub, false);
    // QString::number would write nan or inf, which are not JavaScript names, so such values take
    // another path.
    if (!std::isfinite(v))
        return ScriptLiteral::number(v);
    const bool virt = s->hasVirtual && sub >= 0 && sub < s->virtualSensorPrec.size();
    // Keeps the decimals between 0 and 15 whatever the sensor states, since they set both the cut
    // and the length of the text.
    const int decimals = qBound(0, virt ? s->virtualSensorPrec.at(sub) : int(s->precision), 15);
    // The page rounds to the meter's decimals; a value already cut to them, written in
    // full, reads there as in the table: 23.46 at one decimal is 23.4 in both.
    return QString::number(Sensor::floorToPrecision(v, decimals), 'f', decimals);
}

void SteelMeter::htmlLoaded(bool ok)
{
    if (!ok)
        qWarning() << "The meter page did not load:" << url().toString();
    else
        qDebug() << "The meter page loaded:" << url().toString();
    // Set before anything is sent, or run would put the statements back into the queue.
    pageLoaded = true;
    // Empties the member before the replay, so nothing is sent a second time after a later load.
    const QStringList waiting = std::exchange(held, {});
    // The settings of the logger as it is now replace any held ones; the values, the
    // meter count and the rest follow them in the order they were made.
    setInitialSettingForDrumType(drumData ? drumData->drumType : 0);
    // With setMetersNumber(4), setAllMeters(...) and setValues(...) held, the page gets the fresh
    // setAllMeters, then the count, then the values.
    for (const QString& statement : waiting) {
        if (!statement.startsWith(QLatin1String("setAllMeters(")))
            run(statement);
    }
}

void SteelMeter::setInitialSettingForDrumType(int drumType)
{
    const auto ids = defaultSensors(drumType);
    const auto types = defaultTypes(drumType);
    const QVector<Sensor*> list = drumData ? drumData->getSensors() : QVector<Sensor*>();
    QStringList groups;
    for (int i = 0; i < MAX_METERS; ++i) {
        meterType[size_t(i)] = types[size_t(i)];
        sensID[size_t(i)] = ids[size_t(i)];
        int sub = 0;
        Sensor* s = drumData ? drumData->getSensByID(ids[size_t(i)], &sub) : nullptr;
        // The meter shows the logger's first sensor instead, and sensID follows so that later
        // values come from the same one. Without any sensors the default ID stays and the meter is
        // drawn empty.
        if (!s && !list.isEmpty()) {
            s = list.first();
            sub = 0;
            sensID[size_t(i)] = s->ID;
        }
        groups << meterFields(meterTypesNames.at(types[size_t(i)]), s, sub);
    }
    // run and htmlLoaded recognise statements by their opening text, so the function names here
    // and in setNewValues must stay in step with those checks.
    run(QStringLiteral("setAllMeters(%1);").arg(groups.join(QLatin1Char(','))));
}

void SteelMeter::setNewValues()
{
    QStringList values;
    // All six values are sent in meter order even when fewer meters are shown; a meter without a
    // sensor sends 0.
    for (int i = 0; i < MAX_METERS; ++i) {
        int sub = 0;
        Sensor* s = drumData ? drumData->getSensByID(sensID[size_t(i)], &sub) : nullptr;
        values << meterValue(s, sub);
    }
    run(QStringLiteral("setValues(%1);").arg(values.join(QLatin1Char(','))));
}

void SteelMeter::setMeterCount(int n)
{
    // Remembered because leaving the column layout has to tell the page the count again: after
    // setMeterCount(4), setColumn(false) sends setMetersNoColumn(4).
    lastN = n;
    run(QStringLiteral("setMetersNumber(%1)").arg(n));
}

void SteelMeter::setColumn(bool tf)
{
    run(tf ? QStringLiteral("setMetersColumn()") : QStringLiteral("setMetersNoColumn(%1)").arg(lastN));
}

void SteelMeter::doResize()
{
    run(QStringLiteral("doResize()"));
}

void SteelMeter::htmlMessage(const QString& msg)
{
    // Ordinary page titles also arrive here and are dropped without a warning.
    if (!msg.contains(QLatin1String(TAP_WORD)))
        return;
    // "meterTapped,2,140,95" is a tap on the third meter at x 140, y 95. value() yields an empty
    // text for a missing field, which then fails to convert; fields after the fourth are ignored.
    const QStringList f = msg.split(QLatin1Char(','));
    bool okI = false, okX = false, okY = false;
    const int i = f.value(1).toInt(&okI);
    const double x = f.value(2).toDouble(&okX);
    const double y = f.value(3).toDouble(&okY);
    if (f.size() < 4 || f.at(0) != QLatin1String(TAP_WORD) || !okI || i < 0 || i >= MAX_METERS || !okX || !okY
        || !std::isfinite(x) || !std::isfinite(y)) {
        qWarning() << "Meter page: tap message ignored:" << msg;
        return;
    }

    meterSelect chooser(this);
    // The page reports the tap in its own pixels; the chooser is a window of its own.
    chooser.move(mapToGlobal(QPoint(int(x), int(y))));
    const QVector<Sensor*> list = drumData ? drumData->getSensors() : QVector<Sensor*>();
    int sub = 0;
    Sensor* current = drumData ? drumData->getSensByID(sensID[size_t(i)], &sub) : nullptr;
    chooser.setData(i, meterType[size_t(i)], current ? list.indexOf(current) : -1, sub, list);
    const int result = chooserRunner() ? chooserRunner()(&chooser) : chooser.exec();
    // Cancelling leaves both the page and the stored settings as they were.
    if (result != QDialog::Accepted)
        return;

    const int newType = chooser.meterType;
    int newSub = 0;
    Sensor* s = drumData ? drumData->getSensByName(chooser.sensActualName, &newSub) : nullptr;
    if (!s) {
        qWarning() << "Meter chooser: no sensor named" << chooser.sensActualName;
        return;
    }
    // Sub-channels are numbered from the sensor's ID plus one: with ID 40, sub-channel 0 is 41 and
    // sub-channel 1 is 42. A sensor without them keeps its plain ID.
    const int newID = s->ID + (s->hasVirtual ? chooser.sensVirtNum + 1 : 0);
    // Equal bounds mean that no range was chosen, and the sensor's own limits apply.
    const bool rangeSet = chooser.newmin != chooser.newmax;
    // A new sensor or range needs the full set of fields, which carries the type too. A change of
    // type alone sends just the type, and an unchanged choice sends nothing.
    if (newID != sensID[size_t(i)] || rangeSet) {
        const double range[2] = {chooser.newmin, chooser.newmax};
        run(QStringLiteral("setMeterSensor(%1,%2);")
                .arg(i)
                .arg(meterFields(meterTypesNames.at(newType), s, newSub, rangeSet ? range : nullptr)));
    } else if (newType != meterType[size_t(i)]) {
        run(QStringLiteral("setMeterType(%1,%2)").arg(i).arg(ScriptLiteral::string(meterTypesNames.at(newType))));
    }
    sensID[size_t(i)] = newID;
    meterType[size_t(i)] = newType;
}

void SteelMeter::changeSensor(int oldID, int newID)
{
    // The search runs to the end, so the last meter with oldID is the one changed: LOGGER_IVRANE
    // starts with SENSOR_IVR_FORCE5 on meters 1 and 4, and meter 4 is taken.
    int meter = -1;
    for (int i = 0; i < MAX_METERS; ++i)
        if (sensID[size_t(i)] == oldID)
            meter = i;
    if (meter < 0)
        return;
    Sensor* s = drumData ? drumData->getSensByID(newID) : nullptr;
    if (!s) {
        qWarning() << "Meter panel: the logger has no sensor" << newID;
        return;
    }
    using namespace ScriptLiteral;
    // The type goes as its number here; the page takes either form.
    run(QStringLiteral("setMeterSensor(%1,%2,%3,%4,%5,%6,%7,%8);")
            .arg(meter)
            .arg(string(QString::number(meterType[size_t(meter)])), string(s->name), string(s->unitName),
                 number(s->precision), number(s->min), number(s->max), number(s->demoVal)));
    // Stored so that the next setNewValues reads the new sensor; the early returns above leave the
    // old ID in place.
    sensID[size_t(meter)] = newID;
}
