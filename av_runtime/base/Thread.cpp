/*
 * Runs the threads of the runtime: a base with start, stop and join, a message loop on top of it,
 * and a worker that executes call objects on that loop. Start returns only when the new thread is
 * far enough to be used; Stop signals, waits for the thread's finished event and then joins.
 * Messages pass through one locked queue to NextMessage, Run and OnMessage, and what is left after
 * the quit goes to OnDroppedMessage. Synchronous sends use the same queue with a carrier that the
 * sender waits on, so each accepted carrier must be answered on one of these two ways.
 */
#include "base/Thread.h"

#include "base/FCall.h"
#include "base/LogBase.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <map>
#include <pthread.h>
#include <sys/syscall.h>
#include <typeinfo>
#include <unistd.h>

namespace avrt {

namespace {

constexpr std::uint32_t kUnlimitedBelowMs = 500;
constexpr std::size_t kMaxNameChars = 126;
constexpr std::size_t kOsNameChars = 15;

std::uint32_t CurrentThreadId()
{
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

// The file name of this library, without folder, "lib" and extensions.
std::string ModuleName()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&RegisterThreadMessage), &info) == 0 || info.dli_fname == nullptr) {
        return std::string();
    }
    std::string name = info.dli_fname;
    name = name.substr(0, 123);
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    // "lib" is cut only from a name that also holds ".so", and before the extensions go, since the
    // test needs them: "/x/libfoo.so.1" ends as "foo", while a program named "libfoo" keeps its
    // name.
    if (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos) {
        name = name.substr(3);
    }
    const auto dot = name.find('.');
    if (dot != std::string::npos) {
        name = name.substr(0, dot);
    }
    return name;
}

// What follows the last "::" of the demangled type name.
std::string ClassPart(const std::type_info& type)
{
    // The demangler returns a malloc'ed buffer, hence the free once the text is copied. When it
    // fails, the raw type name is used.
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : type.name();
    std::free(demangled);
    const auto colons = name.rfind("::");
    if (colons != std::string::npos) {
        name = name.substr(colons + 2);
    }
    return name;
}

// A steady clock keeps timers unaffected when the wall time is set forward or back.
class SteadyClock final : public IClock
{
public:
    std::uint64_t NowMs() override
    {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
};

} // namespace

std::uint32_t RegisterThreadMessage(const char* name)
{
    static std::mutex lock;
    static std::map<std::string, std::uint32_t> ids;
    std::lock_guard<std::mutex> guard(lock);
    auto it = ids.find(name != nullptr ? name : "");
    if (it != ids.end()) {
        return it->second;
    }
    // Ids count up from 0xC000, the first name getting 0xC000 and the second 0xC001. None is 0
    // here, which lets m_syncMessage and g_fcallMessage use 0 for "not registered yet". A null
    // name shares the id of the empty one.
    const auto id = static_cast<std::uint32_t>(0xC000 + ids.size());
    ids.emplace(name != nullptr ? name : "", id);
    return id;
}

IClock& SystemClock()
{
    static SteadyClock clock;
    return clock;
}

// ---------------------------------------------------------------- ManualEvent

void ManualEvent::Set()
{
    // Notified while the lock is held: Start waits on events that live on its stack, and the
    // waiter can leave and destroy such an event only after it got the lock back.
    std::lock_guard<std::mutex> guard(m_lock);
    m_set = true;
    m_changed.notify_all();
}

void ManualEvent::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_set = false;
}

bool ManualEvent::IsSet() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_set;
}

void ManualEvent::Wait() const
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [this] { return m_set; });
}

bool ManualEvent::WaitForMs(std::uint32_t timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return m_set; });
}

// ---------------------------------------------------------------- CBaseThread

