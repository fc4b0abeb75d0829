#pragma once

#include "AudioFileWriter.h"
#include "Codecs.h"
#include "CoursePlayer.h"
#include "FileSound.h"
#include "SampleRing.h"
#include "Settings.h"
#include "StrellRoad.h"
#include "korbo/MediaEngine.h"
#include "korbo/MediaWire.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct SwsContext;

namespace korbo {

class DeviceWatch;
int64_t NowMs();
int64_t NowUs();

// The engine behind the MediaEngine statics. The pipeline can be made more
// than once in a process (the benchmark runs two); the statics hold one.
//
// Threads: the caller's thread runs the operations; four engine threads run
// from Initialize to Terminate: events (the listener's calls), network
// (receive, decode, session timers), video (capture, encode, send) and
// audio (capture, encode, send, playback mix). m_lock guards the shared
// state; codecs belong to the thread that uses them. On the strell road a
// fifth thread enters and leaves the signalling library's session, and the
// network thread alone hands packets and live service messages to the
// library and takes them from its queue: the library's threads never wait
// for m_lock.
class Engine : public QZ::Media::MediaEngine
{
public:
    Engine(int kind, Settings settings, QZ::Media::EngineEventListener* listener);
    ~Engine() override;

    int Initialize(const QZ::Media::EngineConfig& config);
    int Terminate();
    int Kind() const { return m_kind; }
    bool Crashed() const { return m_crashed; }

    int SetVerticalMirror(bool on) override;
    int GetCameraList(std::vector<QZ::Media::DeviceInfo>* out) override;
    int GetSpeakerList(std::vector<QZ::Media::DeviceInfo>* out) override;
    int GetMicrophoneList(std::vector<QZ::Media::DeviceInfo>* out) override;
    int SetCameraDevice(const char* deviceId) override;
    int SetRecordDevice(const char* deviceId) override;
    int SetSpeakerDevice(const char* deviceId) override;
    int PlaySoundSource(const char* path, int loops) override;
    int StopSoundSource() override;
    int StartMicTest() override;
    int StopMicTest() override;
    int ChangeMode(int mode) override;
    int StartLive(const char* userId, const char* url) override;
    int StopLive(const char* userId) override;
    int StartLiveRender(const char* userId, uint64_t window) override;
    int StopLiveRender(const char* userId) override;
    int OpenMic() override;
    int CloseMic() override;
    int StartMic() override;
    int StopMic() override;
    int SetSpeakerMute(bool mute) override;
    int SetMicMute(bool mute) override;
    int SubscribeAudio(const char* userId, bool subscribe) override;
    int SetMicVolume(int volume) override;
    int GetMicVolume() override;
    int SetSpeakerVolume(int volume) override;
    int GetSpeakerVolume() override;
    int OpenExternalCapture(int width, int height, int frameRate) override;
    int CloseExternalCapture() override;
    int PushExternalFrame(const uint8_t* bgra, int width, int height, int strideBytes) override;
    int OpenCamera() override;
    int CloseCamera() override;
    int StartPreview(uint64_t window) override;
    int StopPreview() override;
    int ChangeMirrorMode(int mode) override;
    int StartRender(const char* userId, uint64_t window) override;
    int StopRender(const char* userId) override;
    int ChangeRender(const char* userId, int option) override;
    int SetEncodeResolution(int width, int height) override;
    int GetCurrentMode() override;
    int EnterSession(const char* sessionId, const QZ::Media::SessionAttributes& attributes) override;
    int LeaveSession() override;
    int StartRecording(const char* path) override;
    int StopRecording() override;
    int PlayFile(const char* pathOrUrl, uint64_t window) override;
    int StopPlayFile() override;
    int SetAutoSwitchThresholds(const int32_t* values, int count) override;
    int SetVoiceEnhance(int level) override;
    int GetStatistics(QZ::Media::EngineStatistics* out) override;
    int EnableAudioLevelReport(int on) override;
    int EnableSpeedMonitor(int on) override;
    int EnableMediaEvents(int on) override;
    int EnableStatistics(int on) override;
    int EnableAudioDataCallback(int source, int on, QZ::Media::EngineAudioDataCallback* callback) override;
    int EnableVideoProcessCallback(int on, QZ::Media::EngineVideoProcessCallback* callback) override;
    int SendSessionMessage(const char* text, int messageType) override;
    int StartCourseVideo(const char* pathOrUrl, uint64_t window) override;
    int StopCourseVideo() override;
    int PauseCourseVideo(int pause) override;
    int SetCaptureSource(int source, const char* text, const int32_t* region) override;
    int GetCaptureSource() override;
    int ResetCaptureSource() override;
    int SetCaptureRegion(const int32_t* region) override;
    int GetClientInfo(std::string* out) override;
    int StartScreenShare(int width, int height, int frameRate) override;
    int StopScreenShare() override;
    int PushScreenFrame(const uint8_t* bgra, int width, int height, int strideBytes) override;
    int SetCameraType(int type) override;
    int SetTrialBitrate(int kbps) override;
    int SetSystemSpeakerVolume(int volume) override;
    int GetSystemSpeakerVolume() override;
    int SetDeviceChangeCallback(QZ::Media::EngineDeviceChangeCallback* callback) override;
    int SetEchoOption1(bool on) override;
    int SetEchoOption2(bool on) override;
    int SetEchoOption3(bool on) override;
    int SetAudioOptionA(bool on) override;
    int SetAudioOptionB(bool on) override;
    int SetMicSwitch(bool on) override;
    int GetEngineValue(int key) override;
    // The stored switches, by name ("SetEchoOption1", ...), for tests.
    bool Switch(const std::string& name) const;

