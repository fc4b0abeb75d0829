#pragma once

// The runtime's callback proxy: the adapter calls it, and it relays each call
// to every sink advised on its owner's IAVRuntimeCallback point at that
// moment. The owner (the runtime object) holds the proxy; the proxy does not
// hold its owner.
//
// Threads: called on the framework's notification worker; sinks are called
// there, with no lock held.

#include "avrt/AVCallbacks.h"
#include "com/ConnectionPoint.h"

namespace avrt {

class CAVRuntimeCallbackProxy : public com::CallbackProxyBase<AVRT::IAVRuntimeCallback>
{
public:
    com::HRESULT OnRuntimeStarted(std::uint32_t err) override
    {
        Relay<AVRT::IAVRuntimeCallback>(
            [err](AVRT::IAVRuntimeCallback* sink) { sink->OnRuntimeStarted(err); });
        return com::S_OK;
    }
    com::HRESULT OnRuntimeStoped(std::uint32_t err) override
    {
        Relay<AVRT::IAVRuntimeCallback>(
            [err](AVRT::IAVRuntimeCallback* sink) { sink->OnRuntimeStoped(err); });
        return com::S_OK;
    }
    com::HRESULT OnRuntimeReconnecting() override
    {
        Relay<AVRT::IAVRuntimeCallback>(
            [](AVRT::IAVRuntimeCallback* sink) { sink->OnRuntimeReconnecting(); });
        return com::S_OK;
    }
};

} // namespace avrt
