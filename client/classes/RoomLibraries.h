#pragma once

#include "room_ui/IRoomController.h"

#include <array>

// The room libraries by course style group: one {create, destroy} pair per
// kind of room (group 0; groups 1, 2 and 12; group 3; group 4). Group 0 is
// the one-to-one room (QZUIRoom1V1), group 3 the one-to-many video room
// (QZUIRoom1VMv), group 4 the one-to-four room (QZUIRoom1V4); the
// placeholder room fills the kinds
// whose libraries do not exist yet; tests put a fake library in its place.
// A test build's room library named by the test-mode file
// ("TestMode/RoomLibraryGroup0") replaces group 0's at the first use; it
// must lie in the program's own library folder and export
// "CreateRoomController" and "DestroyRoomController".
//
// Threads: GUI thread.
struct RoomLibrary
{
    CreateRoomControllerFn create = nullptr;
    DestroyRoomControllerFn destroy = nullptr;

    bool IsValid() const { return create != nullptr && destroy != nullptr; }
};

class RoomLibraries
{
public:
    enum class Kind
    {
        OneToOne = 1,
        OneToN,
        OneToManyVideo,
        OneToFour,
    };

    static RoomLibraries* GetInstance();

    // The library of a style group; null for a group outside the table.
    const RoomLibrary* ForStyleGroup(int styleGroup) const;
    void Set(Kind kind, RoomLibrary library);
    // Every kind back to its library: the one-to-one room for group 0, the
    // one-to-many video room for group 3, the one-to-four room for group
    // 4, the placeholder room for the others.
    void Reset();

    // The library of the test-mode file for group 0, when it names one;
    // false (logged) when it names one that cannot be opened.
    bool ApplyTestMode();

private:
    RoomLibraries();
    std::array<RoomLibrary, 4> m_libraries{};
};
