/*
 * Runs work on named threads in two forms: a long-lived worker with a task queue, and a thread
 * that runs one job per start. Posts from other threads go into the queue under m_queueLock and
 * wake Run, which swaps out the whole queue and runs it unlocked. Posts made on the worker bypass
 * the queue and run nested. The atomic m_stopped gates new posts and, once the queue is empty,
 * ends the loop. CAsyncTask uses its m_running flag instead, so the stored job isn't replaced
 * while it runs.
 */
#include "TaskThreads.h"

#include "log/LogManager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <pthread.h>

namespace qzreport {

namespace {

QString Line(const char* what, const std::string& name)
{
    return QString::asprintf("[QZRoomLC][%s][%lld] threadName=%s ,%s", "CThreadSync::Run",
                             static_cast<long long>(LogManager::CurrentThreadId()), name.c_str(), what);
}

} // namespace

void NameCurrentThread(const std::string& className, const std::string& name)
{
    std::string program = "QZReport";
    if (QCoreApplication::instance() != nullptr) {
        program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
    }
    std::string full = program + "_" + className + "_" + name;
    if (full.size() > 127) {
        full.resize(127);
    }
    // Linux rejects a thread name longer than 15 characters plus the NUL, so the cut is needed for
    // any name to be set. With the program name QZReport, a CThreadSync worker shows as
    // "QZReport_CThrea".
    pthread_setname_np(pthread_self(), full.substr(0, 15).c_str());
}

CThreadSync::CThreadSync(std::string name, Fn onStart, Fn onFinish)
    : m_onStart(std::move(onStart)), m_onFinish(std::move(onFinish)), m_name(std::move(name))
{
    // Started in the body, not in the initialiser list: m_worker is declared before the queue,
    // flags and locks, and Run would otherwise use them before they are constructed.
    m_worker = std::thread([this] { Run(); });
}

CThreadSync::~CThreadSync()
{
    // From another thread this runs what is still queued and then onFinish before it returns, so
    // whatever those capture must live until then.
    Stop(false);
    if (m_worker.joinable()) {
        // Only when the last reference went away on the worker itself.
        m_worker.detach();
    }
}

void CThreadSync::PostAsync(const std::string& label, Fn main, Fn pre, Fn post)
{
    if (m_stopped.load() || !main) {
        return;
    }
    Post(Task{std::move(pre), std::move(main), std::move(post), label});
}

bool CThreadSync::PostSync(const std::string& label, Fn main, uint32_t timeoutMs)
{
    if (m_stopped.load() || !main) {
        return false;
    }
    // Waiting here would block the one thread that can run the task, so it runs directly.
    if (IsWorkerThread()) {
        main();
        return true;
    }
    // True only means queued in this case; the task may not have begun.
    if (timeoutMs == 0) {
        Post(Task{{}, std::move(main), {}, label});
        return true;
    }
    // Shared with the task: a task that ends after the caller gave up only
    // sets a flag nobody waits for.
    struct Done
    {
        std::mutex lock;
        std::condition_variable cv;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    // The flag is set in post, so it turns true only after main has returned.
    Post(Task{{},
              std::move(main),
              [done] {
                  std::lock_guard<std::mutex> g(done->lock);
                  done->done = true;
                  done->cv.notify_all();
              },
              label});
    std::unique_lock<std::mutex> g(done->lock);
    // The predicate covers a task that ended before the wait began. A time-out does not cancel the
    // task: it still runs later, so main must not refer to the caller's locals. A task discarded
    // by Stop never sets the flag, and the caller then waits out the full time.
    return done->cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return done->done; });
}

