#pragma once

// The class records a member sees go out (chat lines, strokes, page turns,
// the web boards' writes) that could not go while the member was away from
// its class: the connection down, or a (re)entry not complete yet. They are
// held in order, per class, and sent once the entry is complete again; a
// leave drops them. Every such request reports what became of it: 0 sent,
// 1 held, -1 dropped.
//
// Threads: any; one lock orders the sends of a class with its entry.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

class ClassOutbox
{
public:
    static constexpr size_t kHeldCap = 1024;
    static constexpr int kSent = 0;
    static constexpr int kHeld = 1;
    static constexpr int kDropped = -1;

    // send returns the connection's result (0 taken).
    using Send = std::function<int()>;

    int Deliver(int64_t classId, Send send);
    // An entry request went out: sends wait for its completion.
    void Entering(int64_t classId);
    // The entry's completion went out (sent by complete, under the lock, so
    // that nothing overtakes it): the held records follow in order.
    void Entered(int64_t classId, const Send& complete);
    // The member left: what is held is dropped.
    void Left(int64_t classId);

    size_t HeldFor(int64_t classId);

private:
    struct Class
    {
        bool away = false;
        std::deque<Send> held;
    };
    void Hold(int64_t classId, Class& cls, Send send);

    std::mutex m_lock;
    std::map<int64_t, Class> m_classes;
};
