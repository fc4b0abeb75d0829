/*
 * Paints numbers into a picture's luma plane as large light and dark squares, and reads them back
 * from a BGRA picture by averaging the green at each square's centre. The main grid holds a frame
 * counter, a sender id and a check value over both; a separate row at the top right holds a camera
 * index. Drawing and reading share the same layout constants, so a change to one side must be
 * matched in the other. DrawCounterPattern fills the whole plane first, so a camera index has to
 * be drawn after it. ToneLevel stands apart and measures one frequency in audio samples.
 */
#include "korbo/TestPattern.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace QZ::Media {
namespace {

// The grid is 16 by 5 squares of 40 pixels, so it covers 640 columns and rows 60 to 259.
constexpr int kColumns = 16;
constexpr int kRows = 5;
constexpr int kBlock = 40;
constexpr int kTop = 60;
constexpr uint8_t kOn = 235;
constexpr uint8_t kOff = 16;

// Both drawing and reading compute this, so any change to the mixing makes pictures drawn before
// it fail to read. The unsigned arithmetic wraps on overflow.
uint16_t CheckValue(uint32_t counter, uint32_t senderId)
{
    uint32_t h = counter * 2654435761u ^ (senderId + 0x9e3779b9u + (counter << 6) + (counter >> 2));
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    return static_cast<uint16_t>(h ^ (h >> 16));
}

// Squares 0 to 31 carry the counter, 32 to 63 the sender id and 64 to 79 the check value, each
// with its highest bit first.
bool Bit(uint32_t counter, uint32_t senderId, int index)
{
    if (index < 32) {
        return ((counter >> (31 - index)) & 1u) != 0;
    }
    if (index < 64) {
        return ((senderId >> (63 - index)) & 1u) != 0;
    }
    return ((CheckValue(counter, senderId) >> (79 - index)) & 1u) != 0;
}

} // namespace

void DrawCounterBlocks(uint8_t* luma, int strideBytes, int width, int height, uint32_t counter,
                       uint32_t senderId)
{
    // A picture under 640 by 260 is left untouched, and the caller is not told.
    if (width < kColumns * kBlock || height < kTop + kRows * kBlock) {
        return;
    }
    // Squares run row by row: i = 17 is column 1 of row 1, so it starts at x 40, y 100.
    for (int i = 0; i < kColumns * kRows; ++i) {
        const uint8_t value = Bit(counter, senderId, i) ? kOn : kOff;
        const int x0 = (i % kColumns) * kBlock;
        const int y0 = kTop + (i / kColumns) * kBlock;
        for (int y = y0; y < y0 + kBlock; ++y) {
            std::memset(luma + static_cast<size_t>(y) * strideBytes + x0, value, kBlock);
        }
    }
}

void DrawCounterPattern(uint8_t* luma, int strideBytes, int width, int height, uint32_t counter,
                        uint32_t senderId)
{
    for (int y = 0; y < height; ++y) {
        std::memset(luma + static_cast<size_t>(y) * strideBytes, 96, static_cast<size_t>(width));
    }
    // Checked here as well because the bar's modulo below needs width - 20 to be above zero.
    if (width < kColumns * kBlock || height < kTop + kRows * kBlock) {
        return;
    }
    DrawCounterBlocks(luma, strideBytes, width, height, counter, senderId);
    // A moving bar keeps the picture changing, as a camera's would.
    const int bar = static_cast<int>(counter % static_cast<uint32_t>(width - 20));
    // The bar starts 20 rows under the grid, so it never covers a square, and its right end stays
    // inside the row: at most width - 21 + 20.
    for (int y = kTop + kRows * kBlock + 20; y < height; ++y) {
        std::memset(luma + static_cast<size_t>(y) * strideBytes + bar, 200, 20);
    }
}

namespace {

// The camera row, at the top right (a tile's name label covers the top
// left): a marker block (on), four index bits, a guard block (off).
constexpr int kIndexTop = 10;
constexpr int kIndexBlocks = 6;

// Only the middle 20 by 20 pixels count, which keeps edges softened by coding or scaling out of
// the mean.
int BlockMean(const uint8_t* bgra, int strideBytes, int x0, int y0)
{
    long sum = 0;
    for (int y = y0 + kBlock / 4; y < y0 + kBlock * 3 / 4; ++y) {
        const uint8_t* row = bgra + static_cast<size_t>(y) * strideBytes;
        for (int x = x0 + kBlock / 4; x < x0 + kBlock * 3 / 4; ++x) {
            sum += row[x * 4 + 1];
        }
    }
    return static_cast<int>(sum / (kBlock / 2 * kBlock / 2));
}

} // namespace