void CThreadSync::Post(Task task)
{
    // The nested task overtakes everything still waiting in the current batch and in the queue.
    if (IsWorkerThread()) {
        if (task.pre) {
            task.pre();
        }
        task.main();
        if (task.post) {
            task.post();
        }
        return;
    }
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

bool CThreadSync::Stop(bool discardQueued)
{
    if (IsWorkerThread()) {
        QZ_LOG(
            LogLevel::Plain,
            QString::asprintf("CThreadSync::Stop threadName=%s ,refused on its own thread", m_name.c_str()));
        // The exchange comes first so that the flag is set in every case; a later call with
        // discardQueued still empties the queue.
        if (!m_stopped.exchange(true) || discardQueued) {
            // Declared outside the lock's scope so that the dropped tasks, and whatever they
            // captured, are destroyed after m_queueLock is released.
            std::deque<Task> dropped;
            {
                std::lock_guard<std::mutex> g(m_queueLock);
                if (discardQueued) {
                    dropped.swap(m_queue);
                }
            }
            m_wake.notify_one();
        }
        return false;
    }
    // Lets one caller at a time join. A second caller waits here until the worker has ended, then
    // finds it no longer joinable.
    std::lock_guard<std::mutex> stop(m_stopLock);
    if (!m_stopped.load()) {
        std::deque<Task> dropped;
        {
            std::lock_guard<std::mutex> g(m_queueLock);
            // Set under the queue lock, or the worker could test its wait condition, miss the
            // change and then sleep through the notify.
            m_stopped.store(true);
            if (discardQueued) {
                dropped.swap(m_queue);
            }
        }
        m_wake.notify_one();
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
    return true;
}

bool CThreadSync::IsWorkerThread() const
{
    // Until Run stores the id it holds the default value, which equals no running thread's id.
    return m_workerId.load() == std::this_thread::get_id();
}

void CThreadSync::Run()
{
    // Stored before onStart, so that a post made from onStart already counts as one on the worker.
    m_workerId.store(std::this_thread::get_id());
    QZ_LOG(LogLevel::Plain, Line("start thread.", m_name));
    NameCurrentThread("CThreadSync", m_name);
    if (m_onStart) {
        m_onStart();
    }
    for (;;) {
        std::deque<Task> batch;
        {
            std::unique_lock<std::mutex> g(m_queueLock);
            if (m_stopped.load() && m_queue.empty()) {
                break;
            }
            m_wake.wait(g, [this] { return m_stopped.load() || !m_queue.empty(); });
            // Stopping alone does not end the loop: tasks left in the queue still run unless Stop
            // discarded them.
            if (m_stopped.load() && m_queue.empty()) {
                break;
            }
            // Tasks posted from other threads while this batch runs wait for the next one. Stop
            // can't discard tasks already taken here.
            batch.swap(m_queue);
        }
        if (batch.size() > kBatchLogThreshold) {
            QZ_LOG(LogLevel::Plain,
                   QString::asprintf("[QZRoomLC][%s][%lld] threadName=%s ,current task count is %d.",
                                     "CThreadSync::Run",
                                     static_cast<long long>(LogManager::CurrentThreadId()), m_name.c_str(),
                                     int(batch.size())));
        }
        for (Task& task : batch) {
            if (task.pre) {
                task.pre();
            }
            task.main();
            if (task.post) {
                task.post();
            }
        }
    }
    if (m_onFinish) {
        m_onFinish();
    }
    QZ_LOG(LogLevel::Plain, Line("finished.", m_name));
}

CAsyncTask::~CAsyncTask()
{
    Join();
}

void CAsyncTask::Join()
{
    if (m_thread.joinable()) {
        // A thread can't join itself. This happens when the job destroys its own CAsyncTask.
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();
        } else {
            m_thread.join();
        }
    }
}

bool CAsyncTask::SetTask(std::function<void()> task)
{
    if (m_running.load()) {
        return false;
    }
    m_task = std::move(task);
    return true;
}

int CAsyncTask::Start(const std::string& name)
{
    if (m_running.load()) {
        return 1;
    }
    // The last job may have cleared m_running while its thread is still joinable, and assigning
    // over a joinable std::thread terminates the program.
    Join();
    // Set before the thread exists; set afterwards, it could overwrite the false stored by a short
    // job and stay true for good.
    m_running.store(true);
    m_thread = std::thread([this, name] {
        NameCurrentThread("CAsyncTask", name);
        // The job is kept after it ran, so another Start without SetTask runs it again.
        if (m_task) {
            m_task();
        }
        m_running.store(false);
    });
    return 0;
}

} // namespace qzreport
