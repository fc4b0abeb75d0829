#pragma once

// The lines of a runtime log file as UTF-8 text, for tests that look for a
// log line (the record format is checked on its own in LogTests).

#include "base/LogRecord.h"
#include "base/TextConvert.h"

#include <fstream>
#include <sstream>
#include <string>

namespace avrt::test {

inline std::string LogFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string bytes = all.str();
    std::string text;
    std::size_t at = 0;
    const auto word = [&bytes](std::size_t offset) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    while (at + 32 <= bytes.size()) {
        const std::uint32_t key = word(at + 12);
        const std::uint32_t length = word(at + 28);
        if (at + 32 + length > bytes.size()) {
            break;
        }
        auto* payload = reinterpret_cast<unsigned char*>(&bytes[at + 32]);
        ScrambleLogPayload(payload, length, key);
        text += Utf16ToUtf8(reinterpret_cast<const char16_t*>(payload), length / 2);
        at += 32 + length;
    }
    return text;
}

} // namespace avrt::test
