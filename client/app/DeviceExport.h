#pragma once

#include <QString>

// The one-off export of this machine's facts (operating system, kernel,
// processor, memory, graphics) into config/dxdiag2.xml of the per-user
// product folder, later sent as device information. Read from /etc, /proc
// and /sys.
namespace deviceexport {

// The file's path.
QString ExportPath();
// The XML text of the facts.
QByteArray FactsXml();
// Writes the file when it does not exist yet; on a pool thread, so the
// caller never waits. True when a write was started.
bool ExportDxDiagOnce();
// Waits (bounded) for a running export to finish.
void WaitForExport(int timeoutMs);

} // namespace deviceexport
