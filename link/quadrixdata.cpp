/*
 * Turns the frames of a data logger into settings, a list of sensor objects and signals. A
 * sensor-ID frame builds the list and asks for the logger type; a status frame then sets type,
 * rate, sockets and active sensors, and its event byte becomes signals. For a force logger the
 * status frame alone is enough, as its sensor list is fixed. Bits of the active mask,
 * activePositions and the socket indexes are positions in the list, so they must be renewed when
 * it is rebuilt. Bootloader replies are passed on as signals and leave this state alone.
 */
#include "quadrixdata.h"

#include "common.h"
#include "framebytes.h"
#include "sensor.h"
#include "settingskeys.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QSettings>
#include <QTimer>

Q_LOGGING_CATEGORY(lcData, "zantiscope.link.data")

bool QuadrixData::temperatureWarningShown = false;

using FrameBytes::bcd;
using FrameBytes::checkSumOK;
using FrameBytes::word;

QuadrixData::QuadrixData(bool junior, int index, QObject* parent, SensorPool* pool)
    : QObject(parent), index(index), junior(junior), pool(pool ? pool : &SensorPool::global())
{
    // Registered by name so that arguments of these types can travel through queued signal
    // connections.
    qRegisterMetaType<commandType>("commandType");
    qRegisterMetaType<QVector<QVector<double>>>("QVector<QVector<double> >");
    qRegisterMetaType<QVector<unsigned char>>("QVector<unsigned char>");

    // RateNames and Rates are parallel tables of ten rows, and a rate is stored as its row number.
    // 25000/Sec appears twice because rows 7 and 8 have slightly different intervals; the firmware
    // decides which of them is offered.
    RateNames = QStringList{"Manual", "1/Min", "1/Sec", "10/Sec", "25/Sec", "100/Sec", "1000/Sec",
                            "25000/Sec", "25000/Sec", "100000/Sec"};
    Rates = QVector<double>{0, 60, 1, 0.1024, 0.04096, 0.01024, 0.001024, 4.2e-05, 3.944e-05, 1.01745e-05};
    // Row 0 is a filler: force-logger rates run from 1 to 5 and index these tables directly.
    IvrRateNames = QStringList{"", "1/Sec", "10/Sec", "25/Sec", "100/Sec", "500/Sec"};
    IvrRates = QVector<double>{0, 1, 0.1024, 0.04096, 0.01024, 0.002048};
    SamplesNames = QStringList{"10", "100", "1000", "10000", "30000"};
    TrigTypeNames = QStringList{"Not active", "Rising edge", "Falling edge"};

    setDrumType(LOGGER_BREVO_DEMO);

    packetTimer = new QTimer(this);
    packetTimer->setSingleShot(true);
    packetTimer->setInterval(PACKET_REQUEST_MS);
    packetTimer->setTimerType(Qt::PreciseTimer);
    connect(packetTimer, &QTimer::timeout, this, &QuadrixData::timeoutWaitingPacket);
    stallTimer = new QTimer(this);
    stallTimer->setSingleShot(true);
    stallTimer->setInterval(LINK_STALL_MS);
    // Qt's default coarse timer may be off by 5 percent, which here would be 250 ms.
    stallTimer->setTimerType(Qt::PreciseTimer); // never sooner: the link may pause for seconds
    connect(stallTimer, &QTimer::timeout, this, &QuadrixData::downloadStalled);

    // The store keeps the Celsius choice, true when absent, so a fresh installation starts with
    // isFahrenheit false.
    auto settings = ZantiSettings::openStore();
    isFahrenheit = !settings->value(ZANTI_UNITS_CELSIUS.key(), true).toBool();
}

QuadrixData::~QuadrixData() = default;

// Sensor objects come from the pool, and the code below never deletes them: clearing or
// overwriting the list only drops pointers.
Sensor* QuadrixData::makeSensor(int id)
{
    return pool->make(id);
}

// Losing recognition also forgets that the sensor IDs came, but sensorListKey stays, so that
// handleSensID can find the same logger again and keep its sensors.
void QuadrixData::setLoggerRecognized(bool tf)
{
    recognized = tf;
    if (!tf)
        sensIDsReceived = false;
}

