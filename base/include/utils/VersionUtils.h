#pragma once

#include "common/QZExport.h"

#include <QString>
#include <QtGlobal>

// A four-part version "a.b.c.d", each part 0 to 65535.
class QZ_API VersionUtils
{
public:
    VersionUtils() = default;
    VersionUtils(quint16 major, quint16 minor, quint16 build, quint16 revision);

    // Four dotted decimal parts; false, out unchanged, for anything else.
    static bool StringToVersion(const QString& text, VersionUtils& out);
    // The parts packed 16 bits each, the first in the highest bits.
    bool GetVersion(quint64& out) const;
    QString ToString() const;

    bool operator==(const VersionUtils& other) const;
    bool operator!=(const VersionUtils& other) const { return !(*this == other); }
    bool operator<(const VersionUtils& other) const;

private:
    quint16 m_parts[4] = {0, 0, 0, 0};
};
