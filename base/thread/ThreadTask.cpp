#include "thread/ThreadTask.h"

#include "log/LogManager.h"
#include "thread/ThreadManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <condition_variable>
#include <memory>
#include <mutex>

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
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_dispatcher = nullptr;
        m_queue.clear();
    }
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

void ThreadTask::RunOne()
{
    Entry e;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_queue.empty() || m_stopping) {
            return;
        }
        e = std::move(m_queue.front());
        m_queue.pop_front();
    }
    RunEntry(e);
}

bool ThreadTask::IsCurrentThread() const
{
    return QThread::currentThread() == this;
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
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (!isRunning() && m_stopping) {
            return;
        }
        m_stopping = true;
        m_queue.clear();
        // Under the lock that run() takes last: the wake-up of the loop is
        // then seen to come before the thread closes its dispatcher (Qt
        // orders the two with a lock thread checkers do not see).
        quit();
    }
    if (IsCurrentThread()) {
        return; // cannot wait for ourselves; the loop ends when we return
    }
    wait();
    // QThread's join goes through Qt's own locks, which thread checkers do
    // not see; run() ends by taking m_lock, so taking it here shows that
    // everything the thread did came before what the caller does next.
    std::lock_guard<std::mutex> g(m_lock);
}
