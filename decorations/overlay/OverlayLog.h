#pragma once

// The overlay's own log file "QZFaceSceneOverlay_<pid>_<ms since boot>.log"
// in the product's log folder, written by this library's copy of the
// runtime's log writer. Lines below the threshold "Default/LogLevel" of the
// per-user config/config.ini (3 when unset) are dropped; every line of the
// overlay is level 3.
//
// Threads: any; the writer has its own thread and callers never wait for the
// disk.

#include <cstdint>
#include <string>

namespace faceoverlay {

constexpr int kOverlayLogLevel = 3;
constexpr int kOverlayLogLimitMiB = 10;

// The path the next OpenOverlayLog would use.
std::string OverlayLogPath();
// Starts the writer on a new file unless it already writes one; the path of
// the file in use.
std::string OpenOverlayLog();
void CloseOverlayLog();
bool OverlayLogOpen();

// printf-style, UTF-8 text; one line.
void OverlayLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string ToUtf8(const char16_t* text);
const char* StatusName(std::int32_t status);
const char* StyleName(std::int32_t kind);

} // namespace faceoverlay
