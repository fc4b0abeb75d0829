// The media manager's handling of the runtime's reports, quitting and the
// reconnect.
#include "MediaBus.h"
#include "MediaManager.h"
#include "QZRoomIntelliSense.h"
#include "avrt/AVInterfaces.h"
#include "config/IniManager.h"
#include "feature_switches/QZVaultorConfig.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "room/IRoomStateNotify.h"
#include "room/LiveStreamConfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <cmath>

namespace {

std::string Get(AVRT::IAVRoom* room, const char* key)
{
    return room->GetClientInfo(key);
}

} // namespace

void MediaManager::OnLogin(int code)
{
    QZ_LOG_FN(QStringLiteral("MediaManager::OnLogin"), LogLevel::Info, QString());
    if (!m_thread->OnMediaThread("OnLogin", [this, code] {
            QZ_LOG_FN(QStringLiteral("MediaManager::OnLogin"), LogLevel::Info, QString());
            m_loggedIn.store(true);
            // Codes 0 and 1 both count as success and signal 0 to the Login step; another code,
            // say 7, signals -102 and, during a reconnect, reports it as failed.
            const bool ok = code == 0 || code == 1;
            // Reported once per reconnect.
            if (m_reconnecting.exchange(false)) {
                MediaBus::Reconnecting(ok ? SDK_RECONNECTED : SDK_RECONNECT_FAILED);
            }
            SignalSyncResult(MediaStep::Login, ok ? 0 : -102);
        })) {
        return;
    }
}

void MediaManager::OnLogout(int code)
{
    QZ_LOG_FN(QStringLiteral("MediaManager::OnLogout"), LogLevel::Info, QString());
    m_loggedIn.store(false);
    // Clears a reconnect still under way, so that the next OnLogin isn't reported as that
    // reconnect's result. Unlike OnLogin, this runs on the thread that reports the logout.
    m_reconnecting.store(false);
    SignalSyncResult(MediaStep::Logout, code == 0 ? 0 : -103);
}

void MediaManager::OnUserKicked()
{
    m_thread->OnMediaThread("OnUserKicked", [this] {
        QZ_LOG_FN(QStringLiteral("MediaManager::OnUserKicked"), LogLevel::Info, QString());
        MediaBus::Kicked();
    });
}

void MediaManager::OnReconnecting()
{
    m_thread->OnMediaThread("OnReconnecting", [this] {
        QZ_LOG_FN(QStringLiteral("MediaManager::OnReconnecting"), LogLevel::Info, QString());
        // Once a logout is requested, a lost connection is not announced, and with m_reconnecting
        // left alone OnLogin has no reconnect result to report either.
        if (!m_logoutRequested.load()) {
            m_reconnecting.store(true);
            MediaBus::Reconnecting(SDK_RECONNECTING);
        }
    });
}

void MediaManager::OnSdkErrorCode(quint32 type, quint32 code)
{
    // Runs in two passes: off the switch thread it hands the same call to OnSwitchThread and
    // returns; on that thread the check fails and the code is published.
    if (m_switchThread == nullptr || !m_switchThread->IsCurrentThread()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::OnSdkErrorCode"), LogLevel::Info,
                  QStringLiteral("切换线程外"));
        OnSwitchThread("OnSdkErrorCode", [this, type, code] { OnSdkErrorCode(type, code); });
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::OnSdkErrorCode"), LogLevel::Info,
              QStringLiteral("(dwType:%1, dwCode:%2)").arg(type).arg(code));
    MediaBus::SdkErrorCode(type, code);
}

void MediaManager::OnEnterAVRoom(quint64 roomId, int result)
{
    m_thread->OnMediaThread("OnEnterAVRoom", [this, roomId, result] {
        Q_UNUSED(roomId);
        QZ_LOG_FN(QStringLiteral("MediaManager::OnEnterAVRoom"), LogLevel::Info, QStringLiteral("begin"));
        // Ends the previous quit, for a failed entry too: while this flag is set, QuitQZRoom
        // returns at once and a reconnect is skipped.
        m_quitting.store(false);
        if (result == -2002) {
            RestoreVideoStreams();
        }
        // -2002 is still signalled as a failure: any result but 0 becomes -1. The signal goes out
        // before the client info is applied, so whoever awaits the Enter step can't count on the
        // notices of ApplyClientInfo having been sent.
        SignalSyncResult(MediaStep::Enter, result == 0 ? 0 : -1);
        if (result == 0 && AVRoom()) {
            ApplyClientInfo();
        }
        QZ_LOG_FN(QStringLiteral("MediaManager::OnEnterAVRoom"), LogLevel::Info,
                  QStringLiteral("end dwErr=%1").arg(quint32(result)));
    });
}

