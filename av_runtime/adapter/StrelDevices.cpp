// Devices: selection, volumes and mute, the voice enhancement level, the
// microphone and speaker wizards, the device-page camera previews and the
// engine's device-change callbacks.

#include "adapter/StrelSDK.h"
#include "base/AppFolders.h"
#include "base/IniFile.h"
#include "base/LogBase.h"
#include "base/ObjectCollection.h"
#include "base/TextConvert.h"
#include "runtime/AVDevice.h"
#include "runtime/NewObject.h"

#include <cstdlib>

namespace avrt {

using namespace QZ::Media;

namespace {

// Host volumes are 0..100, engine levels 0..255.
int LevelFromVolume(ULONG volume)
{
    return static_cast<int>(volume * 255 / 100);
}

ULONG VolumeFromLevel(int level)
{
    if (level < 0) {
        level = 0;
    }
    return static_cast<ULONG>(level * 1.0 / 255 * 100 + 0.5);
}

} // namespace

std::string CStrelSDK::DeviceIdOf(int kind, std::uint64_t index)
{
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return std::string();
    }
    std::vector<DeviceInfo> devices;
    switch (kind) {
    case kDeviceCamera:
        engine->GetCameraList(&devices);
        break;
    case kDeviceMicrophone:
        engine->GetMicrophoneList(&devices);
        break;
    case kDeviceSpeaker:
        engine->GetSpeakerList(&devices);
        break;
    default:
        break;
    }
    const auto low = static_cast<std::uint32_t>(index);
    return low < devices.size() ? devices[low].id : std::string();
}

HRESULT CStrelSDK::SetVolume(EAVDeviceType type, ULONG volume)
{
    AVRT_LOG_INFO("Invoke Start[DeviceType:%d, Volume:%d]", static_cast<int>(type), static_cast<int>(volume));
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    if (volume > 100) {
        volume = 100;
    }
    const int level = LevelFromVolume(volume);
    if (type == AVDeviceMic) {
        if (m_bMicMuted == 0) {
            engine->SetMicVolume(level);
        }
    } else if (type == AVDeviceSpeaker) {
        if (m_bSpeakerMuted == 0) {
            engine->SetSpeakerVolume(level);
        }
        m_nSpeakerVolume = level;
    }
    return com::S_OK;
}

HRESULT CStrelSDK::GetVolume(EAVDeviceType type, ULONG* volume)
{
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr || volume == nullptr) {
        return com::E_FAIL;
    }
    if (type == AVDeviceMic) {
        *volume = VolumeFromLevel(m_bMicMuted != 0 ? 0 : engine->GetMicVolume());
        AVRT_LOG_INFO("Invoke Start[mic Volume:%d]", static_cast<int>(*volume));
    } else if (type == AVDeviceSpeaker) {
        *volume = VolumeFromLevel(m_bSpeakerMuted != 0 ? 0 : engine->GetSpeakerVolume());
        AVRT_LOG_INFO("Invoke Start[speaker Volume:%d]", static_cast<int>(*volume));
    }
    return com::S_OK;
}

HRESULT CStrelSDK::SetSystemSpeakerVolume(ULONG volume)
{
    AVRT_LOG_INFO("Invoke Start[Volume:%d]", static_cast<int>(volume));
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    if (volume > 100) {
        volume = 100;
    }
    engine->SetSpeakerMute(false);
    engine->SetSystemSpeakerVolume(LevelFromVolume(volume));
    return com::S_OK;
}

HRESULT CStrelSDK::GetSystemSpeakerVolume(ULONG* volume)
{
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr || volume == nullptr) {
        return com::E_FAIL;
    }
    *volume = VolumeFromLevel(engine->GetSystemSpeakerVolume());
    AVRT_LOG_INFO("Invoke Start[Volume:%d]", static_cast<int>(*volume));
    return com::S_OK;
}

