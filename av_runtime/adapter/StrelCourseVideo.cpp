// Course video: the engine plays a media file as a member of the session;
// the adapter keeps the playback state, follows the host's commands and the
// player's publications, and tells each change to the host.

#include "adapter/StrelSDK.h"
#include "base/LogBase.h"

namespace avrt {

using namespace QZ::Media;

namespace {

enum QZTVCause : std::uint32_t
{
    kCausePlay = 3,
    kCausePause = 4,
    kCauseResume = 5,
    kCauseStop = 6,
};

} // namespace

HRESULT CStrelSDK::QZTVPlay(std::string& video)
{
    const std::int32_t state = QZTVState();
    MediaEngine* engine = MediaEngine::SDK();
    if ((state == AVTVStateEntered || state == AVTVStateLeft) && engine != nullptr &&
        engine->StartCourseVideo(video.c_str(), 0) == 0) {
        // Playing begins when the player's stream is published.
        AVRT_LOG_INFO("CStrelSDK::QZTVPlay(%s) Ok", video.c_str());
        return com::S_OK;
    }
    AVRT_LOG_INFO("CStrelSDK::QZTVPlay(%s) Failed[CurState:%d]", video.c_str(), state);
    ChangeQZTVState_Notify(AVTVStateEnterFailed, kCausePlay);
    return com::E_FAIL;
}

HRESULT CStrelSDK::QZTVPause(std::string& video)
{
    const std::int32_t state = QZTVState();
    MediaEngine* engine = MediaEngine::SDK();
    if (state == AVTVStatePlaying && engine != nullptr && engine->PauseCourseVideo(1) == 0) {
        AVRT_LOG_INFO("CStrelSDK::QZTVPause(%s) Ok", video.c_str());
        ChangeQZTVState_Notify(AVTVStatePaused, kCausePause);
        return com::S_OK;
    }
    AVRT_LOG_INFO("CStrelSDK::QZTVPause(%s) Failed[CurState:%d]", video.c_str(), state);
    ChangeQZTVState_Notify(AVTVStateEnterFailed, kCausePause);
    return com::E_FAIL;
}

HRESULT CStrelSDK::QZTVResume(std::string& video)
{
    const std::int32_t state = QZTVState();
    MediaEngine* engine = MediaEngine::SDK();
    if (state == AVTVStatePaused && engine != nullptr && engine->PauseCourseVideo(0) == 0) {
        ChangeQZTVState_Notify(AVTVStatePlaying, kCauseResume);
        AVRT_LOG_INFO("CStrelSDK::QZTVResume(%s) OK", video.c_str());
        return com::S_OK;
    }
    AVRT_LOG_INFO("CStrelSDK::QZTVResume(%s)Failed[CurState:%d]", video.c_str(), state);
    ChangeQZTVState_Notify(AVTVStateEnterFailed, kCauseResume);
    return com::E_FAIL;
}

HRESULT CStrelSDK::QZTVStop(std::string& video)
{
    const std::int32_t state = QZTVState();
    if (state == AVTVStateEntered || state == AVTVStateLeft) {
        AVRT_LOG_INFO("CStrelSDK::QZTVStop(%s) WrongState[%d]", video.c_str(), state);
        return com::S_FALSE;
    }
    MediaEngine* engine = MediaEngine::SDK();
    const bool ok = engine != nullptr && engine->StopCourseVideo() == 0;
    AVRT_LOG_INFO("CStrelSDK::QZTVStop(%s) %s", video.c_str(), ok ? "Ok" : "Failed");
    if (!m_strQZTVStream.empty()) {
        QZTVSubscribeStream(m_strQZTVStream, 0);
        m_strQZTVStream.clear();
    }
    if (!ok) {
        ChangeQZTVState_Notify(AVTVStateEnterFailed, kCauseStop);
        return com::E_FAIL;
    }
    // Stopped is reported when the player's stream goes away.
    return com::S_OK;
}

HRESULT CStrelSDK::QZTVSubscribeStream(std::string stream, AVWindow window)
{
    MediaEngine* engine = MediaEngine::SDK();
    if (window == 0) {
        if (engine != nullptr) {
            engine->StopRender(stream.c_str());
        }
        m_strQZTVStream.clear();
        AVRT_LOG_INFO("CStrelSDK::QZTVSubscribeStream(%s) CancelSubscribe", stream.c_str());
        return com::S_OK;
    }
    if (stream == m_strQZTVStream) {
        AVRT_LOG_INFO("CStrelSDK::QZTVSubscribeStream(%s, %#X) Failed[CurrentStream:%s]", stream.c_str(),
                      static_cast<unsigned>(window), m_strQZTVStream.c_str());
        return com::S_OK;
    }
    const bool ok = engine != nullptr && engine->StartRender(stream.c_str(), window) == 0;
    m_strQZTVStream = ok ? stream : std::string();
    AVRT_LOG_INFO("CStrelSDK::QZTVSubscribeStream(%s, %#X) %s", stream.c_str(), static_cast<unsigned>(window),
                  ok ? "Ok" : "Failed");
    return ok ? com::S_OK : com::E_FAIL;
}

// Worker 1, from the publish-status dispatch.
int CStrelSDK::QZTVPublishStatusRelay(EngineMediaPublishStatusEvent* event)
{
    if (event == nullptr || m_pAVRTFramework == nullptr) {
        return 0;
    }
    const bool published = event->publishStatus == 0;
    if (event->publishStatus != 0 && event->publishStatus != 1) {
        return 0;
    }
    if (published && QZTVState() != AVTVStatePlaying) {
        ChangeQZTVState_Notify(AVTVStatePlaying, kCausePlay);
    } else if (!published && QZTVState() != AVTVStateLeft) {
        ChangeQZTVState_Notify(AVTVStateLeft, kCauseStop);
    }
    return OnQZTVStream(event->mediaType, event->userId, published);
}

void CStrelSDK::OnEngineQztvTimePlayed(EngineEvent* base)
{
    auto* event = dynamic_cast<EngineQztvTimePlayed*>(base);
    if (event == nullptr || m_pAVRTFramework == nullptr) {
        return;
    }
    OnQZTVTimePlayed(event->timePlayed);
}

} // namespace avrt
