// The paired Bluetooth devices on Linux: BlueZ's device objects on the system bus,
// and the RFCOMM serial ports bound to them as the kernel lists them in sysfs.

#include "paireddevices.h"

#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>

namespace PairedDevices {

namespace {

// Both query functions work on a snapshot of these settings, so a setter called during a query
// takes effect from the next one.
struct Sources
{
    // Empty selects the system bus; anything else is a D-Bus address that busFor opens as a
    // connection of its own.
    QString busAddress;
    QString bindingDirectory = QStringLiteral("/sys/class/tty");
    // A connection attempt waits for this list: a Bluetooth stack that hangs must
    // not hold it up for D-Bus's default 25 s.
    int timeoutMs = 500;
};

QMutex sourcesLock;
Sources sources;

// Returns a copy, so the lock is held only for the copying and a setter never waits for a D-Bus
// call that blocks until its timeout.
Sources currentSources()
{
    QMutexLocker lock(&sourcesLock);
    return sources;
}

// Connections to a given address are shared: the name is derived from the address, so a later call
// with the same address finds the open connection again. The digest serves only as a name of fixed
// length and plain characters.
QDBusConnection busFor(const QString& address)
{
    if (address.isEmpty())
        return QDBusConnection::systemBus();
    const QString name = QStringLiteral("zantiscope-bluez-")
                         + QString::fromLatin1(
                             QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Md5).toHex());
    QDBusConnection bus(name);
    if (bus.isConnected())
        return bus;
    // connectToBus hands back an existing connection of that name even when it is dead, so the old
    // entry has to go before a new attempt can succeed.
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(address, name);
}

// A file that cannot be opened gives a null string, which the callers take over as an empty
// address or, through toInt, as channel 0.
QString readLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readLine()).trimmed();
}

} // namespace

void setBusAddress(const QString& address)
{
    QMutexLocker lock(&sourcesLock);
    sources.busAddress = address;
}

void setBindingDirectory(const QString& directory)
{
    QMutexLocker lock(&sourcesLock);
    sources.bindingDirectory = directory;
}

void setTimeout(int ms)
{
    QMutexLocker lock(&sourcesLock);
    sources.timeoutMs = ms;
}

// Every failure is logged and returns an empty list, so the caller cannot tell it from a machine
// without devices. Unpaired devices are listed too; the paired flag tells them apart.
QVector<BluetoothDevice> bluetoothDevices()
{
    const Sources where = currentSources();
    QVector<BluetoothDevice> devices;
    QDBusConnection bus = busFor(where.busAddress);
    if (!bus.isConnected()) {
        qDebug() << "Bluetooth: no D-Bus connection:" << bus.lastError().message();
        return devices;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/"),
                                                       QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                       QStringLiteral("GetManagedObjects"));
    // Blocks the calling thread for at most timeoutMs. A timeout comes back as an error message,
    // not as a reply, and is caught by the type check below.
    QDBusMessage reply = bus.call(call, QDBus::Block, where.timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qDebug() << "Bluetooth: BlueZ did not answer:" << reply.errorMessage();
        return devices;
    }

    // a{oa{sa{sv}}}: object path -> interface -> properties. A map keeps the paths
    // sorted, so the order does not depend on the daemon.
    QMap<QString, QVariantMap> deviceObjects;
    // Must stay const: on a non-const QDBusArgument, beginMapEntry and endMapEntry would pick the
    // overloads for writing.
    const QDBusArgument objects = reply.arguments().constFirst().value<QDBusArgument>();
    // The reading below follows this signature blindly, so any other layout is turned away first.
    if (objects.currentSignature() != QLatin1String("a{oa{sa{sv}}}")) {
        qDebug() << "Bluetooth: unexpected answer" << objects.currentSignature();
        return devices;
    }
    objects.beginMap();
    // atEnd refers to the innermost open container, so each begin needs its matching end before
    // the outer loop tests again.
    while (!objects.atEnd()) {
        QDBusObjectPath path;
        objects.beginMapEntry();
        objects >> path;
        objects.beginMap();
        while (!objects.atEnd()) {
            QString interface;
            QVariantMap properties;
            objects.beginMapEntry();
            // The properties of unwanted interfaces are read as well, because the read position
            // has to pass them to reach the next entry.
            objects >> interface >> properties;
            objects.endMapEntry();
            if (interface == QLatin1String("org.bluez.Device1"))
                deviceObjects.insert(path.path(), properties);
        }
        objects.endMap();
        objects.endMapEntry();
    }
    objects.endMap();

    for (const QVariantMap& properties : deviceObjects) {
        BluetoothDevice device;
        device.address = properties.value(QStringLiteral("Address")).toString();
        device.name = properties.value(QStringLiteral("Name")).toString();
        if (device.name.isEmpty())
            device.name = properties.value(QStringLiteral("Alias")).toString();
        // A property missing from the map yields an invalid QVariant: false here, an empty string
        // for the address and names.
        device.paired = properties.value(QStringLiteral("Paired")).toBool();
        devices.append(device);
    }
    qDebug() << "Bluetooth devices:" << devices.size();
    return devices;
}

// The number is kept beside each binding only for sorting and dropped at the end. A directory that
// is missing gives an empty list.
QVector<SerialBinding> serialBindings()
{
    const Sources where = currentSources();
    static const QRegularExpression rfcommName(QStringLiteral("^rfcomm(\\d+)$"));
    QVector<QPair<int, SerialBinding>> found;
    // Entries of /sys/class/tty are symbolic links to device directories; the Dirs filter accepts
    // links that lead to a directory.
    const QStringList entries = QDir(where.bindingDirectory).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& entry : entries) {
        QRegularExpressionMatch match = rfcommName.match(entry);
        if (!match.hasMatch())
            continue;
        SerialBinding binding;
        binding.port = QStringLiteral("/dev/") + entry;
        binding.address = readLine(where.bindingDirectory + '/' + entry + QStringLiteral("/address"));
        binding.channel = readLine(where.bindingDirectory + '/' + entry + QStringLiteral("/channel")).toInt();
        found.append({ match.captured(1).toInt(), binding });
    }
    // rfcomm2 before rfcomm10
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QVector<SerialBinding> bindings;
    for (const auto& entry : found)
        bindings.append(entry.second);
    qDebug() << "RFCOMM ports:" << bindings.size();
    return bindings;
}

} // namespace PairedDevices
