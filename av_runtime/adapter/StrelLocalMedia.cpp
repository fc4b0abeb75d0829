// Local camera and microphone: devices, opening and closing in the engine,
// the local preview, publishing, mirroring and the microphone mute.

#include "adapter/StrelSDK.h"
#include "base/AppFolders.h"
#include "base/JsonHelper.h"
#include "base/LogBase.h"
#include "device_files/CameraRecord.h"
#include "render/RenderTargets.h"
#include "roles/ClassRoles.h"

#include <cstdio>

namespace avrt {

using namespace QZ::Media;

namespace {

constexpr std::uint64_t kCameraIdBase = 50000000;

// Vertical flip values of the engine's mirror operation.
int VerticalValue(bool flip)
{
    return flip ? 3 : 1;
}

} // namespace

void CStrelSDK::ReadCameraMirror(bool* horizontal, bool* vertical)
{
    *horizontal = false;
    *vertical = false;
    using namespace device_files;
    const std::string path = AppFolders::ConfigDir() + "/" + kCameraFileName;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return;
    }
    char text[1024] = {};
    const std::size_t read = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[read] = '\0';
    AVRT_LOG_INFO("GetCameraHorVerInfo:[%s]", text);
    Json::Value doc;
    if (ParseJsonA(text, doc) == 0 || !doc.isObject()) {
        return;
    }
    unsigned value = 0;
    *horizontal =
        GetJsonUInt(doc, kCameraHorizontalMirror, value) != 0 && value == static_cast<unsigned>(kMirrored);
    value = 0;
    *vertical =
        GetJsonUInt(doc, kCameraVerticalMirror, value) != 0 && value == static_cast<unsigned>(kMirrored);
    std::string hid;
    if (GetJsonText(doc, kCameraEngineId, hid) != 0 && !hid.empty()) {
        const std::uint64_t id = ParseEndpoint(hid);
        m_nSavedCameraIndex = static_cast<std::int32_t>(static_cast<std::uint32_t>(id - kCameraIdBase));
    }
}

AVWindow CStrelSDK::LocalPreviewWindow() const
{
    const auto found = m_mapPreviewWnd.find(m_ullLocalUserID);
    return found != m_mapPreviewWnd.end() ? found->second : 0;
}

void CStrelSDK::OnUpdateVideoWindow(AVWindow window)
{
    if (auto target = render::FindTarget(window)) {
        target->RequestRepaint();
    }
}

HRESULT CStrelSDK::StartVideo(std::uint64_t cameraId)
{
    AVRT_LOG_INFO("Invoke Start[DeviceID:%llu]", static_cast<unsigned long long>(cameraId));
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    // The first start of a one-to-one class waits for the camera restore.
    if (m_nClassType == 0 && (m_nUserRole == roles::kStudent || m_nUserRole == roles::kTeacher) &&
        m_nCameraState == -1 && EffectiveEngineType() == 8) {
        m_nCameraState = 1;
        bool horizontal = false;
        bool vertical = false;
        ReadCameraMirror(&horizontal, &vertical);
        engine->ChangeMirrorMode(horizontal ? 1 : 0);
        engine->SetVerticalMirror(VerticalValue(vertical) == 3);
        if (m_nSavedCameraIndex > 0) {
            engine->SetCameraDevice(
                DeviceIdOf(kDeviceCamera, static_cast<std::uint64_t>(m_nSavedCameraIndex)).c_str());
        }
        return com::S_OK;
    }
    AVRT_LOG_INFO("CStrelSDK::StartVideo：MediaEngine::SDK()->SetCameraDevice() begin ");
    const int result = engine->SetCameraDevice(DeviceIdOf(kDeviceCamera, cameraId).c_str());
    AVRT_LOG_INFO("CStrelSDK::StartVideo：MediaEngine::SDK()->SetCameraDevice() end ");
    return result == 0 ? SubscribeVideo(1) : com::E_FAIL;
}

