#pragma once

#include "bus/ServiceTypes.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/MediaFaces.h"

#include <QObject>
#include <QSharedPointer>
#include <functional>

class IQZRemoteUser;
class MediaDeviceControl;
class MediaToolBarControl;
struct MediaTile;

// Whom the tile shows and whether that member is in the room and the
// engine usable: the member's entering and leaving, the engine's switches,
// the member's name on the bar. Questions the room answers go out through
// the two outlets (the manager's signals). It receives the room service's
// member and engine events from the bus itself.
//
// Threads: GUI thread.
class MediaTileMember : public QObject, public IMediaMember
{
    Q_OBJECT
public:
    struct Outlets
    {
        // Asks the room whether uid is in the class; the answer is written
        // into the flag.
        std::function<void(quint64 uid, bool& inClass)> askInClass;
        // The member entered; bStudent picks the student's background.
        std::function<void(bool bStudent)> updateBackground;
    };

    MediaTileMember(MediaTile& tile, MediaToolBarControl& toolBar, MediaDeviceControl& devices,
                    Outlets outlets)
        : m_tile(tile), m_toolBar(toolBar), m_devices(devices), m_outlets(std::move(outlets))
    {
    }

    quint64 GetMediaUID() override;
    quint64 GetUID() override;
    RoomContext* GetRoomContext() const override;
    bool IsUserInRoom() override;
    bool IsAvailable() override { return true; }
    void ChangeUID(quint64 uid) override;
    void InitUserInfo(quint64 uid) override;
    void InitOnlineUserInfo(quint64 uid) override;

    QString GetUserName(quint64 uid) const override;
    bool IsDemoClassRoom() const override;
    bool IsAvReady() const override;

    // Follows the room service's events below, or stops.
    void RegisterBroadcastSignal(BusConnection how);

public slots:
    // The engine switch begins (not ready) and ends (ready again).
    void OnAVSDKSwitching(ESDKSwitchMode mode, EAVSDKType engine, unsigned long reason);
    void OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType engine, unsigned long reason);
    void OnTeacherEnterRoom(const QSharedPointer<IQZRemoteUser>& user);
    void OnTeacherLeaveRoom(const QSharedPointer<IQZRemoteUser>& user);
    void OnUserEnterRoom(const QSharedPointer<IQZRemoteUser>& user);
    void OnUserLeaveRoom(const QSharedPointer<IQZRemoteUser>& user);

private:
    void SetAvReady(bool ready);
    // The member entered or left: the window's stream state and the bar.
    void SetInRoom(bool inRoom);

    MediaTile& m_tile;
    MediaToolBarControl& m_toolBar;
    MediaDeviceControl& m_devices;
    Outlets m_outlets;
};
