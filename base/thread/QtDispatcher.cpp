#include "thread/QtDispatcher.h"

#include "thread/ThreadAffinity.h"

#include <QObject>
#include <QThread>
#include <QTimer>
#include <memory>

namespace {

// Qt copies the functors it queues; the task itself is move-only.
std::shared_ptr<imora::PostedTask> Share(imora::PostedTask task)
{
    return std::make_shared<imora::PostedTask>(std::move(task));
}

} // namespace

QtDispatcher::QtDispatcher() : m_context(new QObject()) {}

QtDispatcher::~QtDispatcher()
{
    // Deleting the context drops (and frees) what is still queued for it.
    if (QThread::currentThread() == m_context->thread()) {
        delete m_context;
    } else {
        m_context->deleteLater();
    }
}

void QtDispatcher::Post(imora::PostedTask task)
{
    PostToObjectThread(m_context, [task = Share(std::move(task))]() { (*task)(); });
}

void QtDispatcher::PostDelayed(int delayMs, imora::PostedTask task)
{
    // The timer is made on the owner thread, where it fires.
    QObject* context = m_context;
    RunOnObjectThread(context, [context, delayMs, task = Share(std::move(task))]() {
        QTimer::singleShot(delayMs, Qt::PreciseTimer, context, [task]() { (*task)(); });
    });
}

bool QtDispatcher::IsOwnerThread() const
{
    return QThread::currentThread() == m_context->thread();
}
