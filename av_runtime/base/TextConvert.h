#pragma once

// One text held in both forms: UTF-16 for interfaces and logs, UTF-8 for the
// media engine, JSON and file names. Invalid sequences become U+FFFD; a
// zero character ends the converted form.

#include <cstddef>
#include <string>

namespace avrt {

std::u16string Utf8ToUtf16(const char* text, std::size_t length);
std::string Utf16ToUtf8(const char16_t* text, std::size_t length);

class CTextConvert
{
public:
    // A null pointer counts as the empty text.
    explicit CTextConvert(const char* utf8);
    explicit CTextConvert(const char16_t* wide);

    const char16_t* GetWide() const { return m_wide.c_str(); }
    const char* GetUtf8() const { return m_utf8.c_str(); }

private:
    std::u16string m_wide;
    std::string m_utf8;
};

// Creates the folder with every missing parent; with pathIsFile the last
// component is a file name and only its folder is made. Non-zero when the
// folder exists afterwards (also when another thread or process made it in
// between). Separators are '/'.
int EnsureFolder(const char16_t* path, bool pathIsFile);

} // namespace avrt
