#include "thread/ThreadTask.h"

#include "log/LogManager.h"
#include "thread/ThreadManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

// Lives on the worker thread; each posted event runs the oldest queued
// entry, so tasks keep their posting order and interleave with the
// thread's other events (timers, queued signals).
class ThreadTaskDispatcher : public QObject
{
public:
    static constexpr QEvent::Type kRunOne = QEvent::Type(QEvent::User + 101);
    explicit ThreadTaskDispatcher(ThreadTask* owner) : m_owner(owner) {}
    bool event(QEvent* e) override
    {
        // Our events are made under the queue's lock: taking it first lets
        // thread checkers see their hand-over through Qt's event queue.
        {
            std::lock_guard<std::mutex> g(m_owner->m_lock);
        }
        if (e->type() == kRunOne) {
            m_owner->RunOne();
            return true;
        }
        return QObject::event(e);
    }

private:
    ThreadTask* m_owner;
};

ThreadTask::ThreadTask(const QString& name, Func startFunc, Func stopFunc, QObject* parent)
    : QThread(parent), m_name(name), m_startFunc(std::move(startFunc)), m_stopFunc(std::move(stopFunc))
{
    setObjectName(name);
    ThreadManager::GetInstance()->Register(this);
    start(QThread::InheritPriority);
}

ThreadTask::~ThreadTask()
{
    StopAndJoin();
    ThreadManager::GetInstance()->Unregister(this);
}

void ThreadTask::run()
{
    m_tid = LogManager::CurrentThreadId();
    ThreadManager::NameCurrentThread(m_name);
    QZ_LOG(LogLevel::Info, QStringLiteral("thread %1 started, tid=%2").arg(m_name).arg(m_tid.load()));
    if (m_startFunc) {
        m_startFunc();
    }
    ThreadTaskDispatcher dispatcher(this);
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_dispatcher = &dispatcher;
        // Entries posted before the loop existed are queued now.
        for (size_t i = 0; i < m_queue.size(); ++i) {
            QCoreApplication::postEvent(m_dispatcher, new QEvent(ThreadTaskDispatcher::kRunOne));
        }
    }
    if (!m_stopping) {
        exec();
    }
    std::deque<Entry> dropped;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_dispatcher = nullptr;
        dropped.swap(m_queue);
    }
    // Dropped outside the lock: a dropped entry's captures may end work of
    // their own as they go (threadends), which may queue here.
    dropped.clear();
    if (m_stopFunc) {
        m_stopFunc();
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("thread %1 ended").arg(m_name));
    // The last step: StopAndJoin() takes the lock after the join (see there).
    std::lock_guard<std::mutex> g(m_lock);
}

void ThreadTask::RunEntry(Entry& e)
{
    if (e.before) {
        e.before();
    }
    if (e.task) {
        e.task();
    }
    if (e.after) {
        e.after();
    }
}

namespace {
// The task whose RunHereOrAdd runs on this thread, if any.
thread_local const ThreadTask* t_runningHere = nullptr;
} // namespace

void ThreadTask::RunOne()
{
    Entry e;
    {
        std::unique_lock<std::mutex> g(m_lock);
        // A caller's task runs: the next one waits for it.
        m_idle.wait(g, [this] { return !m_running || m_stopping; });
        if (m_queue.empty() || m_stopping) {
            return;
        }
        e = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = true;
    }
    RunEntry(e);
    std::lock_guard<std::mutex> g(m_lock);
    m_running = false;
}

bool ThreadTask::IsCurrentThread() const
{
    return QThread::currentThread() == this || t_runningHere == this;
}

bool ThreadTask::IsIdle() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_queue.empty() && !m_running;
}

