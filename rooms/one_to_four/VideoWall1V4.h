#pragma once

// The base's inline getters need the drag window first.
// clang-format off
#include "room_ui/VideoWallWidgets.h"
// clang-format on
#include "room_ui/VideoWall.h"
#include "widgets/ImageColorButton.h"

#include <QPointer>

// The video wall over the whiteboard: every member already has a tile in the
// strip, so a member without one is never placed. The teacher's model
// gives a student going on the wall microphone and camera
// ("micDisabledByTeaFlag_<uid>" and "videoDisabledFlag_<uid>" both "0"),
// takes everybody off when the teacher leaves and tells a newcomer where
// the wall's videos are.
//
// Threads: GUI thread.
class ModelVideoWall1V4 : public ModelVideoWallBase
{
    Q_OBJECT
public:
    explicit ModelVideoWall1V4(const RoomContext* context) : ModelVideoWallBase(context) {}

    void OnConsistentStorageNotify(quint64, quint8, quint64, QString, QString) override {}
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }

    QRect GetMediaAreaRect() override { return GetOffWallAreaRect(); }
    QRect GetOffWallAreaRect() override;
    void GetMediaWindowInfoBeforeOnWall(quint64 uid, IMediaManager** out) override;
};

class ModelVideoWallTeacher1V4 : public ModelVideoWall1V4
{
    Q_OBJECT
public:
    explicit ModelVideoWallTeacher1V4(const RoomContext* context);

    void UnInitModel() override;
    void OnUserDefineDataNotify(quint64, quint64, long, QString) override {}
    void FinishedOnWall(IMediaManager* manager) override;
    void FinishedOffWall(IMediaManager* manager) override;

    void AllUserVideoOffWall();
    void NotifyAllWallVideoPos();
    void EnableUserMic(quint64 uid);
    void EnableUserVideo(quint64 uid);

    using ModelVideoWallBase::SendGroupMembersOnWall;
    using ModelVideoWallBase::UserVideoOffWall;

public slots:
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user) override;
};

class ViewVideoWall1V4 : public ViewVideoWallBase
{
    Q_OBJECT
public:
    explicit ViewVideoWall1V4(const RoomContext* context) : ViewVideoWallBase(context) {}
};

class ViewVideoWallTeacher1V4 : public ViewVideoWall1V4
{
    Q_OBJECT
public:
    static constexpr int kNoticeMs = 2000;

    explicit ViewVideoWallTeacher1V4(const RoomContext* context) : ViewVideoWall1V4(context) {}

    void InitView() override;
    void RegisterNotify() override;
    bool IsSendOn() const { return m_sendOn; }
    void SetSendOn(bool on) { m_sendOn = on; }

public slots:
    void OnBtnSendOnOrOffWall();
    void UpdateWallButtonUI();
    void slotLeftButtonDown(QPoint globalPoint);
    void slotMouseMove(QPoint globalPoint);
    void slotLeftButtonUp();
    void slotVideoMoveOver(qulonglong, QPoint) {}

private:
    QPointer<ImageColorButton> m_button;
    bool m_sendOn = true;
};
