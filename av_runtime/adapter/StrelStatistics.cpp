// Network statistics and the operations one step away from the engine:
// round-trip figures, session messages, per-member audio subscription,
// encode resolution, screen sharing, trial bit rate, client information and
// the switches of the microphone path.

#include "adapter/StrelSDK.h"
#include "base/JsonHelper.h"
#include "base/LogBase.h"
#include "base/TextConvert.h"

#include <algorithm>

namespace avrt {

using namespace QZ::Media;

namespace {

enum class Kind
{
    Audio,
    Video
};

// The peer: with exactly two bound windows, the one that is not local.
std::uint64_t PeerOf(const std::map<std::uint64_t, AVWindow>& windows, std::uint64_t local)
{
    if (windows.size() != 2) {
        return 0;
    }
    for (const auto& entry : windows) {
        if (entry.first != local) {
            return entry.first;
        }
    }
    return 0;
}

// The peer's record of that kind with a figure 0 or more; null when none.
const MemberStatistics* PeerRecord(const EngineStatistics& figures, Kind kind, std::uint64_t peer, bool rtt)
{
    if (peer == 0) {
        return nullptr;
    }
    const std::string user = EndpointText(peer);
    for (const MemberStatistics& member : kind == Kind::Audio ? figures.audioMembers : figures.videoMembers) {
        if (member.userId == user && (rtt ? member.rtt : member.lossRate) >= 0) {
            return &member;
        }
    }
    return nullptr;
}

} // namespace

bool CStrelSDK::ReadStatistics(EngineStatistics* out)
{
    // Also read from the host's threads while an engine switch runs on worker 1.
    const EngineLease engine;
    return engine && engine->GetStatistics(out) >= 0;
}

HRESULT CStrelSDK::GetAudioRTT(std::int32_t* out)
{
    EngineStatistics figures;
    if (MediaEngine::SDK() == nullptr || out == nullptr) {
        return com::E_FAIL;
    }
    if (!ReadStatistics(&figures)) {
        if (m_bLiveRoom != 0 && m_bEnableEcho == 0) {
            *out = 0;
        }
        return com::E_FAIL;
    }
    if (figures.audioRtt < 0) {
        return com::E_FAIL;
    }
    *out = figures.audioRtt;
    return com::S_OK;
}

#define AVRT_PEER_READER(name, type, kind, rtt, field, scale)                                                \
    HRESULT CStrelSDK::name(type* out)                                                                       \
    {                                                                                                        \
        EngineStatistics figures;                                                                            \
        if (out == nullptr || !ReadStatistics(&figures)) {                                                   \
            return com::E_FAIL;                                                                              \
        }                                                                                                    \
        const MemberStatistics* member =                                                                     \
            PeerRecord(figures, kind, PeerOf(m_mapPreviewWnd, m_ullLocalUserID), rtt);                       \
        if (member == nullptr) {                                                                             \
            return com::E_FAIL;                                                                              \
        }                                                                                                    \
        *out = static_cast<type>(member->field) / scale;                                                     \
        return com::S_OK;                                                                                    \
    }

AVRT_PEER_READER(GetPeerAudioP2PRTT, std::int32_t, Kind::Audio, true, rtt, 1)
AVRT_PEER_READER(GetPeerAudioLossRate, double, Kind::Audio, false, lossRate, 100.0)
AVRT_PEER_READER(GetPeerVideoP2PRTT, std::int32_t, Kind::Video, true, rtt, 1)
AVRT_PEER_READER(GetPeerVideoLossRate, double, Kind::Video, false, lossRate, 100.0)
#undef AVRT_PEER_READER

#define AVRT_FIGURE_READER(name, type, field, preset, scale)                                                 \
    HRESULT CStrelSDK::name(type* out)                                                                       \
    {                                                                                                        \
        EngineStatistics figures;                                                                            \
        figures.field = preset;                                                                              \
        if (out == nullptr || !ReadStatistics(&figures) || figures.field < 0) {                              \
            return com::E_FAIL;                                                                              \
        }                                                                                                    \
        *out = static_cast<type>(figures.field) / scale;                                                     \
        return com::S_OK;                                                                                    \
    }

AVRT_FIGURE_READER(GetAudioLossUp, double, audioLossUp, -1, 100.0)
AVRT_FIGURE_READER(GetAudioLossDown, double, audioLossDown, -1, 100.0)
AVRT_FIGURE_READER(GetVideoRTT, std::int32_t, videoRtt, 0, 1)
AVRT_FIGURE_READER(GetVideoLossUp, double, videoLossUp, 0, 100.0)
AVRT_FIGURE_READER(GetVideoLossDown, double, videoLossDown, 0, 100.0)
#undef AVRT_FIGURE_READER

HRESULT CStrelSDK::GetRTTStatics(std::int32_t* audio, unsigned audioCount, std::int32_t* video,
                                 unsigned videoCount)
{
    const EngineLease engine;
    EngineStatistics figures;
    if (!engine || engine->GetStatistics(&figures) != 0) {
        return com::E_FAIL;
    }
    const auto fill = [](std::int32_t* out, unsigned count, std::int32_t rtt, std::int32_t down,
                         std::int32_t up) {
        if (out == nullptr) {
            return;
        }
        const std::int32_t values[3] = {rtt, down, up};
        for (unsigned i = 0; i < count && i < 3; ++i) {
            out[i] = values[i];
        }
    };
    fill(audio, audioCount, figures.audioRtt, figures.audioLossDown, figures.audioLossUp);
    fill(video, videoCount, figures.videoRtt, figures.videoLossDown, figures.videoLossUp);
    return com::S_OK;
}

HRESULT CStrelSDK::SendMsg(int type, BSTR first, BSTR second)
{
    // The texts are ours whatever happens next.
    BstrHolder text(first);
    BstrHolder extra(second);
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    const CTextConvert one(text.Get());
    const CTextConvert two(extra.Get());
    AVRT_LOG_INFO("Invoke Start[type:%d, %s, %s]", type, one.GetUtf8(), two.GetUtf8());
    std::string message = one.GetUtf8();
    if (two.GetUtf8()[0] != '\0') {
        message += std::string("\n") + two.GetUtf8();
    }
    return engine->SendSessionMessage(message.c_str(), type) == 0 ? com::S_OK : com::E_FAIL;
}

HRESULT CStrelSDK::SubscribeAudioStream(std::uint64_t userId, int subscribe)
{
    // The argument is the cancel flag: 1 stops the member's audio.
    const int cancel = subscribe;
    AVRT_LOG_INFO("Invoke Start[EndpointID:%llu, cancel:%d]", static_cast<unsigned long long>(userId),
                  cancel);
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    m_mapAudioSubscribe[userId] = cancel;
    return engine->SubscribeAudio(EndpointText(userId).c_str(), cancel == 0) == 0 ? com::S_OK : com::E_FAIL;
}

HRESULT CStrelSDK::ResetEncodeResolution(int width, int height)
{
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    return engine->SetEncodeResolution(width, height) == 0 ? com::S_OK : com::E_FAIL;
}

HRESULT CStrelSDK::StartScreenSharing(const int& first, const int& width, const int& height)
{
    AVRT_LOG_INFO("Invoke Start[first:%d, width:%d, height:%d]", first, width, height);
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    // The host's first value is its capture parameter: the engine takes it as the frame rate.
    if (engine->StartScreenShare(width, height, first) != 0) {
        AVRT_LOG_ERROR("the engine refused screen sharing %dx%d", width, height);
    }
    return com::S_OK;
}

HRESULT CStrelSDK::StopScreenSharing()
{
    AVRT_LOG_INFO("Invoke Start");
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    engine->StopScreenShare();
    return com::S_OK;
}

HRESULT CStrelSDK::SendScreenFrame(const std::uint8_t* data, int sizeBytes, int width, int height)
{
    // The caller's capture thread: an engine switch on worker 1 may free the engine meanwhile.
    const EngineLease engine;
    if (!engine) {
        return com::E_FAIL;
    }
    if (data == nullptr || width <= 0 || height <= 0 ||
        static_cast<std::int64_t>(width) * height * 4 > static_cast<std::int64_t>(sizeBytes)) {
        return com::S_OK; // the room checks the size; a short frame is never read past
    }
    engine->PushScreenFrame(data, width, height, width * 4);
    return com::S_OK;
}

HRESULT CStrelSDK::StopPlayAudioUrl()
{
    AVRT_LOG_INFO("Invoke Start");
    if (MediaEngine* engine = MediaEngine::SDK()) {
        engine->StopPlayFile();
    }
    return com::S_OK;
}

HRESULT CStrelSDK::SetTriaClassBitrate(int& cameraBitrate, int& cameraFrameRate, int& captureBitrate)
{
    static_cast<void>(cameraFrameRate);
    static_cast<void>(captureBitrate);
    // The class service's camera value (2 to 10) counts hundreds of kbit/s.
    if (const EngineLease engine; engine && cameraBitrate > 0) {
        engine->SetTrialBitrate(std::min(cameraBitrate, 100) * 100);
    }
    return com::S_OK;
}

std::string CStrelSDK::GetClientInfo(const std::string& key)
{
    std::string info;
    if (const EngineLease engine; !engine || engine->GetClientInfo(&info) != 0) {
        return std::string();
    }
    if (key.empty()) {
        return info;
    }
    // The engine gives the whole JSON object; a key asks for one member.
    Json::Value doc;
    std::string value;
    if (ParseJsonA(info.c_str(), doc) != 0 && doc.isObject() && doc.isMember(key)) {
        const Json::Value& member = doc[key];
        if (member.isString()) {
            return member.asString();
        }
        JsonToText(member, value);
        return value;
    }
    return std::string();
}

HRESULT CStrelSDK::SetQZPlayerStatus(int status)
{
    m_bQZPlayerActive.exchange(status != 0);
    return com::S_OK;
}

HRESULT CStrelSDK::SetEnableAiDeNoise(int enable)
{
    m_bAiDeNoise.exchange(enable != 0);
    return com::S_OK;
}

HRESULT CStrelSDK::SetEnableAiKrisp(int enable)
{
    m_bAiKrisp.exchange(enable != 0);
    return com::S_OK;
}

} // namespace avrt
