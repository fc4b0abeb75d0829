#pragma once

// The base's inline getters need the drag window first.
// clang-format off
#include "room_ui/VideoWallWidgets.h"
// clang-format on
#include "CharacterService1VMv.h"
#include "imora/IClassMgr.h"
#include "room_ui/VideoWall.h"
#include "widgets/ImageColorButton.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSharedPointer>
#include <algorithm>
#include <vector>

class MediaWindow;

// The one-to-many video room's wall over the whiteboard. Members have no
// tile of their own in this room (the member list shows them), so a tile is
// made for a user who goes on the wall and closed when the user comes off.
// A wall tile shows the user's stars, pen colour, raised hand and
// microphone; the teacher's lock and camera entries count only from a
// teacher. With the automatic beautify on ("auto_add_video_beautiful_",
// from a teacher) the tiles show the character names of the character
// service and the own video gets the avatar decoration.
//
// Threads: GUI thread.
class ModelVideoWall1VMv : public ModelVideoWallBase, public IClassSink
{
    Q_OBJECT
public:
    explicit ModelVideoWall1VMv(const RoomContext* context);

    void InitModel() override;
    void UnInitModel() override;
    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void RegisterConsistentStorageHandle() override;
    void OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 writer, QString key,
                                   QString value) override;
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }
    void OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text) override;

    QRect GetMediaAreaRect() override { return GetOffWallAreaRect(); }
    QRect GetOffWallAreaRect() override;
    void GetMediaWindowInfoBeforeOnWall(quint64 uid, IMediaManager** out) override;
    void FinishedOnWall(IMediaManager* manager) override;
    void FinishedOffWall(IMediaManager* manager) override;

    void AllUserVideoOffWall();
    void NotifyOneWallVideoPos(IMediaManager* manager);
    void NotifyAllWallVideoPos();
    void EnableUserAudio(quint64 uid, bool open);
    IMediaManager* FindWallMediaManager(quint64 uid) const;
    void ShowWallHandUp(quint64 uid, bool raised);
    int WallTileCount() const
    {
        return int(std::count_if(m_wallTiles.begin(), m_wallTiles.end(),
                                 [](const QPointer<MediaWindow>& tile) { return !tile.isNull(); }));
    }

    void ApplyCharacterBeautify();
    void RemoveCharacterBeautify();
    static constexpr unsigned long kCharacterRequest = CharacterService1VMv::kRequest;
    qint64 OwnAvatar() const { return m_characterService.OwnAvatar(); }
    const QMap<quint64, QString>& Characters() const { return m_characterService.Characters(); }

signals:
    void signalUserVideoOnWall(qulonglong uid, bool b_on_wall);
    void signalTeacherVideoWall(bool status);
    void signalGetUserStarNum(qulonglong uid, int& n_star_num);

public slots:
    // The HTTP client delivers by this slot's name.
    void OnNetworkResponse(unsigned long requestId, int resultCode, QByteArray body, QVariant data) override;
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> user) override;
    void slotVideoOffWall(quint64 uid) override;
    void slotGetStarPos(quint64 uid, QRect& rect, bool& b_on_wall);
    void slotIsUserVideoOnWall(quint64 uid, bool& b_on_wall);
    void slotSetHandUpState(quint64 uid, bool b_hanup);
    void slotUpdateMicphoneEnableState(quint64 uid, bool b_open);
    virtual void slotOperateUserMic(quint64 uid, bool b_open);
    void slotAddPersonStar(quint64 uid, int add_count);

protected:
    IMediaManager* OwnTile() const { return m_ownTile; }
    void SetAutoBeautify(bool on) const;
    bool IsAutoBeautify() const;

private:
    void ShowVideoDisabled(quint64 uid, bool disabled);
    void OnCSAutoBeautify(const QString& value);

    // The room window owns the tiles; one off the wall is released with
    // ReleaseRoomWidget.
    QList<QPointer<MediaWindow>> m_wallTiles;
    IMediaManager* m_ownTile = nullptr;
    QMap<quint64, quint32> m_penColors;
    CharacterService1VMv m_characterService;
    QMap<quint64, QString> m_savedNames;
};

class ViewVideoWall1VMv : public ViewVideoWallBase
{
    Q_OBJECT
public:
    explicit ViewVideoWall1VMv(const RoomContext* context) : ViewVideoWallBase(context) {}
};
