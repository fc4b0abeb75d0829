#include "MediaAudio.h"

#include "MediaJobParts.h"
#include "MediaRoomFaces.h"
#include "log/LogManager.h"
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

MediaAudio::MediaAudio(const MediaEngineParts& engine, MediaThreadParts& thread, MediaVolumeState& mic,
                       MediaVolumeState& speaker)
    : m_engine(engine), m_thread(thread), m_mic(mic), m_speaker(speaker)
{
}

void MediaAudio::FixStart(bool microphoneOn)
{
    m_startFixed = true;
    m_fixedMicrophoneOn = microphoneOn;
}

void MediaAudio::PublishAudio(bool publish)
{
    if (m_thread.Reposted("PublishAudio", [this, publish] { PublishAudio(publish); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::PublishAudio"), LogLevel::Info, QString());
    if (auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(m_engine.AVRoom())) {
        audio->PublishAudio(publish ? 1 : 0);
    }
}

void MediaAudio::ScribbleAudio(USERID uid, bool subscribe)
{
    if (m_thread.Reposted("ScribbleAudio", [this, uid, subscribe] { ScribbleAudio(uid, subscribe); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::ScribbleAudio"), LogLevel::Info, QString());
    if (auto audioEx = RoomFace<AVRT::IAVRoomAudioCtrlEx>(m_engine.AVRoom())) {
        audioEx->SubscribeAudioStream(uid, subscribe ? 1 : 0);
    }
}

void MediaAudio::MuteUser(USERID uid, bool enable)
{
    if (m_thread.Reposted("MuteUser", [this, uid, enable] { MuteUser(uid, enable); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::MuteUser"), LogLevel::Info, QString());
    if (auto audioEx = RoomFace<AVRT::IAVRoomAudioCtrlEx>(m_engine.AVRoom())) {
        const com::HRESULT res = audioEx->SubscribeAudioStream(uid, enable ? 1 : 0);
        QZ_LOG_FN(QStringLiteral("MediaManager::MuteUser"), LogLevel::Info,
                  QStringLiteral("SubscribeAudioStream res=%1").arg(res));
    } else {
        QZ_LOG_FN(QStringLiteral("MediaManager::MuteUser"), LogLevel::Info,
                  QStringLiteral("spAudioCtrl null"));
    }
}

void MediaAudio::StartAudio(bool enable, bool publish)
{
    if (m_startFixed) {
        enable = m_fixedMicrophoneOn;
        publish = false;
    }
    if (m_thread.Reposted("StartAudio", [this, enable, publish] { StartAudio(enable, publish); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StartAudio"), LogLevel::Info, QString());
    if (enable) {
        doStartAudio(publish);
    } else {
        doStopAudio();
    }
}

bool MediaAudio::doStartAudio(bool publish)
{
    QZ_LOG_FN(QStringLiteral("MediaManager::doStartAudio"), LogLevel::Info, QString());
    if (!m_engine.EngineValid()) {
        return false;
    }
    com::HRESULT hr = com::E_FAIL;
    if (auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(m_engine.AVRoom())) {
        hr = audio->StartAudio(publish ? 1 : 0);
    }
    return hr >= 0;
}

bool MediaAudio::doStopAudio()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::doStopAudio"), LogLevel::Info, QString());
    if (!m_engine.EngineValid()) {
        return false;
    }
    com::HRESULT hr = com::E_FAIL;
    if (auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(m_engine.AVRoom())) {
        hr = audio->StopAudio();
    }
    return hr >= 0;
}

bool MediaAudio::StopAudioPrivate()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::StopAudioPrivate"), LogLevel::Info,
              QStringLiteral("StopAudioPrivate execute"));
    if (!m_engine.EngineValid()) {
        return false;
    }
    com::HRESULT hr = com::E_FAIL;
    if (auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(m_engine.AVRoom())) {
        audio->PublishAudio(0);
        hr = audio->StopAudio();
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StopAudioPrivate"), LogLevel::Info,
              QStringLiteral("StopAudioPrivate execute finish"));
    return hr >= 0;
}

void MediaAudio::SetVolume(EDeviceDirect dir, int volume)
{
    if (m_thread.Reposted("SetVolume", [this, dir, volume] { SetVolume(dir, volume); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::SetVolume"), LogLevel::Plain,
              QStringLiteral("(%1, %2)").arg(int(dir)).arg(volume));
    const bool mic = dir == EDD_Input;
    MediaVolumeState& record = mic ? m_mic : m_speaker;
    if (volume == kMute) {
        if (!mic) {
            QZ_LOG_FN(QStringLiteral("MediaManager::SetVolume"), LogLevel::Info,
                      QStringLiteral("MuteOutputAudio"));
        }
        record.muted.store(true);
    } else if (volume == kUnmute) {
        if (!mic) {
            QZ_LOG_FN(QStringLiteral("MediaManager::SetVolume"), LogLevel::Info,
                      QStringLiteral("UnmuteOutputAudio"));
        }
        record.muted.store(false);
    } else if (mic && volume == kOpenInput) {
        record.enabled.store(true);
    } else if (mic && volume == kCloseInput) {
        record.enabled.store(false);
    } else {
        record.level.store(qBound(0, volume, 100));
    }
    if (!m_engine.EngineValid()) {
        return;
    }
    auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(m_engine.AVRoom());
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

int MediaAudio::GetVolume(EDeviceDirect dir)
{
    if (!m_engine.EngineValid()) {
        return 0;
    }
    const MediaVolumeState& record = dir == EDD_Input ? m_mic : m_speaker;
    if (record.muted.load()) {
        return kMute;
    }
    if (dir == EDD_Input && !record.enabled.load()) {
        return kCloseInput;
    }
    return record.level.load();
}

void MediaAudio::SetMgrVolume(EDeviceDirect dir, int volume)
{
    if (m_thread.Reposted("SetMgrVolume", [this, dir, volume] { SetMgrVolume(dir, volume); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::SetMgrVolume"), LogLevel::Plain,
              QStringLiteral("(%1, 0x%2)").arg(int(dir)).arg(quint32(volume), 0, 16));
    (dir == EDD_Input ? m_mic : m_speaker).level.store(qBound(0, volume, 100));
}

int MediaAudio::GetMgrVolume(EDeviceDirect dir)
{
    if (!m_engine.EngineValid()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::GetMgrVolume"), LogLevel::Info,
                  QStringLiteral("p_sdk_manager_->IsSDKValid()"));
        return 0;
    }
    return (dir == EDD_Input ? m_mic : m_speaker).level.load();
}

void MediaAudio::PrepareAudioDevice(EDeviceDirect dir, int volume, bool openDevice)
{
    if (!m_engine.EngineValid()) {
        return;
    }
    auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(m_engine.AVRoom());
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

void MediaAudio::SetMicEnhanceLevel(long level)
{
    if (m_thread.Reposted("SetMicEnhanceLevel", [this, level] { SetMicEnhanceLevel(level); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::SetMicEnhanceLevel"), LogLevel::Info, QString());
    if (!m_engine.EngineValid()) {
        return;
    }
    auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(m_engine.AVRoom());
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

long MediaAudio::GetMicEnhanceLevel()
{
    if (!m_engine.EngineValid()) {
        return -1;
    }
    auto audio = RoomFace<AVRT::IAVRoomAudioCtrl>(m_engine.AVRoom());
    if (!audio) {
        return -1;
    }
    if (auto device = AudioDevice<AVRT::IAVDeviceAudioMic>(audio.Get(), AVRT::AVDeviceMic)) {
        return long(device->GetEnhanceLevel());
    }
    return -1;
}

void MediaAudio::OnAudioDataArrived(unsigned char* data, int sizeBytes, int channels, int sampleRate,
                                    int bytesPerSample)
{
    IAVDataBridge::instance()->notifyAudioDataArrived(data, sizeBytes, channels, sampleRate, bytesPerSample);
}

// The three audio switches of the AV room: S_FALSE (accepted) counts as success.
template <class Call>
static bool RoomAudioSwitch(bool engineValid, const com::ComPtr<AVRT::IAVRoom>& room, Call call)
{
    if (!engineValid) {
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
bool MediaAudio::SetQZPlayerStatus(bool playing)
{
    QZ_LOG_FN(QStringLiteral("MediaManager::SetQZPlayerStatus"), LogLevel::Info, QString());
    if (!m_engine.EngineValid()) {
        return false;
    }
    const auto set = [this, playing] {
        const bool done =
            RoomAudioSwitch(m_engine.EngineValid(), m_engine.AVRoom(), [playing](AVRT::IAVRoomAudioCtrl* a) {
                return a->SetQZPlayerStatus(playing ? 1 : 0);
            });
        if (!done) {
            QZ_LOG_FN(QStringLiteral("MediaManager::SetQZPlayerStatus"), LogLevel::Info,
                      QStringLiteral("refused (%1)").arg(playing ? 1 : 0));
        }
        return done;
    };
    if (!m_thread.HasMediaThread()) {
        QZ_LOG_FN(QStringLiteral("MediaManager::SetQZPlayerStatus"), LogLevel::Info,
                  QStringLiteral("no media thread"));
        return false;
    }
    if (m_thread.OnMediaThreadOrNone()) {
        return set();
    }
    m_thread.OnMediaThread("SetQZPlayerStatus", [set] { set(); });
    return true;
}

void MediaAudio::SetEnableAiDeNoise(bool enable)
{
    if (m_thread.Reposted("SetEnableAiDeNoise", [this, enable] { SetEnableAiDeNoise(enable); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::SetEnableAiDeNoise"), LogLevel::Info, QString());
    RoomAudioSwitch(m_engine.EngineValid(), m_engine.AVRoom(),
                    [enable](AVRT::IAVRoomAudioCtrl* a) { return a->SetEnableAiDeNoise(enable ? 1 : 0); });
}

void MediaAudio::SetEnableAiKrisp(bool enable)
{
    if (m_thread.Reposted("SetEnableAiKrisp", [this, enable] { SetEnableAiKrisp(enable); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::SetEnableAiKrisp"), LogLevel::Info, QString());
    RoomAudioSwitch(m_engine.EngineValid(), m_engine.AVRoom(),
                    [enable](AVRT::IAVRoomAudioCtrl* a) { return a->SetEnableAiKrisp(enable ? 1 : 0); });
}

// ---------------------------------------------------------------- karaoke, recording

void MediaAudio::SetKaraokeSetup(bool enable, const QString& music, bool second)
{
    if (m_thread.Reposted("SetKaraokeSetup",
                          [this, enable, music, second] { SetKaraokeSetup(enable, music, second); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::SetKaraokeSetup"), LogLevel::Info, QString());
    if (!m_engine.EngineValid()) {
        return;
    }
    if (auto karaoke = RoomFace<AVRT::IAVRoomKaraokeCtrl>(m_engine.AVRoom())) {
        karaoke->KaraokeSetup(enable ? 1 : 0, WideText(music).c_str());
    }
}

void MediaAudio::ResetKaraoke()
{
    if (m_thread.Reposted("ResetKaraoke", [this] { ResetKaraoke(); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::ResetKaraoke"), LogLevel::Info, QString());
    if (!m_engine.EngineValid()) {
        return;
    }
    if (auto karaoke = RoomFace<AVRT::IAVRoomKaraokeCtrl>(m_engine.AVRoom())) {
        karaoke->KaraokeReset();
    }
}

void MediaAudio::RecordAudio(bool record, const QString& path, const QString& name)
{
    // Queued, in order with the other steps; nobody waits for its answer.
    if (m_thread.Reposted("RecordAudio", [this, record, path, name] { RecordAudio(record, path, name); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::RecordAudio"), LogLevel::Info, QStringLiteral("begin"));
    if (m_engine.EngineValid()) {
        if (auto recorder = RoomFace<AVRT::IAVRoomRecord>(m_engine.AVRoom())) {
            if (record) {
                recorder->SetRecordMode(AVRT::EAVRoomRecordMode(0));
                recorder->SetRecordParam(0, WideText(path).c_str());
                recorder->StartRecord();
            } else {
                recorder->StopRecord();
            }
        }
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::RecordAudio"), LogLevel::Info, QStringLiteral("end"));
}

// ---------------------------------------------------------------- speech grading and playback

// The speech-grading family: a log line, then the room call when an engine is loaded.
template <class Call>
static void SpeechCall(bool engineValid, const com::ComPtr<AVRT::IAVRoom>& room, Call call)
{
    if (!engineValid) {
        return;
    }
    if (auto speech = RoomFace<AVRT::IAVRoomSpeechGrading>(room)) {
        call(speech.Get());
    }
}

void MediaAudio::BeginSpeechGrading(const QString& info)
{
    if (m_thread.Reposted("BeginSpeechGrading", [this, info] { BeginSpeechGrading(info); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::BeginSpeechGrading"), LogLevel::Info, QString());
    SpeechCall(m_engine.EngineValid(), m_engine.AVRoom(),
               [&](AVRT::IAVRoomSpeechGrading* s) { s->BeginSpeechGrading(WideText(info).c_str()); });
}

void MediaAudio::EndSpeechGrading(const QString& reason)
{
    if (m_thread.Reposted("EndSpeechGrading", [this, reason] { EndSpeechGrading(reason); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::EndSpeechGrading"), LogLevel::Info, QString());
    SpeechCall(m_engine.EngineValid(), m_engine.AVRoom(),
               [&](AVRT::IAVRoomSpeechGrading* s) { s->EndSpeechGrading(WideText(reason).c_str()); });
}

void MediaAudio::StarPlayAudioFile(const QString& info)
{
    if (m_thread.Reposted("StarPlayAudioFile", [this, info] { StarPlayAudioFile(info); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StarPlayAudioFile"), LogLevel::Info, QString());
    SpeechCall(m_engine.EngineValid(), m_engine.AVRoom(),
               [&](AVRT::IAVRoomSpeechGrading* s) { s->StarPlayAudioFile(WideText(info).c_str()); });
}

void MediaAudio::StopPlayAudioFile()
{
    if (m_thread.Reposted("StopPlayAudioFile", [this] { StopPlayAudioFile(); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StopPlayAudioFile"), LogLevel::Info, QString());
    SpeechCall(m_engine.EngineValid(), m_engine.AVRoom(),
               [](AVRT::IAVRoomSpeechGrading* s) { s->StopPlayAudioFile(); });
}

void MediaAudio::StarPlayAudioUrl(const QString& url)
{
    if (m_thread.Reposted("StarPlayAudioUrl", [this, url] { StarPlayAudioUrl(url); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StarPlayAudioUrl"), LogLevel::Info, QString());
    SpeechCall(m_engine.EngineValid(), m_engine.AVRoom(),
               [&](AVRT::IAVRoomSpeechGrading* s) { s->StarPlayAudioUrl(WideText(url).c_str()); });
}

void MediaAudio::StopPlayAudioUrl()
{
    if (m_thread.Reposted("StopPlayAudioUrl", [this] { StopPlayAudioUrl(); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StopPlayAudioUrl"), LogLevel::Info, QString());
    SpeechCall(m_engine.EngineValid(), m_engine.AVRoom(),
               [](AVRT::IAVRoomSpeechGrading* s) { s->StopPlayAudioUrl(); });
}