    // For tests and the benchmark: the local user, the session state, and
    // the end-to-end delay of the last decoded video frame (capture to
    // render, microseconds).
    std::string LocalUser() const;
    int SessionState() const;
    int64_t LastVideoDelayUs() const;
    uint64_t FramesDecoded() const { return m_framesDecoded; }
    // The capture-to-render delays of the frames decoded since the last call.
    std::vector<int64_t> TakeVideoDelaysUs();

private:
    struct Reassembly
    {
        bool active = false;
        bool completed = false; // decoded: later copies of its fragments are ignored
        uint32_t sequence = 0;
        uint64_t captureUs = 0;
        bool keyframe = false;
        uint16_t received = 0;
        // Kept from frame to frame: its buffer is filled again.
        CodedFrame coded{wire::kMaxFragmentBytes};
    };
    // The most of a member's voice waiting for playout: 200 ms.
    static constexpr size_t kMaxPlaybackSamples = kAudioRate / 5;
    struct Member
    {
        uint8_t publishMask = 0;
        // video
        std::unique_ptr<VideoDecoder> video;
        Reassembly frame;
        bool haveLastSequence = false;
        uint32_t lastSequence = 0;
        bool needKeyframe = true;
        int64_t lastKeyRequestMs = 0;
        bool mediaHeard = false;   // any of its media came
        bool askedUnheard = false; // the last key request went before that
        int64_t lastVideoMs = 0;
        uint64_t lastCaptureUs = 0; // of the last picture decoded
        bool firstPicture = false;
        bool pictureLost = false;
        // audio
        std::unique_ptr<AudioDecoder> audio;
        SampleRing playback{kMaxPlaybackSamples};
        int64_t lastAudioMs = 0;
        bool firstAudio = false;
        bool audioLost = false;
        int level = 0;
    };
    // A live stream pulled for the member it shows (StartLive).
    struct LivePull
    {
        std::string url;
        std::string stream; // the relay's stream id
        Member media;       // its video's reassembly and decoder
        bool ended = false; // live event 2 raised; nothing more until pulled again
        // The strell road: the member whose video the stream carries, once
        // the live service served the pull.
        std::string broadcaster;
    };
    struct Frame
    {
        std::vector<uint8_t> bgra;
        int width = 0;
        int height = 0;
    };

