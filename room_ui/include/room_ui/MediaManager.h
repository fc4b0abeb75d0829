#pragma once

#include "room/IRoomStateNotify.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/VideoWindow.h"

#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <memory>

class ICaptureRender;
class MediaDeviceControl;
class MediaTileMember;
class MediaToolBarControl;
class MediaVideoControl;
class MediaWallPlacement;
struct MediaTile;

// The tool bar a tile's manager builds, as the room kind asks for it.
enum class MEDIA_TOOLBAR_STYLE : int
{
    Unset = 0,          // the default bar
    OneToFour = 1,      // small-group bar; a teacher's own tile gets the default one
    OneToManyVideo = 2, // many-students video bar; the same exception
    OneToOne = 3,       // the one-to-one bar
};

// The user-interface side of one shown member's audio and video. It owns
// the member's video window and the tool bar over it, hands the window's
// render target to the room service, switches the signed-in user's own
// microphone and camera through the room service and turns every request
// about another member into a signal of the room bridge, which the room
// models answer with class messages. It follows the room service's stream,
// level and member events on the bus so the bar and the window show the
// member's real state, and warns the signed-in user whose own microphone
// stays silent. The media window creates it and is its Qt parent; it adds
// itself to the room context's list for the models to find.
//
// Each job of the tile is a class of its own beside it (room_ui/media):
// the member and its presence, the tool bar, the video window, the wall
// placement and the devices with their streams. The manager builds the two
// widgets and owns the jobs; callers reach the one doing what they need, and
// the jobs follow the bus themselves: the manager has no slots.
//
// Threads: GUI thread. The room service raises its events on its own
// threads; the bus delivers them queued here.
class QZUIROOM_API MediaManager : public IMediaManager, public IRoomNotifyObserver
{
    Q_OBJECT
public:
    MediaManager(RoomContext* context, quint64 uid, MEDIA_TOOLBAR_STYLE style, QObject* parent = nullptr);
    ~MediaManager() override;

    IMediaMember& Member() const override;
    IMediaToolBarControl& ToolBarControl() const override;
    IMediaVideoControl& VideoControl() const override;
    IMediaWallPlacement& WallPlacement() const override;
    IMediaDeviceControl& Devices() const override;

    // The tile's bar, made now if it was not yet (tests, probes).
    MediaToolBarBase* GetToolBar() const;
    // The bar if it has been made (at its first show), else null.
    MediaToolBarBase* MadeToolBar() const;
    VideoWindow* GetVideoWindowObject() const;
    // The signed-in user's own tile.
    bool IsOwnTile() const;

    void onVirtualBkEnableStatus(const std::string&, const std::string&) override {}

signals:
    void signalVideoWndOffWall();
    void signalUpdateBkImg(bool bStudent);
    void signalIsUserInClass(quint64 uid, bool& b_is_in_class);
    void signalSendStar(quint64 uid, int star_type, int star_num);
    void signalOpenVideo();

private:
    // Declared first: the jobs hold it by reference.
    std::unique_ptr<MediaTile> m_tile;
    std::unique_ptr<MediaToolBarControl> m_toolBarControl;
    std::unique_ptr<MediaDeviceControl> m_devices;
    std::unique_ptr<MediaVideoControl> m_video;
    std::unique_ptr<MediaWallPlacement> m_wall;
    std::unique_ptr<MediaTileMember> m_member;
};
