/*
 * Hands name, query mode and parent on to TtySerialPort unchanged.
 */
#include "qextserialport.h"

QextSerialPort::QextSerialPort(const QString& name, int queryMode, QObject* parent)
    : TtySerialPort(name, queryMode, parent)
{
}
