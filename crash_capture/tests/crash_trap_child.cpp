// A main program in miniature for CrashTrap's tests: a host with scripted
// answers, capture started as the main program starts it, then a crash.
//   crash_trap_child KIND DUMPFOLDER [--no-host] [--uid U] [--restart]
//       [--login NAME] [--password PW] [--classroom C] [--login-uid U]
//       [--pipe] [--text] [--lines N] [--min-uptime S] [--helper PID:NAME]
// --lines: holds up the log writer, logs N lines, then crashes.
// KIND: null (main thread), thread (a worker thread), exit (sends the
// running notice and calls exit(7) without stopping anything) or hang (the
// program's stall watch with its hang reports, as the main program starts
// it; the interface thread held 4 s in a named scope, then exit 0). --login-uid: the
// host learns a user id and logs in (no pipe client) before the crash.
// --pipe starts the client with the default pipe. --min-uptime: how long
// the copy must have run for a restart (default that of CrashTrap).
// --helper: a helper program to leave to the report program. Prints
// "PID <pid>" first.
#include "crashtrap/CrashTrap.h"
#include "log/LogManager.h"
#include "utils/StallWatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

class Host : public IHostInfoCallback
{
public:
    QString userId;
    QString loginName;
    QString password;
    QString classroom;
    bool restart = false;

    void GetRestartInfo(QString& name, QString& pw, bool& again) override
    {
        name = loginName;
        pw = password;
        again = restart;
    }
    void GetUserId(QString& id) override { id = userId; }
    void GetEnterClassroom(QString& room) override { room = classroom; }
    void OnServerDead() override {}
};

volatile int* g_nowhere = nullptr;

std::atomic<bool> g_writerHeld{false};

void Hold(int)
{
    g_writerHeld = true;
    for (;;) {
        pause();
    }
}

// Stands for a log writer held up by a slow disk: its thread is stopped in
// a signal handler, so only the crash flush can write what is queued.
void HoldLogWriter()
{
    signal(SIGUSR1, &Hold);
    for (int round = 0; !g_writerHeld && round < 100000; ++round) {
        for (const QString& tid :
             QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("LogWriter")) {
                syscall(SYS_tgkill, getpid(), tid.toInt(), SIGUSR1);
            }
        }
        LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("Child"),
                          QStringLiteral("main"), QStringLiteral("waking the writer"));
    }
}

// A processor fault, as in a real crash: the undefined-behaviour checker
// would otherwise report it first and the trap never run.
__attribute__((noinline, no_sanitize("undefined"))) void CrashNullWrite()
{
    *g_nowhere = 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: crash_trap_child KIND DUMPFOLDER [options]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString kind = QString::fromLocal8Bit(argv[1]);
    Host host;
    bool withHost = true;
    bool pipe = false;
    bool text = false;
    int lines = 0;
    QString loginUid;
    int minUptimeSec = -1;
    QList<QPair<qint64, QString>> helpers;
    for (int i = 3; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const QString next = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (a == "--no-host") {
            withHost = false;
        } else if (a == "--restart") {
            host.restart = true;
        } else if (a == "--pipe") {
            pipe = true;
        } else if (a == "--text") {
            text = true;
        } else if (a == "--uid") {
            host.userId = next, ++i;
        } else if (a == "--login") {
            host.loginName = next, ++i;
        } else if (a == "--password") {
            host.password = next, ++i;
        } else if (a == "--classroom") {
            host.classroom = next, ++i;
        } else if (a == "--login-uid") {
            loginUid = next, ++i;
        } else if (a == "--lines") {
            lines = next.toInt(), ++i;
        } else if (a == "--min-uptime") {
            minUptimeSec = next.toInt(), ++i;
        } else if (a == "--helper") {
            helpers.append({next.section(':', 0, 0).toLongLong(), next.section(':', 1)}), ++i;
        }
    }
    LogManager::InitInstance({LogManager::LOG_MAIN});
    CrashTrap& trap = CrashTrap::Instance();
    if (withHost) {
        trap.SetHostInfoCallback(&host);
    }
    if (minUptimeSec >= 0) {
        trap.SetRestartMinUptime(minUptimeSec);
    }
    if (!helpers.isEmpty()) {
        trap.SetHelperProcesses(helpers);
    }
    const QString name = QStringLiteral("QZClient_%1_5.2.0.16").arg(getpid());
    if (!trap.StartCapture(name, QString::fromLocal8Bit(argv[2]), QString())) {
        fprintf(stderr, "capture not started\n");
        return 3;
    }
    if (pipe && !trap.StartClient(QString(), 0)) {
        fprintf(stderr, "client not started\n");
        return 3;
    }
    if (!loginUid.isEmpty()) {
        host.userId = loginUid;
        trap.SendUserLoginMsg(static_cast<EUserRole>(1), loginUid.toULongLong(), host.loginName,
                              static_cast<EGroupOfUser>(0), QString());
    }
    if (text) {
        trap.SetCaptureDump(false);
    }
    printf("PID %d\nLOG %s\n", int(getpid()),
           LogManager::LogFilePath(LogManager::LOG_MAIN).toUtf8().constData());
    fflush(stdout);
    if (lines > 0) {
        HoldLogWriter();
    }
    for (int i = 0; i < lines; ++i) {
        LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("Child"),
                          QStringLiteral("main"), QStringLiteral("line %1").arg(i));
    }
    if (kind == "hang") {
        trap.ReportHangsOf(StallWatch::StartForProgram());
        QTimer::singleShot(100, [] {
            StallScope scope("crash_trap_child::HeldOnPurpose");
            std::this_thread::sleep_for(std::chrono::seconds(4));
        });
        QTimer::singleShot(1000, &app, &QCoreApplication::quit);
        const int code = app.exec();
        LogManager::Flush();
        return code;
    }
    if (kind == "exit") {
        trap.NotifyQZReportBoot();
        std::exit(7);
    }
    if (kind == "thread") {
        std::thread([] { CrashNullWrite(); }).join();
    }
    CrashNullWrite();
    return 4;
}
