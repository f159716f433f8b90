#pragma once
// The sensor catalogue: every kind of sensor the program knows, keyed by its ID.
// Rows are always found by ID (Sensor::catalogueRow), never by their place in the table.

// One raw sample word as the loggers send it (big-endian on the wire).
typedef unsigned short WORD;

// ---- Sensor IDs -------------------------------------------------------------
// Built-in sensors and the generic inputs of the two external sockets (32, 39).
// 43 to 46 are reserved and have no row.
constexpr int SENSOR_UV = 1;
constexpr int SENSOR_PH = 2;
constexpr int SENSOR_CO = 3;
constexpr int SENSOR_BAROMETER = 4;
constexpr int SENSOR_IR_TEMP = 5;
constexpr int SENSOR_HUMIDITY = 6;
constexpr int SENSOR_GPS = 7;
constexpr int SENSOR_GPS_LAT = 8;
constexpr int SENSOR_GPS_LONG = 9;
constexpr int SENSOR_GPS_SPEED = 10;
constexpr int SENSOR_GPS_ANGLE = 11;
constexpr int SENSOR_AMB_TEMP = 12;
constexpr int SENSOR_EXT_TEMP = 13;
constexpr int SENSOR_COLORIMETER = 14;
constexpr int SENSOR_COLORIMETER_R = 15;
constexpr int SENSOR_COLORIMETER_G = 16;
constexpr int SENSOR_COLORIMETER_B = 17;
constexpr int SENSOR_AMB_TEMP_NTC = 18;
constexpr int SENSOR_EXT_TEMP_NTC = 19;
constexpr int SENSOR_LIGHT = 20;
constexpr int SENSOR_SOUND = 21;
constexpr int SENSOR_HEARTRATE = 22;
constexpr int SENSOR_HEARTRATE_RATE = 23;
constexpr int SENSOR_HEARTRATE_WAVE = 24;
constexpr int SENSOR_DISTANCE = 25;
constexpr int SENSOR_AIRPRESSURE = 26;
constexpr int SENSOR_VOLTAGE = 27;
constexpr int SENSOR_CURRENT = 28;
constexpr int SENSOR_HUMIDITY_ANALOG = 29;
constexpr int SENSOR_AMB_TEMP_NTC_CALC = 30;
constexpr int SENSOR_TURBIDITY = 31;
constexpr int SENSOR_EXTERNAL = 32;
constexpr int SENSOR_MICROPHONE = 33;
constexpr int SENSOR_VOLTAGE_LOW = 34;
constexpr int SENSOR_ACCELERATION = 35;
constexpr int SENSOR_ACCELERATION_X = 36;
constexpr int SENSOR_ACCELERATION_Y = 37;
constexpr int SENSOR_ACCELERATION_Z = 38;
constexpr int SENSOR_EXTERNAL_B = 39;
constexpr int SENSOR_DISSOLVED_OXYGEN = 40;
constexpr int SENSOR_CONDUCTIVITY = 41;
constexpr int SENSOR_THERMOCOUPLE = 42;
constexpr int SENSOR_BAROMETER_KPA = 47;
constexpr int SENSOR_ION = 48;
constexpr int SENSOR_VOLTAGE_JOST = 49;
constexpr int SENSOR_CURRENT_JOST = 50;

// A computed curve (smoothed, derivative) or an imported column.
constexpr int SENSOR_SPECIAL = 99;

// The maker's external sensors; they travel on the link under their own ID.
constexpr int ORVANTA_FIRST = 101;
constexpr int ORVANTA_CURRENT = 101;
constexpr int ORVANTA_RESPIRATION = 102;
constexpr int ORVANTA_VOLTAGE = 103;
constexpr int ORVANTA_MAGNETIC10 = 104;
constexpr int ORVANTA_MAGNETIC02 = 105;
constexpr int ORVANTA_HEARTRATE_WAVE = 106;
constexpr int ORVANTA_TEMPERATURE = 107;
constexpr int ORVANTA_CO2 = 108;
constexpr int ORVANTA_CURRENT12 = 109;
constexpr int ORVANTA_VOLTAGE30 = 110;
constexpr int ORVANTA_THERMOCOUPLE = 111;
constexpr int ORVANTA_PHOTOGATE = 112;
constexpr int ORVANTA_PHOTOGATE_HEART = 113;
constexpr int ORVANTA_HEARTRATE_RATE = 114;
constexpr int ORVANTA_LAST = 114;

