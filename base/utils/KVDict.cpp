#include "utils/KVDict.h"

#include <QJsonDocument>
#include <QJsonObject>

void KVDict::Append(const char* key, const char* value)
{
    if (key == nullptr) {
        return;
    }
    Set(key, value == nullptr ? std::string() : std::string(value));
}

void KVDict::Append(const char* key, quint64 value)
{
    if (key == nullptr) {
        return;
    }
    Set(key, std::to_string(value));
}

void KVDict::Append(const char* key, const QString& value)
{
    if (key == nullptr) {
        return;
    }
    Set(key, value.toStdString());
}

std::string KVDict::Value(const std::string& key) const
{
    for (const Item& item : m_items) {
        if (item.first == key) {
            return item.second;
        }
    }
    return std::string();
}

QString KVDict::ToJson() const
{
    QJsonObject object;
    for (const Item& item : m_items) {
        object.insert(QString::fromStdString(item.first), QString::fromStdString(item.second));
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void KVDict::Set(std::string key, std::string value)
{
    for (Item& item : m_items) {
        if (item.first == key) {
            item.second = std::move(value);
            return;
        }
    }
    m_items.emplace_back(std::move(key), std::move(value));
}
