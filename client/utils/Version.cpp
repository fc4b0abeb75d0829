/*
 * Turns four-part version numbers into and out of text and a packed 64-bit form, and orders them.
 * Parsing goes through StringToVersion, which the text constructor shares and which takes its
 * numbers one at a time from ScanNumber. Parts are held as unsigned 32-bit values, so comparison
 * is unsigned, while GetString prints them as signed.
 */
#include "utils/Version.h"

#include <QByteArray>
#include <algorithm>
#include <cctype>
#include <string>

CVersion::CVersion(quint32 major, quint32 minor, quint32 build, quint32 revision)
    : m_major(major), m_minor(minor), m_build(build), m_revision(revision)
{
}

CVersion::CVersion(quint64 packed)
    : m_major(quint32((packed >> 48) & 0xFFFF)), m_minor(quint32((packed >> 32) & 0xFFFF)),
      m_build(quint32((packed >> 16) & 0xFFFF)), m_revision(quint32(packed & 0xFFFF))
{
}

CVersion::CVersion(const QString& text, bool& ok)
{
    // A failed parse leaves *this alone, so the members keep the zeros of their default
    // initialisers.
    ok = StringToVersion(text, *this);
}

// The high halves are widened before the shift, since a quint16 would be promoted to a signed int.
// High 1 and low 2 give 65538.
CVersion::CVersion(quint32 major, quint32 minor, quint16 buildHigh, quint16 buildLow, quint16 revisionHigh,
                   quint16 revisionLow)
    : m_major(major), m_minor(minor), m_build(quint32(buildHigh) << 16 | buildLow),
      m_revision(quint32(revisionHigh) << 16 | revisionLow)
{
}

CVersion::CVersion(quint32 major, quint32 minor, quint32 build, quint16 revisionHigh, quint16 revisionLow)
    : m_major(major), m_minor(minor), m_build(build), m_revision(quint32(revisionHigh) << 16 | revisionLow)
{
}

namespace {

// One "%d" as a scanner reads it: blanks, an optional sign, digits. The
// value wraps to 32 bits like the scanner's int stored as unsigned.
bool ScanNumber(const QByteArray& text, int& pos, quint32& value)
{
    // isspace needs a non-negative value, and bytes of non-ASCII UTF-8 text can be negative as
    // plain char.
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const int start = pos;
    quint32 number = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        number = number * 10u + quint32(text[pos] - '0');
        ++pos;
    }
    // Without a digit value stays untouched, though pos may already have passed blanks and a sign.
    if (pos == start) {
        return false;
    }
    // "-1" becomes 4294967295.
    value = negative ? quint32(0u - number) : number;
    return true;
}

} // namespace

bool CVersion::StringToVersion(const QString& text, CVersion& target)
{
    const QByteArray bytes = text.toUtf8();
    quint32 parts[4] = {0, 0, 0, 0};
    int count = 0;
    int pos = 0;
    while (count < 4 && ScanNumber(bytes, pos, parts[count])) {
        ++count;
        if (count == 4 || pos >= bytes.size() || bytes[pos] != '.') {
            break;
        }
        ++pos;
    }
    if (count < 3) {
        return false;
    }
    target = CVersion(parts[0], parts[1], parts[2], parts[3]);
    return true;
}

int CVersion::Compare(const CVersion& other) const
{
    const quint32 mine[4] = {m_major, m_minor, m_build, m_revision};
    const quint32 theirs[4] = {other.m_major, other.m_minor, other.m_build, other.m_revision};
    for (int i = 0; i < 4; ++i) {
        if (mine[i] != theirs[i]) {
            return mine[i] > theirs[i] ? 1 : -1;
        }
    }
    return 0;
}

bool CVersion::GetString(wchar_t* buffer, std::size_t capacity, const QString& format) const
{
    if (buffer == nullptr || capacity == 0) {
        return false;
    }
    // Emptied up front, so that each later refusal leaves an empty string.
    buffer[0] = L'\0';
    const QString pattern = format.isEmpty() ? QStringLiteral("%d.%d.%d.%d") : format;
    const quint32 parts[4] = {m_major, m_minor, m_build, m_revision};
    // Formatted here rather than by the C library, so that a format from
    // elsewhere can never name a conversion that reads the wrong argument.
    QString text;
    int used = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != QLatin1Char('%')) {
            text += pattern[i];
            continue;
        }
        ++i;
        if (i < pattern.size() && pattern[i] == QLatin1Char('%')) {
            text += QLatin1Char('%');
            continue;
        }
        bool left = false;
        QChar fill = QLatin1Char(' ');
        for (; i < pattern.size() && (pattern[i] == QLatin1Char('-') || pattern[i] == QLatin1Char('0'));
             ++i) {
            if (pattern[i] == QLatin1Char('-')) {
                left = true;
            } else {
                fill = QLatin1Char('0');
            }
        }
        int width = 0;
        // Takes at most four digits; a fifth is left for the check below, which refuses it because
        // it is not 'd'.
        for (; i < pattern.size() && pattern[i].isDigit() && width < 1000; ++i) {
            width = width * 10 + pattern[i].digitValue();
        }
        if (i >= pattern.size() || pattern[i] != QLatin1Char('d') || used == 4) {
            return false;
        }
        // The signed cast prints a wrapped part as it was read: 4294967295 comes out as -1.
        const QString number = QString::number(qint32(parts[used++]));
        if (left) {
            text += number.leftJustified(width, QLatin1Char(' '));
        } else if (fill == QLatin1Char('0') && number.startsWith(QLatin1Char('-'))) {
            // Zeros go between sign and digits: -5 under "%04d" gives "-005".
            text += QLatin1Char('-') + number.mid(1).rightJustified(width - 1, fill);
        } else {
            text += number.rightJustified(width, fill);
        }
    }
    if (used != 4) {
        return false;
    }
    const std::wstring wide = text.toStdWString();
    if (wide.size() + 1 > capacity) {
        return false;
    }
    std::copy(wide.begin(), wide.end(), buffer);
    buffer[wide.size()] = L'\0';
    return true;
}

bool CVersion::GetVersion(quint64& packed) const
{
    // Masking keeps a large part from spilling into its neighbour, at the cost of its upper bits:
    // 65537 is packed as 1.
    packed = quint64(m_major & 0xFFFF) << 48 | quint64(m_minor & 0xFFFF) << 32 |
             quint64(m_build & 0xFFFF) << 16 | quint64(m_revision & 0xFFFF);
    return true;
}