// ---- Lookups ----------------------------------------------------------------

int QuadrixData::getIndexByID(int id) const
{
    for (int i = 0; i < sensors.size(); ++i)
        if (sensors.at(i)->ID == id)
            return i;
    return -1;
}

Sensor* QuadrixData::getSensByID(int id) const
{
    const int i = getIndexByID(id);
    return i < 0 ? nullptr : sensors.at(i);
}

// Finds the sensor that delivers this ID, which may be one of several values of a sensor with
// virtual ones. Such a sensor is matched through its virtualSensorIDs alone, not its own ID, and
// virtNum gets the position there. For a plain sensor, and when nothing matches, virtNum is 0, so
// the null result is what tells failure.
Sensor* QuadrixData::getSensByID(int id, int* virtNum) const
{
    int dummy = 0;
    if (!virtNum)
        virtNum = &dummy;
    *virtNum = 0;
    for (Sensor* s : sensors) {
        if (!s->hasVirtual) {
            if (s->ID == id)
                return s;
            // The two external-temperature IDs count as one.
            if ((id == SENSOR_EXT_TEMP && s->ID == SENSOR_EXT_TEMP_NTC)
                || (id == SENSOR_EXT_TEMP_NTC && s->ID == SENSOR_EXT_TEMP))
                return s;
        } else {
            const int k = s->virtualSensorIDs.indexOf(id);
            if (k >= 0) {
                *virtNum = k;
                return s;
            }
        }
    }
    return nullptr;
}

Sensor* QuadrixData::getSensByName(const QString& name, int* virtNum) const
{
    int dummy = 0;
    if (!virtNum)
        virtNum = &dummy;
    *virtNum = 0;
    for (Sensor* s : sensors) {
        if (!s->hasVirtual) {
            if (s->name == name)
                return s;
        } else {
            const int k = s->virtualSensorsNames.indexOf(name);
            if (k >= 0) {
                *virtNum = k;
                return s;
            }
        }
    }
    return nullptr;
}

// The comparison is exact, so dt has to be a value taken from Rates and not a recomputed one.
// Anything else gets the name of row 2, "1/Sec".
QString QuadrixData::getRateNameFromDT(double dt) const
{
    for (int i = 0; i < Rates.size(); ++i)
        if (Rates.at(i) == dt)
            return RateNames.at(i);
    return RateNames.at(2);
}

// ---- Active sensors -----------------------------------------------------------

unsigned short QuadrixData::activeSensorMask() const
{
    unsigned short mask = 0;
    for (int i = 0; i < sensors.size() && i < 16; ++i)
        if (sensors.at(i)->active)
            mask |= static_cast<unsigned short>(1u << i);
    return mask;
}

// Adds up the sample size for a given mask, which need not be the current one. Bits beyond the end
// of the list count nothing.
int QuadrixData::bytesPerSample(unsigned short mask) const
{
    int bytes = 0;
    for (int i = 0; i < sensors.size() && i < 16; ++i)
        if (mask & (1u << i))
            bytes += sensors.at(i)->numBytes;
    return bytes;
}

// Sets the flags and activePositions together, as both must describe the same choice; the
// positions come out in ascending order. Sensors from position 16 up are switched off, since no
// mask can name them.
void QuadrixData::setActiveByMask(unsigned short mask)
{
    activePositions.clear();
    for (int i = 0; i < sensors.size(); ++i) {
        const bool on = i < 16 && (mask & (1u << i));
        sensors.at(i)->active = on;
        if (on)
            activePositions.append(i);
    }
}

// Matches by ID and not by pointer, so the caller may pass sensor objects from elsewhere. Null
// entries are skipped, and an empty list switches everything off.
void QuadrixData::setActiveSensors(const QVector<Sensor*>& list)
{
    activePositions.clear();
    for (int i = 0; i < sensors.size(); ++i) {
        Sensor* s = sensors.at(i);
        s->active = false;
        for (const Sensor* o : list)
            if (o && o->ID == s->ID) {
                s->active = true;
                break;
            }
        if (s->active)
            activePositions.append(i);
    }
}

