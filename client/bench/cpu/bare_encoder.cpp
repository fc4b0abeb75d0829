// The processor benches' bare encoder: what a client's engine does to send
// its camera and microphone, and nothing else. On one thread, as the
// engine's video thread, each 640x480 I420 picture of the frames file read
// at 15 a second, the counter blocks drawn over it, converted to the own
// tile's size and BGRA for the preview, and coded by x264 with the engine's
// settings; on another, as the engine's audio thread, every 10 ms the
// microphone's steady tone made and coded by libopus with the engine's
// settings. Each coded frame goes to standard output as it is made, a nut
// packet flushed at once in writes no larger than the engine's fragment
// (one datagram each when standard output is a UDP socket). With --show the
// preview ends as the client's own tile's does, painted in a window of the
// tile's size (bare::TileWindow: the pictures' thread apart from the GUI
// thread, which is woken once per new picture); without, it is dropped.
//
//   bare_encoder FRAMES SECONDS [TILE_WIDTH TILE_HEIGHT [--show]]
//
// FRAMES holds whole 640x480 I420 pictures, shown in turn and looped.
// SECONDS of pictures and tone, then the stream ends (exit 0). The tile is
// the client's own, as shown: a picture is written at the tile's size when
// that is smaller, else at its own (0 0 is a hidden tile, shown in no
// window); no tile, no preview. Exit 1 when the frames cannot be read or a
// codec or the output fails, 2 on bad arguments.
#include "BareWindow.h"
#include "korbo/MediaWire.h"
#include "korbo/TestPattern.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <opus.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The bench's camera and the engine's defaults for it.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrameRate = 15;
constexpr int kVideoKbps = 800;
// The engine's microphone: 16 kHz mono in 10 ms frames, its synthetic
// device's steady tone at full volume.
constexpr int kVoiceRate = 16000;
constexpr int kVoiceSamples = 160;
constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 0.3;
// The most a packet of one Opus frame holds.
constexpr int kMostVoiceBytes = 1275;
// The converter's block of pixels: a tile whose width is off it goes
// through padded rows, as the engine's does.
constexpr int kRowBlockPixels = 32;

using Clock = std::chrono::steady_clock;

std::string AvError(int rc)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof(text));
    return text;
}

bool ParseInt(const char* text, long low, long high, int* value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || parsed < low || parsed > high) {
        return false;
    }
    *value = static_cast<int>(parsed);
    return true;
}

// The frames file, a picture read whole at each turn as the engine's
// camera reads it.
class Frames
{
public:
    ~Frames()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    bool Open(const char* path)
    {
        m_path = path;
        m_fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            std::fprintf(stderr, "bare_encoder: cannot read the frames file %s: %s\n", path,
                         std::strerror(errno));
            return false;
        }
        struct stat info
        {
        };
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            std::fprintf(stderr, "bare_encoder: the frames file %s is no regular file\n", path);
            return false;
        }
        if (info.st_size < kBytes || info.st_size % kBytes != 0) {
            std::fprintf(stderr,
                         "bare_encoder: the frames file %s holds %lld bytes, no whole number of %dx%d "
                         "I420 pictures\n",
                         path, static_cast<long long>(info.st_size), kWidth, kHeight);
            return false;
        }
        m_count = info.st_size / kBytes;
        return true;
    }

    bool NextInto(uint8_t* to)
    {
        off_t at = static_cast<off_t>(m_next * kBytes);
        size_t done = 0;
        while (done < static_cast<size_t>(kBytes)) {
            const ssize_t n = ::pread(m_fd, to + done, static_cast<size_t>(kBytes) - done, at);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                std::fprintf(stderr, "bare_encoder: the frames file %s: %s\n", m_path.c_str(),
                             n < 0 ? std::strerror(errno) : "cut short");
                return false;
            }
            done += static_cast<size_t>(n);
            at += n;
        }
        m_next = (m_next + 1) % m_count;
        return true;
    }

private:
    static constexpr int64_t kBytes = int64_t(kWidth) * kHeight * 3 / 2;
    std::string m_path;
    int m_fd = -1;
    int64_t m_count = 0;
    int64_t m_next = 0;
};

// The nut stream on standard output; each packet written whole and flushed
// under the lock, as the engine's two threads each send theirs at once.
class Output
{
public:
    ~Output()
    {
        if (m_format != nullptr) {
            avio_closep(&m_format->pb);
            avformat_free_context(m_format);
        }
    }

