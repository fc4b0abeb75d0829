#pragma once

#include "classes/ClientRoomController.h"
#include "classes/QZRoomDefault.h"

#include <QElapsedTimer>
#include <QPointer>
#include <memory>

class IServiceQZRoom;
class QLabel;
class VideoTile;
#include <QWidget>

// The room every style group opens until the room libraries exist: a
// window with the course, its members and their video. It initialises the
// room service with the default room descriptor and enters the class;
// once the AV engine has entered, it publishes the camera (its preview in
// the own tile) and subscribes the other member's video to the other tile.
// An engine that could not enter is said in the window. Closing the window
// closes the room, and the controller reports itself finished once the
// room service has left.
//
// Threads: GUI thread.
class PlaceholderRoom : public ClientRoomController
{
    Q_OBJECT
public:
    static IRoomController* CreateController(int classIndex);
    static void DestroyController(IRoomController* controller);

    explicit PlaceholderRoom(int classIndex);
    ~PlaceholderRoom() override;

    bool InitController(const IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                        IServiceCourseMgr* courseMgr) override;
    void CloseRoom() override;
    qint64 GetCloseTime() override;
    QWidget* Window() const { return m_window; }

    VideoTile* RemoteTile() const;
    VideoTile* LocalTile() const;

private:
    void Finish();
    void ConnectRoomSignals();
    void OnEngineSwitched(int engine, unsigned long code);
    void OnMemberEntered(quint64 uid, const QString& name);
    void OnMemberLeft(quint64 uid);

    QPointer<QWidget> m_window;
    CQZRoomDefault m_roomDefault;
    std::unique_ptr<IServiceQZRoom> m_room;
    QElapsedTimer m_closing;
    QPointer<VideoTile> m_remoteTile;
    QPointer<VideoTile> m_localTile;
    QPointer<QLabel> m_mediaState;
    quint64 m_ownUid = 0;
    quint64 m_otherUid = 0;
    bool m_engineIn = false;
};
