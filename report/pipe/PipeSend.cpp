/*
 * Delivers one framed message to a named local socket and waits for the result the other side
 * sends back. SendPipeMessage does this on the calling thread: it marshals, connects with retries,
 * writes, reads one reply and turns it into a send code. Post puts the same work on a queue, and
 * pool workers later run each job through SendPipeMessage, telling the callback only about results
 * other than kSendOk. The pool takes jobs only while at least one server number is registered.
 * m_lock guards the queue, the numbers and the state flags, and is released while a message is
 * being sent.
 */
#include "pipe/PipeSend.h"

#include "log/LogManager.h"
#include "pipe/PipeServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qzpipe {

namespace {

constexpr uint32_t kConnectStepMs = 20;
constexpr int kWriteTimeoutMs = 5000;
// Atomic because it may be set while other threads are sending.
std::atomic<int> g_replyTimeoutMs{kDefaultReplyTimeoutMs};

// Taken from the steady clock, so changes to the wall clock do not disturb job ages. Only
// differences between two values mean anything.
uint64_t NowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Missing covers every failure except a full backlog, including failure to create the socket, and
// is not retried.
enum class ConnectOutcome
{
    Connected = 1,
    Busy,
    Missing,
};

// The path must fit sun_path with its terminator, because it is copied without a length check;
// PipeSocketPath guarantees that. The socket starts non-blocking so that a full backlog shows up
// as EAGAIN instead of stalling the caller.
ConnectOutcome TryConnect(const std::string& path, CPipe& pipe)
{
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return ConnectOutcome::Missing;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        // Back to blocking mode: the send timeout set next has no effect on a non-blocking socket.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        timeval tv{};
        tv.tv_sec = kWriteTimeoutMs / 1000;
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        pipe.Attach(fd);
        return ConnectOutcome::Connected;
    }
    // A full backlog: the listener exists but is busy.
    const ConnectOutcome outcome = errno == EAGAIN ? ConnectOutcome::Busy : ConnectOutcome::Missing;
    // Closed only after errno has been read, since close may overwrite it.
    close(fd);
    return outcome;
}

} // namespace

// The value ends up in poll, so a negative one waits for a reply without limit and zero only
// checks for one already there.
void SetReplyTimeoutMs(int timeoutMs)
{
    g_replyTimeoutMs = timeoutMs;
}

int ReplyTimeoutMs()
{
    return g_replyTimeoutMs.load();
}

// Blocks the caller. timeoutMs limits only the connect retries; the write has its own limit of
// kWriteTimeoutMs and the reply that of ReplyTimeoutMs.
int SendPipeMessage(const std::u16string& to, const std::u16string& from, CPipeMessageBase* message,
                    uint32_t timeoutMs)
{
    if (to.empty() || message == nullptr) {
        return kSendBadArgument;
    }
    CPipeStream request;
    {
        // A broadcast post shares one message between pool threads; naming
        // and marshalling it is one step under a lock.
        static std::mutex marshalLock;
        std::lock_guard<std::mutex> lock(marshalLock);
        message->SetFromTo(from, to);
        if (Failed(message->Marshal(request))) {
            return kSendMarshalFailed;
        }
    }
    const std::string path = PipeSocketPath(to);
    if (path.empty()) {
        return kSendNoConnection;
    }
    CPipe pipe;
    ConnectOutcome outcome = TryConnect(path, pipe);
    // The budget counts steps, not elapsed time: a missing socket spends it
    // at once, a busy one waits a step each time.
    uint32_t budgetMs = 0;
    // With timeoutMs 50 the budget goes 20, 40, 60, so there are three retries after the first
    // attempt. With timeoutMs 0 there is still one wait and one retry, because the limit is tested
    // after the attempt.
    while (outcome == ConnectOutcome::Busy) {
        budgetMs += kConnectStepMs;
        pollfd none{-1, 0, 0};
        // With a count of zero descriptors poll looks at none and simply sleeps for the step.
        poll(&none, 0, static_cast<int>(kConnectStepMs));
        outcome = TryConnect(path, pipe);
        if (budgetMs >= timeoutMs) {
            break;
        }
    }
    if (outcome != ConnectOutcome::Connected) {
        return kSendNoConnection;
    }
    if (!pipe.WriteData(request)) {
        return kSendWriteFailed;
    }
    CPipeStream replyFrame;
    if (!pipe.ReadData(replyFrame, ReplyTimeoutMs())) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("no reply from %1 to message %2 within %3 ms")
                                      .arg(QString::fromStdU16String(to))
                                      .arg(message->GetMessageId())
                                      .arg(ReplyTimeoutMs()));
        return kSendReadFailed;
    }
    CPipeMessageBase* reply = nullptr;
    const HResult hr = CreatePipeMessageFromStream(&replyFrame, &reply);
    if (Failed(hr)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("undecodable reply of %1 bytes from %2 (%3)")
                                      .arg(replyFrame.GetSize())
                                      .arg(QString::fromStdU16String(to))
                                      .arg(static_cast<uint32_t>(hr), 8, 16, QLatin1Char('0')));
        return kSendBadReply;
    }
    // Stays in place when the reply decodes to some type other than CPipeMessage.
    int result = kSendNotCommonBody;
    if (const auto* common = dynamic_cast<CPipeMessage*>(reply)) {
        // The server stores a signed code in this unsigned field; the cast brings negative values
        // back. Codes other than kServeHandled reach the caller unchanged.
        result = static_cast<int32_t>(common->Result);
        if (result == kServeHandled) {
            result = kSendOk;
        }
    }
    reply->Release();
    return result;
}

