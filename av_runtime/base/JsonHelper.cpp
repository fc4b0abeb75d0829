#include "base/JsonHelper.h"

#include "base/TextConvert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <json/reader.h>
#include <memory>

namespace avrt {

namespace {

template <class Getter> int Guarded(Getter&& getter)
{
    try {
        return getter();
    } catch (...) {
        return 0;
    }
}

} // namespace

int ParseJsonA(const char* text, Json::Value& doc)
{
    if (text == nullptr) {
        return 0;
    }
    return Guarded([&] {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = true;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        const std::size_t length = std::strlen(text);
        return reader->parse(text, text + length, &doc, &errors) ? 1 : 0;
    });
}

int ParseJsonW(const char16_t* text, Json::Value& doc)
{
    if (text == nullptr) {
        return 0;
    }
    return ParseJsonA(CTextConvert(text).GetUtf8(), doc);
}

int FindJsonMember(const Json::Value& doc, const char* name, Json::Value& out)
{
    if (name == nullptr) {
        return 0;
    }
    return Guarded([&]() -> int {
        if (!doc.isObject()) {
            return 0;
        }
        const char* slash = std::strchr(name, '\\');
        if (slash != nullptr) {
            const std::string first(name, slash);
            if (!doc.isMember(first)) {
                return 0;
            }
            return FindJsonMember(doc[first], slash + 1, out);
        }
        if (!doc.isMember(name)) {
            return 0;
        }
        out = doc[name];
        return 1;
    });
}

int JsonToText(const Json::Value& value, std::string& out)
{
    return Guarded([&]() -> int {
        if (value.isString()) {
            out = value.asString();
            return 1;
        }
        if (value.isNull()) {
            out.clear();
            return 1;
        }
        return 0;
    });
}

namespace {

// A value that fits gives itself; anything that reads as text (a string, or
// null as "") gives what the C library's decimal conversion makes of it.
template <class T, class Fits, class Get, class Parse>
int JsonToNumber(const Json::Value& value, T& out, Fits fits, Get get, Parse parse)
{
    return Guarded([&]() -> int {
        if ((value.*fits)()) {
            out = static_cast<T>((value.*get)());
            return 1;
        }
        std::string text;
        if (JsonToText(value, text) == 0) {
            return 0;
        }
        out = static_cast<T>(parse(text));
        return 1;
    });
}

} // namespace

int JsonToInt(const Json::Value& value, int& out)
{
    return JsonToNumber(value, out, &Json::Value::isInt, &Json::Value::asInt,
                        [](const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); });
}

int JsonToUInt(const Json::Value& value, unsigned& out)
{
    return JsonToNumber(value, out, &Json::Value::isUInt, &Json::Value::asUInt,
                        [](const std::string& text) { return std::strtoul(text.c_str(), nullptr, 10); });
}

int JsonToInt64(const Json::Value& value, std::int64_t& out)
{
    return JsonToNumber(value, out, &Json::Value::isInt64, &Json::Value::asInt64,
                        [](const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); });
}

int JsonToUInt64(const Json::Value& value, std::uint64_t& out)
{
    return JsonToNumber(value, out, &Json::Value::isUInt64, &Json::Value::asUInt64,
                        [](const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); });
}

namespace {

template <class Out, class Convert>
int GetMember(const Json::Value& doc, const char* name, Out& out, Convert convert)
{
    if (name == nullptr) {
        return 0;
    }
    return Guarded([&]() -> int {
        if (!doc.isObject()) {
            return 0;
        }
        Json::Value member;
        if (FindJsonMember(doc, name, member) == 0) {
            return 0;
        }
        return convert(member, out);
    });
}

} // namespace

int GetJsonText(const Json::Value& doc, const char* name, std::string& out)
{
    return GetMember(doc, name, out, JsonToText);
}

int GetJsonWText(const Json::Value& doc, const char* name, std::u16string& out)
{
    return GetMember(doc, name, out, [](const Json::Value& value, std::u16string& wide) {
        std::string text;
        if (JsonToText(value, text) == 0) {
            return 0;
        }
        wide = CTextConvert(text.c_str()).GetWide();
        return 1;
    });
}

int GetJsonInt(const Json::Value& doc, const char* name, int& out)
{
    return GetMember(doc, name, out, JsonToInt);
}

int GetJsonUInt(const Json::Value& doc, const char* name, unsigned& out)
{
    return GetMember(doc, name, out, JsonToUInt);
}

int GetJsonInt64(const Json::Value& doc, const char* name, std::int64_t& out)
{
    return GetMember(doc, name, out, JsonToInt64);
}

int GetJsonUInt64(const Json::Value& doc, const char* name, std::uint64_t& out)
{
    return GetMember(doc, name, out, JsonToUInt64);
}

int SetJsonInt(Json::Value& doc, const char* name, int value, int asText)
{
    if (name == nullptr) {
        return 0;
    }
    if (asText != 0) {
        char text[32] = {};
        std::snprintf(text, 31, "%d", value);
        return SetJsonText(doc, name, text, 0);
    }
    return Guarded([&] {
        doc[name] = value;
        return 1;
    });
}

int SetJsonText(Json::Value& doc, const char* name, const char* text, int escape)
{
    if (name == nullptr) {
        return 0;
    }
    return Guarded([&]() -> int {
        std::string stored = text != nullptr ? text : "";
        if (escape != 0) {
            std::string escaped;
            if (EscapeNonAscii(text, escaped) == 0) {
                return 0;
            }
            stored = escaped;
        }
        doc[name] = stored;
        return 1;
    });
}

int SetJsonWText(Json::Value& doc, const char* name, const char16_t* text, int escape)
{
    return SetJsonText(doc, name, CTextConvert(text).GetUtf8(), escape);
}

int EscapeNonAscii(const char* text, std::string& out)
{
    if (text == nullptr) {
        return 0;
    }
    out.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const std::size_t length = std::strlen(text);
    std::size_t i = 0;
    while (i < length) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        std::size_t count = 0;
        std::uint32_t cp = 0;
        if (lead <= 0xDF) {
            count = 2;
            cp = lead & 0x1F;
        } else if (lead <= 0xEF) {
            count = 3;
            cp = lead & 0x0F;
        } else if (lead <= 0xF7) {
            count = 4;
            cp = lead & 0x07;
        } else {
            return 0;
        }
        if (i + count > length) {
            return 0;
        }
        for (std::size_t k = 1; k < count; ++k) {
            cp = (cp << 6) | (bytes[i + k] & 0x3F);
        }
        if (cp == 0) {
            out.push_back(static_cast<char>(lead));
        } else {
            char escaped[16] = {};
            std::snprintf(escaped, sizeof(escaped), "\\u%04X", cp);
            out += escaped;
        }
        i += count;
    }
    return 1;
}

} // namespace avrt
