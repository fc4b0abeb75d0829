#pragma once

// The runtime's thread classes:
//   CBaseThread     one thread with a stop signal, a stop time-out and a name;
//   CMessageThread  a thread that runs a message loop on a queue of its own,
//                   with posted and synchronous messages, per-thread timers
//                   and message targets (what a hidden window is elsewhere);
//   CFCallWorker    a message thread that runs FCall objects sent or posted
//                   to it, one at a time, in arrival order.
//
// Threads: Start, Stop, SignalStop and the posts may be called from any
// thread; OnThreadStart, Run, OnMessage, OnThreadEnd and the timers run on
// the object's own thread. SendSyncMessage and SendFCall block the caller
// until the thread has handled the message; never call them on the thread
// itself. Messages that reach the queue after the quit message are not run:
// a synchronous sender gets 0, and a posted call is destroyed by the worker
// once the loop is over.

#include "com/Result.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace avrt {

class FCall;

using HRESULT = com::HRESULT;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

constexpr std::uint32_t kMessageQuit = 0x0012;
constexpr std::uint32_t kMessageTimer = 0x0113;
constexpr std::uint32_t kMessageUser = 0x0400;
// A shorter period would keep a thread busy with nothing but its timer.
constexpr std::uint32_t kMinTimerPeriodMs = 10;

// A process-wide id for a message name: the same name gives the same id.
std::uint32_t RegisterThreadMessage(const char* name);

// Millisecond clock of the timers; tests put a hand-driven one in its place.
class IClock
{
public:
    virtual ~IClock() = default;
    virtual std::uint64_t NowMs() = 0;
};

// The steady clock.
IClock& SystemClock();

// Where a thread's messages with a target go when OnMessage does not claim
// them; timers set on a target fire there too.
class MessageTarget
{
public:
    virtual ~MessageTarget() = default;
    virtual LPARAM OnTargetMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam) = 0;
};

// A manual-reset event.
class ManualEvent
{
public:
    void Set();
    void Reset();
    bool IsSet() const;
    void Wait() const;
    // False on time-out.
    bool WaitForMs(std::uint32_t timeoutMs) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_set = false;
};

class CBaseThread
{
public:
    CBaseThread() = default;
    CBaseThread(const CBaseThread&) = delete;
    CBaseThread& operator=(const CBaseThread&) = delete;
    // Signals the stop and joins the thread (without limit: a thread cannot
    // be killed safely here).
    virtual ~CBaseThread();

    // 1 when already running, 0 when started, E_FAIL when no thread began.
    virtual int Start(const char* nameSuffix, void* param);
    // 1 when not running, 0 when the thread ended, E_ABORT on the thread
    // itself (the stop is signalled), 258 when it did not end within the
    // stop time-out (it still runs; logged; the destructor joins it).
    virtual int Stop();
    // 1 when not running, else 0 after signalling the stop.
    virtual int SignalStop();
    virtual const char16_t* GetThreadClassName() const { return u"BaseThread"; }
    virtual bool IsStopSignaled() const { return m_stop.IsSet(); }

    bool IsRunning();
    std::uint32_t GetThreadId() const { return m_threadId.load(); }
    bool IsOnThread() const;

    // Below 500 ms a stop waits without limit.
    void SetStopTimeoutMs(std::uint32_t timeoutMs) { m_stopTimeoutMs = timeoutMs; }
    std::uint32_t StopTimeoutMs() const { return m_stopTimeoutMs; }

    // "<module>_<class>_<suffix>", at most 126 characters; the operating
    // system's name is a short form of it (15 characters).
    const std::string& GetThreadName() const { return m_name; }
    static std::string ShortThreadName(const std::string& className, const std::string& suffix);

protected:
    virtual void OnThreadStart(void* param);
    virtual void OnThreadEnd(void* param);
    virtual int Run(void* param);

private:
    static void ThreadProc(CBaseThread* self, void* param, ManualEvent* began);
    bool WaitFinished(std::uint32_t timeoutMs);
    // Hands the thread over (to join it outside the lock).
    std::thread TakeThread();

