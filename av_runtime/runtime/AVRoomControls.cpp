// The room's video, audio, karaoke and device-test controls and the private
// start, stop and publish steps behind them.
#include "runtime/AVRoomForward.h"

namespace avrt {

namespace {

// Larger engine indexes are not a camera the engine can restore.
constexpr std::uint64_t kMaxRestoreIndex = 1000;

} // namespace

// Returns false and leaves *id untouched while the room has no local endpoint, so callers must
// check the result before using the id. The pointer itself must not be null.
bool CAVRoomObject::LocalUserId(std::uint64_t* id) const
{
    if (!m_endpoint) {
        return false;
    }
    *id = m_endpoint->GetUserID();
    return true;
}

// Shared by SubscribeVideo and SubscribeAudio, which pass the engine method as a member pointer
// and tell whether their device is selected. Without a device it fails before anything is sent to
// the engine.
HRESULT CAVRoomObject::SubscribeOwnStream(const char* caller, bool deviceSelected,
                                          HRESULT (CSDKBase::*subscribe)(int), std::int32_t enable)
{
    if (!deviceSelected) {
        return com::E_FAIL;
    }
    return Send(caller, subscribe, static_cast<int>(enable));
}

// ---------------------------------------------------------------- IAVRoomVideoCtrl

HRESULT CAVRoomObject::SetVideoCaptureDevice(std::uint64_t cameraId)
{
    AVRT_LOG_INFO("Invoke Start");
    // Only records the selection; the engine hears of it when StartVideoPrivate next sends the
    // camera's index. An unknown id fails and leaves the previous camera selected.
    com::ComPtr<IAVDeviceVideoCamera> camera = FindDevice<IAVDeviceVideoCamera>(AVDeviceCamera, cameraId);
    if (!camera) {
        return com::E_FAIL;
    }
    m_camera = camera;
    return com::S_OK;
}

HRESULT CAVRoomObject::GetVideoCaptureDevice(IAVDevice** out)
{
    AVRT_LOG_INFO("Invoke Start");
    if (out == nullptr) {
        return com::E_INVALIDARG;
    }
    if (!m_camera) {
        return com::E_FAIL;
    }
    // QueryInterface adds a reference, which the caller has to release.
    return m_camera->QueryInterface(IAVDevice::kIid, reinterpret_cast<void**>(out));
}

HRESULT CAVRoomObject::SetVideoPreviewWnd(std::uint64_t userId, AVWindow window)
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::SetVideoPreviewWnd, userId, window);
}

AVWindow CAVRoomObject::GetVideoPreviewWnd(std::uint64_t userId)
{
    AVRT_LOG_INFO("Invoke Start");
    // The engine writes into this local variable, so the call has to be sent and finished before
    // the method returns. Posting it would leave the engine with a pointer into a dead stack
    // frame. A failure reads as window 0.
    AVWindow window = 0;
    if (com::Failed(Send(__PRETTY_FUNCTION__, &CSDKBase::GetVideoPreviewWnd, userId, &window))) {
        return 0;
    }
    return window;
}

HRESULT CAVRoomObject::StartVideo()
{
    AVRT_LOG_INFO("Invoke Start");
    // Records the wish in every room mode but acts on it only in class mode. The answer is S_OK
    // either way, so a caller does not learn from it whether the engine started.
    m_videoPreview = 1;
    if (m_roomMode == AVRoomModeClass) {
        StartVideoPrivate();
    }
    return com::S_OK;
}

HRESULT CAVRoomObject::StopVideo()
{
    AVRT_LOG_INFO("Invoke Start");
    // Leaves m_videoPublish as it is, unlike StopAudio, which clears its publish flag as well.
    m_videoPreview = 0;
    if (m_roomMode == AVRoomModeClass) {
        StopVideoPrivate();
    }
    return com::S_OK;
}

HRESULT CAVRoomObject::PublishVideo(std::int32_t publish)
{
    AVRT_LOG_INFO("Invoke Start");
    // The value is stored as given, not reduced to 0 or 1. In class mode it also decides how the
    // engine is told: non-zero is sent, zero is posted.
    m_videoPublish = publish;
    if (m_roomMode == AVRoomModeClass) {
        PublishVideoPrivate(publish);
    }
    return com::S_OK;
}

