#pragma once

#include "rtmp/MediaInterfaces.h"

#include <atomic>
#include <cstdarg>
#include <functional>
#include <list>
#include <mutex>
#include <string>

class INetPingTool;
struct SPingInfo;

// The one push engine: wires the generators, the encoders and the outputs,
// stamps frames against its own start, fans packets out to every output,
// and keeps the outputs connected (network monitor, output reset).
class RtmpPushEngineImpl : public IRtmpPushEngine, public std::enable_shared_from_this<RtmpPushEngineImpl>
{
public:
    // What the engine makes for itself; tests replace parts of it.
    struct Makers
    {
        std::function<int64_t()> clock_ns;                   // monotonic, nanoseconds
        std::function<std::shared_ptr<INetPingTool>()> ping; // default INetPingTool::create
        // Used where the ping cannot open its socket; default TcpConnectProbe.
        std::function<std::shared_ptr<INetPingTool>(uint16_t port)> probe;
        // Installs the default generators, encoders and one output.
        bool default_components = true;
    };

    explicit RtmpPushEngineImpl(IRtmpPushEngineObserver* observer);
    RtmpPushEngineImpl(IRtmpPushEngineObserver* observer, Makers makers);
    ~RtmpPushEngineImpl();

    int32_t init() override;
    void setAudioGenerator(std::shared_ptr<IAudioGenerator> generator) override;
    void setVideoGenerator(std::shared_ptr<IVideoGenerator> generator) override;
    std::shared_ptr<IVideoGenerator> getVideoGenerator() override { return m_video_generator; }
    void setCaptureSystemAudio(bool capture) override;
    void setAudioEncoder(std::shared_ptr<IAudioEncoder> encoder) override;
    void setVideoEncoder(std::shared_ptr<IVideoEncoder> encoder) override;
    std::shared_ptr<IAudioEncoder> getAudioEncoder() override { return m_audio_encoder; }
    std::shared_ptr<IVideoEncoder> getVideoEncoder() override { return m_video_encoder; }
    void addMediaOutput(std::shared_ptr<IRTMPMediaOutput> output) override;
    bool removeMediaOutput(std::shared_ptr<IRTMPMediaOutput> output) override;
    int32_t start(std::shared_ptr<SMEStartParam> param) override;
    bool stop() override;
    void cancel() override;
    std::shared_ptr<SLiveStreamInfo> getLiveStreamInfo() override;
    EPushState getPushState() override { return m_push_state; }

    // Network monitor and output reset.
    static std::string getHostFromRTMPUrl(const std::string& url);
    // The push server's TCP port: the address's own, else the scheme's
    // (1935 rtmp, 443 rtmps); 0 for no push address.
    static uint16_t getPortFromRTMPUrl(const std::string& url);
    void dealPingInfo(std::shared_ptr<SPingInfo> info);
    void dealDisconnectEvent(EOutputDisconnectError error);
    void dealReconnectStatus(EOutputReconnectStatus status);
    void dealOutputReset();
    // The longest wait between two rebuilds of a push that stays lost.
    static constexpr int64_t kMaxResetSpacingMs = 4000;
    bool disconnected() const { return m_disconnected; }
    int pingFailCount() const { return m_ping_fail_count; }
    bool running() const { return m_running; }

    // FFmpeg's log lines into the product log, without URL queries.
    static void ffmpeg_log_callback(void* context, int level, const char* format, va_list args);
    // The text that callback logs for one formatted message (empty: dropped).
    static std::string ffmpegLogText(const char* message);

private:
    bool startAudioEncoder();
    bool startVideoEncoder();
    bool startVideoGenerator();
    bool startAudioGenerator();
    // False without outputs; *opened is cleared when one did not connect.
    bool startMediaOutput(bool* opened);
    void setPushState(EPushState state);
    // dealOutputReset unless a failed one was too recent.
    void resetWhenDue();
    void startNetworkMonitor();
    void stopNetworkMonitor();
    void stopAll(bool logMissing);
    std::list<std::shared_ptr<IRTMPMediaOutput>> copyMediaOutputs();
    void onVideoFrame(const std::shared_ptr<SVideoFrame>& frame);
    void onAudioFrame(const std::shared_ptr<SAudioFrame>& frame);
    int64_t nowNs() const;

    IRtmpPushEngineObserver* m_observer = nullptr;
    Makers m_makers;
    std::atomic<bool> m_running{false};
    // Raised by cancel(), cleared at the end of stop().
    std::atomic<bool> m_cancelled{false};
    // Something of a push may be running (generators, monitor, outputs).
    bool m_started = false;
    std::shared_ptr<SMEStartParam> m_start_param;
    std::shared_ptr<IAudioGenerator> m_audio_generator;
    std::shared_ptr<IVideoGenerator> m_video_generator;
    std::shared_ptr<IAudioEncoder> m_audio_encoder;
    std::shared_ptr<IVideoEncoder> m_video_encoder;
    std::shared_ptr<INetPingTool> m_ping_tool;
    // Stands in for the ping tool where it cannot open (not made otherwise).
    std::shared_ptr<INetPingTool> m_probe;
    std::atomic<int> m_ping_error{0};
    bool m_told_no_ping = false;
    std::atomic<bool> m_monitoring{false};
    std::atomic<bool> m_told_late_ping{false};
    std::atomic<bool> m_disconnected{false};
    std::atomic<int> m_ping_fail_count{0};
    // The monitor's thread: when a lost push may be rebuilt again.
    std::atomic<int64_t> m_next_reset_ns{0};
    int64_t m_reset_spacing_ms = 0;
    std::mutex m_state_mutex;
    std::atomic<EPushState> m_push_state{PushStopped};
    std::mutex m_mutex;
    std::list<std::shared_ptr<IRTMPMediaOutput>> m_media_outputs;
    std::atomic<int64_t> m_start_time{0};
    std::shared_ptr<IAudioSource> m_desktop_audio_source;
    std::shared_ptr<IAudioSource> m_room_audio_source;
    std::shared_ptr<IAudioMixer> m_audio_mixer;
};
