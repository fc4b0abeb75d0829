#pragma once

#include "pipe/PipeMessage.h"
#include "pipe/WorkerThreads.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The sending side of one exchange: a fresh connection, one request frame,
// one reply frame. Posted sends run later on a process-wide pool that runs
// while at least one listener of the process is registered (its threads
// start as posts wait for one, see WorkerThreads).
//
// Threads: SendPipeMessage blocks its caller (connect in 20 ms steps up to
// the time-out, then the reply up to the reply time-out); PostPipeMessage
// returns at once and may be called from any thread; a callback runs on a
// pool thread.
namespace qzpipe {

class IPipePostCallback
{
public:
    virtual ~IPipePostCallback() = default;
    // Only for a send that did not succeed; the message is still alive.
    virtual void OnPostResult(int result, CPipeMessageBase* message) = 0;
};

// How long a sender waits for the reply once the request is written.
constexpr int kDefaultReplyTimeoutMs = 10000;
void SetReplyTimeoutMs(int timeoutMs);
int ReplyTimeoutMs();

// The receiver's Result with -1000 mapped to 0, or one of the SendResult codes.
int SendPipeMessage(const std::u16string& to, const std::u16string& from, CPipeMessageBase* message,
                    uint32_t timeoutMs);
// 1 queued, -1 the pool refused it, -2 a name or the message missing, -6 no memory.
int PostPipeMessage(const std::u16string& to, const std::u16string& from, CPipeMessageBase* message,
                    IPipePostCallback* callback, uint32_t timeoutMs);

class CPipeMessgePostman
{
public:
    static CPipeMessgePostman& Instance();
    ~CPipeMessgePostman();

    bool RegisterServer(uint32_t& number);
    // False for a number that is not registered.
    bool UnregisterServer(uint32_t number);
    int Post(const std::u16string& to, const std::u16string& from, CPipeMessageBase* message,
             IPipePostCallback* callback, uint32_t timeoutMs);
    bool IsRunning();

private:
    struct Job;
    CPipeMessgePostman() = default;
    void Execute(Job& job);
    void WorkerLoop();
    void StopPool(std::unique_lock<std::mutex>& lock);

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<uint32_t> m_numbers;
    std::atomic<uint32_t> m_counter{0};
    std::deque<std::unique_ptr<Job>> m_jobs;
    WorkerThreads m_workers;
    bool m_running = false;
    bool m_stopping = false;
};

} // namespace qzpipe
