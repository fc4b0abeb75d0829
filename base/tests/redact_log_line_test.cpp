// The line road every log writer ends in: what reaches a file or the console
// is masked, and lines written at once from several threads stay whole.
#include "redact/LogLine.h"

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Points standard error at a file while it lives.
class CapturedErr
{
public:
    explicit CapturedErr(const std::string& path) : m_path(path)
    {
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedErr() { Restore(); }
    std::string Text()
    {
        Restore();
        return ReadAll(m_path);
    }

private:
    void Restore()
    {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
    }
    std::string m_path;
    int m_saved = -1;
};

} // namespace

TEST(LogLine, AFileAndItsMirrorGetTheLineMasked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::string path = folder + "/sub/tool.log";
    CapturedErr err(folder + "/err.txt");
    {
        logline::LineFile file;
        ASSERT_TRUE(file.Open(path, 0600, logline::Mirror::Err, logline::Folder::Make));
        EXPECT_TRUE(file.Write("load https://h/p?token=t0k-1&page=2"));
        EXPECT_TRUE(file.Write("chatToken: c-2 sent"));
    }
    const std::string expected = "load https://h/p?token=***&page=2\nchatToken: *** sent\n";
    EXPECT_EQ(ReadAll(path), expected);
    EXPECT_EQ(err.Text(), expected);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(LogLine, EveryLineStaysOneLine)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain\ttabbed", "plain\ttabbed"},
        {"a\n[2027-01-01 00:00:00.000][QZClient] forged", "a\\n[2027-01-01 00:00:00.000][QZClient] forged"},
        {"a\r\n2027-01-01 forged", "a\\r\\n2027-01-01 forged"},
        {"a\n [x", "a\\n [x"},
        // The system's own texts that break their fields before a name, or end
        // with a carriage return, read as they stand.
        {"/post?n=1, \nlpData=null, \niTimeOutMs=5000,", "/post?n=1, \nlpData=null, \niTimeOutMs=5000,"},
        {"EnterSVCClassRoomFailed\r", "EnterSVCClassRoomFailed\r"},
        {"a\r\nb", "a\r\nb"},
        {"\n===start===\nrequestTime=", "\n===start===\nrequestTime="},
        {"esc\x1b[2Jbell\x07"
         "del\x7f",
         "esc\\x1b[2Jbell\\x07del\\x7f"},
        {"utf-8 \xe4\xbd\xa0\xe5\xa5\xbd", "utf-8 \xe4\xbd\xa0\xe5\xa5\xbd"},
    };
    for (const Case& c : cases) {
        std::string line = c.in;
        EXPECT_EQ(logline::OneLine(line), c.in != c.out) << c.in;
        EXPECT_EQ(line, c.out);
        std::u16string wide(c.in.begin(), c.in.end());
        if (c.in.find('\xe4') == std::string::npos) {
            logline::OneLine(wide);
            EXPECT_EQ(wide, std::u16string(c.out.begin(), c.out.end()));
        }
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/tool.log";
    {
        logline::LineFile file;
        ASSERT_TRUE(file.Open(path));
        EXPECT_TRUE(file.Write("payload kivra://x\n[2027-01-01 00:00:00.000] forged line"));
    }
    EXPECT_EQ(ReadAll(path), "payload kivra://x\\n[2027-01-01 00:00:00.000] forged line\n");
}

