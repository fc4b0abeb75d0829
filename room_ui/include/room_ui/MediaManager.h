#pragma once

#include "bus/AVRTTypes.h"
#include "bus/ServiceTypes.h"
#include "room/IRoomStateNotify.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/VideoWindow.h"

#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <atomic>
#include <memory>

class ICaptureRender;
class IQZRemoteUser;
class IServiceQZRoom;
class IServiceQZRoomAudioCtrl;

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
// Threads: GUI thread. The room service raises its events on its own
// threads; the bus delivers them queued here.
class QZUIROOM_API MediaManager : public IMediaManager, public IRoomNotifyObserver
{
    Q_OBJECT
public:
    // How long the own microphone may stay silent after its stream starts.
    static constexpr int kMicCheckMs = 30000;

    MediaManager(RoomContext* context, quint64 uid, MEDIA_TOOLBAR_STYLE style, QObject* parent = nullptr);
    ~MediaManager() override;

    void SetMicButtonVisible(bool visible) override;
    void SetMicButtonEnabled(bool enabled) override;
    void SetMicOpenState(bool open) override;
    void SetCameraButtonVisible(bool visible) override;
    void SetCameraButtonEnabled(bool enabled) override;
    void SetZoomButtonVisible(bool visible) override;
    void SetZoomedIn(bool zoomed) override;
    void SetClearBeautifyVisible(bool visible) override;
    void SetClearBeautifyEnabled(bool enabled) override;
    void SetAddStarVisible(bool visible) override;
    void SetStarCountVisible(bool visible) override;
    void SetStarNum(int count) override;
    void AddStarNum(int count) override;
    void SetBeautifyDisableVisible(bool visible) override;
    void SetRecordVisible(bool visible) override;
    QRect GetCameraButtonRect() override;
    void SetCameraToolTip(const QString& tip) override;
    void ChangeMirrorMode(bool mirror) override;
    void SetVideoShow(bool video) override;
    QRect GetVideoGlobalRect() override;
    bool IsVideoWindowVisible() override;
    quint64 GetMediaUID() override { return m_uid; }
    WId GetVideoWinId() override;
    QWidget* GetVideoWidget() override;
    RoomContext* GetRoomContext() const override { return m_context; }
    bool IsUserInRoom() override { return m_userInRoom; }
    void SetNickName(const QString& name) override;
    QString GetNickName() override;
    bool IsVideoOpen() override { return m_cameraOpen; }
    void SetAiDenoiseOpen(const bool& on) override;
    void SetAiKrispOpen(const bool& on) override;
    void SetSvcWallVideoInfo(const int& x, const int& y, const int& width, const int& height) override;
    QRect GetSvcWallVideoInfo() override { return m_svcWallVideoInfo; }
    void OpenMicrophone() override;
    void CloseMicrophone() override;
    void OpenVideo(bool publish) override;
    void CloseVideo(bool writeLog) override;
    void PublishVideo(bool publish) override;
    void SubscribeVideo(bool subscribe) override;
    void ClearVideoBeautify() override;
    void SendStar() override;
    void VideoOffWall() override;
    void SetCameraAllowed(const bool& allowed) override;
    void SetTeacherVideoWall(const bool& zoomed) override;
    void SetVideoOnWall(bool onWall) override;
    void SetWallRect(const QRect& rect) override;
    void SetWallRects(const QRect& wall, const QRect& offWall) override;
    quint64 GetUID() override { return m_uid; }
    void SetWallMark(bool mark) override { m_wallMark = mark; }
    bool IsAvailable() override { return true; }
    bool IsWallMarked() override { return m_wallMark && m_onWall; }
    QRect GetVideoGeometry() override;
    QString GetToolBarNickName() override;
    void ZoomInVideo(const QRect& rect) override;
    void ResetEncodeResolution(const int& width, const int& height) override;
    void ShowVideoInRect(const QRect& rect) override;
    void ShowHandUp() override;
    void SetMicDisabled(bool disabled) override;
    void GetStarButtonRect(QRect& rect) override;
    void SetNickNameColor(QRgb color) override;
    void SetToolBarVisible(const bool& visible) override;
    bool IsMicOpen() const override { return m_micOpen; }
    bool IsCameraOpen() const override { return m_cameraOpen; }
    bool IsZoomedIn() const override { return m_zoomedIn; }
    bool IsVideoOnWall() override { return m_onWall; }
    void ChangeUID(quint64 uid) override;
    void InitUserInfo(quint64 uid) override;
    void InitOnlineUserInfo(quint64 uid) override;
    QZWindowHandle GetVideoHWND() override { return m_videoHandle; }
    QWidget* GetVideoWindow() override;
    void SetVideoMoveStatus(bool floating) override;
    bool IsTeacherVideo() override;
    MemberKind GetMemberKind() override;
    void SetBeautifyButtonVisible(bool visible) override;
    void UpdateDecorateClearButton() override;
    void UpdateToolBarVisible() override;

