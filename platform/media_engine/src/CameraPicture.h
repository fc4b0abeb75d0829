#pragma once

// The synthetic camera's own picture ("cameraPicture"): a picture file
// (PNG, JPEG, ... through FFmpeg) scaled to the camera's size as I420, read
// once when the camera starts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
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

// The synthetic camera's frames from a file ("cameraFrames"): raw I420
// pictures of the camera's size one after another, shown in turn and from
// the first again after the last, so that a measurement can hand another
// program the very pictures the camera shows.
class CameraFrames
{
public:
    CameraFrames() = default;
    ~CameraFrames();
    CameraFrames(const CameraFrames&) = delete;
    CameraFrames& operator=(const CameraFrames&) = delete;

    // False with *error for a file that does not open, is empty or is not
    // a whole number of pictures of that size.
    bool Open(const std::string& path, int width, int height, std::string* error);
    // The next picture into out; false with *error when the file no longer
    // reads.
    bool Next(CameraPicture* out, std::string* error);
    // The next picture straight into a packed I420 buffer of the camera's
    // size (luma, then the two chroma planes, each stride its width).
    bool NextInto(uint8_t* packed, std::string* error);

private:
    bool Read(uint8_t* to, std::size_t bytes, off_t at, std::string* error) const;

    int m_fd = -1;
    std::string m_path;
    int m_width = 0;
    int m_height = 0;
    int64_t m_count = 0;
    int64_t m_next = 0;
};

} // namespace QZ::Media
