#pragma once
// The serial-port device that a logger slot creates for each connection attempt.

#include "ttyserialport.h"

class QextSerialPort : public TtySerialPort
{
    Q_OBJECT
public:
    // `name` is the device path as stored for the slot (such as /dev/rfcomm0);
    // `queryMode` is QextSerialBase::EventDriven or QextSerialBase::Polling.
    explicit QextSerialPort(const QString& name, int queryMode = QextSerialBase::EventDriven,
                            QObject* parent = nullptr);
};
