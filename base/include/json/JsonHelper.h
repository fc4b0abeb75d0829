#pragma once

#include "common/QZExport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVector>
#include <QtGlobal>

// The one family of JSON helpers every library of the product shares.
//
// Key paths: a backslash separates the keys of nested objects ("res\userInfo");
// a path without a backslash, or starting with one, is a single key.
// Every function that can fail returns true on success and leaves its output
// untouched on failure, unless said otherwise. No state; any thread.
namespace JsonHelper {

// Files. ReadJsonFile gives an empty object for a document holding an array.
QZ_API bool ReadJsonFile(const QString& path, QJsonObject& out);
// False (and logged) when the file cannot be opened or fully written.
QZ_API bool WriteJsonFile(const QString& path, const QByteArray& data);

// Parsing. A document of the other kind (array for object, or the reverse)
// gives an empty result and still true. Null pointers give false.
QZ_API bool ParseJson(const QByteArray& text, QJsonObject& out);
QZ_API bool ParseJson(const QByteArray& text, QJsonArray& out);
QZ_API bool ParseJson(const wchar_t* text, QJsonObject& out);
QZ_API bool ParseJson(const wchar_t* text, QJsonArray& out);
QZ_API bool ParseJson(const char* text, QJsonObject& out);

// A back-end reply: the message is "res"\"remindMsg", else "message"; the
// code is "code". Both outputs are optional and only written when found.
QZ_API bool ParseResponse(const QByteArray& text, QJsonObject& out, int* code = nullptr,
                          QString* message = nullptr);

// One value into a target. Strings holding decimal numbers count as numbers
// (a string without a number gives 0); JSON null fails for number targets and
// gives the empty text for text targets.
QZ_API bool ValueTo(const QJsonValue& value, QByteArray& out);
QZ_API bool ValueTo(const QJsonValue& value, QString& out);
QZ_API bool ValueTo(const QJsonValue& value, qint32& out);
QZ_API bool ValueTo(const QJsonValue& value, quint32& out);
QZ_API bool ValueTo(const QJsonValue& value, qint64& out);
QZ_API bool ValueTo(const QJsonValue& value, quint64& out);
QZ_API bool ValueTo(const QJsonValue& value, bool& out);

// Numbers that must be carried as strings: a JSON number fails.
QZ_API bool StringValueTo(const QJsonValue& value, qint32& out);
QZ_API bool StringValueTo(const QJsonValue& value, quint32& out);
QZ_API bool StringValueTo(const QJsonValue& value, qint64& out);
QZ_API bool StringValueTo(const QJsonValue& value, quint64& out);
// True only for a string equal to "true" ignoring case.
QZ_API bool StringValueTo(const QJsonValue& value);

// Strings as they are, objects and arrays as indented JSON text; numbers and
// booleans succeed without touching the output; null fails.
QZ_API bool ValueToText(const QJsonValue& value, QByteArray& out);
QZ_API bool ValueToText(const QJsonValue& value, QString& out);

QZ_API bool FindValue(const QJsonObject& object, const QString& keyPath, QJsonValue& out);

QZ_API bool GetValue(const QJsonObject& object, const QString& keyPath, QByteArray& out);
QZ_API bool GetValue(const QJsonObject& object, const QString& keyPath, QString& out);
QZ_API bool GetValue(const QJsonObject& object, const QString& keyPath, qint32& out);
QZ_API bool GetValue(const QJsonObject& object, const QString& keyPath, quint32& out);
QZ_API bool GetValue(const QJsonObject& object, const QString& keyPath, qint64& out);
QZ_API bool GetValue(const QJsonObject& object, const QString& keyPath, quint64& out);
QZ_API bool GetValue(const QJsonObject& object, const QString& keyPath, bool& out);

QZ_API bool GetStringNumber(const QJsonObject& object, const QString& keyPath, qint32& out);
QZ_API bool GetStringNumber(const QJsonObject& object, const QString& keyPath, quint32& out);
QZ_API bool GetStringNumber(const QJsonObject& object, const QString& keyPath, qint64& out);
QZ_API bool GetStringNumber(const QJsonObject& object, const QString& keyPath, quint64& out);

QZ_API bool GetText(const QJsonObject& object, const QString& keyPath, QByteArray& out);
QZ_API bool GetText(const QJsonObject& object, const QString& keyPath, QString& out);

// Setters replace an existing member; an empty key fails. asString writes the
// number as a decimal JSON string; escape writes non-ASCII as "\uXXXX".
QZ_API bool SetValue(QJsonObject& object, const QString& key, qint32 value, bool asString);
QZ_API bool SetValue(QJsonObject& object, const QString& key, quint32 value, bool asString);
QZ_API bool SetValue(QJsonObject& object, const QString& key, qint64 value, bool asString);
QZ_API bool SetValue(QJsonObject& object, const QString& key, quint64 value, bool asString);
QZ_API bool SetValue(QJsonObject& object, const QString& key, const QByteArray& text, bool escape);
QZ_API bool SetValue(QJsonObject& object, const QString& key, const QString& text, bool escape);
// Literals are UTF-8 text.
QZ_API bool SetValue(QJsonObject& object, const QString& key, const char* text, bool escape);

// Every non-ASCII code point of zero-terminated UTF-8 as "\u%04X". False for a
// null text, a truncated sequence or a lead byte above F7; out then holds what
// was written so far.
QZ_API bool EscapeUnicode(const char* utf8, QString& out);

// Compact JSON text.
QZ_API void ToJsonString(const QJsonObject& object, QString& out);
QZ_API void ToJsonString(const QJsonArray& array, QString& out);
// The text as a quoted JSON string literal.
QZ_API void QuoteString(const QString& text, QString& out);

// Arrays of ids. The readers append and skip elements that do not convert;
// the writer appends each number as a decimal string.
QZ_API void ReadUInt64Array(const QJsonValue& value, QVector<quint64>& out);
QZ_API void ReadUInt16Array(const QJsonValue& value, QVector<quint16>& out);
QZ_API void WriteUInt64Array(const QVector<quint64>& values, QJsonArray& out);

} // namespace JsonHelper