    bool Open()
    {
        int rc = avformat_alloc_output_context2(&m_format, nullptr, "nut", nullptr);
        if (rc < 0 || m_format == nullptr) {
            std::fprintf(stderr, "bare_encoder: this FFmpeg has no nut muxer: %s\n", AvError(rc).c_str());
            return false;
        }
        AVDictionary* options = nullptr;
        av_dict_set_int(&options, "blocksize", static_cast<int64_t>(korbo::wire::kMaxFragmentBytes), 0);
        rc = avio_open2(&m_format->pb, "pipe:1", AVIO_FLAG_WRITE, nullptr, &options);
        av_dict_free(&options);
        if (rc < 0) {
            std::fprintf(stderr, "bare_encoder: standard output cannot be written: %s\n",
                         AvError(rc).c_str());
            return false;
        }
        m_format->flush_packets = 1;
        m_format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
        return true;
    }

    AVStream* Add(AVRational timeBase)
    {
        AVStream* stream = avformat_new_stream(m_format, nullptr);
        if (stream != nullptr) {
            stream->time_base = timeBase;
        }
        return stream;
    }

    bool Start()
    {
        const int rc = avformat_write_header(m_format, nullptr);
        if (rc < 0) {
            std::fprintf(stderr, "bare_encoder: the stream's header was refused: %s\n", AvError(rc).c_str());
            return false;
        }
        return true;
    }

    bool Write(AVPacket* packet, const AVStream* stream, AVRational from)
    {
        packet->stream_index = stream->index;
        av_packet_rescale_ts(packet, from, stream->time_base);
        std::lock_guard<std::mutex> guard(m_lock);
        const int rc = av_write_frame(m_format, packet);
        if (rc < 0) {
            std::fprintf(stderr, "bare_encoder: a packet was not written: %s\n", AvError(rc).c_str());
            return false;
        }
        return true;
    }

    bool Finish()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return av_write_trailer(m_format) >= 0;
    }

private:
    AVFormatContext* m_format = nullptr;
    std::mutex m_lock;
};