HRESULT CStrelSDK::SetMute(EAVDeviceType type, int mute, int closeDevice)
{
    AVRT_LOG_INFO("Invoke Start[DeviceType:%d, Mute:%d]", static_cast<int>(type), mute);
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    if (type == AVDeviceSpeaker) {
        if (mute != 0) {
            m_nSpeakerVolume = engine->GetSpeakerVolume();
            engine->SetSpeakerVolume(0);
        } else {
            engine->SetSpeakerVolume(m_nSpeakerVolume);
        }
        m_bSpeakerMuted = mute != 0 ? 1 : 0;
        return com::S_OK;
    }
    if (type != AVDeviceMic) {
        return com::S_OK;
    }
    if (m_bLiveRoom != 0) {
        const int current = engine->GetCurrentMode();
        if (mute != 0 && current == AV_MODE_REALTIME) {
            m_vecVideoPublishers.clear();
            AVRT_LOG_INFO("CStrelSDK::SetMute：MediaEngine::SDK()->ChangeMode(AV_MODE_LIVE) begin ");
            engine->ChangeMode(AV_MODE_LIVE);
            AVRT_LOG_INFO("CStrelSDK::SetMute：MediaEngine::SDK()->ChangeMode(AV_MODE_LIVE) end ");
        } else if (mute == 0 && current == AV_MODE_LIVE) {
            m_vecVideoPublishers.clear();
            AVRT_LOG_INFO("CStrelSDK::SetMute：MediaEngine::SDK()->ChangeMode(AV_MODE_REALTIME) begin ");
            engine->ChangeMode(AV_MODE_REALTIME);
            AVRT_LOG_INFO("CStrelSDK::SetMute：MediaEngine::SDK()->ChangeMode(AV_MODE_REALTIME) end ");
        }
    }
    engine->SetMicMute(mute != 0);
    if (closeDevice != 0) {
        if (mute != 0) {
            AVRT_LOG_INFO("CloseMic");
            OnDeviceCloseStatus(AVDeviceMic, engine->CloseMic() == 0);
            m_bMicOpened = 0;
        } else {
            AVRT_LOG_INFO("OpenMic");
            OnDeviceOpenStatus(AVDeviceMic, engine->OpenMic() == 0);
            m_bMicOpened = 1;
        }
        OnLocalAudioState(m_bMicOpened != 0);
    }
    m_bMicMuted = mute != 0 ? 1 : 0;
    return com::S_OK;
}

HRESULT CStrelSDK::SetEnhanceLevel(ULONG level)
{
    AVRT_LOG_INFO("Invoke Start[Level:%d]", static_cast<int>(level));
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr || engine->SetVoiceEnhance(static_cast<int>(level)) != 0) {
        return com::E_FAIL;
    }
    m_nEnhanceLevel = static_cast<std::int32_t>(level);
    return com::S_OK;
}

HRESULT CStrelSDK::StartMicrophoneWizard(std::uint64_t micId, std::uint64_t speakerId)
{
    AVRT_LOG_INFO("Invoke Start[Mic:%llu, Speaker:%llu]", static_cast<unsigned long long>(micId),
                  static_cast<unsigned long long>(speakerId));
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    m_nMicWizard = 1;
    if (com::Failed(StartAudio(micId, speakerId, 1))) {
        return com::E_FAIL;
    }
    return engine->StartMicTest() == 0 ? com::S_OK : com::E_FAIL;
}

HRESULT CStrelSDK::StopMicrophoneWizard()
{
    AVRT_LOG_INFO("Invoke Start");
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    if (m_nMicWizard != 0) {
        m_nMicWizard = 0;
        engine->StopMicTest();
    }
    return com::S_OK;
}

HRESULT CStrelSDK::StartSpeakerWizard(std::uint64_t speakerId, const char16_t* waveFile)
{
    const CTextConvert path(waveFile);
    AVRT_LOG_INFO("Invoke Start[Speaker:%llu, Wave:%s]", static_cast<unsigned long long>(speakerId),
                  path.GetUtf8());
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr || waveFile == nullptr) {
        return com::E_FAIL;
    }
    if (engine->SetSpeakerDevice(DeviceIdOf(kDeviceSpeaker, speakerId).c_str()) != 0 ||
        engine->PlaySoundSource(path.GetUtf8(), 0) != 0) {
        return com::E_FAIL;
    }
    m_nSpeakerWizard = 1;
    return com::S_OK;
}