// Quantities of the simulations.
constexpr int SENSOR_SIM_DISTANCE = 200;
constexpr int SENSOR_SIM_SPEED = 201;
constexpr int SENSOR_SIM_ENERGY = 202;
constexpr int SENSOR_SIM_ANGLE = 203;

// Channels of the force-and-acceleration logger.
constexpr int SENSOR_IVR_FORCE50 = 250;
constexpr int SENSOR_IVR_FORCE5 = 251;
constexpr int SENSOR_IVR_ACC_X = 252;
constexpr int SENSOR_IVR_ACC_Y = 253;
constexpr int SENSOR_IVR_ACC_Z = 254;

// Vernier sensors in the external sockets; on the link they are ID - VERNIER_CODE (1..38).
constexpr int VERNIER_CODE = 299;
constexpr int VERNIER_FIRST = 300;
constexpr int VERNIER_3DACC = 300;
constexpr int VERNIER_ANEMOMETER = 301;
constexpr int VERNIER_BAROMETER = 302;
constexpr int VERNIER_BLOOD_PRESSURE = 303;
constexpr int VERNIER_CHARGE100 = 304;
constexpr int VERNIER_CO2_10000 = 305;
constexpr int VERNIER_CO2_100000 = 306;
constexpr int VERNIER_COLORIMETER = 307;
constexpr int VERNIER_CONDUCTIVITY200 = 308;
constexpr int VERNIER_CONDUCTIVITY2000 = 309;
constexpr int VERNIER_CONDUCTIVITY20000 = 310;
constexpr int VERNIER_CURRENT = 311;
constexpr int VERNIER_DISSOLVED_OXYGEN = 312;
constexpr int VERNIER_EKG = 313;
constexpr int VERNIER_ELECTRODE_AMPLIFIER = 314;
constexpr int VERNIER_FLOW_RATE = 315;
constexpr int VERNIER_FORCE10 = 316;
constexpr int VERNIER_FORCE50 = 317;
constexpr int VERNIER_GAS_PRESSURE = 318;
constexpr int VERNIER_LIGHT600 = 319;
constexpr int VERNIER_LIGHT6000 = 320;
constexpr int VERNIER_LIGHT150000 = 321;
constexpr int VERNIER_MAGNETIC_FIELD_03 = 322;
constexpr int VERNIER_MAGNETIC_FIELD_64 = 323;
constexpr int VERNIER_MICROPHONE = 324;
constexpr int VERNIER_O2_GAS_SENSOR = 325;
constexpr int VERNIER_ORP = 326;
constexpr int VERNIER_PH = 327;
constexpr int VERNIER_PHOTOGATE = 328;
constexpr int VERNIER_RELATIVE_HUMIDITY = 329;
constexpr int VERNIER_RESPIRATION = 330;
constexpr int VERNIER_SALINITY = 331;
constexpr int VERNIER_SPIROMETER = 332;
constexpr int VERNIER_SOUND_LEVEL = 333;
constexpr int VERNIER_SOIL_MOISTURE = 334;
constexpr int VERNIER_UVA = 335;
constexpr int VERNIER_UVB = 336;
constexpr int VERNIER_VOLTAGE = 337;
constexpr int VERNIER_LAST = 337;

// End marker of the catalogue; no sensor has it.
constexpr int SENSOR_LAST = 999;

// The force logger reports no gain in its short status frame; this is the gain it
// means then (raw counts per newton of the 5 N channel; the 50 N channel uses a tenth).
constexpr float FORCE_DEFAULT_GAIN = 285.0f;

// ---- The catalogue ----------------------------------------------------------
// One row. Texts are UTF-8; `name`, `uname` and `iconNameColor` are looked up in
// translation context "Sensor" when a Sensor is made.
struct SensorCatalogueRow
{
    int ID;
    const char* name;           // at most 24 characters
    const char* uname;          // unit text in the base unit, at most 9 characters
    double min;                 // measuring range in the base unit
    double max;
    const char* iconNameGray;   // base name of the grey icon (not translated)
    const char* iconNameColor;  // base name of the colour icons (translated)
    double demoVal;             // what meters show before any data
    double prec;                // decimals shown
    bool showCurve;
    int numBytes;               // bytes of one sample in logger frames
    int nSens;                  // 1 plain, >1 compound (sub-sensor count), 0 sub-sensor only
    int virtualIDs[4];          // sub-sensor IDs of a compound sensor, in order
};

constexpr int SENSORS_MASTER_ROWS = 109;
// The catalogue in its published order, ending with the row of SENSOR_LAST.
extern const SensorCatalogueRow sensorsMaster[SENSORS_MASTER_ROWS];
