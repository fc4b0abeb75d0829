#pragma once

#include <string>

namespace qzreport {

// One text kept in UTF-16 with its UTF-8 form converted once on demand.
class CTextConvert
{
public:
    // A null pointer counts as empty.
    explicit CTextConvert(const char16_t* wide);
    explicit CTextConvert(const std::u16string& wide);
    // Keeps the bytes as the UTF-8 form; invalid sequences become U+FFFD in
    // the wide form.
    explicit CTextConvert(const char* utf8);

    const std::string& ToUtf8();
    int GetUtf8Length();
    const std::u16string& Wide() const { return m_wide; }

private:
    std::u16string m_wide;
    std::string m_utf8;
};

} // namespace qzreport
