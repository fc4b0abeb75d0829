#include "room_ui/MediaManager.h"

#include "bus/BroadcastSignalManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "report/ReportRealLogManager.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/ClassRules.h"
#include "room_ui/MediaToolBars.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"
#include "room_ui/VideoWindow.h"
#include "room_ui/VirtualBkSetting.h"
#include "svc/SVCManager.h"
#include "widgets/MaskMessageBox.h"
#include "widgets/RoomBox.h"
#include "widgets/Toast.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kMicUnmuted = 0x7FFFFFFE;
constexpr int kMicMuted = 0x7FFFFFFF;
constexpr int kVoiceLevel = 10;
constexpr int kMicToastMs = 3000;
constexpr quint16 kTeacherCameraData = 41;
constexpr quint16 kMemberCameraData = 40;
constexpr int kCameraEvent = 2;
constexpr int kAiDenoiseEvent = 75;
constexpr int kAiKrispEvent = 76;
constexpr int kVirtualBackgroundEvent = 54;
constexpr int kVirtualBackgroundAction = 5;
constexpr int kConsultantRole = 64;
const char* const kMicCloseKey = "microphone_close_num";
const char* const kCameraCloseKey = "camera_close_num";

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

// The engine reports no stream start of the own camera, whose local preview
// reaches the tile's render target all the same: the own tile shows frames
// while the camera is open, once the member is in the room (showing frames
// before that is refused), whichever of the two comes first.
void ShowOwnPreview(bool ownCameraOpen, VideoWindow* window)
{
    if (ownCameraOpen && window) {
        window->SetVideoWindowEnable(false);
    }
}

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
    : IMediaManager(parent), m_context(context), m_uid(uid)
{
    m_roomService = m_context ? m_context->GetServiceQZRoom() : nullptr;
    m_audioControl = m_roomService;

    QWidget* tile = qobject_cast<QWidget*>(parent);
    if (m_context && m_context->GetCourseStyle() == 0) {
        m_videoWindow = new VideoWindow1V1(uid, m_context, this, tile);
    } else {
        m_videoWindow = new VideoWindow(uid, m_context, this, tile);
    }
    // Floating on the wall it is a window of its own, found by this name.
    m_videoWindow->setObjectName(QStringLiteral("video_window_%1").arg(uid));
    connect(m_videoWindow, &VideoWindow::signalLeftButtonDown, this, &IMediaManager::signalLeftButtonDown);
    connect(m_videoWindow, &VideoWindow::signalMouseMove, this, &IMediaManager::signalMouseMove);
    connect(m_videoWindow, &VideoWindow::signalLeftButtonUp, this,
            [this](QPoint) { emit signalLeftButtonUp(); });
    connect(m_videoWindow, &VideoWindow::signalVideoMoveOver, this, &IMediaManager::signalVideoMoveOver);
    connect(this, &MediaManager::signalIsUserInClass, RoomBridge::GetInstance(),
            &RoomBridge::signalIsUserInClass);
    m_videoHandle = m_videoWindow->GetVideoHWND();

    const bool ownTeacherTile = m_context && m_context->IsTeacher() && uid == m_context->GetCurrentUserUID();
    m_toolBar = MakeToolBar(style, ownTeacherTile, this, uid, GetUserName(uid), m_videoWindow);
    m_videoWindow->SetToolBar(m_toolBar);
    m_toolBar->InitToolBar();
    m_toolBar->hide();

    if (m_roomService) {
        m_roomService->SetPreviewWnd(m_uid, m_videoHandle);
    }
    RegisterBroadcastSignal(true);
    SetClearBeautifyVisible(m_context && m_context->IsCanVideoBeautify() && IsTeacher());
    if (m_context) {
        m_context->AddMediaManager(this);
    }

    if (HasTeacherReportKeys()) {
        m_reportKeys = true;
        ReportRealLogManager* report = ReportRealLogManager::GetInstance();
        const std::shared_ptr<CloseCounts> counts = m_closeCounts;
        report->addRealLogReportInfoCallback(
            kMicCloseKey, [counts]() { return std::to_string(counts->microphone.exchange(0)); });
        report->addRealLogReportInfoCallback(
            kCameraCloseKey, [counts]() { return std::to_string(counts->camera.exchange(0)); });
    }
}

