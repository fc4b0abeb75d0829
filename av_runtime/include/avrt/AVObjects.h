#pragma once

// The runtime's objects other than the room: the runtime itself and its
// host, endpoints, streams, devices, the device manager and the keyed object
// map. Methods in slot order after IUnknown; getters return the value itself.

#include "avrt/AVCallbacks.h"

namespace AVRT {

struct IAVRoom;

// Keyed objects, shown in order of addition through IObjectCollection.
struct IObjectMap : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{747CCA49-8D4F-4866-B7E3-C55BCD95F6A0}");

    virtual HRESULT AddByKey(std::uint64_t key, IUnknown* object) = 0;
    virtual HRESULT RemoveByKey(std::uint64_t key) = 0;
    virtual HRESULT QueryByKey(std::uint64_t key, REFIID iid, void** out) = 0;
};

// ---------------------------------------------------------------- streams

struct IAVStream : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{422DB96F-7621-45AB-8D18-EEA25D185A70}");

    virtual std::uint64_t GetStreamID() = 0;
    virtual std::int32_t GetStreamType() = 0;
};

struct IAVStreamLocal : IAVStream
{
    static constexpr com::GUID kIid = com::ParseGuid("{BF5E8782-DE6B-473F-ABB6-D9470ECBAB12}");

    virtual std::int32_t GetStreamState() = 0;
};

struct IAVStreamRemote : IAVStream
{
    static constexpr com::GUID kIid = com::ParseGuid("{50AFCED3-0FA7-4F1C-8A57-2705D5017B11}");

    // The subscribed state.
    virtual std::int32_t GetStreamState() = 0;
};

struct IAVStream2 : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{1233F16A-D93F-4C37-B91A-A0709B8BFBAD}");

    virtual const char16_t* GetExtraText() = 0;
    virtual std::int32_t GetExtraValue() = 0;
};

struct IAVSetStreamLocal : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{4C5C4F30-482A-4E2E-8CDC-CBA1687010AB}");

    virtual HRESULT SetStreamID(std::uint64_t id) = 0;
    virtual HRESULT SetStreamOption(std::int32_t option) = 0;
    virtual HRESULT SetStreamState(std::int32_t state) = 0;
};

struct IAVSetStreamRemote : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{88B0264E-6152-4F85-9574-62D95D1B4226}");

    virtual HRESULT SetSubscribed(std::int32_t subscribed) = 0;
};

// ---------------------------------------------------------------- endpoints

struct IAVEndpoint : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{5C0A4170-F118-4219-B6D6-0ED4D24C6A38}");

    virtual std::uint64_t GetUserID() = 0;
    virtual HRESULT GetAttachedObject(IUnknown** out) = 0;
    virtual HRESULT GetStreams(EAVStreamType type, IObjectCollection** out) = 0;
    virtual HRESULT ReservedEndpoint1(std::int32_t a, std::int32_t b, std::int32_t c) = 0;
};

struct IAVEndpointLocal : IAVEndpoint
{
    static constexpr com::GUID kIid = com::ParseGuid("{05A02B26-A0E8-49F8-911D-B48D5BE82ED2}");

    virtual HRESULT SetUserID(std::uint64_t userId) = 0;
    virtual HRESULT SetAttachedObject(IUnknown* object) = 0;
};

struct IAVEndpointRemote : IAVEndpoint
{
    static constexpr com::GUID kIid = com::ParseGuid("{4A5590DE-F427-439F-B2F2-C7EA327452F9}");

    virtual std::uint64_t ReservedRemote1() = 0;
    virtual std::int32_t ReservedRemote2() = 0;
};

struct IAVEndpointEx : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{AB8107E1-9C80-49E9-8310-0B8E85C0988B}");

    virtual HRESULT GetStream(std::uint64_t streamId, EAVStreamType type, IAVStream** out) = 0;
};

struct IAVEndpointStreamControl : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{FC6112E9-99F2-458E-83DF-2DA6FA5C867E}");

    virtual HRESULT AddStream(IAVStream* stream) = 0;
    virtual HRESULT RemoveStream(std::uint64_t streamId, EAVStreamType type) = 0;
    // S_OK when both stream maps are empty, S_FALSE otherwise.
    virtual HRESULT IsEmpty() = 0;
};

// ---------------------------------------------------------------- devices

struct IAVDevice : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{1B02A3B8-3157-421F-99CE-C5E581122F9E}");

    virtual std::uint64_t GetID() = 0;
    virtual std::uint64_t GetDefaultMicID() = 0;
    virtual std::uint64_t GetDefaultSpeakerID() = 0;
    virtual EAVDeviceType GetType() = 0;
    virtual const char16_t* GetName() = 0;
    virtual const char16_t* GetIDText() = 0;
    virtual const char16_t* GetKey() = 0;
    virtual const char16_t* GetEngineDeviceID() = 0;
    virtual HRESULT SetUserData1(std::int32_t value) = 0;
    virtual std::int32_t GetUserData1() = 0;
    virtual HRESULT SetUserData2(std::int32_t value) = 0;
    virtual std::int32_t GetUserData2() = 0;
    virtual std::int32_t GetDefaultFlag1() = 0;
    virtual std::int32_t GetDefaultFlag2() = 0;
};

struct IAVDeviceAudio : IAVDevice
{
    static constexpr com::GUID kIid = com::ParseGuid("{07C8A417-44A3-4B40-9380-5842EDB427BA}");

    virtual HRESULT SetVolume(ULONG volume) = 0;
    virtual ULONG GetVolume() = 0;
    virtual HRESULT SetMute(std::int32_t mute, std::int32_t closeDevice) = 0;
    virtual std::int32_t IsUnmuted() = 0;
};

