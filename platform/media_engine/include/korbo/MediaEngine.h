#pragma once

// korbo media engine: one engine per process behind the MediaEngine
// statics. Events and tasks reach the listener on the engine's own threads;
// the listener hands each back with DeleteEvent/DeleteTask. Texts are UTF-8.
// Every call returns 0 for success unless it says otherwise; a call before
// Init/UseSdk (SDK() null) cannot be made, and instance calls after a crash
// of the engine return non-zero.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#define KORBO_API __attribute__((visibility("default")))

namespace QZ::Media {

// ------------------------------------------------------------ events
class KORBO_API EngineEvent
{
public:
    virtual ~EngineEvent();
    virtual const char* TypeName() const = 0;
    virtual std::string Description() const;
};

class KORBO_API EngineTask
{
public:
    virtual ~EngineTask();
    virtual void Run() = 0;
};

// Initialisation outcome: 0 started; 1 an encoder is missing; 2 refused by
// the fault script; 3 bad settings.
class KORBO_API EngineInitializeEvent : public EngineEvent
{
public:
    const char* TypeName() const override { return "EngineInitializeEvent"; }
    int32_t code = 0;
};

// Session states.
enum SessionState : int32_t
{
    kSessionEntering = 1,
    kSessionUp = 3,
    kSessionLeft = 5,
    kSessionFailed = 6,
};

class KORBO_API EngineSessionStateEvent : public EngineEvent
{
public:
    const char* TypeName() const override { return "EngineSessionStateEvent"; }
    std::string sessionId;
    int32_t OldState = 0;
    int32_t NewState = 0;
};

class KORBO_API EngineUserEvent : public EngineEvent
{
public:
    std::string userId;
};

enum MediaType : int32_t
{
    kMediaAudio = 0,
    kMediaVideo = 1
};

// The course-video player's member id in publish-status events.
constexpr const char* kCourseVideoUser = "qztv";

class KORBO_API EngineMediaPublishStatusEvent : public EngineUserEvent
{
public:
    const char* TypeName() const override { return "EngineMediaPublishStatusEvent"; }
    int32_t mediaType = kMediaAudio;
    int32_t publishStatus = 0; // 0 published, 1 unpublished
    bool courseVideo = false;
};

#define KORBO_USER_EVENT(Name)                                                                               \
    class KORBO_API Name : public EngineUserEvent                                                            \
    {                                                                                                        \
    public:                                                                                                  \
        const char* TypeName() const override { return #Name; }                                              \
    }
KORBO_USER_EVENT(EngineFirstPictureEvent);
KORBO_USER_EVENT(EngineNoPictureEvent);
KORBO_USER_EVENT(EngineRecoverPictureEvent);
KORBO_USER_EVENT(EngineFirstAudioEvent);
KORBO_USER_EVENT(EngineNoAudioEvent);
KORBO_USER_EVENT(EngineRecoverAudioEvent);
#undef KORBO_USER_EVENT

// Audio level of one member (the local one included): index 0 (silence) to 9.
class KORBO_API EngineALREvent : public EngineUserEvent
{
public:
    const char* TypeName() const override { return "EngineALREvent"; }
    int32_t level = 0;
    int32_t speaking = 0;
};

class KORBO_API EngineSessionMessageEvent : public EngineEvent
{
public:
    const char* TypeName() const override { return "EngineSessionMessageEvent"; }
    std::string sender;
    std::string content;
    int32_t messageType = 0;
};

enum DeviceKind : int32_t
{
    kDeviceCamera = 1,
    kDeviceMicrophone = 2,
    kDeviceSpeaker = 3
};

class KORBO_API EngineDeviceChangedEvent : public EngineEvent
{
public:
    const char* TypeName() const override { return "EngineDeviceChangedEvent"; }
    int32_t deviceKind = 0;
    int32_t deviceIndex = 0;
};

// Thirteen figures, once a second while the session is up, at the places
// speed_sample/SpeedFields.h names; then the last route trace report of the
// audio path and of the video path (empty while a path has none).
class KORBO_API EngineSpeedMonitorEvent : public EngineEvent
{
public:
    const char* TypeName() const override { return "EngineSpeedMonitorEvent"; }
    int32_t values[13] = {};
    std::string audioTraceroute;
    std::string videoTraceroute;
};

class KORBO_API EnginePlayfileEndEvent : public EngineEvent
{
public:
    const char* TypeName() const override { return "EnginePlayfileEndEvent"; }
    std::string path;
    int32_t code = 0; // 0 played to the end, 1 stopped, -1 it could not be read or has no sound
};

// A live stream address: a JSON object text ("version", "user_id",
// "room_id", "action", "url").
class KORBO_API EngineLiveUrlUpdateEvent : public EngineEvent
{
public:
    const char* TypeName() const override { return "EngineLiveUrlUpdateEvent"; }
    std::string text;
};

// A live stream's state: 0 or 7 the picture changed, 2 the stream stopped.
class KORBO_API EngineLiveEvent : public EngineUserEvent
{
public:
    const char* TypeName() const override { return "EngineLiveEvent"; }
    int32_t value = 0;
};

// The engine finds that it cannot carry the class (the switch thresholds
// were exceeded for their time): type 2 network, code 5 loss, 6 round trip.
class KORBO_API EngineSdkSwitchEvent : public EngineEvent
{
public:
    const char* TypeName() const override { return "EngineSdkSwitchEvent"; }
    std::string Description() const override;
    std::string text;
    int32_t errorType = 0;
    int32_t errorCode = 0;
};

class KORBO_API EngineQztvTimePlayed : public EngineEvent
{
public:
    const char* TypeName() const override { return "EngineQztvTimePlayed"; }
    int32_t timePlayed = 0; // seconds
};

// ------------------------------------------------------------ faces
class KORBO_API EngineEventListener
{
public:
    virtual void OnEvent(EngineEvent* event) = 0;
    virtual void OnTask(EngineTask* task) = 0;
    virtual ~EngineEventListener();
};

// Audio sources of the audio data hook.
enum AudioSource : int32_t
{
    kAudioPlayback = 3, // what the speaker plays, before the mix
    kAudioIgnored = 4,
    kAudioCaptured = 7,    // the microphone, changeable before encoding
    kAudioMixOutput = 101, // the playback mix
};

struct EngineAudioFrame
{
    std::vector<int16_t> samples;
    int32_t source = 0;
    int32_t samplesToReplace = 0;
    int32_t sampleRate = 16000;
    int32_t stereo = 0;
};

class KORBO_API EngineAudioDataCallback
{
public:
    virtual void OnEngineAudioData(EngineAudioFrame* frame) = 0;
    virtual ~EngineAudioDataCallback();
};

// Local camera frames before encoding, as one packed I420 buffer (luma, then
// the two half-size chroma planes; stride = width); the hook may change them
// in place and the engine encodes what it leaves.
class KORBO_API EngineVideoProcessCallback
{
public:
    virtual void OnEngineVideoFrame(uint8_t* i420, int width, int height, int stride) = 0;
    virtual ~EngineVideoProcessCallback();
};

class KORBO_API EngineDeviceChangeCallback
{
public:
    virtual void OnDeviceChanged(int32_t deviceKind, int32_t deviceIndex, int32_t added) = 0;
    virtual ~EngineDeviceChangeCallback();
    // The system's default microphone (kind 1) or speaker (kind 2) is now
    // the device of that name (the sound server's).
    virtual bool OnDefaultDeviceChanged(int32_t kind, const char* deviceName);
    // A microphone or speaker came (status 1) or went (0).
    virtual int32_t OnDeviceStateChanged(int32_t status, const char* deviceName);
};

// ------------------------------------------------------------ records
struct EngineConfig
{
    std::string logPath;
    std::string userId;
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    int32_t reserved3 = 0;
    std::string reservedText;
    std::string extraConfig; // JSON object text or empty
};

struct DeviceInfo
{
    std::string id;
    std::string name;
};

struct MemberStatistics
{
    std::string userId;
    int32_t rtt = 0;
    int32_t lossRate = 0; // hundredths
    int32_t extra = 0;
};

// Loss figures in hundredths (25 = a quarter lost); -1 not available.
struct EngineStatistics
{
    int32_t audioRtt = 0;
    int32_t audioLossDown = 0;
    int32_t audioLossUp = 0;
    int32_t videoRtt = 0;
    int32_t videoLossDown = 0;
    int32_t videoLossUp = 0;
    std::vector<MemberStatistics> audioMembers;
    std::vector<MemberStatistics> videoMembers;
};

enum AvMode : int32_t
{
    AV_MODE_LIVE = 0,
    AV_MODE_REALTIME = 1
};

using SessionAttributes = std::vector<std::pair<std::string, std::string>>;
// The session attribute with the member's own sign-in token: an entry
// without it, or with another member's, is refused.
constexpr const char* kTokenAttribute = "token";

// ------------------------------------------------------------ the engine
// Instance operations keep their table positions (the number before each);
// reserved positions answer -1.
class KORBO_API MediaEngine
{
public:
    static int Init(EngineEventListener* listener);
    static int UseSdk(int kind);
    static MediaEngine* SDK();
    static int InitializeSdk(const EngineConfig* config);
    static int TerminateSdk();
    static int UnInit();
    static const char* GetVersion();
    static void DeleteEvent(EngineEvent* event);
    static void DeleteTask(EngineTask* task);

