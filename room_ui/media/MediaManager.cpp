/*
 * Builds one member's media tile and takes it down again: a shared tile state, the job objects
 * that work on it, the video window and a maker for the tool bar. The constructor creates them in
 * dependency order, and only then subscribes to the bus and enters the manager in the room
 * context. The destructor undoes those registrations before it deletes the widgets, so no event is
 * routed to a half-destroyed tile. Callers reach the jobs through their interfaces, and the window
 * and bar through accessors that yield null once the window is gone.
 */
#include "room_ui/MediaManager.h"

#include "MediaDeviceControl.h"
#include "MediaTile.h"
#include "MediaTileMember.h"
#include "MediaToolBarControl.h"
#include "MediaVideoControl.h"
#include "MediaWallPlacement.h"
#include "log/LogManager.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/MediaToolBars.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/VideoWindow.h"

namespace {

// The signed-in teacher's own tile falls out of the switch to the plain MediaToolBarBase for
// OneToFour and OneToManyVideo, while OneToOne ignores the flag. With OneToFour, another member's
// tile gets MediaToolBar1V4 and the teacher's own tile gets the base bar.
MediaToolBarBase* MakeToolBar(MEDIA_TOOLBAR_STYLE style, bool ownTeacherTile, IMediaManager* owner,
                              quint64 uid, const QString& name, QWidget* parent)
{
    switch (style) {
    case MEDIA_TOOLBAR_STYLE::OneToFour:
        if (!ownTeacherTile) {
            return new MediaToolBar1V4(owner, uid, name, parent);
        }
        break;
    case MEDIA_TOOLBAR_STYLE::OneToManyVideo:
        if (!ownTeacherTile) {
            return new MediaToolBar1VMv(owner, uid, name, parent);
        }
        break;
    case MEDIA_TOOLBAR_STYLE::OneToOne:
        return new MediaToolBar1V1(owner, uid, name, parent);
    case MEDIA_TOOLBAR_STYLE::Unset:
        break;
    }
    return new MediaToolBarBase(owner, uid, name, parent);
}

} // namespace

MediaManager::MediaManager(RoomContext* context, quint64 uid, MEDIA_TOOLBAR_STYLE style, QObject* parent)
    : IMediaManager(parent), m_tile(std::make_unique<MediaTile>())
{
    MediaTile& tile = *m_tile;
    tile.context = context;
    tile.uid = uid;
    tile.roomService = context ? context->GetServiceQZRoom() : nullptr;
    // The jobs exist before the widgets: the tool bar asks its owner while
    // it is built.
    m_toolBarControl = std::make_unique<MediaToolBarControl>(tile);
    m_devices = std::make_unique<MediaDeviceControl>(tile, this);
    // The hook dereferences m_devices, so it is set only after that object exists. Closing the
    // microphone then drops a silence check still running.
    m_toolBarControl->SetMicClosedHook([this] { m_devices->MicCheck().Cancel(); });
    m_video = std::make_unique<MediaVideoControl>(tile, *m_toolBarControl, *m_devices);
    m_wall = std::make_unique<MediaWallPlacement>(tile, *m_toolBarControl, *m_devices,
                                                  [this] { emit signalVideoWndOffWall(); });
    MediaTileMember::Outlets memberOutlets;
    memberOutlets.askInClass = [this](quint64 member, bool& inClass) {
        emit signalIsUserInClass(member, inClass);
    };
    memberOutlets.updateBackground = [this](bool student) { emit signalUpdateBkImg(student); };
    m_member =
        std::make_unique<MediaTileMember>(tile, *m_toolBarControl, *m_devices, std::move(memberOutlets));

    QWidget* parentWidget = qobject_cast<QWidget*>(parent);
    // Without a context the course style cannot be asked, and the general window is used.
    if (context && context->GetCourseStyle() == 0) {
        tile.videoWindow = new VideoWindow1V1(uid, context, this, parentWidget);
    } else {
        tile.videoWindow = new VideoWindow(uid, context, this, parentWidget);
    }
    VideoWindow* window = tile.videoWindow;
    // Floating on the wall it is a window of its own, found by this name.
    window->setObjectName(QStringLiteral("video_window_%1").arg(uid));
    connect(window, &VideoWindow::signalLeftButtonDown, this, &IMediaManager::signalLeftButtonDown);
    connect(window, &VideoWindow::signalMouseMove, this, &IMediaManager::signalMouseMove);
    connect(window, &VideoWindow::signalLeftButtonUp, this, [this](QPoint) { emit signalLeftButtonUp(); });
    connect(window, &VideoWindow::signalVideoMoveOver, this, &IMediaManager::signalVideoMoveOver);
    connect(this, &MediaManager::signalIsUserInClass, RoomBridge::GetInstance(),
            &RoomBridge::signalIsUserInClass);
    // Kept in the tile because ChangeUID hands this same render target to the service again for a
    // new member.
    tile.videoHandle = window->GetVideoHWND();

    // The bar is made at its first show: a room opens with its tiles' bars
    // hidden until their members are in, most never shown at all.
    const bool ownTeacherTile = context && context->IsTeacher() && uid == context->GetCurrentUserUID();
    // The name comes from the member job, which must exist by now. The maker below captures uid
    // and name by value, so a bar made later starts from what they were here.
    const QString name = m_member->GetUserName(uid);
    QPointer<VideoWindow> parentWindow(window);
    window->ToolBar().SetMaker(
        name, [style, ownTeacherTile, this, uid, name, parentWindow]() -> MediaToolBarBase* {
            return parentWindow ? MakeToolBar(style, ownTeacherTile, this, uid, name, parentWindow) : nullptr;
        });

    if (tile.roomService) {
        tile.roomService->Video()->SetPreviewWnd(uid, tile.videoHandle);
    }
    // Subscribed after the window and all jobs exist, because an entering member's event runs
    // straight through the window, the devices and the bar.
    m_devices->RegisterBroadcastSignal(BusConnection::Connect);
    m_member->RegisterBroadcastSignal(BusConnection::Connect);
    // IsTeacher() asks about the signed-in user, not the member shown, so a teacher gets this
    // button on students' tiles too.
    m_toolBarControl->SetClearBeautifyVisible(context && context->IsCanVideoBeautify() && tile.IsTeacher());
    if (context) {
        context->AddMediaManager(this);
    }
    m_devices->AddCloseCountReports();
}

