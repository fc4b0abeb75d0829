/*
 * Runs the setup helpers for files, folders, profiles, registry values, digests, processor data
 * and desktop starts on real files and processes, and compares their results with values written
 * out in the code. The fixture gives each test a temporary folder and opens the run log inside it
 * before the body starts, so what the helpers log can be checked as well. LogLines closes that log
 * before it decodes it; a test that wants later messages has to call StartRunLog again. The
 * desktop start test also depends on who runs it: root goes through refusal and the drop to
 * another user, an ordinary user takes a shorter path.
 */
#include "common/AppPaths.h"
#include "common/Crt.h"
#include "common/Digest.h"
#include "common/LogDecoder.h"
#include "common/SetupLog.h"
#include "cpu_id/Cpu.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace setup;

namespace {

// Creates the parent folders first, because QFile does not, and replaces what the file held. The
// file is closed when the function returns, so the bytes are there for the caller's next step. The
// ASSERT leaves this function alone; the calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The process-wide run log into a file of the test's, read back as text.
class ToolboxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        logPath = dir.filePath("run.log");
        // The log lies in the temporary folder, so the folder has to be valid before the log is
        // opened. A return of 0 means it is open.
        ASSERT_EQ(StartRunLog(logPath, 10), 0);
    }
    void TearDown() override { StopRunLog(); }

    // Returns the message of each record without its prefix. Calling it again decodes the same
    // file, since nothing reopens the log.
    QStringList LogLines()
    {
        StopRunLog();
        QVector<DecodedRecord> records;
        DecodeRunLog(logPath, &records);
        QStringList lines;
        for (const DecodedRecord& r : records) {
            // Drops everything up to the first closing bracket: "[a] text" becomes "text". Without
            // a bracket indexOf gives -1, so mid(0) keeps the whole record.
            lines << r.text.mid(r.text.indexOf(']') + 1).trimmed();
        }
        return lines;
    }

    // Removed with the fixture, which is after TearDown has closed the log inside it.
    QTemporaryDir dir;
    QString logPath;
};

TEST_F(ToolboxTest, DeletesFilesReadOnlyOrMissing)
{
    const QString file = dir.filePath("ro.txt");
    WriteFile(file);
    // Takes away every write bit, so the first delete has a read-only state to clear and must
    // report it through the flag.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    bool cleared = false;
    EXPECT_TRUE(CrtDeleteFile(file, &cleared));
    EXPECT_TRUE(cleared);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(CrtDeleteFile(file, &cleared)); // missing counts as deleted
    // The flag still held true from the first call, so false here shows that the second call sets
    // it itself.
    EXPECT_FALSE(cleared);
    // A null path is a failure, unlike a path that names nothing on disk.
    EXPECT_FALSE(CrtDeleteFile(QString()));
}

TEST_F(ToolboxTest, RemovesTreesByModeWithoutFollowingLinks)
{
    // tree/a/f1, tree/a/b/ (empty), tree/f2, tree/out -> a folder outside
    const QString outside = dir.filePath("outside");
    WriteFile(outside + "/keep.txt");
    struct Case
    {
        int mode;
        bool result;
        bool rootStays;
        bool filesStay;
        bool emptyFolderStays;
    };
    // Mode 0 takes the whole tree. Mode 1 deletes the files and keeps the folders. Mode 2 leaves
    // the files and removes just the empty folder a/b; the root still holds f2, so it stays and
    // the result is false.
    const Case cases[] = {
        {0, true, false, false, false},
        {1, true, true, false, true},
        {2, false, true, true, false},
    };
    for (const Case& c : cases) {
        // A tree of its own for each mode (tree0, tree1, tree2), so what modes 1 and 2 leave
        // behind does not disturb the next round.
        const QString tree = dir.filePath(QStringLiteral("tree%1").arg(c.mode));
        WriteFile(tree + "/a/f1");
        WriteFile(tree + "/f2");
        QDir().mkpath(tree + "/a/b");
        // The link points out of the tree. A removal that descended through it would delete
        // keep.txt, which is checked after each mode.
        ASSERT_EQ(
            ::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(tree + "/out").constData()),
            0);
        EXPECT_EQ(CrtRecurseRemoveDirectory(tree, c.mode), c.result) << c.mode;
        EXPECT_EQ(QFileInfo::exists(tree), c.rootStays) << c.mode;
        EXPECT_EQ(QFileInfo::exists(tree + "/a/f1"), c.filesStay) << c.mode;
        EXPECT_EQ(QFileInfo(tree + "/a/b").isDir(), c.emptyFolderStays) << c.mode;
        EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt")) << "the link was followed in mode " << c.mode;
    }
    // A missing folder counts as removed, while a plain file at the path is refused, left to its
    // owner and logged.
    EXPECT_TRUE(CrtRecurseRemoveDirectory(dir.filePath("missing"), 0));
    WriteFile(dir.filePath("plain.txt"));
    EXPECT_FALSE(CrtRecurseRemoveDirectory(dir.filePath("plain.txt"), 0));
    EXPECT_TRUE(LogLines().contains("CrtRecurseRemoveDirectory path is not a directory: path=" +
                                    dir.filePath("plain.txt")));
}

