/*
 * Stores the frame paths of one sequence by index and looks them up.
 */
#include "FrameSequence.h"

bool CFrameSequence::SetSequenceInfo(std::int32_t imageType, std::int32_t frameRate, std::int32_t frameCount)
{
    m_imageType = imageType;
    m_frameRate = frameRate;
    m_frameCount = frameCount;
    return true;
}

bool CFrameSequence::AddFramePath(std::uint32_t index, const char16_t* path)
{
    if (path == nullptr) {
        return false;
    }
    m_frames[index] = path;
    return true;
}

const char16_t* CFrameSequence::GetFramePath(std::uint32_t index) const
{
    const auto it = m_frames.find(index);
    // An unknown index gives an empty string, not null, so callers can read the result without a
    // test.
    return it == m_frames.end() ? u"" : it->second.c_str();
}