CBaseThread::~CBaseThread()
{
    m_stop.Set();
    std::thread thread = TakeThread();
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

// Moving the thread out under the lock leaves m_thread not joinable, so of several callers just
// one gets a thread to join.
std::thread CBaseThread::TakeThread()
{
    std::lock_guard<std::mutex> guard(m_threadLock);
    m_threadId.store(0);
    return std::move(m_thread);
}

// Linux takes 15 bytes and a closing zero for a thread name. The suffix is preferred to the class
// name because it tells instances of one class apart. "DecoderWorkerThread-12" keeps its tail
// "-12" and the first 12 characters, giving "DecoderWorke-12".
std::string CBaseThread::ShortThreadName(const std::string& className, const std::string& suffix)
{
    std::string text = suffix.empty() ? className : suffix;
    if (text.size() <= kOsNameChars) {
        return text;
    }
    // Keep a trailing "-N" (or digits) so that numbered workers stay apart.
    std::size_t tail = text.size();
    while (tail > 0 && text[tail - 1] >= '0' && text[tail - 1] <= '9') {
        --tail;
    }
    if (tail > 0 && tail < text.size() && (text[tail - 1] == '-' || text[tail - 1] == '_')) {
        --tail;
    }
    const std::string end = text.substr(tail);
    // A number that fills the whole name by itself keeps its last digits, the ones that differ
    // between neighbours.
    if (end.size() >= kOsNameChars) {
        return text.substr(text.size() - kOsNameChars);
    }
    return text.substr(0, kOsNameChars - end.size()) + end;
}

int CBaseThread::Start(const char* nameSuffix, void* param)
{
    // Also joins a thread that has ended by itself, so that m_thread is free for the new one.
    if (IsRunning()) {
        return 1;
    }
    // Both events still hold the state of an earlier run. They are reset before the thread exists;
    // later the reset could wipe out a signal of the new run.
    m_stop.Reset();
    m_finished.Reset();

    const std::string suffix = nameSuffix != nullptr ? nameSuffix : "";
    // Gives the most derived class, as the type is polymorphic. The name is complete before the
    // thread begins, because ThreadProc reads it without a lock.
    const std::string className = ClassPart(typeid(*this));
    m_name = ModuleName() + "_" + className + "_" + suffix;
    if (m_name.size() > kMaxNameChars) {
        m_name.resize(kMaxNameChars);
    }

    ManualEvent began;
    {
        std::lock_guard<std::mutex> guard(m_threadLock);
        try {
            m_thread = std::thread(&CBaseThread::ThreadProc, this, param, &began);
        } catch (const std::system_error&) {
            return com::E_FAIL;
        }
        // The thread may already be through, but nobody can join it while m_threadLock is held, so
        // its handle is still valid.
        pthread_setname_np(m_thread.native_handle(), ShortThreadName(className, suffix).c_str());
    }
    // ThreadProc uses this stack event, so Start may not return before it is set. By then the
    // thread id is stored too, and IsOnThread and GetThreadId give right answers.
    began.Wait();
    return 0;
}

void CBaseThread::ThreadProc(CBaseThread* self, void* param, ManualEvent* began)
{
    self->m_threadId.store(CurrentThreadId());
    // The full name goes to the log; the system keeps only a short form.
    WriteAVRTLogA("%s %s[%d] thread %s started", "[INFO]", "CBaseThread::ThreadProc", __LINE__,
                  self->m_name.c_str());
    began->Set();
    self->OnThreadStart(param);
    self->Run(param);
    self->OnThreadEnd(param);
    // Has to stay the last step: whoever sees this event may join the thread and go on to reuse or
    // destroy the object.
    self->m_finished.Set();
}

// More than a query: when the thread has set m_finished, it is joined here and its id cleared. A
// thread still inside OnThreadEnd counts as running.
bool CBaseThread::IsRunning()
{
    std::thread ended;
    {
        std::lock_guard<std::mutex> guard(m_threadLock);
        if (!m_thread.joinable()) {
            return false;
        }
        if (!m_finished.IsSet()) {
            return true;
        }
        if (m_thread.get_id() == std::this_thread::get_id()) {
            return false;
        }
        ended = std::move(m_thread);
        m_threadId.store(0);
    }
    // Joined outside the lock: the ending thread may still look at it.
    ended.join();
    return false;
}

bool CBaseThread::IsOnThread() const
{
    return m_threadId.load() != 0 && m_threadId.load() == CurrentThreadId();
}

// The stop time-out is 0 unless set, so by default Stop waits without limit; 499 does so too,
// while 500 waits half a second.
bool CBaseThread::WaitFinished(std::uint32_t timeoutMs)
{
    if (timeoutMs < kUnlimitedBelowMs) {
        m_finished.Wait();
        return true;
    }
    return m_finished.WaitForMs(timeoutMs);
}

int CBaseThread::Stop()
{
    if (!IsRunning()) {
        return 1;
    }
    // Virtual on purpose of the wait below: a message thread also posts its quit message here,
    // without which its loop would sleep on and never finish.
    SignalStop();
    // Waiting for its own end would block the thread forever, so it gets only the signal and ends
    // when Run returns.
    if (IsOnThread()) {
        return com::E_ABORT;
    }
    if (!WaitFinished(m_stopTimeoutMs)) {
        // No safe way to end a thread from outside: it keeps running, and
        // the destructor joins it.
        WriteAVRTLogA("%s %s[%d] thread %s did not stop within %u ms", "[ERROR]", "CBaseThread::Stop",
                      __LINE__, m_name.c_str(), m_stopTimeoutMs);
        return com::WAIT_TIMEOUT_RESULT;
    }
    // The thread may have been joined meanwhile by a look at IsRunning.
    std::thread ended = TakeThread();
    if (ended.joinable()) {
        ended.join();
    }
    return 0;
}

int CBaseThread::SignalStop()
{
    if (!IsRunning()) {
        return 1;
    }
    m_stop.Set();
    return 0;
}

void CBaseThread::OnThreadStart(void*) {}

void CBaseThread::OnThreadEnd(void*) {}

// Does nothing, so a thread without an override ends at once. An override must return soon after
// the stop is signalled, either by asking IsStopSignaled or by being woken from SignalStop,
// because Stop and the destructor wait for it.
int CBaseThread::Run(void*)
{
    return 0;
}

// ---------------------------------------------------------------- CMessageThread

struct CMessageThread::SyncCarrier
{
    // Lives on the stack of SendSyncMessage and travels as a pointer in wParam. The request fields
    // are written before the post, the answer fields before Reply, so the lock taken in Reply is
    // enough to make the answer visible to the sender.
    std::mutex lock;
    std::condition_variable replied;
    bool done = false;
    std::uint32_t message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    int result = 0;
    int handled = 0;

    void Reply()
    {
        // Notified under the lock: the sender frees the carrier only after it
        // took the lock back, when this side no longer touches it.
        std::lock_guard<std::mutex> guard(lock);
        done = true;
        replied.notify_all();
    }
};

CMessageThread::~CMessageThread()
{
    // The loop ends only on the quit message.
    if (IsRunning() && !IsOnThread()) {
        SignalStop();
    }
}

// The base Start returns before OnThreadStart has run, hence a second event for the queue, handed
// over as param. An override of OnThreadStart has to pass param up, or this wait never ends. Run
// and OnThreadEnd get the same pointer when the event may be gone, so they must not use it.
int CMessageThread::Start(const char* nameSuffix, void*)
{
    if (IsRunning()) {
        return 1;
    }
    ManualEvent queueReady;
    const int result = CBaseThread::Start(nameSuffix, &queueReady);
    if (result == 0) {
        // The start hook always makes the queue before the loop runs.
        queueReady.Wait();
    }
    return result;
}

int CMessageThread::SignalStop()
{
    if (IsRunning()) {
        // The quit takes its place at the end of the queue, so messages posted earlier are still
        // handled.
        Post(Message{kMessageQuit, 0, 0, nullptr});
    }
    return CBaseThread::SignalStop();
}

void CMessageThread::OnThreadStart(void* param)
{
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        // A restarted thread begins with no messages or timers of its former run. The queue opens
        // before the event is set, so posts succeed as soon as Start returns.
        m_queue.clear();
        m_timers.clear();
        m_queueOpen = true;
    }
    m_syncMessage.store(RegisterThreadMessage("CMessageThread_SYNC_MESSAGE_CALL"));
    if (param != nullptr) {
        static_cast<ManualEvent*>(param)->Set();
    }
}

