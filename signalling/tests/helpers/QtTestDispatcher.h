#pragma once

// The dispatcher a host hands the library, for the tests and the test
// programs: a QObject on the thread that makes it, which runs the event
// loop.

#include "imora/Dispatcher.h"
#include "imora/TransactSvc.h"
#include "thread/ThreadAffinity.h"

#include <QObject>
#include <QThread>
#include <QTimer>
#include <memory>

namespace svctest {

class QtTestDispatcher final : public imora::IDispatcher
{
public:
    ~QtTestDispatcher() override
    {
        if (!IsOwnerThread()) {
            context_.release()->deleteLater();
        }
    }

    void Post(imora::PostedTask task) override
    {
        queue_->Push(std::move(task));
        // As the product's dispatcher posts: a hand-over the thread checker sees.
        PostToObjectThread(context_.get(), [queue = queue_]() { queue->RunNext(); });
    }
    void PostDelayed(int delayMs, imora::PostedTask task) override
    {
        QObject* context = context_.get();
        auto shared = std::make_shared<imora::PostedTask>(std::move(task));
        Post([context, delayMs, shared]() {
            QTimer::singleShot(delayMs, Qt::PreciseTimer, context, [shared]() { (*shared)(); });
        });
    }
    bool IsOwnerThread() const override { return QThread::currentThread() == context_->thread(); }

private:
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
    std::shared_ptr<imora::PostedTaskQueue> queue_ = std::make_shared<imora::PostedTaskQueue>();
};

// Hands a dispatcher on the calling thread to the library's next Init.
inline void UseQtTestDispatcher()
{
    CTransactSvc::SetDispatcher(std::make_shared<QtTestDispatcher>());
}

} // namespace svctest
