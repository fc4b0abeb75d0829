// Rooms, room modes and session recovery: entering and leaving the engine's
// session, the echo and automatic test modes, the session state events and
// the re-entry every five seconds after a lost session.

#include "adapter/StrelSDK.h"
#include "base/LogBase.h"
#include "base/TextConvert.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace avrt {

using namespace QZ::Media;

// A new session starts with nothing of the local user published. EnterRoom, SwitchRoomMode and
// OnErrorRecover therefore call this before they enter, so that flags from the previous session do
// not survive into the next.
void CStrelSDK::ResetLocalPublishState()
{
    m_hLocalPreviewWnd = 0;
    m_bCameraOpened = 0;
    m_bMicOpened = 0;
    OnLocalVideoState(false);
    OnLocalAudioState(false);
}

// Starts the two timers that report a local stream as gone. Current and previous flags both start
// at 0, which alone would look like no change; the force flags make the first tick act anyway. If
// no local sound has arrived by then, the host gets one OnDelAudioStream, and after that only
// changes count.
void CStrelSDK::StartStreamWatch()
{
    m_dwLastFrameLog = 0;
    m_bLocalAudioOk = 0;
    m_bPrevLocalAudioOk = 0;
    m_bForceAudioCheck = 1;
    // The period in milliseconds that applies unless GetAudioFeature writes another.
    std::int32_t period = 5000;
    GetAudioFeature(0, static_cast<EAVRoomAudioFeature>(32), &period);
    SetTimer(kTimerAudioWatch, static_cast<std::uint32_t>(period));
    m_bLocalVideoOk = 0;
    m_bPrevLocalVideoOk = 0;
    m_bForceVideoCheck = 1;
    // Set again because the variable may still hold the audio period.
    period = 5000;
    GetVideoFeature(0, static_cast<EAVRoomVideoFeature>(4), &period);
    SetTimer(kTimerVideoWatch, static_cast<std::uint32_t>(period));
}

// Enters whatever m_strSessionID names, so callers must set that first. A result of 0 only means
// that the engine took the call; success or failure follows as a session state event. A missing
// engine gives -1, which callers treat like a refusal.
int CStrelSDK::EnterSession(const char* caller)
{
    MediaEngine* engine = MediaEngine::SDK();
    AVRT_LOG_INFO("CStrelSDK::%s：MediaEngine::SDK()->EnterSession() begin ", caller);
    const int result = engine != nullptr ? engine->EnterSession(m_strSessionID.c_str(), m_vecConfig) : -1;
    AVRT_LOG_INFO("CStrelSDK::%s：MediaEngine::SDK()->EnterSession() end ", caller);
    return result;
}

// For local user 42 the id is "ittest_42_" followed by a random number. IsSpecialUser recognises
// that prefix.
std::string CStrelSDK::NewAutoTestSessionId() const
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return "ittest_" + EndpointText(m_ullLocalUserID) + "_" + std::to_string(std::rand());
}

// Takes the name by value because LeaveRoom passes m_strRenderUser itself, which is cleared at the
// end. Rendering stops before the live stream it shows.
void CStrelSDK::StopLiveRenderAndStopLive(std::string user)
{
    if (MediaEngine* engine = MediaEngine::SDK()) {
        AVRT_LOG_INFO("CStrelSDK::StopLiveRenderAndStopLive：MediaEngine::SDK()->StopLiveRender() begin ");
        engine->StopLiveRender(user.c_str());
        AVRT_LOG_INFO("CStrelSDK::StopLiveRenderAndStopLive：MediaEngine::SDK()->StopLiveRender() end ");
        AVRT_LOG_INFO("CStrelSDK::StopLiveRenderAndStopLive：MediaEngine::SDK()->StopLive() begin ");
        engine->StopLive(user.c_str());
        AVRT_LOG_INFO("CStrelSDK::StopLiveRenderAndStopLive：MediaEngine::SDK()->StopLive() end ");
    }
    // Another user's name is kept, since that rendering has not been stopped here.
    if (user == m_strRenderUser) {
        m_strRenderUser.clear();
    }
}

