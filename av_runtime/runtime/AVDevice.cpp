#include "runtime/AVDevice.h"

#include "base/LogBase.h"
#include "runtime/AVRTFCall.h"
#include "runtime/AVRTFrameWork.h"
#include "runtime/SDKBase.h"

namespace avrt {

namespace {

HRESULT RunOnCallWorker(IAVRTFrameWork* framework, CSDKBase* adapter, FCall* call, const char* caller)
{
    if (adapter == nullptr || framework == nullptr || call == nullptr) {
        delete call;
        detail::LogStatement("[ERROR]", caller, __LINE__, "Invoke Return Fail");
        return com::E_FAIL;
    }
    long hr = com::E_FAIL;
    if (framework->SendCall(kCallWorker, call, &hr) == 0) {
        delete call;
        detail::LogStatement("[ERROR]", caller, __LINE__, "Invoke Return Fail");
        return com::E_FAIL;
    }
    if (hr < 0) {
        detail::LogStatement("[ERROR]", caller, __LINE__, "Invoke Return Fail");
        return com::E_FAIL;
    }
    return static_cast<HRESULT>(hr);
}

} // namespace

HRESULT CAudioDeviceLink::SendVolume(EAVDeviceType type, ULONG volume, const char* caller)
{
    FCall* call = m_adapter != nullptr ? BindCall(m_adapter, &CSDKBase::SetVolume, type, volume) : nullptr;
    return RunOnCallWorker(m_framework, m_adapter, call, caller);
}

HRESULT CAudioDeviceLink::SendMute(EAVDeviceType type, std::int32_t mute, std::int32_t closeDevice,
                                   const char* caller)
{
    FCall* call = m_adapter != nullptr ? BindCall(m_adapter, &CSDKBase::SetMute, type, static_cast<int>(mute),
                                                  static_cast<int>(closeDevice))
                                       : nullptr;
    return RunOnCallWorker(m_framework, m_adapter, call, caller);
}

HRESULT CAudioDeviceLink::SendEnhanceLevel(ULONG level, const char* caller)
{
    FCall* call = m_adapter != nullptr ? BindCall(m_adapter, &CSDKBase::SetEnhanceLevel, level) : nullptr;
    return RunOnCallWorker(m_framework, m_adapter, call, caller);
}

// ---------------------------------------------------------------- microphone

void CAVDeviceAudioMic::InitFromEngine(int index, const char16_t* engineDeviceId, const char16_t* name,
                                       int flag1, int flag2)
{
    Fill(kMicIdBase, index, engineDeviceId, name, flag1, flag2);
    if (flag2 != 0) {
        m_defaultMicId = m_id;
    }
}

HRESULT CAVDeviceAudioMic::SetVolume(ULONG volume)
{
    if (com::Failed(SendVolume(AVDeviceMic, volume, "CAVDeviceAudioMic::SetVolume"))) {
        return com::E_FAIL;
    }
    m_volume = volume;
    return com::S_OK;
}

HRESULT CAVDeviceAudioMic::SetMute(std::int32_t mute, std::int32_t closeDevice)
{
    if (com::Failed(SendMute(AVDeviceMic, mute, closeDevice, "CAVDeviceAudioMic::SetMute"))) {
        return com::E_FAIL;
    }
    m_mute = mute;
    return com::S_OK;
}

HRESULT CAVDeviceAudioMic::SetEnhanceLevel(ULONG level)
{
    const HRESULT hr = SendEnhanceLevel(level, "CAVDeviceAudioMic::SetEnhanceLevel");
    if (com::Failed(hr)) {
        return com::E_FAIL;
    }
    m_enhanceLevel = level;
    return hr;
}

// ---------------------------------------------------------------- speaker

void CAVDeviceAudioSpeaker::InitFromEngine(int index, const char16_t* engineDeviceId, const char16_t* name,
                                           int flag1, int flag2)
{
    Fill(kSpeakerIdBase, index, engineDeviceId, name, flag1, flag2);
    if (flag2 != 0) {
        m_defaultSpeakerId = m_id;
    }
}

HRESULT CAVDeviceAudioSpeaker::SetVolume(ULONG volume)
{
    if (com::Failed(SendVolume(AVDeviceSpeaker, volume, "CAVDeviceAudioSpeaker::SetVolume"))) {
        return com::E_FAIL;
    }
    m_volume = volume;
    return com::S_OK;
}

HRESULT CAVDeviceAudioSpeaker::SetMute(std::int32_t mute, std::int32_t closeDevice)
{
    if (com::Failed(SendMute(AVDeviceSpeaker, mute, closeDevice, "CAVDeviceAudioSpeaker::SetMute"))) {
        return com::E_FAIL;
    }
    m_mute = mute;
    return com::S_OK;
}

} // namespace avrt
