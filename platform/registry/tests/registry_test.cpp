/*
 * Exercises the registry through its public functions and checks the result both by reading values
 * back and by looking at the raw file. The fixture removes both store files before each test, so a
 * test starts without stored values. Most tests write, read and delete in one process; one plants
 * a damaged file by hand, and the last sets a child process and two threads to write the same key
 * at once. Paths come from StorePath throughout, so the tests follow whatever location the
 * environment sets.
 */
#include "registry/Registry.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace registry;

namespace {

class RegistryTest : public ::testing::Test
{
protected:
    // Two removals cover all three roots, because ClassesRoot lives in the user's file.
    void SetUp() override
    {
        QFile::remove(StorePath(Root::CurrentUser));
        QFile::remove(StorePath(Root::LocalMachine));
    }

    // Gives empty bytes for a missing file too, so tests compare against content they expect to be
    // there.
    static QByteArray FileBytes(Root root)
    {
        QFile f(StorePath(root));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Goes past the registry functions to plant lines they would not write. A failed ASSERT leaves
    // only this helper, not the test that called it.
    static void WriteFile(Root root, const QByteArray& bytes)
    {
        // The folder may be gone, since deleting the last key removes it.
        QDir().mkpath(QFileInfo(StorePath(root)).absolutePath());
        QFile f(StorePath(root));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(RegistryTest, StoresLiveWhereTheInstallScopeSays)
{
    const QString home = testsupport::TempHome();
    EXPECT_EQ(StorePath(Root::CurrentUser), home + "/.config/Tavlo/registry.ini");
    // Neither fallback in StorePath ends in this path, so it shows that the environment override
    // is in force.
    EXPECT_EQ(StorePath(Root::LocalMachine), home + "/machine/registry.ini");
    EXPECT_EQ(StorePath(Root::ClassesRoot), StorePath(Root::CurrentUser));

    ASSERT_EQ(WriteDword(Root::CurrentUser, "Software\\Tavlo", "A", 1), Status::Ok);
    struct stat info = {};
    ASSERT_EQ(stat(StorePath(Root::CurrentUser).toLocal8Bit().constData(), &info), 0);
    // Masks off the file type bits, leaving the permissions: read and write for the owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The two roots never share values.
    EXPECT_FALSE(ReadDword(Root::LocalMachine, "Software\\Tavlo", "A"));
    // Classes are the user's "Software\Classes".
    ASSERT_EQ(WriteString(Root::ClassesRoot, "kivra\\shell\\open\\command", "", "\"/opt/x\" \"%1\""),
              Status::Ok);
    // Written through ClassesRoot and read through CurrentUser by its full path, which proves that
    // the prefix is added and the file is shared.
    EXPECT_EQ(ReadString(Root::CurrentUser, "Software\\Classes\\kivra\\shell\\open\\command", ""),
              QString("\"/opt/x\" \"%1\""));
}

TEST_F(RegistryTest, FileFormIsTheDocumentedOne)
{
    // The stray backslashes must vanish: the next writes use the plain path, and the file below
    // shows a single section.
    ASSERT_EQ(WriteString(Root::CurrentUser, "\\Software\\\\Tavlo\\Player\\", "", "default"), Status::Ok);
    ASSERT_EQ(WriteDword(Root::CurrentUser, "Software\\Tavlo\\Player", "Volume", 50), Status::Ok);
    ASSERT_EQ(WriteString(Root::CurrentUser, "Software\\Tavlo\\Player", "Path", "/home/a \"b\"\\c\n2"),
              Status::Ok);
    // Every control character is escaped as a JSON string escapes it (the
    // install telemetry's members are escaped by the same function).
    ASSERT_EQ(
        WriteString(Root::CurrentUser, "Software\\Tavlo\\Player", "Tab", QString::fromLatin1("a\tb\x01\x1b")),
        Status::Ok);
    // Compares the whole file, so section layout, value order and escapes are all fixed here. 50
    // appears as 00000032, and the line break in the path as \n within one line.
    EXPECT_EQ(FileBytes(Root::CurrentUser), QByteArray("; Tavlo registry\n"
                                                       "\n[Software\\Tavlo\\Player]\n"
                                                       "@=\"default\"\n"
                                                       "\"Volume\"=dword:00000032\n"
                                                       "\"Path\"=\"/home/a \\\"b\\\"\\\\c\\n2\"\n"
                                                       "\"Tab\"=\"a\\tb\\u0001\\u001b\"\n"));
    // 0x1f is the last character that gets escaped for its code; 0x7f stays as it is.
    EXPECT_EQ(EscapeText(QString::fromLatin1("\"\x7f\x1f")), QString::fromLatin1("\\\"\x7f\\u001f"));
}

TEST_F(RegistryTest, ValuesRoundTripByType)
{
    // Each case fills one of the two optionals. The empty one serves as the expected answer when
    // the value is read as the other type.
    struct Case
    {
        const char* name;
        std::optional<QString> text;
        std::optional<quint32> dword;
    };
    // The texts imitate the file's own syntax: a section line, a value line, and a name with '='
    // and ']'. The control text passes its length, 7, because it contains a NUL that would
    // otherwise end it.
    const Case cases[] = {
        {"empty", QString(), std::nullopt},
        {"cjk", QString::fromUtf8("C:/课程/学生 \"引号\" \\ 反斜杠"), std::nullopt},
        {"lines", QString("a\r\nb\n[not a key]\n\"x\"=dword:00000001"), std::nullopt},
        // Raw control characters would leave the line (a form feed, a NUL)
        // or the editor's view of it.
        {"controls", QString::fromUtf16(u"\t\x01\x1b\f\x0b\x00x", 7), std::nullopt},
        {"zero", std::nullopt, 0u},
        {"max", std::nullopt, 0xFFFFFFFFu},
        {"=odd name]", QString("v"), std::nullopt},
    };
    // All cases are written before any is read, so a value that spoiled its neighbours' lines
    // would show up.
    for (const Case& c : cases) {
        if (c.text) {
            ASSERT_EQ(WriteString(Root::LocalMachine, "Software\\T", c.name, *c.text), Status::Ok) << c.name;
        } else {
            ASSERT_EQ(WriteDword(Root::LocalMachine, "Software\\T", c.name, *c.dword), Status::Ok) << c.name;
        }
    }
    for (const Case& c : cases) {
        EXPECT_EQ(ReadString(Root::LocalMachine, "Software\\T", c.name), c.text) << c.name;
        EXPECT_EQ(ReadDword(Root::LocalMachine, "Software\\T", c.name), c.dword) << c.name;
        EXPECT_EQ(TypeOf(Root::LocalMachine, "Software\\T", c.name),
                  c.text ? ValueType::String : ValueType::Dword);
    }
    // One name per case; an unescaped line break in a text would have changed the count.
    EXPECT_EQ(ValueNames(Root::LocalMachine, "Software\\T").size(), 7);
    // A new write of another type replaces the value.
    ASSERT_EQ(WriteDword(Root::LocalMachine, "Software\\T", "cjk", 7), Status::Ok);
    // The earlier text must not remain reachable once the value is a DWORD.
    EXPECT_FALSE(ReadString(Root::LocalMachine, "Software\\T", "cjk"));
    EXPECT_EQ(ReadDword(Root::LocalMachine, "Software\\T", "cjk"), 7u);
    EXPECT_FALSE(TypeOf(Root::LocalMachine, "Software\\T", "missing"));
}

TEST_F(RegistryTest, KeysAndNamesIgnoreLetterCaseAndKeepTheirSpelling)
{
    ASSERT_EQ(WriteString(Root::CurrentUser, "Software\\Tavlo", "UserLang", "En"), Status::Ok);
    // Differs from the first write only in letter case, so it must update that value and not add a
    // second key or name.
    ASSERT_EQ(WriteString(Root::CurrentUser, "SOFTWARE\\tavlo", "userlang", "ja"), Status::Ok);
    EXPECT_EQ(ReadString(Root::CurrentUser, "software\\TAVLO", "USERLANG"), QString("ja"));
    EXPECT_EQ(ValueNames(Root::CurrentUser, "Software\\Tavlo"), QStringList{"UserLang"});
    // The section line keeps the first spelling although the later write used another.
    EXPECT_TRUE(FileBytes(Root::CurrentUser).contains("[Software\\Tavlo]"));
}

TEST_F(RegistryTest, DeletesKeysWithTheirSubkeysOnly)
{
    // This name is a prefix of the next key's name, which would expose a delete that compared
    // plain text without looking for the backslash.
    ASSERT_EQ(WriteDword(Root::CurrentUser, "Software\\Tav", "a", 1), Status::Ok);
    ASSERT_EQ(WriteDword(Root::CurrentUser, "Software\\Tavlo", "b", 2), Status::Ok);
    ASSERT_EQ(WriteDword(Root::CurrentUser, "Software\\Tav\\Sub\\Deep", "c", 3), Status::Ok);
    // No section is named "Software" itself; the list comes from the paths below it.
    EXPECT_EQ(SubKeys(Root::CurrentUser, "Software"), (QStringList{"Tav", "Tavlo"}));
    // The stored key is two levels down, and only its first part is reported.
    EXPECT_EQ(SubKeys(Root::CurrentUser, "Software\\Tav"), QStringList{"Sub"});
    EXPECT_TRUE(KeyExists(Root::CurrentUser, "Software\\Tav\\Sub")); // only a subkey holds values

    EXPECT_EQ(DeleteKey(Root::CurrentUser, "software\\tav"), Status::Ok);
    EXPECT_FALSE(KeyExists(Root::CurrentUser, "Software\\Tav"));
    EXPECT_FALSE(KeyExists(Root::CurrentUser, "Software\\Tav\\Sub\\Deep"));
    // The sibling with the longer name has survived the delete.
    EXPECT_EQ(ReadDword(Root::CurrentUser, "Software\\Tavlo", "b"), 2u);
    EXPECT_EQ(DeleteKey(Root::CurrentUser, "Software\\Tav"), Status::NotFound);

    // Stored as "b" and deleted as "B"; the second delete then finds nothing.
    EXPECT_EQ(DeleteValue(Root::CurrentUser, "Software\\Tavlo", "B"), Status::Ok);
    EXPECT_EQ(DeleteValue(Root::CurrentUser, "Software\\Tavlo", "b"), Status::NotFound);
    EXPECT_TRUE(KeyExists(Root::CurrentUser, "Software\\Tavlo")); // an empty key stays
}

// The last key deleted takes the store's file, and its folder when nothing
// else is in it: an uninstall leaves no empty store behind.
TEST_F(RegistryTest, TheLastKeyDeletedTakesTheFile)
{
    const QString file = StorePath(Root::LocalMachine);
    const QString folder = QFileInfo(file).absolutePath();
    ASSERT_EQ(WriteString(Root::LocalMachine, "Software\\Tavlo", "a", "x"), Status::Ok);
    ASSERT_EQ(WriteString(Root::LocalMachine, "Software\\Other", "b", "y"), Status::Ok);
    ASSERT_EQ(DeleteKey(Root::LocalMachine, "Software\\Tavlo"), Status::Ok);
    EXPECT_TRUE(QFileInfo::exists(file)) << "a key is still there";
    // "Software" has no section of its own, yet deleting it takes the key below it and so empties
    // the store.
    ASSERT_EQ(DeleteKey(Root::LocalMachine, "Software"), Status::Ok);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(DeleteKey(Root::LocalMachine, "Software"), Status::NotFound);
    // A folder holding anything else stays.
    ASSERT_EQ(WriteString(Root::CurrentUser, "Software\\Tavlo", "a", "x"), Status::Ok);
    const QString userFolder = QFileInfo(StorePath(Root::CurrentUser)).absolutePath();
    QFile other(userFolder + "/other.ini");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_EQ(DeleteValue(Root::CurrentUser, "Software\\Tavlo", "a"), Status::Ok);
    // Deleting the only value leaves its section, so the store is not empty and the file stays.
    EXPECT_TRUE(QFileInfo::exists(StorePath(Root::CurrentUser))) << "an empty key is still a key";
    ASSERT_EQ(DeleteKey(Root::CurrentUser, "Software\\Tavlo"), Status::Ok);
    EXPECT_FALSE(QFileInfo::exists(StorePath(Root::CurrentUser)));
    EXPECT_TRUE(QFileInfo(userFolder).isDir());
    // SetUp removes only the stores, so this extra file has to be removed here.
    QFile::remove(other.fileName());
}

TEST_F(RegistryTest, RefusesBadArgumentsAndSkipsBrokenLines)
{
    // Nothing but separators normalises to an empty path.
    EXPECT_EQ(WriteString(Root::CurrentUser, "\\\\", "a", "x"), Status::BadArgument);
    EXPECT_EQ(WriteString(Root::CurrentUser, "Software\nX", "a", "x"), Status::BadArgument);
    EXPECT_EQ(WriteString(Root::CurrentUser, "Software", "a\r", "x"), Status::BadArgument);
    // The refusals come before any lock or folder is touched, so no store has appeared.
    EXPECT_FALSE(QFileInfo::exists(StorePath(Root::CurrentUser)));

    // One kind of damage per line: a value before any section, an unclosed text, an unknown
    // escape, three and nine digits instead of eight, text after the closing quote, and a line of
    // no known form. CRLF and LF ends are mixed on purpose.
    WriteFile(Root::CurrentUser, "\"orphan\"=\"before any key\"\n"
                                 "[Software\\T]\r\n"
                                 "\"good\"=\"yes\"\r\n"
                                 "\"open\"=\"no end\n"
                                 "\"esc\"=\"bad \\q escape\"\n"
                                 "\"short\"=dword:123\n"
                                 "\"big\"=dword:1FFFFFFFF\n"
                                 "\"tail\"=\"x\" junk\n"
                                 "garbage\n"
                                 "\"n\"=dword:0000000a\n");
    EXPECT_EQ(ValueNames(Root::CurrentUser, "Software\\T"), (QStringList{"good", "n"}));
    EXPECT_EQ(ReadDword(Root::CurrentUser, "Software\\T", "n"), 10u);
    // The next change keeps what parsed.
    ASSERT_EQ(WriteDword(Root::CurrentUser, "Software\\T", "m", 1), Status::Ok);
    // The write has rebuilt the file from the parsed values, so the good line must have come
    // through that.
    EXPECT_EQ(ReadString(Root::CurrentUser, "Software\\T", "good"), QString("yes"));
}

TEST_F(RegistryTest, WritersInTwoProcessesAndTwoThreadsLoseNothing)
{
    const int kEach = 25;
    // Names are the prefix plus a number, so the three writers do not overwrite each other and a
    // lost update shows as a missing name.
    auto writeRange = [](const char* prefix) {
        for (int i = 0; i < kEach; ++i) {
            if (WriteDword(Root::CurrentUser, "Software\\Race", QStringLiteral("%1%2").arg(prefix).arg(i),
                           i) != Status::Ok) {
                return false;
            }
        }
        return true;
    };
    // Forked before the second thread starts; otherwise the child could inherit a mutex held by a
    // thread that does not exist in it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Leaves without running exit handlers or the rest of the test run in the child; the exit
        // code carries the result.
        _exit(writeRange("p") ? 0 : 1);
    }
    bool threadOk = false;
    // This thread and the main one are kept apart by the mutex, the child by the lock file.
    std::thread other([&] { threadOk = writeRange("t"); });
    const bool mainOk = writeRange("m");
    // Must come before threadOk is read, and before the next ASSERT, whose early return would
    // destroy a running thread object and end the program.
    other.join();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(threadOk && mainOk);
    // 3 * 25 = 75 names. Had two writers read the same state, one's value would be missing.
    EXPECT_EQ(ValueNames(Root::CurrentUser, "Software\\Race").size(), 3 * kEach);
    // All writers are done, so the lock file must have been removed with the last lock.
    EXPECT_FALSE(QFileInfo::exists(StorePath(Root::CurrentUser) + ".lock"));
}

} // namespace
