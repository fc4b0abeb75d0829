#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <utility>

// Hands a reply from a pool thread to the GUI thread for an object that may
// be going away meanwhile (the main window at shutdown). The work is queued
// on the application object, which outlives every window, so the pool
// thread never touches the object, not even to find its thread; the guard
// is read on the GUI thread, where the object is destroyed, and the work is
// skipped once it is gone.
//
// Threads: any thread, while the application object exists.
template <typename T, typename F> void PostToGuiThread(const QPointer<T>& guard, F&& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [guard, fn = std::forward<F>(fn)]() mutable {
            if (guard) {
                fn();
            }
        },
        Qt::QueuedConnection);
}

// The same, run at once when the caller is on the GUI thread already.
template <typename T, typename F> void RunOnGuiThread(const QPointer<T>& guard, F&& fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && QThread::currentThread() == app->thread()) {
        if (guard) {
            fn();
        }
        return;
    }
    PostToGuiThread(guard, std::forward<F>(fn));
}
