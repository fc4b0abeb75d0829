/*
 * Turns a room method into a call object bound to an adapter method and hands it to the
 * framework's call worker. Send and the two feature templates wait for the adapter's result, while
 * Post returns once the call is queued. Waiting is what lets them pass pointers to the caller's
 * data or to locals. FindDevice and EngineIndex serve the device methods: one finds a device
 * object by its id, the other turns an id into an engine index.
 */
#pragma once

// The room's forwarding helpers, for the room's own sources only: they need
// the adapter's and the framework's full declarations.

#include "base/LogBase.h"
#include "runtime/AVRTFCall.h"
#include "runtime/AVRTFrameWork.h"
#include "runtime/AVRoomObject.h"
#include "runtime/SDKBase.h"

#include <utility>

namespace avrt {

template <class M, class... A> HRESULT CAVRoomObject::Send(const char* caller, M method, A&&... args)
{
    // Tested before binding, so no call is ever bound to a null adapter. CanForward logs what is
    // missing under the caller's name.
    if (!CanForward(caller)) {
        return com::E_FAIL;
    }
    return Forward(BindCall(m_pSDK, method, std::forward<A>(args)...), caller);
}

template <class M, class... A> HRESULT CAVRoomObject::Post(const char* caller, M method, A&&... args)
{
    if (m_pSDK == nullptr || m_pFramework == nullptr) {
        detail::LogStatement("[ERROR]", caller, __LINE__, "Invoke Return Fail");
        return com::E_FAIL;
    }
    FCall* call = BindCall(m_pSDK, method, std::forward<A>(args)...);
    if (call == nullptr) {
        return com::E_FAIL;
    }
    // A zero answer leaves the call with us to delete; otherwise the worker has it. The adapter's
    // own result is lost, and pointers among the arguments must outlive this return.
    if (m_pFramework->PostCall(kCallWorker, call) == 0) {
        detail::LogStatement("[ERROR]", caller, __LINE__, "Invoke Return Fail");
        delete call;
        return com::E_FAIL;
    }
    return com::S_OK;
}

template <class F>
HRESULT CAVRoomObject::SetFeature(const char* caller, HRESULT (CSDKBase::*set)(std::uint64_t, F, void*),
                                  F feature, std::intptr_t value)
{
    std::uint64_t userId = 0;
    // The order matters for the log: a missing adapter or framework is reported before the
    // endpoint is asked for the id.
    if (!CanForward(caller) || !LocalUserId(&userId)) {
        return com::E_FAIL;
    }
    // The value travels as the pointer itself, not as the address of a variable: 1 arrives as a
    // pointer whose bits are 1.
    return Forward(BindCall(m_pSDK, set, userId, feature, reinterpret_cast<void*>(value)), caller);
}

template <class F>
HRESULT CAVRoomObject::GetFeature(const char* caller, HRESULT (CSDKBase::*get)(std::uint64_t, F, void*),
                                  F feature, std::intptr_t* value)
{
    std::uint64_t userId = 0;
    if (value == nullptr || !CanForward(caller) || !LocalUserId(&userId)) {
        return com::E_FAIL;
    }
    // The adapter writes 32 bits; the caller's word is filled whole.
    std::int32_t read = 0;
    // The adapter writes into a local, which works only because Forward waits; this must not
    // become a Post.
    const HRESULT hr = Forward(BindCall(m_pSDK, get, userId, feature, static_cast<void*>(&read)), caller);
    // On failure the caller's word is left untouched. On success the sign is kept, so -1 stays -1
    // in a 64-bit word.
    if (com::Succeeded(hr)) {
        *value = read;
    }
    return hr;
}

template <class I> com::ComPtr<I> CAVRoomObject::FindDevice(EAVDeviceType type, std::uint64_t deviceId)
{
    // Stays empty when there is no manager, no list or no match, so callers must test the result.
    com::ComPtr<I> found;
    if (!m_deviceMgr) {
        return found;
    }
    com::ComPtr<IObjectArray> list;
    if (com::Failed(m_deviceMgr->GetDevices(type, list.Put())) || !list) {
        return found;
    }
    std::uint32_t count = 0;
    list->GetCount(&count);
    for (std::uint32_t i = 0; i < count; ++i) {
        com::ComPtr<IAVDevice> device;
        // An entry that cannot be read is skipped, and the search goes on.
        if (com::Failed(list->GetAt(i, IAVDevice::kIid, device.PutVoid())) || !device) {
            continue;
        }
        if (device->GetID() == deviceId) {
            // The first match ends the search, even when it does not offer the wanted interface;
            // the result is then empty.
            device.As(found);
            return found;
        }
    }
    return found;
}

// The engine's index of a device id: false when the id lies below its kind's
// base, where the subtraction would wrap into an index no engine has.
inline bool EngineIndex(std::uint64_t deviceId, std::uint64_t kindBase, std::uint64_t* index)
{
    // With a base of 100, id 103 gives index 3, while 99 returns false and leaves the index
    // unwritten.
    if (deviceId < kindBase) {
        return false;
    }
    *index = deviceId - kindBase;
    return true;
}

} // namespace avrt
