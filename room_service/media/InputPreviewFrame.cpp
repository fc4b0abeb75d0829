#include "InputPreviewFrame.h"

#include "frame_copy/FrameCopy.h"
#include "log/LogManager.h"

#include <new>

std::shared_ptr<const render::I420Frame> InputPreviewFrame::CurrentFrame()
{
    if (!m_enabled.load()) {
        return {};
    }
    // A copy of its own, taken under the lock the worker swaps the frames
    // under: the worker writes the front frame again once it is back, which
    // the lock orders after this read. (A reader's let-go of a shared frame
    // is ordered by nothing the worker reads: its count's read is relaxed.)
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_frontFrame) {
        return {};
    }
    try {
        return std::make_shared<const render::I420Frame>(*m_frontFrame);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool InputPreviewFrame::Publish(const std::uint8_t* data, int w, int h, std::uint64_t sequence)
{
    if (!m_backFrame || m_backFrame->width != w || m_backFrame->height != h) {
        try {
            auto frame = std::make_shared<render::I420Frame>();
            frame->width = w;
            frame->height = h;
            frame->strides[0] = w;
            frame->strides[1] = w / 2;
            frame->strides[2] = w / 2;
            frame->planes[0].resize(std::size_t(w) * h);
            frame->planes[1].resize(std::size_t(w) * h / 4);
            frame->planes[2].resize(std::size_t(w) * h / 4);
            m_backFrame = std::move(frame);
        } catch (const std::bad_alloc&) {
            QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::generateOutputFrame"), LogLevel::Plain,
                      QStringLiteral("EnsureI420FrameBuffer failed:%1 %2").arg(w).arg(h));
            return false;
        }
    }
    const std::size_t luma = std::size_t(w) * h;
    framecopy::Copy(m_backFrame->planes[0].data(), data, luma);
    framecopy::Copy(m_backFrame->planes[1].data(), data + luma, luma / 4);
    framecopy::Copy(m_backFrame->planes[2].data(), data + luma + luma / 4, luma / 4);
    m_backFrame->sequence = sequence;
    {
        // Readers copy the front frame under the lock: the back one is
        // this thread's alone.
        std::lock_guard<std::mutex> guard(m_lock);
        std::swap(m_frontFrame, m_backFrame);
    }
    m_enabled.store(true);
    return true;
}
