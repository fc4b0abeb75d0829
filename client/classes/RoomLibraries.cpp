#include "classes/RoomLibraries.h"

#include "classes/PlaceholderRoom.h"
#include "one_to_one/RoomController1V1.h"

RoomLibraries* RoomLibraries::GetInstance()
{
    static RoomLibraries instance;
    return &instance;
}

RoomLibraries::RoomLibraries()
{
    Reset();
}

const RoomLibrary* RoomLibraries::ForStyleGroup(int styleGroup) const
{
    Kind kind = Kind::OneToOne;
    switch (styleGroup) {
    case 0:
        kind = Kind::OneToOne;
        break;
    case 1:
    case 2:
    case 12:
        kind = Kind::OneToN;
        break;
    case 3:
        kind = Kind::OneToManyVideo;
        break;
    case 4:
        kind = Kind::OneToFour;
        break;
    default:
        return nullptr;
    }
    const RoomLibrary& library = m_libraries[static_cast<size_t>(kind) - 1];
    return library.IsValid() ? &library : nullptr;
}

void RoomLibraries::Set(Kind kind, RoomLibrary library)
{
    m_libraries[static_cast<size_t>(kind) - 1] = library;
}

void RoomLibraries::Reset()
{
    for (RoomLibrary& library : m_libraries) {
        library = {&PlaceholderRoom::CreateController, &PlaceholderRoom::DestroyController};
    }
    Set(Kind::OneToOne, {&RoomController1V1::CreateController, &RoomController1V1::DestroyController});
}
