#pragma once

#include "cef/cef_app.h"

namespace cef {

// The browser process's pid, handed to its sub-processes (SubProcessEntry.cpp).
inline constexpr char kBrowserPidVariable[] = "TAVLO_ENGINE_BROWSER_PID";

// The engine over Qt WebEngine 5.15 (WebEngine.cpp).
std::shared_ptr<Engine> MakeWebEngine();

} // namespace cef