HRESULT CAVRoomObject::SubscribeVideo(std::int32_t enable)
{
    AVRT_LOG_INFO("Invoke Start");
    // Needs a camera chosen through SetVideoCaptureDevice; otherwise it answers E_FAIL and the
    // engine is not called.
    return SubscribeOwnStream(__PRETTY_FUNCTION__, static_cast<bool>(m_camera), &CSDKBase::SubscribeVideo,
                              enable);
}

HRESULT CAVRoomObject::SetVideoFeature(EAVRoomVideoFeature feature, std::intptr_t value)
{
    AVRT_LOG_INFO("Invoke Start");
    return SetFeature(__PRETTY_FUNCTION__, &CSDKBase::SetVideoFeature, feature, value);
}

HRESULT CAVRoomObject::GetVideoFeature(EAVRoomVideoFeature feature, std::intptr_t* value)
{
    AVRT_LOG_INFO("Invoke Start");
    return GetFeature(__PRETTY_FUNCTION__, &CSDKBase::GetVideoFeature, feature, value);
}

HRESULT CAVRoomObject::EnableMirrorMode(bool enable)
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::EnableMirrorMode, enable);
}

HRESULT CAVRoomObject::OnCameraHorMirror(const std::uint64_t& userId, const bool& mirror)
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::OnCameraHorMirror, userId, mirror);
}

HRESULT CAVRoomObject::OnCameraVerMirror(const std::uint64_t& userId, const bool& mirror)
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::OnCameraVerMirror, userId, mirror);
}

HRESULT CAVRoomObject::ChangeCameraDevice(std::uint64_t cameraId)
{
    AVRT_LOG_INFO("Invoke Start");
    std::uint64_t index = 0;
    // Device ids are a base per device type plus the engine's index, so kCameraIdBase + 2 stands
    // for engine camera 2. This switches the engine alone: m_camera is not changed, and a later
    // StartVideoPrivate still sends the camera recorded there.
    if (!EngineIndex(cameraId, kCameraIdBase, &index)) {
        AVRT_LOG_ERROR("index error");
        return com::E_FAIL;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::ChangeCameraDevice, index);
}

HRESULT CAVRoomObject::OnRefreshLocalCameraList()
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::OnRefreshLocalCameraList);
}

HRESULT CAVRoomObject::OnRestoreLocalVideo(std::uint64_t cameraId)
{
    AVRT_LOG_INFO("Invoke Start");
    // The subtraction is unsigned. An id of base + 3 gives 3, base + 1000 still passes, and base +
    // 1001 becomes 0. An id of base - 1 wraps to the largest 64-bit value and so also becomes 0.
    // Where ChangeCameraDevice refuses a bad id, this method falls back to index 0.
    std::uint64_t index = cameraId - kCameraIdBase;
    if (index > kMaxRestoreIndex) {
        // Also ids below the base, whose subtraction wrapped: the first camera.
        AVRT_LOG_INFO("Invoke Return[%s]", "index error");
        index = 0;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::OnRestoreLocalVideo, index);
}

// ---------------------------------------------------------------- IAVRoomVideoCtrlEx

HRESULT CAVRoomObject::SetVideoStreamPreviewWnd(std::uint64_t userId, std::uint64_t, AVWindow window)
{
    // The unnamed second argument is ignored. The window is bound by user id alone, so a second
    // call for the same user sends the same engine request as SetVideoPreviewWnd.
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::SetVideoPreviewWnd, userId, window);
}

HRESULT CAVRoomObject::SubscribeVideoStream(std::uint64_t userId, std::int32_t subscribe)
{
    if (subscribe != 0) {
        // The window bound just before carries the subscription.
        return com::S_OK;
    }
    // Unsubscribing unbinds the user's window, so nothing renders any more.
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::SetVideoPreviewWnd, userId, AVWindow{0});
}

// ---------------------------------------------------------------- IAVRoomKaraokeCtrl

HRESULT CAVRoomObject::KaraokeSetup(std::int32_t value, const char16_t* source)
{
    AVRT_LOG_INFO("Invoke Start");
    // A missing source is refused here, before the engine is called.
    if (source == nullptr) {
        return com::E_FAIL;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::KaraokeSetup, static_cast<int>(value), source);
}

HRESULT CAVRoomObject::KaraokeReset()
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::KaraokeReset);
}

// ---------------------------------------------------------------- IAVRoomAudioCtrl

