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

const BusSubscription kBusRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitching),
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitched),
    BUS_ROW(IServiceQZRoomAudioCallback, OnAudioData),
    BUS_ROW(IServiceQZRoomCallback, OnStreamStart),
    BUS_ROW(IServiceQZRoomCallback, OnStreamStop),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherLeaveRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserLeaveRoom),
};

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
    tile.audioControl = tile.roomService;
    // The jobs exist before the widgets: the tool bar asks its owner while
    // it is built.
    m_toolBarControl = std::make_unique<MediaToolBarControl>(tile);
    m_devices = std::make_unique<MediaDeviceControl>(tile, this);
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
    tile.videoHandle = window->GetVideoHWND();

    const bool ownTeacherTile = context && context->IsTeacher() && uid == context->GetCurrentUserUID();
    tile.toolBar = MakeToolBar(style, ownTeacherTile, this, uid, GetUserName(uid), window);
    window->SetToolBar(tile.toolBar);
    tile.toolBar->InitToolBar();
    tile.toolBar->hide();

    if (tile.roomService) {
        tile.roomService->SetPreviewWnd(uid, tile.videoHandle);
    }
    RegisterBroadcastSignal(true);
    SetClearBeautifyVisible(context && context->IsCanVideoBeautify() && tile.IsTeacher());
    if (context) {
        context->AddMediaManager(this);
    }
    m_devices->AddCloseCountReports();
}

MediaManager::~MediaManager()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("MediaManager::~MediaManager() begin"));
    m_devices->RemoveCloseCountReports();
    RegisterBroadcastSignal(false);
    if (m_tile->context) {
        m_tile->context->RemoveMediaManager(this);
    }
    if (m_tile->toolBar) {
        m_tile->toolBar->UnInitToolBar();
    }
    if (m_tile->videoWindow) {
        m_tile->videoWindow->UnInit();
    }
    delete m_tile->toolBar.data();
    delete m_tile->videoWindow.data();
    QZ_LOG(LogLevel::Info, QStringLiteral("MediaManager::~MediaManager() end"));
}

void MediaManager::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kBusRows, connect ? BusConnection::Connect : BusConnection::Disconnect);
}

// -------------------------------------------------------- the member shown

quint64 MediaManager::GetMediaUID()
{
    return m_member->GetMediaUID();
}

quint64 MediaManager::GetUID()
{
    return m_member->GetUID();
}

RoomContext* MediaManager::GetRoomContext() const
{
    return m_member->GetRoomContext();
}

bool MediaManager::IsUserInRoom()
{
    return m_member->IsUserInRoom();
}

bool MediaManager::IsAvailable()
{
    return m_member->IsAvailable();
}

void MediaManager::ChangeUID(quint64 uid)
{
    m_member->ChangeUID(uid);
}

void MediaManager::InitUserInfo(quint64 uid)
{
    m_member->InitUserInfo(uid);
}

void MediaManager::InitOnlineUserInfo(quint64 uid)
{
    m_member->InitOnlineUserInfo(uid);
}

// ---------------------------------------------------------------- tool bar

void MediaManager::SetMicButtonVisible(bool visible)
{
    m_toolBarControl->SetMicButtonVisible(visible);
}

void MediaManager::SetMicButtonEnabled(bool enabled)
{
    m_toolBarControl->SetMicButtonEnabled(enabled);
}

void MediaManager::SetMicOpenState(bool open)
{
    if (!open) {
        m_devices->MicCheck().Cancel();
    }
    m_toolBarControl->SetMicOpenState(open);
}

void MediaManager::SetCameraButtonVisible(bool visible)
{
    m_toolBarControl->SetCameraButtonVisible(visible);
}

void MediaManager::SetCameraButtonEnabled(bool enabled)
{
    m_toolBarControl->SetCameraButtonEnabled(enabled);
}

void MediaManager::SetZoomButtonVisible(bool visible)
{
    m_toolBarControl->SetZoomButtonVisible(visible);
}

void MediaManager::SetZoomedIn(bool zoomed)
{
    m_toolBarControl->SetZoomedIn(zoomed);
}

void MediaManager::SetClearBeautifyVisible(bool visible)
{
    m_toolBarControl->SetClearBeautifyVisible(visible);
}

void MediaManager::SetClearBeautifyEnabled(bool enabled)
{
    m_toolBarControl->SetClearBeautifyEnabled(enabled);
}

void MediaManager::SetAddStarVisible(bool visible)
{
    m_toolBarControl->SetAddStarVisible(visible);
}

void MediaManager::SetStarCountVisible(bool visible)
{
    m_toolBarControl->SetStarCountVisible(visible);
}

void MediaManager::SetStarNum(int count)
{
    m_toolBarControl->SetStarNum(count);
}

void MediaManager::AddStarNum(int count)
{
    m_toolBarControl->AddStarNum(count);
}

void MediaManager::SetBeautifyDisableVisible(bool visible)
{
    m_toolBarControl->SetBeautifyDisableVisible(visible);
}

void MediaManager::SetRecordVisible(bool visible)
{
    m_toolBarControl->SetRecordVisible(visible);
}

