#include "thread/ThreadEnds.h"

#include "log/LogManager.h"
#include "thread/EndsLine.h"
#include "thread/ThreadTask.h"

#include <chrono>
#include <utility>

namespace threadends {
namespace {

constexpr int kDrainMs = 10000;

EndsLine& Line()
{
    static EndsLine* line = new EndsLine(QStringLiteral("ThreadEnds"));
    return *line;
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
        if (m_drain && !m_thread->AddTaskAndWait("ThreadEnds::Drain", {}, kDrainMs)) {
            // A peer that takes each record slowly would hold every end
            // behind this one, and the program's end that waits for them:
            // past the bound, what is still queued is dropped, and said.
            QZ_LOG_FN("threadends::Retire", LogLevel::Warning,
                      QStringLiteral("thread %1: its queue not drained in %2 ms; the rest is dropped")
                          .arg(m_thread->Name())
                          .arg(kDrainMs));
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
    auto end = std::make_shared<End>(std::move(thread), drain, std::move(after));
    // Dropped by a stop of the ends' thread, the end runs as its last
    // reference goes; refused (that thread has stopped: the program's end),
    // it runs here.
    if (!Line().Queue(QStringLiteral("ThreadEnds::End"), [end] { end->Run(); })) {
        end->Run();
    }
}

bool Finish(int timeoutMs)
{
    return Line().Finish(timeoutMs);
}

} // namespace threadends
