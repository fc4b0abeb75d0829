#pragma once

#include <QByteArray>
#include <QString>

// The translation table of the program's user-facing texts, loaded from the
// program's Qt resources (":/translations/IDR_TRANSLATE_<CODE>_<number>.json",
// one JSON object of key -> text per language).
//
// Threads: any; the table is guarded.
namespace qzreport {

// The resource number of a language code (compared exactly); 102 for a
// code that is not in the table.
int TranslationNumber(const QString& code);
// Reads "userlang" of [LANGUAGE] in the common config.ini (default "Cn")
// and loads that language's table; a second call reloads.
void InitLanguage();
// An unknown type or number leaves the table empty.
void LoadTranslateResource(int number, const QString& typeName);
// Not valid JSON: "parse error" on stdout and an empty table.
void ParseTranslateJson(const QByteArray& utf8);
// The key itself when the table has no text for it.
QString GetTranslatedText(const QString& key);

} // namespace qzreport
