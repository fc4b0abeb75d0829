#pragma once

// The room interface an operation needs, asked for at the moment of the
// call: null when there is no room or it refuses the interface.

#include "avrt/AVInterfaces.h"
#include "com/ComPtr.h"

#include <QString>
#include <string>

template <class I> com::ComPtr<I> RoomFace(const com::ComPtr<AVRT::IAVRoom>& room)
{
    com::ComPtr<I> face;
    if (room) {
        room.As(face);
    }
    return face;
}

inline std::u16string WideText(const QString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}
