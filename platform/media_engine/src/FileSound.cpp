#include "FileSound.h"

#include "Asr.h"
#include "Codecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <sys/stat.h>

namespace korbo {

namespace {

// Enough that a late audio turn finds samples; a voice nobody drains keeps
// no more than a few seconds.
constexpr auto kLead = std::chrono::milliseconds(200);
constexpr size_t kMaxQueuedSamples = 5 * kAudioRate;

std::mutex g_sharedLock;
std::vector<std::shared_ptr<Voice>> g_shared;

} // namespace

void Voice::Push(const int16_t* samples, size_t count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_samples.insert(m_samples.end(), samples, samples + count);
    if (m_samples.size() > kMaxQueuedSamples) {
        m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(
                                                                   m_samples.size() - kMaxQueuedSamples));
    }
}

size_t Voice::MixInto(int16_t* mix, size_t count, double gain)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_paused) {
        return 0;
    }
    const size_t take = std::min(count, m_samples.size());
    for (size_t i = 0; i < take; ++i) {
        const int sum = mix[i] + static_cast<int>(m_samples[i] * gain);
        mix[i] = static_cast<int16_t>(std::clamp(sum, -32768, 32767));
    }
    m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(take));
    return take;
}

void Voice::SetPaused(bool paused)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_paused = paused;
}

void Voice::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_samples.clear();
}

void AddSharedVoice(const std::shared_ptr<Voice>& voice)
{
    std::lock_guard<std::mutex> guard(g_sharedLock);
    if (std::find(g_shared.begin(), g_shared.end(), voice) == g_shared.end()) {
        g_shared.push_back(voice);
    }
}

void RemoveSharedVoice(const std::shared_ptr<Voice>& voice)
{
    std::lock_guard<std::mutex> guard(g_sharedLock);
    g_shared.erase(std::remove(g_shared.begin(), g_shared.end(), voice), g_shared.end());
}

std::vector<std::shared_ptr<Voice>> SharedVoices()
{
    std::lock_guard<std::mutex> guard(g_sharedLock);
    return g_shared;
}

SoundConverter::~SoundConverter()
{
    swr_free(&m_swr);
}

bool SoundConverter::Convert(const void* data, std::vector<int16_t>* out)
{
    const auto* frame = static_cast<const AVFrame*>(data);
    out->clear();
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) {
        return frame->nb_samples == 0;
    }
    if (m_swr == nullptr || frame->sample_rate != m_rate || frame->format != m_format ||
        frame->ch_layout.nb_channels != m_channels) {
        swr_free(&m_swr);
        AVChannelLayout in{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&in, frame->ch_layout.nb_channels);
        } else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0) {
            return false;
        }
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        const int made =
            swr_alloc_set_opts2(&m_swr, &mono, AV_SAMPLE_FMT_S16, kAudioRate, &in,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (made < 0 || swr_init(m_swr) < 0) {
            swr_free(&m_swr);
            return false;
        }
        m_rate = frame->sample_rate;
        m_format = frame->format;
        m_channels = frame->ch_layout.nb_channels;
    }
    const int room = swr_get_out_samples(m_swr, frame->nb_samples);
    if (room < 0) {
        return false;
    }
    out->resize(static_cast<size_t>(room));
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out->data())};
    const int got = swr_convert(m_swr, planes, room, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
    out->resize(static_cast<size_t>(std::max(got, 0)));
    return got >= 0;
}

void SoundConverter::Flush(std::vector<int16_t>* out)
{
    out->clear();
    if (m_swr == nullptr) {
        return;
    }
    const int room = swr_get_out_samples(m_swr, 0);
    if (room <= 0) {
        return;
    }
    out->resize(static_cast<size_t>(room));
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out->data())};
    const int got = swr_convert(m_swr, planes, room, nullptr, 0);
    out->resize(static_cast<size_t>(std::max(got, 0)));
}

namespace {

struct Reading
{
    std::chrono::steady_clock::time_point deadline;
    const std::function<bool()>* stopped = nullptr;

