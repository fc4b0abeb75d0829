#include "RoomRetirement.h"

#include "log/LogManager.h"
#include "thread/ThreadTask.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace roomretire {
namespace {

struct State
{
    std::mutex lock;
    std::condition_variable changed;
    // Ends handed over, and of them finished (they finish in that order).
    quint64 queued = 0;
    quint64 done = 0;
    ThreadTask* thread = nullptr;
};

State& Shared()
{
    // Never destroyed: an end may still be queued as statics go.
    static State* state = new State;
    return *state;
}

ThreadTask* ThreadLocked(State& state)
{
    if (state.thread == nullptr) {
        state.thread = new ThreadTask(QStringLiteral("RoomRetireThread"));
    }
    return state.thread;
}

} // namespace

QThread* Thread()
{
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    ThreadTask* thread = ThreadLocked(state);
    return thread->IsStopping() ? nullptr : thread;
}

bool Queue(const QString& name, std::function<void()> fn)
{
    State& state = Shared();
    ThreadTask* thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        thread = ThreadLocked(state);
        if (thread->IsStopping()) {
            return false;
        }
        ++state.queued;
    }
    // The count drops with the task, run or dropped by a stop.
    struct Done
    {
        State* state;
        ~Done()
        {
            {
                std::lock_guard<std::mutex> guard(state->lock);
                ++state->done;
            }
            state->changed.notify_all();
        }
    };
    const std::shared_ptr<Done> done(new Done{&state});
    thread->AddTask(name, [fn = std::move(fn), done, name] {
        const auto started = std::chrono::steady_clock::now();
        fn();
        const auto tookMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                .count();
        QZ_LOG(LogLevel::Info, QStringLiteral("room end %1 done in %2 ms").arg(name).arg(tookMs));
    });
    return true;
}

bool Idle()
{
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.done == state.queued;
}

quint64 Ticket()
{
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.queued;
}

bool FinishUpTo(quint64 ticket, int timeoutMs)
{
    State& state = Shared();
    std::unique_lock<std::mutex> guard(state.lock);
    if (state.thread != nullptr && state.thread->IsCurrentThread()) {
        return state.done >= ticket; // an end cannot wait for itself
    }
    return state.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return state.done >= ticket; });
}

bool Finish(int timeoutMs)
{
    return FinishUpTo(Ticket(), timeoutMs);
}

} // namespace roomretire