void QuadrixData::keepLastRunParameters()
{
    lastRunRate = rate;
    lastRunSamples = samples;
    // With position 15 active the stored short is negative; cast it back to unsigned short before
    // testing bits.
    lastRunMask = static_cast<short>(activeSensorMask());
}

// ---- Rate mapping ---------------------------------------------------------------

int QuadrixData::firmwareBand() const
{
    if (firmwareVersion < 4)
        return 0;
    if (firmwareVersion == 4 && firmwareSmallVersion <= 2)
        return 1;
    return 2;
}

// Translates the logger's rate code into a row of Rates. The type step comes first, since the
// firmware step works on its result. In band 2 code 7 becomes row 9 (100000/Sec) while code 5
// stays 5; in band 0 an old ALTIQ's code 4 becomes row 5, stepping over 25/Sec.
int QuadrixData::fixedRate(int code) const
{
    int i = code;
    if (drumType == LOGGER_ALTIQ_OLD && i >= 4)
        i += 1;
    const int band = firmwareBand();
    if (band == 1 && i == 7)
        i = 9;
    if (band == 2 && i >= 6)
        i += 2;
    qCDebug(lcData) << "fixed RAte" << code << "-->" << i;
    return i;
}

// Goes the other way, from a row of Rates to the logger's code. For types other than the old ALTIQ
// it undoes fixedRate on the rows offered in the menu: band 1 turns 9 into 7, band 2 turns 8 and 9
// into 6 and 7. A change to one of the two methods needs the matching change in the other.
int QuadrixData::fixedRateDecrease(int idx) const
{
    int c = idx;
    if (drumType == LOGGER_ALTIQ_OLD && c > 4)
        c -= 1;
    const int band = firmwareBand();
    if (band == 1 && c == 9)
        c = 7;
    if (band == 2 && c >= 8)
        c -= 2;
    qCDebug(lcData) << "fixed Rate Decreased" << idx << "-->" << c;
    return c;
}

// Hides the rows that have no code on this logger. In band 2, for instance, fixedRate moves codes
// 6 and 7 up to 8 and 9, so rows 6 and 7 cannot occur.
bool QuadrixData::isIncludedInRateMenu(int idx) const
{
    if (drumType == LOGGER_ALTIQ_OLD)
        return idx != 4 && idx != 8 && idx != 9;
    switch (firmwareBand()) {
    case 0: return idx != 8 && idx != 9;
    case 1: return idx != 7 && idx != 8;
    default: return idx != 6 && idx != 7;
    }
}

// Keeps the stored rate usable as a row number of Rates and RateNames. In band 2 a code of 12
// becomes 14 in fixedRate, lies past the last row and is stored as 9.
short QuadrixData::validRate(int idx) const
{
    if (idx >= 0 && idx < Rates.size())
        return static_cast<short>(idx);
    // Beyond the table: the fastest rate this logger has.
    const short fastest = (drumType == LOGGER_ALTIQ_OLD || firmwareVersion < 4) ? 7 : 9;
    qCWarning(lcData) << "rate index" << idx << "out of range, using" << fastest;
    return fastest;
}

// ---- Sensor list ------------------------------------------------------------------

void QuadrixData::logSensorList(const char* when) const
{
    // Leaves early so that the ID string is not built for each list change when debug output is
    // off.
    if (!lcData().isDebugEnabled())
        return;
    QStringList ids;
    for (const Sensor* s : sensors)
        ids << QString::number(s->ID);
    qCDebug(lcData) << "logger" << index << when << ids.join(' ');
}

// Puts another object into the list, unlike replaceSensor, which re-types the present one. The
// active flag is not carried over, so the caller has to apply the mask afterwards, as handleStatus
// does.
void QuadrixData::setSensorAt(int position, int id)
{
    if (position < 0 || position >= sensors.size())
        return;
    logSensorList("before setSensorAt:");
    sensors[position] = makeSensor(id);
    sensorListChanged();
    logSensorList("after setSensorAt:");
}

