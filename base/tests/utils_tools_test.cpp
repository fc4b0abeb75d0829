#include "common/AppPaths.h"
#include "log/LogManager.h"
#include "testsupport/Programs.h"
#include "testsupport/Responsive.h"
#include "testsupport/Semaphore.h"
#include "testsupport/TestEnv.h"
#include "utils/FileDigest.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// "/S/K", "S/K" and "S\K" name one entry, whichever form wrote it.
TEST(ToolsIni, KeyFormsNameOneEntry)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    const QStringList forms = {"/Substitute/NoticeSucceedCid", "Substitute/NoticeSucceedCid",
                               "Substitute\\NoticeSucceedCid"};
    int round = 0;
    for (const QString& writer : forms) {
        const QString value = QString::number(++round);
        ASSERT_EQ(Tools::WriteIni(path, writer, value), 0) << writer.toStdString();
        for (const QString& reader : forms) {
            QString out;
            Tools::ReadIni(path, reader, "dflt", out);
            EXPECT_EQ(out, value) << "written as " << writer.toStdString() << ", read as "
                                  << reader.toStdString();
        }
    }
    // One section with one key, whatever the form.
    const QByteArray text = ReadAll(path);
    EXPECT_EQ(text.count("[Substitute]"), 1);
    EXPECT_EQ(text.count("NoticeSucceedCid="), 1);

    // Taken out again: readers see the default at once, the file loses it.
    ASSERT_EQ(Tools::WriteIni(path, "/Substitute/Other", "kept"), 0);
    ASSERT_EQ(Tools::RemoveIni(path, forms.last()), 0);
    QString out;
    Tools::ReadIni(path, forms.first(), "dflt", out);
    EXPECT_EQ(out, "dflt");
    ASSERT_EQ(Tools::FlushIni(path), 0);
    EXPECT_FALSE(ReadAll(path).contains("NoticeSucceedCid="));
    EXPECT_TRUE(ReadAll(path).contains("Other=kept"));
}

TEST(ToolsIni, MissingFileOrKeyGivesDefault)
{
    QTemporaryDir dir;
    QString out = "stale";
    Tools::ReadIni(dir.filePath("none.ini"), "/User/LoginRole", "0", out);
    EXPECT_EQ(out, "0");
    ASSERT_EQ(Tools::WriteIni(dir.filePath("a.ini"), "/User/Other", "x"), 0);
    Tools::ReadIni(dir.filePath("a.ini"), "/User/LoginRole", "", out);
    EXPECT_EQ(out, "");
}

