#pragma once

#include "log/LogManager.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <mutex>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define TAVLO_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAVLO_THREAD_CHECKER 1
#endif
#endif

namespace thread_affinity {
// Qt's event queue and thread pool order a hand-over with locks a thread
// checker does not see (Qt is not built for one). Under the checker a post
// holds this lock and the call takes it before it runs or is dropped, so the
// order is seen; other builds do without it. Recursive: Qt may drop a call
// inside the post that made it.
#ifdef TAVLO_THREAD_CHECKER
inline std::recursive_mutex& HandOverLock()
{
    static std::recursive_mutex lock;
    return lock;
}
class HandOver
{
public:
    HandOver() : m_guard(HandOverLock()) {}

private:
    std::lock_guard<std::recursive_mutex> m_guard;
};
inline void HandOverSeen()
{
    std::lock_guard<std::recursive_mutex> seen(HandOverLock());
}
#else
class HandOver
{
public:
    HandOver() {}
};
inline void HandOverSeen() {}
#endif

// The call as Qt queues it on the receiver. No weak pointer to the
// receiver: Qt drops the receiver's posted calls when it is destroyed, so a
// delivered call always finds it alive, and a weak pointer made here, off
// the receiver's thread, would share the receiver's reference block with
// its own thread through atomics inside Qt that no checker sees.
template <typename F> struct PostedCall
{
    explicit PostedCall(F&& call) : fn(std::forward<F>(call)) {}
    PostedCall(PostedCall&&) = default;
    PostedCall(const PostedCall&) = delete;
    PostedCall& operator=(const PostedCall&) = delete;
    PostedCall& operator=(PostedCall&&) = delete;
    ~PostedCall() { HandOverSeen(); }
    void operator()()
    {
        HandOverSeen();
        fn();
    }
    std::decay_t<F> fn;
};

// Emits a signal whose receivers are all on other threads: inside the emit
// Qt copies the arguments (our types' copies by our constructors, checked)
// and posts the call to each receiver's thread, Qt's own work, which the
// thread checker leaves out of every emit (platform/thread_checker). No
// suppression names this frame: what is emitted must not be written by
// another thread meanwhile. The frame names such an emit in a report.
template <typename Emit> __attribute__((noinline)) void QtQueuesTheSignal(const Emit& signal)
{
    signal();
    // Not a tail call: the frame stays on the checker's stack under the emit.
    __asm__ volatile("" ::: "memory");
}
} // namespace thread_affinity

// Queues fn on obj's thread, also when the caller is on it already (the
// caller may hold a lock the receiver must not run under). Skipped when obj
// has been destroyed meanwhile.
template <typename F> void PostToObjectThread(QObject* obj, F&& fn)
{
    if (!obj) {
        return;
    }
    [[maybe_unused]] thread_affinity::HandOver handOver;
    QMetaObject::invokeMethod(obj, thread_affinity::PostedCall<F>(std::forward<F>(fn)), Qt::QueuedConnection);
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
