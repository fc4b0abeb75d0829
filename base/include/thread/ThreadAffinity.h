#pragma once

#include "log/LogManager.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <utility>

// Queues fn on obj's thread, also when the caller is on it already (the
// caller may hold a lock the receiver must not run under). Skipped when obj
// has been destroyed meanwhile.
template <typename F> void PostToObjectThread(QObject* obj, F&& fn)
{
    if (!obj) {
        return;
    }
    QPointer<QObject> guard(obj);
    QMetaObject::invokeMethod(
        obj,
        [guard, fn = std::forward<F>(fn)]() mutable {
            if (guard) {
                fn();
            }
        },
        Qt::QueuedConnection);
}

// "If not on my thread, post myself there", written once. Runs fn at once
// when the caller is on obj's thread; otherwise queues it there. A queued
// fn is skipped when obj has been destroyed meanwhile. True when it ran
// inline.
template <typename F> bool RunOnObjectThread(QObject* obj, F&& fn)
{
    if (!obj) {
        return false;
    }
    if (QThread::currentThread() == obj->thread()) {
        fn();
        return true;
    }
    PostToObjectThread(obj, std::forward<F>(fn));
    return false;
}

// Entry check of thread-bound classes: logs (and asserts in debug builds)
// when called off the object's thread.
#define QZ_CHECK_THREAD(obj)                                                                                 \
    do {                                                                                                     \
        if (QThread::currentThread() != (obj)->thread()) {                                                   \
            QZ_LOG(LogLevel::Error, "called off its thread");                                                \
            Q_ASSERT_X(false, Q_FUNC_INFO, "called off its thread");                                         \
        }                                                                                                    \
    } while (0)
