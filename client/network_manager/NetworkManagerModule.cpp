/*
 * Asks NetworkManager over D-Bus for the connectivity state, the primary connection's interface
 * name and a wireless interface's signal strength. The exported functions keep no state: each
 * picks a bus, then walks from object to object, using the path one reply gives for the next call.
 * A failed step yields an empty value, which Property refuses as a path, so the failure runs
 * through to the end and comes out as 0, an empty string or -1.
 */
#include "network_manager/NetworkManagerModuleApi.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariant>

namespace {

// Applies to each call, and the calls block. The interface and strength lookups make up to three
// in a row, so either can hold its thread for about 3 seconds.
constexpr int kCallTimeoutMs = 1000;
const char* const kService = "org.freedesktop.NetworkManager";
const char* const kRootPath = "/org/freedesktop/NetworkManager";

// A non-empty name has to be that of a connection already registered with Qt; this constructor
// opens none. An unknown name gives a disconnected bus, which the callers test for.
QDBusConnection Bus(const QString& name)
{
    return name.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection(name);
}

bool Reply(const QDBusConnection& bus, QDBusMessage call, QVariant& value)
{
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    // A timeout also arrives as an error message, so the type test covers it. The empty test is
    // needed because first() must not be called on an empty list. On false, value is left
    // untouched.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    value = reply.arguments().first();
    return true;
}

QVariant Property(const QDBusConnection& bus, const QString& path, const QString& interface,
                  const QString& name)
{
    // NetworkManager gives "/" where there is no object, for example when no connection is
    // primary, so it is treated like an empty path and no call is made.
    if (!bus.isConnected() || path.isEmpty() || path == QLatin1String("/")) {
        return {};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), path,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    QVariant value;
    if (!Reply(bus, call, value)) {
        return {};
    }
    // Properties.Get wraps its answer in a D-Bus variant; this takes the inner value out.
    return value.value<QDBusVariant>().variant();
}

QString PathOf(const QVariant& value)
{
    return value.canConvert<QDBusObjectPath>() ? value.value<QDBusObjectPath>().path() : QString();
}

// NetworkManager's connectivity values: Unknown 0 to Full 4.
constexpr uint kUnknown = 0;
constexpr uint kFull = 4;

} // namespace

extern "C" int qz_nm_connectivity(const QString* connection)
{
    const QVariant value = Property(Bus(*connection), QString::fromLatin1(kRootPath),
                                    QString::fromLatin1(kService), QStringLiteral("Connectivity"));
    bool ok = false;
    const uint connectivity = value.toUInt(&ok);
    // A failed read and a number above 4 both become 0, so a caller can't tell them from a real
    // Unknown.
    return ok && connectivity <= kFull ? int(connectivity) : int(kUnknown);
}

extern "C" void qz_nm_primary_interface(const QString* connection, QString* out)
{
    const QDBusConnection bus = Bus(*connection);
    const QString active = PathOf(Property(bus, QString::fromLatin1(kRootPath), QString::fromLatin1(kService),
                                           QStringLiteral("PrimaryConnection")));
    QVariant devices =
        Property(bus, active, QStringLiteral("org.freedesktop.NetworkManager.Connection.Active"),
                 QStringLiteral("Devices"));
    QString device;
    // Qt leaves an array of object paths packed as a QDBusArgument, which has to be streamed into
    // a list. A failed read has another type and leaves device empty. With several devices, only
    // the first is used.
    if (devices.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = devices.value<QDBusArgument>();
        QList<QDBusObjectPath> paths;
        argument >> paths;
        if (!paths.isEmpty()) {
            device = paths.first().path();
        }
    }
    *out = Property(bus, device, QStringLiteral("org.freedesktop.NetworkManager.Device"),
                    QStringLiteral("Interface"))
               .toString();
}

extern "C" int qz_nm_wireless_strength(const QString* connection, const QString* name)
{
    const QString& interfaceName = *name;
    const QDBusConnection bus = Bus(*connection);
    // The bus is tested here because the first call goes through Reply directly, which, unlike
    // Property, doesn't test it.
    if (interfaceName.isEmpty() || !bus.isConnected()) {
        return -1;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kRootPath),
                                       QString::fromLatin1(kService), QStringLiteral("GetDeviceByIpIface"));
    call << interfaceName;
    QVariant device;
    if (!Reply(bus, call, device)) {
        return -1;
    }
    // GetDeviceByIpIface returns a plain object path, so there is no variant to unwrap. A wired
    // device has no Wireless interface: the read fails, point stays empty and the result is -1.
    const QString point =
        PathOf(Property(bus, PathOf(device), QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless"),
                        QStringLiteral("ActiveAccessPoint")));
    bool ok = false;
    const uint strength = Property(bus, point, QStringLiteral("org.freedesktop.NetworkManager.AccessPoint"),
                                   QStringLiteral("Strength"))
                              .toUInt(&ok);
    // 0 is a valid strength, so -1 marks the lack of one. For example, 73 is returned as 73, while
    // a failed read gives -1.
    return ok && strength <= 100 ? int(strength) : -1;
}