bool CMessageThread::Post(const Message& message)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    // Tested under the same lock that CloseQueueAndDrain takes to close the queue: a message
    // accepted here is met either by the loop or by the drain and does not get lost between them.
    if (!m_queueOpen) {
        return false;
    }
    m_queue.push_back(message);
    m_queueChanged.notify_one();
    return true;
}

bool CMessageThread::PostThreadMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam)
{
    return Post(Message{message, wParam, lParam, nullptr});
}

bool CMessageThread::PostTargetMessage(MessageTarget* target, std::uint32_t message, WPARAM wParam,
                                       LPARAM lParam)
{
    return Post(Message{message, wParam, lParam, target});
}

std::size_t CMessageThread::PendingMessages()
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    return m_queue.size();
}

void CMessageThread::WakeUp()
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_queueChanged.notify_one();
}

std::uint32_t CMessageThread::SetThreadTimer(std::uint32_t id, std::uint32_t intervalMs,
                                             MessageTarget* target)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (!m_queueOpen) {
        return 0;
    }
    if (id == 0) {
        id = m_nextTimerId++;
    }
    const std::uint64_t due = m_clock->NowMs() + intervalMs;
    // Id and target together name a timer. Setting the same pair again restarts it with the new
    // interval; the same id on another target is a separate timer.
    for (Timer& timer : m_timers) {
        if (timer.id == id && timer.target == target) {
            timer.intervalMs = intervalMs;
            timer.dueMs = due;
            m_queueChanged.notify_one();
            return id;
        }
    }
    m_timers.push_back(Timer{id, target, intervalMs, due});
    // The loop may be sleeping toward a later due time and has to work out its wait anew.
    m_queueChanged.notify_one();
    return id;
}

