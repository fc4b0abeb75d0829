#include "StandInSettings.h"

#include "standin/SettingsWriter.h"
#include "testsupport/BackendProcess.h"

#include <QDir>

namespace clienttest {

bool PointAtStandIn(const testsupport::BackendProcess& backend)
{
    standin::Settings settings;
    settings.ports = {backend.SignallingPort(), backend.HttpPort(), backend.MediaPort()};
    settings.dataDir = backend.DataDir();
    return standin::Write(settings, nullptr);
}

bool PointUpdatesAtStandIn(const testsupport::BackendProcess& backend)
{
    return PointAtStandIn(backend) && QDir().mkpath(backend.DataDir() + "/packages");
}

} // namespace clienttest
