#pragma once

#include "common/QZExport.h"

#include <QString>

// Facts about this machine as the back-end is told them: the distribution
// and its version from os-release (the kernel release from uname when the
// file has no version), the bit width, and maker and model from the DMI
// tables. The file locations can be pointed elsewhere for tests.
class QZ_API MachineFacts
{
public:
    struct Sources
    {
        QString osReleasePath = QStringLiteral("/etc/os-release");
        QString dmiDir = QStringLiteral("/sys/class/dmi/id");
        // Empty: ask uname.
        QString kernelRelease;
    };

    MachineFacts();
    explicit MachineFacts(Sources sources);

    // The OS family that requests name in their "os" fields.
    static QString OsFamily() { return QStringLiteral("linux"); }

    // Major and minor of the distribution's version; false (both untouched)
    // when neither os-release nor uname tells one.
    bool OsVersion(long& major, long& minor) const;
    // The distribution and its version, e.g. "debian12"; "linux" plus the
    // version when os-release names no distribution.
    QString OsName() const;
    // "-64" or "-32".
    static QString BitSuffix();
    // "maker model" as the DMI tables give them; empty when unreadable.
    QString MakerAndModel() const;

    // Every byte of the UTF-8 text except letters, digits and "-._~" as
    // "%XX" (upper-case hexadecimal).
    static QString PercentEncode(const QString& text);

private:
    QString OsReleaseValue(const QString& key) const;
    QString ReadDmi(const QString& name) const;

    Sources m_sources;
};
