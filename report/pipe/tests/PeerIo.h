#pragma once

// Line output and argument parsing shared by the two test peers.
#include "pipe/PipeMessage.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

namespace peerio {

inline void Emit(const std::string& line)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> g(lock);
    std::cout << line << '\n' << std::flush;
}

inline std::string Arg(int argc, char** argv, const char* key, const char* fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], key) == 0) {
            return argv[i + 1];
        }
    }
    return fallback;
}

inline uint32_t ArgMs(int argc, char** argv, const char* key, const char* fallback)
{
    return static_cast<uint32_t>(std::strtoul(Arg(argc, argv, key, fallback).c_str(), nullptr, 10));
}

inline std::u16string PipeName(const std::string& last)
{
    return u"\\\\.\\pipe\\" + qzpipe::FromUtf8(last);
}

} // namespace peerio
