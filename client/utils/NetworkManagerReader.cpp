/*
 * Each method hands its question to a function of libQZNetworkManager.so, named through
 * TAVLO_LATE_CALL, with the connection name passed by address.
 */
#include "utils/NetworkManagerReader.h"

#include "network_manager/NetworkManagerModuleApi.h"
#include "utils/LateLibrary.h"

#define TAVLO_NM(name) TAVLO_LATE_CALL("libQZNetworkManager.so", name)

NetworkManagerReader::NetworkManagerReader(const QString& connectionName) : m_connection(connectionName) {}

int NetworkManagerReader::ReadConnectivity() const
{
    return TAVLO_NM(qz_nm_connectivity)(&m_connection);
}

QString NetworkManagerReader::PrimaryInterface() const
{
    // Stays empty, the answer for unknown, unless the call fills it.
    QString name;
    TAVLO_NM(qz_nm_primary_interface)(&m_connection, &name);
    return name;
}

int NetworkManagerReader::WirelessStrength(const QString& interfaceName) const
{
    return TAVLO_NM(qz_nm_wireless_strength)(&m_connection, &interfaceName);
}