    ICaptureRender* GetCaptureRender();
    QString GetUserName(quint64 uid) const;
    void AdjustVideoWindow();
    void MoveVideoWindow(QPoint position);
    void HideMediaWidgets();
    void ShowMediaWidgets();
    void SetAiDenoiseButtonVisible(const bool& visible);
    bool IsDemoClassRoom() const;
    void RestoreVideo(const QRect& rect);
    void RegisterBroadcastSignal(bool connect);

    MediaToolBarBase* GetToolBar() const { return m_toolBar; }
    VideoWindow* GetVideoWindowObject() const { return m_videoWindow; }
    bool IsAvReady() const { return m_avReady; }
    bool IsCameraAllowed() const { return m_cameraAllowed; }
    int GetMicCheckGeneration() const { return m_micCheckGeneration; }
    bool IsMicCheckArmed() const { return m_micCheckArmed; }
    // The silent-microphone timer's work for the check it was armed with.
    void OnMicCheckTimeOut(int generation);

    void onVirtualBkEnableStatus(const std::string&, const std::string&) override {}

signals:
    void signalVideoWndOffWall();
    void signalUpdateBkImg(bool bStudent);
    void signalIsUserInClass(quint64 uid, bool& b_is_in_class);
    void signalSendStar(quint64 uid, int star_type, int star_num);
    void signalOpenVideo();

public slots:
    void OnOpenMicrophone() override;
    void OnCloseMicrophone() override;
    void OnOpenVideo() override;
    void OnCloseVideo() override;
    void OnClearVideoBeautify() override;
    void OnSendStar() override;
    void OnVideoOffwall() override;
    void OnVirtualBkBtnClicked() override;
    void OnShowVideoBeautify() override;

    void OnAVSDKSwitching(ESDKSwitchMode mode, EAVSDKType engine, unsigned long reason);
    void OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType engine, unsigned long reason);
    void OnAudioData(USERID uid, int volume, int nActive);
    void OnStreamStart(EndpointID id, AVRT::EAVStreamType type);
    void OnStreamStop(EndpointID id, AVRT::EAVStreamType type);
    void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> user);
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> user);
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user);
    void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> user);

private:
    bool IsOwn() const;
    bool IsTeacher() const;
    bool IsStudent() const;
    bool HasTeacherReportKeys() const;
    void ArmMicCheck();
    void CancelMicCheck();
    void ResizeEncoder(const QRect& rect);
    void SendCameraState(const QString& state);
    void InsertCameraLog(int action);
    void OnVirtualBackgroundChanged(const QString& path);
    void ShowVideoStream();

    RoomContext* m_context = nullptr;
    quint64 m_uid = 0;
    QZWindowHandle m_videoHandle = 0;
    bool m_micOpen = false;
    bool m_cameraOpen = false;
    int m_starCount = 0;
    bool m_publishOnOpen = true;
    IServiceQZRoom* m_roomService = nullptr;
    IServiceQZRoomAudioCtrl* m_audioControl = nullptr;
    QPointer<MediaToolBarBase> m_toolBar;
    QPointer<VideoWindow> m_videoWindow;
    bool m_userInRoom = false;
    bool m_avReady = false;
    bool m_cameraTipShown = false;
    bool m_micCheckArmed = false;
    bool m_voiceSeen = false;
    int m_micCheckGeneration = 0;
    bool m_zoomedIn = false;
    bool m_onWall = false;
    bool m_wallMark = false;
    bool m_micDisabled = false;
    bool m_zoomButtonWanted = false;
    // Read and reset by the real-time report on its own thread.
    struct CloseCounts
    {
        std::atomic<int> microphone{0};
        std::atomic<int> camera{0};
    };
    std::shared_ptr<CloseCounts> m_closeCounts = std::make_shared<CloseCounts>();
    bool m_cameraAllowed = true;
    QRect m_svcWallVideoInfo = QRect(0, 0, 0, 0);
    bool m_reportKeys = false;
};
