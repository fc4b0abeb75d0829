#include "StandInSettings.h"

#include "config/ConfigManager.h"
#include "standin/SettingsWriter.h"
#include "testsupport/BackendProcess.h"

#include <QDir>

namespace clienttest {

namespace {

// The settings manager of this process read its files when it was first
// used (an earlier test of the process, pointed at an earlier stand-in, say)
// and keeps the hosts it read, the teacher's main host among them: it reads
// them again, as at a fresh start.
bool Write(const standin::Settings& settings)
{
    if (!standin::Write(settings, nullptr)) {
        return false;
    }
    *ConfigManager::GetInstance() = ConfigManager();
    return true;
}

} // namespace

bool PointAtStandIn(const testsupport::BackendProcess& backend, bool student)
{
    standin::Settings settings;
    settings.ports = {backend.SignallingPort(), backend.HttpPort(), backend.MediaPort()};
    settings.dataDir = backend.DataDir();
    settings.studyCenter = student;
    return Write(settings);
}

bool PointUpdatesAtStandIn(const testsupport::BackendProcess& backend)
{
    return PointAtStandIn(backend) && QDir().mkpath(backend.DataDir() + "/packages");
}

bool PointUpdatesAtStandIn(quint16 httpPort, const QString& dataDir)
{
    standin::Settings settings;
    settings.ports = {httpPort, httpPort, 0};
    return Write(settings) && QDir().mkpath(dataDir + "/packages");
}

} // namespace clienttest
