#pragma once

// Component objects under 64-bit keys, shown at the same time as an ordered
// collection (in the order of addition). Objects enter only with a key; the
// collection's own additions are refused.
//
// Threads: only the collection side locks, per operation; the key map has no
// lock of its own, so one owner changes the keys.

#include "avrt/AVObjects.h"
#include "base/ObjectCollection.h"

#include <cstdint>
#include <map>

namespace avrt {

using AVRT::CLSID_ObjectMap;
using AVRT::IObjectMap;

class CObjectMap : public com::ObjectRoot, public IObjectMap, public CObjectCollectionImpl
{
public:
    using Interfaces = com::InterfaceMap<IObjectMap, com::IObjectCollection,
                                         com::Face<com::IObjectArray, com::IObjectCollection>>;

    // S_FALSE for a present key; E_INVALIDARG (no entry) for a null object
    // or one that gives no IUnknown.
    com::HRESULT AddByKey(std::uint64_t key, com::IUnknown* object) override;
    // S_FALSE for an absent key.
    com::HRESULT RemoveByKey(std::uint64_t key) override;
    // E_FAIL for an absent key.
    com::HRESULT QueryByKey(std::uint64_t key, com::REFIID iid, void** out) override;

    com::HRESULT AddObject(com::IUnknown* object) override;
    com::HRESULT AddFromArray(com::IObjectArray* source) override;
    com::HRESULT RemoveObjectAt(std::uint32_t index) override;
    com::HRESULT Clear() override;

    void FinalRelease();

private:
    void RemoveObject(com::IUnknown* object);

    std::map<std::uint64_t, com::IUnknown*> m_keys;
};

} // namespace avrt
