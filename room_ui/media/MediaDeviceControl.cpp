/*
 * Switches the signed-in user's microphone and camera, and keeps one member's tile in step with
 * what the room service reports. A tool-bar press enters through an On... slot: on the own tile it
 * calls the switching method directly, which drives the room service, sets the tile's open flag
 * and refreshes the widgets. On another member's tile it only emits a RoomBridge signal, and that
 * tile's flags change later, when stream events arrive. Stream events come to each tile through
 * its own bus rows, while audio levels pass through one receiver shared by the tiles.
 * RegisterBroadcastSignal must have connected both before any event is seen.
 */
#include "MediaDeviceControl.h"

#include "MediaTile.h"
#include "classrules/ClassRules.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "report/ReportRealLogManager.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/MediaToolBarBase.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/VideoWindow.h"
#include "room_ui/VirtualBkSetting.h"
#include "svc/SVCManager.h"
#include "widgets/MaskMessageBox.h"
#include "widgets/RoomBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QVector>

namespace {

// Muting goes through the same SetVolume call as a volume would. These two values sit at the very
// top of the int range and differ by one, the larger of them muting.
constexpr int kMicUnmuted = 0x7FFFFFFE;
constexpr int kMicMuted = 0x7FFFFFFF;
constexpr quint16 kTeacherCameraData = 41;
constexpr quint16 kMemberCameraData = 40;
constexpr int kCameraEvent = 2;
constexpr int kAiDenoiseEvent = 75;
constexpr int kAiKrispEvent = 76;
constexpr int kVirtualBackgroundEvent = 54;
constexpr int kVirtualBackgroundAction = 5;
const char* const kMicCloseKey = "microphone_close_num";
const char* const kCameraCloseKey = "camera_close_num";

const BusSubscription kBusRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnStreamStart),
    BUS_ROW(IServiceQZRoomCallback, OnStreamStop),
};
// Kept apart from the stream rows because a tile never subscribes to levels itself; LevelFanOut
// connects this table once for all tiles.
const BusSubscription kLevelRows[] = {
    BUS_ROW(IServiceQZRoomAudioCallback, OnAudioData),
};

// The tile's texts keep the catalogue context they always had.
QString TileText(const char* source)
{
    return QCoreApplication::translate("MediaManager", source);
}

// Only the signed-in user's own devices are switched here.
bool RefuseOthers(const MediaTile& tile, const char* function, const char* action)
{
    // True means refused: the caller must return without touching a device or a flag. The refusal
    // is logged with both user ids.
    if (tile.IsOwn()) {
        return false;
    }
    QZ_LOG_FN(QString::fromLatin1(function), LogLevel::Info,
              QStringLiteral("%1 is not myself, my uid=%2, media uid=%3")
                  .arg(QLatin1String(action))
                  .arg(tile.CurrentUserUID())
                  .arg(tile.uid));
    return true;
}

} // namespace

