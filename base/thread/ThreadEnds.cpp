#include "thread/ThreadEnds.h"

#include "log/LogManager.h"
#include "thread/ThreadTask.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace threadends {
namespace {

struct State
{
    std::mutex lock;
    std::condition_variable changed;
    quint64 queued = 0;
    quint64 done = 0;
    ThreadTask* thread = nullptr;
};

State& Shared()
{
    // Never destroyed: an end may still be handed over as statics go.
    static State* state = new State;
    return *state;
}

// One end: run by the ends' thread, or by whoever drops it unrun (a stop of
// that thread drops what is queued), so it never goes undone.
class End
{
public:
    End(std::shared_ptr<ThreadTask> thread, bool drain, std::function<void()> after)
        : m_thread(std::move(thread)), m_drain(drain), m_after(std::move(after))
    {
    }
    End(const End&) = delete;
    End& operator=(const End&) = delete;
    ~End() { Run(); }

    void Run()
    {
        if (!m_thread) {
            return;
        }
        const auto started = std::chrono::steady_clock::now();
        const QString name = m_thread->Name();
        if (m_drain) {
            // Unbounded: a record queued before the end is sent, however
            // slow its peer; a thread already stopped returns at once.
            m_thread->AddTaskAndWait("ThreadEnds::Drain", {}, -1);
        }
        m_thread->StopAndJoin();
        m_thread.reset();
        if (m_after) {
            std::exchange(m_after, {})();
        }
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count();
        QZ_LOG_FN("threadends::Retire", LogLevel::Info,
                  QStringLiteral("thread %1 ended in %2 ms").arg(name).arg(tookMs));
        State& state = Shared();
        {
            std::lock_guard<std::mutex> guard(state.lock);
            ++state.done;
        }
        state.changed.notify_all();
    }

private:
    std::shared_ptr<ThreadTask> m_thread;
    bool m_drain;
    std::function<void()> m_after;
};

} // namespace

void Retire(std::shared_ptr<ThreadTask> thread, bool drain, std::function<void()> after)
{
    if (!thread) {
        return;
    }
    State& state = Shared();
    auto end = std::make_shared<End>(std::move(thread), drain, std::move(after));
    ThreadTask* ends = nullptr;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.thread == nullptr) {
            state.thread = new ThreadTask(QStringLiteral("ThreadEnds"));
        }
        ++state.queued;
        if (!state.thread->IsStopping()) {
            ends = state.thread;
        }
    }
    if (ends != nullptr) {
        ends->AddTask("ThreadEnds::End", [end] { end->Run(); });
    }
    // Otherwise (the ends' thread has stopped: the program's end) the last
    // reference, here, runs it.
}

bool Finish(int timeoutMs)
{
    State& state = Shared();
    std::unique_lock<std::mutex> guard(state.lock);
    if (state.thread != nullptr && state.thread->IsCurrentThread()) {
        return state.done == state.queued; // an end cannot wait for itself
    }
    const quint64 ticket = state.queued;
    return state.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return state.done >= ticket; });
}

} // namespace threadends