// The engine's camera coding and preview, on the thread that runs Run.
class Camera
{
public:
    ~Camera()
    {
        sws_freeContext(m_scale);
        av_frame_free(&m_picture);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_context);
    }

    bool Open(Output& output, int tileWidth, int tileHeight, bool preview)
    {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (codec == nullptr) {
            std::fprintf(stderr, "bare_encoder: this FFmpeg has no libx264\n");
            return false;
        }
        m_context = avcodec_alloc_context3(codec);
        m_context->width = kWidth;
        m_context->height = kHeight;
        m_context->pix_fmt = AV_PIX_FMT_YUV420P;
        m_context->time_base = {1, kFrameRate};
        m_context->framerate = {kFrameRate, 1};
        m_context->gop_size = kFrameRate * 4;
        m_context->max_b_frames = 0;
        m_context->bit_rate = int64_t(kVideoKbps) * 1000;
        m_context->thread_count = 1;
        m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        av_opt_set(m_context->priv_data, "preset", "ultrafast", 0);
        av_opt_set(m_context->priv_data, "tune", "zerolatency", 0);
        av_opt_set_int(m_context->priv_data, "forced-idr", 1, 0);
        const int rc = avcodec_open2(m_context, codec, nullptr);
        if (rc < 0) {
            std::fprintf(stderr, "bare_encoder: libx264 refused to open: %s\n", AvError(rc).c_str());
            return false;
        }
        // One packed buffer, as the engine's camera reads straight into.
        m_picture = av_frame_alloc();
        m_packet = av_packet_alloc();
        const size_t luma = size_t(kWidth) * kHeight;
        AVBufferRef* buffer = av_buffer_alloc(luma * 3 / 2 + AV_INPUT_BUFFER_PADDING_SIZE);
        if (m_picture == nullptr || m_packet == nullptr || buffer == nullptr) {
            av_buffer_unref(&buffer);
            std::fprintf(stderr, "bare_encoder: out of memory for the camera's picture\n");
            return false;
        }
        m_picture->format = AV_PIX_FMT_YUV420P;
        m_picture->width = kWidth;
        m_picture->height = kHeight;
        m_picture->buf[0] = buffer;
        m_picture->data[0] = buffer->data;
        m_picture->data[1] = buffer->data + luma;
        m_picture->data[2] = buffer->data + luma + luma / 4;
        m_picture->linesize[0] = kWidth;
        m_picture->linesize[1] = kWidth / 2;
        m_picture->linesize[2] = kWidth / 2;
        m_stream = output.Add(m_context->time_base);
        if (m_stream == nullptr || avcodec_parameters_from_context(m_stream->codecpar, m_context) < 0) {
            std::fprintf(stderr, "bare_encoder: no video stream in the output\n");
            return false;
        }
        m_preview = preview;
        if (preview) {
            // The engine's written size: the tile's when it is smaller, else
            // the picture's own.
            const bool smaller = tileWidth > 0 && tileHeight > 0 && tileWidth <= kWidth &&
                                 tileHeight <= kHeight && (tileWidth < kWidth || tileHeight < kHeight);
            m_tileWidth = smaller ? tileWidth : kWidth;
            m_tileHeight = smaller ? tileHeight : kHeight;
            const bool same = m_tileWidth == kWidth && m_tileHeight == kHeight;
            m_scale = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, m_tileWidth, m_tileHeight,
                                     AV_PIX_FMT_BGRA, same ? SWS_POINT : SWS_FAST_BILINEAR, nullptr, nullptr,
                                     nullptr);
            if (m_scale == nullptr) {
                std::fprintf(stderr, "bare_encoder: no conversion of %dx%d to %dx%d BGRA\n", kWidth, kHeight,
                             m_tileWidth, m_tileHeight);
                return false;
            }
            m_tile.resize(size_t(m_tileWidth) * m_tileHeight * 4);
            if (m_tileWidth % kRowBlockPixels != 0) {
                m_stride = ((m_tileWidth + kRowBlockPixels - 1) / kRowBlockPixels + 1) * kRowBlockPixels * 4;
                m_rows.resize(size_t(m_stride) * (m_tileHeight + 1));
            }
        }
        m_sender = QZ::Media::PatternSenderId("10001");
        return true;
    }

    int TileWidth() const { return m_tileWidth; }
    int TileHeight() const { return m_tileHeight; }
    // Each preview shown there from now on.
    void ShowIn(bare::TileWindow* window) { m_window = window; }

    // Pictures at the camera's rate from start, as the engine paces them.
    bool Run(Frames& frames, Output& output, int count, Clock::time_point start,
             const std::atomic<bool>& failed)
    {
        const auto period = std::chrono::microseconds(1000000 / kFrameRate);
        auto next = start;
        for (int made = 0; made < count && !failed; ++made) {
            next += period;
            std::this_thread::sleep_until(next);
            if (Clock::now() - next > period * 5) {
                next = Clock::now(); // fell far behind: skip, do not burst
            }
            if (av_frame_make_writable(m_picture) < 0 || !frames.NextInto(m_picture->data[0])) {
                return false;
            }
            QZ::Media::DrawCounterBlocks(m_picture->data[0], m_picture->linesize[0], kWidth, kHeight,
                                         ++m_counter, m_sender);
            QZ::Media::DrawCameraIndex(m_picture->data[0], m_picture->linesize[0], kWidth, kHeight, 0);
            if (m_preview) {
                Preview();
            }
            if (!Encode(output, made == 0)) {
                return false;
            }
        }
        return true;
    }

private:
    void Preview()
    {
        uint8_t* to = m_window != nullptr ? m_window->Writing() : m_tile.data();
        if (m_rows.empty()) {
            uint8_t* planes[4] = {to, nullptr, nullptr, nullptr};
            const int strides[4] = {m_tileWidth * 4, 0, 0, 0};
            sws_scale(m_scale, m_picture->data, m_picture->linesize, 0, kHeight, planes, strides);
            Shown();
            return;
        }
        uint8_t* planes[4] = {m_rows.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {m_stride, 0, 0, 0};
        sws_scale(m_scale, m_picture->data, m_picture->linesize, 0, kHeight, planes, strides);
        for (int y = 0; y < m_tileHeight; ++y) {
            std::memcpy(to + size_t(y) * m_tileWidth * 4, m_rows.data() + size_t(y) * m_stride,
                        size_t(m_tileWidth) * 4);
        }
        Shown();
    }

    void Shown()
    {
        if (m_window != nullptr) {
            m_window->Publish();
        }
    }

    bool Encode(Output& output, bool key)
    {
        m_picture->pts = m_pts++;
        m_picture->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        m_picture->key_frame = key ? 1 : 0;
        if (avcodec_send_frame(m_context, m_picture) < 0) {
            std::fprintf(stderr, "bare_encoder: libx264 did not take a picture\n");
            return false;
        }
        for (;;) {
            const int rc = avcodec_receive_packet(m_context, m_packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return true;
            }
            if (rc < 0) {
                std::fprintf(stderr, "bare_encoder: libx264 failed: %s\n", AvError(rc).c_str());
                return false;
            }
            const bool written = output.Write(m_packet, m_stream, m_context->time_base);
            av_packet_unref(m_packet);
            if (!written) {
                return false;
            }
        }
    }

    AVCodecContext* m_context = nullptr;
    AVFrame* m_picture = nullptr;
    AVPacket* m_packet = nullptr;
    AVStream* m_stream = nullptr;
    SwsContext* m_scale = nullptr;
    bare::TileWindow* m_window = nullptr;
    bool m_preview = false;
    int m_tileWidth = 0;
    int m_tileHeight = 0;
    int m_stride = 0;
    std::vector<uint8_t> m_tile;
    std::vector<uint8_t> m_rows;
    uint32_t m_sender = 0;
    uint32_t m_counter = 0;
    int64_t m_pts = 0;
};

