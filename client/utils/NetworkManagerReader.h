#pragma once

#include <QString>

// What NetworkManager knows of the machine's links, asked over D-Bus when
// it runs: its connectivity check, the interface of its primary connection
// and the signal strength of a wireless interface's access point. Every
// call is bounded (one second a question), so a hung service costs the
// caller at most a few seconds and an absent one nothing.
//
// Threads: any; each call uses the named bus connection, which QtDBus
// shares between threads.
class NetworkManagerReader
{
public:
    // NetworkManager's connectivity values.
    enum Connectivity
    {
        Unknown = 0,
        None = 1,
        Portal = 2,
        Limited = 3,
        Full = 4,
    };

    // The connection of QDBusConnection by that name; "" is the system bus.
    explicit NetworkManagerReader(const QString& connectionName = QString());

    // Unknown when the service is absent or does not say.
    int ReadConnectivity() const;
    // The primary connection's first device's interface; "" when unknown.
    QString PrimaryInterface() const;
    // 0 to 100, or -1 when the interface has no active access point.
    int WirelessStrength(const QString& interfaceName) const;

private:
    QString m_connection;
};
