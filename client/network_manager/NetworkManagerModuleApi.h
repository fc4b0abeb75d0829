#pragma once

#include <QString>

// libQZNetworkManager.so: what utils/NetworkManagerReader asks NetworkManager,
// over Qt D-Bus. The program opens it at the first question, so neither Qt
// D-Bus nor the bus client libraries under it are mapped while it starts.
// `connection` names a QDBusConnection; "" is the system bus.
#define QZ_NM_API extern "C" __attribute__((visibility("default")))

QZ_NM_API int qz_nm_connectivity(const QString* connection);
QZ_NM_API void qz_nm_primary_interface(const QString* connection, QString* out);
QZ_NM_API int qz_nm_wireless_strength(const QString* connection, const QString* interfaceName);
