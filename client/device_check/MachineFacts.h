#pragma once

// The machine facts of the device check that come from the system: the
// hardware id, the connection type and the free space. The folders they read
// can be moved for tests.

#include <QString>
#include <QStringList>
#include <functional>

namespace devicefacts {

struct Roots
{
    QString sys = QStringLiteral("/sys");
    QString dev = QStringLiteral("/dev");
    // The sound server's capture and playback device names; by default
    // those its reader (utils/SystemVolume.h) was last told, none before the
    // server's first answer (the client starts that reader at its start).
    std::function<QStringList()> audioSources;
    std::function<QStringList()> audioSinks;
};

// What the manager uses; tests replace it.
Roots& Current();

// MD5 (lower-case hex) of the display adapters' device paths, the audio
// sources then sinks, the camera ids of /dev/v4l/by-id and the only-id,
// joined with "|".
QString HardwareId(const Roots& roots, const QString& onlyId);
// "wireless" when an interface that is up (loopback aside) is wireless.
QString ConnectionType(const QString& sysRoot);

} // namespace devicefacts

QString GetNetConnectionType();
