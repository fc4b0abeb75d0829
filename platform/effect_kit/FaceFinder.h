#pragma once

// libfacedetect's frontal detector (facedetect/facedetect.h), opened on
// first use from beside this library, the product's lib folder, else the
// system's; null when none is found (logged once).
//
// Threads: any; the detector serialises its calls.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace effect_kit {

using DetectFn = int* (*)(unsigned char* result, unsigned char* gray, int width, int height, int stride,
                          float scale, int minNeighbours, int minSize, int maxSize, int landmarks, int last);
constexpr std::size_t kFaceResultBytes = 1382400;
// A record: x, y, width, height, neighbours, angle, then 68 points (x, y).
constexpr int kFaceRecordShorts = 142;
constexpr int kFaceRecordPointsAt = 6;

DetectFn faceDetector();

// The largest face's record in a frame's luma (the member in front of the
// camera), found on a copy at most 320 wide; *factor turns the record's
// coordinates back into the frame's. Null when no face is found. result is
// the caller's detector buffer, made at the first call.
const std::int16_t* largestFace(std::unique_ptr<std::uint8_t[]>& result, const std::uint8_t* luma, int width,
                                int height, bool landmarks, double* factor);

} // namespace effect_kit