TEST_F(ToolboxTest, AccessGrantsAreSkippedAndDeleteModeRemovesTheTree)
{
    const QString tree = dir.filePath("install");
    WriteFile(tree + "/bin/QZClient");
    const QString outside = dir.filePath("elsewhere");
    WriteFile(outside + "/keep.txt");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(tree + "/link").constData()), 0);
    struct stat before = {};
    ASSERT_EQ(::stat(QFile::encodeName(tree + "/bin/QZClient").constData(), &before), 0);

    // With false as the last argument the call changes no rights and logs that it skipped them;
    // with true, further down, the same call deletes the tree but not what its link leads to.
    CAccessRight().SetPathFileAccessRightLow(tree, "Users", false);
    struct stat after = {};
    ASSERT_EQ(::stat(QFile::encodeName(tree + "/bin/QZClient").constData(), &after), 0);
    // Compares the whole mode word, so a change to any permission bit of the file would show.
    EXPECT_EQ(after.st_mode, before.st_mode); // nothing granted
    CAccessRight().SetPathFileAccessRightLow(tree, "Users", true);
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
    EXPECT_TRUE(LogLines().join('\n').contains("CAccessRight skipped: full access for Users on " + tree));
}

TEST_F(ToolboxTest, ProfileWriteIntoMissingFolderFailsAndSaysWhy)
{
    const QString file = dir.filePath("config.ini");
    // The profile file does not exist yet; the write creates it because its folder is there.
    EXPECT_TRUE(CrtProfileWriteString("LANGUAGE", "userlang", "En", file));
    QString out;
    EXPECT_TRUE(CrtProfileReadString("LANGUAGE", "userlang", out, 16, file));
    EXPECT_EQ(out, "En");
    EXPECT_FALSE(CrtProfileReadString("LANGUAGE", "missing", out, 16, file));
    // A missing key yields the caller's default, here 7.
    EXPECT_EQ(CrtProfileGetInt("LANGUAGE", "missing", 7, file), 7);

    // None of the three folders exists. The write must fail without creating them, which the check
    // on "no" shows.
    const QString lost = dir.filePath("no/such/folder/config.ini");
    EXPECT_FALSE(CrtProfileWriteString("LANGUAGE", "userlang", "En", lost));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("no")));
    const QStringList lines = LogLines();
    // The line has to match as a whole. 4294967295 is a 32-bit value with all bits set, logged as
    // the attributes of a parent that cannot be looked up.
    const QString expected = "CrtProfileWriteString failed: section=LANGUAGE, key=userlang, profile=" + lost +
                             ", error=2, parent=" + dir.filePath("no/such/folder") +
                             ", parent_attributes=4294967295, parent_error=2";
    EXPECT_TRUE(lines.contains(expected)) << lines.join('\n').toStdString();
}

TEST_F(ToolboxTest, RegistryValuesByTypeAndLength)
{
    const QString key = "Software\\Tavlo\\Probe";
    EXPECT_TRUE(CrtRegSetDword(HKEY_CURRENT_USER, key, "Count", 5));
    EXPECT_TRUE(CrtRegSetString(HKEY_CURRENT_USER, key, "Path", QString(259, 'p')));
    EXPECT_TRUE(CrtRegSetString(HKEY_CURRENT_USER, key, "Long", QString(260, 'l')));
    // A null string is stored as a value of length 0, so reading it back succeeds, which sets it
    // apart from a missing value.
    EXPECT_TRUE(CrtRegSetString(HKEY_CURRENT_USER, key, "Empty", QString()));
    struct Case
    {
        const char* value;
        bool found;
        int length;
    };
    const Case cases[] = {
        {"Path", true, 259}, // 520 bytes with its zero: fits the 260-character buffer
        {"Long", false, 0},  // one character too many: nothing half copied
        {"Count", false, 0}, // a DWORD is not a string
        {"Empty", true, 0},  {"Missing", false, 0},
    };
    for (const Case& c : cases) {
        // Starts with text in it, so a failed read has to clear the output: "Long" must end with
        // size 0, not 5.
        QString out = "stale";
        EXPECT_EQ(CrtRegGetString(HKEY_CURRENT_USER, key, c.value, out), c.found) << c.value;
        EXPECT_EQ(out.size(), c.length) << c.value;
    }
    QString out;
    // A buffer length of 0 has no room for the terminating zero, so even a value that exists is
    // not returned.
    EXPECT_FALSE(CrtRegGetString(HKEY_CURRENT_USER, key, "Path", out, 0));
    // The default 9 differs from the stored 5, so the result tells a real read from a fallback.
    EXPECT_EQ(CrtRegGetDword(HKEY_CURRENT_USER, key, "Count", 9), 5u);
    EXPECT_EQ(CrtRegGetDword(HKEY_CURRENT_USER, key, "Path", 9), 9u); // a string is not a DWORD
    EXPECT_TRUE(CrtRegGetBool(HKEY_CURRENT_USER, key, "Missing", true));
    // Deletes the parent of the key used above; the check after it shows that subkeys go along.
    EXPECT_TRUE(CrtRegDeleteKey(HKEY_CURRENT_USER, "Software\\Tavlo"));
    EXPECT_FALSE(CrtRegKeyExists(HKEY_CURRENT_USER, key));
}

