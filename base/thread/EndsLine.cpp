/*
 * Runs queued functions on one named thread, made on first use, and lets callers wait until those
 * queued so far are over. Queue raises one counter before handing the task over; the task's shared
 * entry raises the other when its last reference goes. A ticket is the first counter's value at
 * some moment, reached once the second catches up.
 */
#include "thread/EndsLine.h"

#include "thread/ThreadTask.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

struct EndsLine::State
{
    QString threadName;
    std::mutex lock;
    std::condition_variable changed;
    // Ends handed over, and of them finished (they finish in that order).
    quint64 queued = 0;
    quint64 done = 0;
    ThreadTask* thread = nullptr;

    ThreadTask* ThreadLocked()
    {
        if (thread == nullptr) {
            thread = new ThreadTask(threadName);
        }
        return thread;
    }
};

EndsLine::EndsLine(const QString& threadName) : m_state(new State)
{
    m_state->threadName = threadName;
}

QThread* EndsLine::Thread()
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    ThreadTask* thread = m_state->ThreadLocked();
    return thread->IsStopping() ? nullptr : thread;
}

bool EndsLine::Queue(const QString& name, std::function<void()> fn)
{
    State* state = m_state;
    ThreadTask* thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        thread = state->ThreadLocked();
        if (thread->IsStopping()) {
            return false;
        }
        ++state->queued;
    }
    // Counted with the task's end, run or dropped by a stop: fn goes first,
    // then the count.
    struct Entry
    {
        State* state;
        std::function<void()> fn;
        ~Entry()
        {
            // Cleared outside the lock, since destroying what fn captured may run code that calls
            // back into this object.
            fn = nullptr;
            {
                std::lock_guard<std::mutex> guard(state->lock);
                ++state->done;
            }
            state->changed.notify_all();
        }
    };
    const std::shared_ptr<Entry> entry(new Entry{state, std::move(fn)});
    // Called with the lock released: a task dropped at once would run ~Entry here, which takes the
    // same non-recursive mutex.
    thread->AddTask(name, [entry] {
        if (entry->fn) {
            std::exchange(entry->fn, {})();
        }
    });
    return true;
}

bool EndsLine::Idle()
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->done == m_state->queued;
}

quint64 EndsLine::Ticket()
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->queued;
}

bool EndsLine::FinishUpTo(quint64 ticket, int timeoutMs)
{
    State& state = *m_state;
    std::unique_lock<std::mutex> guard(state.lock);
    // Waiting here would block the very thread that has to raise done, so the answer is immediate.
    if (state.thread != nullptr && state.thread->IsCurrentThread()) {
        return state.done >= ticket;
    }
    return state.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return state.done >= ticket; });
}

bool EndsLine::Finish(int timeoutMs)
{
    // With 5 queued and 3 done this waits for done to reach 5; a sixth queued meanwhile doesn't
    // prolong it.
    return FinishUpTo(Ticket(), timeoutMs);
}
