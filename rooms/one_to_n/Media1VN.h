#pragma once

// The bases' inline getters need the window first.
// clang-format off
#include "room_ui/MediaWindow.h"
// clang-format on
#include "room_ui/BigVideo.h"
#include "room_ui/MediaTileModels.h"

// One fixed tile of the one-to-N room: the teacher's on "above_mediawindow"
// and, in a style-1 class, the shared window on "middle_mediawindow". After
// every successful engine switch the teacher's own tile opens and publishes
// the camera and sets up its tool bar; everyone else's tiles subscribe to
// the remote video (a member's own tile only previews the camera).
//
// Threads: GUI thread.
class ModelMedia1VN : public ModelMediaBase
{
    Q_OBJECT
public:
    ModelMedia1VN(const RoomContext* context, quint64 uid, QString mediaWindowName);

    void OnConsistentStorageNotify(quint64, quint8, quint64, QString, QString) override {}
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }
    void RestoreMediaAfterSwitch(EAVSDKType engine) override;
};

class ViewMedia1VN : public ViewMediaBase
{
    Q_OBJECT
public:
    ViewMedia1VN(const RoomContext* context, quint64 uid, QString mediaWindowName);
};

// The big video of a tile of the media area: the teacher's zoom-in and
// restore travel to the students as the stored entry "BigVideo_<uid>"
// ("1" big, "0" restored), which every client applies to its own tile,
// a student only while the teacher is in the room. Only a teacher's entry
// counts. User data 110/111 change nothing on the screen here.
//
// Threads: GUI thread; bus events arrive queued on it.
class ModelBigVideo1VN : public ModelBigVideoBase
{
    Q_OBJECT
public:
    ModelBigVideo1VN(const RoomContext* context, QString mediaWindowName);

    void RegisterConsistentStorageHandle() override;
    void OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 writer, QString key,
                                   QString value) override;
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }
    bool IsTeacherPresent() const { return teacherPresent; }

public slots:
    void OnAVSDKSwitched(ESDKSwitchMode eMode, EAVSDKType eSDK, unsigned long dwErr) override;
    void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher) override;
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> lpTeacher) override;
    void OnLeaveQZRoom(unsigned long dwErr) override;

protected:
    void SendStudentZoomInBigVideo(quint64 uid) override;
    void SendStudentRestoreBigVideo(quint64 uid) override;

private:
    void ApplyBigVideoEntry(const QString& value);
    void Store(quint64 uid, const QString& value);

    bool teacherPresent = false;
};

class ViewBigVideo1VN : public ViewBigVideoBase
{
    Q_OBJECT
public:
    ViewBigVideo1VN(const RoomContext* context, QString mediaWindowName);
    void RegisterNotify() override {}
};
