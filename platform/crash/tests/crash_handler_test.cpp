// The crash layer against real processes: crash_child crashes in the ways a
// program does, and the dump, the error text, the log, the notice and the
// started programs are checked from outside.
#include "crash/CrashDump.h"
#include "crash/CrashHandler.h"
#include "testsupport/Programs.h"
#include "testsupport/SocketPath.h"
#include "testsupport/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

struct ChildResult
{
    int status = -1;
    QString output;
    bool finished = false;
};

// Runs the program to its end and after: its stdout closes only once the
// programs it started (which inherit it) have ended too.
ChildResult RunChild(const QStringList& args, int timeoutMs = 30000)
{
    ChildResult r;
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // Standard error too: the crash's text report goes there.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    std::vector<QByteArray> bytes;
    for (const QString& a : args) {
        bytes.push_back(a.toUtf8());
    }
    std::vector<char*> argv;
    for (QByteArray& b : bytes) {
        argv.push_back(b.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return r;
    }
    QByteArray out;
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    for (;;) {
        const qint64 left = deadline - QDateTime::currentMSecsSinceEpoch();
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left)) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n <= 0) {
            r.finished = true;
            break;
        }
        out.append(buf, int(n));
    }
    close(fds[0]);
    waitpid(pid, &r.status, 0);
    r.output = QString::fromUtf8(out);
    return r;
}

QString Program(const QString& name)
{
    return testsupport::BinDir() + "/" + name;
}

// "FN <hex start> <size>" as the child printed it.
bool CrashingFunction(const QString& output, quint64* start, quint64* size)
{
    const auto m = QRegularExpression(R"(FN ([0-9a-f]+) (\d+))").match(output);
    if (!m.hasMatch()) {
        return false;
    }
    *start = m.captured(1).toULongLong(nullptr, 16);
    *size = m.captured(2).toULongLong();
    return *size > 0;
}

QStringList FilesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

// The crash's text report in text: its "[crash]" lines, in order.
QStringList ReportLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith("[crash] ")) {
            lines << line;
        }
    }
    return lines;
}