HRESULT CAVRoomObject::SetAudioDevice(EAVDeviceType type, std::uint64_t deviceId)
{
    AVRT_LOG_INFO("Invoke Start");
    // Like the camera setter, this only records the choice, and an id that is not found keeps the
    // earlier device. StartAudioPrivate later turns both selections into engine indexes. Types
    // other than microphone and speaker fail.
    if (type == AVDeviceMic) {
        com::ComPtr<IAVDeviceAudioMic> mic = FindDevice<IAVDeviceAudioMic>(AVDeviceMic, deviceId);
        if (!mic) {
            return com::E_FAIL;
        }
        m_mic = mic;
        return com::S_OK;
    }
    if (type == AVDeviceSpeaker) {
        com::ComPtr<IAVDeviceAudioSpeaker> speaker =
            FindDevice<IAVDeviceAudioSpeaker>(AVDeviceSpeaker, deviceId);
        if (!speaker) {
            return com::E_FAIL;
        }
        m_speaker = speaker;
        return com::S_OK;
    }
    return com::E_FAIL;
}

HRESULT CAVRoomObject::GetAudioDevice(EAVDeviceType type, IAVDevice** out)
{
    AVRT_LOG_INFO("Invoke Start");
    // A borrowed pointer: the room's own reference keeps the device alive until QueryInterface
    // below adds one for the caller.
    IUnknown* selected = nullptr;
    if (type == AVDeviceMic) {
        selected = m_mic.Get();
    } else if (type == AVDeviceSpeaker) {
        selected = m_speaker.Get();
    } else {
        // The type is checked before the out pointer, so an unsupported type answers E_NOTIMPL
        // even when out is null. SetAudioDevice answers E_FAIL for the same types.
        return com::E_NOTIMPL;
    }
    if (out == nullptr) {
        return com::E_INVALIDARG;
    }
    if (selected == nullptr) {
        return com::E_FAIL;
    }
    return selected->QueryInterface(IAVDevice::kIid, reinterpret_cast<void**>(out));
}

HRESULT CAVRoomObject::SetAudioFeature(EAVRoomAudioFeature feature, std::intptr_t value)
{
    AVRT_LOG_INFO("Invoke Start");
    return SetFeature(__PRETTY_FUNCTION__, &CSDKBase::SetAudioFeature, feature, value);
}

HRESULT CAVRoomObject::GetAudioFeature(EAVRoomAudioFeature feature, std::intptr_t* value)
{
    AVRT_LOG_INFO("Invoke Start");
    return GetFeature(__PRETTY_FUNCTION__, &CSDKBase::GetAudioFeature, feature, value);
}

HRESULT CAVRoomObject::StartAudio(std::int32_t publish)
{
    AVRT_LOG_INFO("Invoke Start");
    // Starting and publishing share one stored value, so StartAudio(0) records audio that is not
    // to be published. Outside class mode nothing more happens, and S_OK is returned in both
    // cases.
    m_audioPublish = publish;
    if (m_roomMode == AVRoomModeClass) {
        StartAudioPrivate(publish);
    }
    return com::S_OK;
}

HRESULT CAVRoomObject::StopAudio()
{
    AVRT_LOG_INFO("Invoke Start");
    // Cleared in every mode, so a later reader of the flag does not find audio still marked for
    // publishing.
    m_audioPublish = 0;
    if (m_roomMode == AVRoomModeClass) {
        StopAudioPrivate();
    }
    return com::S_OK;
}

HRESULT CAVRoomObject::PublishAudio(std::int32_t publish)
{
    AVRT_LOG_INFO("Invoke Start");
    // Overwrites the value StartAudio stored; the last caller wins. In class mode
    // PublishAudioPrivate may refuse for want of a microphone, but that result is not passed on.
    m_audioPublish = publish;
    if (m_roomMode == AVRoomModeClass) {
        PublishAudioPrivate(publish);
    }
    return com::S_OK;
}

HRESULT CAVRoomObject::SubscribeAudio(std::int32_t enable)
{
    AVRT_LOG_INFO("Invoke Start");
    // Depends on the selected microphone, even though it is a subscription; a selected speaker
    // makes no difference.
    return SubscribeOwnStream(__PRETTY_FUNCTION__, static_cast<bool>(m_mic), &CSDKBase::SubscribeAudio,
                              enable);
}

HRESULT CAVRoomObject::ChangeMicDevice(std::uint64_t micId)
{
    AVRT_LOG_INFO("Invoke Start");
    std::uint64_t index = 0;
    // Converts the id as the camera switch does, but against the microphone base. m_mic keeps its
    // value, so the next StartAudioPrivate uses the recorded microphone and not this one.
    if (!EngineIndex(micId, kMicIdBase, &index)) {
        AVRT_LOG_ERROR("index error");
        return com::E_FAIL;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::ChangeMicDevice, index);
}

