/*
 * Answers who is signed in and whose tile this is from the room context, with false, 0 or null
 * when the context or window is absent.
 */
#include "MediaTile.h"

#include "room_ui/RoomContext.h"
#include "room_ui/VideoWindow.h"

bool MediaTile::IsOwn() const
{
    return context && uid == context->GetCurrentUserUID();
}

bool MediaTile::IsTeacher() const
{
    return context && context->IsTeacher();
}

bool MediaTile::IsStudent() const
{
    return context && context->IsStudent();
}

quint64 MediaTile::CurrentUserUID() const
{
    return context ? context->GetCurrentUserUID() : 0;
}

MediaToolBarSlot* MediaTile::ToolBar() const
{
    return videoWindow ? &videoWindow->ToolBar() : nullptr;
}