    void EventLoop();
    void NetworkLoop();
    void VideoLoop();
    void AudioLoop();
    void Raise(QZ::Media::EngineEvent* event);
    bool Running() const { return m_running && !m_crashed; }
    // Fires the fault rules named for this call; false once crashed.
    bool Enter(const char* call);
    // The device of one kind, when the settings list it.
    int SelectDevice(const char* call, const std::vector<QZ::Media::DeviceInfo>& listed,
                     std::string& selected, const char* deviceId);
    void FireFault(const FaultRule& rule);
    void Send(std::vector<uint8_t> bytes);
    // The datagrams in order, handed over at once (a video frame's
    // fragments: one wake-up of the network thread, not one each).
    void SendAll(std::vector<std::vector<uint8_t>>&& datagrams);
    // The same, sent by the calling thread itself, which holds no engine
    // lock (the library's sends may wait for a handler that waits for
    // m_lock): the camera's and the microphone's media, sent as made.
    void SendNow(std::vector<std::vector<uint8_t>>&& datagrams);
    // The strell road.
    struct RoadCommand
    {
        uint64_t generation = 0;
        std::string session; // "": leave
    };
    // What goes to the road: media and the members' requests and messages
    // as packets of a stream type, the live service's as its messages.
    struct RoadOutput
    {
        std::vector<std::pair<int32_t, std::vector<uint8_t>>> packets;
        std::vector<std::pair<int32_t, std::string>> messages;
    };
    bool OnStrellRoad() const { return m_settings.road == Settings::Road::Strell; }
    void RoadLoop();
    void QueueRoad(RoadCommand command);
    RoadOutput SplitRoadOutput(std::vector<std::vector<uint8_t>>&& datagrams) const;
    void QueueRoadOutput(std::vector<std::vector<uint8_t>>&& datagrams);
    // What the library's thread hands over is handled on that thread, as
    // it comes: a packet wakes one thread, not that one and the network
    // thread besides. Each wakes the network thread when it brought one of
    // its timers forward.
    void HandleRoadPacket(const uint8_t* data, int size);
    void HandleRoadMember(const std::string& key, bool present);
    void HandleRoadLive(int32_t type, const std::string& text);
    void WakeNetworkIfDueLocked(int64_t nowMs);
    // m_roadLock held: the network thread took all that was queued.
    bool RoadQueuesEmptyLocked() const;
    void ExchangeWithRoad(int64_t nowMs);
    void HandleRoadMemberLocked(const std::string& user, bool present);
    // On the strell road the server sends a member's own datagrams back
    // only in an echo session, where it announces them under this name.
    std::string RoadEchoName() const { return "echo_" + m_localUser; }
    // Raises the end of what the member published.
    std::map<std::string, Member>::iterator
    RemoveMemberLocked(std::map<std::string, Member>::iterator member);
    void WakeNetwork();
    // The relay road's route trace: once the session is up, then every minute.
    void RouteLoop();
    void SetSessionStateLocked(int state);
    void SendJoinLocked(int64_t nowMs);
    void SendPublishLocked();
    // fromRoad: the timers' check of a road packet is made under the same
    // hold of the lock as the packet's handling.
    void HandleDatagram(const uint8_t* data, size_t size, int64_t nowMs, bool fromRoad = false);
    struct LivePull;
    // Media (live: LiveMedia, named by the stream id).
    void HandleMedia(korbo::wire::Reader& in, int64_t nowMs, bool live);
    void AddVideoFragmentLocked(const std::string& user, Member& member, LivePull* live, uint32_t sequence,
                                uint64_t captureUs, uint16_t fragment, uint16_t fragments, uint8_t flags,
                                const uint8_t* payload, size_t size, int64_t nowMs);
    void DecodeVideoLocked(const std::string& user, Member& member, LivePull* live, int64_t nowMs);
    void RequestKeyframeLocked(const std::string& user, Member& member, LivePull* live, int64_t nowMs);
    // At the session's start: the members already sending are asked at once,
    // not after their first frame that cannot be decoded.
    void AskMembersForKeyframesLocked(int64_t nowMs);
    // The next video frame is a key frame, made at once: the video thread
    // leaves its wait for the period instead of sleeping it out (a member
    // joining would otherwise wait up to a frame period for its first
    // picture).
    void KeyframeNowLocked();
    // Live streams.
    bool ParseLiveUrl(const std::string& url, std::string* stream, std::string* error) const;
    void SendModeLocked();
    void SendLivePullsLocked();
    void EndLivePullLocked(const std::string& user, LivePull& pull, const std::string& why);
    void AnnounceLiveLocked(const std::string& text);
    void EndLiveStreamLocked(const std::string& stream, const std::string& why);
    // Whether the address is the live server of this engine's road.
    bool IsLiveServer(const sockaddr_in& address) const;
    // The strell road: the live service's message that stands for a live
    // datagram of the relay road; false for another datagram or kind.
    bool LiveServiceMessage(const std::vector<uint8_t>& datagram, int32_t* type, std::string* text) const;
    void HandleRoadLiveLocked(int32_t type, const std::string& text);
    // The strell road: a live viewer's video comes only through its pulls.
    bool LiveViewerLocked() const;
    void CheckMembersLocked(int64_t nowMs);
    // When CheckMembersLocked next has something to do (a picture or sound
    // lost, a key frame asked again); nowMs plus a second at the latest.
    int64_t MembersDueMsLocked(int64_t nowMs) const;
    // When the network thread's next timer is due.
    int64_t NextDueMsLocked(int64_t nowMs) const;
    void UpdateStatisticsLocked(int64_t nowMs);
    void CheckSwitchThresholdsLocked(int64_t nowMs);
    void SendVideoFrame(const std::vector<EncodedFrame>& packets, uint32_t sequence, uint64_t captureUs);
    bool RenderTo(uint64_t window, const uint8_t* bgra, int width, int height, int64_t captureUs = 0);
    // A picture of width x height written by write straight into the
    // window's target, at the size the target shows it at when that is
    // smaller (the converter scales once, the painter only copies); true
    // when there is no target (nothing to show it in).
    bool RenderInto(uint64_t window, int width, int height, int64_t captureUs,
                    const std::function<bool(uint8_t* bgra, int width, int height)>& write);
    // The member's record, made when it is new: with a new member of a
    // session that is up, key frames are made for it and asked of it at once.
    Member& MemberLocked(const std::string& user);
    void StopCoursePlayer(bool announce);
    void StopFilePlayer();
    void AnnounceCourseVideo(int status, bool withAudio);
    uint8_t PublishMaskLocked() const;

