#pragma once
// The settings store shared by Zantiscope and Zantitune: every key, its type and
// the defaults its readers apply. Both programs name keys only through this file.

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

enum SettingType { SETTING_BOOL, SETTING_INT, SETTING_DOUBLE, SETTING_STRING, SETTING_DATE };

// One key of the store. `scopeDefault` is what Zantiscope assumes for an absent
// key, `tuneDefault` what Zantitune shows for it (the two may differ).
struct SettingKey
{
    const char* name;
    SettingType type;
    QVariant scopeDefault;
    QVariant tuneDefault;

    QString key() const { return QString::fromLatin1(name); }
};

namespace ZantiSettings {

// Store A ("Zantiworks"/"Quadrix"), shared by both programs.
extern const char* const ORGANISATION;
extern const char* const APPLICATION;
// Store B ("Zantiworks"/"Zantiteam"), Zantiscope only.
extern const char* const TEAM_APPLICATION;

// Values that both programs compare stored text with (case-sensitive).
inline constexpr char VERSION_STANDARD[] = "Zantiscope";
inline constexpr char VERSION_JUNIOR[] = "Zantisprout";
inline constexpr char LANGUAGE_SYSTEM[] = "def";    // "language": the system's language
inline constexpr char MAPS_GOOGLE[] = "Google";
inline constexpr char MAPS_OVI[] = "OVI";

} // namespace ZantiSettings

// Store A: the keys that Zantitune edits, in the order it reads them.
extern const SettingKey ZANTI_VERSION;            // "Zantiscope" or "Zantisprout" (junior)
extern const SettingKey ZANTI_PATHS_IMAGES;
extern const SettingKey ZANTI_DASH;               // meter-panel edition for the next start only
extern const SettingKey ZANTI_LANGUAGE;           // "def" = system language
extern const SettingKey ZANTI_CSVSEP_SYSDEF;
extern const SettingKey ZANTI_CSVSEP_SEPCHAR;
extern const SettingKey ZANTI_UNITS_CELSIUS;
extern const SettingKey ZANTI_MAPS_SOURCE;
extern const SettingKey ZANTI_FIRMWARE_PASSWORD;  // stored as a salted hash, see firmwarepassword.h
extern const SettingKey ZANTI_FIRMWARE_PROPASS;   // likewise
extern const SettingKey ZANTI_FIRMWARE_DEFPATH;
extern const SettingKey ZANTI_LAST_BT_PORT;
extern const SettingKey ZANTI_SHOT_HIDEGRID;
extern const SettingKey ZANTI_SELFTEST;
extern const SettingKey ZANTI_DYMOTEST;
extern const SettingKey ZANTI_SHOT_WIDTH;         // integer, or text holding one
extern const SettingKey ZANTI_SHOT_WIDTHACTIVE;
extern const SettingKey ZANTI_LOGGING;
extern const SettingKey ZANTI_SIMULATIONS;

// Written by Zantitune when the language changes (copied from the "Default" keys).
extern const SettingKey ZANTI_PATHS_EXAMPLES;
extern const SettingKey ZANTI_PATHS_EXAMPLES_DEFAULT;
extern const SettingKey ZANTI_PATHS_ACTIVITIES;
extern const SettingKey ZANTI_PATHS_ACTIVITIES_DEFAULT;

// Store A: keys only Zantiscope uses.
extern const SettingKey ZANTI_UNITS_AIR_KPA;
extern const SettingKey ZANTI_UNITS_METER;
extern const SettingKey ZANTI_UNITS_KMH;
extern const SettingKey ZANTI_UNITS_MPH;
extern const SettingKey ZANTI_UNITS_BARO_HPA;
extern const SettingKey ZANTI_CREW_NUM_DEFINED;
extern const SettingKey ZANTI_DESIGN_MAIN_BACKGROUND;
extern const SettingKey ZANTI_DESIGN_GRAPH_BACKGROUND;
extern const SettingKey ZANTI_DESIGN_GRAPH_ACTIVEPLOT;
extern const SettingKey ZANTI_DESIGN_GRAPH_MAX_GRID_COLOR;
extern const SettingKey ZANTI_DESIGN_GRAPH_MIN_GRID_COLOR;
extern const SettingKey ZANTI_DESIGN_GRAPH_MAX_GRID_WIDTH;
extern const SettingKey ZANTI_DESIGN_GRAPH_MIN_GRID_WIDTH;
extern const SettingKey ZANTI_DESIGN_TABLE_TITLE_COLOR;
extern const SettingKey ZANTI_DESIGN_TABLE_EVEN_COLOR;
extern const SettingKey ZANTI_DESIGN_TABLE_ODD_COLOR;
extern const SettingKey ZANTI_LAST_MAP_SOURCE;
extern const SettingKey ZANTI_LAST_LOCATION;
extern const SettingKey ZANTI_UPDATE_DATE;        // default: yesterday (see readDate)
extern const SettingKey ZANTI_UPDATE_HOST;        // no default: no host, no update check
extern const SettingKey ZANTI_VEZEVADUV_USER;
extern const SettingKey ZANTI_VEZEVADUV_PASS;
extern const SettingKey ZANTI_MESSAGE_GRAPH;
extern const SettingKey ZANTI_MESSAGE_GOOGLE;

// Store B.
extern const SettingKey ZANTI_TEAM_LANGUAGE;
extern const SettingKey ZANTI_TEAM_PATHS_ACTIVITIES;

// The per-slot keys: "BT/logger1".."BT/logger8" and "BT/name1".."BT/name8".
// `slot` is zero-based (0 gives "BT/logger1").
SettingKey ZANTI_BT_LOGGER(int slot);
SettingKey ZANTI_BT_NAME(int slot);

// The number of logger slots. "crew/num_defined" is clamped to 0..MAX_LOGGERS wherever it is read.
constexpr int MAX_LOGGERS = 8;
constexpr int ZANTITUNE_SLOTS = 6;

namespace ZantiSettings {

// Opening the stores. Every user opens a store where it needs a value.
std::unique_ptr<QSettings> openStore();
std::unique_ptr<QSettings> openTeamStore();
// The user's own file of the store, for messages; empty where the store is no file.
QString storeFilePath();

// Reading with Zantiscope's defaults.
QVariant read(QSettings& s, const SettingKey& k);
bool readBool(QSettings& s, const SettingKey& k);
int readInt(QSettings& s, const SettingKey& k);       // text that is not a whole number reads as 0
double readDouble(QSettings& s, const SettingKey& k);
QString readString(QSettings& s, const SettingKey& k);
QDate readDate(QSettings& s, const SettingKey& k);    // "update/date" defaults to yesterday

// Reading with Zantitune's defaults.
QVariant readTune(QSettings& s, const SettingKey& k);

void write(QSettings& s, const SettingKey& k, const QVariant& value);

// "crew/num_defined", clamped to 0..MAX_LOGGERS.
int numDefinedLoggers(QSettings& s);

// Writes and forces the store to permanent storage: a write not synced before
// the process ends is lost on Linux.
void writeAndSync(const SettingKey& k, const QVariant& value);

} // namespace ZantiSettings