// Each log's own form, filled in one pass; the line is then written as every
// line is (masked, one line).
TEST(LogLine, ALogsFormIsFilledInOnePass)
{
    using namespace std::chrono;
    // 2001-09-09 01:46:40.042 UTC.
    const system_clock::time_point at = system_clock::time_point(milliseconds(1000000000042));
    const std::string tid = std::to_string(long(::syscall(SYS_gettid)));
    const std::string pid = std::to_string(long(::getpid()));
    struct Case
    {
        const char* pattern;
        const char* text;
        std::string line;
    };
    const Case cases[] = {
        {"%1@%2@%3", "opened", "2001-09-09 01:46:40.042@LM_ERROR@opened"},
        {"[%1/%2]: %3", "at 50%1 of %2", "[2001-09-09 01:46:40.042/LM_ERROR]: at 50%1 of %2"},
        {"[%1] [%6] [%2] %3", "x", "[2001-09-09 01:46:40.042] [" + pid + "] [LM_ERROR] x"},
        {"%4 %5 %3", "x", "Part::Run " + tid + " x"},
        // The shared logger's, whose lines name their module too.
        {"[%1][%7][%4][%5] %3", "x", "[2001-09-09 01:46:40.042][QZClient][Part::Run][" + tid + "] x"},
        // A file's header, stamped to the second (the real-time library's).
        {"Local date: %8", "x", "Local date: 2001-09-09 01:46:40"},
        // Signs the form does not name stay as they are.
        {"%0 %9 %% 100% %3", "x", "%0 %9 %% 100% x"},
    };
    for (const Case& c : cases) {
        logline::LineFields fields("LM_ERROR", c.text, "Part::Run", at);
        fields.module = "QZClient";
        EXPECT_EQ(logline::FormLine(logline::LineForm(c.pattern, logline::Clock::Utc), fields), c.line);
    }
    // The local clock is the machine's zone (this test's own).
    const char* zone = std::getenv("TZ");
    const std::string saved = zone != nullptr ? zone : "";
    ::setenv("TZ", "UTC-3", 1);
    ::tzset();
    EXPECT_EQ(logline::FormLine(logline::LineForm("%1 %8"), logline::LineFields("", "", "", at)),
              "2001-09-09 04:46:40.042 2001-09-09 04:46:40");
    if (zone != nullptr) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("form.log").toStdString();
    logline::LineFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_TRUE(file.Write(logline::LineForm("[%1] %3", logline::Clock::Utc),
                           logline::LineFields("", "password=pa55\n[2001-01-01] forged", "", at)));
    EXPECT_EQ(ReadAll(path), "[2001-09-09 01:46:40.042] password=***\\n[2001-01-01] forged\n");
}

TEST(LogLine, ConsoleMessagesAreMaskedToo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CapturedErr err(dir.path().toStdString() + "/err.txt");
    logline::Print(logline::Stream::Err, "usage refused: %s (%d)\n", "sso_token=abc", 7);
    logline::Line(logline::Stream::Err, "\"password\": \"pw1\"");
    EXPECT_EQ(err.Text(), "usage refused: sso_token=*** (7)\n\"password\": \"***\"\n");
}

TEST(LogLine, LinesFromManyThreadsStayWholeAndAFileThatCannotOpenRefuses)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/many.log";
    logline::LineFile file;
    ASSERT_TRUE(file.Open(path));
    const std::string body(200, 'x');
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&file, &body, t] {
            for (int i = 0; i < 250; ++i) {
                file.Write("w" + std::to_string(t) + " " + body);
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    std::istringstream lines(ReadAll(path));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_EQ(line.size(), body.size() + 3) << line.substr(0, 40);
        EXPECT_EQ(line.substr(3), body);
    }
    EXPECT_EQ(count, 1000);

    // A missing folder is made only when asked for.
    logline::LineFile nowhere;
    EXPECT_FALSE(nowhere.Open(dir.path().toStdString() + "/missing/x.log"));
    EXPECT_FALSE(nowhere.Write("lost"));
}

TEST(LogLine, AFileRollsOverKeepingItsNewestFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    logline::LineFile file;
    ASSERT_TRUE(file.Open(folder + "/r.log", 0600, logline::Mirror::None, logline::Folder::Make));
    file.SetRoll(logline::Roll{100, 2});
    for (int i = 0; i < 10; ++i) {
        // 40 bytes a line with its newline: two lines a file.
        ASSERT_TRUE(file.Write("line " + std::to_string(i) + " " + std::string(32, 'a' + char(i))));
    }
    EXPECT_EQ(ReadAll(folder + "/r.log"),
              "line 8 " + std::string(32, 'i') + "\nline 9 " + std::string(32, 'j') + "\n");
    EXPECT_EQ(ReadAll(folder + "/r.1.log").substr(0, 7), "line 6 ");
    EXPECT_EQ(ReadAll(folder + "/r.2.log").substr(0, 7), "line 4 ");
    EXPECT_FALSE(std::ifstream(folder + "/r.3.log").good());
    EXPECT_EQ(file.Path(), folder + "/r.log");
}

