#include "utils/LateLibrary.h"

#include "redact/LogLine.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>

namespace {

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
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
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
