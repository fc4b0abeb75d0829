/*
 * Delivers pictures of the push size to the frame callback, tick by tick, on its own thread. Room
 * images arrive through the data bridge, are copied into pooled frames and wait in a short queue;
 * the loop takes one per tick, scales it if needed, and repeats the last one when the queue is
 * empty. While a capture source is set, the loop pulls from it instead and room images are
 * ignored. Queue, source and stop flag each have a mutex, whereas sizes, scalers and the output
 * pool are used by the loop without one.
 */
#include "VideoGeneratorImpl.h"

#include "Common.h"
#include "ipc/MemoryPool.h"
#include "room/IAVDataBridge.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QDebug>
#include <chrono>
#include <cstring>

namespace {

// One pooled block holding Y, U and V packed at the given strides.
std::shared_ptr<SVideoFrame> PooledFrame(const std::shared_ptr<MemoryPool>& pool, int width, int height,
                                         int stride)
{
    uint8_t* block = pool->allocate();
    if (!block)
        return {};
    auto context = std::make_shared<SFrameContext>();
    context->frame = av_frame_alloc();
    auto* record = new SVideoFrame;
    record->frame_context = context;
    // The deleter owns a reference to the pool, so a pool that has been replaced lives on until
    // its last frame is gone. The AVFrame merely points into the block and frees no pixels, which
    // is why the block goes back separately.
    std::shared_ptr<SVideoFrame> frame(record, [pool, block](SVideoFrame* f) {
        if (f->frame_context)
            av_frame_free(&f->frame_context->frame);
        pool->deallocate(block);
        delete f;
    });
    const int lumaRows = height;
    const int chromaStride = stride / 2;
    frame->format = int(VideoFrameFormat::I420);
    frame->width = width;
    frame->height = height;
    frame->strides[0] = stride;
    frame->strides[1] = chromaStride;
    frame->strides[2] = chromaStride;
    frame->planes[0] = block;
    frame->planes[1] = block + size_t(stride) * lumaRows;
    frame->planes[2] = frame->planes[1] + size_t(chromaStride) * (lumaRows / 2);
    // May be null if the allocation failed; the frame is then still usable through its own planes.
    if (AVFrame* av = context->frame) {
        for (int i = 0; i < 3; ++i) {
            av->data[i] = frame->planes[i];
            av->linesize[i] = frame->strides[i];
        }
        av->width = width;
        av->height = height;
        av->format = AV_PIX_FMT_YUV420P;
    }
    return frame;
}

// The pool's own deleter keeps std's templates over the outside class
// inside this library.
std::shared_ptr<MemoryPool> NewPool(int blockSize)
{
    return std::shared_ptr<MemoryPool>(new MemoryPool(blockSize, 0, 0),
                                       [](MemoryPool* pool) { delete pool; });
}

// Chroma sizes round down. 640x480 needs 307200 + 2 * 320 * 240 = 460800 bytes; with an odd
// 641x481 it is 308321 + 153600 = 461921.
int I420Bytes(int stride, int height)
{
    return stride * height + 2 * (stride / 2) * (height / 2);
}

} // namespace

VideoGeneratorImpl::VideoGeneratorImpl() = default;

VideoGeneratorImpl::~VideoGeneratorImpl()
{
    stop();
    sws_freeContext(m_yuv_scaler);
    sws_freeContext(m_size_scaler);
}

// An invalid fps or size is refused by itself and the earlier value kept, so one can change
// without the other. The generator thread reads these fields without a lock, so it should not be
// running here. Its period is worked out once at the start of the loop, and a new fps counts from
// the next start().
void VideoGeneratorImpl::setFpsAndResolution(int32_t fps, int32_t width, int32_t height)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("will set fps : %1").arg(fps));
    if (fps < 1) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("fps %1 refused, %2 kept").arg(fps).arg(m_fps));
    } else {
        m_fps = fps;
    }
    // I420 wants even sizes.
    if (width >= 2 && height >= 2) {
        // Compared after rounding down to even, so asking for 641x481 when 640x480 is set keeps
        // the scalers and the last frame.
        if ((width & ~1) != m_width || (height & ~1) != m_height) {
            // A frame of the old size would reach an encoder of the new one.
            m_last_frame.reset();
            m_fit_frame.reset();
            sws_freeContext(m_size_scaler);
            m_size_scaler = nullptr;
            // Both scalers write frames of the push size.
            sws_freeContext(m_yuv_scaler);
            m_yuv_scaler = nullptr;
        }
        m_width = width & ~1;
        m_height = height & ~1;
    } else {
        QZ_LOG(LogLevel::Warning, QStringLiteral("size %1x%2 refused").arg(width).arg(height));
    }
}

