#pragma once

// One detected face as the face detector hands it out and the face scene
// overlay reads it: the packed 286-byte record (rectangle, 68 landmark
// points, miss counter) and the face object that copies it out. The layout
// is fixed: the detector's result buffer and the overlay both read it
// byte for byte.
//
// Threads: an IFace belongs to the detector's thread; GetFaceInfo copies the
// record so that the copy may travel to another thread.

#include <cstddef>
#include <cstdint>
#include <type_traits>

// A point of the overlay and the detector: x in the low half, y in the high
// half of one 32-bit word.
// Plain records (trivially copyable) throughout: they are copied byte for
// byte between the detector and the overlay.
struct FacePoint
{
    std::int16_t x;
    std::int16_t y;
};
static_assert(sizeof(FacePoint) == 4, "FacePoint is one 32-bit word");
static_assert(offsetof(FacePoint, x) == 0 && offsetof(FacePoint, y) == 2, "x in the low half");

constexpr int kFaceLandmarkCount = 68;

struct FaceRect
{
    std::int16_t x;
    std::int16_t y;
    std::int16_t width;
    std::int16_t height;
};
static_assert(sizeof(FaceRect) == 8, "FaceRect is the record's first 8 bytes");

#pragma pack(push, 1)
struct CFaceInfo
{
    std::int16_t x;
    std::int16_t y;
    std::int16_t width;
    std::int16_t height;
    std::int16_t neighbors;
    std::int16_t angle;
    // (-100, -100) in point 0 when the detection did not ask for landmarks.
    FacePoint landmarks[kFaceLandmarkCount];
    std::int16_t missCount;
};
#pragma pack(pop)

static_assert(sizeof(CFaceInfo) == 286, "CFaceInfo is 286 bytes");
static_assert(std::is_trivially_copyable<CFaceInfo>::value, "CFaceInfo is copied byte for byte");
static_assert(offsetof(CFaceInfo, x) == 0, "CFaceInfo::x");
static_assert(offsetof(CFaceInfo, y) == 2, "CFaceInfo::y");
static_assert(offsetof(CFaceInfo, width) == 4, "CFaceInfo::width");
static_assert(offsetof(CFaceInfo, height) == 6, "CFaceInfo::height");
static_assert(offsetof(CFaceInfo, neighbors) == 8, "CFaceInfo::neighbors");
static_assert(offsetof(CFaceInfo, angle) == 10, "CFaceInfo::angle");
static_assert(offsetof(CFaceInfo, landmarks) == 12, "CFaceInfo::landmarks");
static_assert(offsetof(CFaceInfo, missCount) == 284, "CFaceInfo::missCount");

class IFace
{
public:
    virtual ~IFace() = default;
    virtual std::int32_t GetIndex() = 0;
    virtual bool GetRect(FaceRect* out) = 0;
    // The point as one word (x low, y high).
    virtual bool GetLandmark(std::int32_t index, std::int32_t* out) = 0;
    virtual const FacePoint* GetLandmarks() = 0;
    // Copies the whole record (zeros when there is none); returns out.
    virtual CFaceInfo* GetFaceInfo(CFaceInfo* out) = 0;
};