namespace {

// Every member's level comes several times a second, raised on the engine's
// thread, and only the member's own tile takes it. A connection of each tile
// made a queued call for every tile with each level; the tiles share this
// one receiver, so a level crosses to the interface thread once and is
// handed to each tile there. It is connected while any tile listens.
//
// Threads: GUI thread.
class LevelFanOut : public QObject
{
    Q_OBJECT
public:
    // Calls may repeat in either direction: a control is listed once, and removing one that never
    // listened does nothing. With two tiles, the first connects the bus, the second only joins the
    // list, the first to leave changes only the list, and the last disconnects and drops the
    // receiver.
    static void Listen(MediaDeviceControl* control, bool listen)
    {
        static LevelFanOut* fanOut = nullptr;
        if (listen) {
            if (!fanOut) {
                fanOut = new LevelFanOut;
                RegisterBusSubscriptions(fanOut, kLevelRows, BusConnection::Connect);
            }
            if (!fanOut->m_controls.contains(control)) {
                fanOut->m_controls.append(control);
            }
            return;
        }
        if (!fanOut) {
            return;
        }
        // The control's destructor comes here too. It runs before QObject's own destructor clears
        // the QPointers, so the entry still compares equal to the control and is found.
        fanOut->m_controls.removeAll(control);
        if (fanOut->m_controls.isEmpty()) {
            RegisterBusSubscriptions(fanOut, kLevelRows, BusConnection::Disconnect);
            // A level being handed out may have led here.
            fanOut->deleteLater();
            // Cleared at once although the deletion waits for the event loop. A tile that starts
            // listening in between then gets a new, connected receiver and not the one about to
            // go.
            fanOut = nullptr;
        }
    }

public slots:
    void OnAudioData(USERID uid, int volume, int nActive)
    {
        // A tile may stop listening while one before it takes the level.
        const QVector<QPointer<MediaDeviceControl>> controls = m_controls;
        for (const QPointer<MediaDeviceControl>& control : controls) {
            // Two different cases: the QPointer is null when the control has been destroyed since
            // the copy was made, and the lookup fails when it is alive but has stopped listening.
            if (control && m_controls.contains(control)) {
                control->OnAudioData(uid, volume, nActive);
            }
        }
    }

private:
    QVector<QPointer<MediaDeviceControl>> m_controls;
};

} // namespace

// The tile is held by reference and read in nearly every method, so it must outlive this object.
MediaDeviceControl::MediaDeviceControl(MediaTile& tile, QObject* owner)
    : m_tile(tile), m_owner(owner), m_micCheck(owner)
{
}

MediaDeviceControl::~MediaDeviceControl()
{
    RemoveCloseCountReports();
    LevelFanOut::Listen(this, false);
}

void MediaDeviceControl::RegisterBroadcastSignal(BusConnection how)
{
    RegisterBusSubscriptions(this, kBusRows, how);
    LevelFanOut::Listen(this, how == BusConnection::Connect);
}

void MediaDeviceControl::AddCloseCountReports()
{
    // Only the signed-in teacher's own tile reports.
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // The flag makes a second call harmless. Without a user, or on a tile of anyone but the
    // signed-in user, nothing is registered.
    if (m_reportKeys || !user || !roles::IsTeachingRole(user->GetRoleStyle()) ||
        user->GetUID() != m_tile.uid) {
        return;
    }
    m_reportKeys = true;
    ReportRealLogManager* report = ReportRealLogManager::GetInstance();
    // The callbacks hold a share of the counters and not this object, so one still running on the
    // report's thread while the tile is destroyed keeps valid memory.
    const std::shared_ptr<CloseCounts> counts = m_closeCounts;
    // Reading and resetting are one atomic step, so each report carries the closes since the
    // previous one: three presses give "3", and the next report gives "0". A separate read and
    // write could lose a press that falls between them.
    report->addRealLogReportInfoCallback(
        kMicCloseKey, [counts]() { return std::to_string(counts->microphone.exchange(0)); });
    report->addRealLogReportInfoCallback(kCameraCloseKey,
                                         [counts]() { return std::to_string(counts->camera.exchange(0)); });
}

void MediaDeviceControl::RemoveCloseCountReports()
{
    // The key names are the same for every tile. Without this check, a tile that never registered
    // would, on its destruction, remove the keys of the tile that did.
    if (!m_reportKeys) {
        return;
    }
    m_reportKeys = false;
    ReportRealLogManager::GetInstance()->removeRealLogReportKey(kMicCloseKey);
    ReportRealLogManager::GetInstance()->removeRealLogReportKey(kCameraCloseKey);
}

bool MediaDeviceControl::IsVideoOpen()
{
    return m_tile.cameraOpen;
}

bool MediaDeviceControl::IsMicOpen() const
{
    return m_tile.micOpen;
}

bool MediaDeviceControl::IsCameraOpen() const
{
    return m_tile.cameraOpen;
}

