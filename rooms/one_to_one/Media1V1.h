#pragma once

// The bases' inline getters need these windows first.
// clang-format off
#include "room_ui/MediaWindow.h"
#include "room_ui/VideoWallWidgets.h"
// clang-format on
#include "room_ui/BigVideo.h"
#include "room_ui/MediaTileModels.h"
#include "room_ui/VideoWall.h"

#include <QPointer>
#include <QTimer>
#include <functional>

class IMediaManager;

// One member's tile in the one-to-one room: the one-to-one tool bar, the
// teacher's camera kept on while the class runs (a timer that decides
// before, during and after the class), the student's camera closed for
// good by class control ("CloseCamera_<uid>" = "0"), and the member's media
// re-attached after every engine switch.
//
// Threads: GUI thread (timer included).
class ModelMedia1V1 : public ModelMediaBase
{
    Q_OBJECT
public:
    // Seconds on the course times' scale.
    using Clock = std::function<qint64()>;

    enum class CameraRight : int
    {
        Undecided = -1,
        NotStarted = 0,
        Running = 1,
        Over = 2,
    };

    ModelMedia1V1(const RoomContext* context, quint64 uid, QString mediaWindowName);
    ~ModelMedia1V1() override;

    void InitModel() override;
    void UnInitModel() override;
    void RegisterConsistentStorageHandle() override;
    void OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 writer, QString key,
                                   QString value) override;
    void OnUserDefineDataNotify(quint64, quint64, long, QString) override {}
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }
    void RestoreMediaAfterSwitch(EAVSDKType engine) override;

    void SetClock(Clock clock) { m_clock = std::move(clock); }
    CameraRight GetCameraRightState() const { return m_cameraRightState; }
    QTimer* CameraRightTimer() const { return m_cameraRightTimer; }

public slots:
    void OnTimerChangeControlCameraRight();

private:
    qint64 Now() const;
    void WriteCameraLog(int action);
    bool IsTeacherOrControllerUid(quint64 uid) const;

    CameraRight m_cameraRightState = CameraRight::Undecided;
    QTimer* m_cameraRightTimer = nullptr;
    Clock m_clock;
};

// The tile's view: a student sees the own microphone buttons disabled and
// the camera buttons usable.
class ViewMedia1V1 : public ViewMediaBase
{
    Q_OBJECT
public:
    ViewMedia1V1(const RoomContext* context, quint64 uid, QString mediaWindowName);
    void InitView() override;
};

// The teacher's big video: follows only user data 111 (zoom in) and 110
// (restore) from the teacher, never the stored entry.
class ModelBigVideo1V1 : public ModelBigVideoBase
{
    Q_OBJECT
public:
    ModelBigVideo1V1(const RoomContext* context, QString teacherWindowName);
    void OnConsistentStorageNotify(quint64, quint8, quint64, QString, QString) override {}

public slots:
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> user) override;

protected:
    void SendStudentZoomInBigVideo(quint64 uid) override;
    void SendStudentRestoreBigVideo(quint64 uid) override;
};

class ViewBigVideo1V1 : public ViewBigVideoBase
{
    Q_OBJECT
public:
    ViewBigVideo1V1(const RoomContext* context, QString teacherWindowName);
};

// The one-to-one video wall: the teacher's board puts the teacher's or the
// student's video on or off the wall (whiteboard callbacks 3 and 4 with a
// "video_msg" list), a newcomer gets the wall positions again, and the wall
// lies over the right frame of the dialog.
class ModelVideoWall1V1 : public ModelVideoWallBase
{
    Q_OBJECT
public:
    explicit ModelVideoWall1V1(const RoomContext* context);

    void OnConsistentStorageNotify(quint64, quint8, quint64, QString, QString) override {}

signals:
    void signalRestoreBigVideo();

public slots:
    void OnWBCallBackNotify(WBCallbackType type, QString text) override;
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers) override;

protected:
    QRect GetMediaAreaRect() override;
    QRect GetOffWallAreaRect() override;
    void GetMediaWindowInfoBeforeOnWall(quint64 uid, IMediaManager** out) override;

private:
    QRect RightFrameRect() const;
};

// The wall's view: finds the dialog's tile managers and lets the teacher's
// and the student's tiles be dragged onto the wall (never the middle one).
class ViewVideoWall1V1 : public ViewVideoWallBase
{
    Q_OBJECT
public:
    explicit ViewVideoWall1V1(const RoomContext* context);

    void InitView() override;
    void RegisterNotify() override;
    IMediaManager* FindMediaManager(quint64 uid) const;

    IMediaManager* TeacherManager() const { return media_manager_teacher; }
    IMediaManager* StudentManager() const { return media_manager_student; }
    IMediaManager* MiddleManager() const { return media_manager_middle; }

public slots:
    void slotLeftButtonDown(QPoint globalPoint);
    void slotMouseMove(QPoint globalPoint);
    void slotLeftButtonUp();
    void slotVideoMoveOver(quint64 uid, QPoint globalPoint);

private:
    void InitMediaManagers();
    IMediaManager* ManagerOf(const QString& windowName) const;

    QPointer<IMediaManager> media_manager_teacher;
    QPointer<IMediaManager> media_manager_student;
    QPointer<IMediaManager> media_manager_middle;
};
