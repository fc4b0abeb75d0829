#pragma once

class QQuickWidget;

#include <functional>

// The first paint of the sign-in page. With "/TestMode/PrintReadyLine" set
// to 1 the program prints kReadyLine on standard output then (start-up
// timing), and right after it the libraries mapped at that moment.
namespace ReadyLine {

constexpr const char kReadyLine[] = "QZClient ready";

bool Enabled();
// Watches view until its first rendered frame reaches the screen, then
// prints (when enabled) and runs afterPaint; once per process.
void PrintWhenPainted(QQuickWidget* view, std::function<void()> afterPaint = {});

} // namespace ReadyLine
