#include "StandInSettings.h"

#include "standin/SettingsWriter.h"
#include "testsupport/BackendProcess.h"

#include <QDir>

namespace clienttest {

bool PointAtStandIn(const testsupport::BackendProcess& backend, bool student)
{
    standin::Settings settings;
    settings.ports = {backend.SignallingPort(), backend.HttpPort(), backend.MediaPort()};
    settings.dataDir = backend.DataDir();
    settings.studyCenter = student;
    return standin::Write(settings, nullptr);
}

bool PointUpdatesAtStandIn(const testsupport::BackendProcess& backend)
{
    return PointAtStandIn(backend) && QDir().mkpath(backend.DataDir() + "/packages");
}

bool PointUpdatesAtStandIn(quint16 httpPort, const QString& dataDir)
{
    standin::Settings settings;
    settings.ports = {httpPort, httpPort, 0};
    return standin::Write(settings, nullptr) && QDir().mkpath(dataDir + "/packages");
}

} // namespace clienttest
