/*
 * Declares the FFmpeg-backed H.264 encoder, which keeps one open codec context and shares its
 * record through getEncodeContext(). requestKeyFrame() and setEnableEncode() just set atomic flags
 * that encode() reads, so they may be called from another thread while it runs; the callback and
 * the parameters have no such protection.
 */
#pragma once

#include "rtmp/MediaInterfaces.h"

#include <atomic>

struct AVCodec;
struct AVCodecContext;

class VideoEncoderH264Impl : public IVideoEncoder
{
public:
    VideoEncoderH264Impl();
    ~VideoEncoderH264Impl() override;

    int32_t init(std::shared_ptr<SVideoEncodeParam> param) override;
    void encode(std::shared_ptr<SVideoFrame> frame) override;
    void setEncodeCallback(EncodePacketCallback callback) override
    {
        m_encode_callback = std::move(callback);
    }
    std::shared_ptr<SVideoEncodeParam> getEncodeParam() override { return m_encode_param; }
    std::shared_ptr<SEncodeContext> getEncodeContext() override { return m_encode_context; }
    void requestKeyFrame() override { m_key_frame_request = true; }
    void setEnableEncode(bool enable) override { m_enable_encode = enable; }

private:
    AVCodecContext* createCodecContext(const AVCodec* codec);

    std::shared_ptr<SVideoEncodeParam> m_encode_param;
    EncodePacketCallback m_encode_callback;
    std::shared_ptr<SEncodeContext> m_encode_context;
    // Starts true, so the first frame sent is requested as a key frame.
    std::atomic<bool> m_key_frame_request{true};
    std::atomic<bool> m_enable_encode{true};
    int32_t m_first_pts = 0;
    // Used for frames that come without an FFmpeg frame of their own.
    AVFrame* m_own_frame = nullptr;
    bool m_told_closed = false;
};
