#pragma once

#include <QString>
#include <cstdio>

namespace rtmp {

// True when the test-mode switch "RtmpEngine/output_pcm" is on.
bool PcmDumpEnabled();
// Opens <per-user product folder>/output/<name> for writing, emptied;
// null when the switch is off or the file cannot be made.
FILE* OpenPcmDump(const QString& name);

} // namespace rtmp