TEST_F(ToolboxTest, FoldersResourcesAndProcessor)
{
    const QString deep = dir.filePath("a/b/c");
    // The second argument decides how an existing folder counts: success with true, failure with
    // false. Missing parents are created on the way.
    EXPECT_TRUE(CrtCreateDirectory(deep, true));
    EXPECT_TRUE(CrtCreateDirectory(deep, true)); // existing
    EXPECT_FALSE(CrtCreateDirectory(deep, false));
    // This one returns an error number instead of a bool, EINVAL for an empty path.
    EXPECT_EQ(CrtCreateDirectoryTree(QString()), EINVAL);

    // Both flags start as true. A resource that is not found turns its own flag to false and
    // leaves the file's flag untouched.
    bool resourceFlag = true;
    bool fileFlag = true;
    EXPECT_FALSE(CrtExtractResourceToFile(dir.filePath("x"), ":/setup/none", &resourceFlag, &fileFlag));
    EXPECT_FALSE(resourceFlag);
    EXPECT_TRUE(fileFlag);
    resourceFlag = true;
    // The folder "out" does not exist before, so the extraction has to create it.
    EXPECT_TRUE(CrtExtractResourceToFile(
        dir.filePath("out/tr.json"), ":/setup/translations/IDR_TRANSLATE_EN/163", &resourceFlag, &fileFlag));
    EXPECT_TRUE(QFile(dir.filePath("out/tr.json")).size() > 100);

    char brand[48] = {};
    // Copies the 21 characters without a terminating zero; the rest of the 48 bytes is already
    // zero. BrandFrom has to drop the three leading spaces and stop at the first zero.
    std::memcpy(brand, "   Test CPU @ 3.00GHz", 21);
    EXPECT_EQ(machine::CCPU::BrandFrom(brand, 48), "Test CPU @ 3.00GHz");
    // CPUID returns the vendor in three registers of four bytes, which makes 12.
    EXPECT_EQ(machine::CCPU().VendorString().size(), 12u);
    EXPECT_EQ(CrtMd5BufferHex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(CMD5Checksum::GetMD5(QByteArray()), "d41d8cd98f00b204e9800998ecf8427e");
    WriteFile(dir.filePath("abc.txt"), "abc");
    EXPECT_EQ(CMD5Checksum::GetMD5OfFile(dir.filePath("abc.txt")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(CMD5Checksum::GetMD5OfFile(dir.filePath("missing.txt")), "");
    // Four bytes are one full group of three and one byte over, which gives two characters and two
    // padding signs.
    EXPECT_EQ(CBase64::Encode("foob"), "Zm9vYg==");
    // The bits 11111011 11111111 split into 62, 63 and 60, so the result covers both special
    // characters, "+" and "/", and a single padding sign.
    EXPECT_EQ(CBase64::Encode(QByteArray("\xfb\xff", 2)), "+/8=");
    // The usual check value of CRC-32 for the nine digits.
    EXPECT_EQ(CrtCrc32("123456789"), 0xCBF43926u);
}

TEST_F(ToolboxTest, DesktopStartRunsAsTheDesktopUserAndNothingAsRoot)
{
    // A folder any user may write, with a script that records who ran it.
    QTemporaryDir shared(QDir::tempPath() + "/tavlo-desktop-XXXXXX");
    ASSERT_TRUE(shared.isValid());
    // QTemporaryDir creates the folder for its owner alone. The script runs as another user later
    // and has to enter it and write uid.txt there.
    testsupport::SetFolderMode(shared.path(), 0777);
    const QString script = shared.filePath("who.sh");
    QString why;
    // The script takes the output folder as its first argument. Everyone may read and execute it,
    // since a shell running as the other user has to open it.
    ASSERT_TRUE(testsupport::WriteProgram(script, "#!/bin/sh\nid -u > \"$1/uid.txt\"\n", &why,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                              QFile::ExeOther))
        << why.toStdString();
    const QString uidFile = shared.filePath("uid.txt");
    // A program that cannot start is reported as such, never as started.
    const QString plain = shared.filePath("plain.txt");
    WriteFile(plain, "not a program\n");
    // Without root there is no user to switch to: the program starts as the caller, and the rest
    // of the test does not apply.
    if (!testsupport::RunsAsRoot()) {
        for (const QString& program : {shared.filePath("missing"), plain}) {
            EXPECT_EQ(RunAsDesktopUser(program, QString(), QString()), DesktopStart::Failed)
                << program.toStdString();
        }
        EXPECT_TRUE(LogLines().join('\n').contains("exec failed"));
        EXPECT_EQ(RunAsDesktopUser(script, shared.path(), shared.path()), DesktopStart::Started);
        // Started is reported while the script may still be running. The shell creates uid.txt
        // empty before id writes to it, so the wait is for a size above 0, not for the file.
        ASSERT_TRUE(testsupport::WaitFor([&] { return QFile(uidFile).size() > 0; }, 5000));
        return;
    }
    // Kept to be put back at the end. Both variables are cleared so that root has nobody to start
    // the program as.
    const QByteArray sudo = qgetenv("SUDO_UID");
    const QByteArray pkexec = qgetenv("PKEXEC_UID");
    qunsetenv("SUDO_UID");
    qunsetenv("PKEXEC_UID");
    // Root with no desktop user to start it as (a root /S without /Quiet,
    // root at the desktop): the client would run as root, its browser
    // without a sandbox. Nothing starts, and the log says why.
    EXPECT_EQ(RunAsDesktopUser(script, shared.path(), shared.path()), DesktopStart::Refused);
    // A variable that names root itself is refused just like a missing one.
    qputenv("SUDO_UID", "0");
    EXPECT_EQ(RunAsDesktopUser(script, shared.path(), shared.path()), DesktopStart::Refused);
    // Refused before any fork: no start can still be on its way.
    EXPECT_FALSE(QFileInfo::exists(uidFile));
    const QStringList refused = LogLines().filter("no desktop user");
    // One line for each of the two refused starts.
    ASSERT_EQ(refused.size(), 2) << LogLines().join('\n').toStdString();
    EXPECT_TRUE(refused[0].contains("nothing is started as root")) << refused[0].toStdString();
    EXPECT_TRUE(refused[0].contains("who.sh")) << refused[0].toStdString();
    // LogLines closed the log, and the next starts have to be logged again.
    ASSERT_EQ(StartRunLog(logPath, 10), 0);

    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Names an unprivileged user as the one behind sudo, so from here root can start programs as
    // that user.
    qputenv("SUDO_UID", QByteArray::number(nobody->pw_uid));
    // A program that cannot start is reported as such, never as started.
    for (const QString& program : {shared.filePath("missing"), plain}) {
        EXPECT_EQ(RunAsDesktopUser(program, QString(), QString()), DesktopStart::Failed)
            << program.toStdString();
    }
    EXPECT_TRUE(LogLines().join('\n').contains("exec failed"));
    ASSERT_EQ(StartRunLog(logPath, 10), 0);
    EXPECT_EQ(RunAsDesktopUser(script, shared.path(), shared.path()), DesktopStart::Started);
    ASSERT_TRUE(testsupport::WaitFor([&] { return QFile(uidFile).size() > 0; }, 5000));
    QFile f(uidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed().toUInt(), nobody->pw_uid);
    // A folder the desktop user may not enter: the start fails as the user.
    QTemporaryDir closed;
    // Belongs to root and is closed to others, so entering it works before the switch of user and
    // fails after it.
    testsupport::SetFolderMode(closed.path(), 0700);
    EXPECT_EQ(RunAsDesktopUser(script, shared.path(), closed.path()), DesktopStart::Failed);
    EXPECT_TRUE(LogLines().join('\n').contains("dropping to the user or entering the folder failed"));
    // A null value means the variable was not set, which differs from set but empty. PKEXEC_UID is
    // unset at this point, so it needs work only if it had a value.
    sudo.isNull() ? qunsetenv("SUDO_UID") : qputenv("SUDO_UID", sudo);
    if (!pkexec.isNull()) {
        qputenv("PKEXEC_UID", pkexec);
    }
}

} // namespace