HRESULT CStrelSDK::StopSpeakerWizard()
{
    AVRT_LOG_INFO("Invoke Start");
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    if (m_nSpeakerWizard != 0) {
        m_nSpeakerWizard = 0;
        engine->StopSoundSource();
    }
    return com::S_OK;
}

HRESULT CStrelSDK::StartCameraPreview(std::uint64_t cameraId, AVWindow window)
{
    AVRT_LOG_INFO("Invoke Start[Camera:%llu, wnd:%#llX]", static_cast<unsigned long long>(cameraId),
                  static_cast<unsigned long long>(window));
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    m_bCameraOpened = 0;
    m_hLocalPreviewWnd = 0;
    OnLocalVideoState(false);
    OnDeviceCloseStatus(AVDeviceCamera, engine->CloseCamera() == 0);
    engine->StopPreview();
    if (engine->SetCameraDevice(DeviceIdOf(kDeviceCamera, cameraId).c_str()) != 0 ||
        engine->StartPreview(window) != 0) {
        return com::E_FAIL;
    }
    const int flip = std::atoi(ReadIni(AppFolders::SettingsIniPath(), "MirrorSetting/vermode", "0").c_str());
    engine->SetVerticalMirror(flip != 0);
    m_hLocalPreviewWnd = window;
    m_bCameraPreview = 1;
    return com::S_OK;
}

HRESULT CStrelSDK::StartTestCameraPreview(std::uint64_t cameraId, AVWindow window)
{
    AVRT_LOG_INFO("Invoke Start[Camera:%llu, wnd:%#llX]", static_cast<unsigned long long>(cameraId),
                  static_cast<unsigned long long>(window));
    m_bTestPreviewRunning = 1;
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    m_bTestCameraPreview = 1;
    engine->StopPreview();
    if (engine->SetCameraDevice(DeviceIdOf(kDeviceCamera, cameraId).c_str()) != 0 ||
        engine->StartPreview(window) != 0) {
        return com::E_FAIL;
    }
    return com::S_OK;
}

HRESULT CStrelSDK::StopCameraPreview()
{
    AVRT_LOG_INFO("Invoke Start");
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    if (m_bCameraPreview == 0) {
        return com::S_OK;
    }
    m_bCameraPreview = 0;
    m_hLocalPreviewWnd = 0;
    OnDeviceCloseStatus(AVDeviceCamera, engine->CloseCamera() == 0);
    return engine->StopPreview() == 0 ? com::S_OK : com::E_FAIL;
}

HRESULT CStrelSDK::StopTestCameraPreview()
{
    AVRT_LOG_INFO("Invoke Start");
    m_bTestPreviewRunning = 0;
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    if (m_bTestCameraPreview == 0) {
        return com::S_OK;
    }
    m_bTestCameraPreview = 0;
    return engine->StopPreview() == 0 ? com::S_OK : com::E_FAIL;
}

