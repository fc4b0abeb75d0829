// Start-up of QZClient beside bare Qt programs started the same way, taken
// in turns within one run so that the machine's load weighs on all alike.
//
// Cold: QZClient to its sign-in page painted (on the display, agreement accepted,
// the back-end stand-in running), a bare Qt Quick widget program with a page
// of the sign-in page's controls and a bare Qt widgets program; each prints
// the ready line once its window has painted. The libraries mapped at that
// moment are counted too (QZClient prints its own count right after the
// ready line, before it loads anything more).
//
// Warm: with one QZClient running, a second start handing a launch payload
// to it, from start to exit 0, beside a bare program that connects to a
// local socket, hands over one frame and exits when answered.
//
// Prints every start, then each side's figures and the ratio of the medians
// (goal: the cold start at most 1.3 times the bare Qt Quick page's).
#include "StandInSettings.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kReadyTimeoutMs = 30000;
// A start is 50-120 ms on a shared machine: 8 rounds moved the ratio by 0.1
// from run to run.
constexpr int kStarts = 15;
const QByteArray kReady("QZClient ready\n");

QString Program(const char* name)
{
    return testsupport::BinDir() + QLatin1Char('/') + QLatin1String(name);
}

double Median(const std::vector<double>& values)
{
    return benchturns::Summarize(values).median;
}

// Distinct shared objects in a process's memory map.
int MappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) {
        return -1;
    }
    static const QRegularExpression kLibrary(QStringLiteral("\\.so(\\.|$)"));
    QSet<QByteArray> paths;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash >= 0 && kLibrary.match(QString::fromLocal8Bit(line.mid(slash))).hasMatch()) {
            paths.insert(line.mid(slash));
        }
    }
    return paths.size();
}

struct Start
{
    double ms = -1;
    int libraries = -1;
};

// Start to ready line, and the libraries mapped then.
Start ColdStart(const QString& program, std::string& error)
{
    Start result;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, QStringList());
    if (!process.waitForStarted(kReadyTimeoutMs)) {
        error = "did not start: " + program.toStdString();
        return result;
    }
    QByteArray out;
    QDeadlineTimer deadline(kReadyTimeoutMs);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        out += process.readAllStandardOutput();
        if (result.ms < 0 && out.contains(kReady)) {
            result.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            // A bare program loads nothing more; the client counts itself.
            result.libraries = MappedLibraries(process.processId());
        }
        if (result.ms >= 0) {
            static const QRegularExpression kCount(
                QStringLiteral("QZClient libraries at first paint (\\d+)\n"));
            const QRegularExpressionMatch own = kCount.match(QString::fromLocal8Bit(out));
            if (own.hasMatch()) {
                result.libraries = own.captured(1).toInt();
                break;
            }
            if (!QFileInfo(program).fileName().startsWith(QLatin1String("QZClient"))) {
                break;
            }
        }
    }
    if (result.ms < 0) {
        error = "no ready line from " + program.toStdString();
    }
    // The next start must not meet this copy's single-instance lock.
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return result;
}

// Start to exit 0, or a negative value.
double RunToExit(const QString& program, const QStringList& arguments, std::string& error)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(kReadyTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error = program.toStdString() + " did not exit 0";
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// A local socket that answers every connection's first bytes with one
// frame, on a thread of its own: the bare warm program's peer.
class AnsweringSocket
{
public:
    explicit AnsweringSocket(const QString& path) : m_path(path.toLocal8Bit())
    {
        sockaddr_un address{};
        if (m_path.isEmpty() || size_t(m_path.size()) >= sizeof(address.sun_path)) {
            return;
        }
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        ::unlink(m_path.constData());
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_fd, 8) != 0) {
            return;
        }
        m_thread = std::thread([this] { Serve(); });
    }
    ~AnsweringSocket()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        ::unlink(m_path.constData());
    }
    bool IsListening() const { return m_thread.joinable(); }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd listening{m_fd, POLLIN, 0};
            if (::poll(&listening, 1, 100) <= 0) {
                continue;
            }
            const int peer = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) {
                continue;
            }
            char buffer[64];
            pollfd readable{peer, POLLIN, 0};
            if (::poll(&readable, 1, 5000) > 0 && ::read(peer, buffer, sizeof(buffer)) > 0) {
                const char answer[] = "\0\0\0\2{}";
                (void)::write(peer, answer, sizeof(answer) - 1);
            }
            ::close(peer);
        }
    }

    QByteArray m_path;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Settings of a returning user on this machine: the stand-in's addresses,
