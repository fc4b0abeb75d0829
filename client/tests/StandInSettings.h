#pragma once

#include <QString>

namespace testsupport {
class BackendProcess;
}

// The program's settings that point it at a back-end stand-in on loopback,
// written by the same writer as the demo's (platform/standin_settings),
// plain HTTP.
namespace clienttest {

// False when a settings file could not be written (the writer logs why).
// student: the profile runs the student client, as the demo's first one.
bool PointAtStandIn(const testsupport::BackendProcess& backend, bool student = false);

// As PointAtStandIn, and the stand-in's package folder made for the update
// and roll-back requests.
bool PointUpdatesAtStandIn(const testsupport::BackendProcess& backend);
// The same for an HTTP server of the test's own on that port (no
// signalling: its port stands in for it) with its package folder in dataDir.
bool PointUpdatesAtStandIn(quint16 httpPort, const QString& dataDir);

} // namespace clienttest