    const int m_kind;
    const Settings m_settings;
    QZ::Media::EngineEventListener* const m_listener;

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_crashed{false};
    std::thread m_eventThread;
    std::thread m_networkThread;
    std::thread m_videoThread;
    std::thread m_audioThread;
    int m_socket = -1;
    sockaddr_in m_relay{};
    // An eventfd: the strell road's queues have work, or a time the network
    // thread waits for changed (a session entered or its state changed).
    int m_networkWake = -1;
    // The strell road: made at Initialize on that road; its thread and
    // queues (m_roadLock, taken after m_lock when both are held).
    std::unique_ptr<StrellRoad> m_road;
    std::thread m_roadThread;
    std::mutex m_roadLock;
    std::condition_variable m_roadWake;
    std::deque<RoadCommand> m_roadCommands;
    std::deque<std::pair<int32_t, std::vector<uint8_t>>> m_roadOutput;
    std::deque<std::pair<int32_t, std::string>> m_roadLiveOutput; // to the live service
    // The network thread's alone: the queues it took in its last exchange.
    std::deque<std::pair<int32_t, std::vector<uint8_t>>> m_takenOutput;
    std::deque<std::pair<int32_t, std::string>> m_takenLiveOutput;
    // When the network thread wakes next by itself (m_lock).
    int64_t m_networkDueMs = 0;
    int64_t m_lastRouteMs = 0;
    std::thread m_routeThread;
    std::mutex m_routeLock; // taken after m_lock when both are held
    std::condition_variable m_routeWake;
    bool m_routeWanted = false;

    std::mutex m_eventLock;
    std::condition_variable m_eventWake;
    std::deque<QZ::Media::EngineEvent*> m_events;

