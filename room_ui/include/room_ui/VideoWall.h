#pragma once

#include "bus/LoginStates.h"
#include "bus/ServiceTypes.h"
#include "classrules/ClassRules.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"
#include "room_ui/VideoWallView.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <QString>
#include <memory>
#include <vector>

class DragWindow;
class IMediaManager;
class IQZRemoteUser;
class WallVideoManager;

// The video wall: the teacher drags a member's tile onto the whiteboard,
// where the video floats over the courseware. The model keeps the wall's
// geometry (the course area of the whiteboard), decides where a dropped
// video lands and how big it is, places groups, commended students and
// videos located by courseware coordinates, and keeps every other member's
// screen in step through user data 90 (on the wall, with its place) and 91
// (off the wall). Only the course's teacher places videos and sends
// places; everybody else follows what the teacher sends. Each room library
// derives its own model and overrides the virtual operations.
//
// Threads: GUI thread; bus events arrive queued on it.
class QZUIROOM_API ModelVideoWallBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    static constexpr long kOnWallKey = 90;
    static constexpr long kOffWallKey = 91;

    explicit ModelVideoWallBase(const RoomContext* context);
    ~ModelVideoWallBase() override;

    void InitModel() override;
    void UnInitModel() override;
    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void RegisterUserDataHandle() override;
    void OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text) override;

    bool UserVideoOnWall(quint64 uid, QString name);
    bool UserVideoOnWall(quint64 uid, QString name, IMediaManager** out);
    void SendGroupMembersOnWall(std::vector<quint64>& uids);
    bool AddCommendVideoOnWall(const quint64& uid);
    void InitCommendVideoRects();
    void SetCommendRectState(QPoint point);
    QRect GetCommendValidRect();
    bool LocateUserVideoOnWall(quint64 uid, unsigned long left, unsigned long top, unsigned long width,
                               unsigned long height, IMediaManager** out);
    void UpdateOriginalRect();
    void GetWallVideoWindowSize(int& width, int& height);
    bool IsVideoOnWall(quint64 uid);
    bool GetWallVideoWndPosition(quint64 uid, QPoint& point);
    int GetCurrentWallVideoCount();
    virtual void FinishedOnWall(IMediaManager* manager);

    WallVideoManager* GetWallVideoManager() const { return m_wallVideoManager.get(); }
    QRect GetValidArea() const { return m_validArea; }
    QRect GetMaterialArea() const { return m_materialValid; }
    QList<quint64> GetCachedIds() const { return m_cacheIds.keys(); }
    int PendingWallCommands() const { return m_pendingWallCommands.size(); }

public slots:
    bool OnCourseAreaNotify(quint32 x, quint32 y, quint32 w, quint32 h);
    void OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long code);
    void OnReconnecting(ESDKReconnectState state);
    void OnOnlineStateChanged(EOnlineState state);
    virtual void OnWBCallBackNotify(WBCallbackType type, QString text);
    virtual void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> user);
    virtual void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> user);
    virtual void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user);
    virtual void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> user);
    virtual void slotVideoOffWall(quint64 uid);
    void slotUpdateVideoWall(quint64 upper, quint64 lower);
    void slotMoveVideoWall(bool show);
    void slotVideoMoveOver(quint64 uid, QPoint globalPoint);

protected:
    // The members' entries a wall reads from the class storage, by the
    // prefix their key contains.
    enum class WallEntry
    {
        HandUp = 1,    // "handup_": raised, or lowered (an empty value)
        VideoDisabled, // "videoDisabledFlag_": a decimal flag
        PenColor,      // "penColor_": a hex colour
        MicByTeacher,  // "micDisabledByTeaFlag_": a decimal flag
    };
    struct WallEntryValue
    {
        WallEntry kind = WallEntry::HandUp;
        quint64 uid = 0;     // the member the key names
        bool raised = false; // a hand's entry holds a value
        qlonglong flag = 0;  // a flag's number
        quint32 colour = 0;  // a pen's colour
    };
    // Reads a stored entry as one of the wall's: the key must name a member
    // by its number and a flag or colour must be one. False (logged) for an
    // entry that is none of the wall's or is refused.
    static bool ReadWallEntry(const QString& key, const QString& value, WallEntryValue* out);
    // The class key of an entry kind, and its keys' prefix.
    static classrules::ClassKey WallEntryKey(WallEntry kind);
    static QString WallEntryPrefix(WallEntry kind);
    // The member's uid of an entry's key (classrules::UidIn), and a flag's
    // decimal value; false (logged) for anything else.
    static bool UidOfKey(const QString& key, classrules::ClassKey kind, quint64* uid);
    static bool FlagOf(const QString& key, const QString& value, qlonglong* flag);

    virtual QRect GetMediaAreaRect() { return QRect(); }
    virtual QRect GetOffWallAreaRect() { return QRect(); }
    virtual void FinishedOffWall(IMediaManager*) {}
    virtual void GetMediaWindowInfoBeforeOnWall(quint64, IMediaManager**) {}

    void SendWallVideoWndPosition(quint64 uid, int x, int y);
    bool UserVideoOffWall(quint64 uid);
    void SendOffWallVideoWnd(quint64 uid);
    void RemoveWallVideos();
    void UserDefineVideoOnWall(QString text);
    void UserDefineVideoOffWall(QString text);
    void SyncWallVideoWndPosition(QString text);
    void OnUserDefineVideoOnWall(quint64 sender, QString text);
    void OnUserDefineVideoOffWall(quint64 sender, QString text);
    bool GetGroupFirstVideoPosAndHSpan(int count, QPoint& first, int& hspan);
    QRect GetWbRectInRoom();
    void UpdateValidRect(int x, int y, int w, int h);
    void UpdateValidRectInRoom(int wbLeft, int wbTop, int x, int y, int w, int h);
    QRect GetWallVideoWindowPos(int x, int y);
    void addCacheId(quint64 uid, QString name);
    void removeCacheID(quint64 uid);

private:
    void RegisterBroadcastSignal(bool connect);
    QPoint ToScreen(const QPoint& roomPoint) const;
    IMediaManager* MediaManagerOf(quint64 uid);

    QRect m_materialValid;
    std::unique_ptr<WallVideoManager> m_wallVideoManager;
    QRect m_validArea;
    EAVSDKType m_sdkType = EAVSDKType(0);
    QList<QPair<bool, QString>> m_pendingWallCommands;
    bool m_reconnecting = false;
    EOnlineState m_onlineState = EOnlineState(0);
    struct CommendCell
    {
        QRect rect;
        bool free = true;
    };
    CommendCell m_commendRects[2][4];
    bool m_firstCourseArea = true;
    QMap<quint64, QString> m_cacheIds;
};
