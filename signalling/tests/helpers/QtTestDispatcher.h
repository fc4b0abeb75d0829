#pragma once

// The dispatcher a host hands the library, for the tests and the class
// peer: a QObject on the thread that makes it, which runs the event loop.

#include "imora/Dispatcher.h"
#include "imora/TransactSvc.h"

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
        auto shared = std::make_shared<imora::PostedTask>(std::move(task));
        QMetaObject::invokeMethod(
            context_.get(), [shared]() { (*shared)(); }, Qt::QueuedConnection);
    }
    void PostDelayed(int delayMs, imora::PostedTask task) override
    {
        auto shared = std::make_shared<imora::PostedTask>(std::move(task));
        QObject* context = context_.get();
        QMetaObject::invokeMethod(
            context,
            [context, delayMs, shared]() {
                QTimer::singleShot(delayMs, Qt::PreciseTimer, context, [shared]() { (*shared)(); });
            },
            Qt::QueuedConnection);
    }
    bool IsOwnerThread() const override { return QThread::currentThread() == context_->thread(); }

private:
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

// Hands a dispatcher on the calling thread to the library's next Init.
inline void UseQtTestDispatcher()
{
    CTransactSvc::SetDispatcher(std::make_shared<QtTestDispatcher>());
}

} // namespace svctest