HRESULT CStrelSDK::StopVideo()
{
    AVRT_LOG_INFO("Invoke Start");
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        AVRT_LOG_ERROR("MediaEngine::SDK() == null");
        return com::E_FAIL;
    }
    m_bCameraOpened = 0;
    OnLocalVideoState(false);
    AVRT_LOG_INFO("CStrelSDK::StopVideo：MediaEngine::SDK()->CloseCamera() begin ");
    const int result = engine->CloseCamera();
    AVRT_LOG_INFO("CStrelSDK::StopVideo：MediaEngine::SDK()->CloseCamera() end ");
    OnDeviceCloseStatus(AVDeviceCamera, result == 0);
    if (result != 0) {
        AVRT_LOG_ERROR("MediaEngine::SDK()->CloseCamera() == %d,error", result);
        return com::E_FAIL;
    }
    m_hLocalPreviewWnd = 0;
    AVRT_LOG_INFO("CStrelSDK::StopVideo：MediaEngine::SDK()->StopPreview() begin ");
    engine->StopPreview();
    AVRT_LOG_INFO("CStrelSDK::StopVideo：MediaEngine::SDK()->StopPreview() end ");
    OnStopPublishVideoStream();
    OnUpdateVideoWindow(m_bEnableEcho != 0 ? m_hSavedPreviewWnd : LocalPreviewWindow());
    AVRT_LOG_INFO("CStrelSDK::StopVideo Succeed");
    return com::S_OK;
}

HRESULT CStrelSDK::StartAudio(std::uint64_t micId, std::uint64_t speakerId, int publish)
{
    AVRT_LOG_INFO("Invoke Start[Mic:%llu, speaker:%llu]", static_cast<unsigned long long>(micId),
                  static_cast<unsigned long long>(speakerId));
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    if (engine->SetSpeakerDevice(DeviceIdOf(kDeviceSpeaker, speakerId).c_str()) == 0) {
        ULONG volume = 0;
        if (GetSystemSpeakerVolume(&volume) == com::S_OK) {
            OnVolumeChanged(AVDeviceSpeaker, volume);
        }
    }
    AVRT_LOG_INFO("CStrelSDK::StartAudio：MediaEngine::SDK()->SetRecordDevice() begin ");
    const int result = engine->SetRecordDevice(DeviceIdOf(kDeviceMicrophone, micId).c_str());
    AVRT_LOG_INFO("CStrelSDK::StartAudio：MediaEngine::SDK()->SetRecordDevice() end ");
    if (result != 0) {
        return com::E_FAIL;
    }
    ULONG volume = 0;
    if (GetVolume(AVDeviceMic, &volume) == com::S_OK) {
        OnVolumeChanged(AVDeviceMic, volume);
    }
    if (m_nMicWizard != 0) {
        return com::S_OK;
    }
    if (publish != 0) {
        return PublishAudio(1);
    }
    AVRT_LOG_INFO("CStrelSDK::StartAudio：MediaEngine::SDK()->StartMic() begin ");
    engine->StartMic();
    AVRT_LOG_INFO("CStrelSDK::StartAudio：MediaEngine::SDK()->StartMic() end ");
    return com::S_OK;
}

HRESULT CStrelSDK::StopAudio()
{
    AVRT_LOG_INFO("Invoke Start");
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    m_bMicOpened = 0;
    OnLocalAudioState(false);
    AVRT_LOG_INFO("CStrelSDK::StopAudio：MediaEngine::SDK()->CloseMic() begin ");
    const int result = engine->CloseMic();
    AVRT_LOG_INFO("CStrelSDK::StopAudio：MediaEngine::SDK()->CloseMic() end ");
    OnDeviceCloseStatus(AVDeviceMic, result == 0);
    if (result != 0) {
        return com::E_FAIL;
    }
    OnSubscribeAudioStream(m_ullLocalUserID, GetAudioStreamID(m_ullLocalUserID), true);
    return com::S_OK;
}