void MediaDeviceControl::ShowOwnPreview()
{
    if (m_tile.IsOwn() && m_tile.cameraOpen && m_tile.videoWindow) {
        m_tile.videoWindow->SetVideoWindowEnable(false);
    }
}

// ------------------------------------------------------------- own devices

void MediaDeviceControl::OpenMicrophone()
{
    if (!RefuseOthers(m_tile, "MediaManager::OpenMicrophone", "open mic")) {
        SwitchOwnMicrophone(true);
    }
}

void MediaDeviceControl::CloseMicrophone()
{
    if (!RefuseOthers(m_tile, "MediaManager::CloseMicrophone", "close mic")) {
        SwitchOwnMicrophone(false);
    }
}

// Does no ownership check of its own; both callers make it first. Without a room service the flag
// and the buttons still change.
void MediaDeviceControl::SwitchOwnMicrophone(bool open)
{
    if (m_tile.roomService) {
        m_tile.roomService->Audio()->SetVolume(EDD_Input, open ? kMicUnmuted : kMicMuted);
    }
    m_tile.micOpen = open;
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->UpdateMicButtons();
    }
    if (open) {
        ReportRealLogManager::GetInstance()->SetMicStatus(true);
    }
}

// The state is the word "video" after opening and "audio" after closing. The context is used
// unchecked here, so callers must have one; they also skip the call while the class id is 0.
void MediaDeviceControl::SendCameraState(const QString& state)
{
    const quint16 type = m_tile.IsTeacher() ? kTeacherCameraData : kMemberCameraData;
    SVCManager::GetInstance()->SendUserDefineData(m_tile.context->GetCID(), type, state);
}

void MediaDeviceControl::InsertCameraLog(int action)
{
    RoomContext* context = m_tile.context;
    SVCManager::GetInstance()->InsertLog(kCameraEvent, action, context->GetCurrentUserUID(), m_tile.uid,
                                         context->GetCourseID(), int(context->GetCourseStyle()), 1, 0,
                                         QString());
}

void MediaDeviceControl::OpenVideo(bool publish)
{
    if (RefuseOthers(m_tile, "MediaManager::OpenVideo", "Open video")) {
        return;
    }
    // Returns before anything has changed, so the flag, the device and the log stay as they were.
    // Permission starts as true, so only SetCameraAllowed(false) leads here.
    if (m_tile.IsStudent() && !m_cameraAllowed) {
        return;
    }
    // Remembered for the tool bar, whose open request carries no such choice. After
    // PublishVideo(false), a close and an open from the button start the camera with false again.
    m_publishOnOpen = publish;
    if (m_tile.roomService) {
        m_tile.roomService->Video()->StartVideo(publish);
    }
    m_tile.cameraOpen = true;
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->UpdateCameraButtons();
        bar->UpdateRecordBadge();
    }
    if (m_tile.videoWindow) {
        m_tile.videoWindow->SetVideoMode(true);
    }
    // Must follow the setting of cameraOpen above, which it tests; called earlier, it would leave
    // the window painting its mode picture over the preview.
    ShowOwnPreview();
    // With a class id of 0 the camera still runs locally, but no state is sent and no log row is
    // written.
    if (m_tile.context->GetCID() != 0) {
        if (m_tile.IsTeacher()) {
            emit RoomBridge::GetInstance()->signalOpenVideo();
        }
        SendCameraState(QStringLiteral("video"));
        InsertCameraLog(1);
    }
}

void MediaDeviceControl::CloseVideo(bool writeLog)
{
    if (RefuseOthers(m_tile, "MediaManager::CloseVideo", "Close video")) {
        return;
    }
    if (m_tile.roomService) {
        m_tile.roomService->Video()->StopVideo();
    }
    m_tile.cameraOpen = false;
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->UpdateCameraButtons();
        bar->UpdateRecordBadge();
    }
    ShowStreamInWindow(false);
    ReportRealLogManager::GetInstance()->SetCameraStatus(false);
    if (m_tile.context->GetCID() != 0) {
        SendCameraState(QStringLiteral("audio"));
        // Leaves out only the log row; the state has been sent either way.
        if (writeLog) {
            InsertCameraLog(0);
        }
    }
}

