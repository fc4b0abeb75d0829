/*
 * Mixes float sound from several sources into one output frame. A source's callback hands its
 * planes to onSourceFrame, which appends them to that source's rings; mixAudio later takes one
 * frame's worth from each ring that holds enough and adds it to the output planes. Deliveries and
 * mixing may run on different threads: the list lock covers which sources are present, and an
 * entry's own lock covers its rings. The target format has to be set before a source can be added.
 */
#include "AudioMixerImpl.h"

#include "Common.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cmath>
#include <cstring>

void circlebuf::push(const uint8_t* bytes, uint32_t count)
{
    const uint32_t needed = size + count;
    if (capacity() < needed) {
        const uint32_t old = capacity();
        // With capacity 8, read_pos 6 and 6 bytes held, a push of 4 needs 10, so the ring grows to
        // 16: the 2 bytes at 6 move to 14, the 4 at the start stay, and write_pos becomes (14 + 6)
        // % 16 = 4.
        const uint32_t grown = std::max(2 * old, needed);
        data.resize(grown);
        // Bytes that wrapped past the old end move up so the order holds.
        if (size > 0 && write_pos <= read_pos) {
            const uint32_t tail = old - read_pos;
            std::memmove(data.data() + grown - tail, data.data() + read_pos, tail);
            read_pos = grown - tail;
        }
        write_pos = (read_pos + size) % grown;
    }
    const uint32_t cap = capacity();
    const uint32_t first = std::min(count, cap - write_pos);
    std::memcpy(data.data() + write_pos, bytes, first);
    std::memcpy(data.data(), bytes + first, count - first);
    write_pos = (write_pos + count) % cap;
    size = needed;
}

// count must be at most size, which onSourceFrame and mixAudio compare first; size is unsigned and
// would wrap below zero.
void circlebuf::pop(uint8_t* out, uint32_t count)
{
    const uint32_t cap = capacity();
    const uint32_t first = std::min(count, cap - read_pos);
    if (out) {
        std::memcpy(out, data.data() + read_pos, first);
        std::memcpy(out + first, data.data(), count - first);
    }
    size -= count;
    read_pos = cap ? (read_pos + count) % cap : 0;
}

std::shared_ptr<IAudioMixer> IAudioMixer::create()
{
    return std::make_shared<AudioMixerImpl>();
}

AudioMixerImpl::~AudioMixerImpl()
{
    std::list<std::shared_ptr<SAudioSourceData>> entries;
    {
        std::lock_guard<std::mutex> lock(m_list_mutex);
        entries.swap(m_sources);
    }
    for (const auto& entry : entries) {
        entry->source->stop();
        std::lock_guard<std::mutex> lock(entry->mutex);
        entry->buffers.clear();
    }
}

// A null info leaves the earlier target in place. Entries already listed keep their number of
// rings, because addAudioSource sizes them once.
void AudioMixerImpl::setTargetResampleInfo(std::shared_ptr<SAudioResampleInfo> info)
{
    if (!info) {
        QZ_LOG(LogLevel::Error, QStringLiteral("audio mixer target resample is nullptr."));
        return;
    }
    m_target = std::move(info);
}

bool AudioMixerImpl::initAudioSource(const std::shared_ptr<IAudioSource>& source)
{
    if (!source) {
        QZ_LOG(LogLevel::Error, QStringLiteral("audio source is nullptr."));
        return false;
    }
    // Weak pointers keep the callback, which the source holds, from owning the source or the mixer
    // in a cycle. A delivery after either is gone does nothing. shared_from_this needs a mixer
    // already owned by a shared_ptr, as create() makes it.
    std::weak_ptr<AudioMixerImpl> mixer = shared_from_this();
    std::weak_ptr<IAudioSource> weakSource = source;
    source->setFrameCallback([mixer, weakSource](std::shared_ptr<SAudioFrame> frame) {
        auto self = mixer.lock();
        auto from = weakSource.lock();
        if (self && from)
            self->onSourceFrame(from, frame);
    });
    source->start();
    return true;
}

void AudioMixerImpl::addAudioSource(std::shared_ptr<IAudioSource> source)
{
    if (!m_target) {
        // Without a target there is no channel count for the rings.
        QZ_LOG(LogLevel::Error, QStringLiteral("audio source refused: no target format set"));
        return;
    }
    if (!source) {
        QZ_LOG(LogLevel::Error, QStringLiteral("audio source is nullptr."));
        return;
    }
    auto entry = std::make_shared<SAudioSourceData>();
    entry->source = source;
    entry->buffers.resize(size_t(std::max(m_target->channels, 1)));
    {
        std::lock_guard<std::mutex> lock(m_list_mutex);
        // Sources are told apart by pointer. A second add returns before the callback is installed
        // or start is called again.
        for (const auto& listed : m_sources) {
            if (listed->source == source) {
                QZ_LOG(LogLevel::Warning, QStringLiteral("audio source already added."));
                return;
            }
        }
        // Listed before it starts: what it delivers while starting is kept.
        m_sources.push_back(entry);
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("will add audio source."));
    // A source delivers under its own lock, which its start takes too, and
    // each delivery takes the list lock: started outside the list lock.
    initAudioSource(source);
}

void AudioMixerImpl::removeAudioSource(std::shared_ptr<IAudioSource> source)
{
    // Keeps the source alive until its stop below has returned. Once the entry is erased,
    // findEntry no longer returns it, so late deliveries are dropped.
    std::shared_ptr<SAudioSourceData> removed;
    {
        std::lock_guard<std::mutex> lock(m_list_mutex);
        for (auto it = m_sources.begin(); it != m_sources.end(); ++it) {
            if ((*it)->source == source) {
                removed = *it;
                m_sources.erase(it);
                break;
            }
        }
    }
    if (!removed) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("Source not present in mixer"));
        return;
    }
    // Its delivering thread may wait for the list lock: stop outside it.
    removed->source->stop();
    QZ_LOG(LogLevel::Info, QStringLiteral("Source will remove from mixer."));
}

