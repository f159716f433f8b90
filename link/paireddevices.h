#pragma once
// The loggers paired with this computer over Bluetooth that have a serial port:
// what the choose-loggers dialog offers and where a slot's logger name comes from.

#include <QMetaType>
#include <QString>
#include <QVector>

// One paired logger: five texts, also reachable by position (0 to 4).
class possibleDevice
{
public:
    QString port;     // 0: serial port, the device path such as /dev/rfcomm0
    QString address;  // 1: Bluetooth address, 12 upper-case hexadecimal digits
    QString prefix;   // 2: the serial service the port was made for ("RFCOMM channel 1")
    QString name;     // 3: the device's Bluetooth name
    QString group;    // 4: group name: empty in the list, filled by the choose-loggers dialog

    QString& operator[](int field);
    const QString& operator[](int field) const;
    bool operator==(const possibleDevice& other) const;
};
Q_DECLARE_METATYPE(possibleDevice)

namespace PairedDevices {

// A device the Bluetooth stack knows.
struct BluetoothDevice
{
    QString address;  // as the stack writes it, such as 00:11:22:AA:BB:CC
    QString name;
    bool paired = false;
};

// A serial port bound to a Bluetooth device.
struct SerialBinding
{
    QString port;     // device path
    QString address;  // remote device's address, in any letter case, with or without colons
    int channel = 0;
};

// The paired loggers with a serial port, in the order of the ports. Safe to call
// from any thread; each call builds a new list.
QVector<possibleDevice> scan();

// Joins the stack's devices with the serial bindings: one candidate per address
// (a later binding of the same address replaces an earlier one in its place), then
// for every candidate one entry per paired device of that address whose name is a
// logger's.
QVector<possibleDevice> join(const QVector<BluetoothDevice>& devices, const QVector<SerialBinding>& bindings);

// Logger names contain quadrix_, mordex_, ivrane_, pimbra_ or jost_ (any letter case).
bool isLoggerName(const QString& name);

// "00:11:22:aa:bb:cc" -> "001122AABBCC".
QString plainAddress(const QString& address);

// Platform layer: what the Bluetooth stack and the kernel report.
QVector<BluetoothDevice> bluetoothDevices();
QVector<SerialBinding> serialBindings();

// Where the platform layer looks. An empty bus address means the system bus; the
// binding directory holds one folder per bound port (rfcommN) with the files
// "address" and "channel". Tests point both at their own.
void setBusAddress(const QString& address);
void setBindingDirectory(const QString& directory);
// How long the Bluetooth stack may take to answer, in ms (default 500).
void setTimeout(int ms);

} // namespace PairedDevices
