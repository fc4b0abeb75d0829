#include "base/IniFile.h"

#include "base/TextConvert.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iconv.h>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace avrt {

namespace {

// One conversion with iconv; characters the target lacks become '?'.
std::string Convert(const std::string& text, const char* from, const char* to)
{
    if (text.empty()) {
        return text;
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return text;
    }
    std::string out;
    std::vector<char> buffer(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        char* put = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t done = iconv(cd, &in, &inLeft, &put, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        if (done == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // An unconvertible or broken sequence: one '?' for it, then on.
            out.push_back('?');
            ++in;
            --inLeft;
            while (inLeft > 0 && std::string(from) == "UTF-8" &&
                   (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
                ++in;
                --inLeft;
            }
        }
    }
    iconv_close(cd);
    return out;
}

std::string ToFile(const std::string& utf8)
{
    return Convert(utf8, "UTF-8", "GBK");
}

std::string FromFile(const std::string& gbk)
{
    return Convert(gbk, "GBK", "UTF-8");
}

struct Key
{
    std::string section;
    std::string name;
};

Key SplitKey(std::string key)
{
    for (char& c : key) {
        if (c == '\\') {
            c = '/';
        }
    }
    while (!key.empty() && key[0] == '/') {
        key.erase(0, 1);
    }
    const auto slash = key.find('/');
    if (slash == std::string::npos) {
        return Key{"General", key};
    }
    // Deeper levels are written with backslashes inside the section.
    std::string name = key.substr(slash + 1);
    for (char& c : name) {
        if (c == '/') {
            c = '\\';
        }
    }
    return Key{key.substr(0, slash), name};
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string();
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::string ReadAll(const std::string& path, bool& exists)
{
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The line index of "name=" inside [section], and the index after the
// section's last line (-1 when the section is absent).
struct Place
{
    int keyLine = -1;
    int sectionEnd = -1;
};

Place Find(const std::vector<std::string>& lines, const Key& key)
{
    Place place;
    bool inside = false;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const std::string line = Trim(lines[static_cast<std::size_t>(i)]);
        if (!line.empty() && line[0] == '[') {
            const auto close = line.find(']');
            inside = close != std::string::npos && FromFile(line.substr(1, close - 1)) == key.section;
            if (inside) {
                place.sectionEnd = i + 1;
            }
            continue;
        }
        if (!inside) {
            continue;
        }
        if (!line.empty() && line[0] != ';') {
            place.sectionEnd = i + 1;
        }
        const auto equals = line.find('=');
        if (equals != std::string::npos && FromFile(Trim(line.substr(0, equals))) == key.name) {
            place.keyLine = i;
        }
    }
    return place;
}

void AppendHex(std::string& out, unsigned value)
{
    char text[16] = {};
    std::snprintf(text, sizeof(text), "\\x%x", value);
    out += text;
}

bool IsHexDigit(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

std::string IniEscapeValue(const std::string& value)
{
    std::string text = value;
    if (!text.empty() && text[0] == '@') {
        text.insert(0, 1, '@');
    }
    const std::u16string wide = Utf8ToUtf16(text.data(), text.size());
    std::string out;
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t ch = wide[i];
        if (ch == u';' || ch == u',' || ch == u'=') {
            needsQuotes = true;
        }
        if (escapeNextIfDigit && IsHexDigit(ch)) {
            AppendHex(out, ch);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case u'\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case u'\a':
            out += "\\a";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\v':
            out += "\\v";
            break;
        case u'"':
        case u'\\':
            out += '\\';
            out += static_cast<char>(ch);
            break;
        default:
            if (ch <= 0x1F) {
                AppendHex(out, ch);
                escapeNextIfDigit = true;
            } else if (ch < 0x80) {
                out += static_cast<char>(ch);
            } else {
                // One unit at a time, as the writer of the base does; one GBK
                // cannot hold (nor a half of a pair beyond the first plane)
                // is escaped as the base escapes it, so it reads back exactly.
                const std::string bytes =
                    (ch >= 0xD800 && ch <= 0xDFFF) ? std::string("?") : ToFile(Utf16ToUtf8(&wide[i], 1));
                if (bytes == "?") {
                    AppendHex(out, ch);
                    escapeNextIfDigit = true;
                } else {
                    out += bytes;
                }
            }
        }
    }
    if (needsQuotes || (!out.empty() && (out.front() == ' ' || out.back() == ' '))) {
        out = "\"" + out + "\"";
    }
    return out;
}

std::string IniUnescapeValue(const std::string& text)
{
    // Decoded first: GBK's second bytes can look like '\\' or '"'.
    const std::u16string in = [&] {
        const std::string utf8 = FromFile(text);
        return Utf8ToUtf16(utf8.data(), utf8.size());
    }();
    std::u16string out;
    std::vector<std::u16string> parts;
    bool inQuotes = false;
    bool quotedPart = false;
    std::size_t i = 0;
    auto finishPart = [&] {
        std::u16string part = out;
        if (!quotedPart) {
            const auto first = part.find_first_not_of(u" \t");
            const auto last = part.find_last_not_of(u" \t");
            part = first == std::u16string::npos ? std::u16string() : part.substr(first, last - first + 1);
        }
        parts.push_back(part);
        out.clear();
        quotedPart = false;
    };
    while (i < in.size()) {
        const char16_t ch = in[i];
        if (ch == u'"') {
            inQuotes = !inQuotes;
            quotedPart = true;
            ++i;
            continue;
        }
        if (!inQuotes && ch == u';') {
            break; // a comment
        }
        if (!inQuotes && ch == u',') {
            finishPart();
            ++i;
            continue;
        }
        if (ch != u'\\' || i + 1 >= in.size()) {
            out.push_back(ch);
            ++i;
            continue;
        }
        const char16_t next = in[i + 1];
        i += 2;
        switch (next) {
        case u'a':
            out.push_back(u'\a');
            break;
        case u'b':
            out.push_back(u'\b');
            break;
        case u'f':
            out.push_back(u'\f');
            break;
        case u'n':
            out.push_back(u'\n');
            break;
        case u'r':
            out.push_back(u'\r');
            break;
        case u't':
            out.push_back(u'\t');
            break;
        case u'v':
            out.push_back(u'\v');
            break;
        case u'x': {
            char32_t value = 0;
            while (i < in.size() && IsHexDigit(in[i])) {
                const char16_t d = in[i++];
                value = value * 16 + static_cast<char32_t>(d <= u'9' ? d - u'0' : (d | 0x20) - u'a' + 10);
            }
            out.push_back(static_cast<char16_t>(value));
            break;
        }
        case u'0':
        case u'1':
        case u'2':
        case u'3':
        case u'4':
        case u'5':
        case u'6':
        case u'7': {
            char32_t value = static_cast<char32_t>(next - u'0');
            while (i < in.size() && in[i] >= u'0' && in[i] <= u'7') {
                value = value * 8 + static_cast<char32_t>(in[i++] - u'0');
            }
            out.push_back(static_cast<char16_t>(value));
            break;
        }
        default:
            out.push_back(next); // \" \\ \' \? and anything else stand for themselves
            break;
        }
    }
    finishPart();
    std::u16string joined;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        joined += (p == 0 ? u"" : u",") + parts[p];
    }
    std::string value = Utf16ToUtf8(joined.data(), joined.size());
    if (value.rfind("@@", 0) == 0) {
        value.erase(0, 1);
    }
    return value;
}

std::string ReadIni(const std::string& path, const std::string& key, const std::string& defaultValue)
{
    bool exists = false;
    const std::vector<std::string> lines = Lines(ReadAll(path, exists));
    const Key split = SplitKey(key);
    const Place place = Find(lines, split);
    if (place.keyLine < 0) {
        return defaultValue;
    }
    const std::string& line = lines[static_cast<std::size_t>(place.keyLine)];
    return IniUnescapeValue(Trim(line.substr(line.find('=') + 1)));
}

bool WriteIni(const std::string& path, const std::string& key, const std::string& value)
{
    bool exists = false;
    const std::string before = ReadAll(path, exists);
    std::vector<std::string> lines = Lines(before);
    const Key split = SplitKey(key);
    const Place place = Find(lines, split);
    const std::string line = ToFile(split.name) + "=" + IniEscapeValue(value);
    if (place.keyLine >= 0) {
        lines[static_cast<std::size_t>(place.keyLine)] = line;
    } else if (place.sectionEnd >= 0) {
        lines.insert(lines.begin() + place.sectionEnd, line);
    } else {
        if (!lines.empty() && !Trim(lines.back()).empty()) {
            lines.emplace_back();
        }
        lines.push_back("[" + ToFile(split.section) + "]");
        lines.push_back(line);
    }
    std::string text;
    for (const std::string& each : lines) {
        text += each + "\n";
    }
    // Replaced in one step: a reader sees the old file or the new one.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace avrt