// Does not contact the engine. It has to run before EnterRoom, which builds the session id from
// the m_ullRoomID stored here and not from its own argument.
HRESULT CStrelSDK::CreateRoom(std::uint64_t roomId, IAVRoomCallback* callback,
                              IAVRoomQZTVCallback* tvCallback)
{
    AVRT_LOG_INFO("Invoke Start[RoomId:%llu]", static_cast<unsigned long long>(roomId));
    m_ullRoomID = roomId;
    m_spRoomCallback = callback;
    if (IAVRTFrameWork* framework = m_pAVRTFramework.load()) {
        framework->RegisterObject(kEventWorker, callback, kObjRoomCallback);
        framework->RegisterObject(kEventWorker, tvCallback, kObjQZTVCallback);
    }
    return com::S_OK;
}

// Undoes the registrations of CreateRoom in reverse order. It does not leave the engine's session;
// that is the work of LeaveRoom.
HRESULT CStrelSDK::DestroyRoom(std::uint64_t roomId)
{
    AVRT_LOG_INFO("Invoke Start[RoomId:%llu]", static_cast<unsigned long long>(roomId));
    if (MediaEngine::SDK() == nullptr) {
        return com::E_FAIL;
    }
    m_spRoomCallback.Reset();
    if (IAVRTFrameWork* framework = m_pAVRTFramework.load()) {
        framework->UnregisterObject(kEventWorker, kObjQZTVCallback);
        framework->UnregisterObject(kEventWorker, kObjRoomCallback);
    }
    return com::S_OK;
}

// Returns once the engine has accepted the entry. The host learns the outcome later through
// OnEnterRoom, raised by OnEngineSessionStateEvent.
HRESULT CStrelSDK::EnterRoom(std::uint64_t roomId)
{
    // Publishers and rendering marks belong to the previous session. The windows in
    // m_mapPreviewWnd are kept, so bindings made before the entry still take effect when members
    // publish.
    m_vecVideoPublishers.clear();
    m_mapVideoRender.clear();
    AVRT_LOG_INFO("Invoke Start[RoomId:%llu]", static_cast<unsigned long long>(roomId));
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    // A recovery timer left running would enter the session a second time. With m_bReconnecting
    // still set, the coming state event would be handled as a reconnect and OnEnterRoom would not
    // be raised.
    m_bReconnecting = 0;
    KillTimer(kTimerRecover);
    m_bLiveRestartPending = 0;
    KillTimer(kTimerLiveRestart);
    // Room 1001 gives the session id "1001". The copy in m_strRoomSessionID lets SwitchRoomMode
    // find its way back after an echo test has replaced m_strSessionID.
    if (m_bEnableEcho == 0) {
        m_strSessionID = EndpointText(m_ullRoomID);
        m_strRoomSessionID = m_strSessionID;
    } else if (m_bAutoTest != 0) {
        m_strSessionID = NewAutoTestSessionId();
    } else {
        m_strSessionID = "echo";
    }
    // The mode is changed before the entry, so that the session is entered as a live one.
    if (m_bLiveRoom != 0) {
        AVRT_LOG_INFO("CStrelSDK::EnterRoom：MediaEngine::SDK()->ChangeMode(AV_MODE_LIVE) begin ");
        engine->ChangeMode(AV_MODE_LIVE);
        AVRT_LOG_INFO("CStrelSDK::EnterRoom：MediaEngine::SDK()->ChangeMode(AV_MODE_LIVE) end ");
    }
    ResetLocalPublishState();
    if (EnterSession("EnterRoom") != 0) {
        return com::E_FAIL;
    }
    StartStreamWatch();
    return com::S_OK;
}

// Raises OnLeaveRoom itself right after LeaveSession. The engine's own answer changes nothing,
// because OnEngineSessionStateEvent ignores a left session unless a mode switch is under way.
HRESULT CStrelSDK::LeaveRoom(std::uint64_t roomId)
{
    AVRT_LOG_INFO("Invoke Start[RoomId:%llu]", static_cast<unsigned long long>(roomId));
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    // Ends any recovery in progress; otherwise its timer would enter the session again after the
    // host has left.
    m_bReconnecting = 0;
    KillTimer(kTimerRecover);
    m_bLiveRestartPending = 0;
    KillTimer(kTimerLiveRestart);
    if (m_bCaptureOpen != 0) {
        CloseCapture();
    }
    // The last rendered live stream is stopped while the session is still open.
    if (m_bLargeRoom && !m_strRenderUser.empty()) {
        StopLiveRenderAndStopLive(m_strRenderUser);
    }
    engine->LeaveSession();
    OnLeaveRoom(m_ullRoomID, 0);
    KillTimer(kTimerAudioWatch);
    KillTimer(kTimerVideoWatch);
    return com::S_OK;
}

