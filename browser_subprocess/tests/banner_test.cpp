// The test-mode banner: which pages get it, its label and its pictures.
#include "app/QZCefSubProcessQt/TestModeScript.h"
#include "common/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Spelled as UTF-8 bytes so the source file's encoding does not matter; read it back with
// QString::fromUtf8.
const char kChinese[] = "\xe6\xb5\x8b\xe8\xaf\x95\xe6\xa8\xa1\xe5\xbc\x8f";

// Creates missing parent folders and replaces an existing file. A failed ASSERT leaves only this
// helper: the test is marked failed, but its caller runs on. The file is closed on return, so the
// code under test reads the full bytes.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(TestModeBanner, WhichPagesGetWhichBanner)
{
    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    WriteFile(pictures.filePath("close.png"), "CLOSE");
    WriteFile(pictures.filePath("warning.png"), "WARNING");
    // Relative means the script names the picture files; Embedded means it carries their bytes as
    // Base64 data URLs.
    enum Expect
    {
        None = 1,
        Relative,
        Embedded,
    };
    struct Case
    {
        const char* url;
        bool testMode;
        Expect expect;
    };
    const Case cases[] = {
        {"https://h.test/web/board.HTML?x=1", true, Relative},
        {"https://h.test/web/Board.html", false, None},
        {"https://h.test/chat-1v1-kid.html", true, Embedded},
        {"https://h.test/qz/timetable/index?id=3", true, Embedded},
        {"https://h.test/CritInQz/LessonList", true, Embedded},
        {"https://qz/timetable/index.test/page", true, None},
        {"https://h.test/course/H5Course.html", true, Embedded},
        {"https://h.test/other.html", true, None},
        {"file:///tmp/chat-1v1.html", false, None},
    };
    for (const Case& c : cases) {
        QString script;
        const bool built = testmode::BuildScript(
            c.url, c.url, c.testMode, [] { return false; }, pictures.path(), script);
        EXPECT_EQ(built, c.expect != None) << c.url;
        if (!built) {
            continue;
        }
        EXPECT_TRUE(script.contains("TESTMODE")) << c.url;
        // WrapForPage puts the script inside a double-quoted text, where any of these three
        // characters would end or change that text.
        EXPECT_FALSE(script.contains('"') || script.contains('\\') || script.contains('\n')) << c.url;
        if (c.expect == Relative) {
            EXPECT_TRUE(script.contains("'warning.png'") && script.contains("'close.png'")) << c.url;
        } else {
            // The bytes need not be a real picture: WARNING simply becomes V0FSTklORw==.
            EXPECT_TRUE(script.contains("'data:image/png;base64," + QByteArray("WARNING").toBase64() + "'"))
                << c.url;
            EXPECT_TRUE(script.contains("'data:image/png;base64," + QByteArray("CLOSE").toBase64() + "'"))
                << c.url;
        }
    }

    // The label follows the user's language; a missing picture drops the
    // banner everywhere but on the board.
    QString script;
    ASSERT_TRUE(testmode::BuildScript(
        "https://h.test/chat-1v1.html", "", true, [] { return true; }, pictures.path(), script));
    EXPECT_TRUE(script.contains(QString::fromUtf8(kChinese)));
    EXPECT_FALSE(script.contains("TESTMODE"));
    // close.png stays in place, so one missing picture is enough to refuse an embedded banner. The
    // board's script only names its pictures and is still built.
    QFile::remove(pictures.filePath("warning.png"));
    EXPECT_FALSE(testmode::BuildScript(
        "https://h.test/chat-1v1.html", "", true, [] { return false; }, pictures.path(), script));
    EXPECT_TRUE(testmode::BuildScript(
        "https://h.test/Board.html", "", true, [] { return false; }, pictures.path(), script));

    // The page wrapper holds the script inside one double-quoted text.
    const QString wrapped = testmode::WrapForPage("var a = 'x';");
    EXPECT_TRUE(wrapped.contains("document.createTextNode(\"var a = 'x';\")"));
}

TEST(TestModeBanner, MachineFacts)
{
    QTemporaryDir common;
    ASSERT_TRUE(common.isValid());
    // Points the common data folder at an empty temporary one, so the results do not depend on the
    // machine's own settings.
    qputenv(AppPaths::kCommonDataEnv, common.path().toUtf8());
    EXPECT_FALSE(testmode::ReadTestMode());
    // An empty file is enough: its presence turns test mode on, not its content.
    WriteFile(AppPaths::TestModeIniPath(), "");
    EXPECT_TRUE(testmode::ReadTestMode());
    QFile::remove(AppPaths::TestModeIniPath());

    struct Case
    {
        const char* value;
        bool chinese;
    };
    // The language value is compared with its letter case, so Cn counts and cn does not. The null
    // row leaves the ini file out altogether.
    for (const Case& c : {Case{"Cn", true}, Case{"cn", false}, Case{"En", false}, Case{nullptr, false}}) {
        QFile::remove(AppPaths::CommonIniPath());
        if (c.value) {
            // The settings object must go out of scope before the check below, since its
            // destructor writes the value to the file.
            QSettings ini(AppPaths::CommonIniPath(), QSettings::IniFormat);
            ini.setValue("LANGUAGE/userlang", c.value);
        }
        EXPECT_EQ(testmode::ReadChineseUserLanguage(), c.chinese) << (c.value ? c.value : "(none)");
    }
    // The temporary folder goes with this test, so later tests in the process must not be pointed
    // at it.
    qunsetenv(AppPaths::kCommonDataEnv);
}
