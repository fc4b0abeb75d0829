#pragma once

#include "common/QZExport.h"

// Outside libraries that no start-up step uses (libcurl and its TLS chain,
// the sound server's client) are opened at their first call instead of
// being linked: the program maps them only once it needs them.
//
// A header that lists a library's calls includes the library's own header
// and then redefines each call's name as TAVLO_LATE_CALL(soname, name); the
// code that uses the calls stays as it is. Each call site looks its symbol
// up once (thread-safe).
//
// A library or symbol that cannot be found ends the program with the reason
// on the error stream, as a missing linked library would have at start.
namespace latelib {

QZ_API void* Symbol(const char* soname, const char* symbol);
// Opens the library now (tests; a caller that wants the cost paid early).
QZ_API bool Open(const char* soname);

} // namespace latelib

// The token `name` is not expanded again inside its own macro, so `::name`
// is the library's declaration.
#define TAVLO_LATE_CALL(soname, name)                                                                        \
    ([]() {                                                                                                  \
        static const auto call = reinterpret_cast<decltype(&::name)>(latelib::Symbol(soname, #name));        \
        return call;                                                                                         \
    }())