QRect MediaManager::GetCameraButtonRect()
{
    return m_toolBarControl->GetCameraButtonRect();
}

void MediaManager::SetCameraToolTip(const QString& tip)
{
    m_toolBarControl->SetCameraToolTip(tip);
}

void MediaManager::SetNickName(const QString& name)
{
    m_toolBarControl->SetNickName(name);
}

QString MediaManager::GetNickName()
{
    return m_toolBarControl->GetNickName();
}

QString MediaManager::GetToolBarNickName()
{
    return m_toolBarControl->GetToolBarNickName();
}

void MediaManager::ShowHandUp()
{
    m_toolBarControl->ShowHandUp();
}

void MediaManager::SetMicDisabled(bool disabled)
{
    m_toolBarControl->SetMicDisabled(disabled);
}

void MediaManager::GetStarButtonRect(QRect& rect)
{
    m_toolBarControl->GetStarButtonRect(rect);
}

void MediaManager::SetNickNameColor(QRgb color)
{
    m_toolBarControl->SetNickNameColor(color);
}

void MediaManager::SetToolBarVisible(const bool& visible)
{
    m_toolBarControl->SetToolBarVisible(visible);
}

void MediaManager::SetBeautifyButtonVisible(bool visible)
{
    m_toolBarControl->SetBeautifyButtonVisible(visible);
}

void MediaManager::UpdateDecorateClearButton()
{
    m_toolBarControl->UpdateDecorateClearButton();
}

void MediaManager::UpdateToolBarVisible()
{
    m_toolBarControl->UpdateToolBarVisible();
}

bool MediaManager::IsZoomedIn() const
{
    return m_toolBarControl->IsZoomedIn();
}

// ------------------------------------------------------------ video window

void MediaManager::ChangeMirrorMode(bool mirror)
{
    m_video->ChangeMirrorMode(mirror);
}

void MediaManager::SetVideoShow(bool video)
{
    m_video->SetVideoShow(video);
}

QRect MediaManager::GetVideoGlobalRect()
{
    return m_video->GetVideoGlobalRect();
}

bool MediaManager::IsVideoWindowVisible()
{
    return m_video->IsVideoWindowVisible();
}

WId MediaManager::GetVideoWinId()
{
    return m_video->GetVideoWinId();
}

QWidget* MediaManager::GetVideoWidget()
{
    return m_video->GetVideoWidget();
}

QZWindowHandle MediaManager::GetVideoHWND()
{
    return m_video->GetVideoHWND();
}

QWidget* MediaManager::GetVideoWindow()
{
    return m_video->GetVideoWindow();
}

QRect MediaManager::GetVideoGeometry()
{
    return m_video->GetVideoGeometry();
}

void MediaManager::SetVideoMoveStatus(bool floating)
{
    m_video->SetVideoMoveStatus(floating);
}

bool MediaManager::IsTeacherVideo()
{
    return m_video->IsTeacherVideo();
}

MemberKind MediaManager::GetMemberKind()
{
    return m_video->GetMemberKind();
}

void MediaManager::ZoomInVideo(const QRect& rect)
{
    m_video->ZoomInVideo(rect);
}

void MediaManager::ShowVideoInRect(const QRect& rect)
{
    m_video->ShowVideoInRect(rect);
}

void MediaManager::ResetEncodeResolution(const int& width, const int& height)
{
    m_video->ResetEncodeResolution(width, height);
}

// -------------------------------------------------------------- video wall

void MediaManager::SetSvcWallVideoInfo(const int& x, const int& y, const int& width, const int& height)
{
    m_wall->SetSvcWallVideoInfo(x, y, width, height);
}

QRect MediaManager::GetSvcWallVideoInfo()
{
    return m_wall->GetSvcWallVideoInfo();
}

void MediaManager::VideoOffWall()
{
    m_wall->VideoOffWall();
}

void MediaManager::SetTeacherVideoWall(const bool& zoomed)
{
    m_wall->SetTeacherVideoWall(zoomed);
}

void MediaManager::SetVideoOnWall(bool onWall)
{
    m_wall->SetVideoOnWall(onWall);
}

void MediaManager::SetWallRect(const QRect& rect)
{
    m_wall->SetWallRect(rect);
}

void MediaManager::SetWallRects(const QRect& wall, const QRect& offWall)
{
    m_wall->SetWallRects(wall, offWall);
}

void MediaManager::SetWallMark(bool mark)
{
    m_wall->SetWallMark(mark);
}

bool MediaManager::IsWallMarked()
{
    return m_wall->IsWallMarked();
}

bool MediaManager::IsOwnTile() const
{
    return m_tile->IsOwn();
}

bool MediaManager::IsVideoOnWall()
{
    return m_wall->IsVideoOnWall();
}

// ----------------------------------------------------------------- devices

bool MediaManager::IsVideoOpen()
{
    return m_devices->IsVideoOpen();
}

bool MediaManager::IsMicOpen() const
{
    return m_devices->IsMicOpen();
}

bool MediaManager::IsCameraOpen() const
{
    return m_devices->IsCameraOpen();
}

