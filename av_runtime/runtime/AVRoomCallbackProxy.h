/*
 * Turns every callback into a small lambda and hands it to Relay, which runs it once for each
 * matching sink before the callback returns. Relay pins the room, RelayToSinks asks the room for a
 * connection point and walks its connections, and each sink is queried for the wanted interface.
 * The two proxy classes add only the choice of point and interface and the forwarding of
 * arguments. Until SetContainer has supplied a room, and again after it is given null, callbacks
 * are dropped silently.
 */
#pragma once

// The room's callback proxies: the adapter reaches them through the
// framework's registry (kinds 5 and 11) and they fan each call out to the
// sinks advised at the matching point of their room, in slot order. The room
// owns its proxies; a proxy holds no reference on its room.
//
// Threads: called on the event worker. A relay takes a reference on the room
// under the proxy's lock, and only while the room is still alive; the room's
// final release clears the proxy's room pointer under that lock. A notice
// still queued after the room is gone therefore reaches no one.

#include "avrt/AVInterfaces.h"
#include "com/ComPtr.h"
#include "com/ConnectionPoint.h"

#include <mutex>

namespace avrt {

using namespace AVRT;

// What a proxy needs of its room: a reference while the room still lives.
class IRoomContainer
{
public:
    // The room's identity with one reference, or null once its last
    // reference is gone.
    virtual IUnknown* TryReference() = 0;

protected:
    // Protected and non-virtual, so a proxy cannot delete its room through this interface.
    ~IRoomContainer() = default;
};

// The list Is is written once and gives both the base classes and the interface map, so the two
// cannot drift apart when a callback interface is added.
template <class... Is> class CRoomProxyBase : public com::ObjectRoot, public Is...
{
public:
    using Interfaces = com::InterfaceMap<Is...>;

    // Stores a borrowed pointer, and null detaches the proxy. Because Relay calls TryReference
    // under the same lock, a detach waits for a relay that is just taking its reference, and later
    // relays see null.
    void SetContainer(IRoomContainer* room)
    {
        std::lock_guard<std::mutex> guard(m_containerLock);
        m_container = room;
    }

protected:
    // Point names the connection point to walk and Sink the interface wanted from each connection;
    // they are the same unless Sink is given. The call runs synchronously, so lambdas may capture
    // by reference and pass on pointers that live only until the callback returns.
    template <class Point, class Sink = Point, class Call> void Relay(Call&& call)
    {
        IUnknown* room = nullptr;
        {
            // The lock covers just the taking of the reference. Held during the sink calls, it
            // would deadlock as soon as a sink caused SetContainer to run on this thread, since
            // std::mutex is not recursive.
            std::lock_guard<std::mutex> guard(m_containerLock);
            room = m_container != nullptr ? m_container->TryReference() : nullptr;
        }
        if (room == nullptr) {
            return;
        }
        RelayToSinks<Point, Sink>(room, call);
        // This may be the last reference, for instance when a sink let go of the room during the
        // call. The room's final release then takes m_containerLock, which is why it must be free
        // here.
        room->Release();
    }

private:
    // The sinks of Point's connection point that answer Sink.
    template <class Point, class Sink, class Call> static void RelayToSinks(IUnknown* room, Call& call)
    {
        com::ComPtr<com::IConnectionPointContainer> container;
        com::ComPtr<com::IConnectionPoint> point;
        com::ComPtr<com::IEnumConnections> connections;
        // The order matters: each step uses the pointer filled by the one before, and the first
        // failure ends the chain. A room without this connection point simply gets no notice.
        if (com::Failed(room->QueryInterface(com::IConnectionPointContainer::kIid, container.PutVoid())) ||
            com::Failed(container->FindConnectionPoint(Point::kIid, point.Put())) ||
            com::Failed(point->EnumConnections(connections.Put()))) {
            return;
        }
        com::CONNECTDATA entry{nullptr, 0};
        // One entry is fetched at a time, so the count pointer may be null. Any answer other than
        // S_OK ends the walk.
        while (connections->Next(1, &entry, nullptr) == com::S_OK) {
            // The enumerator hands out pUnk with a reference that the receiver must release;
            // adopting it does so at the end of each turn, also when the sink is skipped.
            com::ComPtr<IUnknown> unknown = com::ComPtr<IUnknown>::Adopt(entry.pUnk);
            com::ComPtr<Sink> sink;
            // A sink advised at the point need not implement Sink. One that offers IAVRoomCallback
            // but not IAVRoomAutoTestCallback gets OnEnterRoom and is passed over for
            // OnSpeedMonitor.
            if (unknown && com::Succeeded(unknown.As(sink))) {
                call(sink.Get());
            }
            // Clears the pointer whose reference was adopted above, so that it can never be
            // adopted a second time.
            entry = com::CONNECTDATA{nullptr, 0};
        }
    }

    std::mutex m_containerLock;
    // Borrowed and null until SetContainer; read and written only under m_containerLock.
    IRoomContainer* m_container = nullptr;
};

// One object answers for five interfaces. Four of them name a connection point of their own, while
// IAVRoomAutoTestCallback is served from the sinks advised at the IAVRoomCallback point. A new
// method must pick its point accordingly, or its sinks will not be found.
class CAVRoomCallbackProxy
    : public CRoomProxyBase<IAVRoomCallback, IAVRoomAutoTestCallback, IAVRoomScreenCaptureCallback,
                            IAVSDKErrorCallback, IAVRoomSpeechGradingCallback>
{
public:
    void OnEnterRoom(std::uint64_t roomId, std::int32_t result) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnEnterRoom(roomId, result); });
    }
    void OnLeaveRoom(std::uint64_t roomId, std::int32_t result) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnLeaveRoom(roomId, result); });
    }
    // The endpoint is passed on as a plain pointer with no reference added here. A sink that wants
    // to keep it beyond the call has to take its own.
    void OnEndpointEnterRoom(IAVEndpoint* endpoint) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnEndpointEnterRoom(endpoint); });
    }
    void OnEndpointLeaveRoom(IAVEndpoint* endpoint) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnEndpointLeaveRoom(endpoint); });
    }
    void OnLocalEnterRoom(IAVEndpoint* endpoint) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnLocalEnterRoom(endpoint); });
    }
    void OnLocalLeaveRoom(IAVEndpoint* endpoint) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnLocalLeaveRoom(endpoint); });
    }
    void OnReserved(std::int32_t a, std::int32_t b, std::int32_t c) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnReserved(a, b, c); });
    }
    void OnStreamStart(IAVEndpoint* endpoint, IAVStream* stream) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnStreamStart(endpoint, stream); });
    }
    void OnStreamStop(IAVEndpoint* endpoint, EAVStreamType type, IAVStream* stream) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnStreamStop(endpoint, type, stream); });
    }
    void OnStreamPublished(IAVEndpoint* endpoint, IAVStream* stream, bool published) override
    {
        Relay<IAVRoomCallback>(
            [=](IAVRoomCallback* s) { s->OnStreamPublished(endpoint, stream, published); });
    }
    void OnStreamSubscribed(IAVEndpoint* endpoint, IAVStream* stream, bool subscribed) override
    {
        Relay<IAVRoomCallback>(
            [=](IAVRoomCallback* s) { s->OnStreamSubscribed(endpoint, stream, subscribed); });
    }
    void OnVideoDeviceState(bool inUse) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnVideoDeviceState(inUse); });
    }
    void OnAudioDeviceState(bool inUse) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnAudioDeviceState(inUse); });
    }
    void OnDeviceOpenStatus(std::int32_t kind, bool success) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnDeviceOpenStatus(kind, success); });
    }
    void OnDeviceCloseStatus(std::int32_t kind, bool success) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnDeviceCloseStatus(kind, success); });
    }
    // The lambda copies the two pointers and not the text, so a sink that needs the strings later
    // must copy them during the call.
    void OnCurDefaultDevice(const char16_t* first, const char16_t* second) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnCurDefaultDevice(first, second); });
    }
    void OnDefaultDeviceChanged(std::int32_t type, const char16_t* id) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnDefaultDeviceChanged(type, id); });
    }
    void OnDeviceStateChanged(std::int32_t state, const char16_t* id) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnDeviceStateChanged(state, id); });
    }
    void OnDeviceVolume(std::int32_t type, std::int32_t volume) override
    {
        Relay<IAVRoomCallback>([=](IAVRoomCallback* s) { s->OnDeviceVolume(type, volume); });
    }

    // Each receiving sink gets copies of its own; the originals are freed
    // here, also when nobody received them.
    void OnSessionMessage(std::int32_t type, BSTR sender, BSTR content) override
    {
        // The copies belong to the sink that receives them, which must free them. With two
        // receiving sinks, four strings are allocated here and the two originals are freed below.
        Relay<IAVRoomCallback, IAVRoomAutoTestCallback>([=](IAVRoomAutoTestCallback* s) {
            s->OnSessionMessage(type, com::SysAllocString(sender), com::SysAllocString(content));
        });
        // Must come after Relay, whose lambda reads both strings for every sink. Relay returns
        // normally even without a room, so this point is reached in that case too.
        com::SysFreeString(sender);
        com::SysFreeString(content);
    }
    // Asks the IAVRoomCallback sinks for the second interface, so a sink is advised once and
    // receives both sets of notices. The sample is shared by all of them and is not copied.
    void OnSpeedMonitor(const AVSpeedMonitorSample* sample) override
    {
        Relay<IAVRoomCallback, IAVRoomAutoTestCallback>(
            [=](IAVRoomAutoTestCallback* s) { s->OnSpeedMonitor(sample); });
    }
    void OnDeviceChanged(EAVDeviceType type, std::int32_t index) override
    {
        Relay<IAVRoomCallback, IAVRoomAutoTestCallback>(
            [=](IAVRoomAutoTestCallback* s) { s->OnDeviceChanged(type, index); });
    }
    void OnRoomIDChanged(const char16_t* roomId) override
    {
        Relay<IAVRoomCallback, IAVRoomAutoTestCallback>(
            [=](IAVRoomAutoTestCallback* s) { s->OnRoomIDChanged(roomId); });
    }

    void OnScreenCaptureStateChanged(EScreenCaptureState state) override
    {
        Relay<IAVRoomScreenCaptureCallback>(
            [=](IAVRoomScreenCaptureCallback* s) { s->OnScreenCaptureStateChanged(state); });
    }
    void OnSdkErrorCode(std::uint32_t type, std::uint32_t code) override
    {
        Relay<IAVSDKErrorCallback>([=](IAVSDKErrorCallback* s) { s->OnSdkErrorCode(type, code); });
    }
    // The text is captured by reference, which is sound because Relay finishes first. The sink
    // method takes its string by value, so each sink gets a copy and cannot change what the next
    // one sees.
    void OnSpeechGradingResult(std::int32_t code, std::string text) override
    {
        Relay<IAVRoomSpeechGradingCallback>(
            [&](IAVRoomSpeechGradingCallback* s) { s->OnSpeechGradingResult(code, text); });
    }
    void OnPlayAudioFileResult(std::int32_t code, std::string text) override
    {
        Relay<IAVRoomSpeechGradingCallback>(
            [&](IAVRoomSpeechGradingCallback* s) { s->OnPlayAudioFileResult(code, text); });
    }
};

// Serves a single interface through that interface's own connection point, so sinks of the other
// room callbacks do not receive these notices unless they are advised there as well.
class CAVRoomQZTVCallbackProxy : public CRoomProxyBase<IAVRoomQZTVCallback>
{
public:
    void OnStateChanged(std::int32_t previous, std::int32_t current, std::int32_t detail) override
    {
        Relay<IAVRoomQZTVCallback>(
            [=](IAVRoomQZTVCallback* s) { s->OnStateChanged(previous, current, detail); });
    }
    void OnTimePlayed(std::int32_t played, std::int32_t duration) override
    {
        Relay<IAVRoomQZTVCallback>([=](IAVRoomQZTVCallback* s) { s->OnTimePlayed(played, duration); });
    }
    void OnStreamStarted(std::int32_t reserved, IAVStream* stream) override
    {
        Relay<IAVRoomQZTVCallback>([=](IAVRoomQZTVCallback* s) { s->OnStreamStarted(reserved, stream); });
    }
    void OnStreamStopped(std::int32_t reserved, IAVStream* stream) override
    {
        Relay<IAVRoomQZTVCallback>([=](IAVRoomQZTVCallback* s) { s->OnStreamStopped(reserved, stream); });
    }
};

} // namespace avrt
