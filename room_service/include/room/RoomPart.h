#pragma once

#include <atomic>
#include <memory>
#include <utility>

// A part of the room service (its members, hands, chat, board pages) as the
// room hands it out. A handle follows the room's life: from InitQZRoom until
// UninitQZRoom begins it reaches the room's step in front of the part of the
// room's classroom sink (the room's line of the call, then the part); before
// that, after it, and once the room object is gone, each call goes to the
// absent part, which writes the room's lines for a missing target and
// answers the face's zero. So a handle may be kept: it never dangles.
//
// Threads: the room's caller thread, as every face of the room; the slot's
// switch is atomic.
template <class Face> class RoomPart
{
public:
    // The room's end of its handles.
    class Slot
    {
    public:
        // The absent part is of static storage: it outlives every handle.
        explicit Slot(Face& absent) : m_absent(&absent) {}
        void Attach(Face* live) { m_live.store(live); }
        void Detach() { m_live.store(nullptr); }
        Face* Target() const
        {
            Face* live = m_live.load();
            return live != nullptr ? live : m_absent;
        }
        bool IsLive() const { return m_live.load() != nullptr; }

    private:
        Face* const m_absent;
        std::atomic<Face*> m_live{nullptr};
    };

    explicit RoomPart(std::shared_ptr<const Slot> slot) : m_slot(std::move(slot)) {}
    // A handle that always reaches face (a stand-in room of a test, which
    // outlives its handles).
    static RoomPart Fixed(Face& face) { return RoomPart(std::make_shared<const Slot>(face)); }

    Face* operator->() const { return m_slot->Target(); }
    Face& operator*() const { return *m_slot->Target(); }
    // Whether it reaches a live part now.
    bool IsLive() const { return m_slot->IsLive(); }

private:
    std::shared_ptr<const Slot> m_slot;
};
