#pragma once

#include "room_ui/IRoomController.h"

#include <QString>
#include <array>

// The room libraries by course style group: one {create, destroy} pair per
// kind of room (group 0; groups 1, 2 and 12; group 3; group 4). Group 0 is
// the one-to-one room (QZUIRoom1V1), groups 1, 2 and 12 the one-to-N room
// (QZUIRoom1VN), group 3 the one-to-many video room (QZUIRoom1VMv), group 4
// the one-to-four room (QZUIRoom1V4); tests put a fake library in a kind's
// place.
// A kind given by library name (SetLibrary) is opened when its first class
// is entered, from the program's own library folder ("lib/lib<name>.so"
// beside the program's folder), and stays loaded; the library exports
// "CreateRoomController" and "DestroyRoomController"
// (room_ui/IRoomController.h). So the program starts without the room
// libraries and what they bring.
// A test build's room library named by the test-mode file
// ("TestMode/RoomLibraryGroup0") replaces group 0's at the first use, the
// same way.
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

    // The library of a style group, opened now when it is named and not
    // open yet; null for a group outside the table or a library that
    // cannot be opened (logged).
    const RoomLibrary* ForStyleGroup(int styleGroup);
    void Set(Kind kind, RoomLibrary library);
    // The kind's library by bare name, opened at its first use.
    void SetLibrary(Kind kind, const QString& name);
    // Opens lib<name>.so of the program's library folder and binds its
    // entry points; false with the reason when it cannot.
    static bool Open(const QString& name, RoomLibrary* library, QString* error);
    // Every kind back to its library: the one-to-one room for group 0, the
    // one-to-N room for groups 1, 2 and 12, the one-to-many video room for
    // group 3, the one-to-four room for group 4.
    void Reset();

    // The library of the test-mode file for group 0, when it names one;
    // false (logged) when it names one that cannot be opened.
    bool ApplyTestMode();

private:
    struct Row
    {
        RoomLibrary entry;
        // Not empty: entry is bound from this library at its first use.
        QString library;
    };
    RoomLibraries();
    std::array<Row, 4> m_libraries{};
};
