/*
 * Keeps the table of translated texts for the configured language. InitLanguage empties it, picks
 * the resource from the language code and loads it, and GetTranslatedText looks keys up, falling
 * back to the key itself. g_lock guards the table.
 */
#include "Translations.h"

#include "IniHelper.h"
#include "jsontext/JsonText.h"
#include "redact/LogLine.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <map>
#include <mutex>

// Outside the namespace because Q_INIT_RESOURCE declares a global function and doesn't work inside
// one.
static void InitTranslationResources()
{
    Q_INIT_RESOURCE(translations);
}

namespace qzreport {

namespace {

struct LanguageRow
{
    const char* code;
    int languageId;
    int number;
};

const LanguageRow kLanguages[] = {
    {"Cn", 2052, 102}, {"zh-HK", 3076, 104}, {"zh-TW", 1028, 105}, {"En", 1033, 103},    {"ms", 1086, 106},
    {"th", 1054, 108}, {"ar-SA", 1025, 109}, {"ja", 1041, 110},    {"tr", 1055, 111},    {"vi", 1066, 112},
    {"ko", 1042, 113}, {"es", 3082, 114},    {"pl", 1045, 115},    {"pt-BR", 1046, 116},
};
constexpr int kDefaultNumber = 102;

std::mutex g_lock;
std::map<QString, QString> g_texts;

} // namespace

int TranslationNumber(const QString& code)
{
    for (const LanguageRow& row : kLanguages) {
        // An exact match including case: "En" gives 103, while "en" falls through to 102.
        if (code == QLatin1String(row.code)) {
            return row.number;
        }
    }
    return kDefaultNumber;
}

void InitLanguage()
{
    {
        // Released before loading, since ParseTranslateJson takes the same non-recursive mutex.
        std::lock_guard<std::mutex> g(g_lock);
        g_texts.clear();
    }
    const QString code =
        IniHelper::GetCommonConfigIni()
            .ReadString(QStringLiteral("LANGUAGE"), QStringLiteral("userlang"), QStringLiteral("Cn"))
            .left(16);
    // "En" leads to :/translations/IDR_TRANSLATE_EN_103.json.
    LoadTranslateResource(TranslationNumber(code), QStringLiteral("IDR_TRANSLATE_") + code);
}

void LoadTranslateResource(int number, const QString& typeName)
{
    InitTranslationResources();
    QFile file(QStringLiteral(":/translations/%1_%2.json").arg(typeName.toUpper()).arg(number));
    // Without the resource the table stays as it was; after InitLanguage it is empty, so lookups
    // return their keys.
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    ParseTranslateJson(file.readAll());
}

void ParseTranslateJson(const QByteArray& utf8)
{
    QJsonParseError error{};
    const QJsonDocument doc = jsontext::Parse(utf8, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        logline::Print(logline::Stream::Out, "parse error\n\n");
        return;
    }
    const QJsonObject root = doc.object();
    std::lock_guard<std::mutex> g(g_lock);
    for (auto it = root.begin(); it != root.end(); ++it) {
        logline::Print(logline::Stream::Out, "%s\n", it.key().toUtf8().constData());
        if (!it.key().isEmpty()) {
            // Adds to the table and replaces equal keys. A number becomes its text; an object or
            // array becomes an empty string, which the lookup treats as missing.
            g_texts[it.key()] = it.value().toVariant().toString();
        }
    }
    logline::Print(logline::Stream::Out, "Reading Complete!\n\n");
    std::fflush(stdout);
}

QString GetTranslatedText(const QString& key)
{
    if (key.isEmpty()) {
        return key;
    }
    std::lock_guard<std::mutex> g(g_lock);
    const auto it = g_texts.find(key);
    if (it == g_texts.end() || it->second.isEmpty()) {
        return key;
    }
    // The copy is made before the lock is released, so a reload can't change it under the caller.
    return it->second;
}

} // namespace qzreport