// The engine's microphone coding, on the thread that runs Run.
class Microphone
{
public:
    ~Microphone()
    {
        if (m_opus != nullptr) {
            opus_encoder_destroy(m_opus);
        }
        av_packet_free(&m_packet);
    }

    bool Open(Output& output)
    {
        int rc = OPUS_OK;
        m_opus = opus_encoder_create(kVoiceRate, 1, OPUS_APPLICATION_VOIP, &rc);
        opus_int32 lookahead = 0;
        if (m_opus == nullptr || rc != OPUS_OK ||
            opus_encoder_ctl(m_opus, OPUS_SET_BITRATE(24000)) != OPUS_OK ||
            opus_encoder_ctl(m_opus, OPUS_SET_COMPLEXITY(10)) != OPUS_OK ||
            opus_encoder_ctl(m_opus, OPUS_SET_VBR(1)) != OPUS_OK ||
            opus_encoder_ctl(m_opus, OPUS_SET_VBR_CONSTRAINT(0)) != OPUS_OK ||
            opus_encoder_ctl(m_opus, OPUS_SET_PACKET_LOSS_PERC(0)) != OPUS_OK ||
            opus_encoder_ctl(m_opus, OPUS_SET_INBAND_FEC(0)) != OPUS_OK ||
            opus_encoder_ctl(m_opus, OPUS_GET_LOOKAHEAD(&lookahead)) != OPUS_OK) {
            std::fprintf(stderr, "bare_encoder: libopus refused 16 kHz mono 10 ms: %s\n", opus_strerror(rc));
            return false;
        }
        m_packet = av_packet_alloc();
        m_stream = output.Add({1, kVoiceRate});
        if (m_packet == nullptr || m_stream == nullptr) {
            std::fprintf(stderr, "bare_encoder: no voice stream in the output\n");
            return false;
        }
        AVCodecParameters* codec = m_stream->codecpar;
        codec->codec_type = AVMEDIA_TYPE_AUDIO;
        codec->codec_id = AV_CODEC_ID_OPUS;
        codec->sample_rate = kVoiceRate;
        codec->frame_size = kVoiceSamples;
        codec->initial_padding = lookahead;
        av_channel_layout_default(&codec->ch_layout, 1);
        // The stream's Opus header: one channel, the encoder's delay and rate.
        constexpr int kHeadBytes = 19;
        codec->extradata = static_cast<uint8_t*>(av_mallocz(kHeadBytes + AV_INPUT_BUFFER_PADDING_SIZE));
        if (codec->extradata == nullptr) {
            return false;
        }
        codec->extradata_size = kHeadBytes;
        uint8_t* head = codec->extradata;
        std::memcpy(head, "OpusHead", 8);
        head[8] = 1;
        head[9] = 1;
        head[10] = static_cast<uint8_t>(lookahead & 0xff);
        head[11] = static_cast<uint8_t>(lookahead >> 8);
        for (int i = 0; i < 4; ++i) {
            head[12 + i] = static_cast<uint8_t>(kVoiceRate >> (8 * i));
        }
        m_samples.assign(kVoiceSamples, 0);
        m_coded.resize(kMostVoiceBytes);
        return true;
    }