// The file holds GBK bytes, so files written by the older client read back.
TEST(ToolsIni, GbkRoundTrip)
{
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    ASSERT_NE(gbk, nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath("acc.ini");
    const QString chinese = QString::fromUtf8("\xe5\xbc\xa0\xe4\xb8\x89 \xe8\x80\x81\xe5\xb8\x88");
    ASSERT_EQ(Tools::WriteIni(path, "/User/NickName", chinese), 0);
    EXPECT_TRUE(ReadAll(path).contains(gbk->fromUnicode(chinese)));
    QString out;
    Tools::ReadIni(path, "User/NickName", "", out);
    EXPECT_EQ(out, chinese);

    // A file written by hand in GBK.
    const QString other = dir.filePath("old.ini");
    WriteAll(other, "[Course]\nTitle=" + gbk->fromUnicode(chinese) + "\n");
    Tools::ReadIni(other, "/Course/Title", "", out);
    EXPECT_EQ(out, chinese);
}

// A value GBK cannot hold (an "Ü" of the user's home folder, a Turkish or
// French name) reads back as it was written, from a file in a folder whose
// name has a space and such a letter; what GBK holds stays GBK bytes, and a
// file the older client wrote keeps its values through a later write.
TEST(ToolsIni, EveryValueReadsBackAsWritten)
{
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    ASSERT_NE(gbk, nullptr);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QString::fromUtf8("\xc3\x9c"
                                                          "ber Uns/data"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/config.ini";
    const QString chinese = QString::fromUtf8("\xe5\xbc\xa0\xe4\xb8\x89 \xe8\x80\x81\xe5\xb8\x88");
    struct Case
    {
        const char* key;
        QString value;
        bool gbkBytes; // GBK holds the whole value: its bytes are in the file
    };
    const std::vector<Case> cases = {
        {"/HTTPHOST/CaBundle", folder + "/tls/ca.pem", false},
        {"/Names/Cedilla", QString::fromUtf8("Fran\xc3\xa7oise \xc3\xa7"), false},
        {"/Names/Breve",
         QString::fromUtf8("\xc4\x9f A\xc4\x9f"
                           "a"),
         false},
        {"/Names/Chinese", chinese, true},
        {"/Names/Plain", "plain text 123", true},
        // GBK holds the small u with diaeresis of pinyin, not its capital.
        {"/Names/Pinyin", QString::fromUtf8("l\xc3\xbc"), true},
        // Hex digits after the letter, quotes, a list's comma, spaces at
        // the ends, GBK text beside it, a character beyond the first plane.
        {"/Edge/Digits",
         QString::fromUtf8("\xc3\x9c"
                           "0fab \xc3\x9c\xc3\x9c"
                           "1"),
         false},
        {"/Edge/Quoted", QString::fromUtf8(" \xc3\x9c, \"x\"=\xc3\x9c "), false},
        {"/Edge/Mixed", QString::fromUtf8("\xe4\xb8\xad\xc3\x9c\xe6\x96\x87\\d"), false},
        {"/Edge/Emoji",
         QString::fromUtf8("\xf0\x9f\x98\x80"
                           "1"),
         false},
        {"/Edge/Last", QString::fromUtf8("end \xc3\x9c"), false},
    };
    QList<QPair<QString, QString>> values;
    for (const Case& c : cases) {
        values << qMakePair(QString::fromLatin1(c.key), c.value);
    }
    ASSERT_EQ(Tools::WriteIniValues(path, values), 0);
    ASSERT_EQ(Tools::FlushIni(path), 0);

    const QByteArray bytes = ReadAll(path);
    // Nothing was put in place of a character.
    EXPECT_FALSE(bytes.contains('?')) << bytes.constData();
    QSettings other(path, QSettings::IniFormat);
    other.setIniCodec(gbk);
    for (const Case& c : cases) {
        QString out;
        Tools::ReadIni(path, c.key, "dflt", out);
        EXPECT_EQ(out, c.value) << c.key;
        // As another program reads the file: QSettings with GBK.
        EXPECT_EQ(other.value(QString::fromLatin1(c.key).mid(1)).toString(), c.value) << c.key;
        if (c.gbkBytes) {
            EXPECT_TRUE(bytes.contains(gbk->fromUnicode(c.value))) << c.key;
        }
    }

    // A file written in GBK by the older client, then written again.
    const QString old = folder + "/acc.ini";
    const QString pinyin = QString::fromUtf8("\xc3\xbc");
    // Keys in the order QSettings writes them.
    const QByteArray oldText =
        "[User]\nHome=/home/" + gbk->fromUnicode(pinyin) + "\nNickName=" + gbk->fromUnicode(chinese) + "\n";
    WriteAll(old, oldText);
    // Unchanged by a write that GBK holds.
    ASSERT_EQ(Tools::WriteIni(old, "/User/Role", "1"), 0);
    ASSERT_EQ(Tools::FlushIni(old), 0);
    EXPECT_EQ(ReadAll(old), oldText + "Role=1\n");
    ASSERT_EQ(Tools::WriteIni(old, "/User/Folder", folder), 0);
    ASSERT_EQ(Tools::FlushIni(old), 0);
    QString out;
    Tools::ReadIni(old, "/User/NickName", "", out);
    EXPECT_EQ(out, chinese);
    Tools::ReadIni(old, "/User/Home", "", out);
    EXPECT_EQ(out, "/home/" + pinyin);
    Tools::ReadIni(old, "/User/Folder", "", out);
    EXPECT_EQ(out, folder);
    EXPECT_TRUE(ReadAll(old).contains("NickName=" + gbk->fromUnicode(chinese) + "\n"));
}

TEST(ToolsIni, HandWrittenValuesReadAsText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TestMode.ini");
    WriteAll(path, "[TestMode]\nHosts=a.example,b.example\nCoursePage=12\n");
    QString out;
    Tools::ReadIni(path, "/TestMode/Hosts", "", out);
    EXPECT_EQ(out, "a.example,b.example");
    Tools::ReadIni(path, "TestMode\\CoursePage", "", out);
    EXPECT_EQ(out, "12");
    // Written with commas, read back unchanged.
    ASSERT_EQ(Tools::WriteIni(path, "/TestMode/List", "x, y,z"), 0);
    Tools::ReadIni(path, "/TestMode/List", "", out);
    EXPECT_EQ(out, "x, y,z");
}

// Settings in the user's data folder say who the user is and where: the
// file, its folder and the data folder are the user's alone whatever the
// umask, for a new file in a new folder and for an older file and folder
// left open. A file elsewhere (the machine's common config, read by every
// user) keeps the umask's mode.
TEST(ToolsIni, SettingsInTheDataFolderAreTheUsersAlone)
{
    const QString data = AppPaths::UserDataDir();
    const QString fresh = data + "/fresh " + QString::number(::getpid()) + "/config.ini";
    const QString older = data + "/older/config.ini";
    QTemporaryDir elsewhere;
    const QString common = elsewhere.filePath("common/config.ini");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(older).path()));
    WriteAll(older, "[User]\nName=x\n");
    for (const QString& open : {data, QFileInfo(older).path(), older}) {
        ASSERT_TRUE(QFileInfo(open).isDir() ? testsupport::SetFolderMode(open, 0755)
                                            : ::chmod(QFile::encodeName(open).constData(), 0644) == 0);
    }
    const mode_t before = ::umask(022);
    for (const QString& path : {fresh, older, common}) {
        EXPECT_EQ(Tools::WriteIni(path, "/User/Token", "secret"), 0) << path.toStdString();
        EXPECT_EQ(Tools::FlushIni(path), 0) << path.toStdString();
    }
    ::umask(before);
    const auto modeOf = [](const QString& path) {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
    };
    for (const QString& path : {data, QFileInfo(fresh).path(), fresh, QFileInfo(older).path(), older}) {
        EXPECT_EQ(modeOf(path) & 0077, 0u) << path.toStdString() << " " << std::oct << modeOf(path);
    }
    EXPECT_EQ(modeOf(common), 0644u) << std::oct << modeOf(common);
    QString out;
    Tools::ReadIni(older, "/User/Name", "", out);
    EXPECT_EQ(out, "x");
    QDir(QFileInfo(fresh).path()).removeRecursively();
    QDir(QFileInfo(older).path()).removeRecursively();
}

