#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace svctest {

// "00 01 ff" -> bytes; spaces and commas are ignored.
inline std::string Hex(const char* text)
{
    std::string out;
    int nibble = -1;
    for (const char* p = text; *p != '\0'; ++p) {
        int v = -1;
        if (*p >= '0' && *p <= '9') {
            v = *p - '0';
        } else if (*p >= 'a' && *p <= 'f') {
            v = *p - 'a' + 10;
        } else if (*p >= 'A' && *p <= 'F') {
            v = *p - 'A' + 10;
        } else {
            continue;
        }
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<char>(nibble * 16 + v));
            nibble = -1;
        }
    }
    return out;
}

inline std::string ToHex(const std::string& bytes)
{
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof(buf), out.empty() ? "%02X" : " %02X", c);
        out += buf;
    }
    return out;
}

} // namespace svctest
