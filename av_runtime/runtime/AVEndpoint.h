#pragma once

// Endpoints: the local one stands for the signed-in user (the host sets its
// id), a remote one for a member as the engine reports its streams, with its
// audio and video streams in two keyed maps.
//
// Threads: free-threaded; the stream maps are changed on the event worker
// only, and read through their collections (which lock) from anywhere.

#include "avrt/AVObjects.h"
#include "com/ComPtr.h"
#include "com/Object.h"

namespace avrt {

using namespace AVRT;

// A new empty object map (one reference in *out); false when none was made.
bool CreateObjectMap(IObjectMap** out);

class CAVEndpointObject : public com::ObjectRoot, public IAVEndpointLocal
{
public:
    using Interfaces = com::InterfaceMap<com::Face<IAVEndpoint, IAVEndpointLocal>, IAVEndpointLocal>;

    std::uint64_t GetUserID() override { return m_userId; }
    HRESULT GetAttachedObject(IUnknown** out) override;
    HRESULT GetStreams(EAVStreamType type, IObjectCollection** out) override;
    HRESULT ReservedEndpoint1(std::int32_t, std::int32_t, std::int32_t) override { return com::E_NOTIMPL; }
    HRESULT SetUserID(std::uint64_t userId) override;
    HRESULT SetAttachedObject(IUnknown* object) override;

private:
    std::uint64_t m_userId = 0;
    com::ComPtr<IUnknown> m_attached;
};

class CAVEndpointRemoteObject : public com::ObjectRoot,
                                public IAVEndpointRemote,
                                public IAVEndpointEx,
                                public IAVEndpointStreamControl
{
public:
    using Interfaces = com::InterfaceMap<com::Face<IAVEndpoint, IAVEndpointRemote>, IAVEndpointEx,
                                         IAVEndpointRemote, IAVEndpointStreamControl>;

    HRESULT FinalConstruct();
    void FinalRelease();

    // Set by the maker right after creation.
    void SetUserId(std::uint64_t userId) { m_userId = userId; }

    std::uint64_t GetUserID() override { return m_userId; }
    HRESULT GetAttachedObject(IUnknown** out) override;
    HRESULT GetStreams(EAVStreamType type, IObjectCollection** out) override;
    HRESULT ReservedEndpoint1(std::int32_t, std::int32_t, std::int32_t) override { return com::E_NOTIMPL; }
    std::uint64_t ReservedRemote1() override { return 0; }
    std::int32_t ReservedRemote2() override { return 0; }

    HRESULT GetStream(std::uint64_t streamId, EAVStreamType type, IAVStream** out) override;

    HRESULT AddStream(IAVStream* stream) override;
    HRESULT RemoveStream(std::uint64_t streamId, EAVStreamType type) override;
    HRESULT IsEmpty() override;

private:
    IObjectMap* MapOf(std::int32_t type) const;

    std::uint64_t m_userId = 0;
    com::ComPtr<IUnknown> m_attached;
    com::ComPtr<IObjectMap> m_videoStreams;
    com::ComPtr<IObjectMap> m_audioStreams;
};

} // namespace avrt
