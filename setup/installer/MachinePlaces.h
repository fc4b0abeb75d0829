#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// What the installer asks of the machine beyond its own folders: whether it
// is a tablet, and which other file systems could take an install.
namespace setup {

constexpr char kChassisTypePath[] = "/sys/class/dmi/id/chassis_type";
constexpr char kMountsPath[] = "/proc/mounts";

// True when the firmware's chassis type (SMBIOS: 30 tablet, 31
// convertible, 32 detachable) says so; false when it cannot be read.
bool IsTabletPC(const QString& chassisTypePath = QString::fromLatin1(kChassisTypePath));

// The mount points of the mounts table, in its order, that sit on a block
// device, are mounted read-write and that this user may write into.
QStringList WritableMounts(const QString& mountsPath = QString::fromLatin1(kMountsPath));

// Of those mount points, the one with the most free room (a later one wins
// a tie) when it has at least minimumMiB; empty otherwise. A mount whose
// room cannot be asked is passed over (logged), not taken as a failure.
QString RoomiestMount(const QStringList& mounts,
                      const std::function<bool(const QString&, uint64_t*)>& freeSpace, uint64_t minimumMiB);

} // namespace setup