MediaManager::~MediaManager()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("MediaManager::~MediaManager() begin"));
    m_devices->RemoveCloseCountReports();
    m_devices->RegisterBroadcastSignal(BusConnection::Disconnect);
    m_member->RegisterBroadcastSignal(BusConnection::Disconnect);
    if (m_tile->context) {
        m_tile->context->RemoveMediaManager(this);
    }
    // Bar() is read instead of Make(), and the result may be null for a tile whose bar was never
    // made. The guarded pointer also turns null if the bar is destroyed during the calls below,
    // which makes the later delete harmless.
    QPointer<MediaToolBarBase> bar = m_tile->videoWindow ? m_tile->videoWindow->ToolBar().Bar() : nullptr;
    if (bar) {
        bar->UnInitToolBar();
    }
    // Both widgets are uninitialised while both still exist; the bar is then deleted ahead of the
    // window that was given to it as parent.
    if (m_tile->videoWindow) {
        m_tile->videoWindow->UnInit();
    }
    delete bar.data();
    delete m_tile->videoWindow.data();
    QZ_LOG(LogLevel::Info, QStringLiteral("MediaManager::~MediaManager() end"));
}

// ------------------------------------------------------------------- jobs

IMediaMember& MediaManager::Member() const
{
    return *m_member;
}

IMediaToolBarControl& MediaManager::ToolBarControl() const
{
    return *m_toolBarControl;
}

IMediaVideoControl& MediaManager::VideoControl() const
{
    return *m_video;
}

IMediaWallPlacement& MediaManager::WallPlacement() const
{
    return *m_wall;
}

IMediaDeviceControl& MediaManager::Devices() const
{
    return *m_devices;
}

bool MediaManager::IsOwnTile() const
{
    return m_tile->IsOwn();
}

// ---------------------------- the media window's and the tests' operations

MediaToolBarBase* MediaManager::GetToolBar() const
{
    // Goes through the slot's Make(), the way to the maker set in the constructor; use MadeToolBar
    // where asking must not go that way.
    return m_tile->videoWindow ? m_tile->videoWindow->ToolBar().Make() : nullptr;
}

MediaToolBarBase* MediaManager::MadeToolBar() const
{
    return m_tile->videoWindow ? m_tile->videoWindow->ToolBar().Bar() : nullptr;
}

VideoWindow* MediaManager::GetVideoWindowObject() const
{
    return m_tile->videoWindow;
}
