#pragma once

// The setup programs' 14 interface languages: the language table, the
// stored choice ("userlang" of [LANGUAGE] in the common config.ini) and the
// translation table loaded from a JSON resource of the chosen language,
// whose lookup falls back to the key.
//
// Resources: ":/setup/translations/IDR_TRANSLATE_<CODE>/<translation id>",
// the resource type compared without regard to letter case.
//
// Threads: any; the tables are process-wide and guarded.

#include <QString>
#include <string>
#include <vector>

namespace setup {

struct LanguageRow
{
    const char* code;
    int languageId;
    int translationId;
    int agreementId;
    const char* listText;
};

// Index = position on the language page = translation id - 160.
const std::vector<LanguageRow>& LanguageTable();
bool IsArabicLanguageId(int languageId);
// The system's interface language as a language id (zh_CN 2052, ar_EG 3073,
// de_DE 1031, ...), from QLocale::system(); 1033 when unknown.
int SystemLanguageId();
// The same mapping for a locale name ("ar_EG").
int LanguageIdForLocale(const QString& name);

// Rebuilds the code map and the Arabic list and loads the stored language.
void InitLanguages();
// The same for the language of code (one just chosen, before it is stored).
void InitLanguages(const QString& code);
// Loads one translation resource over the table; false when it is missing
// or does not parse (the table keeps what it had).
bool LoadTranslation(int resourceId, const QString& resourceType);
// The text of the key, or the key itself.
QString Translate(const QString& key);
std::string TranslateNarrow(const std::string& key);
// The agreement text of a language code (":/setup/agreements/LICENSE_<CODE>/
// <agreement id>": UTF-8 for "En" and "ja", UTF-16LE with a byte-order mark
// for the others); empty for a code outside the table.
QString LoadAgreementText(const QString& code);
// The system's language as a code of the table; "En" when it has no row.
QString SystemLanguageCode();
// The stored choice as read (at most 15 characters); the system's language
// while none is stored.
QString StoredLanguageCode();
// Loads a row's translation (the resource type "IDR_TRANSLATE_<code>").
bool LoadLanguage(const LanguageRow& row);
// For the programs without a language page (the silent install): the
// stored language, else the system's.
void UseSystemLanguageUnlessStored();

} // namespace setup
