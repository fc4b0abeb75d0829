#pragma once

// The camera input's worker thread "QZRoomInputAVDataThread" and the
// hand-over to it. A frame not started when the caller stops waiting is
// withdrawn; a started one is waited for, so the caller's buffer is never
// touched after the hand-over returns. Init and Uninit make and stop the
// thread while frames and calls come from other threads.

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class ThreadTask;

class InputWorker
{
public:
    static constexpr int kHandOverMs = 500;

    // A new thread in place of the one before (stopped).
    void Start(std::function<void()> beforeRun, std::function<void()> afterRun);
    // Stops the thread; frames handed over meanwhile are refused.
    void Stop();
    // Takes the thread out and returns once it has ended.
    void End();
    // Runs frame on the thread and waits up to kHandOverMs for it to end.
    // What frame returns runs there once the caller has its buffer back.
    void HandOverFrame(std::function<std::function<void()>()> frame);
    bool Run(const QString& name, std::function<void()> fn, int timeoutMs);

private:
    // Shared so that a caller waiting on it holds it without the lock.
    std::shared_ptr<ThreadTask> m_workerThread;
    std::mutex m_workerLock; // guards m_workerThread against Init/Uninit
};