MediaManager::~MediaManager()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("MediaManager::~MediaManager() begin"));
    if (m_reportKeys) {
        ReportRealLogManager::GetInstance()->removeRealLogReportKey(kMicCloseKey);
        ReportRealLogManager::GetInstance()->removeRealLogReportKey(kCameraCloseKey);
    }
    RegisterBroadcastSignal(false);
    if (m_context) {
        m_context->RemoveMediaManager(this);
    }
    if (m_toolBar) {
        m_toolBar->UnInitToolBar();
    }
    if (m_videoWindow) {
        m_videoWindow->UnInit();
    }
    delete m_toolBar.data();
    delete m_videoWindow.data();
    m_cameraTipShown = false;
    QZ_LOG(LogLevel::Info, QStringLiteral("MediaManager::~MediaManager() end"));
}

bool MediaManager::IsOwn() const
{
    return m_context && m_uid == m_context->GetCurrentUserUID();
}

bool MediaManager::IsTeacher() const
{
    return m_context && m_context->IsTeacher();
}

bool MediaManager::IsStudent() const
{
    return m_context && m_context->IsStudent();
}

bool MediaManager::HasTeacherReportKeys() const
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    return user && classrules::IsTeachingRole(user->GetRoleStyle()) && user->GetUID() == m_uid;
}

void MediaManager::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kBusRows, connect ? BusConnection::Connect : BusConnection::Disconnect);
}

QString MediaManager::GetUserName(quint64 uid) const
{
    if (!m_context) {
        return QString();
    }
    const IQZUser* user = m_context->GetUser();
    if (user && uid == user->GetRelId()) {
        return user->GetNickName();
    }
    RoomMembers* members = m_context->GetRoomMembers();
    return members ? members->GetUserNickName(uid) : QString();
}

bool MediaManager::IsDemoClassRoom() const
{
    const IQZCourse* course = m_context ? m_context->GetCourse() : nullptr;
    return course && course->IsDemoClassRoom();
}

// ------------------------------------------------------------- own devices

void MediaManager::OpenMicrophone()
{
    if (!IsOwn()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("open mic is not myself, my uid=%1, media uid=%2")
                                   .arg(m_context ? m_context->GetCurrentUserUID() : 0)
                                   .arg(m_uid));
        return;
    }
    if (m_audioControl) {
        m_audioControl->SetVolume(EDD_Input, kMicUnmuted);
    }
    m_micOpen = true;
    if (m_toolBar) {
        m_toolBar->UpdateMicButtons();
    }
    ReportRealLogManager::GetInstance()->SetMicStatus(true);
}

void MediaManager::CloseMicrophone()
{
    if (!IsOwn()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("close mic is not myself, my uid=%1, media uid=%2")
                                   .arg(m_context ? m_context->GetCurrentUserUID() : 0)
                                   .arg(m_uid));
        return;
    }
    if (m_audioControl) {
        m_audioControl->SetVolume(EDD_Input, kMicMuted);
    }
    m_micOpen = false;
    if (m_toolBar) {
        m_toolBar->UpdateMicButtons();
    }
}

void MediaManager::SendCameraState(const QString& state)
{
    const quint16 type = IsTeacher() ? kTeacherCameraData : kMemberCameraData;
    SVCManager::GetInstance()->SendUserDefineData(m_context->GetCID(), type, state);
}

void MediaManager::InsertCameraLog(int action)
{
    SVCManager::GetInstance()->InsertLog(kCameraEvent, action, m_context->GetCurrentUserUID(), m_uid,
                                         m_context->GetCourseID(), int(m_context->GetCourseStyle()), 1, 0,
                                         QString());
}

void MediaManager::OpenVideo(bool publish)
{
    if (!IsOwn()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Open video is not myself, my uid=%1, media uid=%2")
                                   .arg(m_context ? m_context->GetCurrentUserUID() : 0)
                                   .arg(m_uid));
        return;
    }
    if (IsStudent() && !m_cameraAllowed) {
        return;
    }
    m_publishOnOpen = publish;
    if (m_roomService) {
        m_roomService->StartVideo(publish);
    }
    m_cameraOpen = true;
    if (m_toolBar) {
        m_toolBar->UpdateCameraButtons();
        m_toolBar->UpdateRecordBadge();
    }
    SetVideoShow(true);
    ShowOwnPreview(IsOwn() && m_cameraOpen, m_videoWindow);
    if (m_context->GetCID() != 0) {
        if (IsTeacher()) {
            emit RoomBridge::GetInstance()->signalOpenVideo();
        }
        SendCameraState(QStringLiteral("video"));
        InsertCameraLog(1);
    }
}

