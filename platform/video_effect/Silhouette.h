#pragma once

// The picture work of the background replacement: the face libfacedetect
// finds on the Y plane, the head-and-shoulders mask drawn from it and the
// blend of the frame over the background. Frames are packed I420 (Y of
// width x height, then U and V of a quarter each), width and height even.
//
// Threads: any; FindFace goes through libfacedetect, which serialises its
// calls inside.

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

namespace video_effect {

struct FaceBox
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The largest face of the frame, in frame pixels; false when there is none.
// The search runs at half size; scratch keeps the detector's buffers.
bool FindFace(const std::uint8_t* yPlane, int width, int height, FaceBox* face,
              std::vector<std::uint8_t>* scratch);

// The person's mask at chroma size (width / 2 x height / 2): 255 on the head,
// neck and shoulders, 0 away from them, a soft edge between.
cv::Mat SilhouetteMask(const FaceBox& face, int width, int height);

// frame = frame over background through the mask, in place.
void BlendOver(std::uint8_t* frame, const std::uint8_t* background, int width, int height,
               const cv::Mat& chromaMask);

// A picture file as a packed I420 frame of that size; empty when the file
// cannot be read.
std::vector<std::uint8_t> LoadBackground(const std::string& path, int width, int height);

} // namespace video_effect
