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
    std::lock_guard<std::mutex> g(m_lock);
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
        bool live = false;
        {
            std::lock_guard<std::mutex> g(m_lock);
            live = m_tasks.count(t) != 0;
        }
        if (live) {
            t->StopAndJoin();
        }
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
