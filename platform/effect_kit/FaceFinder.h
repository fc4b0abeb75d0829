#pragma once

// libfacedetect's frontal detector (facedetect/facedetect.h), opened on
// first use from beside this library, the product's lib folder, else the
// system's; null when none is found (logged once).
//
// Threads: any; the detector serialises its calls.

#include <cstddef>

namespace effect_kit {

using DetectFn = int* (*)(unsigned char* result, unsigned char* gray, int width, int height, int stride,
                          float scale, int minNeighbours, int minSize, int maxSize, int landmarks, int last);
constexpr std::size_t kFaceResultBytes = 1382400;
// A record: x, y, width, height, neighbours, angle, then 68 points (x, y).
constexpr int kFaceRecordShorts = 142;
constexpr int kFaceRecordPointsAt = 6;

DetectFn faceDetector();

} // namespace effect_kit