HRESULT CAVRoomObject::ChangeSpeakerDevice(std::uint64_t speakerId)
{
    AVRT_LOG_INFO("Invoke Start");
    std::uint64_t index = 0;
    // Speakers have a base of their own, so a microphone id must not be passed here. m_speaker is
    // likewise left alone.
    if (!EngineIndex(speakerId, kSpeakerIdBase, &index)) {
        AVRT_LOG_ERROR("index error");
        return com::E_FAIL;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::ChangeSpeakerDevice, index);
}

HRESULT CAVRoomObject::SetSystemSpeakerVolume(std::uint32_t volume)
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::SetSystemSpeakerVolume, static_cast<ULONG>(volume));
}

HRESULT CAVRoomObject::GetSystemSpeakerVolume(std::uint32_t* volume)
{
    AVRT_LOG_INFO("Invoke Start");
    if (volume == nullptr) {
        return com::E_FAIL;
    }
    // A static_cast between pointers to different integer types does not compile, so this line
    // also ensures that ULONG is the same type as std::uint32_t and that the engine writes exactly
    // the caller's variable.
    return Send(__PRETTY_FUNCTION__, &CSDKBase::GetSystemSpeakerVolume, static_cast<ULONG*>(volume));
}

HRESULT CAVRoomObject::GetVolume(EAVDeviceType type, std::uint32_t* volume)
{
    AVRT_LOG_INFO("Invoke Start");
    // A null pointer and an unsupported device type get the same E_FAIL, so the caller cannot tell
    // them apart by the result.
    if (volume == nullptr || (type != AVDeviceMic && type != AVDeviceSpeaker)) {
        return com::E_FAIL;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::GetVolume, type, static_cast<ULONG*>(volume));
}

// The three switches answer S_FALSE on success.
HRESULT CAVRoomObject::SetQZPlayerStatus(std::int32_t status)
{
    AVRT_LOG_INFO("Invoke Start");
    // S_FALSE is a success code, so callers must test with Succeeded or Failed; a comparison with
    // S_OK would take success for failure. The engine's own error code is replaced by E_FAIL.
    return com::Succeeded(Send(__PRETTY_FUNCTION__, &CSDKBase::SetQZPlayerStatus, static_cast<int>(status)))
               ? com::S_FALSE
               : com::E_FAIL;
}

HRESULT CAVRoomObject::SetEnableAiDeNoise(std::int32_t enable)
{
    AVRT_LOG_INFO("Invoke Start");
    return com::Succeeded(Send(__PRETTY_FUNCTION__, &CSDKBase::SetEnableAiDeNoise, static_cast<int>(enable)))
               ? com::S_FALSE
               : com::E_FAIL;
}

HRESULT CAVRoomObject::SetEnableAiKrisp(std::int32_t enable)
{
    AVRT_LOG_INFO("Invoke Start");
    return com::Succeeded(Send(__PRETTY_FUNCTION__, &CSDKBase::SetEnableAiKrisp, static_cast<int>(enable)))
               ? com::S_FALSE
               : com::E_FAIL;
}

HRESULT CAVRoomObject::SubscribeAudioStream(std::uint64_t userId, std::int32_t subscribe)
{
    AVRT_LOG_INFO("Invoke Start");
    // Addresses one user's audio and needs no selected microphone, unlike SubscribeAudio.
    return Send(__PRETTY_FUNCTION__, &CSDKBase::SubscribeAudioStream, userId, static_cast<int>(subscribe));
}

// ---------------------------------------------------------------- IAVRoomTest

HRESULT CAVRoomObject::StartMicrophoneWizard(std::uint64_t micId, std::uint64_t speakerId)
{
    AVRT_LOG_INFO("Invoke Start");
    // Both results are ignored: the test runs on the indexes computed below, not on the recorded
    // selection. A device that is found stays selected after the wizard, while one that is not
    // found leaves the earlier selection. StartAudioWizard, by contrast, stops at the first device
    // it cannot select.
    SetAudioDevice(AVDeviceMic, micId);
    SetAudioDevice(AVDeviceSpeaker, speakerId);
    std::uint64_t micIndex = 0;
    std::uint64_t speakerIndex = 0;
    // Both ids must convert before anything is sent, so the engine is never asked to test just one
    // of the two.
    if (!EngineIndex(micId, kMicIdBase, &micIndex) ||
        !EngineIndex(speakerId, kSpeakerIdBase, &speakerIndex)) {
        AVRT_LOG_ERROR("index error");
        return com::E_FAIL;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StartMicrophoneWizard, micIndex, speakerIndex);
}

