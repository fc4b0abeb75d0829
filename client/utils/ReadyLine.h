#pragma once

class QQuickWidget;

#include <functional>

// The first paint of the sign-in page. With "/TestMode/PrintReadyLine" set
// to 1 the program prints kReadyLine on standard output then (start-up
// timing), and right after it the count of libraries mapped at that moment;
// with 2 also each of them (a kLibraryLine each, then kLibrariesEnd).
namespace ReadyLine {

constexpr const char kReadyLine[] = "QZClient ready";
constexpr const char kLibraryLine[] = "QZClient library at first paint";
constexpr const char kLibrariesEnd[] = "QZClient libraries end";

// 0 (off), 1 or 2.
int Level();
bool Enabled();
// Watches view until its first rendered frame reaches the screen, then
// prints (when enabled) and runs afterPaint; once per process.
void PrintWhenPainted(QQuickWidget* view, std::function<void()> afterPaint = {});

} // namespace ReadyLine
