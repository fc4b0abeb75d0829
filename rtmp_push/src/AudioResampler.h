/*
 * Declares the libswresample converter, which keeps its source and target formats beside the
 * context built from them.
 */
#pragma once

#include "rtmp/MediaInterfaces.h"

struct SwrContext;

class AudioResampler : public IAudioResampler
{
public:
    AudioResampler() = default;
    ~AudioResampler() override;

    bool init(std::shared_ptr<SAudioResampleInfo> src, std::shared_ptr<SAudioResampleInfo> dst) override;
    std::shared_ptr<SAudioFrame> resample(std::shared_ptr<SAudioFrame> frame) override;
    std::shared_ptr<SAudioResampleInfo> getSrcResampleInfo() override { return m_src; }
    std::shared_ptr<SAudioResampleInfo> getDstResampleInfo() override { return m_dst; }

private:
    std::shared_ptr<SAudioResampleInfo> m_src;
    std::shared_ptr<SAudioResampleInfo> m_dst;
    /* Owned here: init replaces it and the destructor frees it. Null means that resample has
       nothing to convert with. */
    SwrContext* m_swr = nullptr;
};
