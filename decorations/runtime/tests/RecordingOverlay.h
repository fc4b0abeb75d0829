#pragma once

// A face scene overlay library with the real one's two exports that writes
// one line per call, for the runtime's tests (it lies beside their program
// as libFaceSceneOverlay.so).

#include <cstdint>
#include <string>
#include <vector>

namespace recording {

__attribute__((visibility("default"))) std::vector<std::string>& Calls();
// The answer of AppendPng and AppendPngS (1, SD_OK, unless set).
__attribute__((visibility("default"))) void SetAppendStatus(std::int32_t status);
__attribute__((visibility("default"))) int LiveOverlays();

} // namespace recording