void DrawCameraIndex(uint8_t* luma, int strideBytes, int width, int height, int index)
{
    if (width < kIndexBlocks * kBlock || height < kTop + kRows * kBlock || index < 0 || index > 15) {
        return;
    }
    for (int b = 0; b < kIndexBlocks; ++b) {
        // The index is written highest bit first: 5 (0101) lights blocks 2 and 4 besides the
        // marker.
        const bool on = b == 0 || (b < 5 && ((index >> (4 - b)) & 1) != 0);
        for (int y = kIndexTop; y < kIndexTop + kBlock; ++y) {
            std::memset(luma + static_cast<size_t>(y) * strideBytes + width - (kIndexBlocks - b) * kBlock,
                        on ? kOn : kOff, kBlock);
        }
    }
}

bool ReadCameraIndex(const uint8_t* bgra, int width, int height, int strideBytes, int* index)
{
    if (bgra == nullptr || index == nullptr || width < kIndexBlocks * kBlock ||
        height < kTop + kRows * kBlock || strideBytes < width * 4) {
        return false;
    }
    int value = 0;
    for (int b = 0; b < kIndexBlocks; ++b) {
        const int mean = BlockMean(bgra, strideBytes, width - (kIndexBlocks - b) * kBlock, kIndexTop);
        // A mean strictly between 100 and 150 is neither light nor dark, so the whole read is
        // given up rather than guessed.
        if (mean > 100 && mean < 150) {
            return false;
        }
        const bool on = mean >= 128;
        // An evenly light picture fails on the guard and an evenly dark one on the marker, so
        // neither reads as an index.
        if ((b == 0 && !on) || (b == 5 && on)) {
            return false;
        }
        if (b >= 1 && b <= 4 && on) {
            value |= 1 << (4 - b);
        }
    }
    *index = value;
    return true;
}

// The two results are written only when the check value matches; on false they keep what they
// held.
bool ReadCounterPattern(const uint8_t* bgra, int width, int height, int strideBytes, uint32_t* counter,
                        uint32_t* senderId)
{
    if (bgra == nullptr || width < kColumns * kBlock || height < kTop + kRows * kBlock ||
        strideBytes < width * 4) {
        return false;
    }
    uint64_t bits[2] = {0, 0};
    for (int i = 0; i < kColumns * kRows; ++i) {
        const int x0 = (i % kColumns) * kBlock + kBlock / 4;
        const int y0 = kTop + (i / kColumns) * kBlock + kBlock / 4;
        long sum = 0;
        for (int y = y0; y < y0 + kBlock / 2; ++y) {
            const uint8_t* row = bgra + static_cast<size_t>(y) * strideBytes;
            for (int x = x0; x < x0 + kBlock / 2; ++x) {
                sum += row[x * 4 + 1]; // green follows luma closely
            }
        }
        const long mean = sum / (kBlock / 2 * kBlock / 2);
        if (mean > 100 && mean < 150) {
            return false; // neither on nor off: not our picture
        }
        if (mean >= 128) {
            // Square 0 lands in the top bit of bits[0] and square 64 in the top bit of bits[1],
            // which is why the check value is taken from there by a shift of 48.
            bits[i / 64] |= 1ull << (63 - i % 64);
        }
    }
    const auto c = static_cast<uint32_t>(bits[0] >> 32);
    const auto s = static_cast<uint32_t>(bits[0]);
    const auto check = static_cast<uint16_t>(bits[1] >> 48);
    if (check != CheckValue(c, s)) {
        return false;
    }
    *counter = c;
    *senderId = s;
    return true;
}

// Takes the leading digits and keeps their low 32 bits, so "4294967297" gives 1. The first
// character is tested because strtoull would also accept spaces and a sign.
uint32_t PatternSenderId(const char* userId)
{
    if (userId == nullptr || *userId < '0' || *userId > '9') {
        return 0;
    }
    return static_cast<uint32_t>(std::strtoull(userId, nullptr, 10));
}

// The Goertzel algorithm: one frequency's power from a two-value recurrence, with no full
// transform. The result is relative to a full-scale sine, so half the amplitude gives about 0.25.
// Empty input gives 0.
double ToneLevel(const int16_t* samples, size_t count, int sampleRate, double frequencyHz)
{
    if (samples == nullptr || count == 0 || sampleRate <= 0) {
        return 0.0;
    }
    const double w = 2.0 * M_PI * frequencyHz / sampleRate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double s0 = samples[i] / 32768.0 + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // A full-scale sine gives (count / 2)^2.
    const double full = (count / 2.0) * (count / 2.0);
    return power / full;
}

} // namespace QZ::Media