void MediaManager::CloseVideo(bool writeLog)
{
    if (!IsOwn()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Close video is not myself, my uid=%1, media uid=%2")
                                   .arg(m_context ? m_context->GetCurrentUserUID() : 0)
                                   .arg(m_uid));
        return;
    }
    if (m_roomService) {
        m_roomService->StopVideo();
    }
    m_cameraOpen = false;
    if (m_toolBar) {
        m_toolBar->UpdateCameraButtons();
        m_toolBar->UpdateRecordBadge();
    }
    if (m_videoWindow) {
        m_videoWindow->SetVideoMode(false);
        m_videoWindow->SetVideoWindowEnable(true);
    }
    ReportRealLogManager::GetInstance()->SetCameraStatus(false);
    if (m_context->GetCID() != 0) {
        SendCameraState(QStringLiteral("audio"));
        if (writeLog) {
            InsertCameraLog(0);
        }
    }
}

void MediaManager::PublishVideo(bool publish)
{
    m_publishOnOpen = publish;
    if (m_roomService) {
        m_roomService->PublishVideo(publish);
    }
}

void MediaManager::SubscribeVideo(bool subscribe)
{
    if (m_roomService) {
        m_roomService->SubscribeVideo(m_uid, m_videoHandle, subscribe);
    }
    SetVideoShow(subscribe);
    // A tile made for a member whose video already runs (a wall tile) heard
    // no stream start: without this it keeps its mode picture over the frames.
    if (subscribe && !IsOwn() && m_roomService && m_roomService->IsVideoStreamStarted(m_uid)) {
        ShowVideoStream();
    }
}

void MediaManager::ClearVideoBeautify()
{
    emit RoomBridge::GetInstance()->signalClearUserVideoBeautify(m_uid);
    SetClearBeautifyEnabled(false);
}

void MediaManager::SendStar()
{
    emit RoomBridge::GetInstance()->signalSendStar(m_uid, 0, 1);
}

void MediaManager::VideoOffWall()
{
    SetVideoOnWall(false);
}

void MediaManager::SetCameraAllowed(const bool& allowed)
{
    if (!m_context || !IsOwn() || !IsStudent()) {
        return;
    }
    m_cameraAllowed = allowed;
    if (m_cameraTipShown) {
        return;
    }
    // Set before the box: a second call inside its loop shows no second one.
    m_cameraTipShown = true;
    const QString text = tr("#CLOSE_CAMERA_STU_TIP");
    const QString ok = tr("#TIP_OK");
    QWidget* room = DataProvider::GetInstance()->GetRoomWidget();
    // A notice: nothing of the tile after it.
    RunRoomBox(this, [&] {
        return IMaskMessageBox::CreateModalMaskMessageBox(QString(), text, QString(), ok, true, room);
    });
}

void MediaManager::SetTeacherVideoWall(const bool& zoomed)
{
    emit RoomBridge::GetInstance()->signalTeacherVideoWall(zoomed);
}

void MediaManager::SetVideoOnWall(bool onWall)
{
    if (m_videoWindow) {
        m_videoWindow->SetMoveStatus(onWall);
    }
    m_onWall = onWall;
    if (onWall && !m_cameraOpen && IsOwn()) {
        OpenVideo(true);
    }
    if (m_toolBar) {
        if (IsTeacher()) {
            if (onWall) {
                m_toolBar->SetVideoOnWall(true);
            } else {
                SetZoomButtonVisible(true);
            }
        } else {
            m_toolBar->SetVideoOnWall(false);
        }
        m_toolBar->SetZoomVisible(onWall ? false : m_zoomButtonWanted);
    }
    emit signalVideoWndOffWall();
    if (!onWall) {
        m_svcWallVideoInfo = QRect(0, 0, 0, 0);
    }
}

