#pragma once

#include "imora/Dispatcher.h"

#include <memory>

class QObject;

// The signalling library's dispatcher over a QObject on the thread that
// makes it (the GUI thread), which must run a Qt event loop. Posted tasks
// still queued when it goes are freed unrun.
class QtDispatcher final : public imora::IDispatcher
{
public:
    QtDispatcher();
    ~QtDispatcher() override;
    QtDispatcher(const QtDispatcher&) = delete;
    QtDispatcher& operator=(const QtDispatcher&) = delete;

    void Post(imora::PostedTask task) override;
    void PostDelayed(int delayMs, imora::PostedTask task) override;
    bool IsOwnerThread() const override;

private:
    QObject* m_context = nullptr;
    // Shared with the calls queued on the context, which may outlive this.
    std::shared_ptr<imora::PostedTaskQueue> m_queue;
};