std::shared_ptr<SAudioSourceData> AudioMixerImpl::findEntry(const IAudioSource* source)
{
    std::lock_guard<std::mutex> lock(m_list_mutex);
    for (const auto& entry : m_sources) {
        if (entry->source.get() == source)
            return entry;
    }
    return {};
}

size_t AudioMixerImpl::sourceCount()
{
    std::lock_guard<std::mutex> lock(m_list_mutex);
    return m_sources.size();
}

int64_t AudioMixerImpl::bufferedBytes(const std::shared_ptr<IAudioSource>& source, size_t channel)
{
    auto entry = findEntry(source.get());
    if (!entry)
        return -1;
    std::lock_guard<std::mutex> lock(entry->mutex);
    return channel < entry->buffers.size() ? int64_t(entry->buffers[channel].size) : -1;
}

// Reads the AVFrame inside the record, not the record's own data and counts, and expects one float
// plane per channel. The loop stops at the first missing plane; channels beyond the rings are
// ignored, and rings beyond the frame's channels get nothing.
void AudioMixerImpl::onSourceFrame(const std::shared_ptr<IAudioSource>& source,
                                   const std::shared_ptr<SAudioFrame>& frame)
{
    if (!frame || !frame->frame_context || !frame->frame_context->frame)
        return;
    auto entry = findEntry(source.get());
    if (!entry)
        return;
    const AVFrame* av = frame->frame_context->frame;
    if (av->nb_samples <= 0)
        return;
    const uint32_t bytes = uint32_t(av->nb_samples) * sizeof(float);
    const int rate = m_target && m_target->sample_rate > 0 ? m_target->sample_rate : 48000;
    // At 48000 Hz the limit is 24000 samples, or 96000 bytes. A ring at the limit that receives
    // 480 samples grows to 97920 bytes and loses its oldest 1920.
    const uint32_t limit = uint32_t(int64_t(rate) * kMaxDelayMs / 1000) * sizeof(float);
    bool dropped = false;
    std::lock_guard<std::mutex> lock(entry->mutex);
    for (int i = 0; i < av->ch_layout.nb_channels && size_t(i) < entry->buffers.size() &&
                    i < AV_NUM_DATA_POINTERS && av->data[i];
         ++i) {
        circlebuf& ring = entry->buffers[size_t(i)];
        ring.push(av->data[i], bytes);
        if (ring.size > limit) {
            // Whole samples only, oldest first.
            ring.pop(nullptr, ring.size - limit);
            dropped = true;
        }
    }
    if (dropped && !m_told_overflow.exchange(true))
        QZ_LOG_FN(QStringLiteral("AudioMixerImpl::onSourceFrame"), LogLevel::Warning,
                  QStringLiteral("a source delivers faster than the mix: its oldest sound beyond %1 ms "
                                 "is dropped (told once)")
                      .arg(kMaxDelayMs));
}

// Adds to what the planes already hold, so the frame must arrive with silence or sound in them.
// m_scratch has no lock, so calls must not overlap.
void AudioMixerImpl::mixAudio(std::shared_ptr<SAudioFrame> frame)
{
    if (!frame) {
        QZ_LOG(LogLevel::Error, QStringLiteral("frame is nullptr."));
        return;
    }
    std::list<std::shared_ptr<SAudioSourceData>> entries;
    {
        std::lock_guard<std::mutex> lock(m_list_mutex);
        // The copy shares the entries, so a source removed during the mix stays valid and the list
        // lock is free meanwhile.
        entries = m_sources;
    }
    if (entries.empty() || !frame->frame_context || !frame->frame_context->frame)
        return;
    AVFrame* av = frame->frame_context->frame;
    const int n = av->nb_samples;
    if (n <= 0)
        return;
    const uint32_t bytes = uint32_t(n) * sizeof(float);
    if (m_scratch.size() < size_t(n))
        m_scratch.resize(size_t(n));
    const int channels = std::min(av->ch_layout.nb_channels, int(AV_NUM_DATA_POINTERS));
    for (const auto& entry : entries) {
        for (size_t i = 0; i < entry->buffers.size() && int(i) < channels; ++i) {
            bool taken = false;
            {
                std::lock_guard<std::mutex> lock(entry->mutex);
                // A ring is read only when it holds more than the frame needs: for 1024 samples,
                // 4096 bytes are not enough and 4100 are. Otherwise its bytes stay queued for a
                // later frame.
                if (i < entry->buffers.size() && entry->buffers[i].size > bytes) {
                    entry->buffers[i].pop(reinterpret_cast<uint8_t*>(m_scratch.data()), bytes);
                    taken = true;
                }
            }
            if (!taken)
                continue;
            auto* plane = reinterpret_cast<float*>(av->data[i]);
            for (int k = 0; k < n; ++k) {
                // The sum is limited after each source, so their order matters: 0.8 + 0.5 gives
                // 1.0, and a third source at -0.4 then gives 0.6, not 0.9.
                float s = plane[k] + m_scratch[size_t(k)];
                if (s > 1.0f)
                    s = 1.0f;
                // Written negated so that NaN, which fails both comparisons, becomes -1 instead of
                // passing through.
                if (!(s > -1.0f))
                    s = -1.0f;
                plane[k] = s;
            }
        }
    }
}