void MediaManager::ResizeEncoder(const QRect& rect)
{
    if (m_roomService) {
        m_roomService->ResetEncodeResolution(GetUID(), GetVideoHWND(), rect.width(), rect.height());
    }
}

void MediaManager::ResetEncodeResolution(const int& width, const int& height)
{
    if (m_roomService) {
        m_roomService->ResetEncodeResolution(GetUID(), GetVideoHWND(), width, height);
    }
}

void MediaManager::ZoomInVideo(const QRect& rect)
{
    if (!m_videoWindow) {
        return;
    }
    SetZoomedIn(true);
    ResizeEncoder(rect);
    m_videoWindow->FloatAt(rect);
    if (!m_cameraOpen) {
        OpenVideo(true);
    }
}

void MediaManager::RestoreVideo(const QRect& rect)
{
    if (!m_videoWindow) {
        return;
    }
    SetZoomedIn(false);
    ResizeEncoder(rect);
    m_videoWindow->DockAt(rect);
}

void MediaManager::ShowVideoInRect(const QRect& rect)
{
    if (!m_videoWindow) {
        return;
    }
    if (!m_context || m_context->GetCourseStyle() != 1) {
        ResizeEncoder(rect);
    }
    m_videoWindow->FloatAt(rect);
}

void MediaManager::ChangeUID(quint64 uid)
{
    m_uid = uid;
    if (m_videoWindow) {
        m_videoWindow->SetUserUID(uid);
    }
    if (m_roomService) {
        m_roomService->SetPreviewWnd(uid, m_videoHandle);
    }
}

void MediaManager::InitUserInfo(quint64 uid)
{
    if (!m_context || uid != m_context->GetCurrentUserUID()) {
        m_avReady = true;
    }
    const QString name = GetUserName(uid);
    if (m_videoWindow) {
        if (!m_userInRoom) {
            emit signalIsUserInClass(uid, m_userInRoom);
        }
        m_videoWindow->SetStreamStarted(m_userInRoom);
        m_videoWindow->SetSelfWindow(IsTeacher());
    }
    UpdateToolBarVisible();
    SetNickName(name);
}

void MediaManager::InitOnlineUserInfo(quint64 uid)
{
    m_avReady = true;
    m_userInRoom = true;
    InitUserInfo(uid);
}

// -------------------------------------------------------- tool bar requests

void MediaManager::OnOpenMicrophone()
{
    if (IsOwn()) {
        ReportRealLogManager::GetInstance()->SetMicStatus(true);
        OpenMicrophone();
    } else {
        emit RoomBridge::GetInstance()->signalOpenUserMicrophone(m_uid);
    }
}

void MediaManager::OnCloseMicrophone()
{
    if (IsTeacher()) {
        ++m_closeCounts->microphone;
    }
    if (IsOwn()) {
        ReportRealLogManager::GetInstance()->SetMicStatus(false);
        CloseMicrophone();
    } else {
        emit RoomBridge::GetInstance()->signalCloseUserMicrophone(m_uid);
    }
}

void MediaManager::OnOpenVideo()
{
    if (IsOwn()) {
        OpenVideo(m_publishOnOpen);
    } else {
        emit RoomBridge::GetInstance()->signalOpenUserVideo(m_uid);
    }
}

void MediaManager::OnCloseVideo()
{
    if (IsTeacher() && IsTeacherVideo() && m_videoWindow && m_videoWindow->IsScreenSharing()) {
        return;
    }
    if (IsTeacher()) {
        ++m_closeCounts->camera;
    }
    if (IsOwn()) {
        CloseVideo(true);
    } else {
        emit RoomBridge::GetInstance()->signalCloseUserVideo(m_uid);
    }
}

void MediaManager::OnClearVideoBeautify()
{
    ClearVideoBeautify();
}

void MediaManager::OnSendStar()
{
    SendStar();
}

void MediaManager::OnVideoOffwall()
{
    VideoOffWall();
}

void MediaManager::OnShowVideoBeautify()
{
    emit RoomBridge::GetInstance()->signalShowVideoBeautify();
}

