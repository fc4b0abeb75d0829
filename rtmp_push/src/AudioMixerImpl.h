#pragma once

#include "rtmp/MediaInterfaces.h"

#include <atomic>
#include <list>
#include <mutex>
#include <vector>

// A growable byte ring of one channel of one source.
struct circlebuf
{
    std::vector<uint8_t> data;
    uint32_t size = 0;
    uint32_t read_pos = 0;
    uint32_t write_pos = 0;

    uint32_t capacity() const { return uint32_t(data.size()); }
    void push(const uint8_t* bytes, uint32_t count);
    // Takes count bytes off the front into out, or drops them when out is null.
    void pop(uint8_t* out, uint32_t count);
};

struct SAudioSourceData
{
    std::shared_ptr<IAudioSource> source;
    std::vector<circlebuf> buffers; // one per target channel
    std::mutex mutex;
};

// Adds the sources' sound into each generator frame, planar float only,
// clipping after each source. Each source's rings hold at most kMaxDelayMs
// of sound: a source that delivers faster than the frames go out loses its
// oldest samples instead of growing memory and delay without end.
class AudioMixerImpl : public IAudioMixer, public std::enable_shared_from_this<AudioMixerImpl>
{
public:
    AudioMixerImpl() = default;
    ~AudioMixerImpl() override;

    void addAudioSource(std::shared_ptr<IAudioSource> source) override;
    void removeAudioSource(std::shared_ptr<IAudioSource> source) override;
    void mixAudio(std::shared_ptr<SAudioFrame> frame) override;
    void setTargetResampleInfo(std::shared_ptr<SAudioResampleInfo> info) override;

    size_t sourceCount();
    // What a source's ring of a channel holds, in bytes (-1: not present).
    int64_t bufferedBytes(const std::shared_ptr<IAudioSource>& source, size_t channel);
    // The source callback the mixer installs; public for the tests.
    void onSourceFrame(const std::shared_ptr<IAudioSource>& source,
                       const std::shared_ptr<SAudioFrame>& frame);

    static constexpr int kMaxDelayMs = 500;

private:
    std::shared_ptr<SAudioSourceData> findEntry(const IAudioSource* source);
    bool initAudioSource(const std::shared_ptr<IAudioSource>& source);

    std::mutex m_list_mutex;
    std::list<std::shared_ptr<SAudioSourceData>> m_sources;
    std::shared_ptr<SAudioResampleInfo> m_target;
    std::vector<float> m_scratch;
    std::atomic<bool> m_told_overflow{false};
};