// A report of a null write in the child's CrashNullWrite: the signal and
// the crashing thread first, the function's frame first among the frames,
// in the child's own file at an offset inside the function, then the end.
::testing::AssertionResult IsNullWriteReport(const QStringList& report, const QString& output)
{
    quint64 start = 0;
    quint64 size = 0;
    if (!CrashingFunction(output, &start, &size)) {
        return ::testing::AssertionFailure() << "no FN line: " << output.toStdString();
    }
    if (report.size() < 4) {
        return ::testing::AssertionFailure() << "report: " << report.join('\n').toStdString();
    }
    const QString all = report.join('\n');
    if (!QRegularExpression(
             R"(^\[crash\] signal 11 code 1 fault address 0x0{16} pid \d+ thread \d+ "crash_child")")
             .match(report[0])
             .hasMatch()) {
        return ::testing::AssertionFailure() << "header: " << report[0].toStdString();
    }
    const auto frame =
        QRegularExpression(R"(^\[crash\] #00 0x([0-9A-F]{16}) (.+)\+0x([0-9A-F]+)$)").match(report[1]);
    if (!frame.hasMatch()) {
        return ::testing::AssertionFailure() << "first frame: " << all.toStdString();
    }
    const quint64 at = frame.captured(1).toULongLong(nullptr, 16);
    if (at < start || at >= start + size || !frame.captured(2).endsWith("/crash_child")) {
        return ::testing::AssertionFailure() << "not in CrashNullWrite: " << all.toStdString();
    }
    if (report.last() != "[crash] end of stack") {
        return ::testing::AssertionFailure() << "no end: " << all.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// The one dump a crashed child left in its folder, read.
::testing::AssertionResult OnlyDump(const QString& folder, crash::CrashDump* dump, QString* name = nullptr)
{
    const QStringList files = FilesIn(folder);
    if (files.size() != 1) {
        return ::testing::AssertionFailure() << "files: " << files.join(",").toStdString();
    }
    std::string error;
    if (!crash::ReadDump((folder + "/" + files[0]).toStdString(), dump, &error)) {
        return ::testing::AssertionFailure() << files[0].toStdString() << ": " << error;
    }
    if (name) {
        *name = files[0];
    }
    return ::testing::AssertionSuccess();
}

// The name a crash at that moment gets: local time, as Qt computes it.
QString StampOf(int64_t unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds).toString("yyyyMMdd_hhmmss");
}

QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// A listening SOCK_SEQPACKET socket at path; -1 when it cannot be made
// (a path longer than an address among the reasons).
int ListenLocal(const std::string& path)
{
    sockaddr_un addr{};
    if (path.empty() || path.size() >= sizeof(addr.sun_path)) {
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 4) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

struct CrashCase
{
    const char* kind;
    int signal;
    bool faultAtZero;         // null write: the fault address is 0
    bool faultInFunction;     // division: the fault address is the instruction
    bool frameZeroInFunction; // abort stops in the C library, below the function
};

void PrintTo(const CrashCase& c, std::ostream* os)
{
    *os << c.kind;
}

class CrashKinds : public ::testing::TestWithParam<CrashCase>
{
};

TEST_P(CrashKinds, DumpIsNamedAndReadableAndTheProcessEndsWithOne)
{
    const CrashCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/logs/deep"; // made by the layer
    const ChildResult r = RunChild({Program("crash_child"), c.kind, folder, "QZClient_42_1.0"});
    ASSERT_TRUE(r.finished) << r.output.toStdString();
    ASSERT_TRUE(WIFEXITED(r.status)) << "status " << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 1);

    crash::CrashDump dump;
    QString name;
    ASSERT_TRUE(OnlyDump(folder, &dump, &name));
    EXPECT_TRUE(dump.complete);
    EXPECT_EQ(name, "QZClient_42_1.0_" + StampOf(dump.unixSeconds) + ".dmp");
    EXPECT_EQ(dump.signal, c.signal);
    EXPECT_EQ(QString::number(dump.pid), QRegularExpression(R"(PID (\d+))").match(r.output).captured(1));
    EXPECT_EQ(dump.tid, dump.pid); // crashed on the main thread

    quint64 start = 0;
    quint64 size = 0;
    ASSERT_TRUE(CrashingFunction(r.output, &start, &size)) << r.output.toStdString();
    auto inFunction = [&](uint64_t a) { return a >= start && a <= start + size; };
    if (c.faultAtZero) {
        EXPECT_EQ(dump.faultAddress, 0u);
    }
    if (c.faultInFunction) {
        EXPECT_TRUE(inFunction(dump.faultAddress));
    }
    ASSERT_EQ(dump.registers.size(), size_t(crash::kRegisterCount));
    ASSERT_FALSE(dump.frames.empty());
    EXPECT_EQ(dump.frames[0], dump.registers[crash::kRegRip]);
    if (c.frameZeroInFunction) {
        EXPECT_TRUE(inFunction(dump.frames[0]));
    }
    EXPECT_TRUE(std::any_of(dump.frames.begin(), dump.frames.end(), inFunction))
        << "no frame in the crashing function";

    // The stack copy starts at or just below the stack pointer.
    const uint64_t sp = dump.registers[crash::kRegRsp];
    EXPECT_GT(dump.stack.size(), 0u);
    EXPECT_LE(dump.stack.size(), 64u * 1024);
    EXPECT_LE(dump.stackStart, sp + 4096);
    EXPECT_NE(dump.maps.find("crash_child"), std::string::npos);
    ASSERT_FALSE(dump.threads.empty());
    EXPECT_EQ(dump.threads[0].tid, dump.pid);
}

INSTANTIATE_TEST_SUITE_P(CrashLayer, CrashKinds,
                         ::testing::Values(CrashCase{"null", SIGSEGV, true, false, true},
                                           CrashCase{"abort", SIGABRT, true, false, false},
                                           CrashCase{"divzero", SIGFPE, false, true, true},
                                           CrashCase{"overflow", SIGSEGV, false, false, true}),
                         [](const auto& info) { return std::string(info.param.kind); });

TEST(CrashLayer, WorkerThreadCrashNamesItsThread)
{
    QTemporaryDir dir;
    const ChildResult r = RunChild({Program("crash_child"), "thread", dir.path(), "W"});
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << r.status;
    crash::CrashDump dump;
    ASSERT_TRUE(OnlyDump(dir.path(), &dump));
    EXPECT_NE(dump.tid, dump.pid);
    EXPECT_EQ(dump.faultAddress, 0u);
    const auto crashed = std::find_if(dump.threads.begin(), dump.threads.end(),
                                      [&](const crash::DumpThread& t) { return t.tid == dump.tid; });
    ASSERT_NE(crashed, dump.threads.end());
    EXPECT_EQ(crashed->name, "crash-worker-a");
    quint64 start = 0;
    quint64 size = 0;
    ASSERT_TRUE(CrashingFunction(r.output, &start, &size));
    EXPECT_TRUE(dump.frames[0] >= start && dump.frames[0] < start + size);
}

// A second thread faults while the first crash is being handled: each leaves
// its own dump, the one in the same second under "_<tid>", and the process
// still ends with 1.
TEST(CrashLayer, TwoCrashesAtOnceLeaveTwoDumps)
{
    QTemporaryDir dir;
    const ChildResult r = RunChild({Program("crash_child"), "two", dir.path(), "T"});
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << r.status;
    const QStringList files = FilesIn(dir.path());
    ASSERT_EQ(files.size(), 2) << files.join(",").toStdString();
    std::set<int> tids;
    for (const QString& f : files) {
        crash::CrashDump dump;
        ASSERT_TRUE(crash::ReadDump((dir.path() + "/" + f).toStdString(), &dump, nullptr));
        EXPECT_TRUE(dump.complete);
        const QString base = "T_" + StampOf(dump.unixSeconds);
        EXPECT_TRUE(f == base + ".dmp" || f == base + "_" + QString::number(dump.tid) + ".dmp")
            << f.toStdString();
        tids.insert(dump.tid);
    }
    EXPECT_EQ(tids.size(), 2u);
}

TEST(CrashLayer, ErrorTextModeLeavesOneLineAndDiesByTheSignal)
{
    QTemporaryDir dir;
    testsupport::CopyProgram(Program("crash_fake_program"), dir.path() + "/QZReport");
    const QString folder = dir.path() + "/logs";
    const ChildResult r = RunChild(
        {Program("crash_child"), "null", folder, "E", "--text", "--report", dir.path() + "/QZReport"});
    ASSERT_TRUE(r.finished);
    ASSERT_TRUE(WIFSIGNALED(r.status)) << r.status;
    EXPECT_EQ(WTERMSIG(r.status), SIGSEGV);
    const QStringList files = FilesIn(folder);
    ASSERT_EQ(files.size(), 1) << files.join(",").toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^E_error_\d{8}_\d{6}\.txt$)").match(files[0]).hasMatch());
    QFile f(folder + "/" + files[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // SEGV_MAPERR is 1; no line end.
    EXPECT_EQ(f.readAll(), QByteArray("ExceptionCode:11  ExceptionAddress:0000000000000000 ExceptionFlags1"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/QZReport.args")); // nothing started
}

// Either way a crash ends, its first one leaves its stack as text on
// standard error, naming the crash's file: an error text (a program's end)
// has no stack of its own, and a dump is read by the report program, not by
// whoever reads the program's output.
TEST(CrashLayer, TheFirstCrashLeavesItsStackAsTextOnStandardError)
{
    for (const bool text : {false, true}) {
        SCOPED_TRACE(text ? "error text" : "dump");
        QTemporaryDir dir;
        const QString folder = dir.path() + "/logs";
        QStringList args{Program("crash_child"), "null", folder, "R"};
        if (text) {
            args << "--text";
        }
        const ChildResult r = RunChild(args);
        ASSERT_TRUE(r.finished);
        const QStringList report = ReportLines(r.output);
        EXPECT_TRUE(IsNullWriteReport(report, r.output));
        const QStringList files = FilesIn(folder);
        ASSERT_EQ(files.size(), 1) << files.join(",").toStdString();
        EXPECT_TRUE(!report.isEmpty() && report[0].endsWith(" file " + folder + "/" + files[0]))
            << report.join('\n').toStdString();
    }
}

// A crash in a program's last steps, after its logger wrote "log end" (a
// destructor at exit): the report still reaches the log, after its lines.
TEST(CrashLayer, ACrashAfterTheLogEndedLeavesItsStackInTheLog)
{
    QTemporaryDir dir;
    const ChildResult r =
        RunChild({Program("crash_child"), "logended", dir.path() + "/dumps", "L", "--text"});
    ASSERT_TRUE(r.finished);
    ASSERT_TRUE(WIFSIGNALED(r.status)) << r.status;
    const QString logPath = QRegularExpression(R"(LOG (\S+))").match(r.output).captured(1);
    ASSERT_FALSE(logPath.isEmpty()) << r.output.toStdString();
    const QStringList lines = ReadLines(logPath);
    const int end = lines.indexOf(QRegularExpression(R"(.*\[LogManager::UninitInstance\]\[\d+\] log end$)"));
    ASSERT_GE(end, 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[end - 1].endsWith("exit code 0"));
    EXPECT_TRUE(IsNullWriteReport(lines.mid(end + 1), r.output)) << lines.join('\n').toStdString();
    EXPECT_EQ(ReportLines(lines.join('\n')).size(), lines.size() - end - 1) << "only the report follows";
}

// A sanitizer's write(2) refuses bytes it cannot vouch for, and a stack
// holds its poisoned red zones: a stack copied through libc's write made
// every crash under the checker end as the checker's report, with no dump.
// The child's write refuses the stack the same way.
TEST(CrashLayer, TheStackReachesTheDumpPastACheckedWrite)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/logs";
    const ChildResult r = RunChild({Program("crash_child"), "null", folder, "C", "--checked-write"});
    ASSERT_TRUE(r.finished);
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 1) << r.output.toStdString();
    crash::CrashDump dump;
    ASSERT_TRUE(OnlyDump(folder, &dump));
    EXPECT_TRUE(dump.complete);
    EXPECT_GT(dump.stack.size(), 0u);
    EXPECT_LE(dump.stackStart, dump.registers[crash::kRegRsp] + 4096);
}

// A parent that tells a crash from an exit by the status: the dump and the
// report as usual, then the crash's own signal, also for an abort.
TEST(CrashLayer, EndBySignalDiesByTheCrashAfterTheDumpAndReport)
{
    struct Row
    {
        const char* kind;
        int signal;
    };
    for (const Row& row : {Row{"null", SIGSEGV}, Row{"abort", SIGABRT}}) {
        SCOPED_TRACE(row.kind);
        QTemporaryDir dir;
        ASSERT_TRUE(testsupport::CopyProgram(Program("crash_fake_program"), dir.path() + "/QZReport"));
        const QString folder = dir.path() + "/logs";
        const ChildResult r = RunChild({Program("crash_child"), row.kind, folder, "S", "--end-by-signal",
                                        "--report", dir.path() + "/QZReport"});
        ASSERT_TRUE(r.finished);
        ASSERT_TRUE(WIFSIGNALED(r.status)) << r.status;
        EXPECT_EQ(WTERMSIG(r.status), row.signal);
        crash::CrashDump dump;
        ASSERT_TRUE(OnlyDump(folder, &dump));
        EXPECT_TRUE(dump.complete);
        EXPECT_EQ(dump.signal, row.signal);
        EXPECT_TRUE(QFile::exists(dir.path() + "/QZReport.args")) << "the report still starts";
    }
}

// A real local server: the notice arrives as sent; the report and restart
// programs beside the child get their arguments with the pid and the dump.
TEST(CrashLayer, NoticeReachesTheServerAndTheProgramsStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::CopyProgram(Program("crash_fake_program"), dir.path() + "/QZReport"));
    ASSERT_TRUE(testsupport::CopyProgram(Program("crash_fake_program"), dir.path() + "/QZClient"));
    const std::string socketPath =
        QFile::encodeName(testsupport::SocketPath(dir.path(), QStringLiteral("PipeServerQZReport")))
            .toStdString();
    const int server = ListenLocal(socketPath);
    ASSERT_GE(server, 0);
    QByteArray received;
    std::thread serve([&] {
        pollfd p{server, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) {
            return;
        }
        const int c = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        char buf[2048];
        const ssize_t n = recv(c, buf, sizeof(buf), 0);
        if (n > 0) {
            received = QByteArray(buf, int(n));
            send(c, "ok", 2, MSG_NOSIGNAL);
        }
        close(c);
    });
    const ChildResult r = RunChild({Program("crash_child"), "null", dir.path() + "/logs", "N", "--report",
                                    dir.path() + "/QZReport", "--restart", dir.path() + "/QZClient",
                                    "--notice", QString::fromStdString(socketPath)});
    serve.join();
    close(server);
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1);
    const QString pid = QRegularExpression(R"(PID (\d+))").match(r.output).captured(1);
    EXPECT_EQ(received, QByteArray("crash notice from " + pid.toUtf8()));

    const QStringList dumps = FilesIn(dir.path() + "/logs");
    ASSERT_EQ(dumps.size(), 1);
    EXPECT_EQ(ReadLines(dir.path() + "/QZReport.args"),
              QStringList({dir.path() + "/QZReport", "/uid=0", "/mode=crash", "/pid=" + pid,
                           "/dump=" + dir.path() + "/logs/" + dumps[0], "/restart=yes"}));
    EXPECT_EQ(ReadLines(dir.path() + "/QZClient.args"),
              QStringList({dir.path() + "/QZClient",
                           "L2xvZ2lubmFtZT0gL2xvZ2lucHc9IC9sb2dTZW5kIC9lbnRlcmNsYXNzcm9vbT0g"}));
}

