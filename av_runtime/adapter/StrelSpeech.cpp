// Speech grading in the adapter: the microphone around a grading, the
// grading object's texts to the host, and playback of recordings and files
// through the media engine.

#include "adapter/StrelSDK.h"
#include "base/JsonHelper.h"
#include "base/LogBase.h"
#include "base/TextConvert.h"

#include <cstdio>

namespace avrt {

using namespace QZ::Media;

namespace {

std::string FailureText(int code, const char* message)
{
    char text[200] = {};
    std::snprintf(text, sizeof text, "{\"code\":\"%d\",\"cbtype\":\"statechanged\",\"message\":\"%s\"}", code,
                  message);
    return text;
}

} // namespace

HRESULT CStrelSDK::BeginSpeechGrading(const char16_t* content)
{
    const std::string text = CTextConvert(content).GetUtf8();
    AVRT_LOG_INFO("Invoke Start[content:%s]", text.c_str());
    int outcome = 0;
    MediaEngine* engine = MediaEngine::SDK();
    if (m_bMicOpened == 0) {
        AVRT_LOG_INFO("StartMic");
        if (engine == nullptr) {
            outcome = -1;
        } else {
            if (m_bMicMuted != 0) {
                engine->SetMicMute(false);
            }
            outcome = engine->StartMic();
        }
    }
    if (outcome != 0) {
        std::string failure;
        if (m_pSpeechGrading) {
            const SpeechGradingInfo info = ParseGradingRequest(text, m_ullLocalUserID, 0, 0);
            failure =
                MakeStatusJson(11, "BeginSpeechGradingFailed", "statechanged", info.wavfile, info.otherInfor);
        } else {
            failure = FailureText(11, "BeginSpeechGradingFailed");
        }
        NotifySpeechGradingResult(11, failure);
        return com::E_FAIL;
    }
    if (m_pSpeechGrading) {
        m_pSpeechGrading->Begin(
            content != nullptr ? std::u16string(content) : std::u16string(),
            [this](int code, const char* result) { OnSpeechGradingResult(code, result); });
    }
    m_bSpeechGrading = true;
    return com::S_OK;
}

HRESULT CStrelSDK::EndSpeechGrading(const char16_t* content)
{
    const std::string text = CTextConvert(content).GetUtf8();
    AVRT_LOG_INFO("Invoke Start[content:%s]", text.c_str());
    int outcome = 0;
    MediaEngine* engine = MediaEngine::SDK();
    if (m_bMicOpened == 0) {
        AVRT_LOG_INFO("StopMic");
        if (engine == nullptr) {
            outcome = -1;
        } else {
            engine->SetMicMute(m_bMicMuted != 0);
            outcome = engine->StopMic();
        }
    }
    if (outcome != 0) {
        const std::string failure =
            m_pSpeechGrading ? m_pSpeechGrading->StatusText(12, "EndSpeechGradingFailed", "statechanged")
                             : FailureText(12, "EndSpeechGradingFailed");
        NotifySpeechGradingResult(12, failure);
        return com::E_FAIL;
    }
    m_bSpeechGrading = false;
    if (m_pSpeechGrading) {
        m_pSpeechGrading->End(content != nullptr ? std::u16string(content) : std::u16string());
    }
    return com::S_OK;
}

// The speech engine's thread: the microphone belongs to worker 1, so its
// stop is posted there rather than made here.
void CStrelSDK::OnSpeechGradingResult(int code, const char* text)
{
    const std::string result = text != nullptr ? text : "";
    AVRT_LOG_INFO("OnSpeechGradingResult:[%s]", result.c_str());
    Json::Value doc;
    std::string cbtype;
    if (ParseJsonA(result.c_str(), doc) != 0 && GetJsonText(doc, "cbtype", cbtype) != 0 &&
        cbtype == "speechresult" && m_bSpeechGrading.exchange(false)) {
        if (FCall* call = BindCall(this, &CStrelSDK::StopMicAfterGrading)) {
            IAVRTFrameWork* framework = m_pAVRTFramework.load();
            if (framework == nullptr || framework->PostCall(kCallWorker, call) == 0) {
                delete call;
            }
        }
    }
    NotifySpeechGradingResult(code, result);
}

HRESULT CStrelSDK::StopMicAfterGrading()
{
    if (m_bMicOpened != 0) {
        return com::S_FALSE;
    }
    AVRT_LOG_INFO("StopMic");
    if (MediaEngine* engine = MediaEngine::SDK()) {
        engine->SetMicMute(m_bMicMuted != 0);
        engine->StopMic();
    }
    return com::S_OK;
}

HRESULT CStrelSDK::StarPlayAudioFile(const char16_t* request)
{
    if (!m_pSpeechGrading) {
        return com::S_OK;
    }
    m_pSpeechGrading->ParsePlayRequest(CTextConvert(request).GetUtf8());
    const PlayAudioInfo info = m_pSpeechGrading->PlayInfo();
    if (info.playmode == 0) {
        NotifyPlayAudioFileResult(
            0, MakeStatusJson(10, "play mode is 0", "start", info.wavfile, info.otherInfor));
        return com::S_OK;
    }
    const std::string name = CTextConvert(info.wavfile.c_str()).GetUtf8();
    if (!IsPlainFileName(name)) {
        // Only recordings of the record folder play: a path would reach any file.
        AVRT_LOG_ERROR("refused recording name [%s]", name.c_str());
        NotifyPlayAudioFileResult(
            10, MakeStatusJson(10, "StartPlayAudioFailed", "start", info.wavfile, info.otherInfor));
        return com::S_OK;
    }
    const std::string path = SpeechRecordFolder() + name;
    MediaEngine* engine = MediaEngine::SDK();
    if (engine != nullptr) {
        engine->StopPlayFile();
    }
    const int option = info.playmode == 2 ? 4 : info.playmode == 3 ? 5 : 1;
    AVRT_LOG_INFO("%s[%d] [option: %d] [wavfile: %s]", "CStrelSDK::StarPlayAudioFile", __LINE__, option,
                  path.c_str());
    const int result =
        engine != nullptr ? engine->PlayFile(path.c_str(), static_cast<std::uint64_t>(option)) : -1;
    if (result < 0) {
        NotifyPlayAudioFileResult(
            10, MakeStatusJson(10, "StartPlayAudioFailed", "start", info.wavfile, info.otherInfor));
    } else {
        NotifyPlayAudioFileResult(
            0, MakeStatusJson(0, "StartPlayAudioSuccess", "start", info.wavfile, info.otherInfor));
    }
    return com::S_OK;
}

HRESULT CStrelSDK::StopPlayAudioFile()
{
    if (!m_pSpeechGrading) {
        return com::S_OK;
    }
    if (MediaEngine* engine = MediaEngine::SDK()) {
        engine->StopPlayFile();
    }
    const PlayAudioInfo info = m_pSpeechGrading->PlayInfo();
    NotifyPlayAudioFileResult(
        0, MakeStatusJson(0, "StopPlayAudioSuccess", "stop", info.wavfile, info.otherInfor));
    return com::S_OK;
}

HRESULT CStrelSDK::StarPlayAudioUrl(const char16_t* path)
{
    const std::string text = path != nullptr ? CTextConvert(path).GetUtf8() : std::string();
    AVRT_LOG_INFO("Invoke Start[path:[%s]]", text.c_str());
    if (!IsPlayableAudioUrl(text)) {
        AVRT_LOG_ERROR("refused address: only http, https and file addresses play");
        return com::E_FAIL;
    }
    // The engine probes the address on its own thread: nothing here waits for the network.
    MediaEngine* engine = MediaEngine::SDK();
    return engine != nullptr && engine->PlayFile(text.c_str(), 1) == 0 ? com::S_OK : com::E_FAIL;
}

void CStrelSDK::OnEnginePlayfileEndEvent(EngineEvent* base)
{
    auto* event = dynamic_cast<EnginePlayfileEndEvent*>(base);
    if (event == nullptr) {
        return;
    }
    AVRT_LOG_INFO("%s[%d] [code: %d]", "CStrelSDK::OnEnginePlayfileEndEvent", __LINE__, event->code);
    if (m_pSpeechGrading) {
        const PlayAudioInfo info = m_pSpeechGrading->PlayInfo();
        NotifyPlayAudioFileResult(event->code, MakeStatusJson(event->code, event->Description().c_str(),
                                                              "stop", info.wavfile, info.otherInfor));
    } else {
        NotifyPlayAudioFileResult(event->code, event->path);
    }
}

} // namespace avrt
