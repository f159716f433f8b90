#include "settingskeys.h"

#include "diskfile.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

namespace ZantiSettings {
const char* const ORGANISATION = "Zantiworks";
const char* const APPLICATION = "Quadrix";
const char* const TEAM_APPLICATION = "Zantiteam";
} // namespace ZantiSettings

// Store A, edited by Zantitune.
const SettingKey ZANTI_VERSION{"version", SETTING_STRING, ZantiSettings::VERSION_STANDARD,
                                ZantiSettings::VERSION_STANDARD};
const SettingKey ZANTI_PATHS_IMAGES{"paths/images", SETTING_STRING, QVariant(), QVariant()};  // program folder
const SettingKey ZANTI_DASH{"Zantidash", SETTING_BOOL, false, false};
const SettingKey ZANTI_LANGUAGE{"language", SETTING_STRING, ZantiSettings::LANGUAGE_SYSTEM,
                                 ZantiSettings::LANGUAGE_SYSTEM};
const SettingKey ZANTI_CSVSEP_SYSDEF{"csvsep/sysdef", SETTING_BOOL, true, true};
const SettingKey ZANTI_CSVSEP_SEPCHAR{"csvsep/sepchar", SETTING_STRING, "", ""};
const SettingKey ZANTI_UNITS_CELSIUS{"units/celsius", SETTING_BOOL, true, true};
const SettingKey ZANTI_MAPS_SOURCE{"maps/source", SETTING_STRING, ZantiSettings::MAPS_GOOGLE,
                                    ZantiSettings::MAPS_GOOGLE};
// The default passwords come from the system-wide store, provisioned at install
// with the passwords given to zanti-provision; absent, no password matches.
const SettingKey ZANTI_FIRMWARE_PASSWORD{"firmware/password", SETTING_STRING, "", ""};
const SettingKey ZANTI_FIRMWARE_PROPASS{"firmware/propass", SETTING_STRING, "", ""};
// Zantitune's suggestions for an absent firmware folder and Bluetooth ports are
// names of the platform: Windows has its usual Bluetooth COM ports and install
// folder; elsewhere a port is a device path that the choose-loggers dialog stores,
// so Zantitune suggests none, as Zantiscope assumes none.
#ifdef Q_OS_WIN
const SettingKey ZANTI_FIRMWARE_DEFPATH{"firmware/defpath", SETTING_STRING, "", "C:\\VIra\\Quadrix Firmware"};
const SettingKey ZANTI_LAST_BT_PORT{"lastBTPortName", SETTING_STRING, QVariant(), "COM10"};
#else
const SettingKey ZANTI_FIRMWARE_DEFPATH{"firmware/defpath", SETTING_STRING, "", ""};
const SettingKey ZANTI_LAST_BT_PORT{"lastBTPortName", SETTING_STRING, QVariant(), ""};
#endif
const SettingKey ZANTI_SHOT_HIDEGRID{"shot/hidegrid", SETTING_BOOL, false, false};
const SettingKey ZANTI_SELFTEST{"SelfTest", SETTING_BOOL, false, false};
const SettingKey ZANTI_DYMOTEST{"DymoTest", SETTING_BOOL, false, false};
const SettingKey ZANTI_SHOT_WIDTH{"shot/width", SETTING_INT, 2, 2};
const SettingKey ZANTI_SHOT_WIDTHACTIVE{"shot/widthactive", SETTING_INT, 4, 4};
const SettingKey ZANTI_LOGGING{"logging", SETTING_BOOL, false, false};
const SettingKey ZANTI_SIMULATIONS{"simulations", SETTING_BOOL, false, false};

const SettingKey ZANTI_PATHS_EXAMPLES{"paths/Examples", SETTING_STRING, "", ""};
const SettingKey ZANTI_PATHS_EXAMPLES_DEFAULT{"paths/ExamplesDefault", SETTING_STRING, "", ""};
const SettingKey ZANTI_PATHS_ACTIVITIES{"paths/Activities", SETTING_STRING, "", ""};
const SettingKey ZANTI_PATHS_ACTIVITIES_DEFAULT{"paths/ActivitiesDefault", SETTING_STRING, "", ""};

