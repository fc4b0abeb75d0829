#pragma once

// Device objects: one per camera, microphone and speaker the engine lists,
// made and filled by the adapter when it enumerates devices, handed out by
// the device manager and kept by the room as its selection. The audio ones
// change the engine's volume, mute and enhancement through the adapter on
// the call worker; the stored value changes only once the adapter agreed.
//
// Threads: counting is atomic; the identity is written once by the maker
// before anyone else sees the object. The stored values are plain fields: a
// getter racing a setter on another thread may see the old value. The audio
// setters may be called on any thread while the runtime lives.

#include "avrt/AVObjects.h"
#include "com/Object.h"

#include <string>

namespace avrt {

using namespace AVRT;

class CSDKBase;
class IAVRTFrameWork;

// What every device answers, over its most derived interface I.
template <class I> class CAVDeviceBase : public com::ObjectRoot, public I
{
public:
    std::uint64_t GetID() override { return m_id; }
    std::uint64_t GetDefaultMicID() override { return m_defaultMicId; }
    std::uint64_t GetDefaultSpeakerID() override { return m_defaultSpeakerId; }
    EAVDeviceType GetType() override { return m_type; }
    const char16_t* GetName() override { return m_name.c_str(); }
    const char16_t* GetIDText() override { return m_idText.c_str(); }
    const char16_t* GetKey() override { return m_key.c_str(); }
    const char16_t* GetEngineDeviceID() override { return m_engineDeviceId.c_str(); }
    HRESULT SetUserData1(std::int32_t value) override
    {
        m_userData1 = value;
        return com::S_OK;
    }
    std::int32_t GetUserData1() override { return m_userData1; }
    HRESULT SetUserData2(std::int32_t value) override
    {
        m_userData2 = value;
        return com::S_OK;
    }
    std::int32_t GetUserData2() override { return m_userData2; }
    std::int32_t GetDefaultFlag1() override { return m_defaultFlag1; }
    std::int32_t GetDefaultFlag2() override { return m_defaultFlag2; }

protected:
    explicit CAVDeviceBase(EAVDeviceType type) : m_type(type) {}
    virtual ~CAVDeviceBase() = default;

    // The identity from the engine's listing; kindBase turns the engine's
    // index into the runtime's id.
    void Fill(std::uint64_t kindBase, int index, const char16_t* engineDeviceId, const char16_t* name,
              int flag1, int flag2)
    {
        m_id = kindBase + static_cast<std::uint32_t>(index);
        m_idText = DecimalText(m_id);
        m_name = name != nullptr ? name : u"";
        m_key = m_idText + u"-" + m_name;
        m_engineDeviceId = engineDeviceId != nullptr ? engineDeviceId : u"";
        m_defaultFlag1 = flag1;
        m_defaultFlag2 = flag2;
    }
    static std::u16string DecimalText(std::uint64_t value)
    {
        const std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end());
    }

    std::uint64_t m_id = 0;
    std::uint64_t m_defaultMicId = 0;
    std::uint64_t m_defaultSpeakerId = 0;
    EAVDeviceType m_type = AVDeviceRemotePreview;
    std::u16string m_idText;
    std::u16string m_name;
    std::u16string m_key;
    std::u16string m_engineDeviceId;
    std::int32_t m_userData1 = 1;
    std::int32_t m_userData2 = 0;
    std::int32_t m_defaultFlag1 = 0;
    std::int32_t m_defaultFlag2 = 0;
};

template <class I> class CAVDeviceAudioBase : public CAVDeviceBase<I>
{
public:
    std::int32_t IsUnmuted() override { return m_mute == 0 ? 1 : 0; }
    // Notes the engine's mute state without asking the engine.
    virtual HRESULT SetMuteState(std::int32_t mute)
    {
        m_mute = mute;
        return com::S_OK;
    }

protected:
    using CAVDeviceBase<I>::CAVDeviceBase;

    std::int32_t m_mute = 0;
};

template <class I> class CAVDeviceVideoBase : public CAVDeviceBase<I>
{
public:
    AVWindow GetVideoWindow(AVRect* rect) override
    {
        if (rect != nullptr) {
            *rect = m_rect;
        }
        return m_window;
    }
    HRESULT SetVideoWindow(AVWindow window, const AVRect* rect) override
    {
        m_window = window;
        // Without a rectangle the window's own geometry; the render targets
        // carry none yet, so it stays empty.
        m_rect = rect != nullptr ? *rect : AVRect{};
        return com::S_OK;
    }

protected:
    using CAVDeviceBase<I>::CAVDeviceBase;

    AVWindow m_window = 0;
    AVRect m_rect;
};

