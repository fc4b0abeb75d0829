// The runtime module shims: AVRTStrellEx (engine 8) and AgoraRtBridge
// (engine 12) are this one source. Each finds libAVRTStrell8.so (the folder
// UPDATE/sdkpath of the common config.ini names, else the shim's own folder),
// opens it once by its absolute path and forwards the component entry points
// to it. Unloading the shim closes the runtime.
//
// Threads: none of their own; the first class request of a process must not
// race another call into the same shim (the host calls from one thread).

#include "base/AppFolders.h"
#include "base/IniFile.h"
#include "com/ClassFactory.h"

#include <climits>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using com::E_FAIL;
using com::HRESULT;

constexpr const char* kRuntimeFile = "libAVRTStrell8.so";
constexpr const char* kSdkPathKey = "UPDATE/sdkpath";
constexpr int kEngineDefault = 8;
constexpr int kEngineOther = 12;

constexpr com::CLSID kRuntimeClass = com::ParseGuid("{6251D391-4296-4A39-BC7C-8F45DA032379}");
#ifdef AVRT_SHIM_OTHER_ENGINE
constexpr com::CLSID kShimClass = com::ParseGuid("{5BDBFBDA-DF4F-4D0D-AE5D-C73984E79F3D}");
#endif

using SetInternalSDKFn = int (*)(int);
using PlainEntryFn = HRESULT (*)();

void* g_runtime = nullptr;

bool IsFolder(const std::string& path)
{
    struct stat info
    {
    };
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string OwnFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr) {
        return std::string();
    }
    char resolved[PATH_MAX] = {};
    if (::realpath(info.dli_fname, resolved) == nullptr) {
        return FolderOf(info.dli_fname);
    }
    return FolderOf(resolved);
}

std::string ProgramFolder()
{
    char path[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? FolderOf(std::string(path, static_cast<std::size_t>(length))) : std::string();
}

// One attempt with one folder: 0 when opened, 1 when already open, E_FAIL
// when the folder or the library is not there or does not open.
HRESULT LoadFrom(std::string folder)
{
    if (!folder.empty() && folder[0] != '/') {
        // Relative folders are the program's, not the working folder's.
        folder = ProgramFolder() + "/" + folder;
    }
    if (!IsFolder(folder)) {
        return E_FAIL;
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    const std::string path = folder + kRuntimeFile;
    if (!IsFile(path)) {
        return E_FAIL;
    }
    if (g_runtime != nullptr) {
        return com::S_FALSE;
    }
    g_runtime = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return g_runtime != nullptr ? com::S_OK : E_FAIL;
}

HRESULT LoadRuntime()
{
    if (g_runtime != nullptr) {
        return com::S_FALSE;
    }
    const std::string config = avrt::AppFolders::CommonIniPath();
    if (IsFile(config) && com::Succeeded(LoadFrom(avrt::ReadIni(config, kSdkPathKey, std::string())))) {
        return com::S_OK;
    }
    return LoadFrom(OwnFolder());
}

template <class Fn> Fn RuntimeEntry(const char* name)
{
    return g_runtime != nullptr ? reinterpret_cast<Fn>(::dlsym(g_runtime, name)) : nullptr;
}

HRESULT ForwardPlain(const char* name)
{
    const auto entry = RuntimeEntry<PlainEntryFn>(name);
    return entry != nullptr ? entry() : E_FAIL;
}

__attribute__((destructor)) void CloseRuntime()
{
    if (g_runtime != nullptr) {
        ::dlclose(g_runtime);
        g_runtime = nullptr;
    }
}

} // namespace

COM_ENTRY_POINT HRESULT DllGetClassObject(com::REFCLSID clsid, com::REFIID iid, void** out)
{
    if (com::Failed(LoadRuntime())) {
        return E_FAIL;
    }
    const auto setEngine = RuntimeEntry<SetInternalSDKFn>("SetInternalSDK");
    const auto getClassObject = RuntimeEntry<com::GetClassObjectFn>("DllGetClassObject");
    if (setEngine == nullptr || getClassObject == nullptr) {
        return E_FAIL;
    }
#ifdef AVRT_SHIM_OTHER_ENGINE
    if (clsid == kShimClass) {
        if (setEngine(kEngineOther) == 0) {
            return E_FAIL;
        }
        return getClassObject(kRuntimeClass, iid, out);
    }
    static_cast<void>(kEngineDefault);
#else
    // The runtime may still hold the other engine from an earlier switch in
    // this process: the runtime class of this shim always drives engine 8.
    if (clsid == kRuntimeClass && setEngine(kEngineDefault) == 0) {
        return E_FAIL;
    }
    static_cast<void>(kEngineOther);
#endif
    return getClassObject(clsid, iid, out);
}

COM_ENTRY_POINT HRESULT DllCanUnloadNow()
{
    return ForwardPlain("DllCanUnloadNow");
}

COM_ENTRY_POINT HRESULT DllRegisterServer()
{
    return ForwardPlain("DllRegisterServer");
}

COM_ENTRY_POINT HRESULT DllUnregisterServer()
{
    return ForwardPlain("DllUnregisterServer");
}

COM_ENTRY_POINT HRESULT DllInstall(int, const char16_t*)
{
    return E_FAIL;
}
