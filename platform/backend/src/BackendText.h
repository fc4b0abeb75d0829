#pragma once

#include <cstddef>
#include <string>

namespace Poco::Net {
class HTTPServerRequest;
}

namespace backend {

// "0x" and the value in lower-case hexadecimal (command ids, class ids).
std::string Hex(uint64_t value);

// Decimal digits (a leading '-' when allowed), at most 19 of them.
bool IsDigits(const std::string& text, bool allowMinus = false);
// The request body, or false when it is larger than the limit.
bool ReadBody(Poco::Net::HTTPServerRequest& request, size_t limit, std::string* body);

// bytes random bytes as lower-case hexadecimal.
std::string RandomHex(size_t bytes);
// MD5 of the bytes, lower-case hexadecimal.
std::string Md5Hex(const std::string& text);
// The first line of DIR/name, trimmed; empty when there is none (the
// stand-in's optional settings, written by tests).
std::string ReadSettingFile(const std::string& dataDir, const std::string& name);

} // namespace backend
