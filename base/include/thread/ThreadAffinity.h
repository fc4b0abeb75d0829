#pragma once

#include "log/LogManager.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <utility>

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
    QPointer<QObject> guard(obj);
    QMetaObject::invokeMethod(
        obj,
        [guard, fn = std::forward<F>(fn)]() mutable {
            if (guard) {
                fn();
            }
        },
        Qt::QueuedConnection);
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
