#pragma once

// The synthetic camera's own picture ("cameraPicture"): a picture file
// (PNG, JPEG, ... through FFmpeg) scaled to the camera's size as I420, read
// once when the camera starts.

#include <cstdint>
#include <string>
#include <vector>

namespace QZ::Media {

struct CameraPicture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> planes[3]; // Y, U, V without padding
};

// False with *error for a file that does not open or decode.
bool LoadCameraPicture(const std::string& path, int width, int height, CameraPicture* out,
                       std::string* error);

} // namespace QZ::Media
