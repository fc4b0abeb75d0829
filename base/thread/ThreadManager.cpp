#include "thread/ThreadManager.h"

#include "log/LogManager.h"
#include "thread/ThreadEnds.h"
#include "thread/ThreadTask.h"

#include <pthread.h>
#include <vector>

namespace {
constexpr int kEndsMs = 5000;
std::mutex g_namesLock;
std::map<qint64, QString>& Names()
{
    static auto* names = new std::map<qint64, QString>;
    return *names;
}
} // namespace

ThreadManager* ThreadManager::GetInstance()
{
    static ThreadManager* instance = new ThreadManager; // used by threads ending at exit
    return instance;
}

void ThreadManager::Register(ThreadTask* task)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_tasks[task] = task->Name();
}

void ThreadManager::Unregister(ThreadTask* task)
{
    std::unique_lock<std::mutex> g(m_lock);
    // A stop of it on another thread still reads the task as it ends.
    m_stopped.wait(g, [&] { return m_stopping != task || m_stopper == std::this_thread::get_id(); });
    m_tasks.erase(task);
}

void ThreadManager::StopAllThreadTask()
{
    // Ends handed over first: a stop of the thread they end would drop what
    // it still has to send.
    if (!threadends::Finish(kEndsMs)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("a thread's end did not finish in %1 ms").arg(kEndsMs));
    }
    std::vector<ThreadTask*> tasks;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (auto& kv : m_tasks) {
            tasks.push_back(kv.first);
        }
    }
    // Stop outside the lock: a stopping thread's stop function may create
    // or delete other threads.
    for (ThreadTask* t : tasks) {
        {
            // Still registered, and kept so until its stop here returns: a
            // delete on another thread waits in Unregister (the task would
            // otherwise be freed between this check and the stop's end).
            std::lock_guard<std::mutex> g(m_lock);
            if (m_tasks.count(t) == 0) {
                continue;
            }
            m_stopping = t;
            m_stopper = std::this_thread::get_id();
        }
        t->StopAndJoin();
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stopping = nullptr;
        }
        m_stopped.notify_all();
    }
}

QStringList ThreadManager::ThreadNames() const
{
    std::lock_guard<std::mutex> g(m_lock);
    QStringList out;
    for (auto& kv : m_tasks) {
        out << kv.second;
    }
    return out;
}

QString ThreadManager::NameOfThread(qint64 tid) const
{
    std::lock_guard<std::mutex> g(g_namesLock);
    auto it = Names().find(tid);
    return it == Names().end() ? QString() : it->second;
}

void ThreadManager::NameCurrentThread(const QString& fullName)
{
    const QByteArray cut = fullName.toUtf8().left(15);
    pthread_setname_np(pthread_self(), cut.constData());
    std::lock_guard<std::mutex> g(g_namesLock);
    Names()[LogManager::CurrentThreadId()] = fullName;
}