void MediaManager::OnVirtualBkBtnClicked()
{
    QWidget* room = DataProvider::GetInstance()->GetRoomWidget();
    if (!room) {
        return;
    }
    DataProvider::GetInstance()->UploadAiTrainActionData(kVirtualBackgroundAction, QJsonObject());
    const BackgroundRole role = IsStudent() ? BackgroundRole::Student : BackgroundRole::Teacher;
    // Of the heap: the room window is its parent and may go during it.
    auto* dialog = new VirtualBkSetting(role, room);
    const QPointer<VirtualBkSetting> guard(dialog);
    connect(dialog, &VirtualBkSetting::sigChangeBackground, this, &MediaManager::OnVirtualBackgroundChanged);
    dialog->init(false);
    RunRoomBox(this, [dialog] {
        dialog->execQZDialog();
        return 0;
    });
    delete guard.data();
}

void MediaManager::OnVirtualBackgroundChanged(const QString& path)
{
    if (!m_context) {
        return;
    }
    if (m_roomService) {
        m_roomService->updateVirtualBackground(path);
    }
    SVCManager::GetInstance()->InsertLog(kVirtualBackgroundEvent, path.isEmpty() ? 0 : 1,
                                         m_context->GetCurrentUserUID(), 0, m_context->GetCourseID(),
                                         int(m_context->GetCourseStyle()), 1, 0,
                                         path.isEmpty() ? QString() : QFileInfo(path).fileName());
}

// ------------------------------------------------------------ noise filters

void MediaManager::SetAiDenoiseOpen(const bool& on)
{
    if (!m_audioControl) {
        return;
    }
    bool enable = on;
    m_audioControl->SetEnableAiDeNoise(enable);
    if (!m_context) {
        return;
    }
    SVCManager::GetInstance()->InsertLog(kAiDenoiseEvent, on ? 0 : 1, m_context->GetCurrentUserUID(), m_uid,
                                         m_context->GetCourseID(), int(m_context->GetCourseStyle()), 1, 0,
                                         on ? QStringLiteral("teacher click open ai denoise")
                                            : QStringLiteral("teacher click close ai denoise"));
}

void MediaManager::SetAiKrispOpen(const bool& on)
{
    if (!m_audioControl) {
        return;
    }
    bool enable = on;
    m_audioControl->SetEnableAiKrisp(enable);
    if (!m_context) {
        return;
    }
    const IQZUser* user = m_context->GetUser();
    const int action = on ? 0 : (user ? user->GetAccentSwitch() : 0);
    SVCManager::GetInstance()->InsertLog(kAiKrispEvent, action, m_context->GetCurrentUserUID(), m_uid,
                                         m_context->GetCourseID(), int(m_context->GetCourseStyle()), 2, 0,
                                         on ? QStringLiteral(" open  krisp")
                                            : QStringLiteral(" close  krisp"));
}

// -------------------------------------------------------------- bus events

void MediaManager::OnAVSDKSwitching(ESDKSwitchMode, EAVSDKType, unsigned long)
{
    m_avReady = false;
    UpdateToolBarVisible();
}

void MediaManager::OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType, unsigned long)
{
    m_avReady = true;
    UpdateToolBarVisible();
}

void MediaManager::OnAudioData(USERID uid, int volume, int nActive)
{
    if (uid != m_uid) {
        return;
    }
    if (m_toolBar) {
        m_toolBar->SetVolume(volume);
    }
    // Levels arrive many times a second; they are not logged.
    Q_UNUSED(nActive);
    if (m_micCheckArmed && IsOwn() && volume >= kVoiceLevel) {
        m_voiceSeen = true;
    }
}

void MediaManager::ArmMicCheck()
{
    m_micCheckArmed = true;
    m_voiceSeen = false;
    const int generation = ++m_micCheckGeneration;
    QTimer::singleShot(kMicCheckMs, this, [this, generation]() { OnMicCheckTimeOut(generation); });
}

void MediaManager::CancelMicCheck()
{
    m_micCheckArmed = false;
    m_voiceSeen = false;
    ++m_micCheckGeneration;
}

void MediaManager::OnMicCheckTimeOut(int generation)
{
    if (!m_micCheckArmed || generation != m_micCheckGeneration ||
        !DataProvider::GetInstance()->GetMicOpenStatus()) {
        return;
    }
    m_micCheckArmed = false;
    if (!m_voiceSeen) {
        Toast::showTopTip(tr("#MIC_VOLUME_LOW"), kMicToastMs, nullptr);
    }
}