// the agreement accepted, the ready line asked for.
bool Prepare(const testsupport::BackendProcess& backend)
{
    if (!clienttest::PointAtStandIn(backend)) {
        return false;
    }
    IniManager::SetCommonConfigIniValue("/LANGUAGE/userlang", "En");
    IniManager::SetSubConfigIniValue("/User/agreement", "1");
    const QString testMode = AppPaths::TestModeIniPath();
    Tools::WriteIni(testMode, "TestMode/PrintReadyLine", "1");
    Tools::WriteIni(testMode, "TestMode/IgnoreUpdate", "1");
    QString ready;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/PrintReadyLine"), QString(), ready);
    return ready == QLatin1String("1");
}

int Cold()
{
    std::vector<std::string> programs{"bare_quick_start", "QZClient", "bare_widgets_start"};
    // Other copies of the client in the program folder, named by
    // TAVLO_BENCH_ALSO, taken in the same turns (a change tried beside the
    // build's own).
    const QStringList also =
        QString::fromLocal8Bit(qgetenv("TAVLO_BENCH_ALSO")).split(' ', Qt::SkipEmptyParts);
    for (const QString& name : also) {
        programs.push_back(name.toStdString());
    }
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, std::vector<double>> libraries;
    for (int round = 0; round < benchturns::Rounds(kStarts); ++round) {
        for (const std::string& name : programs) {
            const char* program = name.c_str();
            std::string error;
            const Start start = ColdStart(Program(program), error);
            if (start.ms < 0) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 2;
            }
            std::printf("cold %d %-20s %8.1f ms  %4d libraries\n", round + 1, program, start.ms,
                        start.libraries);
            times[program].push_back(start.ms);
            libraries[program].push_back(start.libraries);
        }
    }
    std::printf(
        "cold medians of the libraries mapped: QZClient %.0f, bare Qt Quick page %.0f, bare widgets %.0f\n",
        Median(libraries["QZClient"]), Median(libraries["bare_quick_start"]),
        Median(libraries["bare_widgets_start"]));
    const int code =
        benchturns::Report("cold start to the painted sign-in page", "ms", "QZClient", times["QZClient"],
                           "bare Qt Quick page", times["bare_quick_start"], benchturns::AtMost(1.3));
    std::printf("  QZClient / bare widgets %.2f\n",
                Median(times["QZClient"]) / Median(times["bare_widgets_start"]));
    for (const QString& name : also) {
        const std::string key = name.toStdString();
        std::printf("cold median %s %.1f ms (%.0f libraries), / bare Qt Quick page %.2f\n", key.c_str(),
                    Median(times[key]), Median(libraries[key]),
                    Median(times[key]) / Median(times["bare_quick_start"]));
    }
    return code;
}

