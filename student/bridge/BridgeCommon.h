#pragma once

// What the bridge's source files share: JSON helpers and
// service addresses.

#include "config/ConfigManager.h"
#include "config/HostTable.h"
#include "jsontext/JsonText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace bridge {

inline QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The page's parameter as an object; false for anything else.
inline bool ParseObject(const QString& text, QJsonObject& out)
{
    QJsonParseError error{};
    const QJsonDocument doc = jsontext::Parse(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        out = QJsonObject();
        return false;
    }
    out = doc.object();
    return true;
}

// A text value (null reads as empty); false for a missing key or a value
// of another kind.
inline bool ReadText(const QJsonObject& object, const QString& key, QString& out)
{
    const QJsonValue value = object.value(key);
    if (value.isString()) {
        out = value.toString();
        return true;
    }
    if (value.isNull() && object.contains(key)) {
        out.clear();
        return true;
    }
    return false;
}

// An integer from a number or a text of decimal digits.
inline bool ReadInt(const QJsonObject& object, const QString& key, int& out)
{
    const QJsonValue value = object.value(key);
    if (value.isDouble()) {
        out = value.toInt();
        return true;
    }
    if (value.isString()) {
        bool ok = false;
        const int parsed = value.toString().toInt(&ok);
        if (ok) {
            out = parsed;
        }
        return ok;
    }
    return false;
}

// The address of path on the host of key, with the host's scheme; empty
// when the host is not known.
inline QString HostAddress(HostKey key, const QString& path)
{
    const QString host = HostTable::Read(key);
    if (host.isEmpty()) {
        return {};
    }
    return ConfigManager::GetUrlScheme(host) + host + path;
}

} // namespace bridge
