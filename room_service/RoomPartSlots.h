#pragma once

#include "room/RoomPart.h"

#include <cstddef>
#include <memory>
#include <tuple>
#include <utility>

// The room's end of the handles of one set of parts (a sink's, a media
// manager's): a slot a face, and the set in front of the owner's parts that
// they reach while the room has the owner. Parts is made from the owner
// (null: the absent set, one of static storage a Parts type, which outlives
// every handle) and lists its parts as All(), in the order of Faces.
template <class Parts, class Owner, class... Faces> class RoomPartSlots
{
public:
    RoomPartSlots() : m_slots(MakeSlots(Absent().All(), std::index_sequence_for<Faces...>())) {}

    template <class Face> RoomPart<Face> Handle() const
    {
        return RoomPart<Face>(std::get<Slot<Face>>(m_slots));
    }

    // Points the handles at the set in front of owner's parts, or, with no
    // owner, at the absent set; the set before is deleted once no handle
    // reaches it.
    void Attach(Owner* owner)
    {
        std::apply([](auto&... slot) { (slot->Detach(), ...); }, m_slots);
        m_parts.reset();
        if (owner == nullptr) {
            return;
        }
        m_parts = std::make_unique<Parts>(owner);
        AttachTo(m_parts->All(), std::index_sequence_for<Faces...>());
    }

private:
    static Parts& Absent()
    {
        static Parts parts(nullptr);
        return parts;
    }

    template <class Face> using Slot = std::shared_ptr<typename RoomPart<Face>::Slot>;

    template <std::size_t... I>
    static std::tuple<Slot<Faces>...> MakeSlots(std::tuple<Faces&...> absent, std::index_sequence<I...>)
    {
        return std::tuple<Slot<Faces>...>(
            std::make_shared<typename RoomPart<Faces>::Slot>(std::get<I>(absent))...);
    }

    template <std::size_t... I> void AttachTo(std::tuple<Faces&...> live, std::index_sequence<I...>)
    {
        (std::get<I>(m_slots)->Attach(&std::get<I>(live)), ...);
    }

    // Shared with the handles, so they outlive the room as long as a handle
    // does.
    std::tuple<Slot<Faces>...> m_slots;
    std::unique_ptr<Parts> m_parts;
};