void MediaManager::ApplyClientInfo()
{
    // Taken anew and held to the end of the function: the caller tested only a temporary copy, and
    // the raw pointer below lives no longer than this one.
    const com::ComPtr<AVRT::IAVRoom> held = AVRoom();
    if (!held) {
        return;
    }
    AVRT::IAVRoom* room = held.Get();
    QSharedPointer<IRoomStateNotifyInstance> hub = IRoomStateNotifyInstance::instance();
    const QJsonDocument live = jsontext::Parse(QByteArray::fromStdString(Get(room, "live_push_config_v2")));
    const QJsonObject object = live.object();
    // Text that isn't a JSON object, or an empty object, skips only the live config; the settings
    // after it are still read and passed on.
    if (live.isObject() && !object.isEmpty()) {
        auto config = QSharedPointer<SLiveStreamConfig>::create();
        config->prefix = object.value("prefix").toString().toStdString();
        config->wskey = object.value("wskey").toString().toStdString();
        config->height = object.value("height").toInt(0);
        config->width = object.value("width").toInt(0);
        config->fps = object.value("fps").toInt(0);
        // From bits to whole kilobits, cut and not rounded: 1500999 gives 1500. A missing value
        // gives 0 and doesn't hold back the config.
        config->bitrateKbps = int(std::trunc(object.value("bps").toDouble(0.0) / 1000.0));
        config->gop = object.value("gop").toInt(0);
        // Only a missing prefix makes the config unusable here. It goes out for course styles 1
        // and 14, and to members other than students; without a user record nothing is sent.
        if (!config->prefix.empty() && (m_courseStyle == 1 || m_courseStyle == 14) && m_user != nullptr &&
            m_user->GetRoleStyle() != roles::kStudent && hub) {
            hub->notifyUserEnterRoomAvRoom(config);
        }
    }
    const QString m = QString::fromStdString(Get(room, "record_student_textbook_v4"));
    QString t;
    IniManager::GetTestmodeIniValue(QStringLiteral("RecordTool/Open"), QString(), t);
    QZ_LOG_FN(QStringLiteral("MediaManager::OnEnterAVRoom"), LogLevel::Info,
              QStringLiteral("recorde mode is %1").arg(m));
    // The room's value decides first: "1" turns the mode on, while "2", "abc" or an empty text
    // leave it off. A non-empty ini value then overrides it both ways, so the room's "1" with "0"
    // in the ini ends as false.
    bool mode = false;
    if (!m.isEmpty()) {
        // A value that is no number counts as not 1.
        bool ok = false;
        mode = m.toLongLong(&ok, 10) == 1 && ok;
    }
    if (!t.isEmpty()) {
        mode = t == QLatin1String("1");
    }
    if (hub) {
        hub->notifyRecordMode(mode);
        hub->notifyScreenSharingMostNumbers(
            Get(room, "screen_sharing_threshold"), Get(room, "screen_sharing_enable_cc"),
            Get(room, "screen_sharing_enable_tea"), Get(room, "screen_sharing_enable_tea_zh"),
            Get(room, "screen_sharing_enable_tea_oc"));
        hub->notifyVirtualBkEnableStatus(Get(room, "virtual_bg_enable"), Get(room, "virtual_bg_enable_stu"));
    }
    // Outside the hub checks on purpose of order only: the camera values are applied even when
    // there is no hub to notify.
    OnTriaClassCameraInfo(Get(room, "camera_bit_value"), Get(room, "camera_frame_value"),
                          Get(room, "capture_bit_value"));
    if (hub) {
        hub->notifyTeachingRefreshVisible(Get(room, "refresh_textbook_tea"),
                                          Get(room, "refresh_textbook_stu"),
                                          Get(room, "refresh_textbook_cc"));
    }
    // What the remote feature switches learn of this class's member.
    if (m_user != nullptr) {
        QZVaultorConfig::instance().addPostKeyAndValue(QStringLiteral("role"),
                                                       QString::number(m_user->GetRoleStyle()));
    }
    QZVaultorConfig::instance().addPostKeyAndValue(QStringLiteral("cpu_cores"),
                                                   QString::number(QThread::idealThreadCount()));
}