HRESULT CStrelSDK::PublishVideo(int publish)
{
    AVRT_LOG_INFO("Invoke Start[Enable:%d]", publish);
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    int result = 0;
    if (publish == 0) {
        AVRT_LOG_INFO("CStrelSDK::PublishVideo：MediaEngine::SDK()->CloseCamera() begin ");
        result = engine->CloseCamera();
        AVRT_LOG_INFO("CStrelSDK::PublishVideo：MediaEngine::SDK()->CloseCamera() end ");
        OnDeviceCloseStatus(AVDeviceCamera, result == 0);
        m_bCameraOpened = 0;
        m_bVideoPublishOn = 0;
        OnLocalVideoState(false);
    } else if (m_bCameraOpened == 0) {
        AVRT_LOG_INFO("CStrelSDK::PublishVideo：MediaEngine::SDK()->OpenCamera() begin ");
        result = engine->OpenCamera();
        AVRT_LOG_INFO("CStrelSDK::PublishVideo：MediaEngine::SDK()->OpenCamera() end ");
        OnDeviceOpenStatus(AVDeviceCamera, result == 0);
        if (result == 0) {
            m_bCameraOpened = 1;
            m_bVideoPublishOn = 1;
            m_bLocalVideoOk = 1;
            OnLocalVideoState(true);
            OnAddVideoStream(m_ullLocalUserID, GetVideoStreamID(m_ullLocalUserID));
        }
    }
    return result == 0 ? com::S_OK : com::E_FAIL;
}

HRESULT CStrelSDK::SubscribeVideo(int enable)
{
    AVRT_LOG_INFO("Invoke Start[Enable:%d]", enable);
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    bool horizontal = false;
    bool vertical = false;
    ReadCameraMirror(&horizontal, &vertical);
    engine->ChangeMirrorMode(horizontal ? 1 : 0);
    int result = 0;
    const AVWindow window = LocalPreviewWindow();
    if (enable != 0) {
        if (window != 0 && window != m_hLocalPreviewWnd) {
            AVRT_LOG_INFO("CStrelSDK::SubscribeVideo：MediaEngine::SDK()->StopPreview() begin ");
            engine->StopPreview();
            AVRT_LOG_INFO("CStrelSDK::SubscribeVideo：MediaEngine::SDK()->StopPreview() end ");
            if (m_bEnableEcho == 0 || m_bAutoTest != 0) {
                AVRT_LOG_INFO("CStrelSDK::SubscribeVideo：MediaEngine::SDK()->StartPreview() begin ");
                result = engine->StartPreview(window);
                AVRT_LOG_INFO("CStrelSDK::SubscribeVideo：MediaEngine::SDK()->StartPreview() end ");
            }
            if (result == 0) {
                engine->SetVerticalMirror(VerticalValue(vertical) == 3);
                m_hLocalPreviewWnd = window;
                m_bLocalPreview = 1;
            }
        }
    } else {
        m_hLocalPreviewWnd = 0;
        AVRT_LOG_INFO("CStrelSDK::SubscribeVideo：MediaEngine::SDK()->StopPreview() begin ");
        result = engine->StopPreview();
        AVRT_LOG_INFO("CStrelSDK::SubscribeVideo：MediaEngine::SDK()->StopPreview() end ");
        if (result == 0) {
            if (window != 0) {
                OnUpdateVideoWindow(window);
            }
            m_bLocalPreview = 0;
        }
    }
    return result == 0 ? com::S_OK : com::E_FAIL;
}

HRESULT CStrelSDK::PublishAudio(int publish)
{
    AVRT_LOG_INFO("Invoke Start[Enable:%d]", publish);
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    int result = 0;
    if (publish == 0) {
        m_bMicOpened = 0;
        OnLocalAudioState(false);
        AVRT_LOG_INFO("CStrelSDK::PublishAudio：MediaEngine::SDK()->CloseMic() begin ");
        result = engine->CloseMic();
        AVRT_LOG_INFO("CStrelSDK::PublishAudio：MediaEngine::SDK()->CloseMic() end ");
        OnDeviceCloseStatus(AVDeviceMic, result == 0);
        if (result == 0) {
            OnSubscribeAudioStream(m_ullLocalUserID, GetAudioStreamID(m_ullLocalUserID), true);
        }
    } else if (m_bMicMuted == 0 && m_bMicOpened == 0) {
        AVRT_LOG_INFO("OpenMic");
        AVRT_LOG_INFO("CStrelSDK::PublishAudio：MediaEngine::SDK()->OpenMic() begin ");
        result = engine->OpenMic();
        AVRT_LOG_INFO("CStrelSDK::PublishAudio：MediaEngine::SDK()->OpenMic() end ");
        OnDeviceOpenStatus(AVDeviceMic, result == 0);
        if (result != 0) {
            m_bLocalAudioOk = 0;
        } else {
            m_bMicOpened = 1;
            m_bLocalAudioOk = 1;
            OnLocalAudioState(true);
            OnAddAudioStream(m_ullLocalUserID, GetAudioStreamID(m_ullLocalUserID));
        }
    }
    return result == 0 ? com::S_OK : com::E_FAIL;
}

