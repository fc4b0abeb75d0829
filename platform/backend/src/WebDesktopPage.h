#pragma once

#include "Router.h"

namespace backend {

// The game-engine page of the rendering power test (ferro-power):
//
//  GET /qz/web-desktop/index.html   an animated 2D scene that prints a frame-rate
//       sample {"FPS": n} on its console every 500 ms and defines
//       window.startCountdown (which starts its ten-second countdown).
//
// Threads: the handler on any server thread (the page is constant).
void RegisterWebDesktopPage(Router& router);

} // namespace backend