    // A frame every 10 ms from start, as the engine's audio thread ticks.
    bool Run(Output& output, int count, Clock::time_point start, const std::atomic<bool>& failed)
    {
        const double step = 2.0 * M_PI * kToneHz / kVoiceRate;
        const auto period = std::chrono::milliseconds(10);
        auto next = start;
        for (int made = 0; made < count && !failed; ++made) {
            next += period;
            std::this_thread::sleep_until(next);
            if (Clock::now() - next > period * 10) {
                next = Clock::now();
            }
            for (int i = 0; i < kVoiceSamples; ++i) {
                const double v = std::sin(m_phase) * kToneAmplitude;
                m_samples[i] = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
                m_phase += step;
            }
            m_phase = std::fmod(m_phase, 2.0 * M_PI);
            const opus_int32 size =
                opus_encode(m_opus, m_samples.data(), kVoiceSamples, m_coded.data(), kMostVoiceBytes);
            if (size < 0) {
                std::fprintf(stderr, "bare_encoder: libopus failed: %s\n", opus_strerror(size));
                return false;
            }
            if (av_new_packet(m_packet, size) < 0) {
                return false;
            }
            std::memcpy(m_packet->data, m_coded.data(), static_cast<size_t>(size));
            m_packet->pts = m_packet->dts = int64_t(made) * kVoiceSamples;
            m_packet->duration = kVoiceSamples;
            m_packet->flags |= AV_PKT_FLAG_KEY;
            const bool written = output.Write(m_packet, m_stream, {1, kVoiceRate});
            av_packet_unref(m_packet);
            if (!written) {
                return false;
            }
        }
        return true;
    }

private:
    OpusEncoder* m_opus = nullptr;
    AVPacket* m_packet = nullptr;
    AVStream* m_stream = nullptr;
    std::vector<int16_t> m_samples;
    std::vector<uint8_t> m_coded;
    double m_phase = 0.0;
};

int Usage()
{
    std::fprintf(stderr, "usage: bare_encoder FRAMES SECONDS [TILE_WIDTH TILE_HEIGHT [--show]] (seconds 1 to "
                         "86400, tile sizes 0 to 8192)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 0;
    int tileWidth = 0;
    int tileHeight = 0;
    const bool preview = argc == 5 || argc == 6;
    const bool show = argc == 6 && std::strcmp(argv[5], "--show") == 0;
    if ((argc != 3 && !preview) || (argc == 6 && !show) || !ParseInt(argv[2], 1, 86400, &seconds) ||
        (preview && (!ParseInt(argv[3], 0, 8192, &tileWidth) || !ParseInt(argv[4], 0, 8192, &tileHeight)))) {
        return Usage();
    }
    av_log_set_level(AV_LOG_ERROR);
    Frames frames;
    Output output;
    Camera camera;
    Microphone microphone;
    if (!frames.Open(argv[1]) || !output.Open() || !camera.Open(output, tileWidth, tileHeight, preview) ||
        !microphone.Open(output) || !output.Start()) {
        return 1;
    }
    // A hidden tile shows nothing, as the client's does not. The GUI on the
    // main thread, as Qt wants it (its name stays the program's), the
    // pictures then on their own thread, named apart.
    const bool shown = show && tileWidth > 0 && tileHeight > 0;
    int qtArgc = 1;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<bare::TileWindow> window;
    if (shown) {
        app = std::make_unique<QApplication>(qtArgc, argv);
        window = std::make_unique<bare::TileWindow>(tileWidth, tileHeight, camera.TileWidth(),
                                                    camera.TileHeight());
        window->show();
        camera.ShowIn(window.get());
    }
    // Both threads from one start, each at its own pace; one that fails
    // ends the other.
    const Clock::time_point start = Clock::now();
    std::atomic<bool> failed{false};
    std::thread sound([&] {
        // Its own row in the benches' per-thread figures, as the engine's
        // audio thread is apart from its video thread.
        pthread_setname_np(pthread_self(), "bare_enc_sound");
        if (!microphone.Run(output, seconds * 100, start, failed)) {
            failed = true;
        }
    });
    const auto pictures = [&] {
        if (!camera.Run(frames, output, seconds * kFrameRate, start, failed)) {
            failed = true;
        }
    };
    if (shown) {
        std::thread video([&] {
            pthread_setname_np(pthread_self(), "bare_enc_video");
            pictures();
            QMetaObject::invokeMethod(
                app.get(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
        app->exec();
        video.join();
    } else {
        pictures();
    }
    sound.join();
    if (failed || !output.Finish()) {
        return 1;
    }
    return 0;
}
