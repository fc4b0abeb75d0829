// The processor benches' bare decoder: the nut stream of a bare encoder on
// standard input (a loopback datagram socket, read a datagram at a time),
// each H.264 picture decoded on one thread and converted to the tile's size
// and BGRA, as the client does to show it, and each Opus voice decoded
// straight at 16 kHz mono, as the engine decodes it for playout. With
// --show each picture ends as the client's does, painted in a window of the
// tile's size (bare::TileWindow: the decoding on its own thread, the GUI
// thread woken once per new picture); without, it is kept in its buffer
// and dropped.
//
//   bare_decoder WIDTH HEIGHT [--counts] [--show]
//
// WIDTH and HEIGHT are the tile's, even and at least 2; a tile of the
// picture's own size is a point copy, any other the fast bilinear filter.
// Ends at the end of the stream (exit 0) or on SIGTERM; --counts prints the
// pictures and voices decoded at the end (and with --show the pictures
// painted). Exit 1 when the stream cannot be read or decoded, 2 on bad
// arguments.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}
#include "BareWindow.h"

#include <QApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opus.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// The engine's playout rate and the most a packet holds (120 ms), the
// buffer its decoder decodes each voice into.
constexpr int kVoiceRate = 16000;
constexpr int kMostSamples = kVoiceRate * 120 / 1000;
// The converter's block of pixels a row is written in, as the engine pads for.
constexpr int kRowBlockPixels = 32;

bool ParseSize(const char* text, int* value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 2 || parsed > 8192 || parsed % 2 != 0) {
        return false;
    }
    *value = static_cast<int>(parsed);
    return true;
}

std::string AvError(int rc)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof(text));
    return text;
}

struct Decoder
{
    AVFormatContext* input = nullptr;
    AVCodecContext* video = nullptr;
    OpusDecoder* voice = nullptr;
    SwsContext* scale = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    int videoStream = -1;
    int voiceStream = -1;
    int width = 0;
    int height = 0;
    int fromWidth = 0;
    int fromHeight = 0;
    int fromFormat = -1;
    std::vector<uint8_t> tile;
    std::vector<uint8_t> padded;
    std::vector<int16_t> samples;
    unsigned long long pictures = 0;
    unsigned long long voices = 0;
    // Where each picture is shown, when it is.
    bare::TileWindow* window = nullptr;

    ~Decoder()
    {
        sws_freeContext(scale);
        av_frame_free(&picture);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        if (voice != nullptr) {
            opus_decoder_destroy(voice);
        }
        avformat_close_input(&input);
    }

