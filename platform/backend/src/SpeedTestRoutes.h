#pragma once

#include "Router.h"

#include <cstdint>
#include <string>

namespace backend {

// The download speed test's files: any size, made on the fly.
//
//  GET /speedtest/<bytes>.bin   that many bytes (decimal, 1 to 64 MiB) of a fixed
//       pattern, streamed in pieces with their Content-Length, never cached.
//       Another name is 404; a size of 0 or above 64 MiB is 400.
//
// Threads: any server thread; no state.
class SpeedTestRoutes
{
public:
    static constexpr const char* kPrefix = "/speedtest/";
    static constexpr uint64_t kMaxBytes = 64ull * 1024 * 1024;

    static void Register(Router& router);
    // The size a file name asks for: 0 when it is no "<decimal>.bin", or
    // kMaxBytes + 1 for any number above the limit.
    static uint64_t SizeOfName(const std::string& name);
};

} // namespace backend
