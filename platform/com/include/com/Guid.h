#pragma once

// 128-bit interface and class ids, parsed at compile time from their brace
// form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". A malformed text is a
// compile error wherever the id is a constant (COM_GUID, or a constexpr
// member such as an interface's kIid).

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace com {

struct GUID
{
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

constexpr bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return false;
        }
    }
    return true;
}

constexpr bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}

namespace detail {

// Throwing inside a constant evaluation is what turns a bad text into a
// compile error.
constexpr int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    throw std::invalid_argument("GUID: not a hexadecimal digit");
}

constexpr std::uint64_t HexField(const char* text, std::size_t at, std::size_t digits)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        value = (value << 4) | static_cast<std::uint64_t>(HexDigit(text[at + i]));
    }
    return value;
}

} // namespace detail

// Length without the terminating zero must be 38.
template <std::size_t N> constexpr GUID ParseGuid(const char (&text)[N])
{
    if (N != 39) {
        throw std::invalid_argument("GUID: the brace form has 38 characters");
    }
    if (text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' || text[19] != '-' ||
        text[24] != '-') {
        throw std::invalid_argument("GUID: braces or dashes misplaced");
    }
    GUID g;
    g.Data1 = static_cast<std::uint32_t>(detail::HexField(text, 1, 8));
    g.Data2 = static_cast<std::uint16_t>(detail::HexField(text, 10, 4));
    g.Data3 = static_cast<std::uint16_t>(detail::HexField(text, 15, 4));
    g.Data4[0] = static_cast<std::uint8_t>(detail::HexField(text, 20, 2));
    g.Data4[1] = static_cast<std::uint8_t>(detail::HexField(text, 22, 2));
    for (std::size_t i = 0; i < 6; ++i) {
        g.Data4[2 + i] = static_cast<std::uint8_t>(detail::HexField(text, 25 + 2 * i, 2));
    }
    return g;
}

// The brace form of an id, upper-case, for logs.
inline void FormatGuid(const GUID& g, char (&out)[39])
{
    static const char digits[] = "0123456789ABCDEF";
    std::size_t at = 0;
    auto put = [&](std::uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            out[at++] = digits[(value >> (4 * i)) & 0xF];
        }
    };
    out[at++] = '{';
    put(g.Data1, 8);
    out[at++] = '-';
    put(g.Data2, 4);
    out[at++] = '-';
    put(g.Data3, 4);
    out[at++] = '-';
    put(g.Data4[0], 2);
    put(g.Data4[1], 2);
    out[at++] = '-';
    for (int i = 2; i < 8; ++i) {
        put(g.Data4[i], 2);
    }
    out[at++] = '}';
    out[at] = '\0';
}

// The id of interface I: every interface declares a constexpr kIid.
template <class I> constexpr const GUID& IidOf()
{
    return I::kIid;
}

constexpr GUID GUID_NULL{};

} // namespace com

// A constant id from its brace form; a malformed text does not compile.
#define COM_GUID(text)                                                                                       \
    ([]() -> ::com::GUID {                                                                                   \
        constexpr ::com::GUID id_ = ::com::ParseGuid(text);                                                  \
        return id_;                                                                                          \
    }())
