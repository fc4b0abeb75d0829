#pragma once

#include "bus/ServiceTypes.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <QString>

class IMediaManager;
class IQZRemoteUser;
class MediaWindow;

// The teacher's video shown big over the middle of the whiteboard, and
// back. The teacher's client zooms its own tile and tells the students
// (each room kind sends it its own way); a student follows user data 111
// and 110 from the course's teacher and the consistent-storage entry
// "teacher_big_video_" kept for late joiners, once the engine is in.
// Zooming in is refused while the teacher shares the screen.
//
// Threads: GUI thread; bus events arrive queued on it.
class QZUIROOM_API ModelBigVideoBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    static constexpr long kZoomInKey = 111;
    static constexpr long kRestoreKey = 110;

    ModelBigVideoBase(const RoomContext* context, QString teacherWindowName);
    ~ModelBigVideoBase() override;

    void InitModel() override;
    void UnInitModel() override;
    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void RegisterUserDataHandle() override;
    void RegisterConsistentStorageHandle() override;
    void OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 sender, QString key,
                                   QString value) override;
    void OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text) override;

    MediaWindow* GetBigVideoWindow() const { return m_bigVideoWindow; }
    bool IsBigVideo() const { return m_bigVideo; }
    void ZoomInVideo(IMediaManager* manager);
    void RestoreVideo(MediaWindow* window);
    void UpdateBigVideoStatus();
    // The big video's rectangle for a whiteboard of that screen rectangle.
    static QRect BigVideoRect(const QRect& whiteboard);

public slots:
    virtual void OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long code);
    virtual void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> user);
    virtual void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> user);
    virtual void OnLeaveQZRoom(unsigned long code);
    virtual void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user);
    void StartScreenSharing();
    void StopScreenSharing();
    void slotZoomOutBigVideo();
    void slotZoomInVideo();
    void slotRestoreVideo();
    void slotQzpToZoomInVideo();
    void slotQzpToRestoreVideo();

protected:
    virtual void SendStudentZoomInBigVideo(quint64) {}
    virtual void SendStudentRestoreBigVideo(quint64) {}
    void OnUserDefineRestoreVideo();

private:
    void RegisterBroadcastSignal(bool connect);
    void ZoomInBigVideo(IMediaManager* manager);
    void RestoreBigVideo(MediaWindow* window);
    QRect GetWbRectInScreen() const;
    void OnUserDefineZoomInBigVideo();
    void InitTeacherMediaManager();

    bool m_bigVideo = false;
    EAVSDKType m_sdkType = EAVSDKType(0);
    bool m_zoomRequested = false;
    QString m_teacherWindowName;
    QPointer<IMediaManager> m_teacherManager;
    QPointer<MediaWindow> m_bigVideoWindow;
    bool m_screenSharing = false;
};

// Re-centres the big video when the room frame moves or is resized.
class QZUIROOM_API ViewBigVideoBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    ViewBigVideoBase(const RoomContext* context, QString teacherWindowName);
    void OnMove() override;

public slots:
    void slotAdjustBigVideo();
};