void MediaManager::OnStreamStart(EndpointID id, AVRT::EAVStreamType type)
{
    if (id != m_uid) {
        return;
    }
    if (type == AVRT::AVST_Audio) {
        m_micOpen = true;
        if (IsOwn()) {
            ArmMicCheck();
        }
        if (!m_toolBar) {
            return;
        }
        const IQZUser* user = m_context ? m_context->GetUser() : nullptr;
        if (m_context && m_context->GetCourseStyle() == 0 && user &&
            user->GetRoleStyle() != int(GetMemberKind())) {
            m_toolBar->SetMicVisible(true);
            m_toolBar->SetMicEnabled(false);
        }
        m_toolBar->UpdateMicButtons();
    } else if (type == AVRT::AVST_Video) {
        ShowVideoStream();
        if (m_roomService) {
            m_roomService->RaiseDeviceDetectPage();
        }
    }
}

void MediaManager::ShowVideoStream()
{
    m_cameraOpen = true;
    if (m_toolBar) {
        m_toolBar->UpdateCameraButtons();
    }
    if (m_videoWindow) {
        m_videoWindow->SetVideoMode(true);
        m_videoWindow->SetVideoWindowEnable(false);
    }
}

void MediaManager::OnStreamStop(EndpointID id, AVRT::EAVStreamType type)
{
    if (id != m_uid) {
        return;
    }
    if (type == AVRT::AVST_Audio) {
        m_micOpen = false;
        CancelMicCheck();
        if (m_toolBar) {
            m_toolBar->UpdateMicButtons();
        }
    } else if (type == AVRT::AVST_Video) {
        if (m_videoWindow && m_videoWindow->IsScreenSharing()) {
            return;
        }
        m_cameraOpen = false;
        if (m_toolBar) {
            m_toolBar->UpdateCameraButtons();
        }
        if (m_videoWindow) {
            m_videoWindow->SetVideoMode(false);
            m_videoWindow->SetVideoWindowEnable(true);
        }
        if (m_roomService) {
            m_roomService->RaiseDeviceDetectPage();
        }
    }
}

void MediaManager::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> user)
{
    if (!user) {
        return;
    }
    if (user->GetUID() == m_uid) {
        emit signalUpdateBkImg(false);
        m_userInRoom = true;
        if (m_videoWindow) {
            m_videoWindow->SetStreamStarted(true);
        }
        ShowOwnPreview(IsOwn() && m_cameraOpen, m_videoWindow);
        UpdateToolBarVisible();
        SetNickName(GetUserName(m_uid));
    }
    if (m_context && user->GetUID() == m_context->GetCurrentUserUID() && m_videoWindow) {
        m_videoWindow->SetSelfWindow(true);
    }
}

void MediaManager::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> user)
{
    if (!user || user->GetUID() != m_uid) {
        return;
    }
    m_userInRoom = false;
    if (m_videoWindow) {
        m_videoWindow->SetStreamStarted(false);
    }
    UpdateToolBarVisible();
    SetVideoShow(false);
}

void MediaManager::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user)
{
    if (!user || user->GetUID() != m_uid) {
        return;
    }
    m_userInRoom = true;
    const bool student = classrules::IsStudentRole(int(user->GetCourseRole())) && !IsDemoClassRoom();
    emit signalUpdateBkImg(student);
    if (m_videoWindow) {
        m_videoWindow->SetStreamStarted(true);
    }
    ShowOwnPreview(IsOwn() && m_cameraOpen, m_videoWindow);
    UpdateToolBarVisible();
    SetNickName(GetUserName(m_uid));
    if (user->GetRole() == kConsultantRole && m_toolBar) {
        m_toolBar->SetCameraVisible(false);
        m_toolBar->SetMicVisible(true);
        m_toolBar->SetMicEnabled(false);
    }
}

void MediaManager::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> user)
{
    if (!user || user->GetUID() != m_uid) {
        return;
    }
    m_userInRoom = false;
    if (m_videoWindow) {
        m_videoWindow->SetStreamStarted(false);
    }
    UpdateToolBarVisible();
}
