#pragma once

// The bases' inline getters need these windows first.
// clang-format off
#include "room_ui/MediaWindow.h"
// clang-format on
#include "room_ui/BigVideo.h"
#include "room_ui/MediaTileModels.h"

class IMediaManager;

// One tile of the one-to-many video room: the teacher's in
// "above_mediawindow", a student's own in "blow_mediawindow", with the
// room's tool bar. After a successful engine switch the tile takes its
// media again: a teacher's own tile opens the camera and shows its
// buttons, a member's own tile opens the camera, another member's tile
// subscribes that member's video again.
//
// Threads: GUI thread.
class ModelMedia1VMv : public ModelMediaBase
{
    Q_OBJECT
public:
    ModelMedia1VMv(const RoomContext* context, quint64 uid, QString mediaWindowName);

    void InitModel() override;
    void RestoreMediaAfterSwitch(EAVSDKType engine) override;

protected:
    // The tile's manager (tests put a recording one in its place).
    virtual IMediaManager* TileManager() const { return GetMediaManager(); }
};

class ViewMedia1VMv : public ViewMediaBase
{
    Q_OBJECT
public:
    ViewMedia1VMv(const RoomContext* context, quint64 uid, QString mediaWindowName);
};

// The teacher's big video, shared with every member through the class's
// consistent storage ("teacher_big_video_" "1" zoomed, "0" restored,
// removed when the teacher leaves).
class ModelBigVideo1VMv : public ModelBigVideoBase
{
    Q_OBJECT
public:
    ModelBigVideo1VMv(const RoomContext* context, QString teacherWindowName);

public slots:
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> user) override;

protected:
    void SendStudentZoomInBigVideo(quint64 uid) override;
    void SendStudentRestoreBigVideo(quint64 uid) override;
};

class ViewBigVideo1VMv : public ViewBigVideoBase
{
    Q_OBJECT
public:
    ViewBigVideo1VMv(const RoomContext* context, QString teacherWindowName);
};