// Re-types the sensor of one external socket. Nothing happens when the logger has no such socket
// (index -1), when the ID is of no known family, or when the sensor already has it, so repeated
// status frames cause no list change. The active flag is not among the copied fields, so the
// socket keeps its part in the mask.
void QuadrixData::replaceSensor(bool first, int id)
{
    const int pos = first ? extIndex1 : extIndex2;
    if (id == VERNIER_CODE) // the logger's code 0: no sensor in the socket
        id = VERNIER_LAST;
    if (pos < 0 || pos >= sensors.size())
        return;
    if (!Sensor::isIDZanti(id) && !Sensor::isIDVernierOrExternal(id))
        return;
    Sensor* s = sensors.at(pos);
    if (s->ID == id)
        return;
    qCDebug(lcData) << "replace. " << (first ? 1 : 2) << "newID=" << id << "old:" << s->name << s->ID;
    // Re-typed in place: the experiment data holds this very object.
    const Sensor t(id);
    s->name = t.name;
    s->unitName = t.unitName;
    s->min = t.min;
    s->max = t.max;
    s->demoVal = t.demoVal;
    s->precision = t.precision;
    s->ID = t.ID;
    s->numBytes = t.numBytes;
    s->iconNameColor = t.iconNameColor;
    sensorListChanged();
    qCDebug(lcData) << "new:" << s->name << s->ID;
}

// Starts a new list for a type. Only the force logger and the demo type are filled here; with
// another type the list stays empty until handleSensID fills it. The same type again does nothing,
// so a caller that needs a rebuild must first set drumType to something else.
void QuadrixData::setDrumType(int type)
{
    if (type == drumType)
        return;
    qCDebug(lcData) << "logger" << index << "type set to" << type;
    drumType = static_cast<short>(type);
    // Without this, a sensor-ID frame equal to the last one would be taken for a reconnect, and
    // handleSensID would keep the list built here.
    sensorListKey.clear();
    sensors.clear();
    activePositions.clear();
    static const int demoIDs[] = {SENSOR_UV, SENSOR_PH, SENSOR_BAROMETER, SENSOR_SOUND, SENSOR_IR_TEMP,
                                  SENSOR_HUMIDITY, SENSOR_GPS, SENSOR_AMB_TEMP, SENSOR_EXT_TEMP_NTC,
                                  SENSOR_COLORIMETER, SENSOR_TURBIDITY};
    static const int ivrIDs[] = {SENSOR_IVR_FORCE50, SENSOR_IVR_FORCE5, SENSOR_IVR_ACC_X, SENSOR_IVR_ACC_Y,
                                 SENSOR_IVR_ACC_Z};
    if (type == LOGGER_IVRANE) {
        for (int id : ivrIDs)
            sensors.append(makeSensor(id));
    } else if (type == LOGGER_BREVO_DEMO) {
        for (int id : demoIDs)
            sensors.append(makeSensor(id));
        dataLen = MAX_FRAME_LENGTH;
    }
    sensorListChanged();
    emit loggerTypeChanged();
}

// ---- Identification handshake and status -------------------------------------------

