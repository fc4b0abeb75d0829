// The remote side: members publishing and withdrawing, first, lost and
// recovered pictures and sound, audio levels, session messages, device
// changes, and the windows the host binds to members' video.

#include "adapter/StrelSDK.h"
#include "base/LogBase.h"
#include "base/TextConvert.h"

#include <algorithm>

namespace avrt {

using namespace QZ::Media;

namespace {

// Matches the two markers anywhere in the id, not only at its start: "echo", "room_echo" and
// "ittest_42_7" all count. NewAutoTestSessionId builds its session ids with the second marker.
bool IsSpecialUser(const std::string& userId)
{
    return userId.find("echo") != std::string::npos || userId.find("ittest_") != std::string::npos;
}

// The member whose first picture or sound arrived; 0 for none, the echo and
// test members among them.
std::uint64_t ArrivedEndpoint(EngineEvent* base)
{
    // The cast yields null both for a null event and for one that is not an EngineUserEvent, so
    // one test covers both.
    auto* event = dynamic_cast<EngineUserEvent*>(base);
    if (event == nullptr || IsSpecialUser(event->userId)) {
        return 0;
    }
    // ParseEndpoint also answers 0 for an id without leading digits or with too large a number, so
    // callers need only one check before they raise callbacks.
    return ParseEndpoint(event->userId);
}

} // namespace

// Chooses between the live render calls and the ordinary ones. EffectiveEngineType turns every
// stored value except 12 into 8, so the last condition holds unless 12 is stored. The answer must
// be asked for afresh each time, because EnterRoom and SwitchRoomMode change the engine's mode.
bool CStrelSDK::LiveRenderApplies()
{
    MediaEngine* engine = MediaEngine::SDK();
    return engine != nullptr && engine->GetCurrentMode() == AV_MODE_LIVE && EffectiveEngineType() == 8;
}

// Keeps the host's stream list, the rendering and m_vecVideoPublishers in step with what members
// publish. A publishStatus of 0 adds a stream and 1 withdraws it; other values and other media
// types fall through without effect. While live rendering applies the handler returns early and
// changes none of this state.
void CStrelSDK::OnEngineMediaPublishStatusEvent(EngineEvent* base)
{
    auto* event = dynamic_cast<EngineMediaPublishStatusEvent*>(base);
    if (event == nullptr) {
        return;
    }
    AVRT_LOG_INFO("Invoke Start[UserId:%s, MediaType:%d, MediaPublishStatus:%d, %s]", event->userId.c_str(),
                  event->mediaType, event->publishStatus, event->courseVideo ? "QZTV" : "");
    if (MediaEngine::SDK() == nullptr || LiveRenderApplies()) {
        return;
    }
    // Course video is relayed before the user id is parsed, so an id that gives no endpoint does
    // not stop it.
    if (event->courseVideo) {
        QZTVPublishStatusRelay(event);
        return;
    }
    const std::string& user = event->userId;
    std::uint64_t endpoint = 0;
    if (m_bEnableEcho != 0 && m_bAutoTest != 0) {
        // In the automatic test a user is known by its place in this list, counted from 1: the
        // first entry becomes endpoint 1, the second endpoint 2. Counting from 1 keeps 0 free to
        // mean no endpoint. SetVideoPreviewWnd turns the number back into the id.
        m_vecTestUsers.push_back(user);
        endpoint = m_vecTestUsers.size();
    } else {
        endpoint = ParseEndpoint(user);
    }
    if (endpoint == 0) {
        return; // no endpoint behind that user id
    }
    MediaEngine* engine = MediaEngine::SDK();
    if (event->publishStatus == 0 && event->mediaType == kMediaVideo) {
        OnAddVideoStream(endpoint, GetVideoStreamID(endpoint));
        // A window may have been bound before the member published; rendering into it starts here.
        const auto found = m_mapPreviewWnd.find(endpoint);
        if (found != m_mapPreviewWnd.end() && found->second != 0) {
            AVRT_LOG_INFO("StartRender UserId:%s", user.c_str());
            // Only a result of 0 marks the member as rendered. After a failure the mark stays
            // unset, so a later SetVideoPreviewWnd with the same window is not taken for a repeat
            // and tries again.
            if (engine->StartRender(user.c_str(), found->second) == 0) {
                OnSubscribeVideoStream(endpoint, GetVideoStreamID(endpoint), false);
                m_mapVideoRender[endpoint] = 1;
            }
        }
        // Listed whether or not a window is bound, because SetVideoPreviewWnd looks here to decide
        // if it may start rendering at once.
        m_vecVideoPublishers.push_back({endpoint, true});
    } else if (event->publishStatus == 0 && event->mediaType == kMediaAudio) {
        OnAddAudioStream(endpoint, GetAudioStreamID(endpoint));
        OnSubscribeAudioStream(endpoint, GetAudioStreamID(endpoint), false);
        // A stored 0 is an earlier choice not to hear this member. It has to be applied again to
        // the new stream, which the callback above has just reported as subscribed.
        const auto choice = m_mapAudioSubscribe.find(endpoint);
        if (choice != m_mapAudioSubscribe.end() && choice->second == 0) {
            SubscribeAudioStream(endpoint, 0);
        }
    } else if (event->publishStatus == 1 && event->mediaType == kMediaVideo) {
        const std::uint64_t parsed = ParseEndpoint(user);
        const auto found = m_mapPreviewWnd.find(parsed);
        if (found != m_mapPreviewWnd.end() && found->second != 0) {
            AVRT_LOG_INFO("StopRender UserId:%s", user.c_str());
            engine->StopRender(user.c_str());
            OnUpdateVideoWindow(found->second);
            OnStopSubscribeVideoStream(parsed, GetVideoStreamID(parsed));
            // Only the rendering mark is cleared. The window stays in m_mapPreviewWnd, so the
            // member's next publication is rendered into it without a new call from the host.
            m_mapVideoRender[parsed] = 0;
        }
        // For the local user only the flag falls here. The watch timer in OnTimer then sees that
        // it differs from its previous value and reports the deleted stream.
        if (endpoint == m_ullLocalUserID) {
            m_bLocalVideoOk = 0;
        } else {
            OnDelVideoStream(endpoint, GetVideoStreamID(endpoint), DelAVStreamReasonDefault);
        }
        const auto listed = std::find_if(m_vecVideoPublishers.begin(), m_vecVideoPublishers.end(),
                                         [endpoint](const Publisher& p) { return p.endpointId == endpoint; });
        if (listed != m_vecVideoPublishers.end()) {
            m_vecVideoPublishers.erase(listed);
        }
    } else if (event->publishStatus == 1 && event->mediaType == kMediaAudio) {
        // The last argument is true when a subscription ends and false when one begins;
        // SetVideoPreviewWnd uses it the same way for video.
        OnSubscribeAudioStream(endpoint, GetAudioStreamID(endpoint), true);
        if (endpoint == m_ullLocalUserID) {
            m_bLocalAudioOk = 0;
        } else {
            OnDelAudioStream(endpoint, GetAudioStreamID(endpoint), DelAVStreamReasonDefault);
        }
    }
}

// Common path of first and recovered pictures. It does not check whether the stream was announced
// before, so a recovery raises both callbacks again. For the local user it also raises the flag
// that the video watch timer compares.
void CStrelSDK::PictureArrived(EngineEvent* base)
{
    const std::uint64_t endpoint = ArrivedEndpoint(base);
    if (endpoint == 0) {
        return;
    }
    OnAddVideoStream(endpoint, GetVideoStreamID(endpoint));
    OnSubscribeVideoStream(endpoint, GetVideoStreamID(endpoint), false);
    if (endpoint == m_ullLocalUserID) {
        m_bLocalVideoOk = 1;
    }
}

// Counterpart of PictureArrived for sound, with m_bLocalAudioOk as the flag for the audio watch
// timer.
void CStrelSDK::SoundArrived(EngineEvent* base)
{
    const std::uint64_t endpoint = ArrivedEndpoint(base);
    if (endpoint == 0) {
        return;
    }
    OnAddAudioStream(endpoint, GetAudioStreamID(endpoint));
    OnSubscribeAudioStream(endpoint, GetAudioStreamID(endpoint), false);
    if (endpoint == m_ullLocalUserID) {
        m_bLocalAudioOk = 1;
    }
}

void CStrelSDK::OnEngineFirstPictureEvent(EngineEvent* base)
{
    if (auto* event = dynamic_cast<EngineFirstPictureEvent*>(base)) {
        AVRT_LOG_INFO("Invoke Start[UserId:%s]", event->userId.c_str());
        PictureArrived(event);
    }
}

void CStrelSDK::OnEngineRecoverPictureEvent(EngineEvent* base)
{
    auto* event = dynamic_cast<EngineRecoverPictureEvent*>(base);
    // PictureArrived would drop these users anyway; testing here also keeps them out of the log.
    if (event == nullptr || IsSpecialUser(event->userId)) {
        return;
    }
    AVRT_LOG_INFO("Invoke Start[UserId:%s]", event->userId.c_str());
    PictureArrived(event);
}

// A missing picture is not a withdrawal: the stream stays announced and the member stays in the
// publisher list. Only the bound window is updated and, for the local user, the flag lowered.
void CStrelSDK::OnEngineNoPictureEvent(EngineEvent* base)
{
    auto* event = dynamic_cast<EngineNoPictureEvent*>(base);
    if (event == nullptr) {
        return;
    }
    AVRT_LOG_INFO("Invoke Start[UserId:%s]", event->userId.c_str());
    const std::uint64_t endpoint = ParseEndpoint(event->userId);
    const auto found = m_mapPreviewWnd.find(endpoint);
    const AVWindow window = found != m_mapPreviewWnd.end() ? found->second : 0;
    // Echo and test users never touch the local flag, and their window is updated only while echo
    // mode is on.
    if (IsSpecialUser(event->userId)) {
        if (m_bEnableEcho != 0 && window != 0) {
            OnUpdateVideoWindow(window);
        }
        return;
    }
    if (endpoint == 0) {
        return;
    }
    if (endpoint == m_ullLocalUserID) {
        m_bLocalVideoOk = 0;
    }
    if (window != 0) {
        OnUpdateVideoWindow(window);
    }
}

void CStrelSDK::OnEngineFirstAudioEvent(EngineEvent* base)
{
    if (auto* event = dynamic_cast<EngineFirstAudioEvent*>(base)) {
        AVRT_LOG_INFO("Invoke Start[UserId:%s]", event->userId.c_str());
        SoundArrived(event);
    }
}

void CStrelSDK::OnEngineRecoverAudioEvent(EngineEvent* base)
{
    if (auto* event = dynamic_cast<EngineRecoverAudioEvent*>(base)) {
        AVRT_LOG_INFO("Invoke Start[UserId:%s]", event->userId.c_str());
        SoundArrived(event);
    }
}

// Matters for the local user only; a remote member falling silent raises no callback here.
void CStrelSDK::OnEngineNoAudioEvent(EngineEvent* base)
{
    auto* event = dynamic_cast<EngineNoAudioEvent*>(base);
    if (event == nullptr) {
        return;
    }
    AVRT_LOG_INFO("Invoke Start[UserId:%s]", event->userId.c_str());
    if (IsSpecialUser(event->userId)) {
        return;
    }
    const std::uint64_t endpoint = ParseEndpoint(event->userId);
    // Without the test for 0, an id that cannot be parsed would match a local id that is 0.
    if (endpoint != 0 && endpoint == m_ullLocalUserID) {
        m_bLocalAudioOk = 0;
    }
}

// Passes each level to one callback at most. The order of the branches is the priority: speaker
// wizard, microphone wizard, echo test, then the normal level report. The engine's index becomes a
// percentage first, so index 5 is reported as 56.
void CStrelSDK::OnEngineALREvent(EngineEvent* base)
{
    auto* event = dynamic_cast<EngineALREvent*>(base);
    if (event == nullptr) {
        return;
    }
    // Outside echo mode these users are dropped even while a wizard runs. In echo mode they can
    // feed the wizards, but the plain id "echo" parses to 0 and therefore never reaches
    // OnAudioLevel.
    if (m_bEnableEcho == 0 && IsSpecialUser(event->userId)) {
        return;
    }
    const int level = AudioLevelPercent(event->level);
    if (m_nSpeakerWizard != 0) {
        OnAudioWizard(false, level, 1);
    } else if (m_nMicWizard != 0) {
        OnAudioWizard(true, level, 1);
    } else if (m_bEnableEcho != 0 && event->userId == m_strLocalUser) {
        // The speaking flag takes the place of the wizard choice: 1 reports the level as the
        // microphone's, anything else as the speaker's.
        OnAudioWizard(event->speaking == 1, level, 1);
    } else if (event->userId == m_strLocalUser) {
        OnAudioLevel(true, level, m_ullLocalUserID);
        // Speech in the level report shows that local sound flows, so the flag rises even when no
        // recovery event came.
        if (event->speaking == 1) {
            m_bLocalAudioOk = 1;
        }
    } else if (const std::uint64_t endpoint = ParseEndpoint(event->userId); endpoint != 0) {
        OnAudioLevel(false, level, endpoint);
    }
}

void CStrelSDK::OnEngineSessionMessageEvent(EngineEvent* base)
{
    auto* event = dynamic_cast<EngineSessionMessageEvent*>(base);
    if (event == nullptr) {
        return;
    }
    // The CTextConvert temporaries live until the end of this full expression, so the wide
    // pointers stay valid while SysAllocString copies them.
    OnSessionMessage(event->messageType, com::SysAllocString(CTextConvert(event->sender.c_str()).GetWide()),
                     com::SysAllocString(CTextConvert(event->content.c_str()).GetWide()));
}

void CStrelSDK::OnEngineDeviceChangedEvent(EngineEvent* base)
{
    auto* event = dynamic_cast<EngineDeviceChangedEvent*>(base);
    if (event == nullptr) {
        return;
    }
    EAVDeviceType type{};
    switch (event->deviceKind) {
    case kDeviceCamera:
        type = AVDeviceCamera;
        break;
    case kDeviceMicrophone:
        type = AVDeviceMic;
        break;
    case kDeviceSpeaker:
        type = AVDeviceSpeaker;
        break;
    // A kind without a counterpart is dropped, so the host is never told of a change with a zero
    // device type.
    default:
        return;
    }
    CSDKBase::OnDeviceChanged(type, event->deviceIndex);
}

// Stores the binding first and touches the engine only if the member publishes video. A window of
// 0 removes the binding and stops the rendering. S_OK therefore means that the binding was taken,
// not that a picture is showing.
HRESULT CStrelSDK::SetVideoPreviewWnd(std::uint64_t userId, AVWindow window)
{
    AVRT_LOG_INFO("Invoke Start[EndpointID:%llu, wnd:%#llX]", static_cast<unsigned long long>(userId),
                  static_cast<unsigned long long>(window));
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr || userId == 0) {
        return com::E_FAIL;
    }
    const auto bound = m_mapPreviewWnd.find(userId);
    const AVWindow previous = bound != m_mapPreviewWnd.end() ? bound->second : 0;
    const auto rendering = m_mapVideoRender.find(userId);
    // A repeated call for a window already in use ends here; otherwise it would stop and restart
    // the running picture. The previous window has to be read before the map is changed below.
    if (rendering != m_mapVideoRender.end() && rendering->second == 1 && previous == window) {
        return com::S_OK;
    }
    if (window != 0) {
        m_mapPreviewWnd[userId] = window;
    } else {
        m_mapPreviewWnd.erase(userId);
    }
    std::string user = EndpointText(userId);
    const bool publishes = std::any_of(m_vecVideoPublishers.begin(), m_vecVideoPublishers.end(),
                                       [userId](const Publisher& p) { return p.endpointId == userId; });
    // Example: the host binds a window to member 42, who does not publish yet. The map keeps the
    // pair and the call ends here; when 42's video is published, OnEngineMediaPublishStatusEvent
    // finds the window and starts rendering.
    if (!publishes) {
        return com::S_OK;
    }
    if (window != 0) {
        if (LiveRenderApplies()) {
            // LeaveRoom uses this name to stop the live rendering of a large room.
            m_strRenderUser = user;
            AVRT_LOG_INFO("CStrelSDK::SetVideoPreviewWnd：MediaEngine::SDK()->StartLiveRender() begin ");
            engine->StartLiveRender(user.c_str(), window);
            AVRT_LOG_INFO("CStrelSDK::SetVideoPreviewWnd：MediaEngine::SDK()->StartLiveRender() end ");
        } else {
            // Turns a test number back into the engine's user id: endpoint 2 is m_vecTestUsers[1].
            // The range check keeps the index inside the list; any other number is used as its own
            // decimal text.
            if (m_bEnableEcho != 0 && m_bAutoTest != 0 && userId >= 1 && userId <= m_vecTestUsers.size()) {
                user = m_vecTestUsers[userId - 1];
            }
            m_strRenderUser = user;
            AVRT_LOG_INFO("CStrelSDK::SetVideoPreviewWnd：MediaEngine::SDK()->StopRender() begin ");
            // Rendering into an earlier window is ended before the new one starts, also when
            // nothing was being rendered.
            engine->StopRender(user.c_str());
            AVRT_LOG_INFO("CStrelSDK::SetVideoPreviewWnd：MediaEngine::SDK()->StopRender() end ");
            AVRT_LOG_INFO("CStrelSDK::SetVideoPreviewWnd：MediaEngine::SDK()->StartRender() begin ");
            engine->StartRender(user.c_str(), window);
            AVRT_LOG_INFO("CStrelSDK::SetVideoPreviewWnd：MediaEngine::SDK()->StartRender() end ");
        }
        OnSubscribeVideoStream(userId, GetVideoStreamID(userId), false);
        m_mapVideoRender[userId] = 1;
    } else {
        if (LiveRenderApplies()) {
            engine->StopLiveRender(user.c_str());
        } else {
            engine->StopRender(user.c_str());
        }
        OnSubscribeVideoStream(userId, GetVideoStreamID(userId), true);
        m_mapVideoRender[userId] = 0;
    }
    // The window that lost the picture is updated only after the engine has let go of it, and not
    // when the same window is used again.
    if (previous != 0 && previous != window) {
        OnUpdateVideoWindow(previous);
    }
    return com::S_OK;
}

