#pragma once

// The library's one way onto the thread that owns the managers (the GUI
// thread of a program): post work there, ask whether one is there. The host
// hands an implementation to CTransactSvc before the first Init; the base
// library's is a QObject on the GUI thread. No Qt here.

#include <deque>
#include <memory>
#include <mutex>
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

// The tasks a dispatcher holds until its owner thread runs them, behind a
// lock of their own: the hand-over between threads is then one the thread
// checkers see, and what is still queued goes with the queue. Any thread.
class PostedTaskQueue
{
public:
    void Push(PostedTask task)
    {
        std::lock_guard<std::mutex> guard(lock_);
        tasks_.push_back(std::move(task));
    }
    // Runs the oldest task, if any (owner thread).
    void RunNext()
    {
        PostedTask task;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
    void Clear()
    {
        std::deque<PostedTask> dropped;
        {
            std::lock_guard<std::mutex> guard(lock_);
            dropped.swap(tasks_);
        }
    }

private:
    std::mutex lock_;
    std::deque<PostedTask> tasks_;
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
