// The audio side of the media manager: the local microphone, remote users'
// audio, the volume records with their special codes, the microphone
// enhancement and the captured-audio entry for the data bridge.
#include "MediaManager.h"
#include "MediaRoomFaces.h"
#include "room/IAVDataBridge.h"

namespace {

constexpr int kMute = 0x7FFFFFFF;
constexpr int kUnmute = 0x7FFFFFFE;
constexpr int kOpenInput = 0x7EFFFFFF;
constexpr int kCloseInput = 0x7EFFFFFE;

template <class D> com::ComPtr<D> AudioDevice(AVRT::IAVRoomAudioCtrl* audio, AVRT::EAVDeviceType kind)
{
    com::ComPtr<AVRT::IAVDevice> device;
    com::ComPtr<D> face;
    if (com::Succeeded(audio->GetAudioDevice(kind, device.Put())) && device) {
        device.As(face);
    }
    return face;
}

} // namespace

void MediaManager::PublishAudio(bool publish)
{
    if (Reposted("PublishAudio", [this, publish] { PublishAudio(publish); })) {
        return;
    }
    Info("PublishAudio");
    if (auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(AVRoom())) {
        audio->PublishAudio(publish ? 1 : 0);
    }
}

void MediaManager::ScribleAudio(USERID uid, bool subscribe)
{
    if (Reposted("ScribleAudio", [this, uid, subscribe] { ScribleAudio(uid, subscribe); })) {
        return;
    }
    Info("ScribleAudio");
    if (auto audioEx = RoomFace<AVRT::IAVRoomAudioCtrlEx>(AVRoom())) {
        audioEx->SubscribeAudioStream(uid, subscribe ? 1 : 0);
    }
}

void MediaManager::MuteUser(USERID uid, bool enable)
{
    if (Reposted("MuteUser", [this, uid, enable] { MuteUser(uid, enable); })) {
        return;
    }
    Info("MuteUser");
    if (auto audioEx = RoomFace<AVRT::IAVRoomAudioCtrlEx>(AVRoom())) {
        const com::HRESULT res = audioEx->SubscribeAudioStream(uid, enable ? 1 : 0);
        Info("MuteUser", QStringLiteral("SubscribeAudioStream res=%1").arg(res));
    } else {
        Info("MuteUser", QStringLiteral("spAudioCtrl null"));
    }
}

void MediaManager::StartAudio(bool enable, bool publish)
{
    if (Reposted("StartAudio", [this, enable, publish] { StartAudio(enable, publish); })) {
        return;
    }
    Info("StartAudio");
    if (enable) {
        doStartAudio(publish);
    } else {
        doStopAudio();
    }
}

bool MediaManager::doStartAudio(bool publish)
{
    Info("doStartAudio");
    if (!m_sdkManager->IsSDKValid()) {
        return false;
    }
    com::HRESULT hr = com::E_FAIL;
    if (auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(AVRoom())) {
        hr = audio->StartAudio(publish ? 1 : 0);
    }
    return hr >= 0;
}

bool MediaManager::doStopAudio()
{
    Info("doStopAudio");
    if (!m_sdkManager->IsSDKValid()) {
        return false;
    }
    com::HRESULT hr = com::E_FAIL;
    if (auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(AVRoom())) {
        hr = audio->StopAudio();
    }
    return hr >= 0;
}

bool MediaManager::StopAudioPrivate()
{
    Info("StopAudioPrivate", QStringLiteral("StopAudioPrivate execute"));
    if (!m_sdkManager->IsSDKValid()) {
        return false;
    }
    com::HRESULT hr = com::E_FAIL;
    if (auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(AVRoom())) {
        audio->PublishAudio(0);
        hr = audio->StopAudio();
    }
    Info("StopAudioPrivate", QStringLiteral("StopAudioPrivate execute finish"));
    return hr >= 0;
}