TEST(ToolsIni, FailedWriteIsReported)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath("file");
    WriteAll(blocker, "x");
    // The folder of the ini is a plain file: nothing can be written.
    EXPECT_NE(Tools::WriteIni(blocker + "/sub/config.ini", "/A/B", "1"), 0);
}

TEST(ToolsFiles, RenameCases)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.txt");
    const QString b = dir.filePath("b.txt");
    const QString upper = dir.filePath("A.txt");

    // Same path: nothing happens, the file survives.
    WriteAll(a, "A");
    EXPECT_TRUE(Tools::Rename(a, a));
    EXPECT_TRUE(Tools::Rename(a, dir.path() + "/./a.txt"));
    EXPECT_EQ(ReadAll(a), "A");

    // Letter case counts here: a.txt and A.txt are two files.
    WriteAll(upper, "upper");
    EXPECT_TRUE(Tools::Rename(a, upper));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(ReadAll(upper), "A");

    // The target is replaced.
    WriteAll(b, "old");
    EXPECT_TRUE(Tools::Rename(upper, b));
    EXPECT_EQ(ReadAll(b), "A");

    // A missing source is not an error and leaves the target alone.
    EXPECT_TRUE(Tools::Rename(dir.filePath("missing"), b));
    EXPECT_EQ(ReadAll(b), "A");

    // Two names of one file (a link): the file must survive.
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(QFile::link(b, link));
    EXPECT_TRUE(Tools::Rename(link, b));
    EXPECT_EQ(ReadAll(b), "A");
}

