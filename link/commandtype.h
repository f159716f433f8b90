#pragma once
// Command codes of the logger link. The code picks the frame that MyPortTalker
// writes and, through the logger's acknowledgement, the fan-out step that follows.

#include <QMetaType>

enum commandType {
    CMD_GET_QUADRIX_STATUS = 1,
    CMD_QUADRIX_LOGGING_SETUP = 2,
    CMD_START_LOGGING = 3,
    CMD_STOP_LOGGING = 4,
    CMD_DOWNLOAD_STORED_DATA = 5,
    CMD_GET_EXPERIMENTS_TABLE = 6,
    CMD_SEND_NEXT_PACKET = 7,
    CMD_RESEND_PACKET = 8,
    CMD_STOP_TRANSMISSION = 9,
    CMD_GET_ALL_SENSORS_VALUES = 10,
    // 11 and 12 have no frame.
    CMD_DELETE_LAST_RECORDING = 13,
    CMD_CLEAR_ALL_SAMPLES_MEMORY = 14,
    CMD_GET_ALL_SENSORS_ID = 15,
    CMD_SET_DATE_AND_TIME = 16,
    CMD_CONFIGURE_QUADRIX = 17,
    CMD_CALIBRATE_TEMP = 18,
    // 19 is a logger command (op 0xA9) that has no name.
    CMD_GET_TEST_DATA = 20,
    CMD_JT_WRITE_STRINGS = 21,
    CMD_IVR_START = 22,
    CMD_IVR_STOP = 23,
    CMD_IVR_GET_STATUS = 24,
    CMD_IVR_GET_ALL_SENS_VALUES = 25,
    CMD_IVR_CALIBRATE_AND_TEST = 26,
    CMD_IVR_BL_RUN = 27,
    CMD_BL_RUN = 28,
    CMD_BL_ASK_REPLY = 29,
    CMD_BL_WRITE_PROG_MEM_PAGE = 30,
    CMD_BL_READ_PROG_MEM_PAGE = 31,
    CMD_BL_WRITE_EEPROM_PAGE = 32,
    CMD_BL_READ_EEPROM_PAGE = 33,
    CMD_BL_CONFIRM = 34,
    CMD_BL_ERASE = 35,
    CMD_BL_REQUEST_CS = 36,
    CMD_BL_JOST_ERASE = 37
};

Q_DECLARE_METATYPE(commandType)
