#include "svc/QtDispatcher.h"

#include "thread/ThreadAffinity.h"

#include <QObject>
#include <QThread>
#include <QTimer>
#include <deque>
#include <memory>
#include <mutex>

// The tasks wait here, under a lock of our own, rather than inside Qt's
// event queue: the hand-over between threads is then one the thread
// checkers see, and what is still queued goes with the dispatcher.
struct QtDispatcher::Queue
{
    std::mutex lock;
    std::deque<imora::PostedTask> tasks;

    void RunNext()
    {
        imora::PostedTask task;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (tasks.empty()) {
                return;
            }
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        task();
    }
};

QtDispatcher::QtDispatcher() : m_context(new QObject()), m_queue(std::make_shared<Queue>()) {}

QtDispatcher::~QtDispatcher()
{
    {
        std::lock_guard<std::mutex> guard(m_queue->lock);
        m_queue->tasks.clear();
    }
    if (QThread::currentThread() == m_context->thread()) {
        delete m_context;
    } else {
        m_context->deleteLater();
    }
}

void QtDispatcher::Post(imora::PostedTask task)
{
    {
        std::lock_guard<std::mutex> guard(m_queue->lock);
        m_queue->tasks.push_back(std::move(task));
    }
    PostToObjectThread(m_context, [queue = m_queue]() { queue->RunNext(); });
}

void QtDispatcher::PostDelayed(int delayMs, imora::PostedTask task)
{
    // The timer is made on the owner thread, where it fires.
    QObject* context = m_context;
    auto shared = std::make_shared<imora::PostedTask>(std::move(task));
    Post([context, delayMs, shared]() {
        QTimer::singleShot(delayMs, Qt::PreciseTimer, context, [shared]() { (*shared)(); });
    });
}

bool QtDispatcher::IsOwnerThread() const
{
    return QThread::currentThread() == m_context->thread();
}