void MediaDeviceControl::PublishVideo(bool publish)
{
    m_publishOnOpen = publish;
    if (m_tile.roomService) {
        m_tile.roomService->Video()->PublishVideo(publish);
    }
}

void MediaDeviceControl::SubscribeVideo(bool subscribe)
{
    if (m_tile.roomService) {
        m_tile.roomService->Video()->SubscribeVideo(m_tile.uid, m_tile.videoHandle, subscribe);
    }
    if (m_tile.videoWindow) {
        m_tile.videoWindow->SetVideoMode(subscribe);
    }
    // SetVideoMode alone does not stop the window's own painting or mark the camera open. If the
    // stream already runs, this does both now; otherwise OnStreamStart does it when the stream
    // begins.
    if (subscribe) {
        ShowRunningVideo();
    }
}

void MediaDeviceControl::ShowRunningVideo()
{
    if (!m_tile.IsOwn() && m_tile.roomService &&
        m_tile.roomService->Video()->IsVideoStreamStarted(m_tile.uid)) {
        ShowVideoStream();
    }
}

void MediaDeviceControl::ClearVideoBeautify()
{
    emit RoomBridge::GetInstance()->signalClearUserVideoBeautify(m_tile.uid);
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetClearBeautifyEnabled(false);
    }
}

void MediaDeviceControl::SendStar()
{
    emit RoomBridge::GetInstance()->signalSendStar(m_tile.uid, 0, 1);
}

void MediaDeviceControl::SetCameraAllowed(const bool& allowed)
{
    if (!m_tile.context || !m_tile.IsOwn() || !m_tile.IsStudent()) {
        return;
    }
    // Stored before the tip check, so later calls still change the permission although the box
    // appears once per tile object. OpenVideo reads it, so it governs the next opening and does
    // not stop a running camera.
    m_cameraAllowed = allowed;
    if (m_cameraTipShown) {
        return;
    }
    // Set before the box: a second call inside its loop shows no second one.
    m_cameraTipShown = true;
    const QString text = TileText("#CLOSE_CAMERA_STU_TIP");
    const QString ok = TileText("#TIP_OK");
    QWidget* room = DataProvider::GetInstance()->GetRoomWidget();
    // A notice: nothing of the tile after it.
    RunRoomBox(m_owner, IMaskMessageBox::MakeModalMaskMessageBox(QString(), text, QString(), ok, true, room));
}

// -------------------------------------------------------- tool bar requests

void MediaDeviceControl::OnOpenMicrophone()
{
    if (m_tile.IsOwn()) {
        ReportRealLogManager::GetInstance()->SetMicStatus(true);
        OpenMicrophone();
    } else {
        emit RoomBridge::GetInstance()->signalOpenUserMicrophone(m_tile.uid);
    }
}

void MediaDeviceControl::OnCloseMicrophone()
{
    // Counts by the tile's role, before the own-or-other split. Direct calls of CloseMicrophone
    // are not counted, and the number is reported only if AddCloseCountReports accepted this tile.
    if (m_tile.IsTeacher()) {
        ++m_closeCounts->microphone;
    }
    if (m_tile.IsOwn()) {
        ReportRealLogManager::GetInstance()->SetMicStatus(false);
        CloseMicrophone();
    } else {
        emit RoomBridge::GetInstance()->signalCloseUserMicrophone(m_tile.uid);
    }
}

void MediaDeviceControl::OnOpenVideo()
{
    if (m_tile.IsOwn()) {
        OpenVideo(m_publishOnOpen);
    } else {
        emit RoomBridge::GetInstance()->signalOpenUserVideo(m_tile.uid);
    }
}