void MediaManager::OnLeaveAVRoom(quint64 roomId, int result)
{
    {
        // The next engine's room reports its streams anew.
        m_video->ClearStreams();
    }
    // The streams were cleared at once, on the reporting thread. The rest waits its turn on the
    // media thread; a clear queued with it could also remove streams that the next room had
    // reported by then.
    m_thread->OnMediaThread("OnLeaveAVRoom", [this, roomId, result] {
        Q_UNUSED(roomId);
        QZ_LOG_FN(QStringLiteral("MediaManager::OnLeaveAVRoom"), LogLevel::Info, QStringLiteral("start"));
        m_detection->StopRTTMonitor();
        m_detection->StopAudioDetect();
        // The copy keeps the room alive through both stops. Each interface is asked for
        // separately, so a room that offers only one of them still has that one stopped.
        if (const com::ComPtr<AVRT::IAVRoom> room = AVRoom()) {
            com::ComPtr<AVRT::IAVRoomAudioVisualData> data;
            if (com::Succeeded(room.As(data)) && data) {
                data->StopAudioVisualData();
            }
            com::ComPtr<AVRT::IAVDataControl> control;
            if (com::Succeeded(room.As(control)) && control) {
                control->StopAudioDataCallback(m_courseStyle == 1 || m_courseStyle == 14);
            }
        }
        m_engine.SetInAVRoom(false);
        // Done before the Leave step is signalled, so that whoever waits for it doesn't go on with
        // the device lists of the engine just left.
        m_devices->ClearDeviceLists();
        QZ_LOG_FN(QStringLiteral("MediaManager::OnLeaveAVRoom"), LogLevel::Info,
                  QStringLiteral("end err=%1").arg(quint32(result)));
        // The result is passed on unchanged, unlike the Enter step's, where each failure becomes
        // -1.
        SignalSyncResult(MediaStep::Leave, result);
        // The same course styles and roles as for the enter notice, but the live config isn't
        // looked at: a room whose config had no prefix gets this notice as well.
        if ((m_courseStyle == 1 || m_courseStyle == 14) && m_user != nullptr &&
            m_user->GetRoleStyle() != roles::kStudent) {
            if (auto hub = IRoomStateNotifyInstance::instance()) {
                hub->notifyUserLeaveRoomAvRoom();
            }
        }
    });
}

void MediaManager::QuitQZRoom()
{
    // Also stops the second of two quits handed over before either ran: the first sets the flag on
    // the switch thread, and the flag stays set until the next OnEnterAVRoom.
    if (m_quitting.load()) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::QuitQZRoom"), LogLevel::Info,
              QStringLiteral("[leave class]quit qz room begin"));
    if (m_switchThread == nullptr || !m_switchThread->IsCurrentThread()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::QuitQZRoom"), LogLevel::Info, QStringLiteral("切换线程外"));
        OnSwitchThread("QuitQZRoom", [this] { QuitQZRoom(); });
        return;
    }
    m_quitting.store(true);
    int result = 0;
    // Without a valid engine there is no room to leave; the result stays 0 and both notices below
    // still go out, so listeners see the quit end either way.
    if (m_engine.Loader()->IsSDKValid()) {
        result = ExitAndFreeAVRoom();
    }
    // The cast turns a negative result into a large number: -1 arrives as 4294967295 where
    // unsigned long has 32 bits.
    MediaBus::LeaveQZRoom((unsigned long)(result));
    MediaBus::FinishedQZRoom();
    QZ_LOG_FN(QStringLiteral("MediaManager::QuitQZRoom"), LogLevel::Info,
              QStringLiteral("[leave class]quit qz room end"));
}

