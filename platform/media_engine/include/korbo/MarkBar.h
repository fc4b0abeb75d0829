#pragma once

// A mark a frame processor stamps into a picture, and its reader: a band of
// large light and dark cells above the counter pattern's blocks, read back
// as one code. Cells of 32 x 40 pixels survive lossy coding, and the band
// leaves the counter blocks untouched, so a receiver reads both.
//
// Header only: the fake processors of the tests stamp it without the
// engine library.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace QZ::Media {

constexpr int kMarkCells = 20;
constexpr int kMarkCellWidth = 32;
constexpr int kMarkTop = 8;
constexpr int kMarkHeight = 40;
// Alternating light and dark, light first: 1010...
constexpr std::uint32_t kMarkCode = 0xAAAAAu;

// Stamps code (its low kMarkCells bits, the first cell the highest) into a
// luma plane of at least 640 x 48; smaller planes are left alone.
inline void DrawMarkBar(std::uint8_t* luma, int strideBytes, int width, int height,
                        std::uint32_t code = kMarkCode)
{
    if (luma == nullptr || width < kMarkCells * kMarkCellWidth || height < kMarkTop + kMarkHeight) {
        return;
    }
    for (int cell = 0; cell < kMarkCells; ++cell) {
        const bool on = ((code >> (kMarkCells - 1 - cell)) & 1u) != 0;
        for (int y = kMarkTop; y < kMarkTop + kMarkHeight; ++y) {
            std::memset(luma + static_cast<std::size_t>(y) * strideBytes + cell * kMarkCellWidth,
                        on ? 235 : 16, kMarkCellWidth);
        }
    }
}

// The band's code in a BGRA picture: -1 when the picture is too small, a
// cell is neither light nor dark, or all cells are alike (a plain picture,
// no band there).
inline std::int64_t ReadMarkBar(const std::uint8_t* bgra, int width, int height, int strideBytes)
{
    if (bgra == nullptr || width < kMarkCells * kMarkCellWidth || height < kMarkTop + kMarkHeight ||
        strideBytes < width * 4) {
        return -1;
    }
    std::uint32_t code = 0;
    for (int cell = 0; cell < kMarkCells; ++cell) {
        long sum = 0;
        int count = 0;
        // The middle of each cell: coding blurs its edges.
        for (int y = kMarkTop + 10; y < kMarkTop + kMarkHeight - 10; ++y) {
            const std::uint8_t* row = bgra + static_cast<std::size_t>(y) * strideBytes;
            for (int x = cell * kMarkCellWidth + 8; x < (cell + 1) * kMarkCellWidth - 8; ++x) {
                sum += row[x * 4 + 1]; // green follows luma closely
                ++count;
            }
        }
        const long mean = sum / count;
        if (mean > 60 && mean < 190) {
            return -1;
        }
        code = (code << 1) | (mean >= 128 ? 1u : 0u);
    }
    const std::uint32_t all = (1u << kMarkCells) - 1;
    return code == 0 || code == all ? -1 : code;
}

} // namespace QZ::Media
