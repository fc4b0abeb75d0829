/*
 * Declares the AAC encoder behind IAudioEncoder, holding the open codec, the callback and the
 * sample clock that init() resets.
 */
#pragma once

#include "rtmp/MediaInterfaces.h"

#include <atomic>

class AudioEncoderAACImpl : public IAudioEncoder
{
public:
    AudioEncoderAACImpl() = default;
    ~AudioEncoderAACImpl();

    int32_t init(std::shared_ptr<SAudioEncodeParam> param) override;
    std::shared_ptr<SAudioEncodeParam> getAudioEncodeParam() override { return m_param; }
    void encode(std::shared_ptr<SAudioFrame> frame) override;
    void setEncodeCallback(EncodePacketCallback callback) override { m_callback = std::move(callback); }
    std::shared_ptr<SEncodeContext> getEncodeContext() override { return m_context; }
    void setRunning(bool running) override { m_running.exchange(running); }
    std::shared_ptr<SAudioEncodeParam> getEncodeParam() override { return m_param; }
    int64_t getExtraValue() override { return 0; }
    /* Held weakly, so the encoder does not prolong the object's life. */
    void keepWeakReference(std::shared_ptr<void> object) override { m_weak = object; }
    bool queryOption(int32_t, int32_t) override { return false; }

private:
    std::shared_ptr<SEncodeContext> m_context;
    std::shared_ptr<SAudioEncodeParam> m_param;
    EncodePacketCallback m_callback;
    /* Starts false, so encode() ignores frames until setRunning(true). */
    std::atomic<bool> m_running{false};
    /* Samples sent to the codec since the last init(), the source of each pts. */
    int64_t m_samples = 0;
    int64_t m_last_pts = 0;
    std::weak_ptr<void> m_weak;
    /* Limits the missing-codec message to one until init() succeeds again. */
    bool m_told_closed = false;
};
