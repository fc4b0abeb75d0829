#pragma once

#include "strategy/StrunaCallbacks.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// The strategy engine's command thread: runs the change commands pushed to
// it and the follow-up tasks posted to it, one task then one command per
// pass, and sleeps when there is nothing to do.
//
// Threads: PushCommand and PostTask from any thread; Start and Stop from
// the owner's thread, never from the command thread itself.
class CmdAsynTaskCtrlThread : public QThread
{
    Q_OBJECT
public:
    explicit CmdAsynTaskCtrlThread(CmdAsynTaskCtrlThreadRunable* runnable);
    ~CmdAsynTaskCtrlThread() override;

    // Clears the stop request and starts the loop unless it runs already.
    void StartLoop();
    void PushCommand(const std::shared_ptr<socket_cmd_base>& command);
    // Runs the task at once when called on the command thread.
    void PostTask(std::function<void()> task);
    // Ends the loop after the pass in progress and drops queued commands;
    // queued tasks stay for the next start.
    void Stop();

    size_t queuedCommands();
    size_t queuedTasks();

protected:
    void run() override;

private:
    CmdAsynTaskCtrlThreadRunable* m_runnable = nullptr;
    std::list<std::shared_ptr<socket_cmd_base>> m_commandQueue;
    std::atomic<bool> m_stopRequested{true};
    std::mutex m_commandLock;
    std::condition_variable m_wakeCondition;
    std::mutex m_taskLock;
    std::list<std::function<void()>> m_taskQueue;
    std::atomic<std::thread::id> m_loopThreadId{std::thread::id()};
    bool m_wakePending = false;
};
