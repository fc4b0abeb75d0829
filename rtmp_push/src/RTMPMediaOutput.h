#pragma once

#include "rtmp/MediaInterfaces.h"

#include <atomic>
#include <mutex>

struct AVFormatContext;
struct AVStream;
struct AVCodecContext;

struct STimeStamp
{
    int64_t pts = 0;
    int64_t dts = 0;
};

class RTMPMediaOutput : public IRTMPMediaOutput
{
public:
    RTMPMediaOutput() = default;
    ~RTMPMediaOutput() override;

    void setMediaEngine(std::weak_ptr<IRtmpPushEngine> engine) override { m_media_engine = engine; }
    void receiveAudioPacket(std::shared_ptr<SEncodePacket> packet) override;
    void receiveVideoPacket(std::shared_ptr<SEncodePacket> packet) override;
    int32_t init(std::shared_ptr<SRtmpOutputParam> param) override;
    std::shared_ptr<void> getOutputParam() override { return {}; }
    int32_t startOutput() override;
    bool stopOutput() override;
    void setDisconnectCallback(std::function<void(EOutputDisconnectError)> callback) override;
    void setReconnectStatusCallback(std::function<void(EOutputReconnectStatus)> callback) override;
    bool resetOutputsAndReconnect() override;
    void abort() override { m_cancelled = true; }
    std::pair<int64_t, int64_t> getStreamBytes() override
    {
        return {m_total_bytes.load(), m_failed_bytes.load()};
    }
    // Packets not written: no open stream, waiting for a key frame or the
    // other stream, or a write that failed.
    int64_t droppedPackets() const { return m_dropped_packets; }

    // How long one blocking FFmpeg call (connect, header, a write, the
    // trailer) may take before it is abandoned.
    static constexpr int64_t kIoTimeoutUs = 5000000;

private:
    int32_t initLocked(const std::shared_ptr<SRtmpOutputParam>& param);
    int32_t startOutputLocked();
    AVStream* createStream(AVFormatContext* fmtCtx, AVCodecContext* codecCtx);
    void destroy();
    // Writes under m_write_mutex (held by the caller); reports after it is released.
    int writePacket(AVStream* stream, const SEncodePacket& packet, int64_t pts, int64_t dts);
    void report(int result, int32_t size, bool audio);
    // A dropped packet is counted; a run of drops is logged at its start
    // (with its first reason) and its end (the next written packet). Under
    // m_write_mutex.
    void dropPacket(const char* why);
    void endDropRun();
    static int interruptCallback(void* opaque);
    void armDeadline();
    // Ends one blocking FFmpeg call armed by armDeadline with its result.
    int endIo(int result);

    std::shared_ptr<SRtmpOutputParam> m_output_param;
    AVFormatContext* m_fmt_ctx = nullptr;
    AVStream* m_audio_stream = nullptr;
    AVStream* m_video_stream = nullptr;
    std::shared_ptr<STimeStamp> m_video_first_ts;
    std::shared_ptr<STimeStamp> m_audio_first_ts;
    std::weak_ptr<IRtmpPushEngine> m_media_engine;
    bool m_has_video = false;
    bool m_has_audio = false;
    std::atomic<bool> m_start_record{false};
    bool m_video_arrived = false;
    bool m_audio_arrived = false;
    std::atomic<bool> m_disconnected{false};
    bool m_key_frame_arrived = false;
    STimeStamp m_first_key_ts;
    STimeStamp m_last_audio_ts;
    STimeStamp m_video_clock;
    std::atomic<int64_t> m_total_bytes{0};
    std::atomic<int64_t> m_failed_bytes{0};
    std::atomic<int64_t> m_dropped_packets{0};
    const char* m_drop_reason = nullptr;
    int64_t m_drop_run = 0;
    // Under m_callback_mutex.
    int64_t m_failed_writes = 0;
    std::function<void(EOutputDisconnectError)> m_disconnect_callback;
    std::function<void(EOutputReconnectStatus)> m_reconnect_status_callback;
    // Guards the muxer, the streams, the marks and the time stamps: the
    // packet paths, start, stop, reset and the close all take it.
    std::recursive_mutex m_write_mutex;
    std::mutex m_callback_mutex;
    bool m_header_written = false;
    std::atomic<bool> m_abort{false};
    // Raised by abort(), cleared by stopOutput().
    std::atomic<bool> m_cancelled{false};
    std::atomic<int64_t> m_deadline{0};
    // A call that failed may have stopped inside a message (a write cut by
    // its deadline or by abort): the peer would read what follows as the
    // rest of it, so the connection takes nothing more, not even its
    // goodbye, until destroy() closes it.
    std::atomic<bool> m_out_of_step{false};
};
