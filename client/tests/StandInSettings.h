#pragma once

#include <QString>

// The program's settings that point it at a back-end stand-in on loopback,
// as the demo's do: the signalling address and every HTTP host, plain HTTP.
namespace clienttest {

void PointAtStandIn(quint16 signallingPort, quint16 httpPort);

// The update and roll-back requests at a stand-in's HTTP port, its package
// key trusted and its package folder made.
void PointUpdatesAtStandIn(quint16 httpPort, const QString& dataDir);

} // namespace clienttest
