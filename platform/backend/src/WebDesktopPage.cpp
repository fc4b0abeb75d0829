#include "WebDesktopPage.h"

namespace backend {
namespace {

const char kPage[] = R"PAGE(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Web desktop</title>
<style>
  html, body { margin: 0; height: 100%; overflow: hidden; background: #1b2333; }
  canvas { display: block; }
  #count { position: fixed; top: 12px; right: 16px; color: #f3f5fa; font: 28px sans-serif; }
</style>
</head>
<body>
<canvas id="stage"></canvas>
<div id="count"></div>
<script>
(function () {
  'use strict';
  const canvas = document.getElementById('stage');
  const count = document.getElementById('count');
  const g = canvas.getContext('2d');
  function resize() { canvas.width = window.innerWidth; canvas.height = window.innerHeight; }
  window.addEventListener('resize', resize);
  resize();
  const stars = [];
  for (let i = 0; i < 300; ++i) {
    stars.push({ x: Math.random(), y: Math.random(), r: 2 + Math.random() * 6, v: 0.001 + Math.random() * 0.004,
                 hue: Math.floor(Math.random() * 360) });
  }
  let countdownEnd = 0;
  window.startCountdown = function () { if (!countdownEnd) { countdownEnd = performance.now() + 10000; } };
  let frames = 0;
  let since = performance.now();
  function frame(now) {
    g.fillStyle = '#1b2333';
    g.fillRect(0, 0, canvas.width, canvas.height);
    for (const s of stars) {
      s.x = (s.x + s.v) % 1;
      g.fillStyle = 'hsl(' + s.hue + ', 70%, 65%)';
      g.beginPath();
      g.arc(s.x * canvas.width, s.y * canvas.height, s.r, 0, Math.PI * 2);
      g.fill();
    }
    if (countdownEnd) {
      count.textContent = String(Math.max(0, Math.ceil((countdownEnd - now) / 1000)));
    }
    ++frames;
    if (now - since >= 500) {
      console.log('{"FPS": ' + (frames * 1000 / (now - since)).toFixed(1) + '}');
      frames = 0;
      since = now;
    }
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);
})();
</script>
</body>
</html>
)PAGE";

} // namespace

void RegisterWebDesktopPage(Router& router)
{
    router.Add("GET", "/qz/web-desktop/index.html", [](auto&, Poco::Net::HTTPServerResponse& response) {
        response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
        response.setContentType("text/html; charset=utf-8");
        response.set("Cache-Control", "no-store");
        const std::size_t length = sizeof(kPage) - 1;
        response.setContentLength64(static_cast<Poco::Int64>(length));
        response.send().write(kPage, static_cast<std::streamsize>(length));
    });
}

} // namespace backend
