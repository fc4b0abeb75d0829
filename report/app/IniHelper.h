#pragma once

#include <QString>
#include <cstdint>

namespace qzreport {

// Typed values in one ini file. Reads never create the file (a missing file
// gives the default); writes create it.
//
// Threads: any; through the settings layer (utils/Tools.h), which every
// QSettings of the program goes through.
class IniHelper
{
public:
    explicit IniHelper(const QString& path);

    bool WriteInt(const QString& section, const QString& key, int32_t value);
    int32_t ReadInt(const QString& section, const QString& key, int32_t defaultValue) const;
    bool WriteInt64(const QString& section, const QString& key, int64_t value);
    int64_t ReadInt64(const QString& section, const QString& key, int64_t defaultValue) const;
    bool WriteUInt64(const QString& section, const QString& key, uint64_t value);
    uint64_t ReadUInt64(const QString& section, const QString& key, uint64_t defaultValue) const;
    bool WriteBool(const QString& section, const QString& key, bool value);
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    bool WriteString(const QString& section, const QString& key, const QString& value);
    // Cut at 259 characters.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // The section's own keys (not those of its subsections).
    bool DeleteSection(const QString& section);
    bool DeleteKey(const QString& section, const QString& key);

    const QString& Path() const { return m_path; }

    static IniHelper& GetTestModeIni();
    static IniHelper& GetConfigIni();
    static IniHelper& GetConfigDirConfigIni();
    static IniHelper& GetCommonConfigIni();
    static IniHelper& GetB2sIni();

private:
    // The key's text; false when the file or the key is missing.
    bool ReadRaw(const QString& section, const QString& key, QString* out) const;
    bool WriteRaw(const QString& section, const QString& key, const QString& value);
    // A 64-bit key's leading decimal number; the default for an empty text.
    template <typename T> T Read64(const QString& section, const QString& key, T defaultValue) const;

    QString m_path;
};

} // namespace qzreport
