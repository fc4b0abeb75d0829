#pragma once

// The synthetic camera's picture and the synthetic microphone's tone, and
// their readers: a frame carries its counter and its sender's id as large
// blocks with a check value, so both survive lossy coding.

#include "korbo/MediaEngine.h"

#include <cstddef>
#include <cstdint>

namespace QZ::Media {

constexpr int kPatternWidth = 640;
constexpr int kPatternHeight = 360;

// Draws the pattern into a luma plane (chroma stays neutral).
KORBO_API void DrawCounterPattern(uint8_t* luma, int strideBytes, int width, int height, uint32_t counter,
                                  uint32_t senderId);
// Only the counter's blocks, over whatever the plane holds (the camera's
// own picture).
KORBO_API void DrawCounterBlocks(uint8_t* luma, int strideBytes, int width, int height, uint32_t counter,
                                 uint32_t senderId);
// Draws the camera's place in the engine's list (0 to 15) as a row of
// blocks at the top right, above the counter's, so a test tells which
// camera a picture is of.
KORBO_API void DrawCameraIndex(uint8_t* luma, int strideBytes, int width, int height, int index);
// The camera index of a BGRA picture; false when the row does not read.
KORBO_API bool ReadCameraIndex(const uint8_t* bgra, int width, int height, int strideBytes, int* index);
// Reads a BGRA picture; false when the blocks or their check value do not
// read back (not a pattern, or damaged).
KORBO_API bool ReadCounterPattern(const uint8_t* bgra, int width, int height, int strideBytes,
                                  uint32_t* counter, uint32_t* senderId);
// The low 32 bits of a decimal user id (0 for other texts).
KORBO_API uint32_t PatternSenderId(const char* userId);
// Goertzel power of one frequency, normalised to a full-scale sine's 1.0.
KORBO_API double ToneLevel(const int16_t* samples, size_t count, int sampleRate, double frequencyHz);

} // namespace QZ::Media
