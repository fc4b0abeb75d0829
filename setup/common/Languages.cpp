/*
 * Holds the table of setup languages and the texts loaded for the current one. A code comes from
 * config.ini or the desktop's locale; InitLanguages empties g_texts and finds the code's
 * translation id, and LoadTranslation parses the JSON resource and merges it in. Translate and
 * TranslateNarrow look texts up there and give back the key when there is none, so before a load
 * the program shows its keys.
 */
#include "common/Languages.h"

#include "common/AppPaths.h"
#include "common/SetupIni.h"
#include "common/SetupLog.h"

#include <QFile>
#include <cstdio>
#include <json/json.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one. It registers
// resources that the linker could otherwise leave out when they come from a static library.
inline void InitSetupTranslationResources()
{
    Q_INIT_RESOURCE(setup_translations);
    Q_INIT_RESOURCE(setup_agreements);
}

namespace setup {
namespace {

std::mutex g_lock;
std::map<std::string, std::pair<int, int>> g_codes; // code -> (language id, translation id)
std::set<int> g_arabic;
std::map<std::string, std::string> g_texts;

const int kArabicIds[] = {5121, 14337, 8193, 3073,  15361, 13313, 12289,
                          4097, 6145,  7169, 10241, 9217,  2049,  11265};

// The caller holds g_lock. Clearing first makes a second run give the same tables.
void FillTables()
{
    g_codes.clear();
    g_arabic.clear();
    for (const LanguageRow& row : LanguageTable()) {
        g_codes[row.code] = {row.languageId, row.translationId};
    }
    g_arabic.insert(std::begin(kArabicIds), std::end(kArabicIds));
}

} // namespace

const std::vector<LanguageRow>& LanguageTable()
{
    // Codes are compared with their case: "En" finds its row, "en" does not.
    static const std::vector<LanguageRow> table = {
        {"Cn", 2052, 160, 134, "简体中文"},      {"zh-HK", 3076, 161, 135, "繁體(香港)"},
        {"zh-TW", 1028, 162, 136, "繁體(臺灣)"}, {"En", 1033, 163, 137, "English"},
        {"ms", 1086, 164, 138, "Melayu"},        {"th", 1054, 165, 139, "ภาษาไทย"},
        {"ar-SA", 1025, 166, 140, "العربية"},    {"ja", 1041, 167, 141, "日本語"},
        {"tr", 1055, 168, 142, "Türkçe"},        {"vi", 1066, 169, 143, "Tiếng Việt"},
        {"ko", 1042, 170, 144, "한국어"},        {"es", 3082, 171, 145, "Español"},
        {"pl", 1045, 172, 146, "Polski"},        {"pt-BR", 1046, 173, 147, "Português (Brasil)"},
    };
    return table;
}

bool IsArabicLanguageId(int languageId)
{
    for (const int id : kArabicIds) {
        if (id == languageId) {
            return true;
        }
    }
    return false;
}

QString SystemLanguageCode()
{
    const int id = SystemLanguageId();
    for (const LanguageRow& row : LanguageTable()) {
        if (row.languageId == id) {
            return QLatin1String(row.code);
        }
    }
    // A desktop language without a row ends here: de_DE has the id 1031, which the table lacks, so
    // the setup speaks English.
    return QStringLiteral("En");
}

QString StoredLanguageCode()
{
    // Nothing chosen yet: the language the user's desktop speaks.
    const QString value = ReadIniText(AppPaths::CommonIniPath(), QStringLiteral("LANGUAGE"),
                                      QStringLiteral("userlang"), SystemLanguageCode());
    // The value comes from a file that can be edited, so its length is capped at 15 characters.
    return value.left(15);
}

bool LoadLanguage(const LanguageRow& row)
{
    return LoadTranslation(row.translationId, QStringLiteral("IDR_TRANSLATE_") + QLatin1String(row.code));
}

void InitLanguages()
{
    InitLanguages(StoredLanguageCode());
}

void InitLanguages(const QString& code)
{
    int id = 160;
    {
        // The block ends before LoadTranslation is called, which takes g_lock itself: a std::mutex
        // locked twice by one thread would hang.
        std::lock_guard<std::mutex> guard(g_lock);
        g_texts.clear();
        FillTables();
        const auto it = g_codes.find(code.toStdString());
        if (it != g_codes.end()) {
            id = it->second.second;
        }
    }
    LoadTranslation(id, QStringLiteral("IDR_TRANSLATE_") + code);
}

void UseSystemLanguageUnlessStored()
{
    // The stored choice's default is the system's language already.
    InitLanguages();
}

bool LoadTranslation(int resourceId, const QString& resourceType)
{
    InitSetupTranslationResources();
    // The type is put in upper case but the id is not changed: "ja" with 167 opens
    // IDR_TRANSLATE_JA/167.
    QFile f(QStringLiteral(":/setup/translations/%1/%2").arg(resourceType.toUpper()).arg(resourceId));
    // The type can contain a code read from config.ini; a slash in it would lead into another
    // resource folder.
    if (resourceType.contains(QLatin1Char('/')) || !f.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = f.readAll();
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // Parsed into a local value without the lock, so a broken file leaves the texts already loaded
    // as they were.
    if (!reader->parse(bytes.constData(), bytes.constData() + bytes.size(), &root, &errors) ||
        !root.isObject()) {
        SetupLog("parse error");
        return false;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    // Merges: a name in this file replaces the older text, other names stay. InitLanguages clears
    // the map first, LoadLanguage does not.
    for (const std::string& name : root.getMemberNames()) {
        SetupLog("%s", name.c_str());
        const Json::Value& v = root[name];
        if (!name.empty() && v.isString()) {
            g_texts[name] = v.asString();
        }
    }
    // Into the run log: standard output carries the programs' results.
    SetupLog("Reading Complete!");
    return true;
}

// Empty stands for an unknown code, a missing resource and a badly encoded one alike.
QString LoadAgreementText(const QString& code)
{
    InitSetupTranslationResources();
    for (const LanguageRow& row : LanguageTable()) {
        if (code != QLatin1String(row.code)) {
            continue;
        }
        QFile f(QStringLiteral(":/setup/agreements/LICENSE_%1/%2").arg(code.toUpper()).arg(row.agreementId));
        if (!f.open(QIODevice::ReadOnly)) {
            return QString();
        }
        const QByteArray bytes = f.readAll();
        if (code == QLatin1String("En") || code == QLatin1String("ja")) {
            return QString::fromUtf8(bytes);
        }
        // Agreements other than En and ja are UTF-16, low byte first. The FF FE mark must be there
        // and the size even, or the text would be read as the wrong characters.
        if (bytes.size() < 2 || bytes.left(2) != QByteArray("\xFF\xFE", 2) || bytes.size() % 2 != 0) {
            return QString();
        }
        // Skips the mark and counts code units, not bytes: 10 bytes hold (10 - 2) / 2 = 4 units.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                  (bytes.size() - 2) / 2);
    }
    return QString();
}

std::string TranslateNarrow(const std::string& key)
{
    std::lock_guard<std::mutex> guard(g_lock);
    const auto it = g_texts.find(key);
    return it == g_texts.end() || it->second.empty() ? key : it->second;
}

QString Translate(const QString& key)
{
    if (key.isEmpty()) {
        return key;
    }
    // Copied out under the lock, because a language change on another thread may clear the map and
    // the iterator with it.
    std::string held;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        const auto it = g_texts.find(key.toStdString());
        if (it == g_texts.end()) {
            return key;
        }
        held = it->second;
    }
    const QString text = QString::fromUtf8(held.data(), static_cast<int>(held.size()));
    return text.isEmpty() ? key : text;
}

} // namespace setup
