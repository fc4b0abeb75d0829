// Live rooms and the automatic engine switch: the engine's live address
// announcements and live stream states, the stop and the restart five
// seconds later, the switch thresholds given to the engine at login, and
// the counting of the engine's switch reports before the host is told.

#include "adapter/StrelSDK.h"
#include "ascii/AsciiCase.h"
#include "base/AppFolders.h"
#include "base/IniFile.h"
#include "base/JsonHelper.h"
#include "base/LogBase.h"

#include <algorithm>
#include <cstdlib>

namespace avrt {

using namespace QZ::Media;

namespace {

constexpr std::uint32_t kLiveRestartMs = 5000;
constexpr std::uint16_t kSwitchReportPort = 9999;

bool EqualsIgnoringCase(const std::string& text, const char* word)
{
    return ascii::EqualsIgnoringCase(text, word);
}

std::string MemberText(const Json::Value& doc, const char* key)
{
    const Json::Value& value = doc[key];
    return value.isString() ? value.asString() : std::string();
}

int IniInt(const std::string& path, const std::string& key, int fallback)
{
    const std::string text = ReadIni(path, key, "");
    if (text.empty()) {
        return fallback;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end != nullptr && *end == '\0' ? static_cast<int>(value) : fallback;
}

} // namespace

// ---------------------------------------------------------------- live streams

void CStrelSDK::OnEngineLiveUrlUpdateEvent(EngineEvent* base)
{
    auto* event = dynamic_cast<EngineLiveUrlUpdateEvent*>(base);
    if (event == nullptr || MediaEngine::SDK() == nullptr) {
        return;
    }
    AVRT_LOG_INFO("Invoke Start[url:%s]", event->text.c_str());
    Json::Value doc;
    if (ParseJsonA(event->text.c_str(), doc) == 0 || !doc.isObject()) {
        AVRT_LOG_ERROR("not a JSON object: ignored");
        return;
    }
    if (!EqualsIgnoringCase(MemberText(doc, "version"), "1")) {
        AVRT_LOG_ERROR("version [%s] not handled", MemberText(doc, "version").c_str());
        return;
    }
    const std::string user = MemberText(doc, "user_id");
    const std::string roomText = MemberText(doc, "room_id");
    const std::string action = MemberText(doc, "action");
    const std::string url = MemberText(doc, "url");
    const std::uint64_t endpoint = ParseEndpoint(user);
    const std::uint64_t room = std::strtoull(roomText.c_str(), nullptr, 10);
    if (room != m_ullRoomID) {
        AVRT_LOG_ERROR("room %s is not this room: ignored", roomText.c_str());
        return;
    }
    MediaEngine* engine = MediaEngine::SDK();
    const auto window = m_mapPreviewWnd.find(endpoint);
    if (EqualsIgnoringCase(action, "start")) {
        m_vecVideoPublishers.push_back({endpoint, true});
        m_strRenderUser = user;
        engine->StartLive(user.c_str(), url.c_str());
        m_mapLiveUrl[endpoint] = url;
        if (window != m_mapPreviewWnd.end()) {
            engine->StartLiveRender(user.c_str(), window->second);
        }
        return;
    }
    m_vecVideoPublishers.erase(std::remove_if(m_vecVideoPublishers.begin(), m_vecVideoPublishers.end(),
                                              [&](const Publisher& p) { return p.endpointId == endpoint; }),
                               m_vecVideoPublishers.end());
    m_mapLiveUrl.erase(endpoint);
    StopLiveRenderAndStopLive(user);
    if (window != m_mapPreviewWnd.end()) {
        OnUpdateVideoWindow(window->second);
    }
    // The broadcast's video is over for this viewer, as a withdrawn
    // publication is in a realtime session.
    if (endpoint != 0 && endpoint != m_ullLocalUserID) {
        OnDelVideoStream(endpoint, GetVideoStreamID(endpoint), DelAVStreamReasonDefault);
    }
}

void CStrelSDK::OnEngineLiveEvent(EngineEvent* base)
{
    auto* event = dynamic_cast<EngineLiveEvent*>(base);
    if (event == nullptr || MediaEngine::SDK() == nullptr) {
        return;
    }
    const std::uint64_t endpoint = ParseEndpoint(event->userId);
    AVRT_LOG_INFO("Invoke Start[UID:%llu, Event:%d]", static_cast<unsigned long long>(endpoint),
                  event->value);
    if ((event->value == 0 || event->value == 7) && endpoint != m_ullLocalUserID) {
        // A live viewer's first picture is the broadcaster's video stream
        // starting, as a first picture is in a realtime session: the room
        // shows a remote tile's frames only once its stream has started.
        if (event->value == 0 && endpoint != 0) {
            OnAddVideoStream(endpoint, GetVideoStreamID(endpoint));
        }
        const auto window = m_mapPreviewWnd.find(endpoint);
        if (window != m_mapPreviewWnd.end()) {
            OnUpdateVideoWindow(window->second);
        }
        return;
    }
    if (event->value == 2 && m_bLiveRestartPending == 0) {
        m_bLiveRestartPending = 1;
        StopLiveByErr(endpoint);
        SetTimer(kTimerLiveRestart, kLiveRestartMs);
    }
}

void CStrelSDK::StopLiveByErr(std::uint64_t endpoint)
{
    AVRT_LOG_INFO("Invoke Start");
    for (Publisher& entry : m_vecVideoPublishers) {
        if (!LiveRenderApplies() || entry.endpointId != endpoint) {
            continue;
        }
        const std::string text = EndpointText(endpoint);
        const AVWindow window = m_mapPreviewWnd[endpoint];
        StopLiveRenderAndStopLive(text);
        OnSubscribeVideoStream(endpoint, GetVideoStreamID(endpoint), false);
        m_mapVideoRender[endpoint] = 0;
        entry.active = false;
        OnUpdateVideoWindow(window);
    }
}

void CStrelSDK::StartLiveByErr()
{
    AVRT_LOG_INFO("Invoke Start");
    MediaEngine* engine = MediaEngine::SDK();
    for (Publisher& entry : m_vecVideoPublishers) {
        if (engine == nullptr || !LiveRenderApplies() || entry.active) {
            continue;
        }
        const std::uint64_t endpoint = entry.endpointId;
        const std::string text = EndpointText(endpoint);
        const AVWindow window = m_mapPreviewWnd[endpoint];
        const std::string url = m_mapLiveUrl[endpoint];
        if (url.empty()) {
            continue;
        }
        m_strRenderUser = text;
        engine->StartLive(text.c_str(), url.c_str());
        engine->StartLiveRender(text.c_str(), window);
        OnSubscribeVideoStream(endpoint, GetVideoStreamID(endpoint), true);
        m_mapVideoRender[endpoint] = 1;
        entry.active = true;
        OnUpdateVideoWindow(window);
    }
}

// ---------------------------------------------------------------- automatic switch

void CStrelSDK::ReadSwitchSettings()
{
    const std::string ini = AppFolders::SettingsIniPath();
    MediaEngine* engine = MediaEngine::SDK();
    if (IniInt(ini, "SdkAutoSwitchThreshold/enable", 0) != 0 && engine != nullptr) {
        static const std::pair<const char*, int> kThresholds[] = {
            {"CallbackTime", 30},
            {"AudioLevelThreshold", 50},
            {"ChoppyJudgementStandard", 500},
            {"AudioLossrateThreshold", 30},
            {"AudioRttThreshold", 300},
            {"AudioSendPacketThreshold", 50},
            {"VideoRttThreshold", 300},
            {"VideoCfrThreshold", 4},
            {"VideoLossrateThreshold", 20},
            {"AudioExpandThreshold", 10000},
            {"VideoChoppyThreshold", 10000},
        };
        std::int32_t values[11] = {};
        for (int i = 0; i < 11; ++i) {
            values[i] = IniInt(ini, std::string("SdkAutoSwitchThreshold/") + kThresholds[i].first,
                               kThresholds[i].second);
        }
        engine->SetAutoSwitchThresholds(values, 11);
        if (!WriteIni(ini, "SdkAutoSwitchThreshold/enable", "0")) {
            AVRT_LOG_ERROR("cannot write %s", ini.c_str());
        }
    }
    m_nMaxSdkErrorTimes = IniInt(ini, "AutoSwitchSDK/MaxSDKErrorCodeTimes", 0);
}

void CStrelSDK::CreateTestReceiver()
{
    const std::string testMode = AppFolders::TestModeIniPath();
    if (IniInt(testMode, "TestMode/TestSDKErrorEvent", 0) == 0 || m_pEventReceiver) {
        return;
    }
    int port = IniInt(testMode, "TestMode/TestSDKErrorEventPort", kSwitchReportPort);
    if (port <= 0 || port > 65535) {
        port = kSwitchReportPort;
    }
    m_pEventReceiver = std::make_unique<EngineEventUdpReceiver>(
        [this](std::int32_t type, std::int32_t code) { InjectSdkSwitchEvent(type, code); },
        static_cast<std::uint16_t>(port));
}

// The receiver's thread: the counting belongs to worker 1, where the
// message target hands the event over like any engine event.
void CStrelSDK::InjectSdkSwitchEvent(std::int32_t errorType, std::int32_t errorCode)
{
    auto* event = new EngineSdkSwitchEvent;
    event->errorType = errorType;
    event->errorCode = errorCode;
    OnEvent(event);
}

void CStrelSDK::OnEngineSdkSwitchEvent(EngineEvent* base)
{
    auto* event = dynamic_cast<EngineSdkSwitchEvent*>(base);
    if (event == nullptr || m_nMaxSdkErrorTimes == 0) {
        return;
    }
    const std::int32_t type = event->errorType;
    const std::int32_t code = event->errorCode;
    const std::int32_t count = m_mapSdkErrorTimes[code] + 1;
    if (count < m_nMaxSdkErrorTimes) {
        m_mapSdkErrorTimes[code] = count;
        AVRT_LOG_INFO("CStrelSDK::OnEngineSdkSwitchEvent(%d,%d), ignore, maxtimes=%d, curtimes=%d", type,
                      code, m_nMaxSdkErrorTimes, count);
        return;
    }
    m_mapSdkErrorTimes[code] = 0;
    AVRT_LOG_INFO("CStrelSDK::OnEngineSdkSwitchEvent(%d,%d), not ignore, maxtimes=%d, curtimes=%d", type,
                  code, m_nMaxSdkErrorTimes, count);
    OnSdkErrorCode(static_cast<std::uint32_t>(type), static_cast<std::uint32_t>(code));
}

} // namespace avrt
