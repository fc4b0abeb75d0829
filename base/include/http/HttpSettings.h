#pragma once

#include "common/QZExport.h"

#include <QString>

// Process-wide settings of every HTTPS transfer of this library (requests,
// downloads, object-storage uploads).
//
// Threads: may be called from any thread; transfers read the value when
// they start.
class QZ_API HttpSettings
{
public:
    // PEM file of the certificate authorities that servers are checked
    // against instead of the system's store; empty (the default) uses the
    // system's store. Until a program sets one, the common config.ini's
    // "/HTTPHOST/CaBundle" (read at the first call). Verification of the
    // certificate and the host name is always on.
    static void SetCaBundlePath(const QString& path);
    static QString CaBundlePath();
};
