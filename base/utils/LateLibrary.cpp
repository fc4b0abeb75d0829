#include "utils/LateLibrary.h"

#include "redact/LogLine.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The folders the loader searches for a name this module opens (its run
// path, LD_LIBRARY_PATH, the system's), in the loader's order. The loader
// takes the run path from the object that calls dlopen; a checker or a
// preloaded tool that wraps dlopen becomes that caller, and our libraries
// beside us were no longer found by name.
std::vector<std::string> SearchFolders()
{
    Dl_info info{};
    struct link_map* self = nullptr;
    if (::dladdr1(reinterpret_cast<void*>(&SearchFolders), &info, reinterpret_cast<void**>(&self),
                  RTLD_DL_LINKMAP) == 0 ||
        self == nullptr) {
        return {};
    }
    // glibc's handles are link maps.
    Dl_serinfo size{};
    if (::dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo)) {
        return {};
    }
    std::vector<unsigned char> storage(size.dls_size);
    auto* list = reinterpret_cast<Dl_serinfo*>(storage.data());
    list->dls_size = size.dls_size;
    list->dls_cnt = size.dls_cnt;
    if (::dlinfo(self, RTLD_DI_SERINFO, list) != 0) {
        return {};
    }
    std::vector<std::string> folders;
    for (unsigned int i = 0; i < list->dls_cnt; ++i) {
        folders.emplace_back(list->dls_serpath[i].dls_name);
    }
    return folders;
}

void* OpenByName(const char* soname)
{
    if (void* loaded = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
        return loaded;
    }
    if (std::string(soname).find('/') == std::string::npos) {
        for (const std::string& folder : SearchFolders()) {
            const std::string path = folder + "/" + soname;
            if (::access(path.c_str(), R_OK) == 0) {
                if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
                    return handle;
                }
            }
        }
    }
    return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

// Opened once and never closed: the calls handed out stay valid. The table
// and its lock are never destroyed either: destructors of other statics
// (a singleton stopping its transfers at exit) still look symbols up.
void* Handle(const char* soname, std::string* error)
{
    static auto* lock = new std::mutex;
    static auto* table = new std::map<std::string, void*>;
    std::map<std::string, void*>& handles = *table;
    std::lock_guard<std::mutex> guard(*lock);
    auto found = handles.find(soname);
    if (found != handles.end()) {
        return found->second;
    }
    void* handle = OpenByName(soname);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        *error = reason != nullptr ? reason : "unknown error";
        return nullptr;
    }
    handles.emplace(soname, handle);
    return handle;
}

[[noreturn]] void Fail(const char* soname, const char* symbol, const std::string& reason)
{
    // The logger itself may need what failed here: straight to the error
    // stream.
    logline::Print(logline::Stream::Err, "cannot use %s from %s: %s\n", symbol, soname, reason.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace

namespace latelib {

void* Symbol(const char* soname, const char* symbol)
{
    std::string error;
    void* handle = Handle(soname, &error);
    if (handle == nullptr) {
        Fail(soname, symbol, error);
    }
    ::dlerror();
    void* address = ::dlsym(handle, symbol);
    if (address == nullptr) {
        const char* reason = ::dlerror();
        Fail(soname, symbol, reason != nullptr ? reason : "symbol not found");
    }
    return address;
}

bool Open(const char* soname)
{
    std::string error;
    return Handle(soname, &error) != nullptr;
}

} // namespace latelib