void MediaDeviceControl::OnCloseVideo()
{
    VideoWindow* window = m_tile.videoWindow;
    // While the teacher's window shares a screen, the press is dropped before the counter, so it
    // neither closes the camera nor counts as a close.
    if (m_tile.IsTeacher() && window && window->IsTeacherWindow() && window->IsScreenSharing()) {
        return;
    }
    if (m_tile.IsTeacher()) {
        ++m_closeCounts->camera;
    }
    if (m_tile.IsOwn()) {
        CloseVideo(true);
    } else {
        emit RoomBridge::GetInstance()->signalCloseUserVideo(m_tile.uid);
    }
}

void MediaDeviceControl::OnShowVideoBeautify()
{
    emit RoomBridge::GetInstance()->signalShowVideoBeautify();
}

void MediaDeviceControl::OnVirtualBkBtnClicked()
{
    QWidget* room = DataProvider::GetInstance()->GetRoomWidget();
    if (!room) {
        return;
    }
    DataProvider::GetInstance()->UploadAiTrainActionData(kVirtualBackgroundAction, QJsonObject());
    const BackgroundRole role = m_tile.IsStudent() ? BackgroundRole::Student : BackgroundRole::Teacher;
    // Of the heap: the room window is its parent and may go during it.
    auto* dialog = new VirtualBkSetting(role, room);
    const QPointer<VirtualBkSetting> guard(dialog);
    QObject::connect(dialog, &VirtualBkSetting::sigChangeBackground, m_owner,
                     [this](const QString& path) { OnVirtualBackgroundChanged(path); });
    dialog->init(false);
    dialog->execQZDialog();
    // If the room window went during the dialog, it deleted the dialog as its child, the guard is
    // null and this delete does nothing. No member is used after the dialog, since the tile may
    // have gone as well.
    delete guard.data();
}

void MediaDeviceControl::OnVirtualBackgroundChanged(const QString& path)
{
    RoomContext* context = m_tile.context;
    if (!context) {
        return;
    }
    if (m_tile.roomService) {
        m_tile.roomService->Video()->updateVirtualBackground(path);
    }
    // An empty path logs action 0 and no name. A path such as "D:/bk/sea.png" logs action 1 with
    // "sea.png", so the user's folders stay out of the log.
    SVCManager::GetInstance()->InsertLog(kVirtualBackgroundEvent, path.isEmpty() ? 0 : 1,
                                         context->GetCurrentUserUID(), 0, context->GetCourseID(),
                                         int(context->GetCourseStyle()), 1, 0,
                                         path.isEmpty() ? QString() : QFileInfo(path).fileName());
}

// ------------------------------------------------------------ noise filters

void MediaDeviceControl::SetAiDenoiseOpen(const bool& on)
{
    if (!m_tile.roomService) {
        return;
    }
    m_tile.roomService->Audio()->SetEnableAiDeNoise(on);
    // Here 0 stands for on and 1 for off, the reverse of the camera log, where 1 is open.
    InsertNoiseFilterLog(kAiDenoiseEvent, on ? 0 : 1, 1,
                         on ? QStringLiteral("teacher click open ai denoise")
                            : QStringLiteral("teacher click close ai denoise"));
}

void MediaDeviceControl::SetAiKrispOpen(const bool& on)
{
    if (!m_tile.roomService) {
        return;
    }
    m_tile.roomService->Audio()->SetEnableAiKrisp(on);
    const IQZUser* user = m_tile.context ? m_tile.context->GetUser() : nullptr;
    // Switching on logs 0, as the denoise row does. Switching off logs the user's accent switch
    // value, or 0 when there is no user.
    const int action = on ? 0 : (user ? user->GetAccentSwitch() : 0);
    InsertNoiseFilterLog(kAiKrispEvent, action, 2,
                         on ? QStringLiteral(" open  krisp") : QStringLiteral(" close  krisp"));
}

