#include "InputWorker.h"

#include "log/LogManager.h"
#include "thread/ThreadTask.h"

#include <chrono>
#include <condition_variable>

namespace {

// One frame handed to the worker thread. A task that has not started when
// the caller stops waiting is withdrawn; a started one is waited for, so the
// caller's buffer is never touched after OnAvInputData returns.
struct FrameHandOver
{
    enum class State
    {
        Queued,
        Running,
        Done,
        Withdrawn
    };
    std::mutex lock;
    std::condition_variable changed;
    State state = State::Queued;
};

} // namespace

void InputWorker::Start(std::function<void()> beforeRun, std::function<void()> afterRun)
{
    std::lock_guard<std::mutex> guard(m_workerLock);
    if (m_workerThread) {
        m_workerThread->StopAndJoin();
    }
    m_workerThread = std::make_shared<ThreadTask>(QStringLiteral("QZRoomInputAVDataThread"),
                                                  std::move(beforeRun), std::move(afterRun));
}

void InputWorker::Stop()
{
    std::lock_guard<std::mutex> guard(m_workerLock);
    if (m_workerThread) {
        m_workerThread->StopAndJoin();
    }
}

void InputWorker::End()
{
    std::shared_ptr<ThreadTask> thread;
    {
        std::lock_guard<std::mutex> guard(m_workerLock);
        thread = std::move(m_workerThread);
    }
    if (thread) {
        thread->StopAndJoin();
        thread.reset();
    }
}

void InputWorker::HandOverFrame(std::function<std::function<void()>()> frame)
{
    auto handOver = std::make_shared<FrameHandOver>();
    {
        std::lock_guard<std::mutex> guard(m_workerLock);
        if (!m_workerThread || m_workerThread->IsStopping()) {
            QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::OnAvInputData"), LogLevel::Info,
                      QStringLiteral("OnAvInputData timer out"));
            return;
        }
        m_workerThread->AddTask(QStringLiteral("OnAvInputData"), [handOver, frame = std::move(frame)] {
            {
                std::lock_guard<std::mutex> state(handOver->lock);
                if (handOver->state == FrameHandOver::State::Withdrawn) {
                    return;
                }
                handOver->state = FrameHandOver::State::Running;
            }
            const std::function<void()> later = frame();
            {
                std::lock_guard<std::mutex> state(handOver->lock);
                handOver->state = FrameHandOver::State::Done;
            }
            handOver->changed.notify_all();
            if (later) {
                later();
            }
        });
    }
    std::unique_lock<std::mutex> state(handOver->lock);
    const bool done = handOver->changed.wait_for(state, std::chrono::milliseconds(kHandOverMs), [&] {
        return handOver->state == FrameHandOver::State::Done;
    });
    if (!done) {
        if (handOver->state == FrameHandOver::State::Queued) {
            handOver->state = FrameHandOver::State::Withdrawn;
        } else {
            // Started: it finishes before the buffer goes back to the engine.
            handOver->changed.wait(state, [&] { return handOver->state == FrameHandOver::State::Done; });
        }
        QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::OnAvInputData"), LogLevel::Info,
                  QStringLiteral("OnAvInputData timer out"));
    }
}

bool InputWorker::Run(const QString& name, std::function<void()> fn, int timeoutMs)
{
    std::shared_ptr<ThreadTask> thread;
    {
        std::lock_guard<std::mutex> guard(m_workerLock);
        thread = m_workerThread;
    }
    if (!thread || thread->IsStopping()) {
        QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::RunOnWorker"), LogLevel::Info,
                  QStringLiteral("%1: no worker thread").arg(name));
        return false;
    }
    // Waited for without the lock: the camera's frames take it on every
    // hand-over and would wait out this call's time too.
    return thread->AddTaskAndWait(name, std::move(fn), timeoutMs);
}