HRESULT CStrelSDK::EnumDevices(EAVDeviceType type, com::IObjectCollection* list)
{
    list->Clear();
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    std::vector<DeviceInfo> devices;
    const char* kind = type == AVDeviceCamera ? "Camera" : type == AVDeviceMic ? "mic" : "speaker";
    AVRT_LOG_INFO("Enum %s Start......", kind);
    const int listed = type == AVDeviceCamera ? engine->GetCameraList(&devices)
                       : type == AVDeviceMic  ? engine->GetMicrophoneList(&devices)
                                              : engine->GetSpeakerList(&devices);
    if (listed != 0) {
        devices.clear();
    }
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const DeviceInfo& device = devices[i];
        if (device.name.empty() ||
            (type == AVDeviceCamera && device.name.find("Rear") != std::string::npos)) {
            continue;
        }
        const int index = static_cast<int>(i);
        const std::u16string id = CTextConvert(device.id.c_str()).GetWide();
        const std::u16string name = CTextConvert(device.name.c_str()).GetWide();
        // The engine gives no default flags: engine 12 reads them from the name.
        const int flag =
            EffectiveEngineType() == 12 && device.name.find("default") != std::string::npos ? 1 : 0;
        HRESULT added = com::E_FAIL;
        if (type == AVDeviceCamera) {
            if (auto camera = NewObject<CAVDeviceVideoCamera>()) {
                camera->InitFromEngine(index, id.c_str(), name.c_str(), 0, 0);
                added = list->AddObject(static_cast<IAVDeviceVideoCamera*>(camera.Get()));
            }
        } else if (type == AVDeviceMic) {
            if (auto mic = NewObject<CAVDeviceAudioMic>()) {
                mic->InitFromEngine(index, id.c_str(), name.c_str(), flag, flag);
                mic->BindAdapter(this, m_pAVRTFramework.load());
                added = list->AddObject(static_cast<IAVDeviceAudioMic*>(mic.Get()));
            }
        } else if (auto speaker = NewObject<CAVDeviceAudioSpeaker>()) {
            speaker->InitFromEngine(index, id.c_str(), name.c_str(), flag, flag);
            speaker->BindAdapter(this, m_pAVRTFramework.load());
            added = list->AddObject(static_cast<IAVDeviceAudioSpeaker*>(speaker.Get()));
        }
        if (com::Failed(added)) {
            return com::E_FAIL;
        }
        AVRT_LOG_INFO("id:%d, name:%s", index, device.name.c_str());
    }
    AVRT_LOG_INFO("Enum %s end......", type == AVDeviceMic ? "Mic" : kind);
    return com::S_OK;
}

HRESULT CStrelSDK::UpdateDeviceCache(EAVDeviceType type, bool update)
{
    AVRT_LOG_INFO("Invoke Start[DeviceType:%d, Update:%d]", static_cast<int>(type), update ? 1 : 0);
    if (m_pAVRTFramework == nullptr) {
        return com::E_FAIL;
    }
    ComPtr<IAVDeviceMgr> manager = FindObject<IAVDeviceMgr>(kObjDeviceMgr);
    if (!manager) {
        return com::E_FAIL;
    }
    if (type == AVDeviceAll) {
        int done = 0;
        for (const EAVDeviceType each : {AVDeviceMic, AVDeviceSpeaker, AVDeviceCamera}) {
            done += com::Succeeded(UpdateDeviceCache(each, update)) ? 1 : 0;
        }
        return done == 3 ? com::S_OK : done > 0 ? com::S_FALSE : com::E_FAIL;
    }
    if (type != AVDeviceCamera && type != AVDeviceMic && type != AVDeviceSpeaker) {
        return com::E_FAIL;
    }
    com::IObjectCollection* raw = nullptr;
    if (com::Failed(CreateObjectCollection(&raw)) || raw == nullptr) {
        return com::E_FAIL;
    }
    ComPtr<com::IObjectCollection> list = ComPtr<com::IObjectCollection>::Adopt(raw);
    const HRESULT listed = EnumDevices(type, list.Get());
    if (com::Failed(listed)) {
        return listed;
    }
    AVDeviceCacheRecord record;
    record.update = update;
    record.type = type;
    record.devices = list.Get();
    const HRESULT stored = manager->SetDeviceCache(&record);
    if (com::Succeeded(stored)) {
        com::IObjectArray* array = nullptr;
        if (com::Succeeded(
                list->QueryInterface(com::IidOf<com::IObjectArray>(), reinterpret_cast<void**>(&array))) &&
            array != nullptr) {
            OnDeviceUpdated(type, array); // takes the reference
        }
    }
    return stored;
}

HRESULT CStrelSDK::ChangeMicDevice(std::uint64_t micId)
{
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    AVRT_LOG_INFO("Invoke Start[did_mic:%llu, did_mic:%d]", static_cast<unsigned long long>(micId),
                  static_cast<int>(micId));
    engine->SetRecordDevice(DeviceIdOf(kDeviceMicrophone, micId).c_str());
    return com::S_OK;
}

