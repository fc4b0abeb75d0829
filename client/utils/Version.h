#pragma once

#include <QString>
#include <QtGlobal>
#include <cstddef>

// A four-part dotted version number (major.minor.build.revision), as the
// update check compares installed and offered builds. Each part is an
// unsigned 32-bit number; the packed form keeps 16 bits of each, major in
// the top bits.
//
// Threads: a plain value; no thread affinity.
class CVersion
{
public:
    CVersion() = default;
    CVersion(quint32 major, quint32 minor, quint32 build, quint32 revision);
    explicit CVersion(quint64 packed);
    // On a text that does not parse the value is 0.0.0.0 and ok is false.
    CVersion(const QString& text, bool& ok);
    // build = buildHigh * 65536 + buildLow, revision likewise.
    CVersion(quint32 major, quint32 minor, quint16 buildHigh, quint16 buildLow, quint16 revisionHigh,
             quint16 revisionLow);
    CVersion(quint32 major, quint32 minor, quint32 build, quint16 revisionHigh, quint16 revisionLow);
    CVersion(const CVersion& other) = default;
    CVersion& operator=(const CVersion& other) = default;
    virtual ~CVersion() = default;

    // Three or four decimal numbers separated by dots ("%d.%d.%d.%d" as a
    // scanner reads it: blanks before a number are skipped, the scan stops at
    // the first character that does not fit). A missing fourth number is 0;
    // a negative number wraps around. False with target unchanged otherwise.
    static bool StringToVersion(const QString& text, CVersion& target);

    // 1 when this version is greater, -1 when smaller, 0 when equal.
    int Compare(const CVersion& other) const;

    // Writes the version into buffer (capacity in characters, terminator
    // included). An empty format gives "%d.%d.%d.%d"; any other format must
    // hold exactly four "%d" conversions (flags '-' and '0' and a width
    // allowed, "%%" for a percent sign). False, and nothing but an empty
    // text written, when the format is refused or the text does not fit.
    bool GetString(wchar_t* buffer, std::size_t capacity, const QString& format) const;

    bool GetVersion(quint64& packed) const;

    quint32 Major() const { return m_major; }
    quint32 Minor() const { return m_minor; }
    quint32 Build() const { return m_build; }
    quint32 Revision() const { return m_revision; }

private:
    quint32 m_major = 0;
    quint32 m_minor = 0;
    quint32 m_build = 0;
    quint32 m_revision = 0;
};
