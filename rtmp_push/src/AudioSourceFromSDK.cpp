/*
 * Takes the 16-bit sound the data bridge delivers, copies each delivery into an SAudioFrame that
 * owns its memory, passes it through the resampler when one is set, and hands the result to the
 * frame callback. start() connects onRoomAudioData to the bridge and stop() disconnects it. The
 * factory at the top creates either this source or the desktop one, by type.
 */
#include "AudioSourceFromSDK.h"

#include "AudioSourceFromDesktop.h"
#include "Common.h"
#include "PcmDump.h"
#include "room/IAVDataBridge.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>

std::shared_ptr<IAudioSource> IAudioSource::create(EAudioSourceType type)
{
    switch (type) {
    case FromDesktop:
        return std::make_shared<AudioSourceFromDesktop>();
    case FromSDK:
        return std::make_shared<AudioSourceFromSDK>();
    }
    return {};
}

AudioSourceFromSDK::AudioSourceFromSDK()
{
    m_dump_file = rtmp::OpenPcmDump(QStringLiteral("before_resample_voice.pcm"));
}

AudioSourceFromSDK::~AudioSourceFromSDK()
{
    // Detach first: a delivery writes to the dump file and uses this object, so neither may go
    // away while the bridge can still call.
    stop();
    if (m_dump_file)
        std::fclose(m_dump_file);
}

void AudioSourceFromSDK::setAudioResample(std::shared_ptr<IAudioResampler> resampler)
{
    // Null is ignored and leaves the earlier resampler in place, so conversion cannot be switched
    // off this way.
    if (!resampler) {
        QZ_LOG(LogLevel::Info, QStringLiteral("audio reample set nullptr."));
        return;
    }
    m_resampler = std::move(resampler);
}

bool AudioSourceFromSDK::start()
{
    IAVDataBridge::instance()->setAudioDataCallback(
        [this](unsigned char* data, int length, int channels, int sampleRate, int bytesPerSample) {
            onRoomAudioData(data, length, channels, sampleRate, bytesPerSample);
        });
    return true;
}

bool AudioSourceFromSDK::stop()
{
    // The bridge returns only once no delivery runs any more.
    IAVDataBridge::instance()->setAudioDataCallback(nullptr);
    return true;
}

void AudioSourceFromSDK::onRoomAudioData(unsigned char* data, int length, int channels, int sampleRate,
                                         int bytesPerSample)
{
    if (!data || length < 0 || channels < 1 || bytesPerSample != 2 || sampleRate < 1) {
        // Samples are taken as signed 16-bit: anything else cannot be read.
        if (!m_told_refused.exchange(true))
            QZ_LOG(LogLevel::Warning, QStringLiteral("room audio refused: %1 bytes, %2 channels, %3 Hz, "
                                                     "%4 bytes a sample (told once)")
                                          .arg(length)
                                          .arg(channels)
                                          .arg(sampleRate)
                                          .arg(bytesPerSample));
        return;
    }
    if (m_dump_file) {
        std::fwrite(data, 1, size_t(length), m_dump_file);
        std::fflush(m_dump_file);
    }
    AVFrame* av = av_frame_alloc();
    auto* bytes = new uint8_t[size_t(length) + 1];
    // The frame may be kept beyond this call, so it carries its own copy of the samples.
    std::memcpy(bytes, data, size_t(length));
    auto* record = new SAudioFrame;
    record->frame_context = std::make_shared<SFrameContext>();
    record->frame_context->frame = av;
    // The deleter frees everything with the last reference; it holds bytes itself, so the release
    // does not depend on data[0].
    std::shared_ptr<SAudioFrame> frame(record, [bytes](SAudioFrame* r) {
        if (r->frame_context)
            av_frame_free(&r->frame_context->frame);
        delete[] bytes;
        delete r;
    });
    frame->sample_format = SampleS16;
    frame->channels = channels;
    frame->sample_rate = sampleRate;
    frame->bytes_per_sample = bytesPerSample;
    // Samples per channel: 1920 bytes at 2 bytes a sample in 2 channels give 480.
    frame->nb_samples = length / bytesPerSample / channels;
    frame->data[0] = bytes;
    if (m_resampler) {
        frame = m_resampler->resample(frame);
        if (!frame) {
            QZ_LOG_FN(QStringLiteral("AudioSourceFromSDK::start"), LogLevel::Error,
                      QStringLiteral("resample frame return nullptr."));
            return;
        }
    }
    if (m_frame_callback)
        m_frame_callback(frame);
}
