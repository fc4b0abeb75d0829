/*
 * Holds the description of one animation: image type, rate, declared frame count and the frame
 * paths. The package reader fills it through the two setters, and users read it through the
 * IFrameSequence getters.
 */
#pragma once

#include "decorations/IFrameSequence.h"

#include <cstdint>
#include <map>
#include <string>

// Filled by the package reader before the record is published; read only
// afterwards.
class CFrameSequence final : public IFrameSequence
{
public:
    bool SetSequenceInfo(std::int32_t imageType, std::int32_t frameRate, std::int32_t frameCount);
    bool AddFramePath(std::uint32_t index, const char16_t* path);

    std::int32_t GetImageType() const override { return m_imageType; }
    std::int32_t GetFrameCount() const override { return m_frameCount; }
    std::uint32_t GetFrameRate() const override { return static_cast<std::uint32_t>(m_frameRate); }
    // Counts the paths really added, which can differ from the declared count.
    std::uint32_t GetStoredFrameCount() const override { return static_cast<std::uint32_t>(m_frames.size()); }
    const char16_t* GetFramePath(std::uint32_t index) const override;

private:
    std::int32_t m_imageType = 0;
    std::int32_t m_frameRate = 0;
    std::int32_t m_frameCount = 0;
    // Adding an index again replaces its path.
    std::map<std::uint32_t, std::u16string> m_frames;
};