HRESULT CStrelSDK::SubscribeAudio(int enable)
{
    AVRT_LOG_INFO("Invoke Start[Enable:%d]", enable);
    return com::S_OK;
}

HRESULT CStrelSDK::EnableMirrorMode(bool enable)
{
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    int result = engine->ChangeMirrorMode(enable ? 1 : 0);
    if (EffectiveEngineType() == 12) {
        const AVWindow window = LocalPreviewWindow();
        if (m_bLocalPreview == 0 || window == 0) {
            return com::S_OK;
        }
        engine->StopPreview();
        if (m_bEnableEcho == 0 || m_bAutoTest != 0) {
            result = engine->StartPreview(window);
        }
    }
    if (result != 0) {
        AVRT_LOG_INFO("MediaEngine::SDK()->ChangeMirrorMode failed");
        return com::E_FAIL;
    }
    return com::S_OK;
}

HRESULT CStrelSDK::OnCameraHorMirror(const std::uint64_t& userId, const bool& mirror)
{
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    const auto found = m_mapPreviewWnd.find(userId);
    if (found == m_mapPreviewWnd.end() || found->second == 0) {
        return com::S_FALSE;
    }
    engine->StartPreview(found->second);
    engine->ChangeMirrorMode(mirror ? 1 : 0);
    return com::S_OK;
}

HRESULT CStrelSDK::OnCameraVerMirror(const std::uint64_t& userId, const bool& mirror)
{
    AVRT_LOG_INFO("Invoke Start[user_id:%llu, is_ver_mirror:%d]", static_cast<unsigned long long>(userId),
                  mirror ? 1 : 0);
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    const auto found = m_mapPreviewWnd.find(userId);
    if (found == m_mapPreviewWnd.end() || found->second == 0) {
        return com::S_FALSE;
    }
    engine->StartPreview(found->second);
    engine->SetVerticalMirror(mirror);
    return com::S_OK;
}

HRESULT CStrelSDK::_ChangeVideoFeature(std::uint64_t streamId, EAVRoomVideoFeature feature)
{
    AVRT_LOG_INFO("Invoke Start[StreamID:%llu, VideoFeature:%d]", static_cast<unsigned long long>(streamId),
                  static_cast<int>(feature));
    return com::S_OK;
}

HRESULT CStrelSDK::_ChangeAudioFeature(std::uint64_t streamId, EAVRoomAudioFeature feature)
{
    AVRT_LOG_INFO("Invoke Start[StreamID:%llu, AudioFeature:%d]", static_cast<unsigned long long>(streamId),
                  static_cast<int>(feature));
    return com::S_OK;
}

// The capture source, its text and region go to the engine unchanged; the
// room calls these on its caller's thread.
HRESULT CStrelSDK::SetCaptureSource(int kind, std::string text, int left, int top, int right, int bottom)
{
    const EngineLease engine;
    if (!engine) {
        return com::E_FAIL;
    }
    const std::int32_t region[4] = {left, top, right, bottom};
    return engine->SetCaptureSource(kind, text.c_str(), region) == 0 ? com::S_OK : com::E_FAIL;
}

HRESULT CStrelSDK::ClearCaptureSource()
{
    const EngineLease engine;
    return engine && engine->ResetCaptureSource() == 0 ? com::S_OK : com::E_FAIL;
}

HRESULT CStrelSDK::SetCaptureRegion(const AVRect* region)
{
    if (region == nullptr) {
        return com::E_FAIL;
    }
    const std::int32_t values[4] = {region->left, region->top, region->right, region->bottom};
    const EngineLease engine;
    return engine && engine->SetCaptureRegion(values) == 0 ? com::S_OK : com::E_FAIL;
}

} // namespace avrt