void MediaManager::SetVolume(EDeviceDirect dir, int volume)
{
    if (Reposted("SetVolume", [this, dir, volume] { SetVolume(dir, volume); })) {
        return;
    }
    Line("SetVolume", QStringLiteral("(%1, %2)").arg(int(dir)).arg(volume));
    const bool mic = dir == EDD_Input;
    MediaVolumeState& record = mic ? *m_micVolume : *m_speakerVolume;
    if (volume == kMute) {
        if (!mic) {
            Info("SetVolume", QStringLiteral("MuteOutputAudio"));
        }
        record.muted.store(true);
    } else if (volume == kUnmute) {
        if (!mic) {
            Info("SetVolume", QStringLiteral("UnmuteOutputAudio"));
        }
        record.muted.store(false);
    } else if (mic && volume == kOpenInput) {
        record.enabled.store(true);
    } else if (mic && volume == kCloseInput) {
        record.enabled.store(false);
    } else {
        record.level.store(qBound(0, volume, 100));
    }
    if (!m_sdkManager->IsSDKValid()) {
        return;
    }
    auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(AVRoom());
    if (!audio) {
        return;
    }
    if (mic) {
        if (auto device = AudioDevice<AVRT::IAVDeviceAudioMic>(audio.Get(), AVRT::AVDeviceMic)) {
            const bool open = record.enabled.load() && !record.muted.load();
            device->SetMute(open ? 0 : 1, 1);
            device->SetVolume(com::ULONG(record.level.load()));
        }
    } else if (auto device = AudioDevice<AVRT::IAVDeviceAudioSpeaker>(audio.Get(), AVRT::AVDeviceSpeaker)) {
        device->SetMute(record.muted.load() ? 1 : 0, 1);
        device->SetVolume(com::ULONG(record.level.load()));
    }
}

int MediaManager::GetVolume(EDeviceDirect dir)
{
    if (!m_sdkManager->IsSDKValid()) {
        return 0;
    }
    const MediaVolumeState& record = dir == EDD_Input ? *m_micVolume : *m_speakerVolume;
    if (record.muted.load()) {
        return kMute;
    }
    if (dir == EDD_Input && !record.enabled.load()) {
        return kCloseInput;
    }
    return record.level.load();
}

void MediaManager::SetMgrVolume(EDeviceDirect dir, int volume)
{
    if (Reposted("SetMgrVolume", [this, dir, volume] { SetMgrVolume(dir, volume); })) {
        return;
    }
    Line("SetMgrVolume", QStringLiteral("(%1, 0x%2)").arg(int(dir)).arg(quint32(volume), 0, 16));
    (dir == EDD_Input ? m_micVolume : m_speakerVolume)->level.store(qBound(0, volume, 100));
}

int MediaManager::GetMgrVolume(EDeviceDirect dir)
{
    if (m_sdkManager && !m_sdkManager->IsSDKValid()) {
        Info("GetMgrVolume", QStringLiteral("p_sdk_manager_->IsSDKValid()"));
        return 0;
    }
    return (dir == EDD_Input ? m_micVolume : m_speakerVolume)->level.load();
}

void MediaManager::PrepareAudioDevice(EDeviceDirect dir, int volume, bool openDevice)
{
    if (!m_sdkManager->IsSDKValid()) {
        return;
    }
    auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(AVRoom());
    if (!audio) {
        return;
    }
    if (dir == EDD_Input) {
        if (auto device = AudioDevice<AVRT::IAVDeviceAudioMic>(audio.Get(), AVRT::AVDeviceMic)) {
            device->SetMute(0, openDevice ? 1 : 0);
            device->SetVolume(com::ULONG(volume));
        }
    } else if (auto device = AudioDevice<AVRT::IAVDeviceAudioSpeaker>(audio.Get(), AVRT::AVDeviceSpeaker)) {
        device->SetMute(0, 1);
        device->SetVolume(com::ULONG(volume));
    }
}

