// Cold start of QZClient to its sign-in page shown (offscreen, agreement
// accepted, the back-end stand-in running) beside a bare Qt widgets program
// in the same folder, all started the same way in one run; each prints one
// ready line when its window has painted. A bare Qt Quick widget program
// with a page of the sign-in page's controls shows what the page's toolkit
// alone costs. Prints the ratios at the end.
#include "StandInSettings.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

constexpr int kReadyTimeoutMs = 30000;
constexpr int kStarts = 8;

std::map<std::string, double> g_meanMs;

QString Program(const char* name)
{
    return testsupport::BinDir() + QLatin1Char('/') + QLatin1String(name);
}

// Seconds from start to the ready line, or a negative value on failure.
double StartToReady(const QString& program, std::string& error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, QStringList());
    if (!process.waitForStarted(kReadyTimeoutMs)) {
        error = "did not start: " + program.toStdString();
        return -1;
    }
    QByteArray out;
    QDeadlineTimer deadline(kReadyTimeoutMs);
    double seconds = -1;
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        out += process.readAllStandardOutput();
        if (out.contains("QZClient ready\n")) {
            seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
            break;
        }
    }
    if (seconds < 0) {
        error = "no ready line from " + program.toStdString();
    }
    // The next start must not meet this copy's single-instance lock.
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return seconds;
}

void Run(benchmark::State& state, const char* program)
{
    double total = 0;
    for (auto _ : state) {
        std::string error;
        const double seconds = StartToReady(Program(program), error);
        if (seconds < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    g_meanMs[program] = total * 1000.0 / static_cast<double>(state.iterations());
}

void BM_BareWidgetsStart(benchmark::State& state)
{
    Run(state, "bare_widgets_start");
}
BENCHMARK(BM_BareWidgetsStart)->UseManualTime()->Iterations(kStarts)->Unit(benchmark::kMillisecond);

void BM_BareQuickStart(benchmark::State& state)
{
    Run(state, "bare_quick_start");
}
BENCHMARK(BM_BareQuickStart)->UseManualTime()->Iterations(kStarts)->Unit(benchmark::kMillisecond);

void BM_QZClientToSignInPage(benchmark::State& state)
{
    Run(state, "QZClient");
}
BENCHMARK(BM_QZClientToSignInPage)->UseManualTime()->Iterations(kStarts)->Unit(benchmark::kMillisecond);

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

} // namespace

int main(int argc, char** argv)
{
    // Settings, logs and the stand-in's data in a folder of this run.
    QTemporaryDir home(QDir::tempPath() + "/tavlo-bench-XXXXXX");
    if (!home.isValid()) {
        return 2;
    }
    testsupport::UsePrivateHome(home.path());
    const QString common = home.path() + QStringLiteral("/common");
    QDir().mkpath(common);
    setenv(AppPaths::kCommonDataEnv, common.toLocal8Bit().constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double bare = g_meanMs["bare_widgets_start"];
    const double quick = g_meanMs["bare_quick_start"];
    const double client = g_meanMs["QZClient"];
    if (bare > 0 && client > 0) {
        std::printf(
            "start to ready line: QZClient %.1f ms, bare widgets %.1f ms, ratio %.2f (target at most 1.5)\n",
            client, bare, client / bare);
    }
    if (bare > 0 && quick > 0) {
        std::printf("bare Qt Quick page %.1f ms, %.2f times the bare widgets program\n", quick, quick / bare);
    }
    return 0;
}
