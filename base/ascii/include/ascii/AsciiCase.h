#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Letter case of protocol text (header names and values, schemes, hosts,
// keys, cookie names, codes): the 26 ASCII letters only, whatever the
// user's locale. The C and C++ case functions (tolower, toupper,
// strcasecmp, towlower, cJSON's key lookup) follow LC_CTYPE, which every Qt
// program takes from the user: in a Turkish locale the lower case of 'I' is
// the dotless 'ı', so tolower('I') stays 'I' and "ID" no longer matches
// "id". The case_changes check (cmake/checks) refuses those functions in
// the tree. Text meant for a reader (names, messages) takes QString's own
// case rules instead.
//
// Threads: pure functions.
namespace ascii {

constexpr char Lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char Upper(char c) noexcept
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char16_t Lower(char16_t c) noexcept
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

inline std::string ToLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = Lower(c);
    }
    return out;
}

inline std::string ToUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        c = Upper(c);
    }
    return out;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

inline bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

// An order in which names that differ only in case are one name.
inline bool LessIgnoringCase(std::u16string_view a, std::u16string_view b) noexcept
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = Lower(a[i]);
        const char16_t y = Lower(b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return a.size() < b.size();
}

// Where what first stands in text at or after from, or npos.
inline std::size_t FindIgnoringCase(std::string_view text, std::string_view what,
                                    std::size_t from = 0) noexcept
{
    if (from > text.size() || what.size() > text.size() - from) {
        return std::string_view::npos;
    }
    for (std::size_t at = from; at + what.size() <= text.size(); ++at) {
        if (EqualsIgnoringCase(text.substr(at, what.size()), what)) {
            return at;
        }
    }
    return std::string_view::npos;
}

} // namespace ascii
