#pragma once

#include "room_ui/RoomContext.h"

template <class Row> class RoomKindController;

// The one-to-many video room's context: a teacher has every right; a
// student with administrator rights (course role 240) may block chat and
// kick; everyone may send pictures and beautify the video; nobody but the
// teacher operates microphones or video. It also carries the class's
// automatic video-sticker flag that the wall models set and the control bar
// reads.
//
// Threads: GUI thread.
class Room1VMvContext : public RoomContext
{
    // Made by the room kind's row (room_ui/RoomKindController.h).
    friend class RoomKindController<struct Room1VMvRow>;

public:
    Room1VMvContext(const Room1VMvContext& other) = default;
    ~Room1VMvContext() override = default;

    void InitContextPrivilege() override;

    bool IsAutoAddVideoBeautify() const { return m_autoAddVideoBeautify; }
    // The wall models switch it through their read-only context.
    void SetAutoAddVideoBeautify(bool on) const { m_autoAddVideoBeautify = on; }

protected:
    // service: one of the caller's making (tests), or null for the product's.
    Room1VMvContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget, IServiceCourseMgr* courseMgr,
                    IServiceQZRoom* service = nullptr);

private:
    mutable bool m_autoAddVideoBeautify = false;
};