// A reconnect crosses two threads: IntelliSense moves it to the media thread, where
// doReconnectAVSDK checks the engine and passes the work to the switch thread.
void MediaManager::ReconnectAVSDK()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::ReconnectAVSDK"), LogLevel::Info, QString());
    IntelliSense();
}

void MediaManager::IntelliSense()
{
    m_thread->OnMediaThread("IntelliSense", [this] { doReconnectAVSDK(); });
}

void MediaManager::doReconnectAVSDK()
{
    if (!m_engine.Loader()->IsSDKValid()) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::doReconnectAVSDK"), LogLevel::Info, QString());
    // On the switch thread, in turn with notices and quitting, so the
    // reconnect's steps are awaited like any switch's.
    OnSwitchThread("doReconnectAVSDK", [this] {
        // Checked again because a quit or the loss of the engine may have come first on the switch
        // thread since the check above.
        if (m_quitting.load() || !m_engine.Loader()->IsSDKValid()) {
            QZ_LOG_FN(QStringLiteral("MediaManager::doReconnectAVSDK"), LogLevel::Info,
                      QStringLiteral("skipped: quitting or no engine"));
            return;
        }
        SetSwitchMode(SDK_SWITCH_IN_CLASS);
        // A reconnect is an ordinary engine switch over the list of engines to try, not a repeated
        // login to the present one.
        StartSwitch(m_sdkTryList);
    });
}

void MediaManager::OnStreamStart(quint64 endpointId, int streamType)
{
    // Recorded before the bus is told, so that a listener that asks the video job about this
    // stream already finds it. The last argument of the two later calls is the state: 0 started, 1
    // stopped.
    m_video->RecordStream(endpointId, streamType, true);
    MediaBus::StreamStart(endpointId, streamType);
    m_video->NoteCameraStream(endpointId, streamType, 0);
    ReportLocalStream(endpointId, streamType, 0);
}

void MediaManager::OnStreamStop(quint64 endpointId, int streamType)
{
    // While the sink is leaving, a stop is dropped whole: the record keeps the stream and neither
    // the bus nor the camera state hears of it. OnStreamStart has no such check.
    if (m_sink != nullptr && m_sink->IsLeaving()) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::OnStreamStop"), LogLevel::Info,
              QStringLiteral("UID:%1 EAVStreamType:%2").arg(endpointId).arg(streamType));
    m_video->RecordStream(endpointId, streamType, false);
    MediaBus::StreamStop(endpointId, streamType);
    m_video->NoteCameraStream(endpointId, streamType, 1);
    ReportLocalStream(endpointId, streamType, 1);
}

void MediaManager::ReportLocalStream(quint64 endpointId, int streamType, int state)
{
    // Only the user's own streams count here, and of those only video and audio; other stream
    // types fall through without a notice.
    if (endpointId != m_ownUid || !m_spQZIntelliSense) {
        return;
    }
    if (streamType == AVRT::AVStreamVideo) {
        m_spQZIntelliSense->NotifyCameraState(EISLocationState(0), EISSTATE(state));
    } else if (streamType == AVRT::AVStreamAudio) {
        m_spQZIntelliSense->NotifyMicState(EISLocationState(0), EISSTATE(state));
    }
}

void MediaManager::OnEndpointEnterRoom(quint64 id)
{
    // The video job learns of the endpoint before the bus does, so listeners that turn to it find
    // its state up to date; leaving keeps the same order.
    m_video->OnEndpointEnterRoom(id);
    MediaBus::EndpointEnterRoom(id);
}
void MediaManager::OnEndpointLeaveRoom(quint64 id)
{
    m_video->OnEndpointLeaveRoom(id);
    MediaBus::EndpointLeaveRoom(id);
}
void MediaManager::OnLocalEnterRoom(quint64 id)
{
    MediaBus::LocalEnterRoom(id);
}
void MediaManager::OnLocalLeaveRoom(quint64 id)
{
    MediaBus::LocalLeaveRoom(id);
}
void MediaManager::OnDeviceOpenStatus(int kind, bool success)
{
    MediaBus::DeviceOpenStatus(kind, success);
}
void MediaManager::OnDeviceCloseStatus(int kind, bool success)
{
    MediaBus::DeviceCloseStatus(kind, success);
}
void MediaManager::OnCurDefaultDevice(const QString& a, const QString& b)
{
    MediaBus::CurDefaultDevice(a, b);
}
void MediaManager::OnSpeechGradingResult(int code, const QString& t)
{
    MediaBus::SpeechGradingResult(code, t);
}
void MediaManager::OnPlayAudioFileResult(int code, const QString& t)
{
    MediaBus::PlayAudioFileResult(code, t);
}
void MediaManager::OnSessionMessage(int type, const QString& s, const QString& c)
{
    MediaBus::SessionMessage(type, s, c);
}
void MediaManager::OnRoomIDChanged(const QString& id)
{
    MediaBus::RoomIDChanged(id);
}

