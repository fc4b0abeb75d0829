#pragma once

#include "core/StrellObjectLock.h"
#include "thread_marks/CheckerFrames.h"

#include <Poco/AutoPtr.h>
#include <Poco/Mutex.h>
#include <Poco/Net/SocketReactor.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>
#include <Poco/Util/Timer.h>
#include <Poco/Util/TimerTask.h>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace strell {

// The settings every part of the library reads its intervals, time-outs and
// counts from. Each value is read on other threads without a lock while the
// socket thread may update it, hence atomic.
struct StrellCoreOptions
{
    StrellCoreOptions() = default;
    StrellCoreOptions(const StrellCoreOptions& other);
    StrellCoreOptions& operator=(const StrellCoreOptions& other);

    std::atomic<int32_t> connectTimeoutMs{5000};
    std::atomic<int32_t> transactionTimeoutMs{5000};
    std::atomic<int32_t> userAgentIntervalMs{30000};
    std::atomic<int32_t> sessionKeepAliveMs{30000};
    std::atomic<int32_t> mediaKeepAliveMs{3000};
    std::atomic<int32_t> mediaAccessIntervalMs{100};
    std::atomic<int32_t> videoAccessCount{1};
    std::atomic<int32_t> audioAccessCount{1};
    std::atomic<int32_t> videoReadyCount{1};
    std::atomic<int32_t> audioReadyCount{1};
    std::atomic<int32_t> mainAccessTimes{50};
    std::atomic<int32_t> backupAccessTimes{50};
    std::atomic<int32_t> logLevel{6};
    std::atomic<int32_t> mediaLossMaxTimes{5};
    std::atomic<int32_t> tracerouteIntervalMs{60000000};
    std::string logPath;
};

// Adds the handlers to `socket` and wakes the reactor. A reactor with no
// socket sleeps its whole time-out (250 ms) and a new one does not end that
// sleep: every first connect and every join waited it out. Every socket of
// the library enters a reactor here.
void AddSocketHandlers(Poco::Net::SocketReactor& reactor, const Poco::Net::Socket& socket,
                       std::initializer_list<const Poco::AbstractObserver*> observers);

// The run-time context of the library: the socket reactor with its thread
// "strellCore" (every connection's connect, read, write, parse and
// dispatch), the core timer and the user-agent timer (each with a thread of
// its own), the settings, and the logger's set-up and shut-down.
//
// Threads: start, stop, the timer reset and destruction belong to the
// owner (the C interface, under its lock or while terminating);
// updateConfig runs on the socket thread; options may be read anywhere.
class StrellCore
{
public:
    explicit StrellCore(const StrellCoreOptions& options);
    ~StrellCore();
    StrellCore(const StrellCore&) = delete;
    StrellCore& operator=(const StrellCore&) = delete;

    // Starts the socket thread; nothing when it runs already. A stopped core
    // runs again on a fresh reactor: Poco's reactor cannot leave its stopped
    // state, and the stopped one keeps its registrations until the core goes.
    void start();
    // Ends the user-agent timer, the reactor loop and the core timer's tasks
    // and waits for the socket thread; nothing when it does not run.
    void stop();
    bool running() const { return m_running.load(); }

    void resetUserAgentTimer();
    void deleteUserAgentTimer();

    // Takes the tunable values that it knows from a registration's
    // configuration entries; a value that is not a number in the key's range
    // is refused with a log line and leaves the setting as it was.
    void updateConfig(const std::map<std::string, std::string>& config);

    Poco::Net::SocketReactor& reactor() { return *m_reactor.load(); }
    // Adds the handlers to `socket` and wakes the reactor. A reactor with no
    // socket sleeps its whole time-out (250 ms) and a new one does not end
    // that sleep: every first connect and every join waited it out. Every
    // socket of the library enters the reactor here.
    void addHandlers(const Poco::Net::Socket& socket,
                     std::initializer_list<const Poco::AbstractObserver*> observers);
    // Takes `gone` away from `socket`'s handlers, `kept` being the ones that
    // stay, so that the socket is no longer polled for what `gone` waited
    // for. Poco's reactor sets a socket's poll mode only as a handler is
    // added: taking one away while others stay left the socket polled for
    // "writable", which an idle connected socket always is, and the socket
    // thread spun a core. Call it on the socket thread.
    void removeHandlerKeeping(const Poco::Net::Socket& socket, const Poco::AbstractObserver& gone,
                              std::initializer_list<const Poco::AbstractObserver*> kept);
    Poco::Util::Timer& timer() { return m_timer; }
    Poco::Util::Timer* userAgentTimer() { return m_userAgentTimer.get(); }
    StrellCoreOptions& options() { return m_options; }

private:
    class StrellSocketRunable : public Poco::Runnable
    {
    public:
        explicit StrellSocketRunable(StrellCore* core) : m_core(core) {}
        void run() override;

    private:
        StrellCore* m_core = nullptr;
    };

    void joinSocketThread(bool logged);

    std::atomic<bool> m_running{false};
    bool m_stopped = false; // the current reactor has run and stopped
    std::vector<std::unique_ptr<Poco::Net::SocketReactor>> m_reactors; // the last one is current
    std::atomic<Poco::Net::SocketReactor*> m_reactor{nullptr};
    Poco::Util::Timer m_timer;
    Poco::Thread m_thread;
    StrellSocketRunable m_runnable;
    StrellCoreOptions m_options;
    std::unique_ptr<Poco::Util::Timer> m_userAgentTimer;
    Poco::FastMutex m_userAgentTimerMutex;
};

inline void FreeTimerTaskCountedByPoco(void* task)
{
    thread_checker::InFrame(StrellFreesATimerTaskCountedByPoco, [&] { ::operator delete(task); });
}

// A timer task that calls a member of its counted owner with itself, and
// keeps the owner alive until the timer lets go of the task.
template <class T> class StrellTimerWapper : public Poco::Util::TimerTask
{
public:
    typedef void (T::*Callback)(Poco::Util::TimerTask&);

    StrellTimerWapper(T* owner, Callback callback)
        : m_owner(owner), m_ownerRef(owner, true), m_callback(callback)
    {
    }

    void run() override { (m_owner->*m_callback)(*this); }

    // The task's last count often goes in Poco's timer (its notification's
    // end, in libPocoUtil, where the checker sees no count), after an owner's
    // cancel let go of its own: the free comes through one frame
    // (StrellFreesATimerTaskCountedByPoco, thread_marks/CheckerFrames.h).
    static void operator delete(void* task) { FreeTimerTaskCountedByPoco(task); }

private:
    T* m_owner = nullptr;
    Poco::AutoPtr<T> m_ownerRef;
    Callback m_callback = nullptr;
};

// The C interface's one global lock: taken around its tables, and by the
// periodic C timer to check its cancellation.
StrellInterfaceLock& interfaceLock();

// A periodic task of the C interface: calls the host's function with its
// user pointer and value, never under the interface lock.
class strell_timer : public Poco::Util::TimerTask
{
public:
    typedef void (*Function)(void* user, int32_t value);

    strell_timer(void* user, Function function, int32_t value)
        : m_user(user), m_function(function), m_value(value)
    {
    }

    void run() override;

private:
    void* m_user = nullptr;
    Function m_function = nullptr;
    int32_t m_value = 0;
};

} // namespace strell
