#include "svc/QtDispatcher.h"

#include "thread/ThreadAffinity.h"

#include <QObject>
#include <QThread>
#include <QTimer>
#include <memory>

QtDispatcher::QtDispatcher() : m_context(new QObject()), m_queue(std::make_shared<imora::PostedTaskQueue>())
{
}

QtDispatcher::~QtDispatcher()
{
    m_queue->Clear();
    if (QThread::currentThread() == m_context->thread()) {
        delete m_context;
    } else {
        m_context->deleteLater();
    }
}

void QtDispatcher::Post(imora::PostedTask task)
{
    m_queue->Push(std::move(task));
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