struct IAVDeviceAudioMic : IAVDeviceAudio
{
    static constexpr com::GUID kIid = com::ParseGuid("{A1AC2E2F-0333-4243-B755-EC804CF27B6F}");

    virtual ULONG GetEnhanceLevel() = 0;
    virtual HRESULT SetEnhanceLevel(ULONG level) = 0;
};

struct IAVDeviceAudioSpeaker : IAVDeviceAudio
{
    static constexpr com::GUID kIid = com::ParseGuid("{1F44DBCE-569B-4C8F-945D-CB623894F509}");
};

struct IAVDeviceVideo : IAVDevice
{
    static constexpr com::GUID kIid = com::ParseGuid("{FF1DE26B-9377-409F-BEC8-7DD2B4F12ED0}");

    virtual AVWindow GetVideoWindow(AVRect* rect) = 0;
    virtual HRESULT SetVideoWindow(AVWindow window, const AVRect* rect) = 0;
};

struct IAVDeviceVideoCamera : IAVDeviceVideo
{
    static constexpr com::GUID kIid = com::ParseGuid("{73863F84-F13A-4F15-ABDB-D651190E39E0}");
};

struct IAVDeviceVideoRemotePreview : IAVDeviceVideo
{
    static constexpr com::GUID kIid = com::ParseGuid("{37162F7C-8C7E-4249-80B3-D4891D7FDA4D}");
};

struct IAVDeviceMgr : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{50076621-7013-47C3-8EEA-5E3ACAAAAA98}");

    // A null record registers the manager's callback proxy.
    virtual HRESULT SetDeviceCache(const AVDeviceCacheRecord* record) = 0;
    virtual HRESULT ClearDeviceCache() = 0;
    virtual HRESULT GetDevices(EAVDeviceType type, IObjectArray** out) = 0;
    virtual HRESULT RefreshDevices(EAVDeviceType type) = 0;
};

// ---------------------------------------------------------------- runtime

// The host's service lookup (its only method after IUnknown).
struct IAVRuntimeHost : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{A888F6C2-42D0-4767-9206-7DD5D5E9675D}");

    virtual HRESULT QueryService(REFIID service, REFIID iid, void** out) = 0;
};

// The host's local video input: a service of IAVRuntimeHost.
constexpr com::GUID SID_AVInputData = com::ParseGuid("{CA0C57E1-0D00-4707-AAA8-FEA486501B34}");
// The host's local video input, asked of the input-data service: every
// captured camera frame (packed I420, luma stride given) passes through it on
// the engine's video thread before it is sent; it may change the frame in
// place until it returns. E_FAIL: refused, the frame is untouched.
struct IAVInputData : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{CA0C57E1-0D00-4707-AAA8-FEA486501B34}");

    virtual HRESULT OnAvInputData(std::uint8_t* data, std::int32_t width, std::int32_t height,
                                  std::int32_t stride) = 0;
};
// Another object of the host, asked by interface.
constexpr com::GUID SID_AVHostObject = com::ParseGuid("{6F1BB643-ED58-4CA4-9DD9-68A6F274452C}");

struct IAVRuntime : IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{0B0037D3-4DBB-48AC-A86C-C48E69397293}");

    virtual HRESULT InitRuntime(IAVRuntimeHost* host) = 0;
    virtual HRESULT UninitRuntime() = 0;
    virtual HRESULT StartAVRuntime(IAVEndpoint* endpoint, std::uint64_t loginId, long loginParam1,
                                   long loginParam2, long loginParam3, std::int32_t loginParam4) = 0;
    virtual HRESULT StopAVRuntime() = 0;
    virtual HRESULT ChangeAudioCallbackMode(bool mixOutput) = 0;
    virtual HRESULT GetAVRoom(std::uint64_t roomId, IAVRoom** room) = 0;
    virtual HRESULT CreateAVRoom(std::uint64_t roomId, IAVRoom** room) = 0;
    virtual HRESULT DestroyAVRoom(std::uint64_t roomId) = 0;
    virtual HRESULT GetVersion(char16_t* buffer, std::int32_t capacity) = 0;
};

// ---------------------------------------------------------------- class ids

constexpr com::CLSID CLSID_AVRTStrell8 = com::ParseGuid("{6251D391-4296-4A39-BC7C-8F45DA032379}");
constexpr com::CLSID CLSID_AVRoom = com::ParseGuid("{C7C7EC27-D7D6-4A31-9ECF-BF84ACD3B483}");
constexpr com::CLSID CLSID_AVEndpoint = com::ParseGuid("{0DD7AC07-CBCC-46F0-BFA3-9A44FC67F86E}");
constexpr com::CLSID CLSID_AVEndpointRemote = com::ParseGuid("{5E1C5A22-A554-4429-B4D0-6000302241AA}");
constexpr com::CLSID CLSID_ObjectMap = com::ParseGuid("{B014BC28-2EFB-49F0-964F-82A67918F084}");
constexpr com::CLSID CLSID_AVRuntimeCallbackProxy = com::ParseGuid("{561EF2BC-0CC2-439F-879C-332A16DFD053}");
constexpr com::CLSID CLSID_AVDevAudioMic = com::ParseGuid("{5FC468E6-DE00-4839-B92B-4A6B45AAEFC9}");
constexpr com::CLSID CLSID_AVDevAudioSpeaker = com::ParseGuid("{F51D5B64-6A89-4E90-852D-DB7D40F6B64F}");
constexpr com::CLSID CLSID_AVDevVideoCamera = com::ParseGuid("{96D19D88-B331-4895-99F3-F74E797AF87F}");
constexpr com::CLSID CLSID_AVDevVideoRemotePreview = com::ParseGuid("{3CB8F491-3DB1-4EBA-B50D-E1E252E1EBD4}");

} // namespace AVRT
