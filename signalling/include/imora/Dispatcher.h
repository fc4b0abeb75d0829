#pragma once

// The library's one way onto the thread that owns the managers (the GUI
// thread of a program): post work there, ask whether one is there. The host
// hands an implementation to CTransactSvc before the first Init; the base
// library's is a QObject on the GUI thread. No Qt here.

#include <memory>
#include <utility>

namespace imora {

// A move-only piece of work: what it captures (a received record) travels
// with it and is freed with it, run or not.
class PostedTask
{
public:
    PostedTask() = default;
    template <class F> PostedTask(F fn) : impl_(new Impl<F>(std::move(fn))) {}
    PostedTask(PostedTask&&) noexcept = default;
    PostedTask& operator=(PostedTask&&) noexcept = default;

    explicit operator bool() const { return impl_ != nullptr; }
    void operator()()
    {
        if (impl_) {
            impl_->run();
        }
    }

private:
    struct Base
    {
        virtual ~Base() = default;
        virtual void run() = 0;
    };
    template <class F> struct Impl final : Base
    {
        explicit Impl(F f) : fn(std::move(f)) {}
        void run() override { fn(); }
        F fn;
    };
    std::unique_ptr<Base> impl_;
};

class IDispatcher
{
public:
    virtual ~IDispatcher() = default;
    // Queues the task behind everything posted before it; never runs it
    // inline, also when called on the owner thread (a caller may hold a
    // manager's lock). Any thread.
    virtual void Post(PostedTask task) = 0;
    // Runs the task on the owner thread once delayMs have passed. Any thread.
    virtual void PostDelayed(int delayMs, PostedTask task) = 0;
    // True on the owner thread. Any thread.
    virtual bool IsOwnerThread() const = 0;
};

} // namespace imora
