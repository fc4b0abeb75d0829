#pragma once

// JSON helpers of the runtime over jsoncpp: parse, look members up by name or
// by a backslash-separated path, read them with lenient number conversions,
// and set them from numbers or texts (optionally with non-ASCII characters
// written as \u escapes). Every function returns 1 on success and 0 on
// failure, and no exception leaves it.

#include <cstdint>
#include <json/value.h>
#include <string>

namespace avrt {

int ParseJsonA(const char* text, Json::Value& doc);
int ParseJsonW(const char16_t* text, Json::Value& doc);

int FindJsonMember(const Json::Value& doc, const char* name, Json::Value& out);

int JsonToText(const Json::Value& value, std::string& out);
int JsonToInt(const Json::Value& value, int& out);
int JsonToUInt(const Json::Value& value, unsigned& out);
int JsonToInt64(const Json::Value& value, std::int64_t& out);
int JsonToUInt64(const Json::Value& value, std::uint64_t& out);

int GetJsonText(const Json::Value& doc, const char* name, std::string& out);
int GetJsonWText(const Json::Value& doc, const char* name, std::u16string& out);
int GetJsonInt(const Json::Value& doc, const char* name, int& out);
int GetJsonUInt(const Json::Value& doc, const char* name, unsigned& out);
int GetJsonInt64(const Json::Value& doc, const char* name, std::int64_t& out);
int GetJsonUInt64(const Json::Value& doc, const char* name, std::uint64_t& out);

int SetJsonInt(Json::Value& doc, const char* name, int value, int asText);
int SetJsonText(Json::Value& doc, const char* name, const char* text, int escape);
int SetJsonWText(Json::Value& doc, const char* name, const char16_t* text, int escape);

int EscapeNonAscii(const char* text, std::string& out);

} // namespace avrt