TEST(ToolsFiles, SmallHelpers)
{
    QTemporaryDir dir;
    const QString nested = dir.filePath("x/y/z");
    EXPECT_TRUE(Tools::CreateDir(nested));
    EXPECT_TRUE(Tools::CreateDir(nested));
    EXPECT_TRUE(Tools::IsExist(nested));
    EXPECT_FALSE(Tools::IsExist(""));

    const QString file = nested + "/f.txt";
    EXPECT_FALSE(Tools::RemoveFile(file));
    WriteAll(file, "line1\nline2\n");
    QString text = "stale";
    Tools::ReadFile(file, text);
    EXPECT_EQ(text, "line1\nline2\n");
    Tools::ReadFile(dir.filePath("none"), text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(Tools::GetFileFolderPath(file), QDir(nested).absolutePath());
    EXPECT_TRUE(Tools::CopyFileByPath(file, nested + "/g.txt"));
    EXPECT_FALSE(Tools::CopyFileByPath(file, nested + "/g.txt"));
    EXPECT_TRUE(Tools::RemoveFile(file));
    EXPECT_FALSE(Tools::IsExist(file));
    EXPECT_EQ(Tools::GetCurrentPath(), QCoreApplication::applicationDirPath());
}

TEST(ToolsFiles, FileNameParts)
{
    struct Case
    {
        const char* path;
        const char* name;
        const char* base;
        const char* suffix;
    };
    const std::vector<Case> cases = {
        {"/a/b/c.tar.gz", "c.tar.gz", "c.tar", "gz"},
        {"C:\\dir\\pic.png", "pic.png", "pic", "png"},
        {"noext", "noext", "noext", ""},
        {"/folder/", "", "", ""},
        {"http://h/x/5f3a.jpg", "5f3a.jpg", "5f3a", "jpg"},
    };
    for (const Case& c : cases) {
        QString name;
        QString base;
        QString suffix;
        Tools::GetFileName(c.path, name);
        Tools::GetBaseFileName(c.path, base);
        Tools::GetBaseFileSuffix(c.path, suffix);
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(Tools::GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(base, c.base) << c.path;
        EXPECT_EQ(suffix, c.suffix) << c.path;
    }
}

TEST(ToolsDigest, Md5KnownAnswers)
{
    EXPECT_EQ(Tools::GetStringMd5Value(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Tools::GetStringMd5Value("The quick brown fox jumps over the lazy dog"),
              "9e107d9d372bb6826bd81d3542a419d6");
    // UTF-8 bytes of the text.
    EXPECT_EQ(Tools::GetStringMd5Value(QString::fromUtf8("\xc3\xa9")), "66ddcd97cfdeabb2f6fb8a999b4bc76f");

    QTemporaryDir dir;
    // More than one 4096-byte piece.
    QByteArray big(10000, 'a');
    WriteAll(dir.filePath("big"), big);
    EXPECT_EQ(Tools::GetFileMd5Value(dir.filePath("big")),
              QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex()));
    WriteAll(dir.filePath("empty"), "");
    EXPECT_EQ(Tools::GetFileMd5Value(dir.filePath("empty")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Tools::GetFileMd5Value(dir.filePath("missing")), "");
}

// A 200 MB file (sparse: zeros, quick to make) is read on a pool thread:
// the loop keeps turning, the value arrives on it, and a context gone
// meanwhile gets nothing.
TEST(ToolsDigest, Md5LaterLeavesTheLoopTurning)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("video"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(200LL * 1024 * 1024));
    file.close();
    QObject context;
    QString got;
    bool onLoopThread = false;
    testsupport::GuiPulse pulse;
    filedigest::Md5Later(file.fileName(), &context, [&](const QString& md5) {
        got = md5;
        onLoopThread = QThread::currentThread() == context.thread();
    });
    WriteAll(dir.filePath("small"), "small");
    auto gone = std::make_unique<QObject>();
    bool late = false;
    filedigest::Md5Later(dir.filePath("small"), gone.get(), [&](const QString&) { late = true; });
    gone.reset();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !got.isEmpty(); }, 30000));
    EXPECT_LT(pulse.LongestGapMs(), 150);
    EXPECT_TRUE(onLoopThread);
    EXPECT_EQ(got, Tools::GetFileMd5Value(file.fileName()));
    QThreadPool::globalInstance()->waitForDone(30000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
}

TEST(ToolsDigest, Base64)
{
    struct Case
    {
        QByteArray plain;
        std::string encoded;
    };
    const std::vector<Case> cases = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {QByteArray("\x00\xff\xfe", 3), "AP/+"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Tools::Encode(reinterpret_cast<const unsigned char*>(c.plain.constData()), c.plain.size()),
                  c.encoded);
        int length = -1;
        const std::string decoded =
            Tools::Decode(c.encoded.data(), static_cast<int>(c.encoded.size()), length);
        EXPECT_EQ(length, c.plain.size());
        EXPECT_EQ(QByteArray(decoded.data(), static_cast<int>(decoded.size())), c.plain);
    }
    int length = -1;
    EXPECT_EQ(Tools::Decode("no*base64!", 10, length), "");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(Tools::Decode(nullptr, 4, length), "");
}

TEST(ToolsVersion, CompareTable)
{
    struct Case
    {
        const char* a;
        const char* b;
        int result;
    };
    const std::vector<Case> cases = {
        {"5.2.0.16", "5.2.0.16", 0}, {"5.2.0.16", "5.2.0.17", -1}, {"5.10", "5.9", 1}, {"1.0", "1.0.0.0", 0},
        {"1.0.0.1", "1.0", 1},       {"1.0", "1.0.0.1", -1},       {"", "0", 0},       {"", "1", -1},
        {"1..2", "1.2", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tools::CompareVersion(c.a, c.b), c.result) << c.a << " vs " << c.b;
        EXPECT_EQ(Tools::CompareVersion(c.b, c.a), -c.result) << c.b << " vs " << c.a;
    }
}

