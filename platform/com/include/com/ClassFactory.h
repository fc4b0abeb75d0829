#pragma once

// Class factories and the object table of a component library, with the two
// exported entry points a host resolves by name (DllGetClassObject,
// DllCanUnloadNow). COM_DEFINE_ENTRY_POINTS(table) defines them in exactly
// one source of the library; they catch everything.

#include "com/Object.h"

#include <cstddef>

namespace com {

struct IClassFactory : IUnknown
{
    static constexpr GUID kIid = ParseGuid("{00000001-0000-0000-C000-000000000046}");

    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
    virtual HRESULT LockServer(int lock) = 0;
};

using Creator = HRESULT (*)(IUnknown* outer, REFIID iid, void** out);

struct ObjectEntry
{
    const CLSID* clsid;
    Creator create;
};

class ClassFactory : public ObjectRoot, public IClassFactory
{
public:
    using Interfaces = InterfaceMap<IClassFactory>;

    void SetCreator(Creator create) { m_create = create; }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        if (m_create == nullptr) {
            return E_UNEXPECTED;
        }
        return m_create(outer, iid, out);
    }
    HRESULT LockServer(int lock) override
    {
        if (lock != 0) {
            Module::Instance().Lock();
        } else {
            Module::Instance().Unlock();
        }
        return S_OK;
    }

private:
    Creator m_create = nullptr;
};

// The class object of clsid from the table, queried for iid.
inline HRESULT GetClassObject(const ObjectEntry* table, std::size_t count, REFCLSID clsid, REFIID iid,
                              void** out)
{
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        if (*table[i].clsid != clsid) {
            continue;
        }
        ComObject<ClassFactory>* factory = nullptr;
        HRESULT hr = ComObject<ClassFactory>::CreateInstance(&factory);
        if (Failed(hr)) {
            return hr;
        }
        factory->SetCreator(table[i].create);
        factory->AddRef();
        hr = factory->QueryInterface(iid, out);
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

inline HRESULT CanUnloadNow()
{
    return Module::Instance().LockCount() == 0 ? S_OK : S_FALSE;
}

// The entry points' signatures, as a host resolves them.
using GetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID iid, void** out);
using CanUnloadNowFn = HRESULT (*)();

} // namespace com

#define COM_ENTRY_POINT extern "C" __attribute__((visibility("default")))

#define COM_DEFINE_ENTRY_POINTS(table)                                                                       \
    COM_ENTRY_POINT ::com::HRESULT DllGetClassObject(::com::REFCLSID clsid, ::com::REFIID iid, void** out)   \
    {                                                                                                        \
        try {                                                                                                \
            return ::com::GetClassObject(table, sizeof(table) / sizeof(table[0]), clsid, iid, out);          \
        } catch (...) {                                                                                      \
            return ::com::E_UNEXPECTED;                                                                      \
        }                                                                                                    \
    }                                                                                                        \
    COM_ENTRY_POINT ::com::HRESULT DllCanUnloadNow()                                                         \
    {                                                                                                        \
        try {                                                                                                \
            return ::com::CanUnloadNow();                                                                    \
        } catch (...) {                                                                                      \
            return ::com::S_FALSE;                                                                           \
        }                                                                                                    \
    }
