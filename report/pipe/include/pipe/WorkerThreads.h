#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qzpipe {

// The threads of a work queue, started as its jobs need them, up to a cap.
// A program whose pipes are quiet keeps none waiting: each waiting thread
// holds its stack's pages and a heap arena's, and a cap taken from the core
// count made tens of them in every process that talks over a pipe. A burst
// still gets up to the cap; threads once started stay until the pool stops.
//
// Every call is made with the queue's lock held (the threads Take hands
// back are joined without it). A new thread counts as idle until it takes
// its first job, so a job queued before it runs does not start a second
// one for the same job. Between Take and the next Open the loops draining
// the queue count for nothing, so a pool opened again starts even.
class WorkerThreads
{
public:
    static unsigned DefaultCap() { return 2 * std::max(1u, std::thread::hardware_concurrency()); }

    explicit WorkerThreads(unsigned cap = DefaultCap()) : m_cap(std::max(1u, cap)) {}

    // After a job was queued, with waitingJobs jobs now in the queue: starts
    // a thread running loop when the jobs outnumber the idle threads and
    // the cap allows. False when no thread is there to run it.
    template <typename Loop> bool JobQueued(size_t waitingJobs, Loop&& loop)
    {
        if (m_closed) {
            return false;
        }
        if (waitingJobs > m_idle && m_threads.size() < m_cap) {
            try {
                m_threads.emplace_back(std::forward<Loop>(loop));
                ++m_idle;
            } catch (const std::system_error&) {
                // No thread to be had now: the ones running take the job.
            }
        }
        return !m_threads.empty();
    }

    // The loop took a job / is back waiting for the next.
    void Busy()
    {
        if (!m_closed && m_idle > 0) {
            --m_idle;
        }
    }
    void Idle()
    {
        if (!m_closed) {
            ++m_idle;
        }
    }

    // Before the first job of a pool started or started again.
    void Open()
    {
        m_closed = false;
        m_idle = 0;
    }

    size_t Count() const { return m_threads.size(); }
    unsigned Cap() const { return m_cap; }

    // The threads, to be joined with the lock released once the loops were
    // told to end.
    std::vector<std::thread> Take()
    {
        m_closed = true;
        m_idle = 0;
        return std::exchange(m_threads, {});
    }

private:
    unsigned m_cap;
    bool m_closed = false;
    size_t m_idle = 0;
    std::vector<std::thread> m_threads;
};

} // namespace qzpipe