// The adapter's audio setters with what the two audio classes share.
class CAudioDeviceLink
{
public:
    void BindAdapter(CSDKBase* adapter, IAVRTFrameWork* framework)
    {
        m_adapter = adapter;
        m_framework = framework;
    }

protected:
    // Each runs its adapter call on the call worker and waits: the adapter's
    // result, or E_FAIL (logged under caller) when there is no adapter, the
    // call did not run or the adapter failed.
    HRESULT SendVolume(EAVDeviceType type, ULONG volume, const char* caller);
    HRESULT SendMute(EAVDeviceType type, std::int32_t mute, std::int32_t closeDevice, const char* caller);
    HRESULT SendEnhanceLevel(ULONG level, const char* caller);

    CSDKBase* m_adapter = nullptr;
    IAVRTFrameWork* m_framework = nullptr;
};

class CAVDeviceAudioMic : public CAVDeviceAudioBase<IAVDeviceAudioMic>, public CAudioDeviceLink
{
public:
    using Interfaces = com::InterfaceMap<IAVDeviceAudioMic, com::Face<IAVDeviceAudio, IAVDeviceAudioMic>,
                                         com::Face<IAVDevice, IAVDeviceAudioMic>>;

    CAVDeviceAudioMic() : CAVDeviceAudioBase(AVDeviceMic) {}

    void InitFromEngine(int index, const char16_t* engineDeviceId, const char16_t* name, int flag1,
                        int flag2);

    HRESULT SetVolume(ULONG volume) override;
    ULONG GetVolume() override { return m_volume; }
    HRESULT SetMute(std::int32_t mute, std::int32_t closeDevice) override;
    ULONG GetEnhanceLevel() override { return m_enhanceLevel; }
    HRESULT SetEnhanceLevel(ULONG level) override;

private:
    ULONG m_volume = 100;
    ULONG m_enhanceLevel = 1;
};

class CAVDeviceAudioSpeaker : public CAVDeviceAudioBase<IAVDeviceAudioSpeaker>, public CAudioDeviceLink
{
public:
    using Interfaces =
        com::InterfaceMap<IAVDeviceAudioSpeaker, com::Face<IAVDeviceAudio, IAVDeviceAudioSpeaker>,
                          com::Face<IAVDevice, IAVDeviceAudioSpeaker>>;

    CAVDeviceAudioSpeaker() : CAVDeviceAudioBase(AVDeviceSpeaker) {}

    void InitFromEngine(int index, const char16_t* engineDeviceId, const char16_t* name, int flag1,
                        int flag2);

    HRESULT SetVolume(ULONG volume) override;
    ULONG GetVolume() override { return m_volume; }
    HRESULT SetMute(std::int32_t mute, std::int32_t closeDevice) override;

private:
    ULONG m_volume = 100;
};

class CAVDeviceVideoCamera : public CAVDeviceVideoBase<IAVDeviceVideoCamera>
{
public:
    using Interfaces =
        com::InterfaceMap<IAVDeviceVideoCamera, com::Face<IAVDeviceVideo, IAVDeviceVideoCamera>,
                          com::Face<IAVDevice, IAVDeviceVideoCamera>>;

    CAVDeviceVideoCamera() : CAVDeviceVideoBase(AVDeviceCamera) {}

    void InitFromEngine(int index, const char16_t* engineDeviceId, const char16_t* name, int flag1, int flag2)
    {
        Fill(kCameraIdBase, index, engineDeviceId, name, flag1, flag2);
    }
};

// Has the camera's shape; nothing fills it.
class CAVDeviceVideoRemotePreview : public CAVDeviceVideoBase<IAVDeviceVideoRemotePreview>
{
public:
    using Interfaces =
        com::InterfaceMap<IAVDeviceVideoRemotePreview, com::Face<IAVDeviceVideo, IAVDeviceVideoRemotePreview>,
                          com::Face<IAVDevice, IAVDeviceVideoRemotePreview>>;

    CAVDeviceVideoRemotePreview() : CAVDeviceVideoBase(AVDeviceRemotePreview) {}
};

} // namespace avrt
