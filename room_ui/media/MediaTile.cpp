#include "MediaTile.h"

#include "room_ui/RoomContext.h"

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
