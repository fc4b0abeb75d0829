#pragma once

#include "rtmp/RtmpExport.h"

#include <cstdint>
#include <memory>
#include <string>

struct AVFrame;
struct AVPacket;
struct AVCodecContext;

// Sample format codes of every PCM record: 2 S16, 3 S16 planar, 4 float,
// 5 float planar; any other value is no known format. A channel count of 2
// is stereo, any other count mono.
enum ESampleFormatCode : int32_t
{
    SampleS16 = 2,
    SampleS16Planar = 3,
    SampleFloat = 4,
    SampleFloatPlanar = 5,
};

struct RTMP_API SMEStartParam
{
    // RTMP push URL (rtmp:// or rtmps://), or the path of a local file.
    std::string url;
    int32_t fps = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t gop_seconds = 0;
    int32_t video_bitrate = 0; // units of 1024 bit/s
    int32_t sample_rate = 0;
    int32_t channels = 0;
    int32_t sample_format = 0;
};

struct RTMP_API SLiveStreamInfo
{
    int64_t total_bytes = 0;
    int64_t failed_bytes = 0;
    int32_t fps = 0;
};

struct RTMP_API SRtmpOutputParam
{
    std::string url;
};

struct RTMP_API SVideoEncodeParam
{
    bool use_hardware_encoder = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 0;
    int32_t video_bitrate = 0; // units of 1024 bit/s
    int32_t gop_seconds = 0;
};

struct RTMP_API SAudioEncodeParam
{
    int32_t sample_rate = 0;
    int32_t channels = 0;
    int32_t audio_bitrate = 0; // units of 1024 bit/s
    int32_t sample_format = 0;
};

struct RTMP_API SAudioResampleInfo
{
    int32_t channels = 0;
    int32_t sample_rate = 0;
    int32_t sample_format = 0;
};

// Holds an FFmpeg frame; the release step of the frame record that holds
// this record frees the frame, not the record itself.
struct RTMP_API SFrameContext
{
    AVFrame* frame = nullptr;
};

// An open codec context shared by an encoder and the outputs that describe
// their streams from it; the encoder frees it and leaves the field null.
struct RTMP_API SEncodeContext
{
    AVCodecContext* codec_context = nullptr;
};

struct RTMP_API SAudioFrame
{
    std::shared_ptr<SFrameContext> frame_context;
    int64_t pts = 0; // microseconds since the push began
    int32_t nb_samples = 0;
    int32_t bytes_per_sample = 0;
    int32_t sample_rate = 0;
    int32_t channels = 0;
    uint8_t* data[8] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    int32_t sample_format = 0;
};

// One encoded packet. `data` and `packet` belong to the encoder and are
// valid only while the packet callback runs.
struct RTMP_API SEncodePacket
{
    bool key_frame = false;
    int32_t media_type = 0; // 0 audio, 1 video
    int32_t time_base_num = 0;
    int32_t time_base_den = 0;
    int64_t pts = 0;
    int64_t dts = 0;
    int32_t size = 0;
    uint8_t* data = nullptr;
    AVPacket* packet = nullptr;
};

enum EAudioSourceType : int32_t
{
    FromDesktop = 0,
    FromSDK = 1,
};

enum EOutputDisconnectError : int32_t
{
    AudioWriteFailed = 0,
    VideoWriteFailed = 1,
};

enum EOutputReconnectStatus : int32_t
{
    Reconnected = 1,
};

// What a push engine's outputs are doing: publishing only while the last
// connect and write went through; connecting while one is lost or never
// opened and the monitor retries it.
enum EPushState : int32_t
{
    PushStopped = 1,
    PushConnecting = 2,
    PushPublishing = 3,
};

// Records with an FFmpeg frame made together with them; the release step
// frees the frame. Null when FFmpeg cannot allocate.
RTMP_API std::shared_ptr<SAudioFrame> MakeAudioFrame();