// Ticks are never queued; NextMessage makes them on the spot. After a kill on the loop's own
// thread no further tick comes, while a kill from another thread may overlap with one already
// being delivered.
bool CMessageThread::KillThreadTimer(std::uint32_t id, MessageTarget* target)
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->id == id && it->target == target) {
            m_timers.erase(it);
            return true;
        }
    }
    return false;
}

bool CMessageThread::NextMessage(Message& out)
{
    std::unique_lock<std::mutex> guard(m_queueLock);
    // After each wait everything is looked at afresh, since queue and timers may have changed
    // while the lock was released. This also makes spurious wake-ups and WakeUp harmless.
    for (;;) {
        if (!m_queue.empty()) {
            out = m_queue.front();
            m_queue.pop_front();
            return out.message != kMessageQuit;
        }
        // Timers come only when nothing else waits, earliest first.
        const std::uint64_t now = m_clock->NowMs();
        Timer* next = nullptr;
        for (Timer& timer : m_timers) {
            // With equal due times the timer added first goes first; its due time then moves on
            // and the other gets its turn.
            if (next == nullptr || timer.dueMs < next->dueMs) {
                next = &timer;
            }
        }
        if (next != nullptr && next->dueMs <= now) {
            // Counted from now and not from the missed due time, so a loop that was busy for a
            // second sends one late tick and no burst. An interval of 3 fired at 103 is due again
            // at 113 because of the minimum.
            next->dueMs = now + std::max(next->intervalMs, kMinTimerPeriodMs);
            out = Message{kMessageTimer, next->id, 0, next->target};
            return true;
        }
        if (next != nullptr) {
            // The difference is above zero, as a timer already due returned above. The wait runs
            // in real time even when m_clock is driven by hand, which is why moving such a clock
            // calls for WakeUp.
            m_queueChanged.wait_for(guard, std::chrono::milliseconds(next->dueMs - now));
        } else {
            m_queueChanged.wait(guard);
        }
    }
}

