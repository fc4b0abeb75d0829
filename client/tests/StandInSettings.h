#pragma once

#include <QtGlobal>

// The program's settings that point it at a back-end stand-in on loopback,
// as the demo's do: the signalling address and every HTTP host, plain HTTP.
namespace clienttest {

void PointAtStandIn(quint16 signallingPort, quint16 httpPort);

} // namespace clienttest