HRESULT CStrelSDK::ChangeSpeakerDevice(std::uint64_t speakerId)
{
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    AVRT_LOG_INFO("Invoke Start[did_speaker:%llu, did_speaker:%d]",
                  static_cast<unsigned long long>(speakerId), static_cast<int>(speakerId));
    engine->SetSpeakerDevice(DeviceIdOf(kDeviceSpeaker, speakerId).c_str());
    return com::S_OK;
}

HRESULT CStrelSDK::ChangeCameraDevice(std::uint64_t cameraId)
{
    MediaEngine* engine = MediaEngine::SDK();
    if (engine == nullptr) {
        return com::E_FAIL;
    }
    engine->SetCameraDevice(DeviceIdOf(kDeviceCamera, cameraId).c_str());
    AVRT_LOG_INFO("Invoke Start[did_camera:%llu, did_camera:%d]", static_cast<unsigned long long>(cameraId),
                  static_cast<int>(cameraId));
    return com::S_OK;
}

HRESULT CStrelSDK::OnRefreshLocalCameraList()
{
    AVRT_LOG_INFO("Invoke Start[OnRefreshLocalCameraList]");
    RefreshDeviceList(3, u"");
    return com::S_OK;
}

HRESULT CStrelSDK::OnRestoreLocalVideo(std::uint64_t cameraId)
{
    AVRT_LOG_INFO("Invoke Start[did_camera:%llu,open_video_status:%d]",
                  static_cast<unsigned long long>(cameraId), m_nCameraState);
    if (m_nCameraState == 1 || m_nCameraState == 2) {
        StartVideo(cameraId);
    }
    m_nCameraState = 2;
    return com::S_OK;
}

// Engine thread: touches no member, only hands a copy of the id on.
void CStrelSDK::OnDeviceChanged(std::int32_t deviceKind, std::int32_t deviceIndex, std::int32_t added)
{
    AVRT_LOG_INFO("status:%d,id:%d kind:%d", added, deviceIndex, deviceKind);
    const std::u16string id = CTextConvert(std::to_string(deviceIndex).c_str()).GetWide();
    NotifyDeviceListChanged(100, id.c_str());
    RefreshDeviceList(deviceKind == kDeviceCamera ? 3 : 4, id.c_str());
}

// Engine thread: touches no member, only hands a copy of the id on. The
// host knows a device by the id of its device object (the list's base and
// the engine's index), the engine by its own name.
bool CStrelSDK::OnDefaultDeviceChanged(std::int32_t infoType, const char* deviceId)
{
    if (deviceId == nullptr) {
        AVRT_LOG_INFO("id null info_type:%d", infoType);
        return false;
    }
    AVRT_LOG_INFO("begin info_type:%d,id:%s", infoType, deviceId);
    std::string hostId = deviceId;
    if (MediaEngine* engine = MediaEngine::SDK()) {
        std::vector<DeviceInfo> devices;
        const bool microphone = infoType == 1;
        if ((microphone ? engine->GetMicrophoneList(&devices) : engine->GetSpeakerList(&devices)) == 0) {
            for (std::size_t i = 0; i < devices.size(); ++i) {
                if (devices[i].id == deviceId) {
                    hostId = std::to_string((microphone ? AVRT::kMicIdBase : AVRT::kSpeakerIdBase) + i);
                    break;
                }
            }
        }
    }
    const std::u16string id = CTextConvert(hostId.c_str()).GetWide();
    PostDefaultDeviceChanged(infoType, id.c_str());
    AVRT_LOG_INFO("end info_type:%d", infoType);
    return true;
}

// Engine thread: as above. The status is only logged; the lists of both
// audio kinds are read again.
std::int32_t CStrelSDK::OnDeviceStateChanged(std::int32_t status, const char* deviceId)
{
    const char* text = deviceId != nullptr ? deviceId : "";
    AVRT_LOG_INFO("status:%d,id:%s", status, text);
    const std::u16string id = CTextConvert(text).GetWide();
    NotifyDeviceListChanged(100, id.c_str());
    return RefreshDeviceList(4, id.c_str());
}

} // namespace avrt