// Store A, Zantiscope only.
const SettingKey ZANTI_UNITS_AIR_KPA{"units/air_kpa", SETTING_BOOL, true, QVariant()};
const SettingKey ZANTI_UNITS_METER{"units/meter", SETTING_BOOL, true, QVariant()};
const SettingKey ZANTI_UNITS_KMH{"units/kmh", SETTING_BOOL, true, QVariant()};
const SettingKey ZANTI_UNITS_MPH{"units/mph", SETTING_BOOL, true, QVariant()};
const SettingKey ZANTI_UNITS_BARO_HPA{"units/baro_hpa", SETTING_BOOL, false, QVariant()};
const SettingKey ZANTI_CREW_NUM_DEFINED{"crew/num_defined", SETTING_INT, 4, QVariant()};
const SettingKey ZANTI_DESIGN_MAIN_BACKGROUND{"design/main/background", SETTING_STRING, "#f0f0f0", QVariant()};
const SettingKey ZANTI_DESIGN_GRAPH_BACKGROUND{"design/graph/background", SETTING_STRING, "#f0f0f0", QVariant()};
const SettingKey ZANTI_DESIGN_GRAPH_ACTIVEPLOT{"design/graph/activeplot", SETTING_STRING, "#f0f0f0", QVariant()};
const SettingKey ZANTI_DESIGN_GRAPH_MAX_GRID_COLOR{"design/graph/max_grid/color", SETTING_STRING, "#757575", QVariant()};
const SettingKey ZANTI_DESIGN_GRAPH_MIN_GRID_COLOR{"design/graph/min_grid/color", SETTING_STRING, "#d0d0d0", QVariant()};
const SettingKey ZANTI_DESIGN_GRAPH_MAX_GRID_WIDTH{"design/graph/max_grid/width", SETTING_DOUBLE, 0.8, QVariant()};
const SettingKey ZANTI_DESIGN_GRAPH_MIN_GRID_WIDTH{"design/graph/min_grid/width", SETTING_DOUBLE, 0.8, QVariant()};
const SettingKey ZANTI_DESIGN_TABLE_TITLE_COLOR{"design/table/title_color", SETTING_STRING, "#cbcbcb", QVariant()};
const SettingKey ZANTI_DESIGN_TABLE_EVEN_COLOR{"design/table/even_color", SETTING_STRING, "#dcdcdc", QVariant()};
const SettingKey ZANTI_DESIGN_TABLE_ODD_COLOR{"design/table/odd_color", SETTING_STRING, "#f0f0f0", QVariant()};
const SettingKey ZANTI_LAST_MAP_SOURCE{"lastMapSource", SETTING_STRING, "Google", QVariant()};
const SettingKey ZANTI_LAST_LOCATION{"lastLocation", SETTING_STRING, QVariant(), QVariant()};
const SettingKey ZANTI_UPDATE_DATE{"update/date", SETTING_DATE, QVariant(), QVariant()};
const SettingKey ZANTI_UPDATE_HOST{"update/host", SETTING_STRING, "", QVariant()};
const SettingKey ZANTI_VEZEVADUV_USER{"VezevaDuv/user", SETTING_STRING, QVariant(), QVariant()};
const SettingKey ZANTI_VEZEVADUV_PASS{"VezevaDuv/pass", SETTING_STRING, QVariant(), QVariant()};
const SettingKey ZANTI_MESSAGE_GRAPH{"message/graph", SETTING_BOOL, QVariant(), QVariant()};
const SettingKey ZANTI_MESSAGE_GOOGLE{"message/google", SETTING_BOOL, QVariant(), QVariant()};

// Store B.
const SettingKey ZANTI_TEAM_LANGUAGE{"language", SETTING_STRING, "def", QVariant()};
const SettingKey ZANTI_TEAM_PATHS_ACTIVITIES{"paths/Activities", SETTING_STRING, "", QVariant()};

namespace {
// Key names must outlive the SettingKey that points at them.
const char* const loggerKeys[MAX_LOGGERS] = {"BT/logger1", "BT/logger2", "BT/logger3", "BT/logger4",
                                             "BT/logger5", "BT/logger6", "BT/logger7", "BT/logger8"};
const char* const nameKeys[MAX_LOGGERS] = {"BT/name1", "BT/name2", "BT/name3", "BT/name4",
                                           "BT/name5", "BT/name6", "BT/name7", "BT/name8"};
#ifdef Q_OS_WIN
const char* const tunePorts[ZANTITUNE_SLOTS] = {"COM26", "COM35", "COM32", "COM41", "COMxx", "COMxx"};
#else
// Empty, like "COMxx", is a slot without a logger.
const char* const tunePorts[ZANTITUNE_SLOTS] = {"", "", "", "", "", ""};
#endif
} // namespace

SettingKey ZANTI_BT_LOGGER(int slot)
{
    Q_ASSERT(slot >= 0 && slot < MAX_LOGGERS);
    slot = qBound(0, slot, MAX_LOGGERS - 1);
    return SettingKey{loggerKeys[slot], SETTING_STRING, "COMxx",
                      slot < ZANTITUNE_SLOTS ? QVariant(tunePorts[slot]) : QVariant()};
}

