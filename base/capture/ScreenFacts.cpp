// The one file of the capture layer that reads Qt's screens, on the GUI
// thread alone (the gui_platform source check holds the rest to it).
#include "capture/X11Capture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QX11Info>
#include <atomic>
#include <mutex>

// Xlib's macros (None, Bool, Status) stay in this file.
#include <X11/Xlib.h>

namespace capture_detail {

namespace {

std::mutex factsLock;
ScreenFacts kept; // under factsLock
std::atomic<bool> readPosted{false};

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

ScreenFacts ReadFromQt()
{
    ScreenFacts facts;
    facts.kind = ScreenFacts::Kind::NotX;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr ||
        QGuiApplication::platformName() != QLatin1String("xcb")) {
        return facts;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    Display* display = QX11Info::display();
    if (screen == nullptr || display == nullptr) {
        return facts;
    }
    facts.kind = ScreenFacts::Kind::X;
    if (const char* name = XDisplayString(display)) {
        facts.display = name;
    }
    facts.scale = screen->devicePixelRatio();
    // Qt keeps a screen's top-left in device pixels and scales its size.
    const QRect logical = screen->geometry();
    facts.primaryNative = QRect(logical.topLeft(), logical.size() * facts.scale);
    return facts;
}

void ReadAndKeep()
{
    const ScreenFacts facts = ReadFromQt();
    std::lock_guard<std::mutex> g(factsLock);
    kept = facts;
}

} // namespace

ScreenFacts CurrentScreenFacts()
{
    if (OnGuiThread()) {
        ReadAndKeep();
    }
    {
        std::lock_guard<std::mutex> g(factsLock);
        if (kept.kind != ScreenFacts::Kind::Unknown) {
            return kept;
        }
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && !readPosted.exchange(true)) {
        QMetaObject::invokeMethod(
            app, [] { ReadAndKeep(); }, Qt::QueuedConnection);
    }
    return ScreenFacts();
}

} // namespace capture_detail