void VideoGeneratorImpl::setVideoSource(ICaptureExtendVideoSource* source)
{
    QZ_LOG(LogLevel::Info, source ? QStringLiteral("set extend video source.")
                                  : QStringLiteral("reset extend video source."));
    // The loop holds this mutex through a capture tick, frame callback included, so calling this
    // from that callback would deadlock.
    std::lock_guard<std::mutex> lock(m_source_mutex);
    m_extend_video_source = source;
}

bool VideoGeneratorImpl::start()
{
    // Ends an earlier run first, so that no old thread is left joinable when m_generator_thread is
    // assigned and the queue starts empty.
    stop();
    m_stopped = false;
    IAVDataBridge::instance()->setVideoDataCallback(
        [this](unsigned char* data, int width, int height) { onRoomVideoData(data, width, height); });
    m_generator_thread = std::thread([this] { generatorLoop(); });
    return true;
}

// The order matters: deliveries end first, then the thread, and the queue is cleared when nobody
// can fill or read it any more. Must not be called from the frame callback, where the thread would
// join itself.
void VideoGeneratorImpl::stop()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("m_generator_thread will stop."));
    // The bridge guarantees no delivery runs once this returns.
    IAVDataBridge::instance()->setVideoDataCallback(nullptr);
    {
        // The flag changes under the mutex the loop waits with; otherwise the notify could fall
        // between its test and its wait and be lost until the period ran out.
        std::lock_guard<std::mutex> lock(m_wake_mutex);
        m_stopped = true;
    }
    m_wake.notify_all();
    if (m_generator_thread.joinable())
        m_generator_thread.join();
    {
        std::lock_guard<std::mutex> lock(m_queue_mutex);
        m_frame_queue.clear();
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("m_generator_thread already stop."));
}

void VideoGeneratorImpl::onRoomVideoData(unsigned char* data, int width, int height)
{
    {
        std::lock_guard<std::mutex> lock(m_source_mutex);
        if (m_extend_video_source)
            return;
    }
    // With both sides at most 8192, I420Bytes() gives no more than 100663296, which fits an int.
    if (!data || width < 2 || height < 2 || width > 8192 || height > 8192) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("room frame %1x%2 refused").arg(width).arg(height));
        return;
    }
    // Blocks have a fixed size, so a new picture size needs a new pool. Frames still queued keep
    // the old one alive.
    if (width != m_room_width || height != m_room_height || !m_room_pool) {
        m_room_width = width;
        m_room_height = height;
        m_room_pool = NewPool(I420Bytes(width, height));
    }
    // Rows stay packed at the delivered width; an odd last column or row
    // is left out of the picture.
    auto frame = PooledFrame(m_room_pool, width & ~1, height & ~1, width);
    if (!frame)
        return;
    // Uses the delivered height, odd row included, because that is where chroma begins in the
    // source image.
    const size_t luma = size_t(width) * height;
    const size_t chroma = size_t(width / 2) * (height / 2);
    std::memcpy(frame->planes[0], data, luma);
    std::memcpy(frame->planes[0] + luma, data + luma, 2 * chroma);
    // PooledFrame() placed the chroma planes after the even number of rows. For 641x481 that is
    // 641 * 480 = 307680, while the copied chroma starts at 308321, so both planes and the
    // AVFrame's pointers are moved.
    frame->planes[1] = frame->planes[0] + luma;
    frame->planes[2] = frame->planes[1] + chroma;
    if (AVFrame* av = frame->frame_context->frame) {
        av->data[1] = frame->planes[1];
        av->data[2] = frame->planes[2];
    }
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    m_frame_queue.push_back(std::move(frame));
    // Drops from the front, so the newest three images stay and the delay cannot grow when the
    // room delivers faster than the loop takes.
    while (m_frame_queue.size() > kQueueLimit)
        m_frame_queue.pop_front();
}