void MediaManager::SetAiDenoiseOpen(const bool& on)
{
    m_devices->SetAiDenoiseOpen(on);
}

void MediaManager::SetAiKrispOpen(const bool& on)
{
    m_devices->SetAiKrispOpen(on);
}

void MediaManager::OpenMicrophone()
{
    m_devices->OpenMicrophone();
}

void MediaManager::CloseMicrophone()
{
    m_devices->CloseMicrophone();
}

void MediaManager::OpenVideo(bool publish)
{
    m_devices->OpenVideo(publish);
}

void MediaManager::CloseVideo(bool writeLog)
{
    m_devices->CloseVideo(writeLog);
}

void MediaManager::PublishVideo(bool publish)
{
    m_devices->PublishVideo(publish);
}

void MediaManager::SubscribeVideo(bool subscribe)
{
    m_devices->SubscribeVideo(subscribe);
}

void MediaManager::ClearVideoBeautify()
{
    m_devices->ClearVideoBeautify();
}

void MediaManager::SendStar()
{
    m_devices->SendStar();
}

void MediaManager::SetCameraAllowed(const bool& allowed)
{
    m_devices->SetCameraAllowed(allowed);
}

// ---------------------------- the media window's and the tests' operations

ICaptureRender* MediaManager::GetCaptureRender()
{
    return m_video->GetCaptureRender();
}

QString MediaManager::GetUserName(quint64 uid) const
{
    return m_member->GetUserName(uid);
}

void MediaManager::AdjustVideoWindow()
{
    m_video->AdjustVideoWindow();
}

void MediaManager::MoveVideoWindow(QPoint position)
{
    m_video->MoveVideoWindow(position);
}

void MediaManager::HideMediaWidgets()
{
    m_video->HideMediaWidgets();
}

void MediaManager::ShowMediaWidgets()
{
    m_video->ShowMediaWidgets();
}

void MediaManager::SetAiDenoiseButtonVisible(const bool& visible)
{
    m_toolBarControl->SetAiDenoiseButtonVisible(visible);
}

bool MediaManager::IsDemoClassRoom() const
{
    return m_member->IsDemoClassRoom();
}

void MediaManager::RestoreVideo(const QRect& rect)
{
    m_video->RestoreVideo(rect);
}

MediaToolBarBase* MediaManager::GetToolBar() const
{
    return m_tile->toolBar;
}

VideoWindow* MediaManager::GetVideoWindowObject() const
{
    return m_tile->videoWindow;
}

bool MediaManager::IsAvReady() const
{
    return m_member->IsAvReady();
}

bool MediaManager::IsCameraAllowed() const
{
    return m_devices->IsCameraAllowed();
}

int MediaManager::GetMicCheckGeneration() const
{
    return m_devices->MicCheck().Generation();
}

bool MediaManager::IsMicCheckArmed() const
{
    return m_devices->MicCheck().IsArmed();
}

void MediaManager::OnMicCheckTimeOut(int generation)
{
    m_devices->MicCheck().OnTimeOut(generation);
}

// -------------------------------------------------------- tool bar buttons

void MediaManager::OnOpenMicrophone()
{
    m_devices->OnOpenMicrophone();
}

void MediaManager::OnCloseMicrophone()
{
    m_devices->OnCloseMicrophone();
}

void MediaManager::OnOpenVideo()
{
    m_devices->OnOpenVideo();
}

void MediaManager::OnCloseVideo()
{
    m_devices->OnCloseVideo();
}

void MediaManager::OnClearVideoBeautify()
{
    m_devices->ClearVideoBeautify();
}

void MediaManager::OnSendStar()
{
    m_devices->SendStar();
}

void MediaManager::OnVideoOffwall()
{
    m_wall->VideoOffWall();
}

void MediaManager::OnVirtualBkBtnClicked()
{
    m_devices->OnVirtualBkBtnClicked();
}

void MediaManager::OnShowVideoBeautify()
{
    m_devices->OnShowVideoBeautify();
}

// -------------------------------------------------------------- bus events

void MediaManager::OnAVSDKSwitching(ESDKSwitchMode, EAVSDKType, unsigned long)
{
    m_member->SetAvReady(false);
}

void MediaManager::OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType, unsigned long)
{
    m_member->SetAvReady(true);
}

void MediaManager::OnAudioData(USERID uid, int volume, int nActive)
{
    // Levels arrive many times a second; they are not logged.
    Q_UNUSED(nActive);
    m_devices->OnAudioData(uid, volume);
}

void MediaManager::OnStreamStart(EndpointID id, AVRT::EAVStreamType type)
{
    m_devices->OnStreamStart(id, type);
}

void MediaManager::OnStreamStop(EndpointID id, AVRT::EAVStreamType type)
{
    m_devices->OnStreamStop(id, type);
}

void MediaManager::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> user)
{
    m_member->OnTeacherEnterRoom(user);
}

void MediaManager::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> user)
{
    m_member->OnTeacherLeaveRoom(user);
}

void MediaManager::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user)
{
    m_member->OnUserEnterRoom(user);
}

void MediaManager::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> user)
{
    m_member->OnUserLeaveRoom(user);
}
