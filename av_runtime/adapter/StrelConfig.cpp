// Recording, karaoke, the room's key/value configuration, the network
// monitor, the speed reports and the engine's version text.

#include "adapter/StrelSDK.h"
#include "ascii/AsciiCase.h"
#include "base/LogBase.h"
#include "base/TextConvert.h"

#include <algorithm>

namespace avrt {

using namespace QZ::Media;

namespace {

bool SameKeyIgnoringCase(const std::string& key, const char* name)
{
    return std::equal(key.begin(), key.end(), name, name + std::char_traits<char>::length(name),
                      [](char a, char b) { return ascii::Lower(a) == b; });
}

// Copies text and its end into buffer; false (nothing written past it) when
// capacity characters cannot hold both.
bool CopyFitting(const std::u16string& text, char16_t* buffer, std::size_t capacity)
{
    if (buffer == nullptr || capacity == 0 || text.size() + 1 > capacity) {
        return false;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return true;
}

} // namespace

HRESULT CStrelSDK::StartRecord(EAVRoomRecordMode mode, const char16_t* path)
{
    const CTextConvert value(path);
    AVRT_LOG_INFO("Invoke Start[RecordMode:%d, Value:%s]", static_cast<int>(mode), value.GetUtf8());
    if (path == nullptr || mode != 0) {
        return com::E_FAIL;
    }
    if (MediaEngine* engine = MediaEngine::SDK()) {
        if (engine->StartRecording(value.GetUtf8()) != 0) {
            return com::E_FAIL;
        }
    }
    m_bRecording = 1;
    return com::S_OK;
}

HRESULT CStrelSDK::StopRecord()
{
    AVRT_LOG_INFO("Invoke Start");
    MediaEngine* engine = MediaEngine::SDK();
    if (m_bRecording == 0 || engine == nullptr) {
        return com::S_OK;
    }
    m_bRecording = 0;
    engine->StopRecording();
    return com::S_OK;
}

HRESULT CStrelSDK::KaraokeSetup(int value, const char16_t* source)
{
    static_cast<void>(value);
    const CTextConvert text(source);
    AVRT_LOG_INFO("Invoke Start[source:%s]", text.GetUtf8());
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr || source == nullptr || engine->PlaySoundSource(text.GetUtf8(), 0) != 0) {
        return com::E_FAIL;
    }
    m_bKaraokePlaying = 1;
    return com::S_OK;
}

HRESULT CStrelSDK::KaraokeReset()
{
    AVRT_LOG_INFO("Invoke Start");
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    // A playback of KaraokeSetup stops too, not only the wizard's.
    if (m_nSpeakerWizard != 0 || m_bKaraokePlaying != 0) {
        m_nSpeakerWizard = 0;
        m_bKaraokePlaying = 0;
        engine->StopSoundSource();
    }
    return com::S_OK;
}

HRESULT CStrelSDK::SetConfig(const char16_t* key, const char16_t* value)
{
    if (key == nullptr || value == nullptr) {
        return com::E_FAIL;
    }
    const std::string name = CTextConvert(key).GetUtf8();
    const std::string text = CTextConvert(value).GetUtf8();
    // The member's sign-in token goes to the engine, never into the log.
    const bool secret = SameKeyIgnoringCase(name, "token");
    AVRT_LOG_INFO("Invoke Start[Key:%s, Value:%s]", name.c_str(), secret ? "(hidden)" : text.c_str());
    if (SameKeyIgnoringCase(name, "testroom")) {
        m_bEnableEcho = 1;
        return com::S_OK;
    }
    if (SameKeyIgnoringCase(name, "autotest")) {
        m_bAutoTest = text == "1" ? 1 : 0;
        return com::S_OK;
    }
    if (SameKeyIgnoringCase(name, "live")) {
        const std::int32_t type = StoredEngineType();
        if (type == 8 || type == 12) {
            m_bLiveRoom = 1;
        }
    }
    for (auto& pair : m_vecConfig) {
        if (pair.first == name) {
            pair.second = text;
            return com::S_OK;
        }
    }
    m_vecConfig.emplace_back(name, text);
    return com::S_OK;
}

HRESULT CStrelSDK::GetValue(const char16_t* key, char16_t* buffer, ULONG capacity)
{
    if (key == nullptr || buffer == nullptr) {
        return com::E_FAIL;
    }
    const std::string name = CTextConvert(key).GetUtf8();
    for (const auto& pair : m_vecConfig) {
        if (pair.first == name) {
            return CopyFitting(CTextConvert(pair.second.c_str()).GetWide(), buffer, capacity) ? com::S_OK
                                                                                              : com::E_FAIL;
        }
    }
    return com::E_FAIL;
}

HRESULT CStrelSDK::GetVersion(char16_t* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0) {
        return com::E_FAIL;
    }
    const std::u16string text = CTextConvert(MediaEngine::GetVersion()).GetWide();
    return CopyFitting(text, buffer, static_cast<std::size_t>(capacity)) ? com::S_OK : com::E_FAIL;
}

HRESULT CStrelSDK::StartNetworkMonitor(ULONG items, ULONG elapseMs)
{
    AVRT_LOG_INFO("Invoke Start[MonitorItems:%d, Elapse:%d]", static_cast<int>(items),
                  static_cast<int>(elapseMs));
    if (elapseMs < kMinTimerPeriodMs) {
        // A report per tick of a zero period would flood the event worker.
        AVRT_LOG_ERROR("network monitor period %u ms raised to %u ms", static_cast<unsigned>(elapseMs),
                       static_cast<unsigned>(kMinTimerPeriodMs));
        elapseMs = kMinTimerPeriodMs;
    }
    SetNetworkMonitor(items, elapseMs);
    SetTimer(kTimerNetworkMonitor, elapseMs);
    return com::S_OK;
}

HRESULT CStrelSDK::StopNetworkMonitor()
{
    AVRT_LOG_INFO("Invoke Start");
    KillTimer(kTimerNetworkMonitor);
    return com::S_OK;
}

void CStrelSDK::OnEngineSpeedMonitorEvent(EngineEvent* base)
{
    auto* event = dynamic_cast<EngineSpeedMonitorEvent*>(base);
    if (event == nullptr) {
        return;
    }
    AVSpeedMonitorSample sample;
    for (int i = 0; i < 13; ++i) {
        sample.values[i] = event->values[i];
    }
    if (m_bLiveRoom != 0 && m_bEnableEcho == 0) {
        for (int i = 0; i < 13; ++i) {
            sample.values[i] = i >= 4 && i <= 6 ? 2 : 0;
        }
    }
    OnSpeedMonitor(sample);
}

} // namespace avrt
