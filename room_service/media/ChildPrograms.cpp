/*
 * Kills leftover children of two programs by their pid files and counts them, without waiting.
 */
#include "room/ChildPrograms.h"

#include "media/ChildPidFile.h"

namespace room {

int EndChildPrograms()
{
    int ended = 0;
    for (const char* name : {"QZVideoEffectApp", "voxmill"}) {
        if (ChildPidFile::KillLeftover(QString::fromLatin1(name))) {
            ++ended;
        }
    }
    return ended;
}

} // namespace room
