#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qzreport {

// A worker thread with a first-in-first-out queue of tasks (pre, main, post).
// The worker takes the whole queue per batch and runs it without the lock.
//
// Threads: Post*, Stop and IsWorkerThread from any thread. A post made on
// the worker itself runs at once, nested in the running task. Stop on the
// worker is refused (it would wait for itself).
class CThreadSync
{
public:
    using Fn = std::function<void()>;
    // A batch larger than this is logged.
    static constexpr size_t kBatchLogThreshold = 10;

    explicit CThreadSync(std::string name, Fn onStart = {}, Fn onFinish = {});
    ~CThreadSync();
    CThreadSync(const CThreadSync&) = delete;
    CThreadSync& operator=(const CThreadSync&) = delete;

    void PostAsync(const std::string& label, Fn main, Fn pre = {}, Fn post = {});
    // False when stopped or when the time-out passed first; a time-out of 0
    // returns true at once.
    bool PostSync(const std::string& label, Fn main, uint32_t timeoutMs);
    // False only when called on the worker thread: then the object is
    // marked stopped (and emptied when asked) but not joined.
    bool Stop(bool discardQueued);
    bool IsWorkerThread() const;
    bool IsStopped() const { return m_stopped.load(); }
    const std::string& Name() const { return m_name; }

private:
    struct Task
    {
        Fn pre;
        Fn main;
        Fn post;
        std::string label;
    };
    void Post(Task task);
    void Run();

    std::thread m_worker;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    std::atomic<std::thread::id> m_workerId{};
    std::atomic<bool> m_stopped{false};
    std::mutex m_queueLock;
    std::mutex m_stopLock;
    Fn m_onStart;
    Fn m_onFinish;
    std::string m_name;
};

// A thread that runs one job per start and then ends.
//
// Threads: the owner sets the task and starts it while IsRunning is false;
// the destructor waits for a running job.
class CAsyncTask
{
public:
    CAsyncTask() = default;
    ~CAsyncTask();
    CAsyncTask(const CAsyncTask&) = delete;
    CAsyncTask& operator=(const CAsyncTask&) = delete;

    // False (nothing changed) while a job runs.
    bool SetTask(std::function<void()> task);
    // 1 when a job still runs (nothing started), 0 when started.
    int Start(const std::string& name);
    bool IsRunning() const { return m_running.load(); }

private:
    void Join();

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::function<void()> m_task;
};

// Names the calling thread "<program>_<class>_<name>" (the kernel keeps 15
// characters).
void NameCurrentThread(const std::string& className, const std::string& name);

} // namespace qzreport
