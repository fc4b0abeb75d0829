#pragma once

#include "qzcef/QZCefExport.h"

class QWidget;

// The library's face for a program that opens it when it first needs pages
// (dlopen) instead of linking it: C names bound with dlsym. A page made by
// QZCefNewPage is a QZCefQt; the caller drives it through its invokable
// methods and its signals by signature.
//
// Threads: those of IQZBrowser (the GUI thread; the count from any).
extern "C" {
// IQZBrowser::InitBrowser with the host's language and Windows 7 flag.
QZCEF_API void QZCefStartEngine(const char* language, bool windows7);
QZCEF_API void QZCefStopEngine();
QZCEF_API int QZCefBrowserCount();
QZCEF_API QWidget* QZCefNewPage(QWidget* parent);
}

// A window property for the host: set true on a window it hides for a
// while and loads afresh when it shows it again, each page in the window is
// discarded while the window is hidden (its renderer and pictures given
// back) and loaded again from its address when the window shows.
inline constexpr char kQZCefPagesRestWhileHidden[] = "cefPagesRestWhileHidden";

// The signatures the host binds.
using QZCefStartEngineFn = void (*)(const char* language, bool windows7);
using QZCefStopEngineFn = void (*)();
using QZCefBrowserCountFn = int (*)();
using QZCefNewPageFn = QWidget* (*)(QWidget* parent);