void MediaDeviceControl::InsertNoiseFilterLog(int event, int action, int module, const QString& text)
{
    RoomContext* context = m_tile.context;
    // The filter has already been switched by now; a missing context costs only the log row.
    if (!context) {
        return;
    }
    SVCManager::GetInstance()->InsertLog(event, action, context->GetCurrentUserUID(), m_tile.uid,
                                         context->GetCourseID(), int(context->GetCourseStyle()), module, 0,
                                         text);
}

// -------------------------------------------------------------- bus events

void MediaDeviceControl::OnAudioData(USERID uid, int volume, int)
{
    // Levels arrive many times a second; they are not logged.
    if (uid != m_tile.uid) {
        return;
    }
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->SetVolume(volume);
    }
    // Feeds the check that OnStreamStart armed. Other members' levels only move their volume
    // display.
    if (m_tile.IsOwn()) {
        m_micCheck.OnLevel(volume);
    }
}

void MediaDeviceControl::OnStreamStart(EndpointID id, AVRT::EAVStreamType type)
{
    if (id != m_tile.uid) {
        return;
    }
    if (type == AVRT::AVST_Audio) {
        m_tile.micOpen = true;
        if (m_tile.IsOwn()) {
            // Armed before the tool bar is looked up, because a tile without one returns early
            // below and would otherwise miss its check.
            m_micCheck.Arm();
        }
        MediaToolBarSlot* bar = m_tile.ToolBar();
        if (!bar) {
            return;
        }
        const RoomContext* context = m_tile.context;
        const IQZUser* user = context ? context->GetUser() : nullptr;
        const MemberKind kind =
            m_tile.videoWindow ? m_tile.videoWindow->GetMemberKind() : MemberKind::Student;
        // In a course of style 0, when the role number of the context's user differs from the
        // window's member kind, the button is shown but cannot be pressed. A tile without a window
        // counts as a student's.
        if (context && context->GetCourseStyle() == 0 && user && user->GetRoleStyle() != int(kind)) {
            bar->SetMicVisible(true);
            bar->SetMicEnabled(false);
        }
        bar->UpdateMicButtons();
    } else if (type == AVRT::AVST_Video) {
        ShowVideoStream();
        if (m_tile.roomService) {
            m_tile.roomService->Devices()->RaiseDeviceDetectPage();
        }
    }
}

// Shared by the stream event and ShowRunningVideo, so a tile that learns of a stream late ends in
// the same state. Raising the device page is left to the event.
void MediaDeviceControl::ShowVideoStream()
{
    m_tile.cameraOpen = true;
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->UpdateCameraButtons();
    }
    ShowStreamInWindow(true);
}

void MediaDeviceControl::ShowStreamInWindow(bool stream)
{
    // The window paints its mode picture only while no stream draws into it.
    if (m_tile.videoWindow) {
        // The two calls take opposite values: with a stream, video mode is on and the window's own
        // painting off; without one, the reverse.
        m_tile.videoWindow->SetVideoMode(stream);
        m_tile.videoWindow->SetVideoWindowEnable(!stream);
    }
}

void MediaDeviceControl::OnStreamStop(EndpointID id, AVRT::EAVStreamType type)
{
    if (id != m_tile.uid) {
        return;
    }
    if (type == AVRT::AVST_Audio) {
        m_tile.micOpen = false;
        // Needs no ownership test, since only the own tile arms the check.
        m_micCheck.Cancel();
        if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
            bar->UpdateMicButtons();
        }
    } else if (type == AVRT::AVST_Video) {
        // While a screen is shared in this window, a video stop changes nothing: the camera stays
        // marked open and the window does not return to its mode picture.
        if (m_tile.videoWindow && m_tile.videoWindow->IsScreenSharing()) {
            return;
        }
        m_tile.cameraOpen = false;
        if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
            bar->UpdateCameraButtons();
        }
        ShowStreamInWindow(false);
        if (m_tile.roomService) {
            m_tile.roomService->Devices()->RaiseDeviceDetectPage();
        }
    }
}

#include "MediaDeviceControl.moc"
