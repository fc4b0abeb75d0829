#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Poco::Net {
class HTMLForm;
class HTTPServerRequest;
} // namespace Poco::Net

namespace backend {

// "0x" and the value in lower-case hexadecimal (command ids, class ids).
std::string Hex(uint64_t value);

// Decimal digits (a leading '-' when allowed), at most 19 of them.
bool IsDigits(const std::string& text, bool allowMinus = false);
// The request body, or false when it is larger than the limit.
bool ReadBody(Poco::Net::HTTPServerRequest& request, size_t limit, std::string* body);

enum class FormRead
{
    Ok = 1,
    TooLarge,
    Malformed,
};
// The request body read as a URL-encoded form.
FormRead ReadForm(Poco::Net::HTTPServerRequest& request, size_t limit, Poco::Net::HTMLForm* form);

// bytes random bytes as lower-case hexadecimal.
std::string RandomHex(size_t bytes);
// Whether two secrets are equal, in a time that does not tell where they differ.
bool SameSecret(const std::string& a, const std::string& b);
// Base64 of the bytes, without line breaks.
std::string Base64Text(const std::string& bytes);
// Reads and drops at most limit bytes of what is left of a refused request's
// body, so the client reads the refusal instead of a reset connection.
void DrainBody(Poco::Net::HTTPServerRequest& request, int64_t limit);
// MD5 of the bytes, lower-case hexadecimal.
std::string Md5Hex(const std::string& text);
// The first line of DIR/name, trimmed; empty when there is none (the
// stand-in's optional settings, written by tests).
std::string ReadSettingFile(const std::string& dataDir, const std::string& name);

} // namespace backend
