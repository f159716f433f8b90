#pragma once
// Constants of the logger link: logger type codes, stop reasons, calibration
// results and the answers of the frame identification.

// Logger type codes, byte 4 of a logger's status frame.
constexpr int LOGGER_ALTIQ_OLD = 17;
constexpr int LOGGER_ALTIQ = 18;
constexpr int LOGGER_ALTIQ_UI = 19;
constexpr int LOGGER_BREVO_OLD = 34;
constexpr int LOGGER_BREVO_DEMO = 35;   // every slot's type until its logger is identified
constexpr int LOGGER_BREVO = 36;
constexpr int LOGGER_COBRIN = 51;
constexpr int LOGGER_DESSA = 68;
constexpr int LOGGER_EMBREL = 85;
constexpr int LOGGER_EMBREL_INT = 86;
constexpr int LOGGER_FJORNEL = 102;
constexpr int LOGGER_GARVIK_INT = 119;
constexpr int LOGGER_HARLUNE_INT = 136;
constexpr int LOGGER_GARVIK_INT_2 = 153;
constexpr int LOGGER_HARLUNE_INT_2 = 170;
constexpr int LOGGER_JOST_BASIC = 240;
// The force-and-acceleration logger; never reported by a logger, set on recognition.
constexpr int LOGGER_IVRANE = 250;

// Reasons of runTerminated(int index, int reason).
constexpr int TERMINATE_BATTERY = 2;
constexpr int TERMINATE_MEMORY = 3;
constexpr int TERMINATE_MAXEXP = 4;
constexpr int TERMINATE_NOSENS = 5;

// Results of calibrationResult(int).
constexpr int CALIBRATION_OK = 1;
constexpr int CALIBRATION_ALLREADY = 2;
constexpr int CALIBRATION_FAR = 3;
constexpr int CALIBRATION_RANGE = 4;
constexpr int CALIBRATION_MODE = 5;

// Status events (byte 3 of a logger's status frame).
constexpr int EVENT_USER_CHANGE = 0;
constexpr int EVENT_MODE = 16;
constexpr int EVENT_SETUP_OK = 17;
constexpr int EVENT_RUN_STARTED = 34;
constexpr int EVENT_STOP_BATTERY = 35;
constexpr int EVENT_STOP_MEMORY = 36;
constexpr int EVENT_STOP_NOSENS = 37;
constexpr int EVENT_USER_STOP = 51;
constexpr int EVENT_DOWNLOAD_BEGIN = 68;
constexpr int EVENT_EXP_TABLE = 69;
constexpr int EVENT_DOWNLOAD_END = 70;
constexpr int EVENT_STRINGS_OK = 145;
constexpr int EVENT_CONFIG_OK = 221;
constexpr int EVENT_CALIBRATION_FIRST = 224;
constexpr int EVENT_CALIBRATION_LAST = 228;

// Frame prefixes.
constexpr unsigned char PREFIX_LOGGER = 0x2E;       // '.', then 0x69
constexpr unsigned char PREFIX_LOGGER_2 = 0x69;
constexpr unsigned char PREFIX_IVR = 0x3E;          // '>', then 0x79 or 0x7A
constexpr unsigned char PREFIX_IVR_2 = 0x79;
constexpr unsigned char PREFIX_IVR_2B = 0x7A;
constexpr unsigned char PREFIX_BL = 0x4C;           // 'L', then 0x79
constexpr unsigned char PREFIX_BL_2 = 0x79;

// Answers of QuadrixData::identifyPacket: a frame kind, junk, a damaged frame or wait.
enum packetKind {
    PACKET_STATUS = 1,          // logger 0x83
    PACKET_SENSID,              // logger 0x82
    PACKET_EXT_EVENT,           // logger 0x85
    PACKET_ONLINE,              // logger 0x84
    PACKET_TELEMETRY,           // logger 0x81
    PACKET_TEST_DATA,           // logger 0xA8
    PACKET_INFO,                // logger 0x45, 0x55
    PACKET_DATA,                // logger 0x44, 0x54
    PACKET_IVR_STATUS,          // force logger 0x83, 0x84
    PACKET_IVR_FETCH,           // force logger 0x81
    PACKET_IVR_ONLINE_SLOW,     // force logger 0xF0 to 0xF2
    PACKET_IVR_ONLINE_FAST,     // force logger 0xF3
    PACKET_BL_READY,            // bootloader 0x11
    PACKET_BL_READY_IVR,        // bootloader 0x12
    PACKET_BL_COMMAND_OK,       // bootloader 0x14
    PACKET_BL_COMMAND_BAD,      // bootloader 0x15
    PACKET_BL_ERASE_OK,         // bootloader 0x20
    PACKET_BL_PROG_MEM,         // bootloader 0x23
    PACKET_BL_EEPROM,           // bootloader 0x24
    PACKET_BL_CS,               // bootloader 0x27
    PACKET_JUNK = 100,
    // A whole frame of a known kind whose check byte is wrong: dropped like junk (its
    // first byte up to the next frame start inside it), and reported by its kind.
    PACKET_DAMAGED = 150,
    PACKET_WAIT = 200
};

// The longest frame a logger sends (a download data frame).
constexpr int MAX_FRAME_LENGTH = 767;

// A logger that brings nothing for this long has stalled: the slot manager sends a
// command that was not acknowledged again, and a download that made no progress is
// given up.
constexpr int LINK_STALL_MS = 5000;