void QuadrixData::handleSensID(unsigned char* f, int len)
{
    qCDebug(lcData) << "got sensor ID";
    if (len < 21)
        return;
    // The check byte is only logged: the splitter hands on a frame with a wrong one only
    // when its bytes are a sensor list and the next frame starts after it.
    const unsigned sum = FrameBytes::sum8(f, 21);
    qCDebug(lcData) << "my CS=" << sum;
    if (sum != 0)
        qCWarning(lcData) << "logger" << index << "sensor-ID frame with a wrong check byte, used";

    ivr = false;
    sensIDsReceived = true;
    const bool russian = Common::isRussian();
    // The key holds the bytes as received plus the language, because Russian exchanges the
    // barometer's ID: the same frame under another language needs new sensors.
    const QByteArray listKey = QByteArray(reinterpret_cast<const char*>(f + 3), 17) + char(russian);
    if (listKey == sensorListKey && !sensors.isEmpty()) {
        // The same list again: the logger is back after a lost link. Its sensor objects
        // stay, for the experiment kept open holds them and goes on taking their values.
        qCDebug(lcData) << "logger" << index << "same sensor list again: sensors kept";
        // No type has the value 0, so the next status frame sees a changed type and emits
        // loggerTypeChanged even for the same logger.
        drumType = 0;
        emit needLoggerType();
        return;
    }
    sensorListKey = listKey;
    ++sensorGeneration;
    sensors.clear();
    activePositions.clear();
    extTempIndex = extIndex1 = extIndex2 = -1;

    // One byte describes both sockets, the high half the first and the low half the second. 0x35
    // gives IDs 103 and 105; a half of 0 leaves the socket's placeholder ID.
    const int ext1 = f[19] >> 4;
    const int ext2 = f[19] & 0x0F;
    for (int ch = 0; ch < 16; ++ch) {
        int id = f[3 + ch];
        qCDebug(lcData) << "channel" << ch << "ID" << id;
        bool socket = false;
        if (russian && id == SENSOR_BAROMETER) {
            id = SENSOR_BAROMETER_KPA;
        } else if (id == SENSOR_EXTERNAL) {
            // Taken before the append, the size is the position this sensor is about to get.
            extIndex1 = sensors.size();
            socket = true;
            if (ext1)
                id = 100 + ext1;
        } else if (id == SENSOR_EXTERNAL_B) {
            extIndex2 = sensors.size();
            socket = true;
            if (ext2)
                id = 100 + ext2;
        }
        if (socket && id == ORVANTA_PHOTOGATE)
            hasPhotogate = true;
        if (id == 0)
            continue;
        sensors.append(makeSensor(id));
        if (id == SENSOR_EXT_TEMP || id == SENSOR_EXT_TEMP_NTC)
            extTempIndex = sensors.size() - 1;
    }
    sensorListChanged();
    qCDebug(lcData) << "external temperature sensor is" << extTempIndex;
    drumType = 0;
    emit needLoggerType();
}

// Takes over a logger's status in an order that matters: versions before the rate, sockets and
// probe before the active mask, and the event last. The type is set late, so a slot on
// communicationEstablished still finds the earlier type and sensors; statusReceived is the signal
// that comes after all fields are set.
void QuadrixData::handleStatus(unsigned char* f, int len)
{
    qCDebug(lcData) << "handleStatus()";
    // The check byte comes first: a corrupt frame must not re-type sensors, change
    // the rate or mark the logger recognised.
    if (len < 33 || !checkSumOK(f, 33)) {
        qCWarning(lcData) << "logger" << index << "Got status - wrong CS";
        return;
    }
    const int event = f[3];
    // Both versions must be stored before the rate is read, because fixedRate and validRate depend
    // on them.
    firmwareVersion = static_cast<short>(bcd(f[5]));
    firmwareSmallVersion = static_cast<short>(bcd(f[6]));
    mode = f[7];
    nExp = f[8];
    rate = validRate(fixedRate(f[11]));
    // Clamped to a row of SamplesNames, 0 to 4, so a byte of 9 is stored as 4. An unknown trigger
    // type in the next line falls back to 0, "Not active".
    samples = static_cast<short>(qBound(0, int(f[12]), SamplesNames.size() - 1));
    trigType = static_cast<short>(f[21] < TrigTypeNames.size() ? f[21] : 0);
    trigSens = f[22];
    trigLevel = static_cast<short>(word(f, 23));
    rangeSens = f[27];
    rangeMin = static_cast<short>(word(f, 28));
    confLanguage = f[31];

    if (!recognized) {
        recognized = true;
        emit communicationEstablished(index);
    }

    const int flags = f[30];
    confSound = flags & 0x01;
    confFarenheit = flags & 0x02;
    confBTEnabled = flags & 0x04;
    confGPSEnabled = flags & 0x08;
    confHPA = flags & 0x10;

    // The status that ends a download does not re-type the sockets. In the others f[25] and f[26]
    // hold codes, which codeToID turns into sensor IDs first.
    if (event != EVENT_DOWNLOAD_END) {
        replaceSensor(true, Sensor::codeToID(f[25]));
        replaceSensor(false, Sensor::codeToID(f[26]));
    }

    // Before firmware 2.10 the logger does not re-type its external temperature
    // sensor itself: the language decides which probe it has.
    const bool oldFirmware = firmwareVersion <= 1 || (firmwareVersion == 2 && firmwareSmallVersion <= 9);
    // Version 2.9 is still old here and 2.10 is not, as the small version is compared as a number.
    if (oldFirmware && extTempIndex >= 0 && extTempIndex < sensors.size()) {
        const int wanted = confLanguage == 2 ? SENSOR_EXT_TEMP_NTC : SENSOR_EXT_TEMP;
        const int other = confLanguage == 2 ? SENSOR_EXT_TEMP : SENSOR_EXT_TEMP_NTC;
        if (sensors.at(extTempIndex)->ID == other)
            setSensorAt(extTempIndex, wanted);
    }

    // The flag is static, so the warning comes once for all loggers together. It is armed again as
    // soon as a status agrees with the program's unit.
    if (confFarenheit != isFahrenheit) {
        if (!temperatureWarningShown) {
            emit temperatureChangeWarning(index);
            temperatureWarningShown = true;
        }
    } else {
        temperatureWarningShown = false;
    }

    // The year has two digits counted from 2000. Marking the time as UTC keeps the logger's clock
    // digits as they are, with no shift to local time.
    clock = QDateTime(QDate(2000 + bcd(f[15]), bcd(f[14]), bcd(f[13])), QTime(bcd(f[16]), bcd(f[17]), bcd(f[18])),
                      Qt::UTC);

    if (f[4] != drumType) {
        // Assigned directly, since setDrumType would empty the list that the sensor-ID frame has
        // just filled.
        drumType = f[4];
        qCDebug(lcData) << "logger" << index << "new type" << drumType;
        SamplesNames[3] = drumType == LOGGER_JOST_BASIC ? "3000" : "10000";
        emit loggerTypeChanged();
    }

    // Comes after the probe exchange above, so that a newly placed sensor gets its active flag.
    setActiveByMask(static_cast<unsigned short>(word(f, 9)));
    emit statusReceived();
    statusEvent(event);
}

