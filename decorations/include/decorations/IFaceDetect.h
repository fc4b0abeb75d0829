#pragma once

// The face detection library (libQZFaceDetect.so, no Qt): finds the faces
// of the local camera's frames through libfacedetect, follows them from
// frame to frame (at most 10 frames a second are looked at; the others get
// the previous faces) and hands them out as IFace objects (FaceInfo.h).
//
// Pixel formats: 1 packed B, G, R; 2 packed R, G, B; 3 and 4 8-bit grey
// (the Y plane of an I420 frame). Orientation: 1 top row first, 2 turned by
// 180 degrees; faces are always in the buffer's own coordinates.
//
// The face array and its objects belong to the detector: valid until the
// next call that returns true, or Uninit.
//
// Threads: one thread at a time per detector.

#include "decorations/FaceInfo.h"

#include <cstdint>

#define QZFACEDETECT_API __attribute__((visibility("default")))

class QZFACEDETECT_API IFaceDetect
{
public:
    // True when already initialised (the first format and orientation stay).
    virtual bool Init(std::int32_t format, std::int32_t orientation) = 0;
    // False when not initialised.
    virtual bool Uninit() = 0;
    // False for no faces (faces and count are then left as they were), a
    // frame that is not there, a size below 1 or a stride below the row's
    // bytes; the engine reads height x stride bytes.
    virtual bool Detect(const std::uint8_t* data, std::int32_t width, std::int32_t height,
                        std::int32_t stride, IFace*** faces, std::int32_t* count) = 0;
    virtual bool DetectWithLandmarks(const std::uint8_t* data, std::int32_t width, std::int32_t height,
                                     std::int32_t stride, IFace*** faces, std::int32_t* count) = 0;
    // selector 0: the detector kind (1 surveillance frontal, 2 and 3
    // multiview, others frontal); any other selector is refused.
    virtual bool SetDetectorKind(std::int32_t selector, std::int32_t kind) = 0;

protected:
    ~IFaceDetect() = default;
};

QZFACEDETECT_API IFaceDetect* g_NewFaceDetect();
// Also uninitialises a detector that is still initialised.
QZFACEDETECT_API void g_DelFaceDetect(IFaceDetect* detector);
