#pragma once

// Ordered object lists handed between components: a read-only face
// (IObjectArray) and a changeable one (IObjectCollection).

#include "com/Unknown.h"

namespace com {

struct IObjectArray : IUnknown
{
    static constexpr GUID kIid = ParseGuid("{92CA9DCD-5622-4BBA-A805-5E9F541BD8C9}");

    virtual HRESULT GetCount(std::uint32_t* count) = 0;
    virtual HRESULT GetAt(std::uint32_t index, REFIID iid, void** out) = 0;
};

struct IObjectCollection : IObjectArray
{
    static constexpr GUID kIid = ParseGuid("{5632B1A4-E38A-400A-928A-D4CD63230295}");

    virtual HRESULT AddObject(IUnknown* object) = 0;
    virtual HRESULT AddFromArray(IObjectArray* source) = 0;
    virtual HRESULT RemoveObjectAt(std::uint32_t index) = 0;
    virtual HRESULT Clear() = 0;
};

} // namespace com
