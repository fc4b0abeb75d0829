/*
 * Checks how a stored or system language turns into texts, agreements and numeric ids. Texts
 * follow one path: StoreLanguage writes a code to the common ini in a temporary folder,
 * InitLanguages reads it, and Translate then looks keys up in what was loaded. The loaded texts
 * are shared by the whole process, so a test has to call InitLanguages after changing the stored
 * code and before it looks anything up. StoredLanguageCode reads the choice without that call.
 */
#include "common/AppPaths.h"
#include "common/Languages.h"
#include "common/SetupIni.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>

using namespace setup;

namespace {

// Each test gets a new fixture object and with it an empty common folder, so a stored code doesn't
// carry over to the next test. The loaded texts do stay in the process.
class LanguagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(common.isValid());
        qputenv(AppPaths::kCommonDataEnv, common.path().toLocal8Bit());
    }
    // Runs before the fixture's members are destroyed, so the variable is gone by the time the
    // folder it names is deleted.
    void TearDown() override { qunsetenv(AppPaths::kCommonDataEnv); }

    // Only writes the file. A failed assertion here leaves this helper alone, and the calling test
    // runs on with the failure recorded.
    void StoreLanguage(const QString& code)
    {
        ASSERT_TRUE(WriteIniText(AppPaths::CommonIniPath(), "LANGUAGE", "userlang", code));
    }

    QTemporaryDir common;
};

TEST_F(LanguagesTest, StoredChoicePicksTheTable)
{
    struct Case
    {
        const char* stored; // nullptr: no file
        const char* key;
        const char* text;
    };
    // A key that comes back unchanged means no text was found: either the loaded table lacks the
    // key, or the stored code matched no table.
    const Case cases[] = {
        {"En", "mainframe.tip", "tip"},
        {"En", "laung_choose_wnd.select_install_language", "Please select the installation language"},
        {"En", "no.such.key", "no.such.key"},
        {"ar-SA", "laung_choose_wnd.confirm", "تأكيد"},
        {"pt-BR", "laung_choose_wnd.confirm", "Confirmar"},
        {"en", "mainframe.tip", "mainframe.tip"},               // codes compare with their letter case
        {"pt-BR-and-more1x", "mainframe.tip", "mainframe.tip"}, // 16 characters: cut to 15, no code
    };
    for (const Case& c : cases) {
        // Removes what the row before stored, so that each row starts without a choice.
        QFile::remove(AppPaths::CommonIniPath());
        if (c.stored != nullptr) {
            StoreLanguage(c.stored);
        }
        InitLanguages();
        EXPECT_EQ(Translate(c.key), QString::fromUtf8(c.text))
            << (c.stored ? c.stored : "(no file)") << " " << c.key;
    }
    // Nothing stored: the system's language, as if the user had chosen it.
    QFile::remove(AppPaths::CommonIniPath());
    InitLanguages();
    const QString unstored = Translate("mainframe.quick_install");
    EXPECT_EQ(StoredLanguageCode(), SystemLanguageCode());
    StoreLanguage(SystemLanguageCode());
    InitLanguages();
    EXPECT_EQ(unstored, Translate("mainframe.quick_install"));
    // Rules out that the two equal results above were both just the untranslated key.
    EXPECT_NE(unstored, "mainframe.quick_install");

    StoreLanguage("pt-BR-and-more1x");
    // The cut to 15 characters already shows in the code as read, before any table is looked for.
    EXPECT_EQ(StoredLanguageCode(), "pt-BR-and-more1");
    EXPECT_EQ(Translate(QString()), QString());
}

