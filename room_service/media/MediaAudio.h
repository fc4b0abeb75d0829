#pragma once

// The audio job of a classroom's media side: the own microphone and its
// publishing, other members' audio, the volume records the classroom sink
// shares (their special codes: mute, unmute, input open and closed), the
// microphone's enhancement, recording, karaoke, the three audio switches,
// speech grading with its playback, and the captured audio for the
// process's data bridge.
//
// Threads: each operation re-posts itself to the media thread; the volume
// and publish readers answer on any thread. The captured audio arrives on
// the runtime's thread through the host object.

#include "RoomFaces.h"

#include <atomic>

// The captured-audio entry the host object forwards the room's audio to.
class IQZRoomAudioDataCallback
{
public:
    virtual ~IQZRoomAudioDataCallback() = default;
    virtual void OnAudioDataArrived(unsigned char* data, int sizeBytes, int channels, int sampleRate,
                                    int bytesPerSample) = 0;
};

namespace room_media {

class MediaEngineParts;
class MediaThreadParts;

class MediaAudio final : public IRoomMediaAudio, public IQZRoomAudioDataCallback
{
public:
    // The engine and the media thread it acts through, and the volume
    // records it keeps (the manager's, which outlive it).
    MediaAudio(const MediaEngineParts& engine, MediaThreadParts& thread, MediaVolumeState& mic,
               MediaVolumeState& speaker);

    void SetVolume(EDeviceDirect dir, int volume) override;
    int GetVolume(EDeviceDirect dir) override;
    void SetMgrVolume(EDeviceDirect dir, int volume) override;
    int GetMgrVolume(EDeviceDirect dir) override;
    void SetMicEnhanceLevel(long level) override;
    long GetMicEnhanceLevel() override;
    void RecordAudio(bool record, const QString& path, const QString& name) override;
    void SetKaraokeSetup(bool enable, const QString& music, bool second) override;
    void ResetKaraoke() override;
    void MuteUser(USERID uid, bool enable) override;
    void StartAudio(bool enable, bool publish) override;
    void PublishAudio(bool enable) override;
    void ScribbleAudio(USERID uid, bool enable) override;
    bool IsAudioPublished() override { return m_audioPublished.load(); }
    bool SetQZPlayerStatus(bool playing) override;
    void SetEnableAiDeNoise(bool enable) override;
    void SetEnableAiKrisp(bool enable) override;
    void BeginSpeechGrading(const QString& info) override;
    void EndSpeechGrading(const QString& reason) override;
    void StarPlayAudioFile(const QString& info) override;
    void StopPlayAudioFile() override;
    void StarPlayAudioUrl(const QString& url) override;
    void StopPlayAudioUrl() override;

    // The engine's report of the own microphone stream.
    void SetAudioPublished(bool published) { m_audioPublished.store(published); }
    bool doStartAudio(bool publish);
    bool doStopAudio();
    bool StopAudioPrivate();
    void PrepareAudioDevice(EDeviceDirect dir, int volume, bool openDevice);
    // The demo rooms: every start of the audio turns the microphone on or
    // off as given here, and publishes nothing.
    void FixStart(bool microphoneOn);

    void OnAudioDataArrived(unsigned char* data, int sizeBytes, int channels, int sampleRate,
                            int bytesPerSample) override;

private:
    const MediaEngineParts& m_engine;
    MediaThreadParts& m_thread;
    MediaVolumeState& m_mic;
    MediaVolumeState& m_speaker;
    std::atomic<bool> m_audioPublished{false};
    bool m_startFixed = false;
    bool m_fixedMicrophoneOn = false;
};

} // namespace room_media

using room_media::MediaAudio;