// Reports the binding, not whether anything is being rendered. A member without a binding gives
// S_OK and a window of 0.
HRESULT CStrelSDK::GetVideoPreviewWnd(std::uint64_t userId, AVWindow* window)
{
    AVRT_LOG_INFO("Invoke Start[EndpointID:%llu]", static_cast<unsigned long long>(userId));
    if (window == nullptr) {
        return com::E_FAIL;
    }
    const auto found = m_mapPreviewWnd.find(userId);
    *window = found != m_mapPreviewWnd.end() ? found->second : 0;
    return com::S_OK;
}

// Goes straight to the engine with the stream's text id and leaves m_mapPreviewWnd as it is, so
// GetVideoPreviewWnd keeps reporting the window set through SetVideoPreviewWnd.
HRESULT CStrelSDK::ChangeRender(const char16_t* stream, AVWindow window)
{
    const CTextConvert user(stream);
    AVRT_LOG_INFO("Invoke Start[UserId:%s]", user.GetUtf8());
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    AVRT_LOG_INFO("CStrelSDK::ChangeRender：MediaEngine::SDK()->ChangeRender() begin ");
    const int result = engine->ChangeRender(user.GetUtf8(), static_cast<int>(window));
    AVRT_LOG_INFO("CStrelSDK::ChangeRender：MediaEngine::SDK()->ChangeRender() end ");
    return result == 0 ? com::S_OK : com::E_FAIL;
}

} // namespace avrt
