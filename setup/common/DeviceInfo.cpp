/*
 * Finds the stored device id or makes one: the user's store is read first, then the machine's, and
 * only when neither has it is a fresh id computed, written to both and read back.
 */
#include "common/DeviceInfo.h"

#include "common/Crt.h"
#include "registry/Registry.h"

#include <optional>

namespace setup {
namespace {

bool ReadStoredId(HKEY root, QString& out)
{
    // Any length is found; the id is cut to its buffer of 128 characters.
    const std::optional<QString> v = registry::ReadString(root, kDeviceIdKey, kDeviceIdValue);
    if (!v) {
        return false;
    }
    out = v->left(kDeviceIdMaxChars);
    return true;
}

} // namespace

QString GetDeviceId(const CGetDeviceInfo& info)
{
    QString id;
    if (ReadStoredId(HKEY_CURRENT_USER, id) || ReadStoredId(HKEY_LOCAL_MACHINE, id)) {
        return id;
    }
    QString fresh;
    if (!info.ComputeDeviceId(fresh)) {
        return QString();
    }
    const bool user = CrtRegSetString(HKEY_CURRENT_USER, kDeviceIdKey, kDeviceIdValue, fresh);
    const bool machine = CrtRegSetString(HKEY_LOCAL_MACHINE, kDeviceIdKey, kDeviceIdValue, fresh);
    if (!user && !machine) {
        return QString();
    }
    id.clear();
    // Read back instead of returning fresh, so the first call gives the same id, cut to 127
    // characters, as later ones.
    if (ReadStoredId(HKEY_CURRENT_USER, id) || ReadStoredId(HKEY_LOCAL_MACHINE, id)) {
        return id;
    }
    return QString();
}

} // namespace setup