// Moves between the room's session and a test session by leaving one and entering the other. It
// only starts the switch: m_bModeSwitching stays set until OnEngineSessionStateEvent sees the new
// session come up, end or fail, and restores video and sound there.
HRESULT CStrelSDK::SwitchRoomMode(EAVRoomMode mode, int videoPreview, int videoPublish, int audioPublish)
{
    AVRT_LOG_INFO("Invoke Start[mode:%d, videoPreview:%d, videoPublish:%d, audioPublish:%d]", mode,
                  videoPreview, videoPublish, audioPublish);
    if (mode == AVRoomModeEchoTest) {
        m_bEnableEcho = 1;
        m_strSessionID = m_bAutoTest != 0 ? NewAutoTestSessionId() : std::string("echo");
        // Remembered for the way back: the return to class mode binds this window to the local
        // user again.
        const auto found = m_mapPreviewWnd.find(m_ullLocalUserID);
        m_hSavedPreviewWnd = found != m_mapPreviewWnd.end() ? found->second : 0;
        StopNetworkMonitor();
    } else {
        m_bEnableEcho = 0;
        m_bAutoTest = 0;
        // The id that EnterRoom stored for the room, in place of the test session's.
        m_strSessionID = m_strRoomSessionID;
        if (m_dwNetworkMonitorMask != 0) {
            StartNetworkMonitor(m_dwNetworkMonitorMask, m_dwNetworkMonitorElapse);
        }
        // Kept until the new session is up, since nothing can be published before that.
        m_bRestoreVideoPreview = videoPreview;
        m_bRestoreVideoPublish = videoPublish;
        m_bRestoreAudioPublish = audioPublish;
    }
    // Set before the leave and the entry below, whose state events must find the switch under way.
    m_bModeSwitching = 1;
    m_nRoomMode = mode;
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::S_OK;
    }
    m_vecVideoPublishers.clear();
    m_mapVideoRender.clear();
    m_bReconnecting = 0;
    KillTimer(kTimerRecover);
    m_bLiveRestartPending = 0;
    KillTimer(kTimerLiveRestart);
    if (mode == AVRoomModeEchoTest) {
        // Records whether this switch took the engine out of live mode. Only then does the return
        // to a normal mode change it back, so a room that was realtime all along stays so.
        m_bRealtimeSwitched = 0;
        if (engine->GetCurrentMode() == AV_MODE_LIVE) {
            m_vecVideoPublishers.clear();
            AVRT_LOG_INFO(
                "CStrelSDK::SwitchRoomMode：MediaEngine::SDK()->ChangeMode(AV_MODE_REALTIME) begin ");
            engine->ChangeMode(AV_MODE_REALTIME);
            AVRT_LOG_INFO("CStrelSDK::SwitchRoomMode：MediaEngine::SDK()->ChangeMode(AV_MODE_REALTIME) end ");
            m_bRealtimeSwitched = 1;
        }
    } else if (m_bRealtimeSwitched != 0) {
        AVRT_LOG_INFO("CStrelSDK::SwitchRoomMode：MediaEngine::SDK()->ChangeMode(AV_MODE_LIVE) begin ");
        engine->ChangeMode(AV_MODE_LIVE);
        AVRT_LOG_INFO("CStrelSDK::SwitchRoomMode：MediaEngine::SDK()->ChangeMode(AV_MODE_LIVE) end ");
    }
    // External capture is closed on the way into a normal mode and opened again by
    // OnEngineSessionStateEvent once the session is up.
    if (m_bCaptureOpen != 0 && m_bEnableEcho == 0) {
        engine->CloseExternalCapture();
    }
    AVRT_LOG_INFO("CStrelSDK::SwitchRoomMode：MediaEngine::SDK()->LeaveSession() begin ");
    // Only an accepted leave is counted; counting a refused one would make the state handler
    // swallow some later leave. It is a counter and not a flag because two quick switches can have
    // two answers outstanding.
    if (engine->LeaveSession() == 0) {
        ++m_nOwnLeaves; // the engine answers this leave with a state 5 of its own
    }
    AVRT_LOG_INFO("CStrelSDK::SwitchRoomMode：MediaEngine::SDK()->LeaveSession() end ");
    ResetLocalPublishState();
    if (EnterSession("SwitchRoomMode") != 0) {
        AVRT_LOG_INFO("MediaEngine::SDK()->EnterSession failed");
        return com::E_FAIL;
    }
    if (mode == AVRoomModeClass) {
        // The local streams of the test session are withdrawn first, so the host does not carry
        // them over into the class.
        OnDelVideoStream(m_ullLocalUserID, GetVideoStreamID(m_ullLocalUserID), DelAVStreamReasonDefault);
        OnDelAudioStream(m_ullLocalUserID, GetAudioStreamID(m_ullLocalUserID), DelAVStreamReasonDefault);
        // The publisher list was emptied above, so this call normally just stores the binding, and
        // rendering waits for the next publish event.
        if (m_hSavedPreviewWnd != 0) {
            SetVideoPreviewWnd(m_ullLocalUserID, m_hSavedPreviewWnd);
        }
        StartStreamWatch();
    }
    return com::S_OK;
}

