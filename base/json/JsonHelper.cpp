#include "json/JsonHelper.h"

#include "jsontext/JsonText.h"
#include "log/LogManager.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>
#include <type_traits>

namespace JsonHelper {

namespace {

bool ParseDocument(const QByteArray& text, QJsonDocument& doc)
{
    QJsonParseError error{};
    doc = jsontext::Parse(text, &error);
    return error.error == QJsonParseError::NoError && !doc.isNull();
}

// Decimal text with an optional sign; anything else (or an overflow) is 0.
template <typename T> T DecimalOf(const QString& text);
template <> qint32 DecimalOf<qint32>(const QString& text)
{
    bool ok = false;
    const qint32 v = text.toInt(&ok, 10);
    return ok ? v : 0;
}
template <> quint32 DecimalOf<quint32>(const QString& text)
{
    bool ok = false;
    const quint32 v = text.toUInt(&ok, 10);
    return ok ? v : 0;
}
template <> qint64 DecimalOf<qint64>(const QString& text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    return ok ? v : 0;
}
template <> quint64 DecimalOf<quint64>(const QString& text)
{
    bool ok = false;
    const quint64 v = text.toULongLong(&ok, 10);
    return ok ? v : 0;
}

template <typename T> T GeneralOf(const QJsonValue& value);
template <> quint32 GeneralOf<quint32>(const QJsonValue& value)
{
    return value.toVariant().toUInt();
}
template <> qint64 GeneralOf<qint64>(const QJsonValue& value)
{
    return value.toVariant().toLongLong();
}
template <> quint64 GeneralOf<quint64>(const QJsonValue& value)
{
    return value.toVariant().toULongLong();
}

template <typename T> bool NumberValueTo(const QJsonValue& value, T& out)
{
    if (value.isNull()) {
        return false;
    }
    if (value.isString()) {
        out = DecimalOf<T>(value.toString());
        return true;
    }
    out = GeneralOf<T>(value);
    return true;
}

template <typename T> bool StringNumberTo(const QJsonValue& value, T& out)
{
    QByteArray text;
    if (!ValueTo(value, text)) {
        return false;
    }
    out = DecimalOf<T>(QString::fromUtf8(text));
    return true;
}

template <typename T> bool GetAny(const QJsonObject& object, const QString& keyPath, T& out)
{
    if (object.isEmpty()) {
        return false;
    }
    QJsonValue found;
    if (!FindValue(object, keyPath, found)) {
        return false;
    }
    return ValueTo(found, out);
}

template <typename T> bool GetStringNumberAny(const QJsonObject& object, const QString& keyPath, T& out)
{
    if (object.isEmpty() || keyPath.isEmpty()) {
        return false;
    }
    QJsonValue found;
    if (!FindValue(object, keyPath, found) || found.isNull()) {
        return false;
    }
    return StringValueTo(found, out);
}

template <typename T> bool ValueToTextAny(const QJsonValue& value, T& out);
template <> bool ValueToTextAny<QByteArray>(const QJsonValue& value, QByteArray& out)
{
    if (value.isNull()) {
        return false;
    }
    if (value.isString()) {
        out = value.toString().toUtf8();
    } else if (value.isObject()) {
        out = QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    } else if (value.isArray()) {
        out = QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    }
    return true;
}
template <> bool ValueToTextAny<QString>(const QJsonValue& value, QString& out)
{
    if (value.isNull()) {
        return false;
    }
    if (value.isString()) {
        out = value.toString();
        return true;
    }
    if (value.isObject() || value.isArray()) {
        QByteArray bytes;
        ValueToTextAny(value, bytes);
        out = QString::fromUtf8(bytes);
    }
    return true;
}

bool ParseWide(const wchar_t* text, QJsonDocument& doc)
{
    if (text == nullptr) {
        return false;
    }
    return ParseDocument(QString::fromWCharArray(text).toUtf8(), doc);
}

} // namespace

bool ReadJsonFile(const QString& path, QJsonObject& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray data = file.readAll();
    file.close();
    QJsonDocument doc;
    if (!ParseDocument(data, doc)) {
        return false;
    }
    out = doc.object();
    return true;
}

bool WriteJsonFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        return false;
    }
    const qint64 written = file.write(data);
    const bool flushed = file.flush();
    file.close();
    if (written != data.size() || !flushed) {
        QZ_LOG(LogLevel::Error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool ParseJson(const QByteArray& text, QJsonObject& out)
{
    QJsonDocument doc;
    if (!ParseDocument(text, doc)) {
        return false;
    }
    out = doc.object();
    return true;
}

bool ParseJson(const QByteArray& text, QJsonArray& out)
{
    QJsonDocument doc;
    if (!ParseDocument(text, doc)) {
        return false;
    }
    out = doc.array();
    return true;
}

bool ParseJson(const wchar_t* text, QJsonObject& out)
{
    QJsonDocument doc;
    if (!ParseWide(text, doc)) {
        return false;
    }
    out = doc.object();
    return true;
}

bool ParseJson(const wchar_t* text, QJsonArray& out)
{
    QJsonDocument doc;
    if (!ParseWide(text, doc)) {
        return false;
    }
    out = doc.array();
    return true;
}

bool ParseJson(const char* text, QJsonObject& out)
{
    if (text == nullptr) {
        return false;
    }
    return ParseJson(QByteArray(text), out);
}

bool ParseResponse(const QByteArray& text, QJsonObject& out, int* code, QString* message)
{
    if (text.isEmpty()) {
        return false;
    }
    if (!ParseJson(text, out)) {
        return false;
    }
    if (message != nullptr) {
        QJsonValue res;
        if (FindValue(out, QStringLiteral("res"), res)) {
            GetValue(res.toObject(), QStringLiteral("remindMsg"), *message);
        }
        if (message->isEmpty()) {
            GetValue(out, QStringLiteral("message"), *message);
        }
    }
    if (code != nullptr) {
        qint32 value = 0;
        if (GetValue(out, QStringLiteral("code"), value)) {
            *code = value;
        }
    }
    return true;
}

bool ValueTo(const QJsonValue& value, QByteArray& out)
{
    if (value.isString()) {
        out = value.toString().toUtf8();
        return true;
    }
    if (value.isNull()) {
        out.clear();
        return true;
    }
    return false;
}

bool ValueTo(const QJsonValue& value, QString& out)
{
    if (value.isString()) {
        out = value.toString();
        return true;
    }
    if (value.isNull()) {
        out.clear();
        return true;
    }
    return false;
}

bool ValueTo(const QJsonValue& value, qint32& out)
{
    if (value.isNull()) {
        return false;
    }
    if (value.isString()) {
        out = DecimalOf<qint32>(value.toString());
        return true;
    }
    // Whole numbers that fit; fractions, booleans, arrays and objects are 0.
    out = value.toInt(0);
    return true;
}

bool ValueTo(const QJsonValue& value, quint32& out)
{
    return NumberValueTo(value, out);
}
bool ValueTo(const QJsonValue& value, qint64& out)
{
    return NumberValueTo(value, out);
}
bool ValueTo(const QJsonValue& value, quint64& out)
{
    return NumberValueTo(value, out);
}

bool ValueTo(const QJsonValue& value, bool& out)
{
    if (value.isNull()) {
        return false;
    }
    if (value.isString()) {
        const QString text = value.toString();
        out = !text.isEmpty() && DecimalOf<qint64>(text) != 0;
        return true;
    }
    out = value.toVariant().toBool();
    return true;
}

bool StringValueTo(const QJsonValue& value, qint32& out)
{
    return StringNumberTo(value, out);
}
bool StringValueTo(const QJsonValue& value, quint32& out)
{
    return StringNumberTo(value, out);
}
bool StringValueTo(const QJsonValue& value, qint64& out)
{
    return StringNumberTo(value, out);
}
bool StringValueTo(const QJsonValue& value, quint64& out)
{
    return StringNumberTo(value, out);
}

bool StringValueTo(const QJsonValue& value)
{
    return value.isString() && value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool ValueToText(const QJsonValue& value, QByteArray& out)
{
    return ValueToTextAny(value, out);
}
bool ValueToText(const QJsonValue& value, QString& out)
{
    return ValueToTextAny(value, out);
}

bool FindValue(const QJsonObject& object, const QString& keyPath, QJsonValue& out)
{
    if (keyPath.isEmpty() || object.isEmpty()) {
        return false;
    }
    const int slash = keyPath.indexOf(QLatin1Char('\\'));
    if (slash <= 0) {
        const auto it = object.constFind(keyPath);
        if (it == object.constEnd()) {
            return false;
        }
        out = it.value();
        return true;
    }
    const QJsonObject inner = object.value(keyPath.left(slash)).toObject();
    if (inner.isEmpty()) {
        return false;
    }
    return FindValue(inner, keyPath.mid(slash + 1), out);
}

bool GetValue(const QJsonObject& object, const QString& keyPath, QByteArray& out)
{
    return GetAny(object, keyPath, out);
}
bool GetValue(const QJsonObject& object, const QString& keyPath, QString& out)
{
    return GetAny(object, keyPath, out);
}
bool GetValue(const QJsonObject& object, const QString& keyPath, qint32& out)
{
    return GetAny(object, keyPath, out);
}
bool GetValue(const QJsonObject& object, const QString& keyPath, quint32& out)
{
    return GetAny(object, keyPath, out);
}
bool GetValue(const QJsonObject& object, const QString& keyPath, qint64& out)
{
    return GetAny(object, keyPath, out);
}
bool GetValue(const QJsonObject& object, const QString& keyPath, quint64& out)
{
    return GetAny(object, keyPath, out);
}
bool GetValue(const QJsonObject& object, const QString& keyPath, bool& out)
{
    return GetAny(object, keyPath, out);
}

bool GetStringNumber(const QJsonObject& object, const QString& keyPath, qint32& out)
{
    return GetStringNumberAny(object, keyPath, out);
}
bool GetStringNumber(const QJsonObject& object, const QString& keyPath, quint32& out)
{
    return GetStringNumberAny(object, keyPath, out);
}
bool GetStringNumber(const QJsonObject& object, const QString& keyPath, qint64& out)
{
    return GetStringNumberAny(object, keyPath, out);
}
bool GetStringNumber(const QJsonObject& object, const QString& keyPath, quint64& out)
{
    return GetStringNumberAny(object, keyPath, out);
}

bool GetText(const QJsonObject& object, const QString& keyPath, QByteArray& out)
{
    QJsonValue found;
    if (!FindValue(object, keyPath, found)) {
        return false;
    }
    return ValueToText(found, out);
}

bool GetText(const QJsonObject& object, const QString& keyPath, QString& out)
{
    QJsonValue found;
    if (!FindValue(object, keyPath, found)) {
        return false;
    }
    return ValueToText(found, out);
}

namespace {

// Signed numbers keep the toolkit's own JSON form; unsigned ones go through
// a variant so that values above the signed range are not read as negative.
template <class T> bool SetNumber(QJsonObject& object, const QString& key, T value, bool asString)
{
    if (key.isEmpty()) {
        return false;
    }
    if (asString) {
        return SetValue(object, key, QString::number(value), false);
    }
    if constexpr (std::is_signed_v<T>) {
        object.insert(key, QJsonValue(value));
    } else {
        object.insert(key, QJsonValue::fromVariant(QVariant(value)));
    }
    return true;
}

} // namespace

bool SetValue(QJsonObject& object, const QString& key, qint32 value, bool asString)
{
    return SetNumber(object, key, value, asString);
}

bool SetValue(QJsonObject& object, const QString& key, quint32 value, bool asString)
{
    return SetNumber(object, key, value, asString);
}

bool SetValue(QJsonObject& object, const QString& key, qint64 value, bool asString)
{
    return SetNumber(object, key, value, asString);
}

bool SetValue(QJsonObject& object, const QString& key, quint64 value, bool asString)
{
    return SetNumber(object, key, value, asString);
}

bool SetValue(QJsonObject& object, const QString& key, const QByteArray& text, bool escape)
{
    if (key.isEmpty()) {
        return false;
    }
    if (escape) {
        QString escaped;
        if (!EscapeUnicode(text.constData(), escaped)) {
            return false;
        }
        object.insert(key, escaped);
        return true;
    }
    object.insert(key, QString::fromUtf8(text));
    return true;
}

bool SetValue(QJsonObject& object, const QString& key, const QString& text, bool escape)
{
    if (key.isEmpty()) {
        return false;
    }
    if (escape) {
        return SetValue(object, key, text.toUtf8(), true);
    }
    object.insert(key, text);
    return true;
}

bool SetValue(QJsonObject& object, const QString& key, const char* text, bool escape)
{
    return SetValue(object, key, QByteArray(text == nullptr ? "" : text), escape);
}

bool EscapeUnicode(const char* utf8, QString& out)
{
    if (utf8 == nullptr) {
        return false;
    }
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    size_t length = 0;
    while (p[length] != 0) {
        ++length;
    }
    size_t i = 0;
    while (i < length) {
        const unsigned lead = p[i];
        unsigned codePoint = 0;
        size_t width = 1;
        if (lead <= 0x7F) {
            width = 1;
        } else if (lead <= 0xDF) {
            width = 2;
        } else if (lead <= 0xEF) {
            width = 3;
        } else if (lead <= 0xF7) {
            width = 4;
        } else {
            return false;
        }
        if (i + width > length) {
            return false;
        }
        switch (width) {
        case 2:
            codePoint = (lead & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu);
            break;
        case 3:
            codePoint = (lead & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
            break;
        case 4:
            codePoint = (lead & 0x07u) << 18 | (p[i + 1] & 0x3Fu) << 12 | (p[i + 2] & 0x3Fu) << 6 |
                        (p[i + 3] & 0x3Fu);
            break;
        default:
            break;
        }
        if (codePoint == 0) {
            out.append(QChar(static_cast<ushort>(lead)));
        } else {
            out.append(QLatin1String("\\u"));
            out.append(QString::number(codePoint, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        }
        i += width;
    }
    return true;
}

void ToJsonString(const QJsonObject& object, QString& out)
{
    out = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void ToJsonString(const QJsonArray& array, QString& out)
{
    out = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void QuoteString(const QString& text, QString& out)
{
    QJsonObject holder;
    holder.insert(QStringLiteral("value"), text);
    QString json;
    ToJsonString(holder, json);
    const QString prefix = QStringLiteral("{\"value\":");
    const int at = json.indexOf(prefix);
    if (at >= 0) {
        json.remove(0, at + prefix.size());
    }
    const int brace = json.lastIndexOf(QLatin1Char('}'));
    if (brace >= 0) {
        json.remove(brace, 1);
    }
    out = json;
}

void ReadUInt64Array(const QJsonValue& value, QVector<quint64>& out)
{
    if (!value.isArray()) {
        return;
    }
    for (const QJsonValue& element : value.toArray()) {
        quint64 number = 0;
        if (ValueTo(element, number)) {
            out.append(number);
        }
    }
}

void ReadUInt16Array(const QJsonValue& value, QVector<quint16>& out)
{
    if (!value.isArray()) {
        return;
    }
    for (const QJsonValue& element : value.toArray()) {
        quint32 number = 0;
        if (ValueTo(element, number)) {
            out.append(static_cast<quint16>(number & 0xFFFFu));
        }
    }
}

void WriteUInt64Array(const QVector<quint64>& values, QJsonArray& out)
{
    for (quint64 v : values) {
        out.append(QString::number(v));
    }
}

} // namespace JsonHelper
