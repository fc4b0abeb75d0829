#pragma once

// Small signal and slot kit, multi-threaded-local form: every signal and every
// slot holder has its own (recursive) lock. A signal calls its connected
// member functions in connection order while holding its lock; a slot holder
// disconnects itself from every signal when it is destroyed.

#include <algorithm>
#include <functional>
#include <list>
#include <mutex>
#include <set>

namespace sigslot {

class has_slots;

class _signal_base
{
public:
    virtual ~_signal_base() = default;
    virtual void slot_disconnect(has_slots* holder) = 0;
};

class has_slots
{
public:
    has_slots() = default;
    has_slots(const has_slots&) = delete;
    has_slots& operator=(const has_slots&) = delete;
    virtual ~has_slots() { disconnect_all(); }

    void signal_connect(_signal_base* sender)
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        senders_.insert(sender);
    }
    void signal_disconnect(_signal_base* sender)
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        senders_.erase(sender);
    }
    void disconnect_all()
    {
        std::set<_signal_base*> senders;
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            senders.swap(senders_);
        }
        for (_signal_base* s : senders) {
            s->slot_disconnect(this);
        }
    }

private:
    std::recursive_mutex lock_;
    std::set<_signal_base*> senders_;
};

template <typename... Args> class signal : public _signal_base
{
public:
    signal() = default;
    signal(const signal&) = delete;
    signal& operator=(const signal&) = delete;
    ~signal() override { disconnect_all(); }

    template <typename T> void connect(T* holder, void (T::*method)(Args...))
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        slots_.push_back(Slot{holder, [holder, method](Args... args) { (holder->*method)(args...); }});
        holder->signal_connect(this);
    }

    void disconnect(has_slots* holder)
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const auto before = slots_.size();
        slots_.remove_if([holder](const Slot& s) { return s.holder == holder; });
        if (slots_.size() != before) {
            holder->signal_disconnect(this);
        }
    }

    void disconnect_all()
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        for (const Slot& s : slots_) {
            s.holder->signal_disconnect(this);
        }
        slots_.clear();
    }

    void slot_disconnect(has_slots* holder) override
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        slots_.remove_if([holder](const Slot& s) { return s.holder == holder; });
    }

    void emit(Args... args)
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // A slot may disconnect itself while it runs: step past it first.
        for (auto it = slots_.begin(); it != slots_.end();) {
            auto next = std::next(it);
            it->call(args...);
            it = next;
        }
    }
    void operator()(Args... args) { emit(args...); }

    bool connected() const
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        return !slots_.empty();
    }

private:
    struct Slot
    {
        has_slots* holder;
        std::function<void(Args...)> call;
    };
    mutable std::recursive_mutex lock_;
    std::list<Slot> slots_;
};

} // namespace sigslot
