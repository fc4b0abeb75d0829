#pragma once

// Shared types of the AV interfaces: ids, enumerations, records and the
// plain data that cross them. Window handles are opaque 64-bit ids.

#include "com/ObjectArray.h"
#include "com/WideString.h"

#include <cstdint>

namespace AVRT {

using com::BSTR;
using com::HRESULT;
using com::IObjectArray;
using com::IObjectCollection;
using com::IUnknown;
using com::REFIID;
using com::ULONG;

// A window of the host, never narrowed.
using AVWindow = std::uint64_t;
using WindowHandle = AVWindow;

// Laid out as the platform's rectangle: four 32-bit values, no padding.
struct __attribute__((packed)) AVRect
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};
static_assert(sizeof(AVRect) == 16, "four 32-bit values");

// The format block of an audio frame, laid out as the platform's 18-byte
// wave format record.
struct __attribute__((packed)) AVWaveFormat
{
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 16;
    std::uint16_t extraSize = 0;
};
static_assert(sizeof(AVWaveFormat) == 18, "the 18-byte wave format record");

enum EAVStreamType : std::int32_t
{
    AVStreamAudio = 1,
    AVStreamVideo = 2,
};

// 0 is the remote preview's own type; the lists use 1 to 3 and 255.
enum EAVDeviceType : std::int32_t
{
    AVDeviceRemotePreview = 0,
    AVDeviceCamera = 1,
    AVDeviceMic = 2,
    AVDeviceSpeaker = 3,
    AVDeviceAll = 255,
};

enum EAVRoomMode : std::int32_t
{
    AVRoomModeClass = 0,
    AVRoomModeEchoTest = 1,
};

// The adapter accepts only 0.
enum EAVRoomRecordMode : std::int32_t
{
    AVRoomRecordDefault = 0,
};

enum EScreenCaptureState : std::int32_t
{
    ScreenCaptureClosed = 0,
    ScreenCaptureOpened = 1,
    ScreenCaptureOpenFailed = 3,
    ScreenCaptureCloseFailed = 4,
};

// Values whose meaning is the engine adapter's; the room passes them on.
enum EAVRoomVideoFeature : std::int32_t
{
};
enum EAVRoomAudioFeature : std::int32_t
{
};

// A frame handed to the audio and video data callbacks. Record, data and
// format block come from the task allocator (com::CoTaskMemAlloc).
struct AVFrameRecord
{
    std::uint32_t version = 1;
    std::uint32_t kind = 0;
    void* data = nullptr;
    std::uint32_t dataBytes = 0;
    void* format = nullptr;
    std::uint32_t formatBytes = 0;
};

// One speed-monitor sample: 13 values in the engine's order.
struct AVSpeedMonitorSample
{
    std::int32_t values[13] = {};
};

// The adapter's device cache update (IAVDeviceMgr::SetDeviceCache).
struct AVDeviceCacheRecord
{
    bool update = false;
    EAVDeviceType type = AVDeviceCamera;
    IObjectCollection* devices = nullptr;
};

// Device ids are the engine's index plus the kind's base.
constexpr std::uint64_t kMicIdBase = 10000000;
constexpr std::uint64_t kSpeakerIdBase = 30000000;
constexpr std::uint64_t kCameraIdBase = 50000000;

} // namespace AVRT