TEST(ToolsProcess, RunProcessCmd)
{
    int exitCode = -5;
    EXPECT_TRUE(Tools::RunProcessCmd("/bin/sh", {"-c", "exit 3"}, &exitCode, 5000));
    EXPECT_EQ(exitCode, 3);
    EXPECT_TRUE(Tools::RunProcessCmd("/bin/true", {}, nullptr, -1));
    EXPECT_FALSE(Tools::RunProcessCmd("/nonexistent/program", {}, &exitCode, 2000));
    // Not ended in time: killed and reported.
    EXPECT_FALSE(Tools::RunProcessCmd("/bin/sleep", {"30"}, &exitCode, 200));
    EXPECT_EQ(exitCode, -1);
    // A detached start is told later, from the launcher thread.
    QObject context;
    std::vector<bool> told;
    Tools::RunProcessCmdNoWait("/nonexistent/program", {}, &context,
                               [&told](bool up) { told.push_back(up); });
    Tools::RunProcessCmdNoWait("/bin/true", {}, &context, [&told](bool up) { told.push_back(up); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return told.size() == 2; }, 10000));
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
}

// Children of this test under a name nothing else on the machine uses.
class ToolsKill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_name = QStringLiteral("TavloSleeper%1").arg(QCoreApplication::applicationPid());
        m_program = m_dir.filePath(m_name);
        ASSERT_TRUE(testsupport::CopyProgram("/bin/sleep", m_program));
    }
    void TearDown() override
    {
        for (auto& child : m_children) {
            child->kill();
            testsupport::Ended(*child, 2000);
        }
    }
    QProcess* Start()
    {
        m_children.push_back(std::make_unique<QProcess>());
        QProcess* child = m_children.back().get();
        child->start(m_program, {"30"});
        EXPECT_TRUE(child->waitForStarted(testsupport::Patience(5000)));
        return child;
    }

    QTemporaryDir m_dir;
    QString m_name;
    QString m_program;
    std::vector<std::unique_ptr<QProcess>> m_children;
};

TEST_F(ToolsKill, CountAndKillChildren)
{
    EXPECT_EQ(Tools::GetProcessCount(m_name), 0);
    QProcess* first = Start();
    QProcess* second = Start();
    EXPECT_EQ(Tools::GetProcessCount(m_name), 2);
    // A prefix matches, letter case ignored.
    EXPECT_EQ(Tools::GetProcessCount(m_name.toLower().left(m_name.size() - 2)), 2);
    EXPECT_EQ(Tools::GetProcessCount(m_name + "x"), 0);

    Tools::KillProcess(m_name.toUpper());
    EXPECT_TRUE(testsupport::Ended(*first, 5000));
    EXPECT_TRUE(testsupport::Ended(*second, 5000));
    EXPECT_EQ(Tools::GetProcessCount(m_name), 0);
}

TEST_F(ToolsKill, NeverTheCallerItself)
{
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Other test processes of the same program may run beside this one, so
    // only the match is checked, nothing is killed.
    EXPECT_FALSE(Tools::FindProcesses(self).contains(QCoreApplication::applicationPid()));
}

namespace {

// The lines of the main log that name the path.
QStringList LogLinesNaming(const QString& path)
{
    LogManager::Flush();
    QStringList lines;
    for (const QByteArray& line : ReadAll(LogManager::LogFilePath(LogManager::mainLogType())).split('\n')) {
        if (line.contains(path.toUtf8())) {
            lines << QString::fromUtf8(line);
        }
    }
    return lines;
}

QStringList KeptAside(const QString& path)
{
    const QFileInfo info(path);
    return info.dir().entryList({info.fileName() + ".damaged-*"}, QDir::AllEntries | QDir::Hidden);
}

struct DamagedIni
{
    const char* name;
    // Makes the damaged file at the path.
    std::function<void(const QString&)> make;
    const char* damage;
    // What LoginRole reads afterwards (the default "dflt" when nothing was
    // kept).
    const char* loginRole;
};

} // namespace