// Turns the event byte into signals once handleStatus has stored the rest of the frame, so nExp is
// already the new count here.
void QuadrixData::statusEvent(int event)
{
    switch (event) {
    case EVENT_USER_CHANGE: qCDebug(lcData) << "user changed something"; break;
    case EVENT_MODE: emit loggerMode(); break;
    case EVENT_SETUP_OK: emit commandAccepted(index, CMD_QUADRIX_LOGGING_SETUP); break;
    case EVENT_RUN_STARTED:
        qCDebug(lcData) << "Run started!!!!!!!!!!!!!!!!!!!!!!!";
        expTableComing = false;
        emit runStarted(index);
        break;
    case EVENT_STOP_BATTERY:
        qCDebug(lcData) << "battery stop";
        emit runTerminated(index, TERMINATE_BATTERY);
        break;
    case EVENT_STOP_MEMORY:
        qCDebug(lcData) << "memory";
        emit runTerminated(index, TERMINATE_MEMORY);
        break;
    case EVENT_STOP_NOSENS:
        qCDebug(lcData) << "no sensors";
        emit runTerminated(index, TERMINATE_NOSENS);
        break;
    case EVENT_USER_STOP:
        qCDebug(lcData) << "user stop";
        // As an int, false is reason 0, which no TERMINATE_ constant uses: the user ended the run.
        emit runTerminated(index, false);
        emit commandAccepted(index, CMD_STOP_LOGGING);
        break;
    case EVENT_DOWNLOAD_BEGIN: downloadBegins(); break;
    case EVENT_EXP_TABLE:
        // With no experiments on the logger the present list stays and no table is awaited.
        if (nExp >= 1) {
            clearExpList();
            expTableComing = true;
        }
        break;
    case EVENT_DOWNLOAD_END: downloadEnds(); break;
    case EVENT_STRINGS_OK:
        qCDebug(lcData) << "junior strings confirmed";
        emit gotJostelString();
        emit calibrationResult(CALIBRATION_OK);
        break;
    case EVENT_CONFIG_OK:
        emit commandAccepted(index, CMD_CONFIGURE_QUADRIX);
        if (nExp >= 1) {
            clearExpList();
            expTableComing = true;
        }
        break;
    default:
        // The five events map onto the CALIBRATION_ results: 224 gives 1 (CALIBRATION_OK) and 228
        // gives 5 (CALIBRATION_MODE).
        if (event >= EVENT_CALIBRATION_FIRST && event <= EVENT_CALIBRATION_LAST)
            emit calibrationResult(event - 223);
        break;
    }
}

