/*
 * Converts text between UTF-8 and UTF-16 and creates folders from UTF-16 paths. Both converters
 * work through one code point at a time, put U+FFFD in place of what is malformed and go on, so
 * bad input never stops a conversion. CTextConvert converts once, in its constructor, and then
 * hands out pointers into its own two strings, which are valid no longer than the object.
 * EnsureFolder gets its UTF-8 path through CTextConvert and leaves the climb through missing
 * parents to EnsureFolderUtf8.
 */
#include "base/TextConvert.h"

#include <cerrno>
#include <sys/stat.h>

namespace avrt {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects a code point that is no surrogate and not above U+10FFFF; Utf8ToUtf16 checks both first.
// Above 16 bits, the value less 0x10000 is split into two 10-bit halves: U+1F600 leaves 0xF600,
// which gives 0xD83D and 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// The lead byte carries the top bits, each later byte six more: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool IsFolder(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0;
}

// Climbs by recursion to the nearest existing parent, then makes the folders on the way back down.
// The result is 0 as soon as a component exists but is no folder.
int EnsureFolderUtf8(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path.empty()) {
        return 0;
    }
    if (Exists(path)) {
        return IsFolder(path) ? 1 : 0;
    }
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return 0; // a relative path of one component has no parent to stand on
    }
    const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
    if (EnsureFolderUtf8(parent) == 0) {
        return 0;
    }
    if (::mkdir(path.c_str(), 0777) == 0) {
        return 1;
    }
    // Made by someone else since the test above: it exists, which is all
    // that was asked.
    return errno == EEXIST && IsFolder(path) ? 1 : 0;
}

} // namespace

std::u16string Utf8ToUtf16(const char* text, std::size_t length)
{
    std::u16string out;
    if (text == nullptr) {
        return out;
    }
    // No byte yields more than one UTF-16 unit (four bytes give at most two), so the string never
    // grows past this.
    out.reserve(length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < length) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        std::size_t extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // C0 and C1 could only start overlong forms, and F5 and above only values past U+10FFFF,
        // so they fall to the last branch together with stray continuation bytes.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
            min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
            min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
            min = 0x10000;
        } else {
            AppendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        // Counts the bytes used, lead included. After a break it stands at the offending byte,
        // which is then read again as a new lead: E2 82 41 gives U+FFFD and then "A".
        std::size_t taken = 1;
        bool ok = true;
        for (; taken <= extra; ++taken) {
            if (i + taken >= length || (bytes[i + taken] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (bytes[i + taken] & 0x3F);
        }
        // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800, and becomes a
        // single U+FFFD for all three bytes.
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            AppendUtf16(out, kReplacement);
            i += taken;
            continue;
        }
        AppendUtf16(out, cp);
        i += taken;
    }
    return out;
}

std::string Utf16ToUtf8(const char16_t* text, std::size_t length)
{
    std::string out;
    if (text == nullptr) {
        return out;
    }
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra step of i skips the
            // low half; a half without its partner gets U+FFFD below.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// The given side is kept as it is, malformed bytes included; U+FFFD appears only in the converted
// side.
CTextConvert::CTextConvert(const char* utf8) : m_utf8(utf8 != nullptr ? utf8 : "")
{
    m_wide = Utf8ToUtf16(m_utf8.data(), m_utf8.size());
}

CTextConvert::CTextConvert(const char16_t* wide) : m_wide(wide != nullptr ? wide : u"")
{
    m_utf8 = Utf16ToUtf8(m_wide.data(), m_wide.size());
}

int EnsureFolder(const char16_t* path, bool pathIsFile)
{
    if (path == nullptr || path[0] == u'\0') {
        return 0;
    }
    // The temporary dies at the end of this statement, so its text has to be copied into a string.
    std::string work = CTextConvert(path).GetUtf8();
    if (pathIsFile) {
        const auto slash = work.find_last_of('/');
        if (slash == std::string::npos) {
            return 0;
        }
        work = slash == 0 ? std::string("/") : work.substr(0, slash);
    }
    return EnsureFolderUtf8(work);
}

} // namespace avrt
