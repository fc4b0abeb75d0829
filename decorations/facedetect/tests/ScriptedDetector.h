#pragma once

// A libfacedetect with the real one's exports that records each call and
// answers with the records the test queued (no records: a count of 0).

#include "decorations/FaceInfo.h"

#include <cstdint>
#include <vector>

namespace scripted {

struct Call
{
    int kind; // 0 frontal, 1 surveillance, 2 multiview
    int width, height, stride;
    int minSize, maxSize;
    int landmarks, last;
    std::vector<std::uint8_t> gray; // the rows handed over, width bytes each
};

struct Answer
{
    std::vector<CFaceInfo> records; // only the first 284 bytes of each go out
    std::int32_t count = -1;        // written instead of records.size() when not -1
    bool null = false;
};

__attribute__((visibility("default"))) void Reset();
__attribute__((visibility("default"))) void Queue(const Answer& answer);
__attribute__((visibility("default"))) const std::vector<Call>& Calls();
__attribute__((visibility("default"))) int Closes();
// facedetect_release_landmarks calls since Reset.
__attribute__((visibility("default"))) int LandmarkReleases();
int* Respond(int kind, unsigned char* result, unsigned char* gray, int width, int height, int stride,
             int minSize, int maxSize, int landmarks, int last);
void CountClose();
void CountLandmarkRelease();

} // namespace scripted
