#pragma once

#include "room/RoomTypes.h"
#include "room_ui/MediaToolBarBase.h"
#include "room_ui/QZUIRoomExport.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QWidget>

class RoomContext;

// One member's media in a tile, as the room models and the room libraries
// drive it: the member's tool bar switches, the own microphone and camera,
// the member's video window on the wall and in the big-video area. The
// models find a member's manager in the room context's list by GetUID.
// The video window forwards its mouse signals through the manager, the tool
// bar's zoom buttons raise the zoom signals, the media model the Qzp pair.
//
// Threads: GUI thread.
class QZUIROOM_API IMediaManager : public QObject
{
    Q_OBJECT
public:
    explicit IMediaManager(QObject* parent = nullptr) : QObject(parent) {}
    ~IMediaManager() override = default;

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
    virtual void ChangeMirrorMode(bool mirror) = 0;
    virtual void SetVideoShow(bool video) = 0;
    virtual QRect GetVideoGlobalRect() = 0;
    virtual bool IsVideoWindowVisible() = 0;
    virtual quint64 GetMediaUID() = 0;
    virtual WId GetVideoWinId() = 0;
    virtual QWidget* GetVideoWidget() = 0;
    virtual RoomContext* GetRoomContext() const = 0;
    virtual bool IsUserInRoom() = 0;
    virtual void SetNickName(const QString& name) = 0;
    virtual QString GetNickName() = 0;
    virtual bool IsVideoOpen() = 0;
    virtual void SetAiDenoiseOpen(const bool& on) = 0;
    virtual void SetAiKrispOpen(const bool& on) = 0;
    virtual void SetSvcWallVideoInfo(const int& x, const int& y, const int& width, const int& height) = 0;
    virtual QRect GetSvcWallVideoInfo() = 0;
    virtual void OpenMicrophone() = 0;
    virtual void CloseMicrophone() = 0;
    virtual void OpenVideo(bool publish) = 0;
    virtual void CloseVideo(bool writeLog) = 0;
    virtual void PublishVideo(bool publish) = 0;
    virtual void SubscribeVideo(bool subscribe) = 0;
    virtual void ClearVideoBeautify() = 0;
    virtual void SendStar() = 0;
    virtual void VideoOffWall() = 0;
    virtual void SetCameraAllowed(const bool& allowed) = 0;
    virtual void SetTeacherVideoWall(const bool& zoomed) = 0;
    virtual void SetVideoOnWall(bool onWall) = 0;
    virtual void SetWallRect(const QRect& rect) = 0;
    virtual void SetWallRects(const QRect& wall, const QRect& offWall) = 0;
    virtual quint64 GetUID() = 0;
    virtual void SetWallMark(bool mark) = 0;
    virtual bool IsAvailable() = 0;
    virtual bool IsWallMarked() = 0;
    virtual QRect GetVideoGeometry() = 0;
    virtual QString GetToolBarNickName() = 0;
    virtual void ZoomInVideo(const QRect& rect) = 0;
    virtual void ResetEncodeResolution(const int& width, const int& height) = 0;
    virtual void ShowVideoInRect(const QRect& rect) = 0;
    virtual void ShowHandUp() = 0;
    virtual void SetMicDisabled(bool disabled) = 0;
    virtual void GetStarButtonRect(QRect& rect) = 0;
    virtual void SetNickNameColor(QRgb color) = 0;
    virtual void SetToolBarVisible(const bool& visible) = 0;
    virtual bool IsMicOpen() const = 0;
    virtual bool IsCameraOpen() const = 0;
    // The member's video is shown in the big-video area.
    virtual bool IsZoomedIn() const = 0;
    virtual bool IsVideoOnWall() = 0;
    virtual void ChangeUID(quint64 uid) = 0;
    virtual void InitUserInfo(quint64 uid) = 0;
    virtual void InitOnlineUserInfo(quint64 uid) = 0;
    // The render target the engine draws the member's video into.
    virtual QZWindowHandle GetVideoHWND() = 0;
    virtual QWidget* GetVideoWindow() = 0;
    virtual void SetVideoMoveStatus(bool floating) = 0;
    virtual bool IsTeacherVideo() = 0;
    virtual MemberKind GetMemberKind() = 0;
    virtual void SetBeautifyButtonVisible(bool visible) = 0;
    virtual void UpdateDecorateClearButton() = 0;
    // Shows and raises the tile's tool bar, or hides it.
    virtual void UpdateToolBarVisible() = 0;

signals:
    void signalLeftButtonDown(QPoint globalPoint);
    void signalMouseMove(QPoint globalPoint);
    void signalLeftButtonUp();
    void signalZoomInVideo();
    void signalRestoreVideo();
    void signalQzpToZoomInVideo();
    void signalQzpToRestoreVideo();
    void signalVideoMoveOver(quint64 uid, QPoint globalPoint);

public slots:
    // The tool bar's buttons.
    virtual void OnOpenMicrophone() = 0;
    virtual void OnCloseMicrophone() = 0;
    virtual void OnOpenVideo() = 0;
    virtual void OnCloseVideo() = 0;
    virtual void OnClearVideoBeautify() = 0;
    virtual void OnSendStar() = 0;
    virtual void OnVideoOffwall() = 0;
    virtual void OnVirtualBkBtnClicked() = 0;
    virtual void OnShowVideoBeautify() = 0;
};