    mutable std::mutex m_lock;
    std::string m_localUser;
    std::string m_memberToken; // the entry's "token" attribute
    int64_t m_startMs = 0;
    std::vector<FaultRule> m_faults; // the rules not fired yet
    // devices
    bool m_cameraMissing = false;
    bool m_cameraUnplugged = false;
    bool m_cameraOpen = false;
    bool m_micOpen = false;
    bool m_micPublish = false;
    bool m_micTest = false;
    bool m_micMute = false;
    bool m_speakerMute = false;
    int m_micVolume = 255;
    int m_speakerVolume = 255;
    // A level of 0 to 255, as the speaker and microphone volumes: callers
    // scale their 0 to 100 volumes up to it.
    int m_systemSpeakerVolume = 255;
    std::map<std::string, bool> m_switches;
    int m_mode = QZ::Media::AV_MODE_REALTIME;
    // The camera's picture, previewed and sent: mirrored left to right,
    // upside down.
    int m_mirror = 0;
    bool m_verticalMirror = false;
    // The capture way of a real camera's driver; the synthetic camera has one.
    int m_cameraType = 0;
    // 1 or less: the microphone as it is; each level above lifts it 3 dB.
    int m_voiceEnhance = 0;
    // Not 0: the video's bit rate (kbit/s) in place of the settings' one.
    int m_trialKbps = 0;
    // Not 0: the coded size in place of the camera's.
    int m_encodeWidth = 0;
    int m_encodeHeight = 0;
    // The local audio recorded (StartRecording); m_recordLock guards it,
    // taken after m_lock when both are held.
    std::mutex m_recordLock;
    std::unique_ptr<AudioFileWriter> m_recorder;
    std::string m_cameraDevice;
    // The selected camera's place in the list (m_lock held).
    int CameraIndexLocked() const;
    std::string m_micDevice;
    std::string m_speakerDevice;
    // speaker test: the sound source's samples, where it is, loops to go (-1 endless)
    std::vector<int16_t> m_soundSource;
    std::size_t m_soundSourceAt = 0;
    int m_soundLoopsLeft = 0;
    uint64_t m_previewWindow = 0;
    // course video: one player at a time, a member named kCourseVideoUser
    std::unique_ptr<CoursePlayer> m_coursePlayer;
    bool m_courseAudio = false;
    // automatic switch: thresholds once given, and how long each is exceeded
    std::vector<int32_t> m_switchThresholds;
    int m_lossAboveSec = 0;
    int m_rttAboveSec = 0;
    std::map<std::string, LivePull> m_livePulls;
    // file playback: one at a time, ended by its length or StopPlayFile;
    // its sound and the course video's go to the speaker mix
    std::thread m_filePlayer;
    Voice m_fileVoice;
    Voice m_courseVoice;
    std::condition_variable m_filePlayWake;
    bool m_stopFilePlay = false;
    int m_captureSource = 0; // 0 camera, 1 external, 2 screen
    std::string m_captureText;
    std::vector<int32_t> m_captureRegion; // empty: the whole source
    int m_screenFrameRate = 0;
    bool m_externalOpen = false;
    bool m_screenShare = false;
    Frame m_externalFrame;
    Frame m_screenFrame;
    bool m_forceKeyframe = true;
    bool m_keyframeNow = false; // wakes the video thread's wait (m_videoWake)
    std::condition_variable m_videoWake;
    uint32_t m_keyRequests = 0;
    // switches and hooks
    bool m_levelReports = false;
    bool m_speedReports = false;
    bool m_mediaEvents = true;
    bool m_statistics = true;
    std::map<int, QZ::Media::EngineAudioDataCallback*> m_audioHooks;
    QZ::Media::EngineVideoProcessCallback* m_videoHook = nullptr;
    QZ::Media::EngineDeviceChangeCallback* m_deviceCallback = nullptr;
    // The sound server's defaults and devices, watched while a device-change
    // callback is set (src/EngineDevices.cpp).
    void WatchDevices(bool on);
    void TellDefaultDevice(int kind, const std::string& deviceName);
    void TellDeviceSet(int change, const std::string& deviceName);
    std::shared_ptr<DeviceWatch> m_deviceWatch;
    // session
    std::string m_sessionId;
    int m_state = 0;
    int64_t m_enteredMs = 0;
    int64_t m_lastJoinMs = 0;
    int64_t m_lastAckMs = 0;
    int64_t m_lastKeepAliveMs = 0;
    int m_refuseJoins = 0;
    int m_failEnters = 0; // EnterSession calls that fail at once
    bool m_silentJoin = false;
    std::string m_clientInfo;
    std::map<std::string, Member> m_members;
    std::vector<int16_t> m_decodedSound; // a member's packet, decoded; kept for its room
    std::string m_mediaUser;             // the sender named in a media datagram; kept for its room
    // The strell road: the entry that counts, the members the signalling
    // server announced, the route trace reports of the audio and video paths.
    uint64_t m_roadGeneration = 0;
    std::set<std::string> m_roadMembers;
    std::string m_audioRoute;
    std::string m_videoRoute;
    // The caller's choices per member outlive the member's comings and
    // goings (a window bound before the member joined still renders).
    std::map<std::string, uint64_t> m_renderWindows;
    std::set<std::string> m_audioUnsubscribed;
    // statistics
    int32_t m_rttMs = -1;
    // Counted by the media threads as they send, without m_lock: the
    // receiving thread holds it while it decodes, and a sender that waited
    // for it would sleep and wake once more for every frame.
    std::atomic<uint32_t> m_mediaSent{0};
    std::atomic<uint64_t> m_bytesSentVideo{0};
    std::atomic<uint64_t> m_bytesSentAudio{0};
    std::atomic<uint32_t> m_framesSent{0};
    uint32_t m_mediaSentAtLastAck = 0;
    uint32_t m_relayReceivedAtLastAck = 0;
    bool m_haveAck = false;
    int32_t m_lossUp = -1;
    int32_t m_lossDown = -1;
    uint32_t m_lastLinkSequence = 0;
    uint32_t m_linkReceived = 0;
    uint32_t m_linkFirst = 0;
    bool m_haveLink = false;
    uint64_t m_bytesReceived = 0;
    std::atomic<uint64_t> m_framesDecoded{0};
    int64_t m_lastVideoDelayUs = -1;
    std::vector<int64_t> m_videoDelaysUs;
    int64_t m_lastStatsMs = 0;
    int m_localLevel = 0;
    int m_speakerLevel = 0;
};

} // namespace korbo
