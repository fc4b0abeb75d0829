/*
 * Plays a media tile for tests without any device or window behind it. The five job accessors
 * return the same object, so a request made through one job and a state read through another meet
 * in the same public fields. A test sets the state fields before it drives the code, then reads
 * the counters and lists that the requests filled. Requests never change the states, and the
 * remaining methods do nothing or return a default value.
 */
#pragma once

#include "room_ui/IMediaManager.h"

#include <QList>
#include <QStringList>

// A tile owner whose states a test sets; it records the requests the tool
// bar and the video window make of its jobs. What a test does not look at answers empty.
class FakeMediaManager : public IMediaManager,
                         public IMediaMember,
                         public IMediaToolBarControl,
                         public IMediaVideoControl,
                         public IMediaWallPlacement,
                         public IMediaDeviceControl
{
public:
    // One object plays every job.
    IMediaMember& Member() const override { return Self(); }
    // The accessors are const but hand out a mutable reference, which is why they go through Self.
    IMediaToolBarControl& ToolBarControl() const override { return Self(); }
    IMediaVideoControl& VideoControl() const override { return Self(); }
    IMediaWallPlacement& WallPlacement() const override { return Self(); }
    IMediaDeviceControl& Devices() const override { return Self(); }

    // Only the test changes these flags. After OnOpenMicrophone, calls has a new entry while
    // IsMicOpen still answers false until the test sets micOpen.
    bool micOpen = false;
    bool cameraOpen = false;
    bool zoomed = false;
    // Borrowed, not deleted here, so it must outlive the code that uses it. GetRoomContext returns
    // null until a test sets it.
    RoomContext* context = nullptr;
    // Counts each UpdateToolBarVisible call, whether or not anything changed in between.
    int toolBarRefreshes = 0;
    // Each value passed to SetAiDenoiseOpen, oldest first and with repeats: switching on and then
    // off leaves true, false.
    QList<bool> aiDenoise;
    // Method names in call order, repeats kept, so two stars give SendStar twice. Tool bar
    // refreshes and noise settings are kept in their own fields and do not appear here.
    QStringList calls;

    bool IsMicOpen() const override { return micOpen; }
    bool IsCameraOpen() const override { return cameraOpen; }
    bool IsZoomedIn() const override { return zoomed; }
    RoomContext* GetRoomContext() const override { return context; }
    void UpdateToolBarVisible() override { ++toolBarRefreshes; }
    void SetAiDenoiseOpen(const bool& on) override { aiDenoise.append(on); }

    // The tool bar's requests.
    void OnOpenMicrophone() override { calls << QStringLiteral("OnOpenMicrophone"); }
    // The handlers with the On prefix are recorded; CloseMicrophone and its like further down are
    // separate methods that leave no trace.
    void OnCloseMicrophone() override { calls << QStringLiteral("OnCloseMicrophone"); }
    void OnOpenVideo() override { calls << QStringLiteral("OnOpenVideo"); }
    void OnCloseVideo() override { calls << QStringLiteral("OnCloseVideo"); }
    void ClearVideoBeautify() override { calls << QStringLiteral("ClearVideoBeautify"); }
    void SendStar() override { calls << QStringLiteral("SendStar"); }
    void VideoOffWall() override { calls << QStringLiteral("VideoOffWall"); }
    void OnVirtualBkBtnClicked() override { calls << QStringLiteral("OnVirtualBkBtnClicked"); }
    void OnShowVideoBeautify() override { calls << QStringLiteral("OnShowVideoBeautify"); }

    // From here on setters drop their argument, so a value given to one cannot be read back:
    // SetMicOpenState(true) does not touch micOpen.
    void SetMicButtonVisible(bool) override {}
    void SetMicButtonEnabled(bool) override {}
    void SetMicOpenState(bool) override {}
    void SetCameraButtonVisible(bool) override {}
    void SetCameraButtonEnabled(bool) override {}
    void SetZoomButtonVisible(bool) override {}
    void SetZoomedIn(bool) override {}
    void SetClearBeautifyVisible(bool) override {}
    void SetClearBeautifyEnabled(bool) override {}
    void SetAddStarVisible(bool) override {}
    void SetStarCountVisible(bool) override {}
    void SetStarNum(int) override {}
    void AddStarNum(int) override {}
    void SetBeautifyDisableVisible(bool) override {}
    void SetRecordVisible(bool) override {}
    // Empty braces build the return type's default: a rectangle of zero width and height, 0,
    // false, a null pointer or an empty string.
    QRect GetCameraButtonRect() override { return {}; }
    void SetCameraToolTip(const QString&) override {}
    void ChangeMirrorMode(bool) override {}
    void SetVideoShow(bool) override {}
    QRect GetVideoGlobalRect() override { return {}; }
    bool IsVideoWindowVisible() override { return {}; }
    // The ids stay 0 here and in GetUID, even after ChangeUID or InitUserInfo was given another
    // one.
    quint64 GetMediaUID() override { return {}; }
    WId GetVideoWinId() override { return {}; }
    // Code that asks for the video widget, video window or capture render gets null and has to
    // cope with it.
    QWidget* GetVideoWidget() override { return {}; }
    bool IsUserInRoom() override { return {}; }
    void SetNickName(const QString&) override {}
    QString GetNickName() override { return {}; }
    // Not tied to cameraOpen: with that flag set, IsCameraOpen answers true and this one still
    // false.
    bool IsVideoOpen() override { return {}; }
    void SetAiKrispOpen(const bool&) override {}
    void SetSvcWallVideoInfo(const int&, const int&, const int&, const int&) override {}
    QRect GetSvcWallVideoInfo() override { return {}; }
    void OpenMicrophone() override {}
    void CloseMicrophone() override {}
    void OpenVideo(bool) override {}
    void CloseVideo(bool) override {}
    void PublishVideo(bool) override {}
    void SubscribeVideo(bool) override {}
    void SetCameraAllowed(const bool&) override {}
    void SetTeacherVideoWall(const bool&) override {}
    // Wall requests are not remembered either, so IsVideoOnWall and IsWallMarked stay false after
    // being switched on.
    void SetVideoOnWall(bool) override {}
    void SetWallRect(const QRect&) override {}
    void SetWallRects(const QRect&, const QRect&) override {}
    quint64 GetUID() override { return {}; }
    void SetWallMark(bool) override {}
    bool IsAvailable() override { return {}; }
    bool IsWallMarked() override { return {}; }
    QRect GetVideoGeometry() override { return {}; }
    QString GetToolBarNickName() override { return {}; }
    void ZoomInVideo(const QRect&) override {}
    void ResetEncodeResolution(const int&, const int&) override {}
    void ShowVideoInRect(const QRect&) override {}
    void ShowHandUp() override {}
    void SetMicDisabled(bool) override {}
    // The result parameter is left untouched, so the caller keeps whatever rectangle it passed in.
    void GetStarButtonRect(QRect&) override {}
    void SetNickNameColor(QRgb) override {}
    void SetToolBarVisible(const bool&) override {}
    bool IsVideoOnWall() override { return {}; }
    void ChangeUID(quint64) override {}
    void InitUserInfo(quint64) override {}
    void InitOnlineUserInfo(quint64) override {}
    QZWindowHandle GetVideoHWND() override { return {}; }
    QWidget* GetVideoWindow() override { return {}; }
    void SetVideoMoveStatus(bool) override {}
    bool IsTeacherVideo() override { return {}; }
    MemberKind GetMemberKind() override { return {}; }
    void SetBeautifyButtonVisible(bool) override {}
    void UpdateDecorateClearButton() override {}
    QString GetUserName(quint64) const override { return {}; }
    bool IsDemoClassRoom() const override { return {}; }
    bool IsAvReady() const override { return {}; }
    void RestoreVideo(const QRect&) override {}
    ICaptureRender* GetCaptureRender() override { return {}; }
    void AdjustVideoWindow() override {}
    void MoveVideoWindow(QPoint) override {}
    void HideMediaWidgets() override {}
    void ShowMediaWidgets() override {}
    // Stays false even after SetCameraAllowed(true); a test that needs an allowed camera must
    // override this.
    bool IsCameraAllowed() const override { return {}; }
    void SetAiDenoiseButtonVisible(const bool&) override {}

private:
    // Casting const away is valid as long as the fake itself is not declared const; writing to the
    // fields of a const one would be undefined behaviour.
    FakeMediaManager& Self() const { return const_cast<FakeMediaManager&>(*this); }
};