int PostPipeMessage(const std::u16string& to, const std::u16string& from, CPipeMessageBase* message,
                    IPipePostCallback* callback, uint32_t timeoutMs)
{
    return CPipeMessgePostman::Instance().Post(to, from, message, callback, timeoutMs);
}

// Owns one reference to the message, taken in Post and dropped by the destructor however the job
// ends. The callback is a plain pointer and must stay valid until the job has run.
struct CPipeMessgePostman::Job
{
    uint64_t queuedMs = 0;
    std::u16string to;
    std::u16string from;
    CPipeMessageBase* message = nullptr;
    IPipePostCallback* callback = nullptr;
    uint32_t timeoutMs = 200;

    ~Job()
    {
        if (message != nullptr) {
            message->Release();
        }
    }
};

CPipeMessgePostman& CPipeMessgePostman::Instance()
{
    static CPipeMessgePostman postman;
    return postman;
}

CPipeMessgePostman::~CPipeMessgePostman()
{
    std::unique_lock<std::mutex> lock(m_lock);
    StopPool(lock);
}

// The first registration opens the pool, also after an earlier shutdown. The caller keeps the
// number and hands it back to UnregisterServer.
bool CPipeMessgePostman::RegisterServer(uint32_t& number)
{
    std::lock_guard<std::mutex> lock(m_lock);
    number = ++m_counter;
    m_numbers.push_back(number);
    if (!m_running) {
        m_running = true;
        m_stopping = false;
        m_workers.Open();
    }
    return true;
}

// Removing the last number stops the pool, so this call can block until the workers have finished.
// An unknown number changes nothing and gives false.
bool CPipeMessgePostman::UnregisterServer(uint32_t number)
{
    std::unique_lock<std::mutex> lock(m_lock);
    const auto it = std::find(m_numbers.begin(), m_numbers.end(), number);
    if (it == m_numbers.end()) {
        return false;
    }
    m_numbers.erase(it);
    if (m_numbers.empty()) {
        StopPool(lock);
    }
    return true;
}

bool CPipeMessgePostman::IsRunning()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_running && !m_stopping;
}

// Expects the lock to be held and returns with it held again, but lets go of it in between.
// Workers leave only when the queue is empty, so jobs already queued are still run before the
// joins return.
void CPipeMessgePostman::StopPool(std::unique_lock<std::mutex>& lock)
{
    if (!m_running) {
        return;
    }
    // Cleared before the lock is released, so a second caller returns at once and Post refuses new
    // jobs.
    m_running = false;
    m_stopping = true;
    std::vector<std::thread> workers = m_workers.Take();
    // A worker needs m_lock to wake up and to finish a job; joining with it held would deadlock.
    lock.unlock();
    m_wake.notify_all();
    for (std::thread& worker : workers) {
        // A thread cannot join itself. This case arises when a callback running on a worker
        // unregisters the last server.
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();
        } else {
            worker.join();
        }
    }
    lock.lock();
}

// kSendPosted means only that the job is queued. An empty sender is refused here, as the receiving
// server would reject such a request anyway.
int CPipeMessgePostman::Post(const std::u16string& to, const std::u16string& from, CPipeMessageBase* message,
                             IPipePostCallback* callback, uint32_t timeoutMs)
{
    if (to.empty() || from.empty() || message == nullptr) {
        return kSendBadArgument;
    }
    auto job = std::unique_ptr<Job>(new (std::nothrow) Job);
    if (!job) {
        return kSendNoMemory;
    }
    job->queuedMs = NowMs();
    job->to = to;
    job->from = from;
    // From here the job's destructor balances this reference, also on the refused paths below.
    message->AddRef();
    job->message = message;
    job->callback = callback;
    job->timeoutMs = timeoutMs;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_running || m_stopping) {
            return -1;
        }
        m_jobs.push_back(std::move(job));
        // The job is queued first so the size passed on includes it. If it is refused, pop_back
        // removes this very job, because the lock has been held throughout.
        if (!m_workers.JobQueued(m_jobs.size(), [this] { WorkerLoop(); })) {
            m_jobs.pop_back();
            return -1;
        }
    }
    m_wake.notify_one();
    return kSendPosted;
}

void CPipeMessgePostman::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // An empty queue after the wait means the pool is stopping; jobs still waiting are worked
        // off first.
        if (m_jobs.empty()) {
            return;
        }
        std::unique_ptr<Job> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_workers.Busy();
        lock.unlock();
        Execute(*job);
        // Destroyed before the lock is retaken, so releasing the message does not run under
        // m_lock.
        job.reset();
        lock.lock();
        m_workers.Idle();
    }
}

void CPipeMessgePostman::Execute(Job& job)
{
    if (job.message == nullptr) {
        return;
    }
    // A job with timeoutMs 200 queued at 1000 is still sent at 1200 and expires at 1201. Time
    // spent in the queue is not deducted from the connect budget below.
    if (job.timeoutMs < NowMs() - job.queuedMs) {
        if (job.callback != nullptr) {
            job.callback->OnPostResult(kSendExpired, job.message);
        }
        return;
    }
    const int result = SendPipeMessage(job.to, job.from, job.message, job.timeoutMs);
    if (result != kSendOk && job.callback != nullptr) {
        job.callback->OnPostResult(result, job.message);
    }
}

} // namespace qzpipe