TEST_F(LanguagesTest, EveryTableHoldsEveryKey)
{
    const char* keys[] = {
        "mainframe.quick_install",     "mainframe.customize_install",
        "mainframe.install_fail_tip",  "mainframe.getsource_fail_tip",
        "mainframe.getzip_fail_tip",   "mainframe.tip",
        "mainframe.start_as_root_tip", "mainframe.path_err",
        "mainframe.dir_length_err",    "mainframe.free_space_err",
        "mainframe.exist_err",         "mainframe.pass_permission_err",
        "mainframe.install_tip",       "laung_choose_wnd.select_install_language",
        "laung_choose_wnd.confirm",
    };
    ASSERT_EQ(LanguageTable().size(), 14u);
    for (size_t i = 0; i < LanguageTable().size(); ++i) {
        const LanguageRow& row = LanguageTable()[i];
        // Ids run without gaps in row order: row 0 is 160 and row 13 is 173. Inserting a row in
        // the middle shifts the ids expected after it.
        EXPECT_EQ(row.translationId, 160 + static_cast<int>(i));
        StoreLanguage(row.code);
        InitLanguages();
        for (const char* key : keys) {
            EXPECT_NE(Translate(key), key) << row.code << " lacks " << key;
        }
    }
}

TEST_F(LanguagesTest, AgreementsInTheirEncodings)
{
    for (const LanguageRow& row : LanguageTable()) {
        const QString text = LoadAgreementText(row.code);
        EXPECT_TRUE(text.contains("Tavlo")) << row.code;
        EXPECT_FALSE(text.contains(QChar(0xFEFF))) << row.code << ": the byte-order mark is not text";
        // Qt's decoder puts the replacement character where bytes don't fit the encoding, so
        // finding one means the text was read in the wrong encoding.
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << row.code;
    }
    EXPECT_TRUE(LoadAgreementText("ja").startsWith(QString::fromUtf8("Tavlo ソフトウェア")));
    EXPECT_TRUE(LoadAgreementText("ar-SA").contains(QString::fromUtf8("اتفاقية")));
    // A code without an agreement gives an empty text and not another language's.
    EXPECT_TRUE(LoadAgreementText("id").isEmpty());
}

TEST_F(LanguagesTest, JapaneseTextsSurviveTheCLocale)
{
    // A null array means the variable was not set, which differs from set but empty; the last line
    // needs this to restore it.
    const QByteArray lang = qgetenv("LANG");
    qputenv("LANG", "C");
    std::setlocale(LC_ALL, "C");
    StoreLanguage("ja");
    InitLanguages();
    EXPECT_EQ(Translate("mainframe.quick_install"), QString::fromUtf8("クイックインストール"));
    EXPECT_EQ(TranslateNarrow("mainframe.tip"), "ヒント");
    lang.isNull() ? qunsetenv("LANG") : qputenv("LANG", lang);
}

TEST_F(LanguagesTest, BrokenResourceLeavesTheTable)
{
    StoreLanguage("En");
    InitLanguages();
    EXPECT_FALSE(LoadTranslation(999, "IDR_TRANSLATE_BROKEN"));
    EXPECT_FALSE(LoadTranslation(160, "IDR_TRANSLATE_NONE"));
    EXPECT_FALSE(LoadTranslation(160, "../IDR_TRANSLATE_CN"));
    EXPECT_EQ(Translate("mainframe.tip"), "tip");
    // A later load replaces the keys it holds.
    EXPECT_TRUE(LoadTranslation(160, "IDR_TRANSLATE_Cn"));
    // The refused loads above used the same id 160, so the resource name decides whether a load
    // succeeds.
    EXPECT_EQ(Translate("mainframe.tip"), QString::fromUtf8("提示"));
}

TEST_F(LanguagesTest, SystemLanguageIds)
{
    struct Case
    {
        const char* locale;
        int id;
        bool arabic;
    };
    // Windows language ids hold the language in the low ten bits and the variant above them: 3073
    // is 3 * 1024 + 1 and 14337 is 14 * 1024 + 1, both Arabic.
    const Case cases[] = {{"zh_CN", 2052, false},
                          {"ar_EG", 3073, true},
                          {"de_DE", 1031, false},
                          {"ja_JP", 1041, false},
                          {"ar_AE", 14337, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageIdForLocale(c.locale), c.id) << c.locale;
        EXPECT_EQ(IsArabicLanguageId(LanguageIdForLocale(c.locale)), c.arabic) << c.locale;
    }
    // An unknown locale falls back to US English.
    EXPECT_EQ(LanguageIdForLocale("xx_YY"), 1033);
    EXPECT_TRUE(IsArabicLanguageId(14337));
    EXPECT_FALSE(IsArabicLanguageId(1025)); // ar-SA itself is a table row, not a variant
}

} // namespace
