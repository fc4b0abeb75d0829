// Logger throughput. The timed region is the caller's side only (queueing a
// line); the writer threads format and write to disk concurrently, and the
// drain is timed separately so the two costs are never mixed.
#include "log/LogManager.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

namespace {

void SetUpLogger()
{
    static QTemporaryDir home;
    static bool once = [] {
        setenv("XDG_DATA_HOME", home.path().toLocal8Bit().constData(), 1);
        LogManager::InitInstance({LogManager::LOG_MAIN});
        return true;
    }();
    (void)once;
}

void BM_WriteMainLog(benchmark::State& state)
{
    SetUpLogger();
    const QString text =
        QStringLiteral("[Info] enter class course id=%1 uid=%2").arg(123456789).arg(987654321);
    for (auto _ : state) {
        LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("QZAssistant"),
                          QStringLiteral("Bench::Write"), text);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        const auto t0 = std::chrono::steady_clock::now();
        LogManager::Flush();
        const double drainMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.counters["drain_ms"] = drainMs;
    }
}
BENCHMARK(BM_WriteMainLog)->Threads(1)->Threads(8)->UseRealTime();
// A fixed 100k lines on one thread, within the queue's bound so that no line
// is dropped: the figure to hold a change of the line's making against.
BENCHMARK(BM_WriteMainLog)->Iterations(100000)->Threads(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    LogManager::UninitInstance();
    return 0;
}
