// Shared test main: a private HOME and XDG tree per process, then the Qt
// application object the tests need, then GoogleTest.
#include "testsupport/CheckerReports.h"
#include "testsupport/LeftProcesses.h"
#include "testsupport/Preload.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#ifdef TAVLO_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

namespace {

// A checker's report of a program a test started fails that test, shown in
// its output (the report ended the program; the test may have passed
// before it looked). Reports that come later fail the run.
class CheckerReportTests : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd(const ::testing::TestInfo&) override { testsupport::FailOnCheckerReports("by this test"); }
};

class CheckerReportCheck : public ::testing::Environment
{
public:
    void TearDown() override { testsupport::FailOnCheckerReports("by the tests, reported after them,"); }
};

// A program of the run that outlives the tests fails them, and is ended: a
// child the harness holds ends with its test program (OwnedProcess), but
// one a program started in a session of its own (a client's restart, a
// crash or hang report) is no child of the tests, and would run on with its
// folders gone. A while for what is on its way out; what is left then, the
// crash report's servers among it (not failures: they end by themselves
// once their uploads are over), is ended.
class ProcessesLeftCheck : public ::testing::Environment
{
public:
    void TearDown() override
    {
        QStringList left;
        const bool gone = testsupport::WaitFor(
            [&]() {
                left = testsupport::ProcessesLeftBehind();
                return left.isEmpty();
            },
            10000);
        if (!gone) {
            ADD_FAILURE() << "the tests left processes of theirs running (now ended):\n"
                          << left.join(QLatin1Char('\n')).toStdString();
        }
        testsupport::EndProcessesLeftBehind();
    }
};

// A test program that crashes (an abort, "pure virtual method called", a
// bad access) says in which test, on which thread and from where: CI runs
// each program once, and a rare crash's bare signal tells nothing. Only
// what is safe in a signal handler; the program then ends by the same
// signal, as it would have. The checkers' builds keep their own handlers.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVLO_TEST_CRASH_TRAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAVLO_TEST_CRASH_TRAP 0
#endif
#endif
#ifndef TAVLO_TEST_CRASH_TRAP
#define TAVLO_TEST_CRASH_TRAP 1
#endif

#if TAVLO_TEST_CRASH_TRAP
// Where the program is when no test runs.
std::atomic<const char*> g_phase{"before the test main (a static initialiser)"};
// GoogleTest's own texts, which live as long as the program.
std::atomic<const char*> g_suiteRunning{nullptr};
std::atomic<const char*> g_testRunning{nullptr};

class CrashNamesTest : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        g_testRunning.store(nullptr);
        g_suiteRunning.store(test.test_suite_name());
        g_testRunning.store(test.name());
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        g_testRunning.store(nullptr);
        g_suiteRunning.store(nullptr);
    }
};

void Say(const char* text)
{
    (void)!write(STDERR_FILENO, text, std::strlen(text));
}

void SayNumber(unsigned long value)
{
    char digits[24];
    int at = sizeof(digits);
    digits[--at] = '\0';
    do {
        digits[--at] = char('0' + value % 10);
        value /= 10;
    } while (value != 0 && at > 0);
    Say(digits + at);
}

const struct
{
    int signal;
    const char* name;
} kCrashSignals[] = {
    {SIGABRT, "SIGABRT"}, {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}};

void OnCrash(int signal)
{
    const char* name = "a signal";
    for (const auto& known : kCrashSignals) {
        if (known.signal == signal) {
            name = known.name;
        }
    }
    Say("\n*** ");
    Say(name);
    const char* suite = g_suiteRunning.load();
    const char* test = g_testRunning.load();
    if (suite != nullptr && test != nullptr) {
        Say(" in test ");
        Say(suite);
        Say(".");
        Say(test);
    } else {
        Say(" outside the tests (");
        Say(g_phase.load());
        Say(")");
    }
    Say(", thread ");
    SayNumber(static_cast<unsigned long>(::syscall(SYS_gettid)));
    Say(getpid() == static_cast<pid_t>(::syscall(SYS_gettid)) ? " (the main thread)" : "");
    Say("; its stack:\n");
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    Say("*** end of the stack (addr2line -Cfpie <program or library> <offset> names a line)\n");
    // Handled once (SA_RESETHAND): blocked until this returns, the signal
    // then ends the program as it would have without the trap.
    ::raise(signal);
}

// The signals are trapped from the program's start, before the static
// initialisers of its own code, so that a fault there or in the test
// main's first steps says so too; on a stack of its own, so that an
// overflow of the main thread's is told as well.
__attribute__((constructor(101))) void TrapCrashSignals()
{
    // The first backtrace loads its unwinder, which allocates: not in the
    // handler.
    void* frame[1];
    (void)::backtrace(frame, 1);
    static char handlerStack[64 * 1024];
    stack_t alternate = {};
    alternate.ss_sp = handlerStack;
    alternate.ss_size = sizeof(handlerStack);
    const bool ownStack = ::sigaltstack(&alternate, nullptr) == 0;
    struct sigaction action = {};
    action.sa_handler = &OnCrash;
    action.sa_flags = SA_RESETHAND | (ownStack ? SA_ONSTACK : 0);
    sigemptyset(&action.sa_mask);
    for (const auto& known : kCrashSignals) {
        ::sigaction(known.signal, &action, nullptr);
    }
}

void SetPhase(const char* phase)
{
    g_phase.store(phase);
}

void InstallCrashTrap()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new CrashNamesTest);
}
#else
void SetPhase(const char*) {}
void InstallCrashTrap() {}
#endif

