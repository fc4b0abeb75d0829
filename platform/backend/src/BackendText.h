#pragma once

#include <cstddef>
#include <string>

namespace backend {

// "0x" and the value in lower-case hexadecimal (command ids, class ids).
std::string Hex(uint64_t value);
// bytes random bytes as lower-case hexadecimal.
std::string RandomHex(size_t bytes);
// MD5 of the bytes, lower-case hexadecimal.
std::string Md5Hex(const std::string& text);
// The first line of DIR/name, trimmed; empty when there is none (the
// stand-in's optional settings, written by tests).
std::string ReadSettingFile(const std::string& dataDir, const std::string& name);

} // namespace backend
