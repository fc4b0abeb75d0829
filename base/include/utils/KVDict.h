#pragma once

#include "common/QZExport.h"

#include <QString>
#include <QtGlobal>
#include <string>
#include <utility>
#include <vector>

// An insertion-ordered key/value record for real-time log records. A key
// appended twice keeps its first place and takes the later value.
class QZ_API KVDict
{
public:
    using Item = std::pair<std::string, std::string>;

    KVDict() = default;

    // Null keys are ignored; a null value counts as empty.
    void Append(const char* key, const char* value);
    void Append(const char* key, quint64 value);
    void Append(const char* key, const QString& value);

    bool IsEmpty() const { return m_items.empty(); }
    size_t Size() const { return m_items.size(); }
    const std::vector<Item>& Items() const { return m_items; }
    // The value of key, or empty.
    std::string Value(const std::string& key) const;

    // Compact JSON object with one string member per pair (UTF-8).
    QString ToJson() const;

private:
    void Set(std::string key, std::string value);

    std::vector<Item> m_items;
};
