/*
 * Turns the JSON text of an encoded call list into (type, value text) pairs, and reads whole files
 * as Base64. The list parser hands each element to the single-pair parser and stops at the first
 * refusal.
 */
#include "comm/baseclass/cef/CommandOption.h"

#include "json/JsonHelper.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool ParseCommandOptionList(const QString& text, CommandOptionList& list)
{
    QJsonArray array;
    if (text.isEmpty() || !JsonHelper::ParseJson(text.toUtf8(), array)) {
        return false;
    }
    // An element that is not an object becomes an empty one, which has no "value" and so is
    // refused.
    for (const QJsonValue& element : array) {
        CommandOption pair;
        if (!ParseCommandOption(element.toObject(), pair)) {
            return false;
        }
        list.append(pair);
    }
    return !list.isEmpty();
}

bool ParseCommandOption(const QJsonObject& object, CommandOption& pair)
{
    QString type;
    if (!JsonHelper::GetValue(object, QStringLiteral("type"), type)) {
        return false;
    }
    if (!object.contains(QStringLiteral("value"))) {
        return false;
    }
    // {"a": 1} becomes {"a":1}, while a number, string or array becomes {}.
    const QByteArray value =
        QJsonDocument(object.value(QStringLiteral("value")).toObject()).toJson(QJsonDocument::Compact);
    if (type.isEmpty() || value.isEmpty()) {
        return false;
    }
    pair.first = type;
    pair.second = QString::fromUtf8(value);
    return true;
}

bool ReadFileAsBase64(const QString& path, QString& out)
{
    if (path.isNull()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = file.size();
    // The 64-bit operand matters: shifting a 32-bit int by 32 is undefined.
    if (size < 0 || size >= (qint64(1) << 32)) {
        return false;
    }
    const QByteArray bytes = file.read(size);
    // A file that shrinks between the size query and the read fails here instead of giving cut-off
    // data.
    if (bytes.size() != size) {
        return false;
    }
    out = QString::fromLatin1(bytes.toBase64());
    return true;
}
