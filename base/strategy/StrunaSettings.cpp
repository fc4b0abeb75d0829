#include "strategy/StrunaSettings.h"

#include "config/HostTable.h"

namespace {

// Without the host the address stays without one, and the HTTP client
// refuses it: no request leaves for a name nobody configured.
QString Base(HostKey key)
{
    const QString base = HostTable::Read(key);
    return base.isEmpty() ? QStringLiteral("https://") : base;
}

} // namespace

QString StrunaSettings::StaticBaseUrl()
{
    return Base(HostKey::StrunaStaticHost) + QStringLiteral("/qz/struna2/static/");
}

QString StrunaSettings::NotifyBaseUrl()
{
    return Base(HostKey::StrunaNotifyHost);
}

QString StrunaSettings::SyncBaseUrl()
{
    return Base(HostKey::StrunaSyncHost);
}
