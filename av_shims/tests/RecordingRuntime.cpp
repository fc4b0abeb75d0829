// A runtime library that only notes what reaches its entry points, for the
// shim tests: "sdk:<type>" and "class:<first group of the class id>", each
// followed by ';'. Built with and without the engine switch.
#include "com/ClassFactory.h"

#include <cstdio>
#include <string>

namespace {

std::string g_calls;

} // namespace

COM_ENTRY_POINT const char* RecordedCalls()
{
    return g_calls.c_str();
}

COM_ENTRY_POINT com::HRESULT DllGetClassObject(com::REFCLSID clsid, com::REFIID, void** out)
{
    char text[32] = {};
    std::snprintf(text, sizeof(text), "class:%08X;", clsid.Data1);
    g_calls += text;
    if (out != nullptr) {
        *out = nullptr;
    }
    // A code of its own, so a test sees that the answer was passed on.
    return com::CLASS_E_CLASSNOTAVAILABLE;
}

COM_ENTRY_POINT com::HRESULT DllCanUnloadNow()
{
    g_calls += "canunload;";
    return com::S_FALSE;
}

COM_ENTRY_POINT com::HRESULT DllRegisterServer()
{
    g_calls += "register;";
    return com::S_OK;
}

#ifndef RECORDING_WITHOUT_ENGINE_SWITCH
// Refuses what the real runtime refuses.
COM_ENTRY_POINT int SetInternalSDK(int type)
{
    char text[32] = {};
    std::snprintf(text, sizeof(text), "sdk:%d;", type);
    g_calls += text;
    return type == 8 || type == 12 ? 1 : 0;
}
#endif
