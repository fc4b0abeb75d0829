#pragma once

// The class records a member sees go out (chat lines, strokes, page turns,
// the web boards' writes, a group's chat) that could not go while the member
// was away from its class: the connection down, a connection made anew on
// which the class is not entered yet, or a (re)entry not complete yet. They
// are held in order, per class and per group, and sent once the entry is
// complete again; a leave drops them. A group's records wait for the
// group's entry, which follows the class's. Every such request reports what
// became of it: 0 sent, 1 held, -1 dropped.
//
// Threads: any; one lock orders the sends of a class with its entry.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

class ClassOutbox
{
public:
    static constexpr size_t kHeldCap = 1024;
    static constexpr int kSent = 0;
    static constexpr int kHeld = 1;
    static constexpr int kDropped = -1;

    // send returns the connection's result (0 taken).
    using Send = std::function<int()>;

    // group 0 is the class itself. link numbers the connection the send
    // would go on (a new number for each connection made).
    int Deliver(int64_t classId, int64_t group, uint64_t link, Send send);
    // An entry request went out: sends wait for its completion. The class's
    // own entry holds its groups' records too.
    void Entering(int64_t classId, int64_t group = 0);
    // The entry's completion went out (sent by complete, under the lock, so
    // that nothing overtakes it) on connection link: the held records follow
    // in order.
    void Entered(int64_t classId, int64_t group, uint64_t link, const Send& complete);
    // The member left: what is held is dropped (the class's groups' too).
    void Left(int64_t classId, int64_t group = 0);

    size_t HeldFor(int64_t classId, int64_t group = 0);

private:
    using Key = std::pair<int64_t, int64_t>;
    struct Class
    {
        bool away = false;
        // The connection the entry was completed on; 0 while never entered
        // (sends then go straight out).
        uint64_t enteredOn = 0;
        std::deque<Send> held;
    };
    void Hold(const Key& key, Class& cls, Send send);

    std::mutex m_lock;
    std::map<Key, Class> m_classes;
};
