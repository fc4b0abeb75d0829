#pragma once

#include "cef/cef_app.h"

namespace cef {

// The engine over Qt WebEngine 5.15 (WebEngine.cpp).
std::shared_ptr<Engine> MakeWebEngine();

} // namespace cef
