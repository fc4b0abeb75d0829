/*
 * Holds one text as UTF-16, cut at the first NUL, and fills in the UTF-8 form the first time it is
 * asked for.
 */
#include "TextConvert.h"

#include <QString>

namespace qzreport {

namespace {

// Up to the first NUL, like a converted C text.
std::u16string UpToNul(std::u16string text)
{
    const size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) {
        text.resize(nul);
    }
    return text;
}

} // namespace

CTextConvert::CTextConvert(const char16_t* wide) : m_wide(wide != nullptr ? wide : u"") {}

CTextConvert::CTextConvert(const std::u16string& wide) : m_wide(UpToNul(wide)) {}

CTextConvert::CTextConvert(const char* utf8) : m_utf8(utf8 != nullptr ? utf8 : "")
{
    m_wide = UpToNul(QString::fromUtf8(m_utf8.data(), int(m_utf8.size())).toStdU16String());
}

const std::string& CTextConvert::ToUtf8()
{
    // An empty m_utf8 marks "not converted yet"; an empty wide text needs no conversion.
    if (m_utf8.empty() && !m_wide.empty()) {
        m_utf8 = QString::fromStdU16String(m_wide).toUtf8().toStdString();
    }
    return m_utf8;
}

int CTextConvert::GetUtf8Length()
{
    // Counts bytes, not characters: "é" gives 2.
    return int(ToUtf8().size());
}

} // namespace qzreport
