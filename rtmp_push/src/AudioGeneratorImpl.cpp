/*
 * Delivers blocks of planar float audio at the pace of the sample rate from a thread of its own.
 * On each due turn the loop takes one reused frame, cleared to silence, lets the mixer fill it and
 * passes it to the callback. Nothing is delivered until setAudioDstResampleInfo() has accepted a
 * format. The buffer is overwritten on the next turn, so a receiver that needs the samples longer
 * must copy them.
 */
#include "AudioGeneratorImpl.h"

#include "Common.h"
#include "PcmDump.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <chrono>
#include <cstring>

namespace {

AVSampleFormat GeneratorSampleFormat(int32_t code)
{
    switch (code) {
    case SampleS16:
        return AV_SAMPLE_FMT_S16;
    case SampleS16Planar:
        return AV_SAMPLE_FMT_S16P;
    case SampleFloatPlanar:
        return AV_SAMPLE_FMT_FLTP;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
}

AudioGeneratorImpl::Clock RealClock()
{
    AudioGeneratorImpl::Clock clock;
    clock.now_ns = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    clock.sleep_ms = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    return clock;
}

} // namespace

std::shared_ptr<IAudioGenerator> IAudioGenerator::create()
{
    return std::make_shared<AudioGeneratorImpl>();
}

AudioGeneratorImpl::AudioGeneratorImpl() : AudioGeneratorImpl(RealClock()) {}

AudioGeneratorImpl::AudioGeneratorImpl(Clock clock) : m_clock(std::move(clock))
{
    // What leaves for the encoder, frame after frame (test mode only).
    m_send_dump = rtmp::OpenPcmDump(QStringLiteral("send_voice.pcm"));
}

// The thread uses both the mixer and the dump file, so it is joined before either goes.
AudioGeneratorImpl::~AudioGeneratorImpl()
{
    stop();
    m_mixer.reset();
    if (m_send_dump)
        std::fclose(m_send_dump);
}

// On failure m_frame keeps its former value: the loop goes on with the earlier format, or idles if
// there was none.
void AudioGeneratorImpl::setAudioDstResampleInfo(std::shared_ptr<SAudioResampleInfo> info)
{
    if (!info) {
        QZ_LOG(LogLevel::Error, QStringLiteral("dst resample is nullptr."));
        return;
    }
    m_target = info;
    auto frame = MakeAudioFrame();
    if (!frame) {
        QZ_LOG(LogLevel::Info, QStringLiteral("av_frame_get_buffer fail."));
        return;
    }
    AVFrame* av = frame->frame_context->frame;
    av->format = GeneratorSampleFormat(info->sample_format);
    av->ch_layout = rtmp::LayoutFor(info->channels);
    av->sample_rate = info->sample_rate;
    av->nb_samples = kSamples;
    // Only planar float is mixed and cleared in 4-byte samples; any other
    // target would be written past its planes.
    if (info->sample_format != SampleFloatPlanar || info->sample_rate < 1 || av_frame_get_buffer(av, 0) < 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("av_frame_get_buffer fail."));
        return;
    }
    frame->sample_rate = info->sample_rate;
    frame->channels = av->ch_layout.nb_channels;
    frame->sample_format = info->sample_format;
    frame->bytes_per_sample = 4;
    frame->nb_samples = kSamples;
    m_frame = frame;
}

void AudioGeneratorImpl::setAudioMixer(std::shared_ptr<IAudioMixer> mixer)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will set audio mixer."));
    m_mixer = std::move(mixer);
}

bool AudioGeneratorImpl::start()
{
    // Assigning to a std::thread that is still joinable would end the program, so an earlier run
    // is joined first.
    stop();
    m_exit = false;
    m_frame_count = 0;
    m_generator_thread = std::thread([this] { generatorLoop(); });
    return true;
}

// Returns once the loop has ended, and may be called repeatedly. It must not be called from the
// frame callback, where the thread would join itself.
void AudioGeneratorImpl::stop()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("audio m_generator_thread will stop."));
    m_exit = true;
    if (m_generator_thread.joinable())
        m_generator_thread.join();
    QZ_LOG(LogLevel::Info, QStringLiteral("audio m_generator_thread already stop."));
}

void AudioGeneratorImpl::generatorLoop()
{
    int64_t startTime = 0;
    int64_t dueTime = 0;
    bool started = false;
    while (!m_exit) {
        const std::shared_ptr<SAudioFrame> frame = m_frame;
        if (!frame) {
            m_clock.sleep_ms(1);
            continue;
        }
        // Time counts from the first turn that has a frame, so waiting for a format leaves no
        // backlog to catch up.
        if (!started) {
            startTime = m_clock.now_ns();
            started = true;
        }
        AVFrame* av = frame->frame_context->frame;
        for (int i = 0; i < av->ch_layout.nb_channels && i < AV_NUM_DATA_POINTERS; ++i)
            std::memset(av->data[i], 0, kSamples * sizeof(float));
        if (m_clock.now_ns() > dueTime) {
            const int64_t count = ++m_frame_count;
            // Computed from the block count, so rounding never adds up. The product needs 128
            // bits: at 48000 Hz it would pass the 64-bit range after about 53 hours.
            dueTime = startTime + int64_t(__int128(count) * kSamples * 1000000000 / frame->sample_rate);
            av->nb_samples = kSamples;
            if (m_mixer)
                m_mixer->mixAudio(frame);
            if (m_send_dump) {
                // Only the first channel's plane is dumped.
                std::fwrite(av->data[0], sizeof(float), kSamples, m_send_dump);
                std::fflush(m_send_dump);
            }
            if (m_frame_callback)
                m_frame_callback(frame);
        }
        // A block may leave some milliseconds late, but due times are absolute, so the delay does
        // not accumulate.
        m_clock.sleep_ms(5);
    }
}