    static int Interrupt(void* self)
    {
        const auto* reading = static_cast<Reading*>(self);
        return std::chrono::steady_clock::now() > reading->deadline || (*reading->stopped)() ? 1 : 0;
    }
};

} // namespace

int PlaySoundFile(const std::string& path, int timeoutMs, Voice& voice, const WaitUntil& wait,
                  const std::function<bool()>& stopped, std::string* error)
{
    using Clock = std::chrono::steady_clock;
    const bool url = path.find("://") != std::string::npos;
    if (!PlayableAddress(path)) {
        *error = "only local files and file, http or https addresses play: " + path;
        return -1;
    }
    if (!url) {
        // A named pipe or a device would block the open for good.
        struct stat info
        {
        };
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            *error = "cannot read " + path;
            return -1;
        }
    }
    const auto timeout = std::chrono::milliseconds(timeoutMs);
    Reading reading{Clock::now() + timeout, &stopped};
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) {
        *error = "out of memory";
        return -1;
    }
    format->interrupt_callback.callback = &Reading::Interrupt;
    format->interrupt_callback.opaque = &reading;
    AVDictionary* options = nullptr;
    // Redirects and nested protocols stay within the same few.
    av_dict_set(&options, "protocol_whitelist", url ? "file,http,https,tcp,tls" : "file", 0);
    av_dict_set(&options, "rw_timeout", std::to_string(static_cast<int64_t>(timeoutMs) * 1000).c_str(), 0);
    const int opened = avformat_open_input(&format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened != 0) {
        *error = stopped() ? std::string() : "cannot read " + path;
        return stopped() ? 1 : -1; // the context is freed on failure
    }
    const AVCodec* codec = nullptr;
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0)
                           : -1;
    AVCodecContext* decoder = stream >= 0 && codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder == nullptr || avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder, codec, nullptr) < 0) {
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
        *error = "no sound to play in " + path;
        return -1;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SoundConverter converter;
    std::vector<int16_t> samples;
    Clock::time_point start{};
    size_t pushed = 0;
    int code = 0;
    // Queues the samples, then waits until the voice is no more than the
    // lead ahead of the clock; false once stopped.
    const auto play = [&](const std::vector<int16_t>& more) {
        if (more.empty()) {
            return true;
        }
        if (pushed == 0) {
            start = Clock::now();
        }
        voice.Push(more.data(), more.size());
        pushed += more.size();
        const auto due = start + std::chrono::microseconds(int64_t(pushed) * 1000000 / kAudioRate) - kLead;
        return !wait(due);
    };
    bool draining = false;
    bool finished = false;
    while (!finished && code == 0) {
        if (!draining) {
            reading.deadline = Clock::now() + timeout;
            const int read = av_read_frame(format, packet);
            if (read == AVERROR_EOF) {
                draining = true;
                avcodec_send_packet(decoder, nullptr);
            } else if (read < 0) {
                if (stopped()) {
                    code = 1;
                } else {
                    *error = "reading " + path + " failed";
                    code = -1;
                }
                break;
            } else {
                if (packet->stream_index == stream) {
                    avcodec_send_packet(decoder, packet);
                }
                av_packet_unref(packet);
            }
        }
        for (;;) {
            const int got = avcodec_receive_frame(decoder, frame);
            if (got == AVERROR_EOF) {
                finished = true;
                break;
            }
            if (got < 0) {
                break;
            }
            const bool converted = converter.Convert(frame, &samples);
            av_frame_unref(frame);
            if (!converted) {
                *error = "cannot convert the sound of " + path;
                code = -1;
                break;
            }
            if (!play(samples)) {
                code = 1;
                break;
            }
        }
    }
    if (code == 0) {
        converter.Flush(&samples);
        if (!play(samples)) {
            code = 1;
        }
    }
    if (code == 0 && pushed > 0 &&
        wait(start + std::chrono::microseconds(int64_t(pushed) * 1000000 / kAudioRate))) {
        code = 1;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return code;
}

} // namespace korbo
