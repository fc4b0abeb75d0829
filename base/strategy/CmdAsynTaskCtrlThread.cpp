#include "strategy/CmdAsynTaskCtrlThread.h"

#include "thread/ThreadManager.h"

CmdAsynTaskCtrlThread::CmdAsynTaskCtrlThread(CmdAsynTaskCtrlThreadRunable* runnable) : m_runnable(runnable) {}

CmdAsynTaskCtrlThread::~CmdAsynTaskCtrlThread()
{
    Stop();
}

void CmdAsynTaskCtrlThread::StartLoop()
{
    if (isRunning()) {
        return;
    }
    m_stopRequested = false;
    start(QThread::InheritPriority);
}

void CmdAsynTaskCtrlThread::PushCommand(const std::shared_ptr<socket_cmd_base>& command)
{
    {
        std::lock_guard<std::mutex> guard(m_commandLock);
        m_commandQueue.push_back(command);
        m_wakePending = true;
    }
    m_wakeCondition.notify_one();
}

void CmdAsynTaskCtrlThread::PostTask(std::function<void()> task)
{
    if (std::this_thread::get_id() == m_loopThreadId.load()) {
        if (task) {
            task();
        }
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_taskLock);
        m_taskQueue.push_back(std::move(task));
    }
    {
        std::lock_guard<std::mutex> guard(m_commandLock);
        m_wakePending = true;
    }
    m_wakeCondition.notify_one();
}

void CmdAsynTaskCtrlThread::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_commandLock);
        m_stopRequested = true;
        m_wakePending = true;
    }
    m_wakeCondition.notify_one();
    wait();
    std::lock_guard<std::mutex> guard(m_commandLock);
    m_commandQueue.clear();
}

size_t CmdAsynTaskCtrlThread::queuedCommands()
{
    std::lock_guard<std::mutex> guard(m_commandLock);
    return m_commandQueue.size();
}

size_t CmdAsynTaskCtrlThread::queuedTasks()
{
    std::lock_guard<std::mutex> guard(m_taskLock);
    return m_taskQueue.size();
}

void CmdAsynTaskCtrlThread::run()
{
    ThreadManager::NameCurrentThread(QStringLiteral("CmdAsynTaskCtrlThread"));
    m_loopThreadId = std::this_thread::get_id();
    while (!m_stopRequested) {
        std::shared_ptr<socket_cmd_base> command;
        std::function<void()> task;
        bool moreTasks = false;
        bool tookCommand = false;
        {
            std::lock_guard<std::mutex> guard(m_commandLock);
            if (!m_commandQueue.empty()) {
                command = std::move(m_commandQueue.front());
                m_commandQueue.pop_front();
                tookCommand = true;
            }
        }
        {
            std::lock_guard<std::mutex> guard(m_taskLock);
            if (!m_taskQueue.empty()) {
                task = std::move(m_taskQueue.front());
                m_taskQueue.pop_front();
            }
            moreTasks = !m_taskQueue.empty();
        }
        if (task) {
            task();
        }
        if (command && m_runnable) {
            m_runnable->RunCommand(command);
        }
        // An empty entry is still an entry: the wake-up of the one behind it
        // may have been used up already, so only an empty queue waits.
        if (!moreTasks && !tookCommand) {
            std::unique_lock<std::mutex> guard(m_commandLock);
            m_wakeCondition.wait(guard, [this] { return m_wakePending || !m_commandQueue.empty(); });
            m_wakePending = false;
        }
    }
    m_loopThreadId = std::thread::id();
}