// The restart's limits: a process younger than the minimum, or a crash
// before the earliest time, starts no new copy, and the report program is
// told which it was.
TEST(CrashLayer, RestartLimitsAreHeldAndReported)
{
    struct Case
    {
        const char* name;
        QStringList options;
        const char* word;
    };
    const QString later = QString::number(QDateTime::currentSecsSinceEpoch() + 3600);
    const QString past = QString::number(QDateTime::currentSecsSinceEpoch() - 1);
    const Case cases[] = {
        {"allowed", {"--restart-min-uptime", "0", "--restart-not-before", past}, "yes"},
        {"young", {"--restart-min-uptime", "3600"}, "uptime"},
        {"early", {"--restart-not-before", later}, "later"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(testsupport::CopyProgram(Program("crash_fake_program"), dir.path() + "/QZReport"));
        ASSERT_TRUE(testsupport::CopyProgram(Program("crash_fake_program"), dir.path() + "/QZClient"));
        const ChildResult r =
            RunChild(QStringList{Program("crash_child"), "null", dir.path() + "/logs", "R", "--report",
                                 dir.path() + "/QZReport", "--restart", dir.path() + "/QZClient"} +
                     c.options);
        ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << c.name;
        const QStringList report = ReadLines(dir.path() + "/QZReport.args");
        ASSERT_FALSE(report.isEmpty()) << c.name;
        EXPECT_EQ(report.last(), QStringLiteral("/restart=") + c.word) << c.name;
        EXPECT_EQ(QFile::exists(dir.path() + "/QZClient.args"), QByteArray(c.word) == "yes") << c.name;
    }
    // Without a restart command the report program reads "off".
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::CopyProgram(Program("crash_fake_program"), dir.path() + "/QZReport"));
    const ChildResult r = RunChild(
        {Program("crash_child"), "null", dir.path() + "/logs", "R", "--report", dir.path() + "/QZReport"});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(ReadLines(dir.path() + "/QZReport.args").value(5), QStringLiteral("/restart=off"));
}