// A damaged settings file: one log line naming it and what is wrong, the
// file moved aside (never rewritten from its junk), what is still good
// kept, at once (a 50 MB file is not parsed), and the file usable after.
TEST(ToolsIni, DamagedFilesAreReportedOnceAndKeptAside)
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    const std::vector<DamagedIni> cases = {
        {"cut short", [](const QString& p) { WriteAll(p, "[User]\nLoginRole=2\n[Agree"); },
         "ends inside a line (cut short)", "2"},
        // Cut in the middle of an entry: its value is cut too.
        {"cut inside an entry", [](const QString& p) { WriteAll(p, "[User]\nLoginRole=2\nToken=3q2+7w"); },
         "ends inside a line (cut short)", "2"},
        {"binary garbage",
         [](const QString& p) {
             QByteArray junk;
             for (int i = 0; i < 4096; ++i) {
                 junk.append(char((i * 7919) % 256));
             }
             WriteAll(p, "[User]\nLoginRole=2\n" + junk);
         },
         "holds binary data", "dflt"},
        {"50 MB",
         [](const QString& p) {
             QFile file(p);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[User]\nLoginRole=2\n");
             ASSERT_TRUE(file.resize(50LL * 1024 * 1024));
         },
         "is 52428800 bytes", "dflt"},
        {"unreadable",
         [](const QString& p) {
             WriteAll(p, "[User]\nLoginRole=2\n");
             if (::geteuid() == 0) {
                 // Permissions do not hold root back: a folder in the file's
                 // place cannot be read as a file either.
                 ASSERT_TRUE(QFile::remove(p));
                 ASSERT_TRUE(QDir().mkpath(p));
             } else {
                 ASSERT_TRUE(QFile::setPermissions(p, QFileDevice::WriteOwner));
             }
         },
         "cannot be read", "dflt"},
    };
    for (const DamagedIni& row : cases) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("config.ini");
        row.make(path);
        QElapsedTimer timer;
        timer.start();
        QString out;
        Tools::ReadIni(path, "/User/LoginRole", "dflt", out);
        EXPECT_LT(timer.elapsed(), 2000);
        EXPECT_EQ(out, row.loginRole);
        const QStringList lines = LogLinesNaming(path);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].contains(row.damage)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains("kept aside as")) << lines[0].toStdString();
        EXPECT_EQ(KeptAside(path).size(), 1);

        // Read and written again: nothing more to say, a clean file.
        Tools::ReadIni(path, "/User/LoginRole", "dflt", out);
        EXPECT_EQ(Tools::WriteIni(path, "/User/Agreement", "1"), 0);
        Tools::ReadIni(path, "/User/Agreement", "", out);
        EXPECT_EQ(out, "1");
        EXPECT_EQ(LogLinesNaming(path).size(), 1);
        const QByteArray clean = ReadAll(path);
        EXPECT_LT(clean.size(), 100) << clean.toStdString();
        EXPECT_TRUE(clean.contains("Agreement=1"));
    }
}

// Settings are kept in memory between calls, yet a change another writer
// makes at once is what the next read gives, and a removed file reads as
// empty.
// Qt reads a settings file again only when its size or its modification
// time to the millisecond changed. An edit of the same size as the one
// before, on a file stamped later than the clock now reads (a coarse or
// stepped clock: the file system's own may not move between two edits), is
// stamped after it, and read.
TEST(ToolsIni, AnEditIsStampedAfterTheOneBeforeAndRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    ASSERT_EQ(Tools::WriteIni(path, "/User/LoginRole", "100"), 0);
    const QByteArray name = QFile::encodeName(path);
    const qint64 later = QDateTime::currentMSecsSinceEpoch() + 60000;
    const timespec times[2] = {
        {0, UTIME_OMIT}, {static_cast<time_t>(later / 1000), static_cast<long>(later % 1000) * 1000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
    QString out;
    Tools::ReadIni(path, "/User/LoginRole", "", out);
    ASSERT_EQ(out, "100");
    for (const char* value : {"101", "102"}) {
        const qint64 before = QFileInfo(path).lastModified().toMSecsSinceEpoch();
        ASSERT_EQ(Tools::WriteIni(path, "/User/LoginRole", value), 0);
        EXPECT_GT(QFileInfo(path).lastModified().toMSecsSinceEpoch(), before) << value;
        Tools::ReadIni(path, "/User/LoginRole", "", out);
        EXPECT_EQ(out, value);
    }
}

TEST(ToolsIni, ChangesOfOtherWritersAreSeen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    ASSERT_EQ(Tools::WriteIni(path, "/User/LoginRole", "1"), 0);
    QString out;
    for (const char* value : {"22", "333", "4"}) {
        WriteAll(path, QByteArray("[User]\nLoginRole=") + value + "\n");
        Tools::ReadIni(path, "/User/LoginRole", "", out);
        EXPECT_EQ(out, value);
    }
    ASSERT_TRUE(QFile::remove(path));
    Tools::ReadIni(path, "/User/LoginRole", "dflt", out);
    EXPECT_EQ(out, "dflt");
    EXPECT_TRUE(KeptAside(path).isEmpty());
}

// Keys written together reach the file as one change: another program
// reading it meanwhile never meets one account's uid with another's role.
TEST(ToolsIni, KeysWrittenTogetherReachTheFileAsOneChange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    const auto pair = [](const QString& v) {
        return QList<QPair<QString, QString>>{{"/UserInfo/uid", v}, {"/UserInfo/role", v}};
    };
    ASSERT_EQ(Tools::WriteIniValues(path, pair("1")), 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 2; i <= 100; ++i) {
            Tools::WriteIniValues(path, pair(QString::number(i)));
        }
        done = true;
    });
    const QRegularExpression uid(QStringLiteral("uid=(\\d+)"));
    const QRegularExpression role(QStringLiteral("role=(\\d+)"));
    int reads = 0;
    QStringList mixed;
    while (!done) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString text = QString::fromUtf8(file.readAll());
        const QRegularExpressionMatch u = uid.match(text);
        const QRegularExpressionMatch r = role.match(text);
        if (u.hasMatch() && r.hasMatch()) {
            ++reads;
            if (u.captured(1) != r.captured(1)) {
                mixed << u.captured(1) + "/" + r.captured(1);
            }
        }
    }
    writer.join();
    EXPECT_GT(reads, 0);
    EXPECT_TRUE(mixed.isEmpty()) << mixed.join(' ').toStdString();
    EXPECT_EQ(Tools::ReadIniValues(path, {"/UserInfo/uid", "/UserInfo/role"}, ""),
              (QStringList{"100", "100"}));
}