    std::mutex m_threadLock;
    std::thread m_thread;
    ManualEvent m_stop;
    ManualEvent m_finished;
    std::atomic<std::uint32_t> m_threadId{0};
    std::uint32_t m_stopTimeoutMs = 0;
    std::string m_name;
};

class CMessageThread : public CBaseThread
{
public:
    CMessageThread() = default;
    ~CMessageThread() override;

    // Returns once the thread's queue exists (param is not used).
    int Start(const char* nameSuffix, void* param) override;
    // Posts the quit message, then signals the stop.
    int SignalStop() override;
    const char16_t* GetThreadClassName() const override { return u"MessageThread"; }

    // Queued behind what is already there; false when the thread has no
    // open queue.
    bool PostThreadMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam);
    bool PostTargetMessage(MessageTarget* target, std::uint32_t message, WPARAM wParam, LPARAM lParam);
    // Runs OnMessage on the thread and waits for it; the handled flag, 0
    // when the message was not handled (never posted, or after the quit).
    int SendSyncMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam, int* result);

    // Timers fire kMessageTimer with the id as wParam every intervalMs of the
    // clock, on this thread, when the queue is empty. id 0 picks a fresh id.
    // The first tick comes after intervalMs; the ticks after it at least
    // kMinTimerPeriodMs apart. Returns the id (0 when the thread has no queue).
    std::uint32_t SetThreadTimer(std::uint32_t id, std::uint32_t intervalMs, MessageTarget* target = nullptr);
    bool KillThreadTimer(std::uint32_t id, MessageTarget* target = nullptr);

    // The timers' clock (the steady clock unless set); set it before Start.
    void SetClock(IClock* clock) { m_clock = clock != nullptr ? clock : &SystemClock(); }
    IClock& Clock() const { return *m_clock; }
    // Makes the loop look at its timers again (after a test clock moved).
    void WakeUp();
    // Messages waiting in the queue.
    std::size_t PendingMessages();

    std::uint32_t SyncMessageId() const { return m_syncMessage.load(); }

protected:
    void OnThreadStart(void* param) override;
    int Run(void* param) override;
    // handled: set non-zero to claim the message.
    virtual int OnMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam, int* handled);
    // A message left in the queue when the loop ended: a synchronous one
    // releases its sender with 0; derived classes free what they own.
    virtual void OnDroppedMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam);

private:
    struct Message
    {
        std::uint32_t message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        MessageTarget* target = nullptr;
    };
    struct Timer
    {
        std::uint32_t id = 0;
        MessageTarget* target = nullptr;
        std::uint32_t intervalMs = 0;
        std::uint64_t dueMs = 0;
    };
    struct SyncCarrier;

    bool Post(const Message& message);
    bool NextMessage(Message& out);
    void CloseQueueAndDrain();

    std::atomic<std::uint32_t> m_syncMessage{0};
    IClock* m_clock = &SystemClock();
    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<Message> m_queue;
    std::vector<Timer> m_timers;
    std::uint32_t m_nextTimerId = 1;
    bool m_queueOpen = false;
};

class IFCallWorker
{
public:
    virtual ~IFCallWorker() = default;
    virtual std::uint32_t GetWorkerThreadId() = 0;
    // Non-zero when the call ran (and was destroyed by the worker); 0 when
    // it did not run and stays with the caller. On the worker's own thread
    // the call runs at once.
    virtual int SendFCall(FCall* call, long* result) = 0;
    // Non-zero when the worker took the call; 0 when it stays with the caller.
    virtual int PostFCall(FCall* call, long* result) = 0;
};

class CFCallWorker : public IFCallWorker, public CMessageThread
{
public:
    CFCallWorker() = default;
    ~CFCallWorker() override;

    std::uint32_t GetWorkerThreadId() override;
    int SendFCall(FCall* call, long* result) override;
    int PostFCall(FCall* call, long* result) override;

    // The worker whose thread is calling; null on any other thread.
    static CFCallWorker* GetCurrentWorker();
    // 0 until the first worker thread started.
    static std::uint32_t FCallMessageId();

protected:
    void OnThreadStart(void* param) override;
    void OnThreadEnd(void* param) override;
    int OnMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam, int* handled) override;
    void OnDroppedMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam) override;
};

} // namespace avrt
