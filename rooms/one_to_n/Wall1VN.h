#pragma once

// The bases' inline getters need the window first.
// clang-format off
#include "room_ui/MediaWindow.h"
#include "room_ui/VideoWallWidgets.h"
// clang-format on
#include "room_ui/VideoWall.h"

#include <QMap>
#include <QPointer>
#include <QRgb>
#include <QSet>
#include <algorithm>
#include <memory>
#include <vector>

class MediaWindow;

// The one-to-N video wall of students: which tile carries a member's video
// on the wall (the media area's own tile, or one made for the wall), what
// the tile shows there (microphone, stars, pen colour, hand-up mark, camera)
// and the class's stored entries about raised hands, disabled video, pen
// colours and microphones the teacher disabled. The area passes an entry on
// only from its writer: the teacher's for the teacher's switches, the
// member's own for the member's hand, microphone and pen.
//
// Threads: GUI thread; the bridge's reference arguments are answered
// during the emission (direct connections on this thread).
class ModelVideoWall1VN : public ModelVideoWallBase
{
    Q_OBJECT
public:
    explicit ModelVideoWall1VN(const RoomContext* context);
    ~ModelVideoWall1VN() override;

    void InitModel() override;
    void UnInitModel() override;
    void RegisterConsistentStorageHandle() override;
    void OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 writer, QString key,
                                   QString value) override;
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }
    void FinishedOnWall(IMediaManager* manager) override;

    IMediaManager* FindUserMediaManager(quint64 uid) const;
    void NotifyOneWallVideoPos(IMediaManager* manager);
    void NotifyAllWallVideoPos();
    int WallWindowCount() const
    {
        return int(std::count_if(wallWindows.begin(), wallWindows.end(),
                                 [](const QPointer<MediaWindow>& window) { return !window.isNull(); }));
    }
    QMap<quint64, QRgb> PenColors() const { return penColors; }
    // The prefixes this model registered, in order (tests).
    QStringList StoragePrefixes() const { return m_prefixes; }

    // The members' character request: the service's address
    // ("/CharacterService/Host"), application key and token are settings;
    // an address only when all three are set and the host is https (empty
    // otherwise, logged without the token).
    static constexpr unsigned long kCharacterRequest = 215;
    static QString CharacterUrl(const QString& host, const QString& appKey, const QString& token);

    // Public for the tests that place and take off tiles directly.
    void GetMediaWindowInfoBeforeOnWall(quint64 uid, IMediaManager** out) override;
    void FinishedOffWall(IMediaManager* manager) override;

signals:
    void signalUserVideoOnWall(qulonglong uid, bool b_on_wall);
    void signalGetUserStarNum(qulonglong uid, int& n_star_num);

public slots:
    void OnNetworkResponse(unsigned long requestId, int resultCode, QByteArray body,
                           QVariant userData) override;
    void slotSetHandUpState(qulonglong uid, bool b_handup);
    void slotIsUserVideoOnWall(qulonglong uid, bool& b_on_wall);
    void slotUpdateMicphoneEnableState(qulonglong uid, bool b_enable);
    void slotGetStarPos(qulonglong uid, QRect& rect, bool& b_on_wall);
    void slotAddPersonStar(qulonglong uid, int add_count);
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> lpTeacher) override;
    void slotVideoOffWall(quint64 uid) override;
    virtual void slotOperateUserMic(qulonglong uid, bool b_open);

protected:
    // Sends the character request (tests leave it out).
    virtual void RequestCharacters(const QString& url);
    QRect GetMediaAreaRect() override;
    QRect GetOffWallAreaRect() override;
    void EnableUserAudio(quint64 uid, bool open);
    void SetUserHandUpMark(quint64 uid);
    MediaWindow* FindRoomChild(const QString& name) const;
    void RegisterStoragePrefix(const QString& prefix);

private:
    void ShowVideoDisabled(quint64 uid, bool disabled);

    // The room window owns the tiles; a tile off the wall is released with
    // ReleaseRoomWidget, never inside its own handlers.
    std::vector<QPointer<MediaWindow>> wallWindows;
    QPointer<IMediaManager> ownMediaManager;
    QMap<quint64, QRgb> penColors;
    QStringList m_prefixes;
};

// The wall of every role but the student's: members go on and off the wall
// through the hand-up list, their tiles get the teacher's controls, and
// the microphone ban follows the wall (written to the class's storage).
class ModelVideoWallTeacher1VN : public ModelVideoWall1VN
{
    Q_OBJECT
public:
    explicit ModelVideoWallTeacher1VN(const RoomContext* context);

    void InitModel() override;
    void RegisterConsistentStorageHandle() override;
    void OnBeginCloseRoom() override;
    void OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 writer, QString key,
                                   QString value) override;
    void OnUserDefineDataNotify(quint64, quint64, long, QString) override {}
    void FinishedOnWall(IMediaManager* manager) override;
    void FinishedOffWall(IMediaManager* manager) override;

    void EnableUserMic(quint64 uid, bool enable);
    QSet<quint64> HandupWallUsers() const { return handupWallUsers; }

public slots:
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers) override;
    void slotOperateUserMic(qulonglong uid, bool b_open) override;
    void OnBtnBackVideo(qulonglong uid);
    void SlotHandupOnWall(qulonglong uid, QString name, bool onwall);
    void OnSlotOffWall(qulonglong uid);

private:
    void OnCSDisableMicByMe(const QString& key, const QString& value);

    QSet<quint64> handupWallUsers;
    QPointer<IMediaManager> teacherMediaManager;
};

// The students' wall view: nothing can be dragged from a student's client.
class ViewVideoWall1VN : public ViewVideoWallBase
{
    Q_OBJECT
public:
    explicit ViewVideoWall1VN(const RoomContext* context);
    void RegisterNotify() override {}
};

// The wall view of every other role: the member list's items and the
// teacher tile can be dragged onto the wall.
class ViewVideoWallTeacher1VN : public ViewVideoWall1VN
{
    Q_OBJECT
public:
    explicit ViewVideoWallTeacher1VN(const RoomContext* context);
    void InitView() override;

public slots:
    void slotLeftButtonDownOnMemberPersonItem(quint64 uid, quintptr wid, QRect rc, QPoint globalPoint);
    void slotMouseMoveMemberPerson(QPoint globalPoint);
    void slotLeftButtonUpMemberPerson();
    void slotShowPersonControlPanel(int window_height, QPoint topLeft, quint64 uid, bool b_open_mic);
    void slotLeftButtonDown(QPoint globalPoint);
    void slotMouseMove(QPoint globalPoint);
    void slotLeftButtonUp();
    void slotVideoMoveOver(quint64 uid, QPoint globalPoint);

private:
    bool m_teacherTileConnected = false;
};
