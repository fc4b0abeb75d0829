#pragma once

#include "room/RoomTypes.h"

#include <QPointer>
#include <QtGlobal>

class IServiceQZRoom;
class MediaToolBarSlot;
class RoomContext;
class VideoWindow;

// What every job of one member's tile works on: the room, the member shown,
// the room service, the tile's two widgets and the few states that more
// than one job reads. The media manager owns it and the widgets; the job
// classes beside it share it by reference and reach a widget only while it
// exists.
//
// Threads: GUI thread.
struct MediaTile
{
    RoomContext* context = nullptr;
    // Changes with ChangeUID; the top byte carries the member's role style.
    quint64 uid = 0;
    QZWindowHandle videoHandle = 0;
    IServiceQZRoom* roomService = nullptr;
    QPointer<VideoWindow> videoWindow;

    bool micOpen = false;
    bool cameraOpen = false;
    bool userInRoom = false;
    // False while the engine switches.
    bool avReady = false;
    bool zoomedIn = false;
    bool onWall = false;

    // The member shown is the signed-in user.
    bool IsOwn() const;
    // The signed-in user is a teacher, a student.
    bool IsTeacher() const;
    bool IsStudent() const;
    quint64 CurrentUserUID() const;
    // The tool bar over the video window (made at its first show); null
    // without a window.
    MediaToolBarSlot* ToolBar() const;
};