    bool Open()
    {
        const AVInputFormat* nut = av_find_input_format("nut");
        if (nut == nullptr) {
            std::fprintf(stderr, "bare_decoder: this FFmpeg has no nut demuxer\n");
            return false;
        }
        int rc = avformat_open_input(&input, "pipe:0", nut, nullptr);
        if (rc < 0) {
            std::fprintf(stderr, "bare_decoder: standard input is no nut stream: %s\n", AvError(rc).c_str());
            return false;
        }
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVCodecParameters* codec = input->streams[i]->codecpar;
            if (codec->codec_id == AV_CODEC_ID_H264 && videoStream < 0) {
                videoStream = static_cast<int>(i);
            } else if (codec->codec_id == AV_CODEC_ID_OPUS && voiceStream < 0) {
                voiceStream = static_cast<int>(i);
            }
        }
        if (videoStream < 0 && voiceStream < 0) {
            std::fprintf(stderr, "bare_decoder: the stream holds neither H.264 nor Opus\n");
            return false;
        }
        if (videoStream >= 0) {
            const AVCodec* h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
            video = h264 != nullptr ? avcodec_alloc_context3(h264) : nullptr;
            if (video == nullptr) {
                std::fprintf(stderr, "bare_decoder: no H.264 decoder\n");
                return false;
            }
            avcodec_parameters_to_context(video, input->streams[videoStream]->codecpar);
            // As the engine's decoder: one thread, each picture out as it comes.
            video->thread_count = 1;
            video->flags |= AV_CODEC_FLAG_LOW_DELAY;
            rc = avcodec_open2(video, h264, nullptr);
            if (rc < 0) {
                std::fprintf(stderr, "bare_decoder: the H.264 decoder refused to open: %s\n",
                             AvError(rc).c_str());
                return false;
            }
        }
        if (voiceStream >= 0) {
            rc = OPUS_OK;
            voice = opus_decoder_create(kVoiceRate, 1, &rc);
            if (voice == nullptr || rc != OPUS_OK) {
                std::fprintf(stderr, "bare_decoder: libopus refused 16 kHz mono: %s\n", opus_strerror(rc));
                voice = nullptr;
                return false;
            }
        }
        picture = av_frame_alloc();
        packet = av_packet_alloc();
        tile.resize(static_cast<size_t>(width) * height * 4);
        samples.resize(kMostSamples);
        return picture != nullptr && packet != nullptr;
    }

    bool Convert(const AVFrame* frame)
    {
        // Kept while the pictures keep their size and format, as the
        // engine keeps its converter (FFmpeg's own cache compares flags it
        // changes itself for some sizes).
        if (scale == nullptr || frame->width != fromWidth || frame->height != fromHeight ||
            frame->format != fromFormat) {
            sws_freeContext(scale);
            const bool own = frame->width == width && frame->height == height;
            scale = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   width, height, AV_PIX_FMT_BGRA, own ? SWS_POINT : SWS_FAST_BILINEAR,
                                   nullptr, nullptr, nullptr);
            fromWidth = frame->width;
            fromHeight = frame->height;
            fromFormat = frame->format;
        }
        if (scale == nullptr) {
            std::fprintf(stderr, "bare_decoder: no conversion of %dx%d to %dx%d BGRA\n", frame->width,
                         frame->height, width, height);
            return false;
        }
        // The converter writes rows in blocks of pixels, past a row whose
        // width is off the block and past the buffer on the last: such a
        // tile goes through padded rows first, as the engine's does.
        uint8_t* to = window != nullptr ? window->Writing() : tile.data();
        if (width % kRowBlockPixels == 0) {
            uint8_t* planes[4] = {to, nullptr, nullptr, nullptr};
            const int strides[4] = {width * 4, 0, 0, 0};
            sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
        } else {
            const int stride = ((width + kRowBlockPixels - 1) / kRowBlockPixels + 1) * kRowBlockPixels * 4;
            padded.resize(static_cast<size_t>(stride) * static_cast<size_t>(height + 1));
            uint8_t* planes[4] = {padded.data(), nullptr, nullptr, nullptr};
            const int strides[4] = {stride, 0, 0, 0};
            sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
            for (int y = 0; y < height; ++y) {
                std::memcpy(to + static_cast<size_t>(y) * width * 4,
                            padded.data() + static_cast<size_t>(y) * stride, static_cast<size_t>(width) * 4);
            }
        }
        ++pictures;
        if (window != nullptr) {
            window->Publish();
        }
        return true;
    }

    bool Pictures()
    {
        for (;;) {
            const int rc = avcodec_receive_frame(video, picture);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return true;
            }
            if (rc < 0) {
                std::fprintf(stderr, "bare_decoder: a picture did not decode: %s\n", AvError(rc).c_str());
                return false;
            }
            const bool shown = Convert(picture);
            av_frame_unref(picture);
            if (!shown) {
                return false;
            }
        }
    }

    bool Run()
    {
        for (;;) {
            const int rc = av_read_frame(input, packet);
            if (rc == AVERROR_EOF) {
                break;
            }
            if (rc < 0) {
                std::fprintf(stderr, "bare_decoder: the stream broke off: %s\n", AvError(rc).c_str());
                return false;
            }
            bool ok = true;
            if (packet->stream_index == videoStream) {
                const int sent = avcodec_send_packet(video, packet);
                ok = (sent >= 0 || sent == AVERROR_INVALIDDATA) && Pictures();
            } else if (packet->stream_index == voiceStream && packet->size > 0) {
                const int got =
                    opus_decode(voice, packet->data, packet->size, samples.data(), kMostSamples, 0);
                voices += got > 0 ? 1 : 0;
            }
            av_packet_unref(packet);
            if (!ok) {
                return false;
            }
        }
        if (video != nullptr) {
            avcodec_send_packet(video, nullptr);
            return Pictures();
        }
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    Decoder decoder;
    bool counts = false;
    bool show = false;
    int sizes = 0;
    bool known = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--counts") == 0 && !counts) {
            counts = true;
        } else if (std::strcmp(argv[i], "--show") == 0 && !show) {
            show = true;
        } else if (sizes < 2 && !counts && !show) {
            known = known && ParseSize(argv[i], sizes == 0 ? &decoder.width : &decoder.height);
            ++sizes;
        } else {
            known = false;
        }
    }
    if (!known || sizes != 2) {
        std::fprintf(stderr,
                     "usage: bare_decoder WIDTH HEIGHT [--counts] [--show] (even sizes of at least 2)\n");
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    if (!decoder.Open()) {
        return 1;
    }
    if (!show) {
        const bool ok = decoder.Run();
        if (counts) {
            std::printf("pictures %llu voices %llu\n", decoder.pictures, decoder.voices);
        }
        return ok ? 0 : 1;
    }
    // The GUI on the main thread, as Qt wants it (its name stays the
    // program's); the decoding on its own, named apart.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    bare::TileWindow window(decoder.width, decoder.height, decoder.width, decoder.height);
    window.show();
    decoder.window = &window;
    std::atomic<bool> ok{false};
    std::thread media([&] {
        pthread_setname_np(pthread_self(), "bare_dec_media");
        ok = decoder.Run();
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    media.join();
    if (counts) {
        std::printf("pictures %llu voices %llu painted %llu\n", decoder.pictures, decoder.voices,
                    window.Painted());
    }
    return ok ? 0 : 1;
}
