#pragma once

#include "decorations/QZDecorateExport.h"

#include <cstdint>

// The pictures of one decoration: one picture or an animated sequence.
class QZDECORATE_API IFrameSequence
{
public:
    virtual ~IFrameSequence() = default;
    virtual std::int32_t GetImageType() const = 0;
    // The number of frames the package declares.
    virtual std::int32_t GetFrameCount() const = 0;
    virtual std::uint32_t GetFrameRate() const = 0;
    // The number of frame paths held; complete when it equals GetFrameCount
    // and is not 0.
    virtual std::uint32_t GetStoredFrameCount() const = 0;
    // The frame's picture path ("/"-separated), or empty text when the index
    // has none. Valid while the sequence lives.
    virtual const char16_t* GetFramePath(std::uint32_t index) const = 0;
};