// Counts the events Qt delivers to settings objects, in any thread.
std::atomic<int> g_settingsEvents{0};
bool CountSettingsEvents(void** data)
{
    auto* receiver = static_cast<QObject*>(data[0]);
    const auto* event = static_cast<QEvent*>(data[1]);
    // The thread change is sent at once by the thread moving it.
    if (qobject_cast<QSettings*>(receiver) != nullptr && event->type() != QEvent::ThreadChange) {
        ++g_settingsEvents;
    }
    return false;
}

// A thread with its own event loop writes a file whose kept settings the
// main thread drops at once (a write just now may hide another writer's
// change, so the next read starts afresh). An event the worker's loop
// delivers to kept settings could meet them dropped mid-way: none is
// delivered at all.
TEST(ToolsIni, SettingsKeptForOneThreadAreDroppedSafelyByAnother)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    QThread worker;
    worker.start();
    QObject onWorker;
    onWorker.moveToThread(&worker);
    g_settingsEvents = 0;
    ASSERT_TRUE(QInternal::registerCallback(QInternal::EventNotifyCallback, CountSettingsEvents));
    for (int round = 0; round < 300; ++round) {
        const QString value = QString::number(round);
        std::atomic<int> status{-1};
        testsupport::Semaphore written;
        QMetaObject::invokeMethod(&onWorker, [&] {
            status = Tools::WriteIni(path, "/User/LoginRole", value);
            written.release();
        });
        written.acquire();
        QString out;
        Tools::ReadIni(path, "/User/LoginRole", "", out);
        ASSERT_EQ(status.load(), 0);
        ASSERT_EQ(out, value);
    }
    // Whatever the worker still had queued is delivered before the count.
    QMetaObject::invokeMethod(
        &onWorker, [] {}, Qt::BlockingQueuedConnection);
    QInternal::unregisterCallback(QInternal::EventNotifyCallback, CountSettingsEvents);
    EXPECT_EQ(g_settingsEvents.load(), 0);
    worker.quit();
    worker.wait();
}

namespace {

// Holds the settings file's lock on a thread of its own, as a slow disk
// sync or another program writing the file would: any write of the file
// waits until Release, or 5 s.
class LockHolder
{
public:
    explicit LockHolder(const QString& path)
        : m_thread([this, path] {
              QLockFile lock(path + ".lock");
              lock.lock();
              m_held.release();
              std::unique_lock<std::mutex> guard(m_mutex);
              m_letGo.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(5000)),
                               [this] { return m_released; });
              lock.unlock();
          })
    {
        m_held.acquire();
    }
    ~LockHolder() { Release(); }
    void Release()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_released = true;
        }
        m_letGo.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    testsupport::Semaphore m_held;
    std::mutex m_mutex;
    std::condition_variable m_letGo;
    bool m_released = false;
    std::thread m_thread;
};

// Runs the step on the GUI thread's turning event loop, and the loop for
// a few beats of a 50 ms timer after it; the longest gap between beats.
qint64 OnTurningLoop(const std::function<void()>& step)
{
    testsupport::GuiPulse pulse;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, step);
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (pulse.Beats() >= 4) {
            loop.quit();
        }
    });
    check.start(10);
    loop.exec();
    return pulse.LongestGapMs();
}

} // namespace

