/*
 * Opens a component library with dlopen and reaches its objects through its two exported
 * functions. Load must succeed before GetClassObject, CreateInstance or CanUnloadNow can do more
 * than answer E_FAIL. Unload closes the handle without asking CanUnloadNow, so callers first
 * release every object and factory that came from the library.
 */
#include "com/Library.h"

#include <dlfcn.h>
#include <fstream>

namespace com {

Library::~Library()
{
    Unload();
}

HRESULT Library::Load(const std::string& path)
{
    Unload();
    m_error.clear();
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the library's symbols out of the lookup for libraries loaded later.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        const char* why = dlerror();
        // Copied into the string, because the text dlerror returns may be overwritten by a later
        // call.
        m_error = why != nullptr ? why : "dlopen failed";
        return E_FAIL;
    }
    m_getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(m_handle, "DllGetClassObject"));
    m_canUnloadNow = reinterpret_cast<CanUnloadNowFn>(dlsym(m_handle, "DllCanUnloadNow"));
    if (m_getClassObject == nullptr || m_canUnloadNow == nullptr) {
        m_error = path + ": no DllGetClassObject/DllCanUnloadNow";
        Unload();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT Library::GetClassObject(REFCLSID clsid, REFIID iid, void** out) const
{
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    if (m_getClassObject == nullptr) {
        return E_FAIL;
    }
    return m_getClassObject(clsid, iid, out);
}

HRESULT Library::CreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** out) const
{
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = GetClassObject(clsid, IClassFactory::kIid, reinterpret_cast<void**>(&factory));
    if (Failed(hr)) {
        return hr;
    }
    hr = factory->CreateInstance(outer, iid, out);
    // The created object no longer needs its factory.
    factory->Release();
    return hr;
}

HRESULT Library::CanUnloadNow() const
{
    return m_canUnloadNow != nullptr ? m_canUnloadNow() : E_FAIL;
}

bool Library::IsMapped(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    // "start-end perms offset dev inode path": the loader maps a library's
    // code executable; a read-only view of the file (the thread checker's
    // symbolizer keeps one of each library it named) is no load.
    while (std::getline(maps, line)) {
        // The first space precedes the four permission characters, so "r-xp" has its x at perms +
        // 3. If the file cannot be opened, the loop does not run and the answer is false.
        const size_t perms = line.find(' ');
        if (perms != std::string::npos && line.size() > perms + 3 && line[perms + 3] == 'x' &&
            line.find(path) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void Library::Unload()
{
    if (m_handle != nullptr) {
        dlclose(m_handle);
    }
    // Cleared with the function pointers, so a second Unload, or the destructor after it, does
    // nothing.
    m_handle = nullptr;
    m_getClassObject = nullptr;
    m_canUnloadNow = nullptr;
}

} // namespace com
