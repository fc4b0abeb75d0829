/*
 * Drives the settings reader and writer against files on disk, and checks the folders it builds or
 * empties and the paths those files lie at. Tests on the fixture start from reset settings files,
 * so a missing file or key is a known starting state. Values go in through a setter and come back
 * through the matching getter, and some are also read with a separate QSettings object to check
 * what the file itself holds. The last test stands outside the fixture: it changes the environment
 * variable that picks the common folder and has to put it back for whatever runs after it.
 */
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "helpers/FixtureSettings.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// SetUp runs before every test of the fixture, so a value stored by one test is not taken for a
// default or a fresh write in the next.
class IniManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { fixtures::ResetSettingsFiles(); }
};

} // namespace

// A value is written under one spelling of a key and read under another. The first two rows name
// the same entry, so the running number matters: the second read must give v2, and a leftover v1
// would fail.
TEST_F(IniManagerTest, KeyFormsNameOneEntry)
{
    struct Case
    {
        const char* written;
        const char* read;
    };
    const Case cases[] = {
        {"/Struna2/ver", "Struna2/ver"},
        {"Struna2/ver", "/Struna2/ver"},
        {"Substitute\\NoticeSucceedCid", "/Substitute/NoticeSucceedCid"},
        {"/User/LoginRole", "User\\LoginRole"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString value = QString("v%1").arg(++n);
        IniManager::SetSubConfigIniValue(c.written, value);
        QString out;
        IniManager::GetSubConfigIniValue(c.read, "default", out);
        EXPECT_EQ(out, value) << c.written << " read as " << c.read;
    }
    // The backslash form lands in its own section of the file.
    QSettings file(AppPaths::SettingsIniPath(), QSettings::IniFormat);
    // v3 is the value of the third row, the one written with a backslash, so this expectation
    // depends on the order of the table.
    EXPECT_EQ(file.value("Substitute/NoticeSucceedCid").toString(), "v3");
}

// The six getter and setter pairs share one signature, which lets a table of function pointers run
// the same steps on them. The read of a missing key has to come before the first set, while the
// file does not exist yet.
TEST_F(IniManagerTest, EachFileHasItsOwnPathAndDefaults)
{
    using Getter = void (*)(const QString&, const QString&, QString&);
    using Setter = void (*)(const QString&, const QString&);
    struct Case
    {
        const char* name;
        Getter get;
        Setter set;
        QString path;
    };
    const Case cases[] = {
        {"user", IniManager::GetConfigIniValue, IniManager::SetConfigIniValue, AppPaths::UserIniPath()},
        {"settings", IniManager::GetSubConfigIniValue, IniManager::SetSubConfigIniValue,
         AppPaths::SettingsIniPath()},
        {"common", IniManager::GetCommonConfigIniValue, IniManager::SetCommonConfigIniValue,
         AppPaths::CommonIniPath()},
        {"b2s", IniManager::GetB2SConfigIniValue, IniManager::SetB2SConfigIniValue, AppPaths::B2SIniPath()},
        {"h5", IniManager::GetH5ConfigIniValue, IniManager::SetH5ConfigIniValue, AppPaths::H5IniPath()},
        {"test-mode", IniManager::GetTestmodeIniValue, IniManager::SetTestmodeIniValue,
         AppPaths::TestModeIniPath()},
    };
    for (const Case& c : cases) {
        // A text that is neither the default nor a stored value shows that the getter really
        // assigned its output.
        QString out = "untouched";
        c.get("/S/missing", "dflt", out);
        EXPECT_EQ(out, "dflt") << c.name << ": a missing file reads as the default";
        // The value starts with a character of three UTF-8 bytes, so a file written or read in a
        // narrower encoding would not give it back. The key is stored with a leading slash and
        // read without one.
        c.set("/S/K", QString::fromUtf8("\xe4\xb8\xad-1"));
        EXPECT_TRUE(QFileInfo::exists(c.path)) << c.name;
        c.get("S/K", "dflt", out);
        EXPECT_EQ(out, QString::fromUtf8("\xe4\xb8\xad-1")) << c.name;
        c.get("/S/other", "", out);
        EXPECT_EQ(out, "") << c.name << ": a missing key reads as the default";
    }
    // The table above takes its paths from AppPaths, so a wrong path would agree with itself
    // there; these lines spell the places out.
    EXPECT_EQ(AppPaths::UserIniPath(), AppPaths::UserDataDir() + "/config.ini");
    EXPECT_EQ(AppPaths::SettingsIniPath(), AppPaths::UserDataDir() + "/config/config.ini");
    EXPECT_EQ(AppPaths::TestModeIniPath(), AppPaths::UserDataDir() + "/TestMode.ini");
    EXPECT_EQ(AppPaths::PackConfigIniPath(), AppPaths::ProgramDir() + "/packconfig.ini");
}

// The default is for an absent key alone. A stored text that is no whole number gives 0: "yes",
// the empty text and "1.5" all read as 0, not as 7 or 1, while the spaces around " 4 " are
// ignored.
TEST_F(IniManagerTest, IntValuesParseDecimalsAndReadGarbageAsZero)
{
    struct Case
    {
        const char* stored; // nullptr: key absent
        int defaultValue;
        int expected;
    };
    const Case cases[] = {
        {nullptr, 7, 7}, {"12", 7, 12}, {"-3", 7, -3}, {"yes", 7, 0},
        {"", 7, 0},      {"1.5", 7, 0}, {" 4 ", 7, 4},
    };
    for (const Case& c : cases) {
        // Clears the entry of the row before, which a row with no stored value would otherwise
        // read in place of its default.
        fixtures::ResetSettingsFiles();
        if (c.stored != nullptr) {
            IniManager::SetSubConfigIniValue("/User/LoginRole", c.stored);
        }
        EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/User/LoginRole", c.defaultValue), c.expected)
            << (c.stored ? c.stored : "(absent)");
    }
}

// This getter differs from the others: with no file it leaves the output alone and does not assign
// the default "0". The path getter still succeeds, as it tells where the file would be. The test
// needs a program folder without packconfig.ini.
TEST_F(IniManagerTest, MissingPackageFileLeavesCallersValue)
{
    ASSERT_FALSE(QFileInfo::exists(AppPaths::PackConfigIniPath()));
    QString out = "caller";
    IniManager::GetPackConfigIniValue("/pack/pack_type", "0", out);
    EXPECT_EQ(out, "caller");
    QString path;
    EXPECT_TRUE(IniManager::GetInstance()->GetPackConfigIniPath(path));
    EXPECT_EQ(path, AppPaths::PackConfigIniPath());
}

TEST_F(IniManagerTest, OlderProductFileIsCreatedBeforeItsFirstEntry)
{
    // With the folder gone, the first setter has to create both folder and file. The second setter
    // writes to the same file and must keep the first entry.
    QDir(AppPaths::AppDataDir() + "/orvane").removeRecursively();
    IniManager::SetOldorvaneConfigIniValue("RESTARTINFO", "enterclassjson", R"({"a":1,"b":"x y"})");
    IniManager::SetQZPConfigIniValue("Course", "SupportQZP", "1");
    const QString path = AppPaths::AppDataDir() + "/orvane/config/config.ini";
    ASSERT_TRUE(QFileInfo::exists(path));
    QSettings file(path, QSettings::IniFormat);
    // QSettings reads an unquoted comma in an INI value as a list separator, and toString on such
    // a list gives an empty text. The match therefore shows that the JSON was stored quoted and
    // escaped.
    EXPECT_EQ(file.value("RESTARTINFO/enterclassjson").toString(), R"({"a":1,"b":"x y"})");
    EXPECT_EQ(file.value("Course/SupportQZP").toString(), "1");
}

TEST_F(IniManagerTest, FoldersAreBuiltAndCreatedWhereNeeded)
{
    const QString user = AppPaths::UserDataDir();
    QString out;
    IniManager::GetCommonConfigPath(out);
    EXPECT_EQ(out, user);
    IniManager::GetImageSaveFolder(42, out);
    EXPECT_EQ(out, user + "/users/42/Image");
    EXPECT_TRUE(QFileInfo(out).isDir());
    // Here the argument works both ways: it brings the last folder name in and takes the full path
    // out, so it has to be set again before the next such call.
    out = "7";
    IniManager::GetSaveAiTrainingVideoDir(out);
    EXPECT_EQ(out, user + "/ai_training_video/7");
    EXPECT_TRUE(QFileInfo(out).isDir());
    out = "temp_teacher";
    IniManager::GetSaveCourseImageDir(out);
    EXPECT_EQ(out,
              user + "/save_course_image/" + QDate::currentDate().toString("yyyyMMdd") + "/temp_teacher");
    EXPECT_TRUE(QFileInfo(out).isDir());
    IniManager::GetQZPDownloadFilePath(out);
    EXPECT_EQ(out, AppPaths::AppDataDir() + "/QZPlayer/DownloadFile");
    EXPECT_EQ(IniManager::GetSTRUNA2SavePath(), user + "/Struna2.0/");
    EXPECT_EQ(IniManager::GetlogFolderPath(), AppPaths::LogsDir());
    EXPECT_TRUE(IniManager::GetCurExeDir(out));
    // The folder given is the working directory of the process, which need not be the one the
    // program file lies in.
    EXPECT_EQ(out, QDir::currentPath());
}

// Pins the age limit from both sides: a folder dated 16 days back is emptied, one dated 15 days
// back is kept. On 20 March that means 0304 goes and 0305 stays. A name that does not parse as a
// date is left alone. The nested file shows that subfolders are emptied too.
TEST_F(IniManagerTest, OldCourseImageFoldersAreEmptied)
{
    const QString root = AppPaths::UserDataDir() + "/save_course_image/";
    const QDate today = QDate::currentDate();
    const QString old = root + today.addDays(-16).toString("yyyyMMdd");
    const QString kept = root + today.addDays(-15).toString("yyyyMMdd");
    const QString notDate = root + "notadate";
    for (const QString& dir : {old, kept, notDate}) {
        fixtures::WriteFile(dir + "/sub/pic.png", "x");
        fixtures::WriteFile(dir + "/top.png", "x");
    }
    IniManager::ClearSaveCourseImages();
    EXPECT_TRUE(QFileInfo(old).isDir()) << "the dated folder itself stays";
    EXPECT_TRUE(QDir(old).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_TRUE(QFileInfo::exists(kept + "/sub/pic.png"));
    EXPECT_TRUE(QFileInfo::exists(notDate + "/top.png"));
}

// The result is false when there was nothing to delete, so the empty folder has to be tried before
// it is filled. The null path matters because QDir takes an empty path for the current directory,
// whose content must not be deleted.
TEST_F(IniManagerTest, DeleteFolderRefusesEmptyAndMissingFolders)
{
    const QString dir = QDir::homePath() + "/to-empty";
    QDir().mkpath(dir);
    EXPECT_FALSE(IniManager::DeleteFolder(dir));
    EXPECT_FALSE(IniManager::DeleteFolder(dir + "/missing"));
    EXPECT_FALSE(IniManager::DeleteFolder(QString()));

    // A link inside goes, the folder it points at keeps its content.
    const QString outside = QDir::homePath() + "/outside";
    fixtures::WriteFile(outside + "/keep.txt", "k");
    fixtures::WriteFile(dir + "/a/b.txt", "x");
    ASSERT_TRUE(QFile::link(outside, dir + "/link"));
    EXPECT_TRUE(IniManager::DeleteFolder(dir));
    // QDir::System makes the listing include broken links, and Hidden the dot files, so neither
    // can be left behind unnoticed.
    EXPECT_TRUE(QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
}

// The variable's value is cleaned as text: the ".." takes "somewhere" away without that folder
// having to exist. With the variable unset, the system folder is used if it is a writable folder,
// else "common" under the user's data. Which branch is checked depends on the machine.
TEST(AppPathsTest, CommonFolderIsASetting)
{
    const QString saved = qEnvironmentVariable(AppPaths::kCommonDataEnv);
    qputenv(AppPaths::kCommonDataEnv, QByteArray("/tmp/somewhere/../tavlo-common"));
    EXPECT_EQ(AppPaths::CommonDataDir(), "/tmp/tavlo-common");
    EXPECT_EQ(AppPaths::CommonIniPath(), "/tmp/tavlo-common/config.ini");
    qunsetenv(AppPaths::kCommonDataEnv);
    const QFileInfo system(AppPaths::kSystemCommonDataDir);
    if (system.isDir() && system.isWritable()) {
        EXPECT_EQ(AppPaths::CommonDataDir(), system.absoluteFilePath());
    } else {
        EXPECT_EQ(AppPaths::CommonDataDir(), AppPaths::UserDataDir() + "/common");
    }
    // The checks above are EXPECT and not ASSERT, so a failed one still reaches this line and
    // later tests get their common folder back.
    qputenv(AppPaths::kCommonDataEnv, saved.toLocal8Bit());
    EXPECT_EQ(AppPaths::ConfigDir(), AppPaths::UserDataDir() + "/config");
    EXPECT_TRUE(AppPaths::UserDataDir().startsWith(QDir::homePath()));
}