void MediaManager::OnSpeedMonitor(const AVRT::AVSpeedMonitorSample* sample)
{
    if (sample != nullptr) {
        MediaBus::SpeedMonitor(sample->values);
    }
}

void MediaManager::OnDeviceChanged(int engineType, int index)
{
    // The engine names a device by type and index, while the bus carries a DEVICEID, hence the
    // lookup. Microphone and speaker are both EDT_Audio and differ only in direction; an unknown
    // type is dropped.
    switch (engineType) {
    case AVRT::AVDeviceCamera:
        MediaBus::DeviceChanged(EDT_Camera, EDD_Input, m_devices->DeviceIdFromEngineIndex(engineType, index));
        break;
    case AVRT::AVDeviceMic:
        MediaBus::DeviceChanged(EDT_Audio, EDD_Input, m_devices->DeviceIdFromEngineIndex(engineType, index));
        break;
    case AVRT::AVDeviceSpeaker:
        MediaBus::DeviceChanged(EDT_Audio, EDD_Output, m_devices->DeviceIdFromEngineIndex(engineType, index));
        break;
    default:
        break;
    }
}

void MediaManager::OnAudioWizard(bool input, int level, int third)
{
    if (auto page = m_devices->RoomSetting()) {
        page->SetLevel(input ? DevInfoInterface::MDT_Mic : DevInfoInterface::MDT_Speaker, level);
    }
    // These two ids fill the place where OnEndpointAudioLevel puts an endpoint's id, so a listener
    // can tell the input and output levels of the wizard from a member's.
    MediaBus::AudioData(input ? 0xFFFFFFFFFFFFFFFFull : 0xEFFFFFFFFFFFFFFFull, level, third);
}

void MediaManager::OnEndpointAudioLevel(bool, int level, quint64 endpointId)
{
    // Once: the first sound the room hears (a silent room is told apart
    // from one that gets no reports at all).
    if (level > 0 && !m_firstLevelLogged.exchange(true)) {
        QZ_LOG_FN(QStringLiteral("MediaManager::OnEndpointAudioLevel"), LogLevel::Info,
                  QStringLiteral("first sound %1 of %2 (own %3)").arg(level).arg(endpointId).arg(m_ownUid));
    }
    if (auto page = m_devices->RoomSetting()) {
        // The user's own sound drives the microphone's level and every other endpoint's the
        // speaker's, so with several people talking their reports all go to the same level.
        page->SetLevel(endpointId == m_ownUid ? DevInfoInterface::MDT_Mic : DevInfoInterface::MDT_Speaker,
                       level);
    }
    MediaBus::AudioData(endpointId, level, 0);
}

void MediaManager::RelayAudioRTT(int rtt, int p2pRtt, double loss, double lossUp, double lossDown)
{
    MediaBus::AudioRTT(rtt, p2pRtt, loss, lossUp, lossDown);
}

void MediaManager::ReportAVQualityData(int rtt, int p2pRtt, double loss)
{
    // Without a sink the figures are dropped. This and ReportDotData go to the sink, while
    // RelayAudioRTT publishes its figures on the bus.
    if (m_sink != nullptr) {
        m_sink->SVCReportAVQualityData(rtt, p2pRtt, loss);
    }
}

void MediaManager::ReportDotData(int rtt, int p2pRtt, double loss, double lossUp, double lossDown)
{
    if (m_sink != nullptr) {
        m_sink->SVCReportDotData(rtt, p2pRtt, loss, lossUp, lossDown);
    }
}
