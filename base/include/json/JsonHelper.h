#pragma once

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
bool ReadJsonFile(const QString& path, QJsonObject& out);
// False (and logged) when the file cannot be opened or fully written.
bool WriteJsonFile(const QString& path, const QByteArray& data);

// Parsing. A document of the other kind (array for object, or the reverse)
// gives an empty result and still true. Null pointers give false.
bool ParseJson(const QByteArray& text, QJsonObject& out);
bool ParseJson(const QByteArray& text, QJsonArray& out);
bool ParseJson(const wchar_t* text, QJsonObject& out);
bool ParseJson(const wchar_t* text, QJsonArray& out);
bool ParseJson(const char* text, QJsonObject& out);

// A back-end reply: the message is "res"\"remindMsg", else "message"; the
// code is "code". Both outputs are optional and only written when found.
bool ParseResponse(const QByteArray& text, QJsonObject& out, int* code = nullptr, QString* message = nullptr);

// One value into a target. Strings holding decimal numbers count as numbers
// (a string without a number gives 0); JSON null fails for number targets and
// gives the empty text for text targets.
bool ValueTo(const QJsonValue& value, QByteArray& out);
bool ValueTo(const QJsonValue& value, QString& out);
bool ValueTo(const QJsonValue& value, qint32& out);
bool ValueTo(const QJsonValue& value, quint32& out);
bool ValueTo(const QJsonValue& value, qint64& out);
bool ValueTo(const QJsonValue& value, quint64& out);
bool ValueTo(const QJsonValue& value, bool& out);

// Numbers that must be carried as strings: a JSON number fails.
bool StringValueTo(const QJsonValue& value, qint32& out);
bool StringValueTo(const QJsonValue& value, quint32& out);
bool StringValueTo(const QJsonValue& value, qint64& out);
bool StringValueTo(const QJsonValue& value, quint64& out);
// True only for a string equal to "true" ignoring case.
bool StringValueTo(const QJsonValue& value);

// Strings as they are, objects and arrays as indented JSON text; numbers and
// booleans succeed without touching the output; null fails.
bool ValueToText(const QJsonValue& value, QByteArray& out);
bool ValueToText(const QJsonValue& value, QString& out);

bool FindValue(const QJsonObject& object, const QString& keyPath, QJsonValue& out);

bool GetValue(const QJsonObject& object, const QString& keyPath, QByteArray& out);
bool GetValue(const QJsonObject& object, const QString& keyPath, QString& out);
bool GetValue(const QJsonObject& object, const QString& keyPath, qint32& out);
bool GetValue(const QJsonObject& object, const QString& keyPath, quint32& out);
bool GetValue(const QJsonObject& object, const QString& keyPath, qint64& out);
bool GetValue(const QJsonObject& object, const QString& keyPath, quint64& out);
bool GetValue(const QJsonObject& object, const QString& keyPath, bool& out);

bool GetStringNumber(const QJsonObject& object, const QString& keyPath, qint32& out);
bool GetStringNumber(const QJsonObject& object, const QString& keyPath, quint32& out);
bool GetStringNumber(const QJsonObject& object, const QString& keyPath, qint64& out);
bool GetStringNumber(const QJsonObject& object, const QString& keyPath, quint64& out);

bool GetText(const QJsonObject& object, const QString& keyPath, QByteArray& out);
bool GetText(const QJsonObject& object, const QString& keyPath, QString& out);

// Setters replace an existing member; an empty key fails. asString writes the
// number as a decimal JSON string; escape writes non-ASCII as "\uXXXX".
bool SetValue(QJsonObject& object, const QString& key, qint32 value, bool asString);
bool SetValue(QJsonObject& object, const QString& key, quint32 value, bool asString);
bool SetValue(QJsonObject& object, const QString& key, qint64 value, bool asString);
bool SetValue(QJsonObject& object, const QString& key, quint64 value, bool asString);
bool SetValue(QJsonObject& object, const QString& key, const QByteArray& text, bool escape);
bool SetValue(QJsonObject& object, const QString& key, const QString& text, bool escape);
// Literals are UTF-8 text.
bool SetValue(QJsonObject& object, const QString& key, const char* text, bool escape);

// Every non-ASCII code point of zero-terminated UTF-8 as "\u%04X". False for a
// null text, a truncated sequence or a lead byte above F7; out then holds what
// was written so far.
bool EscapeUnicode(const char* utf8, QString& out);

// Compact JSON text.
void ToJsonString(const QJsonObject& object, QString& out);
void ToJsonString(const QJsonArray& array, QString& out);
// The text as a quoted JSON string literal.
void QuoteString(const QString& text, QString& out);

// Arrays of ids. The readers append and skip elements that do not convert;
// the writer appends each number as a decimal string.
void ReadUInt64Array(const QJsonValue& value, QVector<quint64>& out);
void ReadUInt16Array(const QJsonValue& value, QVector<quint16>& out);
void WriteUInt64Array(const QVector<quint64>& values, QJsonArray& out);

} // namespace JsonHelper
