#include "InputPreviewFrame.h"

#include "frame_copy/FrameCopy.h"
#include "log/LogManager.h"

#include <new>

std::shared_ptr<const render::I420Frame> InputPreviewFrame::CurrentFrame()
{
    if (!m_enabled.load()) {
        return {};
    }
    std::lock_guard<std::mutex> guard(m_lock);
    return m_frontFrame;
}

bool InputPreviewFrame::Publish(const std::uint8_t* data, int w, int h, std::uint64_t sequence)
{
    if (!m_backFrame || m_backFrame.use_count() > 1 || m_backFrame->width != w || m_backFrame->height != h) {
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
    // The preview's thread read the planes last.
    framecopy::Copy(m_backFrame->planes[0].data(), data, luma);
    framecopy::Copy(m_backFrame->planes[1].data(), data + luma, luma / 4);
    framecopy::Copy(m_backFrame->planes[2].data(), data + luma + luma / 4, luma / 4);
    m_backFrame->sequence = sequence;
    {
        // Readers keep the frame they took; the one given back here is
        // written again only once no reader holds it.
        std::lock_guard<std::mutex> guard(m_lock);
        std::swap(m_frontFrame, m_backFrame);
    }
    m_enabled.store(true);
    return true;
}
