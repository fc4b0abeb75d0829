#pragma once

// The callback interfaces that the runtime raises towards its host, in slot
// order after IUnknown. The room's and device manager's callbacks return
// nothing; the runtime's return a code that nobody reads.

#include "avrt/AVTypes.h"

#include <string>

namespace AVRT {

struct IAVEndpoint;
struct IAVStream;

struct IAVRuntimeCallback : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{5F7CB37A-B208-4E01-BE08-A3E8DD0CDBAE}");

    // 0 on success, -1 when the engine failed to start.
    virtual HRESULT OnRuntimeStarted(std::uint32_t err) = 0;
    virtual HRESULT OnRuntimeStoped(std::uint32_t err) = 0;
    virtual HRESULT OnRuntimeReconnecting() = 0;
};

struct IAVRoomCallback : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{C4951EE6-594B-4BAF-999C-1582150C5C49}");

    virtual void OnEnterRoom(std::uint64_t roomId, std::int32_t result) = 0;
    virtual void OnLeaveRoom(std::uint64_t roomId, std::int32_t result) = 0;
    virtual void OnEndpointEnterRoom(IAVEndpoint* endpoint) = 0;
    virtual void OnEndpointLeaveRoom(IAVEndpoint* endpoint) = 0;
    virtual void OnLocalEnterRoom(IAVEndpoint* endpoint) = 0;
    virtual void OnLocalLeaveRoom(IAVEndpoint* endpoint) = 0;
    virtual void OnReserved(std::int32_t a, std::int32_t b, std::int32_t c) = 0;
    virtual void OnStreamStart(IAVEndpoint* endpoint, IAVStream* stream) = 0;
    // stream is null when the endpoint did not hold it.
    virtual void OnStreamStop(IAVEndpoint* endpoint, EAVStreamType type, IAVStream* stream) = 0;
    virtual void OnStreamPublished(IAVEndpoint* endpoint, IAVStream* stream, bool published) = 0;
    virtual void OnStreamSubscribed(IAVEndpoint* endpoint, IAVStream* stream, bool subscribed) = 0;
    virtual void OnVideoDeviceState(bool inUse) = 0;
    virtual void OnAudioDeviceState(bool inUse) = 0;
    // kind: 1 video, 2 audio.
    virtual void OnDeviceOpenStatus(std::int32_t kind, bool success) = 0;
    virtual void OnDeviceCloseStatus(std::int32_t kind, bool success) = 0;
    virtual void OnCurDefaultDevice(const char16_t* first, const char16_t* second) = 0;
    virtual void OnDefaultDeviceChanged(std::int32_t deviceType, const char16_t* deviceId) = 0;
    virtual void OnDeviceStateChanged(std::int32_t state, const char16_t* deviceId) = 0;
    virtual void OnDeviceVolume(std::int32_t deviceType, std::int32_t volume) = 0;
};

// Delivered to sinks of the IAVRoomCallback point that also answer it.
struct IAVRoomAutoTestCallback : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{D0DF216C-6E32-47F3-A758-0A6CAE16A93E}");

    // The receiver frees both strings.
    virtual void OnSessionMessage(std::int32_t type, BSTR sender, BSTR content) = 0;
    virtual void OnSpeedMonitor(const AVSpeedMonitorSample* sample) = 0;
    virtual void OnDeviceChanged(EAVDeviceType type, std::int32_t index) = 0;
    virtual void OnRoomIDChanged(const char16_t* roomId) = 0;
};

struct IAVRoomScreenCaptureCallback : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{3910012F-CE89-4E56-9ED6-3C532361AE8D}");

    virtual void OnScreenCaptureStateChanged(EScreenCaptureState state) = 0;
};

struct IAVSDKErrorCallback : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{FCC4E360-44E6-4EFA-95B8-B77D4413B838}");

    virtual void OnSdkErrorCode(std::uint32_t type, std::uint32_t code) = 0;
};

// Texts by value: every receiver gets its own copy.
struct IAVRoomSpeechGradingCallback : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{3EF955D6-2788-49E6-A0AB-6B7E5F0AFC20}");

    virtual void OnSpeechGradingResult(std::int32_t code, std::string text) = 0;
    virtual void OnPlayAudioFileResult(std::int32_t code, std::string text) = 0;
};

struct IAVRoomQZTVCallback : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{E0423FD1-F49F-46DA-9143-AA4F637E47A2}");

    virtual void OnStateChanged(std::int32_t previous, std::int32_t current, std::int32_t detail) = 0;
    // duration is -1.
    virtual void OnTimePlayed(std::int32_t played, std::int32_t duration) = 0;
    virtual void OnStreamStarted(std::int32_t reserved, IAVStream* stream) = 0;
    virtual void OnStreamStopped(std::int32_t reserved, IAVStream* stream) = 0;
};

// Registered with the framework directly (no connection point).
struct IAVRoomAudioVisualDataCallback : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{599BE480-712A-4B3F-83E7-8643B0BE9B40}");

    // input: microphone when true, speaker when false.
    virtual void OnAudioWizard(bool input, std::int32_t level, std::int32_t active) = 0;
    virtual void OnEndpointAudioLevel(bool flag, std::int32_t level, std::uint64_t endpointId) = 0;
};

struct IAVAudioDataCallback : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{6E3B2786-BE91-42FB-8CAF-687B84DB80D6}");

    // The runtime frees an audio frame after the call.
    virtual void OnAudioData(std::uint64_t endpointId, std::uint64_t streamId, AVFrameRecord* frame,
                             HRESULT* result) = 0;
};

struct IAVVideoDataCallback : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{522C6A75-B96C-4964-A7DB-CBDBCF8AF855}");

    // A video frame passes to the receiver, which frees it.
    virtual void OnVideoData(std::uint64_t endpointId, std::uint64_t streamId, AVFrameRecord* frame,
                             HRESULT* result) = 0;
};

// Arrays of 2 integers, 3 reals, 2 integers, 3 reals; -1 where the mask bit
// (bits 0 to 9 in that order) is clear. Valid during the call only.
struct IAVRoomNetworkCallback : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{F1E28A53-48E6-436A-A327-52EBB6B7D352}");

    virtual void OnNetworkStateChanged(std::uint32_t mask, const std::int32_t* firstIntegers,
                                       const double* firstReals, const std::int32_t* secondIntegers,
                                       const double* secondReals) = 0;
};

struct IAVDeviceMgrCallback : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{6DBF2E1A-E0AB-4808-A6CE-60B4BEB4190A}");

    virtual void OnDeviceCacheEvent(std::int32_t a, std::int32_t b, std::int32_t c) = 0;
    // The list is valid during the call; a receiver that keeps it adds a reference.
    virtual void OnDeviceUpdated(EAVDeviceType type, IObjectArray* devices) = 0;
};

} // namespace AVRT
