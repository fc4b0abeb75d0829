/*
 * Reads and writes typed values in one ini file, with the section and key joined as "section/key"
 * for the Tools functions that do the file work. Reads go through ReadRaw, which tells a missing
 * key from an empty value, and numbers are then parsed by LeadingNumber. Writes turn the value
 * into text and end in WriteRaw. The static getters at the end each keep one shared object for a
 * well-known file.
 */
#include "IniHelper.h"

#include "common/AppPaths.h"
#include "log/LogManager.h"
#include "utils/Tools.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <type_traits>

namespace qzreport {

namespace {

QString Key(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}

// Decimal digits (after an optional sign) up to the first other character.
template <typename T> T LeadingNumber(const QString& text, bool allowSign, bool* any)
{
    // Parsing stops at the first other character without an error: " -12ms" gives -12, and "abc"
    // gives 0.
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (allowSign && i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    T value = 0;
    *any = false;
    // isDigit() also accepts digits of other scripts, for which subtracting '0' would give
    // nonsense; the limit of 128 keeps to ASCII.
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
        value = T(value * 10 + (t[i].unicode() - '0'));
        *any = true;
    }
    return negative ? T(0 - value) : value;
}

} // namespace

// Makes the folder but not the file. A failure is only logged, and the object can still be used.
IniHelper::IniHelper(const QString& path) : m_path(path)
{
    const QString folder = QFileInfo(path).path();
    if (!folder.isEmpty() && !QDir().mkpath(folder)) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("IniHelper::IniHelper MakeSureDirPathExist fail: %1, GetLastError() = %2")
                   .arg(path)
                   .arg(errno));
    }
}

bool IniHelper::ReadRaw(const QString& section, const QString& key, QString* out) const
{
    if (!QFileInfo::exists(m_path)) {
        return false;
    }
    // Asked first because ReadIni with an empty default would give the same text for a missing key
    // and an empty one.
    if (!Tools::ReadIniKeys(m_path, section).contains(key)) {
        return false;
    }
    Tools::ReadIni(m_path, Key(section, key), QString(), *out);
    return true;
}

bool IniHelper::WriteRaw(const QString& section, const QString& key, const QString& value)
{
    // The Tools calls return 0 for success, hence the comparison.
    return Tools::WriteIni(m_path, Key(section, key), value) == 0;
}

bool IniHelper::WriteInt(const QString& section, const QString& key, int32_t value)
{
    return WriteRaw(section, key, QString::number(value));
}

int32_t IniHelper::ReadInt(const QString& section, const QString& key, int32_t defaultValue) const
{
    QString text;
    if (!ReadRaw(section, key, &text)) {
        return defaultValue;
    }
    bool any = false;
    // The default serves only a missing file or key. A key that is present but empty or not a
    // number reads as 0, unlike in Read64, where an empty value gives the default.
    return LeadingNumber<int32_t>(text, true, &any);
}

bool IniHelper::WriteInt64(const QString& section, const QString& key, int64_t value)
{
    return WriteRaw(section, key, QString::number(value));
}

template <typename T> T IniHelper::Read64(const QString& section, const QString& key, T defaultValue) const
{
    QString text;
    if (!ReadRaw(section, key, &text) || text.isEmpty()) {
        return defaultValue;
    }
    bool any = false;
    // A sign is accepted only for signed types: "-5" reads as -5 through ReadInt64 but as 0
    // through ReadUInt64, where parsing stops at the '-'.
    return LeadingNumber<T>(text.left(63), std::is_signed<T>::value, &any);
}

int64_t IniHelper::ReadInt64(const QString& section, const QString& key, int64_t defaultValue) const
{
    return Read64<int64_t>(section, key, defaultValue);
}

bool IniHelper::WriteUInt64(const QString& section, const QString& key, uint64_t value)
{
    return WriteRaw(section, key, QString::number(value));
}

uint64_t IniHelper::ReadUInt64(const QString& section, const QString& key, uint64_t defaultValue) const
{
    return Read64<uint64_t>(section, key, defaultValue);
}

bool IniHelper::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteInt(section, key, value ? 1 : 0);
}

bool IniHelper::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    // Any number other than 0 is true, so "2" is true. The word "true" has no leading digits and
    // reads as false.
    return ReadInt(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniHelper::WriteString(const QString& section, const QString& key, const QString& value)
{
    return WriteRaw(section, key, value);
}

QString IniHelper::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    QString text;
    if (!ReadRaw(section, key, &text)) {
        // The limit of 259 characters applies to the default as well as to a stored value.
        return defaultValue.left(259);
    }
    return text.left(259);
}

bool IniHelper::DeleteSection(const QString& section)
{
    if (!QFileInfo::exists(m_path)) {
        return false;
    }
    bool ok = true;
    for (const QString& key : Tools::ReadIniKeys(m_path, section)) {
        // Keys are removed one by one, and the removal stands before "&& ok" so that one failure
        // does not keep the others. A section without keys gives true.
        ok = Tools::RemoveIni(m_path, Key(section, key)) == 0 && ok;
    }
    return ok;
}

bool IniHelper::DeleteKey(const QString& section, const QString& key)
{
    if (!QFileInfo::exists(m_path)) {
        return false;
    }
    return Tools::RemoveIni(m_path, Key(section, key)) == 0;
}

IniHelper& IniHelper::GetTestModeIni()
{
    // Built at the first call, so the path is looked up once and stays fixed for the life of the
    // process. The getters below work the same way.
    static IniHelper ini(AppPaths::TestModeIniPath());
    return ini;
}

IniHelper& IniHelper::GetConfigIni()
{
    static IniHelper ini(AppPaths::UserIniPath());
    return ini;
}

IniHelper& IniHelper::GetConfigDirConfigIni()
{
    static IniHelper ini(AppPaths::SettingsIniPath());
    return ini;
}

IniHelper& IniHelper::GetCommonConfigIni()
{
    static IniHelper ini(AppPaths::CommonIniPath());
    return ini;
}

IniHelper& IniHelper::GetB2sIni()
{
    static IniHelper ini(AppPaths::B2SIniPath());
    return ini;
}

} // namespace qzreport