SettingKey ZANTI_BT_NAME(int slot)
{
    Q_ASSERT(slot >= 0 && slot < MAX_LOGGERS);
    slot = qBound(0, slot, MAX_LOGGERS - 1);
    // Zantiscope's slot link fills "Group %1" with the zero-based slot; Zantitune shows one-based names.
    return SettingKey{nameKeys[slot], SETTING_STRING, QString("Group %1").arg(slot),
                      slot < ZANTITUNE_SLOTS ? QVariant(QString("Group %1").arg(slot + 1)) : QVariant()};
}

namespace {

// A settings file holds a few kilobytes; one far beyond is no settings file.
constexpr qint64 MaxSettingsFileBytes = qint64(1) << 20;

bool readNothing(QIODevice&, QSettings::SettingsMap&)
{
    return true;
}

bool writeNothing(QIODevice&, const QSettings::SettingsMap&)
{
    return false;
}

// The files a store is read from where the native format is a file: the user's own
// first, then the shared ones, each per application and per organisation.
QStringList storeFiles(const char* application)
{
    QStringList files;
#if !defined(Q_OS_WIN) && !defined(Q_OS_DARWIN)
    const QString org = QString::fromLatin1(ZantiSettings::ORGANISATION);
    const QString app = QString::fromLatin1(application);
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << dir + QLatin1Char('/') + org + QLatin1Char('/') + app + QLatin1String(".conf")
              << dir + QLatin1Char('/') + org + QLatin1String(".conf");
#else
    Q_UNUSED(application)
#endif
    return files;
}

// Each bad file is logged once per run, however often the store is opened.
void logIgnored(const QString& reason)
{
    static QMutex lock;
    static QSet<QString> logged;
    QMutexLocker locker(&lock);
    if (logged.contains(reason))
        return;
    logged.insert(reason);
    qWarning().noquote() << "Settings file ignored, the defaults are used instead:" << reason;
}

// The settings store reads its files whole when it is opened: a pipe in their place
// would block for good (before any window shows), a device would never end. Such a
// file is left out. Without its own file a store reads and keeps nothing: the
// defaults hold for the run, and a save reports that it could not be written.
std::unique_ptr<QSettings> openChecked(const char* application)
{
    const QStringList files = storeFiles(application);
    bool ownFileBad = false;
    bool anyBad = false;
    for (int i = 0; i < files.size(); ++i) {
        const QString reason = DiskFile::unusableReason(files.at(i), MaxSettingsFileBytes);
        if (reason.isEmpty())
            continue;
        logIgnored(reason);
        anyBad = true;
        ownFileBad = ownFileBad || i == 0;
    }
    if (!anyBad)
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           ZantiSettings::ORGANISATION, application);
    if (!ownFileBad)
        return std::make_unique<QSettings>(files.first(), QSettings::IniFormat);
    static const QSettings::Format nothing =
        QSettings::registerFormat(QStringLiteral("ignored"), readNothing, writeNothing);
    return std::make_unique<QSettings>(
        QDir::temp().filePath(QStringLiteral("zantiworks-%1-unreadable.ignored").arg(QLatin1String(application))),
        nothing);
}

} // namespace

namespace ZantiSettings {

std::unique_ptr<QSettings> openStore()
{
    return openChecked(APPLICATION);
}

std::unique_ptr<QSettings> openTeamStore()
{
    return openChecked(TEAM_APPLICATION);
}

QString storeFilePath()
{
    return storeFiles(APPLICATION).value(0);
}

QVariant read(QSettings& s, const SettingKey& k)
{
    return s.value(k.key(), k.scopeDefault);
}

QVariant readTune(QSettings& s, const SettingKey& k)
{
    return s.value(k.key(), k.tuneDefault);
}

bool readBool(QSettings& s, const SettingKey& k)
{
    return read(s, k).toBool();
}

int readInt(QSettings& s, const SettingKey& k)
{
    return read(s, k).toInt();  // text that is not a whole number converts to 0
}

double readDouble(QSettings& s, const SettingKey& k)
{
    return read(s, k).toDouble();
}

QString readString(QSettings& s, const SettingKey& k)
{
    return read(s, k).toString();
}

QDate readDate(QSettings& s, const SettingKey& k)
{
    QVariant def = k.scopeDefault;
    if (!def.isValid() && k.type == SETTING_DATE)
        def = QDate::currentDate().addDays(-1);
    QDate d = s.value(k.key(), def).toDate();
    return d.isValid() ? d : QDate::currentDate().addDays(-1);
}

void write(QSettings& s, const SettingKey& k, const QVariant& value)
{
    s.setValue(k.key(), value);
}

int numDefinedLoggers(QSettings& s)
{
    return qBound(0, readInt(s, ZANTI_CREW_NUM_DEFINED), MAX_LOGGERS);
}

void writeAndSync(const SettingKey& k, const QVariant& value)
{
    auto s = openStore();
    write(*s, k, value);
    s->sync();
}

} // namespace ZantiSettings
