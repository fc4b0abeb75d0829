#pragma once

#include "packages/JsonDocUtil.h"

#include <QString>
#include <memory>
#include <string>

class IDecoration;
class CDecoration;

// Reads a package's "data.json" into one record (with one part per suit
// element). Two forms: the current one ("single" or "suit") and the older
// one ("group").
class CDecorationParser
{
public:
    explicit CDecorationParser(QString archivePath);
    // out must be empty; it keeps the record also on failure, to be used
    // only after success.
    bool Parse(const JsonDocUtil::Value& root, const QString& packageFolder,
               std::shared_ptr<IDecoration>& out);

private:
    bool ParseCurrent(const JsonDocUtil::Value& root, CDecoration& record);
    bool ParseItem(const JsonDocUtil::Value& item, CDecoration& record);
    bool ParseSuit(const JsonDocUtil::Value& suit, CDecoration& record);
    bool ParseOlder(const JsonDocUtil::Value& root, CDecoration& record);
    bool ParseOlderItem(const JsonDocUtil::Value& item, std::int32_t frameRate, CDecoration& record);
    // The folder + name, or false when name is absolute or climbs out.
    bool InFolder(const std::u16string& name, std::u16string* path) const;
    bool InContent(const std::u16string& name, std::u16string* path) const;

    std::u16string m_folder;
    const QString m_archivePath;
};