#ifdef TAVLO_TEST_GUI
// Glyphs drawn alike on any machine: the machine's fontconfig is read as
// it stands, then smoothing on and no subpixel colours, whatever it chose
// (widget tests compare pixels drawn two ways, and a machine's subpixel
// setting makes Qt draw a widget's text otherwise). For this program and
// what it starts; false when the file could not be written.
bool UseTheTestsFontSettings(const QString& home)
{
    QByteArray machine = qgetenv("FONTCONFIG_FILE");
    if (machine.isEmpty()) {
        machine = "/etc/fonts/fonts.conf";
    }
    QFile file(home + QStringLiteral("/tests-fonts.conf"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
        "  <include ignore_missing=\"yes\">" +
        QString::fromLocal8Bit(machine).toHtmlEscaped().toUtf8() +
        "</include>\n"
        "  <match target=\"font\">\n"
        "    <edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>\n"
        "    <edit name=\"rgba\" mode=\"assign\"><const>none</const></edit>\n"
        "  </match>\n</fontconfig>\n";
    if (file.write(text) != text.size() || !file.flush()) {
        return false;
    }
    setenv("FONTCONFIG_FILE", QFile::encodeName(file.fileName()).constData(), 1);
    return true;
}
#endif

} // namespace

#ifdef TAVLO_SYNC_TRIP_LIB
namespace {

qint64 TripsSize(const QString& path)
{
    return QFileInfo(path).size();
}

// Which test each disk sync on a program's interface thread came in.
class SyncTripTests : public ::testing::EmptyTestEventListener
{
public:
    explicit SyncTripTests(QString path) : m_path(std::move(path)) {}
    void OnTestStart(const ::testing::TestInfo&) override { m_start = TripsSize(m_path); }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (TripsSize(m_path) > m_start) {
            QFile file(m_path);
            if (file.open(QIODevice::ReadOnly) && file.seek(m_start)) {
                (*m_left)[std::string(test.test_suite_name()) + "." + test.name()] +=
                    file.readAll().toStdString();
            }
        }
    }
    std::shared_ptr<std::map<std::string, std::string>> Left() const { return m_left; }

private:
    QString m_path;
    qint64 m_start = 0;
    std::shared_ptr<std::map<std::string, std::string>> m_left =
        std::make_shared<std::map<std::string, std::string>>();
};

// A sync that held a program's interface thread fails the run, whatever
// the test itself checked.
class SyncTripCheck : public ::testing::Environment
{
public:
    explicit SyncTripCheck(std::shared_ptr<std::map<std::string, std::string>> left) : m_left(std::move(left))
    {
    }
    void TearDown() override
    {
        for (const auto& [test, trips] : *m_left) {
            ADD_FAILURE() << "a program synced the disk on its GUI thread in " << test << ":\n" << trips;
        }
    }

private:
    std::shared_ptr<std::map<std::string, std::string>> m_left;
};

} // namespace
#endif

int main(int argc, char** argv)
{
    SetPhase("the test main's start");
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home(QDir::tempPath() + "/tavlo-test-XXXXXX");
    if (!home.isValid()) {
        return 2;
    }
    // The user's own HOME, where an install may go when the temporary
    // folder is refused (testsupport::InstallRoot); the first test main of
    // a run notes it.
    setenv("TAVLO_USER_HOME", qgetenv("HOME").constData(), 0);
    testsupport::UsePrivateHome(home.path());
    testsupport::MarkTheRun(home.path());
#ifdef TAVLO_TEST_GUI
    if (!UseTheTestsFontSettings(home.path())) {
        std::fprintf(stderr, "the tests' font settings cannot be written in %s\n",
                     QFile::encodeName(home.path()).constData());
        return 2;
    }
#endif
    // For the programs and scripts the tests start (the stand-in's ready
    // line, the demo's waits).
    setenv("TAVLO_TEST_SLOWDOWN", QByteArray::number(testsupport::Slowdown()).constData(), 1);
    testsupport::KeepOnlyTheTestsScreen();
    testsupport::SendCheckerReportsTo(home.path() + QStringLiteral("/checker-reports"));
    ::testing::AddGlobalTestEnvironment(new ProcessesLeftCheck);
    ::testing::AddGlobalTestEnvironment(new CheckerReportCheck);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CheckerReportTests);
    InstallCrashTrap();

#ifdef TAVLO_SYNC_TRIP_LIB
    // Every program a test starts gets the tripwire for disk syncs on its
    // interface thread (armed by its stall watch); the test program itself
    // is already running without it.
    const QString trips = testsupport::SyncTripsFile();
    if (QString why; !testsupport::PreloadForChildren(QFile::decodeName(TAVLO_SYNC_TRIP_LIB), &why)) {
        std::fprintf(stderr, "the disk sync tripwire cannot be preloaded: %s\n",
                     why.toLocal8Bit().constData());
        return 2;
    }
    setenv("TAVLO_SYNC_TRIPS", QFile::encodeName(trips).constData(), 1);
    auto* tripTests = new SyncTripTests(trips);
    ::testing::AddGlobalTestEnvironment(new SyncTripCheck(tripTests->Left()));
    ::testing::UnitTest::GetInstance()->listeners().Append(tripTests);
#endif

    SetPhase("the test main's application object");
    TestApp app(argc, argv);
    // As every program of the product does (base's start-up routine): the
    // tests that link no base library write their numbers in the C form too.
    std::setlocale(LC_NUMERIC, "C");
    SetPhase("between the tests");
    const int result = RUN_ALL_TESTS();
    SetPhase("after the tests");
    // What the tests handed to deleteLater goes before the application
    // object, as it does when a program's event loop ends (QCoreApplication::
    // exec): a browser page left for later otherwise outlives its profile.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