TEST(LogLine, AFreshFileStartsEmptyAndNeverFollowsALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/effect.log";
    std::ofstream(path) << "old lines\n";
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    {
        logline::LineFile file;
        ASSERT_TRUE(
            file.Open(path, 0600, logline::Mirror::None, logline::Folder::Existing, logline::Start::Fresh));
        EXPECT_TRUE(file.Write("first\r"));
    }
    EXPECT_EQ(ReadAll(path), "first\r\n");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string victim = dir.path().toStdString() + "/victim.txt";
    std::ofstream(victim) << "keep me";
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    logline::LineFile linked;
    EXPECT_FALSE(
        linked.Open(path, 0600, logline::Mirror::None, logline::Folder::Existing, logline::Start::Fresh));
    EXPECT_EQ(linked.LastError(), ELOOP);
    // Nor does a later write open it.
    EXPECT_FALSE(linked.Write("into the link"));
    EXPECT_EQ(ReadAll(victim), "keep me");
}

TEST(LogLine, ReadyLinesAndACrashsBytesGoAsTheyAre)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/main.log";
    logline::LineFile file;
    ASSERT_TRUE(file.Open(path));
    std::string line = "sign-in token=abc\n[2027-01-01] forged";
    logline::MakeReady(line);
    EXPECT_EQ(line, "sign-in token=***\\n[2027-01-01] forged\n");
    EXPECT_TRUE(file.WriteReady(line + line));
    EXPECT_TRUE(file.CrashWrite("end\n", 4));
    EXPECT_EQ(ReadAll(path), line + line + "end\n");
    EXPECT_EQ(file.LastError(), 0);
}

// A log of encoded records is the same line file with its encoding: the
// encoder sees each line masked, kept one line and ended, formed lines
// included; the writer's rewrite writes at offsets (not at the end) and
// cuts, and the next record still goes at the end. A text log has no rewrite.
TEST(LogLine, AnEncodedFileGetsEachReadyLineAndLetsItsWriterRewriteInPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.path().toStdString() + "/records/run.log";
    logline::LineFile file;
    std::vector<std::string> seen;
    file.SetEncoding([&seen](std::string_view ready) {
        seen.emplace_back(ready);
        return "<" + std::to_string(ready.size()) + ">";
    });
    ASSERT_TRUE(file.Open(path, 0600, logline::Mirror::None, logline::Folder::Make));
    EXPECT_TRUE(file.Write("token=secret\n[2027-01-01] forged"));
    const auto at = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 30));
    EXPECT_TRUE(
        file.Write(logline::LineForm("<%3>", logline::Clock::Utc), logline::LineFields({}, "b", {}, at)));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "token=***\\n[2027-01-01] forged\n");
    EXPECT_EQ(seen[1], "<b>\n");
    EXPECT_EQ(ReadAll(path), "<31><4>");
    EXPECT_EQ(file.Size(), 7);

    EXPECT_TRUE(file.RewriteInPlace([](logline::InPlace& log) {
        char head[4] = {};
        return log.ReadAt(0, head, 4) && std::string(head, 4) == "<31>" && log.WriteAt(1, "99", 2) &&
               log.CutAt(4);
    }));
    EXPECT_EQ(ReadAll(path), "<99>");
    EXPECT_TRUE(file.Write("c"));
    EXPECT_EQ(ReadAll(path), "<99><2>");
    EXPECT_FALSE(file.RewriteInPlace([](logline::InPlace& log) { return log.CutAt(-1); }));
    file.Close();
    EXPECT_EQ(file.Size(), -1);
    EXPECT_FALSE(file.Write("d"));
    EXPECT_FALSE(file.RewriteInPlace([](logline::InPlace&) { return true; })) << "closed";

    logline::LineFile text;
    ASSERT_TRUE(text.Open(dir.path().toStdString() + "/text.log"));
    EXPECT_FALSE(text.RewriteInPlace([](logline::InPlace&) { return true; })) << "a text log only grows";
}