// Sorts a state change by what the adapter is doing: a mode switch, a reconnect or a first entry.
// The same new state leads to different callbacks in each case, so the order of the checks
// matters: own leaves first, then the switch, then the general handling.
void CStrelSDK::OnEngineSessionStateEvent(EngineEvent* base)
{
    auto* event = dynamic_cast<EngineSessionStateEvent*>(base);
    if (event == nullptr) {
        return;
    }
    const std::int32_t oldState = event->OldState;
    const std::int32_t newState = event->NewState;
    AVRT_LOG_INFO("Invoke Start[Sessionid:%s, OldState:%d, NewState:%d]", event->sessionId.c_str(), oldState,
                  newState);
    // The old session's answer to the switch's own leave does not end the
    // switch: only the new session's answer does.
    if (newState == kSessionLeft && m_nOwnLeaves > 0) {
        // After two switches in a row the counter is 2, and both old answers are used up here
        // before a left session can end the switch. If no switch is pending, the event falls
        // through and has no effect.
        --m_nOwnLeaves;
        if (m_bModeSwitching != 0) {
            return;
        }
    }
    // The id was generated by the adapter, so the host has no other way to know which session the
    // automatic test runs in.
    if (m_bEnableEcho != 0 && m_bAutoTest != 0 && newState == kSessionUp) {
        OnRoomIDChanged(com::SysAllocString(CTextConvert(m_strSessionID.c_str()).GetWide()));
    }
    bool lost = false;
    if (m_bModeSwitching != 0) {
        // Only these three states end the switch; an intermediate one such as kSessionEntering
        // leaves the flag set for the event that follows.
        if (newState == kSessionUp || newState == kSessionLeft || newState == kSessionFailed) {
            if (newState == kSessionUp && m_nRoomMode == AVRoomModeClass) {
                if (m_bRestoreVideoPreview != 0) {
                    SubscribeVideo(1);
                }
                if (m_bRestoreVideoPublish != 0) {
                    PublishVideo(1);
                }
                if (m_bRestoreAudioPublish != 0) {
                    PublishAudio(1);
                }
            }
            m_bModeSwitching = 0;
        }
        // A switch stays invisible as an entry: apart from a failure in normal mode every state
        // stops here, so the host gets no second OnEnterRoom for a room it is already in.
        if (m_bEnableEcho != 0 || newState != kSessionFailed) {
            MediaEngine* engine = MediaEngine::SDK();
            if (engine != nullptr && m_bCaptureOpen != 0 && m_bEnableEcho == 0 && newState == kSessionUp) {
                AVRT_LOG_INFO("Invoke OpenExternalCapture, ret:%d",
                              engine->OpenExternalCapture(640, 360, 15));
            }
            return;
        }
        lost = true; // a failed switch in normal mode is a lost session
    }
    if (newState == kSessionUp) {
        // OnRuntimeStarted is the counterpart of the OnRuntimeReconnecting raised when the session
        // was lost. The host never left the room, so OnEnterRoom is not raised.
        if (m_bReconnecting != 0) {
            m_bReconnecting = 0;
            OnRuntimeStarted(0);
            MediaEngine* engine = MediaEngine::SDK();
            if (engine != nullptr && m_bCaptureOpen != 0 && m_bEnableEcho == 0) {
                AVRT_LOG_INFO("Invoke OpenExternalCapture, ret:%d",
                              engine->OpenExternalCapture(640, 360, 15));
            }
            // Normal rooms, and live rooms with stored type 12, get video and sound back. Other
            // live rooms get sound only, and only if the engine is in realtime mode now.
            if (m_bLiveRoom == 0 || StoredEngineType() == 12) {
                // ResetLocalPublishState clears m_bCameraOpened on the way back in, so a wish from
                // before the loss has to come from m_bVideoPublishOn.
                const bool wantVideo = m_bVideoPublishOn != 0 || m_bCameraOpened != 0;
                if (wantVideo && LocalPreviewWindow() != 0) {
                    PublishVideo(1);
                }
                PublishAudio(1);
                // The mute is applied after publishing, so that the new stream follows the choice
                // made before the loss.
                if (m_bMicMuted != 0) {
                    SetMute(AVDeviceMic, 1, 1);
                }
            } else if (engine != nullptr && engine->GetCurrentMode() == AV_MODE_REALTIME) {
                PublishAudio(1);
            }
        } else {
            if (m_bVideoDataCallback != 0) {
                EnableVideoDataCallBack(true);
            }
            OnEnterRoom(m_ullRoomID, 0);
        }
        return;
    }
    if (newState == kSessionFailed) {
        // A failed switch usually arrives with an old state of entering, which would be reported
        // as a failed first entry. Treating it as a session that was up sends it to the recovery
        // below.
        const std::int32_t from = lost ? kSessionUp : oldState;
        if (from == 0 || from == kSessionEntering || from == 2) {
            // A failed attempt during recovery keeps the grown delay and stays silent towards the
            // host. A failed first entry is reported instead, with -1 as an unsigned value,
            // 4294967295, and is not retried.
            if (from == kSessionEntering && m_bReconnecting != 0) {
                LeaveSessionByErr();
                ScheduleRecover();
            } else {
                OnEnterRoom(m_ullRoomID, static_cast<std::uint32_t>(-1));
            }
        } else if (from == kSessionUp) {
            m_bReconnecting = 1;
            // Each new loss begins with the short delay again, however long the last recovery
            // took.
            m_recoverDelayMs = kFirstRecoverDelayMs;
            OnRuntimeReconnecting();
            LeaveSessionByErr();
            ScheduleRecover();
        }
    }
}

