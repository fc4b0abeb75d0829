#pragma once

// Small signal and slot kit, multi-threaded-local form: every signal and every
// slot holder has its own (recursive) lock. A signal calls its connected
// member functions in connection order without holding its lock, so a slot
// may take locks of its own that another thread holds while it connects or
// disconnects. Each connection has a call lock instead: disconnecting waits
// out a call of that connection under way on another thread, so a holder
// that disconnects (or is destroyed) gets no call afterwards. A slot holder
// disconnects itself from every signal when it is destroyed.

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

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
        auto slot = std::make_shared<Slot>();
        slot->holder = holder;
        slot->call = [holder, method](Args... args) { (holder->*method)(args...); };
        slots_.push_back(std::move(slot));
        holder->signal_connect(this);
    }

    void disconnect(has_slots* holder)
    {
        const std::vector<SlotPtr> gone = take(holder);
        if (!gone.empty()) {
            holder->signal_disconnect(this);
        }
        retire(gone);
    }

    void disconnect_all()
    {
        std::vector<SlotPtr> gone;
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            gone.assign(slots_.begin(), slots_.end());
            slots_.clear();
        }
        for (const SlotPtr& s : gone) {
            s->holder->signal_disconnect(this);
        }
        retire(gone);
    }

    void slot_disconnect(has_slots* holder) override { retire(take(holder)); }

    void emit(Args... args)
    {
        std::vector<SlotPtr> current;
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            current.assign(slots_.begin(), slots_.end());
        }
        for (const SlotPtr& s : current) {
            std::lock_guard<std::recursive_mutex> call(s->callLock);
            if (s->live) {
                s->call(args...);
            }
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
        has_slots* holder = nullptr;
        std::function<void(Args...)> call;
        std::recursive_mutex callLock;
        bool live = true; // under callLock
    };
    using SlotPtr = std::shared_ptr<Slot>;

    std::vector<SlotPtr> take(has_slots* holder)
    {
        std::vector<SlotPtr> gone;
        std::lock_guard<std::recursive_mutex> guard(lock_);
        for (auto it = slots_.begin(); it != slots_.end();) {
            if ((*it)->holder == holder) {
                gone.push_back(*it);
                it = slots_.erase(it);
            } else {
                ++it;
            }
        }
        return gone;
    }

    // Outside the signal's lock: waits for a call of these connections that
    // another thread is making (the same thread may disconnect from a slot).
    static void retire(const std::vector<SlotPtr>& gone)
    {
        for (const SlotPtr& s : gone) {
            std::lock_guard<std::recursive_mutex> call(s->callLock);
            s->live = false;
        }
    }

    mutable std::recursive_mutex lock_;
    std::list<SlotPtr> slots_;
};

} // namespace sigslot
