#pragma once

// The root interface of every component interface: identity, interface
// queries and an atomic reference count. Interfaces have no virtual
// destructor, so their methods take the slots in declaration order after
// QueryInterface, AddRef and Release; objects are destroyed by their own
// Release only.

#include "com/Guid.h"
#include "com/Result.h"

#include <cstdint>

namespace com {

using ULONG = std::uint32_t;

struct IUnknown
{
    static constexpr GUID kIid = ParseGuid("{00000000-0000-0000-C000-000000000046}");

    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// QueryInterface typed by the interface asked for.
template <class I> HRESULT QueryInterfaceFor(IUnknown* from, I** out)
{
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    if (from == nullptr) {
        return E_POINTER;
    }
    return from->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(out));
}

} // namespace com
