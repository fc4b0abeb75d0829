#pragma once

// The stream objects: one audio or video stream of the local user or of a
// remote member. The media kind is fixed by the class; the id of a remote
// stream is written by whoever makes it (no interface sets it).
//
// Threads: no lock; written on the framework's workers before delivery.

#include "avrt/AVObjects.h"
#include "com/Object.h"

#include <string>

namespace avrt {

using namespace AVRT;

constexpr com::CLSID CLSID_AVAudioStreamLocal = com::ParseGuid("{8E1F0C52-5B7A-4C43-9A0E-2D6B7F31A4C1}");
constexpr com::CLSID CLSID_AVVideoStreamLocal = com::ParseGuid("{8E1F0C53-5B7A-4C43-9A0E-2D6B7F31A4C1}");
constexpr com::CLSID CLSID_AVAudioStreamRemote = com::ParseGuid("{8E1F0C54-5B7A-4C43-9A0E-2D6B7F31A4C1}");
constexpr com::CLSID CLSID_AVVideoStreamRemote = com::ParseGuid("{8E1F0C55-5B7A-4C43-9A0E-2D6B7F31A4C1}");

// What the four classes share: their data and the getters.
template <class StreamInterface, EAVStreamType Kind>
class CAVStreamBase : public com::ObjectRoot, public StreamInterface, public IAVStream2
{
public:
    std::uint64_t GetStreamID() override { return m_id; }
    std::int32_t GetStreamType() override { return Kind; }
    std::int32_t GetStreamState() override { return m_state; }
    const char16_t* GetExtraText() override { return m_extraText.c_str(); }
    std::int32_t GetExtraValue() override { return m_extraValue; }

protected:
    std::uint64_t m_id = 0;
    std::int32_t m_state = 0;
    std::uint32_t m_unused = 0;
    std::u16string m_extraText;
    std::int32_t m_extraValue = 0;
};

template <EAVStreamType Kind>
class CAVStreamLocal : public CAVStreamBase<IAVStreamLocal, Kind>, public IAVSetStreamLocal
{
public:
    using Interfaces = com::InterfaceMap<com::Face<IAVStream, IAVStreamLocal>, IAVStream2, IAVStreamLocal,
                                         IAVSetStreamLocal>;

    HRESULT SetStreamID(std::uint64_t id) override
    {
        this->m_id = id;
        return com::S_OK;
    }
    HRESULT SetStreamOption(std::int32_t) override { return com::S_FALSE; }
    HRESULT SetStreamState(std::int32_t state) override
    {
        this->m_state = state;
        return com::S_OK;
    }
};

template <EAVStreamType Kind>
class CAVStreamRemote : public CAVStreamBase<IAVStreamRemote, Kind>, public IAVSetStreamRemote
{
public:
    using Interfaces = com::InterfaceMap<com::Face<IAVStream, IAVStreamRemote>, IAVStream2, IAVStreamRemote,
                                         IAVSetStreamRemote>;

    HRESULT SetSubscribed(std::int32_t subscribed) override
    {
        this->m_state = subscribed;
        return com::S_OK;
    }
    // For the maker of the stream.
    void SetId(std::uint64_t id) { this->m_id = id; }
    void SetExtra(const std::u16string& text, std::int32_t value)
    {
        this->m_extraText = text;
        this->m_extraValue = value;
    }
};

using CAVStreamAudioLocal = CAVStreamLocal<AVStreamAudio>;
using CAVStreamVideoLocal = CAVStreamLocal<AVStreamVideo>;
using CAVStreamAudioRemote = CAVStreamRemote<AVStreamAudio>;
using CAVStreamVideoRemote = CAVStreamRemote<AVStreamVideo>;

} // namespace avrt