// Clears the way for a new entry after a failure. Unlike the leave in SwitchRoomMode it is not
// counted in m_nOwnLeaves: no switch is pending at this point, so the engine's answer is ignored
// anyway.
void CStrelSDK::LeaveSessionByErr()
{
    m_vecVideoPublishers.clear();
    m_mapVideoRender.clear();
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return;
    }
    if (m_bCaptureOpen != 0 && m_bEnableEcho == 0) {
        engine->CloseExternalCapture();
    }
    AVRT_LOG_INFO("CStrelSDK::LeaveSessionByErr：MediaEngine::SDK()->LeaveSession() begin ");
    engine->LeaveSession();
    AVRT_LOG_INFO("CStrelSDK::LeaveSessionByErr：MediaEngine::SDK()->LeaveSession() end ");
}

// Uses the current delay and then doubles it for the next try, up to kRecoverDelayMs. Starting
// from d, the waits are d, 2d, 4d and so on until the limit holds. OnTimer kills the timer when it
// fires, so each call gives one try.
void CStrelSDK::ScheduleRecover()
{
    SetTimer(kTimerRecover, m_recoverDelayMs);
    m_recoverDelayMs = std::min(m_recoverDelayMs * 2, kRecoverDelayMs);
}

// One attempt to return to the session still named in m_strSessionID. If the engine accepts, the
// next step comes from OnEngineSessionStateEvent: success ends the recovery and another failure
// schedules the next try.
void CStrelSDK::OnErrorRecover()
{
    AVRT_LOG_INFO("Invoke Start");
    if (MediaEngine::SDK() == nullptr) {
        return;
    }
    ResetLocalPublishState();
    if (EnterSession("OnErrorRecover") == 0) {
        // If the recovery was called off in the meantime, a refused entry must not set the timer
        // again.
        StartStreamWatch();
    } else if (m_bReconnecting != 0) {
        // No state change follows a refused call: only the timer tries again.
        AVRT_LOG_INFO("MediaEngine::SDK()->EnterSession failed, next try in %u ms", m_recoverDelayMs);
        ScheduleRecover();
    } else {
        AVRT_LOG_INFO("MediaEngine::SDK()->EnterSession failed");
    }
}

} // namespace avrt