// A server that takes the connection but never answers, and no server at
// all: the crash path waits no longer than the notice's time-out and the
// report program still starts.
TEST(CrashLayer, SilentOrMissingServerDoesNotHoldTheCrashPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::CopyProgram(Program("crash_fake_program"), dir.path() + "/QZReport"));
    const std::string socketPath =
        QFile::encodeName(testsupport::SocketPath(dir.path(), QStringLiteral("silent"))).toStdString();
    const int server = ListenLocal(socketPath);
    ASSERT_GE(server, 0);
    for (const QString& target : {QString::fromStdString(socketPath), dir.path() + "/absent"}) {
        QFile::remove(dir.path() + "/QZReport.args");
        const qint64 began = QDateTime::currentMSecsSinceEpoch();
        const ChildResult r = RunChild({Program("crash_child"), "null", dir.path() + "/logs", "S", "--report",
                                        dir.path() + "/QZReport", "--notice", target, "--notice-ms", "300"});
        const qint64 took = QDateTime::currentMSecsSinceEpoch() - began;
        ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1);
        EXPECT_LT(took, 10000);
        EXPECT_TRUE(QFile::exists(dir.path() + "/QZReport.args")) << target.toStdString();
    }
    close(server);
}

// The child crashes right after its last line while another thread is still
// logging: every line of the crashing thread is in the log, once, in order,
// and the other thread's lines have no gap.
TEST(CrashLayer, EveryLineLoggedBeforeTheCrashIsInTheLog)
{
    QTemporaryDir dir;
    const ChildResult r = RunChild({Program("crash_child"), "log", dir.path() + "/dumps", "L"});
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 1) << r.output.toStdString();
    const QString logPath = QRegularExpression(R"(LOG (\S+))").match(r.output).captured(1);
    const int expected = QRegularExpression(R"(LINES (\d+))").match(r.output).captured(1).toInt();
    ASSERT_FALSE(logPath.isEmpty());
    ASSERT_GT(expected, 0);
    int nextMain = 0;
    int nextOther = 0;
    const QRegularExpression body(R"(^\[[^\]]+\]\[Child\]\[(\w+)::run\]\[\d+\] (\w+) (\d+)$)");
    QStringList lines = ReadLines(logPath);
    // The crash's report comes last, after every line logged before it.
    const QStringList report = ReportLines(lines.join('\n'));
    EXPECT_TRUE(IsNullWriteReport(report, r.output));
    ASSERT_GE(lines.size(), report.size());
    EXPECT_EQ(lines.mid(lines.size() - report.size()), report);
    lines = lines.mid(0, lines.size() - report.size());
    for (const QString& line : lines) {
        const auto m = body.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        int& next = m.captured(2) == "main" ? nextMain : nextOther;
        ASSERT_EQ(m.captured(3).toInt(), next) << line.toStdString();
        ++next;
    }
    EXPECT_EQ(nextMain, expected);
}

