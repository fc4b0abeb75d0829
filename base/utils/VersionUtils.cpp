/*
 * Parses four-part dotted version text and compares versions by packing the parts into one 64-bit
 * number, so equality and ordering are single integer comparisons.
 */
#include "utils/VersionUtils.h"

#include <QStringList>

VersionUtils::VersionUtils(quint16 major, quint16 minor, quint16 build, quint16 revision)
    : m_parts{major, minor, build, revision}
{
}

bool VersionUtils::StringToVersion(const QString& text, VersionUtils& out)
{
    const QStringList parts = text.trimmed().split('.');
    if (parts.size() != 4) {
        return false;
    }
    quint16 values[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const QString& part = parts.at(i);
        // toUInt alone would also take a plus sign or surrounding spaces, as in "1.+2.3.4"; an
        // empty part, as in "1.2.3.", fails here too.
        bool ok = part.size() > 0;
        for (const QChar c : part) {
            ok = ok && c >= '0' && c <= '9';
        }
        const uint value = ok ? part.toUInt(&ok) : 0;
        if (!ok || value > 0xFFFF) {
            return false;
        }
        values[i] = static_cast<quint16>(value);
    }
    // Copied only once all four parts have passed, so a failed parse leaves out unchanged.
    for (int i = 0; i < 4; ++i) {
        out.m_parts[i] = values[i];
    }
    return true;
}

bool VersionUtils::GetVersion(quint64& out) const
{
    out = (quint64(m_parts[0]) << 48) | (quint64(m_parts[1]) << 32) | (quint64(m_parts[2]) << 16) |
          quint64(m_parts[3]);
    return true;
}

QString VersionUtils::ToString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(m_parts[0]).arg(m_parts[1]).arg(m_parts[2]).arg(m_parts[3]);
}

bool VersionUtils::operator==(const VersionUtils& other) const
{
    quint64 a = 0;
    quint64 b = 0;
    GetVersion(a);
    other.GetVersion(b);
    return a == b;
}

bool VersionUtils::operator<(const VersionUtils& other) const
{
    quint64 a = 0;
    quint64 b = 0;
    GetVersion(a);
    other.GetVersion(b);
    return a < b;
}