// A write on the turning GUI thread waits not for the disk: while the file
// cannot be written, the call returns at once, the value reads back at
// once, the loop keeps turning, and the file gets it once it can be
// written. A failure met only then is still logged, and reads give the
// disk's value again.
TEST(ToolsIni, AWriteOnTheGuiThreadWaitsNotForTheDisk)
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    ASSERT_EQ(Tools::WriteIni(path, "/User/LoginRole", "1"), 0);
    QString out;
    {
        LockHolder holder(path);
        int status = -1;
        qint64 callMs = -1;
        QByteArray onDisk;
        const qint64 gapMs = OnTurningLoop([&] {
            QElapsedTimer timer;
            timer.start();
            status = Tools::WriteIni(path, "/User/LoginRole", "2");
            callMs = timer.elapsed();
            Tools::ReadIni(path, "/User/LoginRole", "", out);
            onDisk = ReadAll(path);
        });
        EXPECT_EQ(status, 0);
        EXPECT_LT(callMs, 1000);
        EXPECT_LT(gapMs, 1000);
        EXPECT_EQ(out, "2");
        EXPECT_TRUE(onDisk.contains("LoginRole=1")) << onDisk.toStdString();
        holder.Release();
        EXPECT_EQ(Tools::FlushIni(path), 0);
        EXPECT_TRUE(ReadAll(path).contains("LoginRole=2"));
    }

    // The writer's own disk sync, of its copy of the file, holds the
    // interface thread neither: the copy's lock stands in for a slow sync.
    {
        LockHolder holder(path + ".writing");
        OnTurningLoop([&] { Tools::WriteIni(path, "/User/LoginRole", "4"); });
        // The writer has made its copy: it is on its way to the sync.
        ASSERT_TRUE(testsupport::WaitFor([&] { return QFile::exists(path + ".writing"); }, 5000));
        QString other;
        qint64 callMs = -1;
        const qint64 gapMs = OnTurningLoop([&] {
            QElapsedTimer timer;
            timer.start();
            Tools::ReadIni(path, "/User/LoginRole", "", out);
            Tools::WriteIni(path, "/User/Other", "5");
            Tools::ReadIni(path, "/User/Other", "", other);
            callMs = timer.elapsed();
        });
        EXPECT_LT(callMs, 1000);
        EXPECT_LT(gapMs, 1000);
        EXPECT_EQ(out, "4");
        EXPECT_EQ(other, "5");
        holder.Release();
        EXPECT_EQ(Tools::FlushIni(path), 0);
        EXPECT_TRUE(ReadAll(path).contains("LoginRole=4"));
        EXPECT_TRUE(ReadAll(path).contains("Other=5"));
    }

    // The file becomes a link to where nothing can be written, after the
    // write was taken.
    const QString blocker = dir.filePath("file");
    WriteAll(blocker, "x");
    {
        LockHolder holder(path);
        int status = -1;
        OnTurningLoop([&] { status = Tools::WriteIni(path, "/User/LoginRole", "3"); });
        EXPECT_EQ(status, 0);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::link(blocker + "/sub/config.ini", path));
        Tools::ReadIni(path, "/User/LoginRole", "", out);
        EXPECT_EQ(out, "3");
        holder.Release();
        EXPECT_NE(Tools::FlushIni(path), 0);
    }
    Tools::ReadIni(path, "/User/LoginRole", "dflt", out);
    EXPECT_EQ(out, "dflt");
    bool logged = false;
    for (const QString& line : LogLinesNaming(path)) {
        logged = logged || line.contains("failed");
    }
    EXPECT_TRUE(logged);

    // What can be told at once is told at once.
    int status = 0;
    OnTurningLoop([&] { status = Tools::WriteIni(blocker + "/sub/other.ini", "/A/B", "1"); });
    EXPECT_NE(status, 0);
}

// A program that ends right after a write on its turning interface thread
// (a small tool's last write) has the value on disk by the time its
// application object has gone: the write, which sends Qt events, is never
// left running into the application's end or after it. The file's lock is
// held meanwhile, as a slow disk would hold the write.
TEST(ToolsIni, AWriteJustBeforeTheApplicationsEndIsOnDiskWhileTheApplicationIsThere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    LockHolder holder(path);
    QProcess probe;
    probe.start(testsupport::BinDir() + QStringLiteral("/ini_exit_probe"), {path});
    QByteArray output;
    const auto said = [&](const char* text) {
        output += probe.readAllStandardOutput();
        return output.contains(text);
    };
    ASSERT_TRUE(testsupport::WaitFor([&] { return said("queued 0"); }, 10000)) << output.toStdString();
    // While the write cannot reach the disk, the application's end waits.
    EXPECT_TRUE(testsupport::StaysFalse([&] { return said("on disk"); }, testsupport::Quiet(500)))
        << output.toStdString();
    holder.Release();
    ASSERT_TRUE(testsupport::Ended(probe, 10000));
    said("");
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << output.toStdString() << probe.readAllStandardError().toStdString();
    EXPECT_TRUE(output.contains("\non disk")) << output.toStdString();
    EXPECT_TRUE(ReadAll(path).contains("Written=yes"));
}