// Handles the force logger's status, which comes in two lengths: 18 bytes with a gain word, 16
// without it. The first one also turns the slot into a force logger, with no sensor-ID frame
// needed.
void QuadrixData::handleIvrStatus(unsigned char* f, int len)
{
    qCDebug(lcData) << "handleIvrStatus()";
    if ((len != 16 && len != 18) || !checkSumOK(f, len)) {
        // Tested first, like the logger's status: a corrupt frame must not turn
        // the slot into a force logger.
        qCWarning(lcData) << "logger" << index << "Got status - wrong CS";
        return;
    }
    const int event = f[3];
    Ivr_HardwareVersion = static_cast<short>(bcd(f[4]));
    Ivr_SoftwareVersion = static_cast<short>(bcd(f[5]));
    mode = f[6] == 3 ? 0 : f[6];
    // Limited to the named rows 1 to 5, so a byte of 0 is stored as 1.
    Ivr_rate = static_cast<short>(qBound(1, int(f[7]), 5));
    Ivr_samples = static_cast<short>(word(f, 8));
    int at = 10;
    if (len == 18) {
        Ivr_gain = static_cast<short>(word(f, 10));
        at = 12;
    } else {
        Ivr_gain = 285;
    }
    Ivr_offset1 = static_cast<short>(word(f, at));
    Ivr_offset2 = static_cast<short>(word(f, at + 2));

    if (!ivr) {
        // Makes sure setDrumType does not return early, so the list is built even if the type was
        // already set.
        drumType = 0;
        setDrumType(LOGGER_IVRANE);
        // At rate 5 the mask 21 (binary 10101) selects positions 0, 2 and 4: the 50-range force
        // and the X and Z accelerations. Otherwise 2 selects position 1, the other force sensor.
        setActiveByMask(Ivr_rate == 5 ? 21 : 2);
        // Should a logger status arrive later, handleStatus will announce that connection anew.
        recognized = false;
        ivr = true;
        // setDrumType leaves these indexes as they were; an old one would let replaceSensor
        // re-type a force sensor.
        extTempIndex = extIndex1 = extIndex2 = -1;
        emit communicationEstablished(index);
        qCDebug(lcData) << "logger" << index << "force logger recognised";
        emit recognizedIvr();
    }

    if (sensors.size() >= 2) {
        // Both force sensors share one gain word at different scales: 285 gives 28.5 for the first
        // and 285 for the second.
        sensors.at(0)->setOffset(Ivr_offset1);
        sensors.at(0)->setGain(Ivr_gain * 0.1f);
        sensors.at(1)->setOffset(Ivr_offset2);
        sensors.at(1)->setGain(Ivr_gain);
    }
    qCDebug(lcData) << "offsets" << Ivr_offset1 << Ivr_offset2 << "gain" << Ivr_gain;

    // Applies when the slot is already a force logger but its type was changed since; the sensor
    // list is not rebuilt here.
    if (drumType != LOGGER_IVRANE) {
        drumType = LOGGER_IVRANE;
        emit loggerTypeChanged();
    }
    qCDebug(lcData) << "emit: statusReceived";
    emit statusReceived();

    switch (event) {
    case EVENT_MODE: emit loggerMode(); break;
    case EVENT_RUN_STARTED: qCDebug(lcData) << "Run started!!!!!!!!!!!!!!!!!!!!!!!"; break;
    case EVENT_STOP_BATTERY:
        qCDebug(lcData) << "battery stop";
        emit runTerminated(index, TERMINATE_BATTERY);
        break;
    case EVENT_USER_CHANGE:
    case EVENT_USER_STOP:
        qCDebug(lcData) << "user stop";
        ivrFrameCounter = 0;
        emit runTerminated(index, false);
        break;
    default: break;
    }
}

