#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

class IMediaManager;
class IQZCourse;
class IQZUser;
class RoomContext;
class VideoOffWallTipWnd;

// The videos floating on the whiteboard, in the order they were put there:
// the wall's capacity, the repositioning of every wall video when the wall
// changes, the off-wall tip shown while a wall video is dragged, and the
// wall's report to the class service. The video wall model owns it.
//
// The list does not own the tiles' managers; a manager whose tile went
// drops out of the list.
//
// Threads: GUI thread.
class QZUIROOM_API WallVideoManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultMaxCount = 6;

    explicit WallVideoManager(RoomContext* context, QObject* parent = nullptr);
    ~WallVideoManager() override;

    void LoadMaxCount();
    int GetMaxCount() const { return m_wallMaxCount; }
    void SetUserCourse(const IQZUser* user, const IQZCourse* course);
    // Room for one more; when full, a teacher gets the limit box first.
    // The box may outlast the room: a caller that goes on after a false
    // answer touches nothing of its own.
    bool CanAddWallVideo();
    // Whether count more videos fit, without a box.
    bool HasRoomFor(int count);
    // The limit box alone (a teacher's), for a caller that returns right
    // after it.
    void ShowLimitBox();
    // CanAddWallVideo, then PlaceWallVideo.
    bool AddUserWallVideo(IMediaManager* manager, const QRect& geometry);
    // On the wall at geometry; false when full or the manager has no uid,
    // never a box.
    bool PlaceWallVideo(IMediaManager* manager, const QRect& geometry);
    bool RemoveUserWallVideo(quint64 uid);
    bool RemoveAllWallVideos();
    bool IsUserOnWall(quint64 uid);
    IMediaManager* FindWallVideo(quint64 uid);
    QList<IMediaManager*> GetWallVideos();
    void SetValidMoveRect(int wbLeft, int wbTop, int x, int y, int w, int h);
    QRect GetValidMoveRect() const { return m_validMoveRect; }
    void SetPreviousValidArea(const QRect& area) { m_previousValidArea = area; }
    void UpdateWallAreas(const QRect& wall, const QRect& offWall);
    void OnAreaChanged(const QRect& wall, const QRect& offWall, const QRect& standard, bool notify);
    void UpdateWallVideoPos(quint64 uid, const QRect& wall, const QRect& offWall, const QRect& standard,
                            bool notify);
    void UpdateOnWallWndPos(IMediaManager* manager, const QRect& wall, const QRect& offWall,
                            const QRect& standard, bool notify);
    void ShowOffWallTip(const QRect& screenRect);
    void HideOffWallTip();
    const VideoOffWallTipWnd* OffWallTip() const { return m_tipWindow; }
    void ReportWallStat();

signals:
    void signalUpdateVideoWall(quint64 upper, quint64 lower);

private:
    // Drops the managers whose tiles went.
    void Prune();
    QWidget* RoomWidget() const;

    int m_wallMaxCount = kDefaultMaxCount;
    RoomContext* m_context = nullptr;
    const IQZUser* m_user = nullptr;
    const IQZCourse* m_course = nullptr;
    QRect m_validMoveRect;
    QRect m_previousValidArea;
    QList<QPointer<IMediaManager>> m_wallVideos;
    bool m_tipShown = false;
    QPointer<VideoOffWallTipWnd> m_tipWindow;
    QRect m_lastValidArea;
    QRect m_offWallArea;
};