std::shared_ptr<SVideoFrame> VideoGeneratorImpl::createVideoFrame(int width, int height)
{
    // Comparing bytes is enough, even if 640x480 and 480x640 share a pool, because the plane
    // layout is set anew for each frame.
    if (!m_out_pool || m_out_pool->blockSize() != I420Bytes(width, height))
        m_out_pool = NewPool(I420Bytes(width, height));
    auto frame = PooledFrame(m_out_pool, width, height, width);
    if (!frame)
        return {};
    // Luma 16 and chroma 128 are black in limited-range YUV. One call fills both chroma planes, as
    // V directly follows U in the block.
    std::memset(frame->planes[0], 16, size_t(width) * height);
    std::memset(frame->planes[1], 128, 2 * size_t(width / 2) * (height / 2));
    return frame;
}

// Stretches the capture picture to the push size without bars. Returns null for a missing frame,
// another pixel format or a failed allocation, and the loop then sends nothing on that tick.
std::shared_ptr<SVideoFrame>
VideoGeneratorImpl::convertFrameToFixYuv(const std::shared_ptr<SVideoFrame>& frame)
{
    if (!frame)
        return {};
    if (frame->format == int(VideoFrameFormat::I420))
        return convertFrameToFixSize(frame, false);
    if (frame->format != int(VideoFrameFormat::Bgra32) || !frame->planes[0] || frame->width <= 0 ||
        frame->height <= 0)
        return {};
    auto out = createVideoFrame(m_width, m_height);
    if (!out)
        return {};
    // Only the input size is compared; a change of push size frees the scaler in
    // setFpsAndResolution().
    if (!m_yuv_scaler || m_yuv_in_w != frame->width || m_yuv_in_h != frame->height) {
        sws_freeContext(m_yuv_scaler);
        m_yuv_scaler = sws_getContext(frame->width, frame->height, AV_PIX_FMT_BGRA, m_width, m_height,
                                      AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        m_yuv_in_w = frame->width;
        m_yuv_in_h = frame->height;
    }
    if (!m_yuv_scaler)
        return {};
    const uint8_t* src[4] = {frame->planes[0], nullptr, nullptr, nullptr};
    const int srcStride[4] = {frame->strides[0] > 0 ? frame->strides[0] : frame->width * 4, 0, 0, 0};
    const int ret = sws_scale(m_yuv_scaler, src, srcStride, 0, frame->height, out->planes, out->strides);
    if (ret < 0)
        QZ_LOG(LogLevel::Plain, QStringLiteral("sws_scale ret value : %1").arg(ret));
    return out;
}

// Scales an I420 frame into a new one of the push size. With keepAspect and a differing size it
// scales to the push height in m_fit_frame, then centres that on the black output; otherwise it
// scales straight into the output.
std::shared_ptr<SVideoFrame>
VideoGeneratorImpl::convertFrameToFixSize(const std::shared_ptr<SVideoFrame>& frame, bool keepAspect)
{
    if (!frame || !frame->planes[0] || !frame->planes[1] || !frame->planes[2] || frame->width < 2 ||
        frame->height < 2)
        return {};
    auto out = createVideoFrame(m_width, m_height);
    if (!out)
        return {};
    const bool fit = keepAspect && (frame->width != m_width || frame->height != m_height);
    // The fit flag is part of the key, as the same input size can need a scaler with another
    // target width.
    if (!m_size_scaler || m_size_in_w != frame->width || m_size_in_h != frame->height || m_size_fit != fit) {
        int targetW = m_width;
        int targetH = m_height;
        if (fit) {
            const float scale = float(double(m_height) / frame->height);
            targetH = m_height;
            // For 480x640 into 640x480 the scale is 0.75 and the width 360. The cap keeps the
            // result within the output frame, as mixVideoFrame() requires, and clearing the low
            // bit keeps chroma at exactly half.
            targetW = std::min(int(float(frame->width) * scale), int(m_width)) & ~1;
            if (!m_fit_frame || m_fit_frame->width != targetW || m_fit_frame->height != targetH) {
                // A pool of its own: its blocks are not of the push size.
                m_fit_frame = PooledFrame(NewPool(I420Bytes(targetW, targetH)), targetW, targetH, targetW);
                if (m_fit_frame) {
                    std::memset(m_fit_frame->planes[0], 16, size_t(targetW) * targetH);
                    std::memset(m_fit_frame->planes[1], 128, 2 * size_t(targetW / 2) * (targetH / 2));
                }
            }
        }
        sws_freeContext(m_size_scaler);
        m_size_scaler = sws_getContext(frame->width, frame->height, AV_PIX_FMT_YUV420P, targetW, targetH,
                                       AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        m_size_in_w = frame->width;
        m_size_in_h = frame->height;
        m_size_fit = fit;
    }
    if (!m_size_scaler || !out)
        return {};
    const uint8_t* src[4] = {frame->planes[0], frame->planes[1], frame->planes[2], nullptr};
    const int srcStride[4] = {frame->strides[0] > 0 ? frame->strides[0] : frame->width,
                              frame->strides[1] > 0 ? frame->strides[1] : frame->width / 2,
                              frame->strides[2] > 0 ? frame->strides[2] : frame->width / 2, 0};
    // m_fit_frame can be overwritten on every call, because its pixels are copied into the output
    // before this method returns.
    SVideoFrame* target = fit ? m_fit_frame.get() : out.get();
    if (!target)
        return {};
    const int ret =
        sws_scale(m_size_scaler, src, srcStride, 0, frame->height, target->planes, target->strides);
    if (ret < 0)
        QZ_LOG(LogLevel::Plain, QStringLiteral("sws_scale ret value : %1").arg(ret));
    if (fit)
        mixVideoFrame(out, m_fit_frame);
    return out;
}

void VideoGeneratorImpl::mixVideoFrame(const std::shared_ptr<SVideoFrame>& dst,
                                       const std::shared_ptr<SVideoFrame>& src)
{
    if (!dst || !src || src->width > dst->width || src->height > dst->height) {
        QZ_LOG(LogLevel::Info, QStringLiteral("mix video error."));
        return;
    }
    // A 360x480 picture on 640x480 gets offX 140 and offY 0, leaving 140 black columns on each
    // side; chroma uses half of that, 70.
    const int offY = (dst->height - src->height) / 2;
    const int offX = (dst->width - src->width) / 2;
    // Copied row by row, since the strides differ and the columns beside the picture must stay as
    // they are.
    for (int i = 0; i < src->height; ++i)
        std::memcpy(dst->planes[0] + size_t(i + offY) * dst->strides[0] + offX,
                    src->planes[0] + size_t(i) * src->strides[0], size_t(src->width));
    for (int p = 1; p < 3; ++p)
        for (int j = 0; j < src->height / 2; ++j)
            std::memcpy(dst->planes[p] + size_t(offY / 2 + j) * dst->strides[p] + offX / 2,
                        src->planes[p] + size_t(j) * src->strides[p], size_t(src->width / 2));
}

void VideoGeneratorImpl::generatorLoop()
{
    // Whole milliseconds, rounded down: 15 fps gives 66 ms, waited after the work of each tick.
    const auto period = std::chrono::milliseconds(1000 / m_fps);
    while (!m_stopped) {
        bool fromSource = false;
        {
            // onRoomVideoData() takes the same mutex, so a room delivery waits while a capture
            // tick converts and runs the callback.
            std::lock_guard<std::mutex> sourceLock(m_source_mutex);
            if (m_extend_video_source) {
                fromSource = true;
                QSharedPointer<SVideoFrame> captured = m_extend_video_source->getVideoFrame();
                if (!captured) {
                    qDebug() << "frame is null";
                } else {
                    // The capture frame's record is the source's; hold it
                    // while converting.
                    std::shared_ptr<SVideoFrame> view(captured.data(), [captured](SVideoFrame*) {});
                    auto made = convertFrameToFixYuv(view);
                    if (made && m_frame_callback)
                        m_frame_callback(made);
                    else
                        qDebug() << "newframe is null";
                }
            }
        }
        if (!fromSource) {
            std::shared_ptr<SVideoFrame> frame;
            {
                // Held just for the pop, so scaling and the callback do not hold up a room
                // delivery.
                std::lock_guard<std::mutex> lock(m_queue_mutex);
                if (!m_frame_queue.empty()) {
                    frame = m_frame_queue.front();
                    m_frame_queue.pop_front();
                }
            }
            // A room frame already of the push size goes on as it is, without a copy.
            if (frame && (frame->width != m_width || frame->height != m_height))
                frame = convertFrameToFixSize(frame, true);
            if (frame) {
                if (m_frame_callback) {
                    // Kept for ticks without a new room image. Capture frames are not kept here,
                    // so after a source is reset the repeated picture is the last room one.
                    m_last_frame = frame;
                    m_frame_callback(frame);
                }
            } else if (m_frame_callback && m_last_frame) {
                m_frame_callback(m_last_frame);
            }
        }
        std::unique_lock<std::mutex> lock(m_wake_mutex);
        // Returns early when stop() sets the flag, so a stop does not wait out the period.
        m_wake.wait_for(lock, period, [this] { return m_stopped.load(); });
    }
}