HRESULT CAVRoomObject::StopMicrophoneWizard()
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StopMicrophoneWizard);
}

HRESULT CAVRoomObject::SetMicEnhanceLevel(ULONG level)
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::SetEnhanceLevel, level);
}

HRESULT CAVRoomObject::StartSpeakerWizard(std::uint64_t speakerId, const char16_t* waveFile)
{
    AVRT_LOG_INFO("Invoke Start");
    // Selected before the index and the file are checked, so the speaker may stay selected even
    // when the method then fails, for example for a null waveFile.
    SetAudioDevice(AVDeviceSpeaker, speakerId);
    std::uint64_t index = 0;
    if (!EngineIndex(speakerId, kSpeakerIdBase, &index)) {
        AVRT_LOG_ERROR("index error");
        return com::E_FAIL;
    }
    if (waveFile == nullptr) {
        return com::E_FAIL;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StartSpeakerWizard, index, waveFile);
}

HRESULT CAVRoomObject::StopSpeakerWizard()
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StopSpeakerWizard);
}

HRESULT CAVRoomObject::StartCameraPreview(std::uint64_t cameraId, AVWindow window)
{
    AVRT_LOG_INFO("Invoke Start");
    // The preview changes the room's camera too: if the id is found, a later StartVideo uses this
    // camera, and StopCameraPreview does not put the earlier one back.
    SetVideoCaptureDevice(cameraId);
    std::uint64_t index = 0;
    if (!EngineIndex(cameraId, kCameraIdBase, &index)) {
        AVRT_LOG_ERROR("index error");
        return com::E_FAIL;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StartCameraPreview, index, window);
}

HRESULT CAVRoomObject::StartTestCameraPreview(std::uint64_t cameraId, AVWindow window)
{
    AVRT_LOG_INFO("Invoke Start");
    // Selects the camera in the same way as StartCameraPreview but uses a separate engine call. It
    // has to be ended with StopTestCameraPreview, as each stop method sends its own counterpart.
    SetVideoCaptureDevice(cameraId);
    std::uint64_t index = 0;
    if (!EngineIndex(cameraId, kCameraIdBase, &index)) {
        AVRT_LOG_ERROR("index error");
        return com::E_FAIL;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StartTestCameraPreview, index, window);
}

HRESULT CAVRoomObject::StopCameraPreview()
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StopCameraPreview);
}

HRESULT CAVRoomObject::StopTestCameraPreview()
{
    AVRT_LOG_INFO("Invoke Start");
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StopTestCameraPreview);
}

// ---------------------------------------------------------------- IAVRoomTestEx

HRESULT CAVRoomObject::StartAudioWizard(std::uint64_t micId, std::uint64_t speakerId)
{
    AVRT_LOG_INFO("Invoke Start");
    // Any failure returns before the running audio is touched. If the microphone is found and the
    // speaker is not, the new microphone nevertheless stays selected.
    HRESULT hr = SetAudioDevice(AVDeviceMic, micId);
    if (com::Failed(hr)) {
        return hr;
    }
    hr = SetAudioDevice(AVDeviceSpeaker, speakerId);
    if (com::Failed(hr)) {
        return hr;
    }
    // The wizard runs whatever the room mode.
    StopAudioPrivate();
    // Publishes by passing 1 straight to the engine. m_audioPublish is not changed, so the wizard
    // does not alter what StartAudio or PublishAudio recorded.
    return StartAudioPrivate(1);
}

HRESULT CAVRoomObject::StopAudioWizard()
{
    AVRT_LOG_INFO("Invoke Start");
    // The stop is only posted, so S_OK means that the request was made and not that the engine has
    // already stopped.
    StopAudioPrivate();
    return com::S_OK;
}