int Warm(const QString& runtime)
{
    // The running copy every second start hands over to.
    QProcess first;
    first.start(Program("QZClient"), QStringList());
    first.waitForStarted(kReadyTimeoutMs);
    QByteArray out;
    QDeadlineTimer deadline(kReadyTimeoutMs);
    while (!out.contains(kReady) && !deadline.hasExpired() && first.state() == QProcess::Running) {
        first.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        out += first.readAllStandardOutput();
    }
    if (!out.contains(kReady)) {
        std::fprintf(stderr, "the first QZClient did not get ready (exit %d): %s\n", first.exitCode(),
                     first.readAllStandardError().right(2000).constData());
        first.kill();
        first.waitForFinished(5000);
        return 1;
    }
    QDir().mkpath(runtime);
    // Where the product would put a socket of that folder (a deep runtime
    // folder moves it), as the client's own hand-over socket is.
    const QString socketPath = AppPaths::SocketPath(runtime, QStringLiteral("bench-answer.sock"));
    AnsweringSocket answering(socketPath);
    if (!answering.IsListening()) {
        std::fprintf(stderr, "cannot listen on %s\n", qPrintable(socketPath));
        return 1;
    }
    // A launch payload of a lesson that does not exist: handed over and
    // answered, then refused by the running copy without a window.
    const QJsonObject request{{"cstyle", 0}, {"cid", "1"},   {"cname", "Bench"},         {"uname", "1"},
                              {"uid", "1"},  {"urole", "0"}, {"extrab64json", QString()}};
    const QString payload =
        QStringLiteral("tavlo://shellopen/data=") +
        QString::fromLatin1(QJsonDocument(request).toJson(QJsonDocument::Compact).toBase64());
    std::vector<double> client;
    std::vector<double> bare;
    int code = 0;
    for (int round = 0; round < benchturns::Rounds(kStarts) && code == 0; ++round) {
        std::string error;
        const double bareMs = RunToExit(Program("bare_local_connect"), {socketPath}, error);
        const double clientMs = RunToExit(Program("QZClient"), {payload}, error);
        if (bareMs < 0 || clientMs < 0) {
            std::fprintf(stderr, "%s\n", error.c_str());
            code = 1;
            break;
        }
        std::printf("warm %d bare local connect %8.1f ms  QZClient hand-over %8.1f ms\n", round + 1, bareMs,
                    clientMs);
        bare.push_back(bareMs);
        client.push_back(clientMs);
    }
    first.terminate();
    if (!first.waitForFinished(15000)) {
        first.kill();
        first.waitForFinished(5000);
    }
    if (code != 0) {
        return 2;
    }
    // The hand-over has no goal of its own: shown beside its bare peer.
    benchturns::Report("warm start handing a launch payload over", "ms", "QZClient hand-over", client,
                       "bare local connect", bare, benchturns::NoGoal());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Settings, logs and the stand-in's data in a folder of this run.
    QTemporaryDir home(QDir::tempPath() + "/tavlo-bench-XXXXXX");
    if (!home.isValid()) {
        return 2;
    }
    home.setAutoRemove(qEnvironmentVariableIsEmpty("TAVLO_BENCH_KEEP"));
    testsupport::UsePrivateHome(home.path());
    // A user's session folder (/run/user/UID) is in memory, where taking the
    // single-instance lock costs no disk sync; the home's own folder is on
    // whatever disk TMPDIR is. The bench's is in memory too where the
    // machine has such a folder for all users.
    QTemporaryDir runtime(QStringLiteral("/dev/shm/tavlo-bench-run-XXXXXX"));
    if (runtime.isValid()) {
        runtime.setAutoRemove(home.autoRemove());
        setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    }
    const QString common = home.path() + QStringLiteral("/common");
    QDir().mkpath(common);
    setenv(AppPaths::kCommonDataEnv, common.toLocal8Bit().constData(), 1);
    benchturns::UseTheDisplay();

    QCoreApplication app(argc, argv);
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    if (!backend.Start(options)) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(backend.Error()));
        return 1;
    }
    if (!Prepare(backend)) {
        std::fprintf(stderr, "cannot write the settings\n");
        return 1;
    }
    if (!home.autoRemove()) {
        std::printf("home %s\n", qPrintable(home.path()));
    }
    std::printf("runtime folder %s\n", qPrintable(AppPaths::RuntimeDir()));
    std::printf("load average at start %s\n", benchturns::LoadAverage().c_str());
    int code = Cold();
    if (code != 2) {
        code = benchturns::Worst(code, Warm(AppPaths::RuntimeDir()));
    }
    std::printf("load average at end %s\n", benchturns::LoadAverage().c_str());
    return code;
}