void MediaManager::SetMicEnhanceLevel(long level)
{
    if (Reposted("SetMicEnhanceLevel", [this, level] { SetMicEnhanceLevel(level); })) {
        return;
    }
    Info("SetMicEnhanceLevel");
    if (!m_sdkManager->IsSDKValid()) {
        return;
    }
    auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(AVRoom());
    if (!audio) {
        return;
    }
    if (level <= 1) {
        audio->SetAudioFeature(AVRT::EAVRoomAudioFeature(8), 0);
        level = 1;
    } else {
        audio->SetAudioFeature(AVRT::EAVRoomAudioFeature(8), 1);
    }
    if (auto device = AudioDevice<AVRT::IAVDeviceAudioMic>(audio.Get(), AVRT::AVDeviceMic)) {
        device->SetEnhanceLevel(com::ULONG(level));
    }
}

long MediaManager::GetMicEnhanceLevel()
{
    if (!m_sdkManager->IsSDKValid()) {
        return -1;
    }
    auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(AVRoom());
    if (!audio) {
        return -1;
    }
    if (auto device = AudioDevice<AVRT::IAVDeviceAudioMic>(audio.Get(), AVRT::AVDeviceMic)) {
        return long(device->GetEnhanceLevel());
    }
    return -1;
}

void MediaManager::OnAudioDataArrived(unsigned char* data, int sizeBytes, int channels, int sampleRate,
                                      int bytesPerSample)
{
    IAVDataBridge::instance()->notifyAudioDataArrived(data, sizeBytes, channels, sampleRate, bytesPerSample);
}

// The three audio switches of the AV room: S_FALSE (accepted) counts as success.
template <class Call>
static bool RoomAudioSwitch(SDKManager* sdk, const com::ComPtr<AVRT::IAVRoom>& room, Call call)
{
    if (sdk == nullptr || !sdk->IsSDKValid()) {
        return false;
    }
    com::HRESULT hr = com::E_FAIL;
    if (auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(room)) {
        hr = call(audio.Get());
    }
    return hr >= 0;
}

// The runtime answers a switch only once its call worker ran it, which an
// engine step in progress holds for seconds: asked from another thread (a
// click's, the player's), the switch goes to the media thread and the answer
// is that it was asked; the engine's refusal is logged there.
bool MediaManager::SetQZPlayerStatus(bool playing)
{
    Info("SetQZPlayerStatus");
    if (!m_sdkManager || !m_sdkManager->IsSDKValid()) {
        return false;
    }
    const auto set = [this, playing] {
        const bool done = RoomAudioSwitch(m_sdkManager.get(), AVRoom(), [playing](AVRT::IAVRoomAudioCtrl* a) {
            return a->SetQZPlayerStatus(playing ? 1 : 0);
        });
        if (!done) {
            Info("SetQZPlayerStatus", QStringLiteral("refused (%1)").arg(playing ? 1 : 0));
        }
        return done;
    };
    if (!m_mediaThread) {
        Info("SetQZPlayerStatus", QStringLiteral("no media thread"));
        return false;
    }
    if (m_mediaThread->IsCurrentThread()) {
        return set();
    }
    OnMediaThread("SetQZPlayerStatus", [set] { set(); });
    return true;
}

void MediaManager::SetEnableAiDeNoise(bool enable)
{
    if (Reposted("SetEnableAiDeNoise", [this, enable] { SetEnableAiDeNoise(enable); })) {
        return;
    }
    Info("SetEnableAiDeNoise");
    RoomAudioSwitch(m_sdkManager.get(), AVRoom(),
                    [enable](AVRT::IAVRoomAudioCtrl* a) { return a->SetEnableAiDeNoise(enable ? 1 : 0); });
}

void MediaManager::SetEnableAiKrisp(bool enable)
{
    if (Reposted("SetEnableAiKrisp", [this, enable] { SetEnableAiKrisp(enable); })) {
        return;
    }
    Info("SetEnableAiKrisp");
    RoomAudioSwitch(m_sdkManager.get(), AVRoom(),
                    [enable](AVRT::IAVRoomAudioCtrl* a) { return a->SetEnableAiKrisp(enable ? 1 : 0); });
}