// Reports what is plugged into the two sockets, as sensor IDs and not as the codes of a status
// frame. ID 0 means an empty socket: the list then gets the placeholder sensor, while extID1 and
// extID2 keep the 0.
void QuadrixData::handleExtEvent(unsigned char* f, int len)
{
    if (len < 6)
        return;
    // The check byte is only logged: the splitter hands on an event with a wrong one only
    // when both IDs are sockets' sensors and the next frame starts after it.
    const unsigned sum = FrameBytes::sum8(f, 6);
    qCDebug(lcData) << "my CS=" << sum;
    if (sum != 0)
        qCWarning(lcData) << "logger" << index << "external-sensor event with a wrong check byte, used";
    const int id1 = f[3];
    const int id2 = f[4];
    hasPhotogateCompatibleSensor = id1 == ORVANTA_HEARTRATE_WAVE || id2 == ORVANTA_HEARTRATE_WAVE;
    hasPhotogate = id1 == ORVANTA_PHOTOGATE || id2 == ORVANTA_PHOTOGATE;
    replaceSensor(true, id1 == 0 ? SENSOR_EXTERNAL : id1);
    extID1 = id1;
    replaceSensor(false, id2 == 0 ? SENSOR_EXTERNAL_B : id2);
    extID2 = id2;
    emit statusReceived();
}

// Does the socket part of handleExtEvent for IDs from another source, without emitting
// statusReceived. A negative ID leaves that socket's sensor and stored ID as they are.
void QuadrixData::handleOrvantaSensors(int ext1, int ext2)
{
    hasPhotogateCompatibleSensor = ext1 == ORVANTA_HEARTRATE_WAVE || ext2 == ORVANTA_HEARTRATE_WAVE;
    hasPhotogate = ext1 == ORVANTA_PHOTOGATE || ext2 == ORVANTA_PHOTOGATE;
    if (ext1 >= 0) {
        replaceSensor(true, ext1 == 0 ? SENSOR_EXTERNAL : ext1);
        extID1 = ext1;
    }
    if (ext2 >= 0) {
        replaceSensor(false, ext2 == 0 ? SENSOR_EXTERNAL_B : ext2);
        extID2 = ext2;
    }
}

// ---- Bootloader replies --------------------------------------------------------------

void QuadrixData::handleProgMem(unsigned char* f, int len)
{
    if (len >= 9 && checkSumOK(f, len)) {
        // The casts keep the shift unsigned: a byte of 0x80 or more moved up by 24 bits would not
        // fit an int.
        const int address = int((quint32(f[3]) << 24) | (quint32(f[4]) << 16) | (quint32(f[5]) << 8) | f[6]);
        emit gotBootloaderMem(address, QByteArray(reinterpret_cast<const char*>(f + 7), len - 8));
    } else {
        qCWarning(lcData) << "QuadrixData::handleProgMem bad CS";
        emit gotBootloaderMem(-1, QByteArray());
    }
}

// Like handleProgMem but with a two-byte address, so the data is len - 6 bytes and the shortest
// frame, 7 bytes, carries one. A bad frame is only logged and emits nothing.
void QuadrixData::handleEEPROM(unsigned char* f, int len)
{
    if (len >= 7 && checkSumOK(f, len))
        emit gotBootloaderMem(word(f, 3), QByteArray(reinterpret_cast<const char*>(f + 5), len - 6));
    else
        qCWarning(lcData) << "QuadrixData::handleEEPROM bad CS";
}

// Passes on the byte f[3] and a four-byte value with the high byte first. The value travels as an
// int, so one with its top bit set arrives negative and should be compared as such.
void QuadrixData::HandleBLCS(unsigned char* f, int len)
{
    if (len < 8)
        return;
    const int flash = int((quint32(f[4]) << 24) | (quint32(f[5]) << 16) | (quint32(f[6]) << 8) | f[7]);
    emit gotBootloaderCS(f[3], flash);
}
