/*
 * Finds the paired loggers that can be reached through a serial port by matching two lists on the
 * Bluetooth address. `scan` fetches the devices and the serial bindings from the platform layer
 * and gives both to `join`, which works only on its arguments and can therefore be run on made-up
 * lists. Addresses are compared after `plainAddress` has brought them to one spelling, and
 * `isLoggerName` then decides which matches are kept.
 */
#include "paireddevices.h"

#include <QDebug>
#include <QRegularExpression>

QString& possibleDevice::operator[](int field)
{
    switch (field) {
    case 0: return port;
    case 1: return address;
    case 2: return prefix;
    case 3: return name;
    // Any position other than 0 to 3 ends here, negative ones included, so a wrong index reads or
    // changes the group.
    default: return group;
    }
}

const QString& possibleDevice::operator[](int field) const
{
    // Borrows the non-const version so that the numbering exists once. The cast is harmless
    // because that version only picks a member and changes nothing.
    return const_cast<possibleDevice&>(*this)[field];
}

bool possibleDevice::operator==(const possibleDevice& other) const
{
    // The group counts too: the same logger with and without a group name is not equal.
    return port == other.port && address == other.address && prefix == other.prefix && name == other.name
           && group == other.group;
}

namespace PairedDevices {

QString plainAddress(const QString& address)
{
    QString plain = address;
    plain.remove(QLatin1Char(':'));
    plain.remove(QLatin1Char('-'));
    return plain.toUpper();
}

bool isLoggerName(const QString& name)
{
    const QString lower = name.toLower();
    // The name may stand anywhere in the text, but the underscore is required: "My Quadrix_12"
    // matches, "Quadrix12" does not.
    for (const char* family : { "quadrix_", "mordex_", "ivrane_", "pimbra_", "jost_" })
        if (lower.contains(QLatin1String(family)))
            return true;
    return false;
}

QVector<possibleDevice> join(const QVector<BluetoothDevice>& devices, const QVector<SerialBinding>& bindings)
{
    // Matches an address that is empty or all zeros once the separators are gone, such as
    // 00:00:00:00:00:00; such a binding names no device and is skipped.
    static const QRegularExpression noAddress(QStringLiteral("^0*$"));
    QVector<possibleDevice> candidates;
    for (const SerialBinding& binding : bindings) {
        possibleDevice candidate;
        candidate.port = binding.port;
        candidate.address = plainAddress(binding.address);
        candidate.prefix = QStringLiteral("RFCOMM channel %1").arg(binding.channel);
        if (noAddress.match(candidate.address).hasMatch())
            continue;
        int same = -1;
        for (int i = 0; i < candidates.size(); ++i)
            if (candidates[i].address == candidate.address)
                same = i;
        // Replacing in place keeps the order: rfcomm0 for A, rfcomm1 for B, then rfcomm2 for A
        // gives rfcomm2, rfcomm1.
        if (same >= 0)
            candidates[same] = candidate;
        else
            candidates.append(candidate);
        qDebug() << "..." << candidate.address << candidate.port << candidate.prefix;
    }
    for (const possibleDevice& candidate : candidates)
        qDebug() << "port=" << candidate.port;

    QVector<possibleDevice> loggers;
    for (const possibleDevice& candidate : candidates) {
        qDebug() << "checking device" << candidate.address << candidate.port;
        for (const BluetoothDevice& device : devices) {
            if (!device.paired || plainAddress(device.address) != candidate.address)
                continue;
            // Works on a copy, since the loop goes on and another device entry with the same
            // address must start from the candidate without a name.
            possibleDevice logger = candidate;
            logger.name = device.name;
            if (isLoggerName(device.name)) {
                loggers.append(logger);
                qDebug() << "BT logger name OK=" << device.name;
            } else {
                qDebug() << "BT logger name NOT OK=" << device.name;
            }
        }
    }
    for (const possibleDevice& logger : loggers)
        qDebug() << "dev=" << logger.name << logger.port;
    return loggers;
}

QVector<possibleDevice> scan()
{
    // C++ does not fix which of the two calls runs first, so neither may rely on the other. A
    // device found in only one of the lists drops out in `join`.
    return join(bluetoothDevices(), serialBindings());
}

} // namespace PairedDevices
