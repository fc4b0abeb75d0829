#pragma once

// Decoding of one PNG file into premultiplied B, G, R, A rows, top row
// first. The only place where the overlay reads image files.
//
// Threads: no state; runs on the thread of the caller's load.

#include <cstdint>
#include <memory>
#include <string>

namespace faceoverlay {

// Pictures beyond this size are refused before anything is allocated: a
// broken or hostile decoration package must not make the video pipeline
// allocate gigabytes.
constexpr int kMaxPictureSide = 4096;

struct PngBits
{
    std::int32_t redIndex = -1;
    std::int32_t greenIndex = -1;
    std::int32_t blueIndex = -1;
    std::int32_t alphaIndex = -1;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    std::unique_ptr<std::uint8_t[]> pixels;

    bool Empty() const { return width <= 0 || height <= 0 || !pixels; }
};

// The empty record for a file that is missing, no PNG, truncated or too
// large. The path is UTF-16.
PngBits LoadPngBits(const std::u16string& path);

// c x a / 255 rounded to the nearest integer.
inline std::uint8_t Premultiply(unsigned colour, unsigned alpha)
{
    return static_cast<std::uint8_t>((colour * alpha + 127u) / 255u);
}

} // namespace faceoverlay
