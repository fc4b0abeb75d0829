#pragma once

#include <cstdint>
#include <rapidjson/document.h>
#include <rapidjson/encodings.h>
#include <string>

// JSON documents whose text is UTF-16, for package descriptions and lists.
// None of these functions throws or logs; files are closed on every path.
namespace JsonDocUtil {

using Encoding = rapidjson::UTF16<char16_t>;
using Document = rapidjson::GenericDocument<Encoding>;
using Value = rapidjson::GenericValue<Encoding>;

// Descriptions are small: a larger file is refused before it is read.
constexpr std::int64_t kMaxFileBytes = 5 * 1024 * 1024;

// Reads and parses a whole file in any Unicode encoding (byte-order mark,
// else the zero-byte pattern of the first four bytes; UTF-8 by default).
// False for a null or missing path, an unreadable, empty or too large file
// or a parse error.
bool ReadFile(const char16_t* path, Document& doc);
// length -1: up to the terminating NUL. A leading UTF-8 byte-order mark is
// skipped.
bool ParseUtf8(const char* text, Document& doc, std::int64_t length = -1);
bool ParseWide(const char16_t* text, Document& doc);
// Compact text; false for a null value or text that does not encode (a
// broken surrogate pair).
bool ToUtf8(const Value& value, std::string& out);
bool ToWide(const Value& value, std::u16string& out);
// Writes a new file only: false when anything exists at the path.
bool WriteFile(const char16_t* path, const Value& value);
// Creates or truncates the file and writes the bytes.
bool WriteTextFile(const char16_t* path, const std::string& bytes);

// Lenient numbers: a string is read as decimal text (C library rules:
// leading blanks and a sign, stop at the first non-digit, the type's limit
// when out of range, a minus negating in unsigned arithmetic); a number of
// the fitting range is returned; anything else gives 0.
std::uint32_t GetUInt(const Value& value);
std::uint64_t GetUInt64(const Value& value);
std::int32_t GetInt(const Value& value);
std::int64_t GetInt64(const Value& value);
// The member of that key; a null value when value is no object or lacks
// it (the number getters then give 0).
const Value& Member(const Value& value, const char16_t* key);
// The member's text when value is an object holding key as a string; else
// def (null: empty).
void GetString(std::u16string& out, const Value& value, const char16_t* key, const char16_t* def);

} // namespace JsonDocUtil
