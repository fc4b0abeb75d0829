#pragma once

// The host's side of a component library: opened with dlopen, its class
// objects reached through the exported DllGetClassObject, closed with
// dlclose once DllCanUnloadNow agrees.
//
// Threads: one owner; not for concurrent use.

#include "com/ClassFactory.h"

#include <string>

namespace com {

class Library
{
public:
    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    // Closes the library whether or not it can unload.
    ~Library();

    // E_FAIL (with Error()) when the file cannot be opened or lacks an entry point.
    HRESULT Load(const std::string& path);
    bool IsLoaded() const { return m_handle != nullptr; }

    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const;
    // Class object, then its CreateInstance (plain, or aggregated in outer).
    HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out) const;
    // S_OK when nothing of the library is alive; E_FAIL when nothing is loaded.
    HRESULT CanUnloadNow() const;
    // dlclose; the library's objects must be gone.
    void Unload();

    const std::string& Error() const { return m_error; }

    // Whether the code of a library of that path is mapped into this
    // process now (a read-only view of the file does not count).
    static bool IsMapped(const std::string& path);

private:
    void* m_handle = nullptr;
    GetClassObjectFn m_getClassObject = nullptr;
    CanUnloadNowFn m_canUnloadNow = nullptr;
    std::string m_error;
};

} // namespace com