bool ThreadTask::RunHereOrAdd(const QString& taskName, Func task)
{
    if (m_stopping) {
        return false;
    }
    if (IsCurrentThread()) {
        if (task) {
            task();
        }
        return true;
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_stopping) {
            return false;
        }
        if (!m_queue.empty() || m_running) {
            m_queue.push_back(Entry{taskName, {}, std::move(task), {}});
            if (m_dispatcher) {
                QCoreApplication::postEvent(m_dispatcher, new QEvent(ThreadTaskDispatcher::kRunOne));
            }
            return false;
        }
        m_running = true;
    }
    const ThreadTask* outer = std::exchange(t_runningHere, this);
    if (task) {
        task();
    }
    t_runningHere = outer;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_running = false;
    }
    m_idle.notify_all();
    return true;
}

void ThreadTask::AddTask(const QString& taskName, Func task, Func before, Func after)
{
    if (m_stopping) {
        return;
    }
    Entry e{taskName, std::move(before), std::move(task), std::move(after)};
    if (IsCurrentThread()) {
        RunEntry(e);
        return;
    }
    Queue(std::move(e));
}

void ThreadTask::QueueTask(const QString& taskName, Func task)
{
    if (m_stopping) {
        return;
    }
    Queue(Entry{taskName, {}, std::move(task), {}});
}

void ThreadTask::Queue(Entry e)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (m_stopping) {
        return; // dropped: e's functions are destroyed here, never run
    }
    m_queue.push_back(std::move(e));
    if (m_dispatcher) {
        QCoreApplication::postEvent(m_dispatcher, new QEvent(ThreadTaskDispatcher::kRunOne));
    }
}

bool ThreadTask::AddTaskAndWait(const QString& taskName, Func task, int timeoutMs)
{
    if (m_stopping) {
        return false;
    }
    if (IsCurrentThread()) {
        if (task) {
            task();
        }
        return true;
    }
    if (timeoutMs == 0) {
        AddTask(taskName, std::move(task));
        return true;
    }
    // The state is shared, not on the caller's stack: after a time-out the
    // queued task may still run and must find it alive. The guard is
    // destroyed with the last copy of the task, run or dropped, which tells
    // an unbounded waiter that nothing will touch its captures any more.
    struct WaitState
    {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        bool released = false;
    };
    struct Guard
    {
        explicit Guard(std::shared_ptr<WaitState> st) : s(std::move(st)) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        std::shared_ptr<WaitState> s;
        ~Guard()
        {
            {
                std::lock_guard<std::mutex> g(s->m);
                s->released = true;
            }
            s->cv.notify_all();
        }
    };
    auto state = std::make_shared<WaitState>();
    auto guard = std::make_shared<Guard>(state);
    AddTask(taskName, [guard, task = std::move(task)] {
        if (task) {
            task();
        }
        {
            std::lock_guard<std::mutex> g(guard->s->m);
            guard->s->done = true;
        }
        guard->s->cv.notify_all();
    });
    guard.reset();
    std::unique_lock<std::mutex> g(state->m);
    if (timeoutMs < 0) {
        state->cv.wait(g, [&] { return state->released; });
        return state->done;
    }
    state->cv.wait_for(g, std::chrono::milliseconds(timeoutMs),
                       [&] { return state->done || state->released; });
    return state->done;
}

void ThreadTask::StopAndJoin()
{
    std::deque<Entry> dropped;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!isRunning() && m_stopping) {
            return;
        }
        m_stopping = true;
        dropped.swap(m_queue);
        m_idle.notify_all();
        // Under the lock that run() takes last: the wake-up of the loop is
        // then seen to come before the thread closes its dispatcher (Qt
        // orders the two with a lock thread checkers do not see).
        quit();
    }
    dropped.clear();
    if (QThread::currentThread() == this) {
        return; // cannot wait for ourselves; the loop ends when we return
    }
    wait();
    // QThread's join goes through Qt's own locks, which thread checkers do
    // not see; run() ends by taking m_lock, so taking it here shows that
    // everything the thread did came before what the caller does next.
    // A task another thread runs here ends first (unless it is ours).
    std::unique_lock<std::mutex> g(m_lock);
    m_idle.wait(g, [this] { return !m_running || t_runningHere == this; });
}
