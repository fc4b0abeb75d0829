#pragma once

class QQuickWidget;

// Start-up timing: with "/TestMode/PrintReadyLine" set to 1 the program
// prints kReadyLine on standard output once, when the sign-in page has been
// rendered and painted into its window.
namespace ReadyLine {

constexpr const char kReadyLine[] = "QZClient ready";

bool Enabled();
// Watches view; prints when its first rendered frame reaches the screen.
void PrintWhenPainted(QQuickWidget* view);

} // namespace ReadyLine
