#pragma once

// An ordered list of object references behind IObjectCollection and
// IObjectArray, guarded by its own lock. The object map derives from it; the
// adapter hands device lists around in stand-alone ones
// (CreateObjectCollection).
//
// Threads: any thread; each operation holds the lock for its whole run,
// calls into elements included, so an element must not call back into the
// same collection from its QueryInterface or its final release.

#include "base/LogRecord.h"
#include "com/Object.h"
#include "com/ObjectArray.h"
#include "lock/RecursiveLock.h"

#include <vector>

namespace avrt {

class CObjectCollectionImpl : public com::IObjectCollection
{
public:
    com::HRESULT GetCount(std::uint32_t* count) override;
    com::HRESULT GetAt(std::uint32_t index, com::REFIID iid, void** out) override;
    com::HRESULT AddObject(com::IUnknown* object) override;
    com::HRESULT AddFromArray(com::IObjectArray* source) override;
    com::HRESULT RemoveObjectAt(std::uint32_t index) override;
    com::HRESULT Clear() override;

protected:
    CObjectCollectionImpl() = default;
    // Runs Clear.
    ~CObjectCollectionImpl();

    CLockCS m_lock;

private:
    std::vector<com::IUnknown*> m_elements;
};

// The stand-alone collection: answers IObjectCollection, IObjectArray and
// IUnknown with one pointer.
class CObjectCollection : public com::ObjectRoot, public CObjectCollectionImpl
{
public:
    using Interfaces =
        com::InterfaceMap<com::IObjectCollection, com::Face<com::IObjectArray, com::IObjectCollection>>;
};

// E_INVALIDARG for a null out; the only reference goes to the caller.
com::HRESULT CreateObjectCollection(com::IObjectCollection** out);

} // namespace avrt