int CMessageThread::Run(void*)
{
    Message message;
    while (NextMessage(message)) {
        int handled = 0;
        OnMessage(message.message, message.wParam, message.lParam, &handled);
        // The target comes second and only for messages OnMessage left unclaimed. The queue holds
        // a bare pointer, so a target must outlive the messages and timers that name it.
        if (handled == 0 && message.target != nullptr) {
            message.target->OnTargetMessage(message.message, message.wParam, message.lParam);
        }
    }
    CloseQueueAndDrain();
    return 0;
}

void CMessageThread::CloseQueueAndDrain()
{
    std::deque<Message> left;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_queueOpen = false;
        left.swap(m_queue);
        m_timers.clear();
    }
    // Runs outside the lock, because an override of OnDroppedMessage may call back into the queue,
    // and m_queueLock cannot be taken twice by one thread.
    for (const Message& message : left) {
        if (message.message != kMessageQuit) {
            OnDroppedMessage(message.message, message.wParam, message.lParam);
        }
    }
}

// Unpacks a synchronous message and sends the inner one through the virtual OnMessage again, so
// derived classes see it like a posted one. An override must pass on what it does not know;
// otherwise the carrier gets no reply and its sender waits forever.
int CMessageThread::OnMessage(std::uint32_t message, WPARAM wParam, LPARAM, int*)
{
    if (message == m_syncMessage.load() && message != 0 && wParam != 0) {
        auto* carrier = reinterpret_cast<SyncCarrier*>(wParam);
        carrier->result = OnMessage(carrier->message, carrier->wParam, carrier->lParam, &carrier->handled);
        carrier->Reply();
    }
    return 0;
}

void CMessageThread::OnDroppedMessage(std::uint32_t message, WPARAM wParam, LPARAM)
{
    if (message == m_syncMessage.load() && message != 0 && wParam != 0) {
        auto* carrier = reinterpret_cast<SyncCarrier*>(wParam);
        carrier->handled = 0;
        carrier->Reply();
    }
}

// Returns the handled flag, not the handler's value; that goes to result, and only when the
// message was handled. The wait has no time limit, so the caller must not hold a lock that the
// handler needs.
int CMessageThread::SendSyncMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam, int* result)
{
    const std::uint32_t sync = m_syncMessage.load();
    if (sync == 0) {
        return 0;
    }
    if (IsOnThread()) {
        // Queued behind itself it would wait forever: handle it here.
        int handled = 0;
        const int value = OnMessage(message, wParam, lParam, &handled);
        if (handled != 0 && result != nullptr) {
            *result = value;
        }
        return handled;
    }
    SyncCarrier carrier;
    carrier.message = message;
    carrier.wParam = wParam;
    carrier.lParam = lParam;
    if (!IsRunning() || !Post(Message{sync, reinterpret_cast<WPARAM>(&carrier), 0, nullptr})) {
        return 0;
    }
    int answer = 0;
    {
        std::unique_lock<std::mutex> guard(carrier.lock);
        carrier.replied.wait(guard, [&carrier] { return carrier.done; });
        answer = carrier.handled;
        if (answer != 0 && result != nullptr) {
            *result = carrier.result;
        }
    }
    return answer;
}

// ---------------------------------------------------------------- CFCallWorker

namespace {

std::atomic<std::uint32_t> g_fcallMessage{0};
// No destructor: a trivial thread-local does not pin the library.
thread_local CFCallWorker* t_currentWorker = nullptr;

// One call on its way to the worker, allocated with new and carried as a pointer in wParam. For a
// posted call, result must stay valid until the worker has run or dropped it.
struct CallCarrier
{
    FCall* call = nullptr;
    long* result = nullptr;
};

} // namespace