HRESULT CAVRoomObject::StartVideoWizard(std::uint64_t cameraId, AVWindow window)
{
    AVRT_LOG_INFO("Invoke Start");
    HRESULT hr = SetVideoCaptureDevice(cameraId);
    if (com::Failed(hr)) {
        return hr;
    }
    // Without a local endpoint there is no user id to bind the window to. The video is then
    // started and published all the same, just without a preview window from here.
    if (m_endpoint) {
        SetVideoPreviewWnd(m_endpoint->GetUserID(), window);
    }
    // Stopped first so that the start below opens the camera selected above, even when another one
    // was running. Neither m_videoPreview nor m_videoPublish is changed by the wizard.
    StopVideoPrivate();
    hr = StartVideoPrivate();
    if (com::Failed(hr)) {
        return hr;
    }
    // The result of publishing is the result of the wizard. If it fails, the video started above
    // keeps running until StopVideoWizard or another stop.
    return PublishVideoPrivate(1);
}

HRESULT CAVRoomObject::StopVideoWizard()
{
    AVRT_LOG_INFO("Invoke Start");
    StopVideoPrivate();
    return com::S_OK;
}

HRESULT CAVRoomObject::GetRTTStatics(std::int32_t* first, std::uint32_t firstCount, std::int32_t* second,
                                     std::uint32_t secondCount)
{
    AVRT_LOG_INFO("Invoke Start");
    // Each array travels with its own element count, and the two may differ. The caller's buffers
    // are passed directly, with no copy made here.
    return Send(__PRETTY_FUNCTION__, &CSDKBase::GetRTTStatics, first, static_cast<unsigned>(firstCount),
                second, static_cast<unsigned>(secondCount));
}

// ---------------------------------------------------------------- private steps

HRESULT CAVRoomObject::StartAudioPrivate(std::int32_t publish)
{
    // A missing microphone is not an error: the method answers S_OK and the engine is not called,
    // so a room without a microphone can still go through its start steps.
    if (!m_mic) {
        return com::S_OK;
    }
    // Turns the device id back into the engine's index: a microphone with id kMicIdBase + 1 is
    // sent as 1. The speaker is converted in the same way with its own base.
    const std::uint64_t micIndex = m_mic->GetID() - kMicIdBase;
    // Without a selected speaker the engine plays on its first one.
    const std::uint64_t speakerIndex = m_speaker ? m_speaker->GetID() - kSpeakerIdBase : 0;
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StartAudio, micIndex, speakerIndex,
                static_cast<int>(publish));
}

HRESULT CAVRoomObject::StopAudioPrivate()
{
    // Mirrors StartAudioPrivate, which starts nothing without a microphone. The selection must
    // therefore still be in place when audio is stopped, or no stop is posted.
    if (!m_mic) {
        return com::S_OK;
    }
    return Post(__PRETTY_FUNCTION__, &CSDKBase::StopAudio);
}

HRESULT CAVRoomObject::PublishAudioPrivate(std::int32_t publish)
{
    // Stricter than the start step: publishing without a microphone is a failure and not a silent
    // success.
    if (!m_mic) {
        return com::E_FAIL;
    }
    // Publishing is sent, so the caller gets the engine call's result; the original non-zero value
    // is passed on unchanged.
    if (publish != 0) {
        return Send(__PRETTY_FUNCTION__, &CSDKBase::PublishAudio, static_cast<int>(publish));
    }
    // Withdrawing never waits for the engine.
    return Post(__PRETTY_FUNCTION__, &CSDKBase::PublishAudio, 0);
}

HRESULT CAVRoomObject::StartVideoPrivate()
{
    AVRT_LOG_INFO("Invoke Start");
    // As with audio, a missing camera counts as success and nothing is sent. A caller that needs a
    // camera must check for it first, as StartVideoWizard does by failing when the selection
    // fails.
    if (!m_camera) {
        return com::S_OK;
    }
    return Send(__PRETTY_FUNCTION__, &CSDKBase::StartVideo, m_camera->GetID() - kCameraIdBase);
}

HRESULT CAVRoomObject::StopVideoPrivate()
{
    // Posted without looking at m_camera, unlike the audio stop, so the engine receives the stop
    // even when no camera is selected.
    return Post(__PRETTY_FUNCTION__, &CSDKBase::StopVideo);
}

HRESULT CAVRoomObject::PublishVideoPrivate(std::int32_t publish)
{
    // Has the same split as audio, sent for non-zero and posted for zero, but no device check: the
    // request reaches the engine even without a selected camera.
    if (publish != 0) {
        return Send(__PRETTY_FUNCTION__, &CSDKBase::PublishVideo, static_cast<int>(publish));
    }
    return Post(__PRETTY_FUNCTION__, &CSDKBase::PublishVideo, 0);
}

} // namespace avrt