// Handlers in force before the first Start come back on Stop, even after a
// second Start; a Start after Stop records them afresh.
void Marker(int) {}

TEST(CrashLayer, SecondStartKeepsThePreviousHandlersForStop)
{
    QTemporaryDir dir;
    struct sigaction marker
    {
    };
    marker.sa_handler = &Marker;
    struct sigaction saved
    {
    };
    ASSERT_EQ(sigaction(SIGBUS, &marker, &saved), 0);
    auto current = [] {
        struct sigaction now
        {
        };
        sigaction(SIGBUS, nullptr, &now);
        return now;
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(crash::CrashHandler::Start(dir.path().toStdString(), "S"));
        ASSERT_TRUE(crash::CrashHandler::Start(dir.path().toStdString(), "S"));
        EXPECT_TRUE(crash::CrashHandler::IsInstalled());
        EXPECT_NE(current().sa_handler, &Marker);
        EXPECT_TRUE(current().sa_flags & SA_ONSTACK);
        crash::CrashHandler::Stop();
        EXPECT_FALSE(crash::CrashHandler::IsInstalled());
        EXPECT_EQ(current().sa_handler, &Marker) << "round " << round;
    }
    sigaction(SIGBUS, &saved, nullptr);
}

TEST(CrashLayer, SetUpRefusesWhatTheHandlerCouldNotUse)
{
    EXPECT_FALSE(crash::CrashHandler::Start("", "N"));
    EXPECT_FALSE(crash::CrashHandler::Start("/tmp", ""));
    EXPECT_FALSE(crash::CrashHandler::Start("/tmp", "a/b"));
    EXPECT_FALSE(crash::CrashHandler::SetNotice({'x'}, std::string(200, 'p'), 100));
    EXPECT_FALSE(crash::CrashHandler::SetNotice({'x'}, "", 100));
    EXPECT_TRUE(crash::CrashHandler::SetNotice({}, "", 0)); // no notice
    EXPECT_FALSE(crash::CrashHandler::SetReportCommand({std::vector<std::string>(100, "a"), {}}));
    EXPECT_FALSE(crash::CrashHandler::SetReportCommand({{""}, {}}));
    EXPECT_TRUE(crash::CrashHandler::SetRestartCommand({})); // no restart
    EXPECT_FALSE(crash::CrashHandler::SetRestartCommand({{"/bin/true"}, {}, -1, 0}));
}

} // namespace