    virtual ~MediaEngine();
    /* 1 */ virtual int Reserved1();
    /* 2 */ virtual int Reserved2();
    /* 3 */ virtual int Reserved3();
    /* 4 */ virtual int Reserved4();
    /* 5 */ virtual int SetVerticalMirror(bool on) = 0;
    /* 6 */ virtual int GetCameraList(std::vector<DeviceInfo>* out) = 0;
    /* 7 */ virtual int GetSpeakerList(std::vector<DeviceInfo>* out) = 0;
    /* 8 */ virtual int GetMicrophoneList(std::vector<DeviceInfo>* out) = 0;
    /* 9 */ virtual int SetCameraDevice(const char* deviceId) = 0;
    /* 10 */ virtual int SetRecordDevice(const char* deviceId) = 0;
    /* 11 */ virtual int SetSpeakerDevice(const char* deviceId) = 0;
    /* 12 */ virtual int PlaySoundSource(const char* path, int loops) = 0;
    /* 13 */ virtual int StopSoundSource() = 0;
    /* 14 */ virtual int StartMicTest() = 0;
    /* 15 */ virtual int StopMicTest() = 0;
    /* 16 */ virtual int Reserved16();
    /* 17 */ virtual int ChangeMode(int mode) = 0;
    /* 18 */ virtual int StartLive(const char* userId, const char* url) = 0;
    /* 19 */ virtual int StopLive(const char* userId) = 0;
    /* 20 */ virtual int StartLiveRender(const char* userId, uint64_t window) = 0;
    /* 21 */ virtual int StopLiveRender(const char* userId) = 0;
    /* 22 */ virtual int OpenMic() = 0;
    /* 23 */ virtual int CloseMic() = 0;
    /* 24 */ virtual int Reserved24();
    /* 25 */ virtual int Reserved25();
    /* 26 */ virtual int StartMic() = 0;
    /* 27 */ virtual int StopMic() = 0;
    /* 28 */ virtual int SetSpeakerMute(bool mute) = 0;
    /* 29 */ virtual int SetMicMute(bool mute) = 0;
    /* 30 */ virtual int SubscribeAudio(const char* userId, bool subscribe) = 0;
    /* 31 */ virtual int SetMicVolume(int volume) = 0;
    /* 32 */ virtual int GetMicVolume() = 0;
    /* 33 */ virtual int SetSpeakerVolume(int volume) = 0;
    /* 34 */ virtual int GetSpeakerVolume() = 0;
    /* 35 */ virtual int Reserved35();
    /* 36 */ virtual int OpenExternalCapture(int width, int height, int frameRate) = 0;
    /* 37 */ virtual int CloseExternalCapture() = 0;
    /* 38 */ virtual int PushExternalFrame(const uint8_t* bgra, int width, int height, int strideBytes) = 0;
    /* 39 */ virtual int Reserved39();
    /* 40 */ virtual int Reserved40();
    /* 41 */ virtual int OpenCamera() = 0;
    /* 42 */ virtual int CloseCamera() = 0;
    /* 43 */ virtual int StartPreview(uint64_t window) = 0;
    /* 44 */ virtual int StopPreview() = 0;
    /* 45 */ virtual int ChangeMirrorMode(int mode) = 0;
    /* 46 */ virtual int StartRender(const char* userId, uint64_t window) = 0;
    /* 47 */ virtual int StopRender(const char* userId) = 0;
    /* 48 */ virtual int ChangeRender(const char* userId, int option) = 0;
    /* 49 */ virtual int Reserved49();
    /* 50 */ virtual int Reserved50();
    /* 51 */ virtual int Reserved51();
    /* 52 */ virtual int Reserved52();
    /* 53 */ virtual int Reserved53();
    /* 54 */ virtual int Reserved54();
    /* 55 */ virtual int Reserved55();
    /* 56 */ virtual int Reserved56();
    /* 57 */ virtual int SetEncodeResolution(int width, int height) = 0;
    /* 58 */ virtual int GetCurrentMode() = 0;
    /* 59 */ virtual int Reserved59();
    /* 60 */ virtual int Reserved60();
    /* 61 */ virtual int EnterSession(const char* sessionId, const SessionAttributes& attributes) = 0;
    /* 62 */ virtual int LeaveSession() = 0;
    /* 63 */ virtual int StartRecording(const char* path) = 0;
    /* 64 */ virtual int StopRecording() = 0;
    /* 65 */ virtual int Reserved65();
    /* 66 */ virtual int Reserved66();
    /* 67 */ virtual int PlayFile(const char* pathOrUrl, uint64_t window) = 0;
    /* 68 */ virtual int StopPlayFile() = 0;
    /* 69 */ virtual int Reserved69();
    /* 70 */ virtual int Reserved70();
    // Eleven values: CallbackTime (s), audio level, choppy standard, audio
    // loss (%), audio RTT (ms), audio send packets, video RTT (ms), video
    // frame rate, video loss (%), audio expand, video choppy.
    /* 71 */ virtual int SetAutoSwitchThresholds(const int32_t* values, int count) = 0;
    /* 72 */ virtual int SetVoiceEnhance(int level) = 0;
    /* 73 */ virtual int Reserved73();
    /* 74 */ virtual int Reserved74();
    /* 75 */ virtual int GetStatistics(EngineStatistics* out) = 0;
    // Switches turned on after start-up: audio level reports, speed
    // reports, first/lost/recovered media events, statistics collection.
    /* 76 */ virtual int EnableAudioLevelReport(int on) = 0;
    /* 77 */ virtual int EnableSpeedMonitor(int on) = 0;
    /* 78 */ virtual int EnableMediaEvents(int on) = 0;
    /* 79 */ virtual int EnableStatistics(int on) = 0;
    /* 80 */ virtual int EnableAudioDataCallback(int source, int on, EngineAudioDataCallback* callback) = 0;
    /* 81 */ virtual int EnableVideoProcessCallback(int on, EngineVideoProcessCallback* callback) = 0;
    /* 82 */ virtual int Reserved82();
    /* 83 */ virtual int Reserved83();
    /* 84 */ virtual int SendSessionMessage(const char* text, int messageType) = 0;
    /* 85 */ virtual int Reserved85();
    /* 86 */ virtual int StartCourseVideo(const char* pathOrUrl, uint64_t window) = 0;
    /* 87 */ virtual int StopCourseVideo() = 0;
    /* 88 */ virtual int PauseCourseVideo(int pause) = 0;
    /* 89 */ virtual int Reserved89();
    /* 90 */ virtual int Reserved90();
    /* 91 */ virtual int Reserved91();
    /* 92 */ virtual int Reserved92();
    // Capture source: 0 camera, 1 external capture, 2 screen; the text names
    // what to capture and region (left, top, right, bottom; null: all of
    // it) the part of it. The engine keeps them as given; an inverted region
    // is refused.
    /* 93 */ virtual int SetCaptureSource(int source, const char* text, const int32_t* region) = 0;
    /* 94 */ virtual int GetCaptureSource() = 0;
    /* 95 */ virtual int ResetCaptureSource() = 0;
    /* 96 */ virtual int SetCaptureRegion(const int32_t* region) = 0;
    /* 97 */ virtual int Reserved97();
    /* 98 */ virtual int Reserved98();
    /* 99 */ virtual int Reserved99();
    /* 100 */ virtual int Reserved100();
    /* 101 */ virtual int Reserved101();
    /* 102 */ virtual int Reserved102();
    /* 103 */ virtual int Reserved103();
    /* 104 */ virtual int Reserved104();
    /* 105 */ virtual int Reserved105();
    /* 106 */ virtual int Reserved106();
    /* 107 */ virtual int Reserved107();
    /* 108 */ virtual int Reserved108();
    /* 109 */ virtual int Reserved109();
    /* 110 */ virtual int Reserved110();
    /* 111 */ virtual int Reserved111();
    /* 112 */ virtual int Reserved112();
    /* 113 */ virtual int Reserved113();
    // The client information the relay gave at the last join (JSON text).
    /* 114 */ virtual int GetClientInfo(std::string* out) = 0;
    // Screen sharing: frames come through PushScreenFrame while it runs and
    // go out as the member's video at the engine's own frame rate (the
    // frame rate given is the host's and only recorded).
    /* 115 */ virtual int StartScreenShare(int width, int height, int frameRate) = 0;
    /* 116 */ virtual int StopScreenShare() = 0;
    /* 117 */ virtual int PushScreenFrame(const uint8_t* bgra, int width, int height, int strideBytes) = 0;
    /* 118 */ virtual int Reserved118();
    /* 119 */ virtual int SetCameraType(int type) = 0;
    /* 120 */ virtual int SetTrialBitrate(int kbps) = 0;
    /* 121 */ virtual int SetSystemSpeakerVolume(int volume) = 0;
    /* 122 */ virtual int GetSystemSpeakerVolume() = 0;
    /* 123 */ virtual int SetDeviceChangeCallback(EngineDeviceChangeCallback* callback) = 0;
    // Switches of the echo test and the audio path: stored, no effect on the
    // media; GetEngineValue answers 0 for every key.
    /* 124 */ virtual int SetEchoOption1(bool on) = 0;
    /* 125 */ virtual int SetEchoOption2(bool on) = 0;
    /* 126 */ virtual int SetEchoOption3(bool on) = 0;
    /* 127 */ virtual int SetAudioOptionA(bool on) = 0;
    /* 128 */ virtual int SetAudioOptionB(bool on) = 0;
    /* 129 */ virtual int SetMicSwitch(bool on) = 0;
    /* 130 */ virtual int GetEngineValue(int key) = 0;
};

// The engine for a call made on a thread other than the one that may
// UnInit it or switch its kind (a capture thread, a host's statistics read):
// SDK() alone gives a pointer that such a thread may still use after the
// engine was freed. While a lease lives, UnInit and a kind change wait.
// Keep a lease for one call; never take one on the engine's own threads.
class KORBO_API EngineLease
{
public:
    EngineLease();
    ~EngineLease();
    EngineLease(const EngineLease&) = delete;
    EngineLease& operator=(const EngineLease&) = delete;

    MediaEngine* Get() const { return m_engine; }
    MediaEngine* operator->() const { return m_engine; }
    explicit operator bool() const { return m_engine != nullptr; }

private:
    MediaEngine* m_engine = nullptr;
};

} // namespace QZ::Media