CFCallWorker::~CFCallWorker()
{
    // The loop calls this class's OnMessage: end it while this class exists.
    if (IsRunning() && !IsOnThread()) {
        SignalStop();
        // Zero lifts any time-out set earlier, so Stop comes back only after the thread has
        // finished. The second quit that Stop may post is either skipped by the drain or refused
        // by the closed queue.
        SetStopTimeoutMs(0);
        Stop();
    }
}

std::uint32_t CFCallWorker::FCallMessageId()
{
    return g_fcallMessage.load();
}

CFCallWorker* CFCallWorker::GetCurrentWorker()
{
    return t_currentWorker;
}

std::uint32_t CFCallWorker::GetWorkerThreadId()
{
    return IsRunning() ? GetThreadId() : 0;
}

int CFCallWorker::SendFCall(FCall* call, long* result)
{
    const std::uint32_t id = g_fcallMessage.load();
    if (id == 0) {
        return 0;
    }
    if (IsOnThread()) {
        // A send from the worker's own thread would wait behind itself.
        const long value = call != nullptr ? call->Invoke() : 0;
        if (result != nullptr) {
            *result = value;
        }
        delete call;
        return 1;
    }
    auto* carrier = new CallCarrier{call, result};
    // The call travels inside a sync message. If that is dropped, OnDroppedMessage sees the sync
    // id and not the call id, so it frees neither carrier nor call and both are still ours when
    // the answer is 0.
    const int answer = SendSyncMessage(id, reinterpret_cast<WPARAM>(carrier), 0, nullptr);
    if (answer == 0) {
        // Not run: the worker never saw the carrier; the call is the caller's.
        delete carrier;
    }
    return answer;
}

int CFCallWorker::PostFCall(FCall* call, long* result)
{
    const std::uint32_t id = g_fcallMessage.load();
    if (id == 0) {
        return 0;
    }
    auto* carrier = new CallCarrier{call, result};
    if (!IsRunning() || !PostThreadMessage(id, reinterpret_cast<WPARAM>(carrier), 0)) {
        // The queue refused the message, so the carrier is freed here, but the call is left to the
        // caller.
        delete carrier;
        return 0;
    }
    return 1;
}

void CFCallWorker::OnThreadStart(void* param)
{
    t_currentWorker = this;
    g_fcallMessage.store(RegisterThreadMessage("FCallWorker_FCall_Register_Message_String"));
    // Comes last because it sets the event that releases Start: by then the current worker and the
    // message id are already in place.
    CMessageThread::OnThreadStart(param);
}

void CFCallWorker::OnThreadEnd(void* param)
{
    CMessageThread::OnThreadEnd(param);
    t_currentWorker = nullptr;
}

int CFCallWorker::OnMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam, int* handled)
{
    if (message == g_fcallMessage.load() && message != 0) {
        if (handled != nullptr) {
            *handled = 1;
        }
        // From here on the worker owns carrier and call. The result is stored before the sender
        // gets its reply, so after a successful SendFCall it can be read at once.
        auto* carrier = reinterpret_cast<CallCarrier*>(wParam);
        if (carrier != nullptr) {
            if (carrier->call != nullptr) {
                const long value = carrier->call->Invoke();
                if (carrier->result != nullptr) {
                    *carrier->result = value;
                }
                delete carrier->call;
            }
            delete carrier;
        }
        return 0;
    }
    // A sent call passes here first under the sync id; the base unpacks it and calls OnMessage
    // again with the call id, which then takes the branch above.
    return CMessageThread::OnMessage(message, wParam, lParam, handled);
}

void CFCallWorker::OnDroppedMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (message == g_fcallMessage.load() && message != 0) {
        // A posted call the worker took but the quit overtook: not run, and
        // the worker still owns it.
        auto* carrier = reinterpret_cast<CallCarrier*>(wParam);
        if (carrier != nullptr) {
            delete carrier->call;
            delete carrier;
        }
        return;
    }
    // Needed for synchronous messages caught by the quit: the base releases their waiting senders.
    CMessageThread::OnDroppedMessage(message, wParam, lParam);
}

} // namespace avrt
