#pragma once

#include "room/RoomTypes.h"
#include "room_ui/MediaKinds.h"
#include "room_ui/QZUIRoomExport.h"

#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QWidget>

class ICaptureRender;
class RoomContext;

// The jobs of one member's media in a tile, one interface each, so that a
// reader (or a stand-in in a test) sees which operations belong together.
// `IMediaManager` hands each out beside its signals; the rooms keep
// reaching a tile through that one pointer. `MediaManager` hands
// each of them to a class of its own in room_ui/media.
//
// Threads: GUI thread.

// Whom the tile shows and whether that member is in the room.
class QZUIROOM_API IMediaMember
{
public:
    virtual ~IMediaMember() = default;

    virtual quint64 GetMediaUID() = 0;
    virtual quint64 GetUID() = 0;
    virtual RoomContext* GetRoomContext() const = 0;
    virtual bool IsUserInRoom() = 0;
    virtual bool IsAvailable() = 0;
    virtual void ChangeUID(quint64 uid) = 0;
    virtual void InitUserInfo(quint64 uid) = 0;
    virtual void InitOnlineUserInfo(quint64 uid) = 0;
    virtual QString GetUserName(quint64 uid) const = 0;
    virtual bool IsDemoClassRoom() const = 0;
    // False while the engine switches.
    virtual bool IsAvReady() const = 0;
};

// The tool bar over the tile: which controls it shows, their states, the
// member's name on it.
class QZUIROOM_API IMediaToolBarControl
{
public:
    virtual ~IMediaToolBarControl() = default;

    virtual void SetMicButtonVisible(bool visible) = 0;
    virtual void SetMicButtonEnabled(bool enabled) = 0;
    virtual void SetMicOpenState(bool open) = 0;
    virtual void SetCameraButtonVisible(bool visible) = 0;
    virtual void SetCameraButtonEnabled(bool enabled) = 0;
    virtual void SetZoomButtonVisible(bool visible) = 0;
    virtual void SetZoomedIn(bool zoomed) = 0;
    virtual void SetClearBeautifyVisible(bool visible) = 0;
    virtual void SetClearBeautifyEnabled(bool enabled) = 0;
    virtual void SetAddStarVisible(bool visible) = 0;
    virtual void SetStarCountVisible(bool visible) = 0;
    virtual void SetStarNum(int count) = 0;
    virtual void AddStarNum(int count) = 0;
    virtual void SetBeautifyDisableVisible(bool visible) = 0;
    virtual void SetRecordVisible(bool visible) = 0;
    virtual QRect GetCameraButtonRect() = 0;
    virtual void SetCameraToolTip(const QString& tip) = 0;
    virtual void SetNickName(const QString& name) = 0;
    virtual QString GetNickName() = 0;
    virtual QString GetToolBarNickName() = 0;
    virtual void ShowHandUp() = 0;
    virtual void SetMicDisabled(bool disabled) = 0;
    virtual void GetStarButtonRect(QRect& rect) = 0;
    virtual void SetNickNameColor(QRgb color) = 0;
    virtual void SetToolBarVisible(const bool& visible) = 0;
    virtual void SetBeautifyButtonVisible(bool visible) = 0;
    virtual void UpdateDecorateClearButton() = 0;
    // Shows and raises the tile's tool bar, or hides it.
    virtual void UpdateToolBarVisible() = 0;
    // The member's video is shown in the big-video area.
    virtual bool IsZoomedIn() const = 0;
    virtual void SetAiDenoiseButtonVisible(const bool& visible) = 0;
};

// The member's video window: its picture, its place on screen, the render
// target and the encoder's size that follows it.
class QZUIROOM_API IMediaVideoControl
{
public:
    virtual ~IMediaVideoControl() = default;

    virtual void ChangeMirrorMode(bool mirror) = 0;
    virtual void SetVideoShow(bool video) = 0;
    virtual QRect GetVideoGlobalRect() = 0;
    virtual bool IsVideoWindowVisible() = 0;
    virtual WId GetVideoWinId() = 0;
    virtual QWidget* GetVideoWidget() = 0;
    // The render target the engine draws the member's video into.
    virtual QZWindowHandle GetVideoHWND() = 0;
    virtual QWidget* GetVideoWindow() = 0;
    virtual QRect GetVideoGeometry() = 0;
    virtual void SetVideoMoveStatus(bool floating) = 0;
    virtual bool IsTeacherVideo() = 0;
    virtual MemberKind GetMemberKind() = 0;
    virtual void ZoomInVideo(const QRect& rect) = 0;
    virtual void ShowVideoInRect(const QRect& rect) = 0;
    virtual void ResetEncodeResolution(const int& width, const int& height) = 0;
    virtual void RestoreVideo(const QRect& rect) = 0;
    virtual ICaptureRender* GetCaptureRender() = 0;
    virtual void AdjustVideoWindow() = 0;
    virtual void MoveVideoWindow(QPoint position) = 0;
    virtual void HideMediaWidgets() = 0;
    virtual void ShowMediaWidgets() = 0;
};

// The video's place on the video wall over the whiteboard.
class QZUIROOM_API IMediaWallPlacement
{
public:
    virtual ~IMediaWallPlacement() = default;

    virtual void SetSvcWallVideoInfo(const int& x, const int& y, const int& width, const int& height) = 0;
    virtual QRect GetSvcWallVideoInfo() = 0;
    virtual void VideoOffWall() = 0;
    virtual void SetTeacherVideoWall(const bool& zoomed) = 0;
    virtual void SetVideoOnWall(bool onWall) = 0;
    virtual void SetWallRect(const QRect& rect) = 0;
    virtual void SetWallRects(const QRect& wall, const QRect& offWall) = 0;
    virtual void SetWallMark(bool mark) = 0;
    virtual bool IsWallMarked() = 0;
    virtual bool IsVideoOnWall() = 0;
};

// The member's microphone, camera and streams: switched for the signed-in
// user, asked of the class for anyone else.
class QZUIROOM_API IMediaDeviceControl
{
public:
    virtual ~IMediaDeviceControl() = default;

    virtual bool IsVideoOpen() = 0;
    virtual bool IsMicOpen() const = 0;
    virtual bool IsCameraOpen() const = 0;
    virtual void SetAiDenoiseOpen(const bool& on) = 0;
    virtual void SetAiKrispOpen(const bool& on) = 0;
    virtual void OpenMicrophone() = 0;
    virtual void CloseMicrophone() = 0;
    virtual void OpenVideo(bool publish) = 0;
    virtual void CloseVideo(bool writeLog) = 0;
    virtual void PublishVideo(bool publish) = 0;
    virtual void SubscribeVideo(bool subscribe) = 0;
    virtual void ClearVideoBeautify() = 0;
    virtual void SendStar() = 0;
    virtual void SetCameraAllowed(const bool& allowed) = 0;
    virtual bool IsCameraAllowed() const = 0;

    // The tool bar's buttons: the own devices are switched, another
    // member's are asked of the class.
    virtual void OnOpenMicrophone() = 0;
    virtual void OnCloseMicrophone() = 0;
    virtual void OnOpenVideo() = 0;
    virtual void OnCloseVideo() = 0;
    virtual void OnShowVideoBeautify() = 0;
    virtual void OnVirtualBkBtnClicked() = 0;
};
