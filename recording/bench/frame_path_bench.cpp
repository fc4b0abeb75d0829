// One 1280 x 720 frame along the render channel: the tool's copy into its
// frame record, the channel write into shared memory, the new-frame notice
// over the local socket, and the reader's copy into a pool block, beside
// two plain copies of the same frame. Compare the two items_per_second
// (frames a second) of one run; the channel should stay within twice the
// plain copies.
#include "ipc/IPCMessageEngineSocketImpl.h"
#include "log/LogManager.h"
#include "testsupport/BenchTimes.h"
#include "testsupport/Turns.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrameBytes = kWidth * kHeight * 4;

void BM_TwoPlainCopies(benchmark::State& state)
{
    std::vector<uint8_t> painted(size_t(kFrameBytes), 0x5a);
    std::vector<uint8_t> first(static_cast<size_t>(kFrameBytes));
    std::vector<uint8_t> second(static_cast<size_t>(kFrameBytes));
    for (auto _ : state) {
        std::memcpy(first.data(), painted.data(), size_t(kFrameBytes));
        std::memcpy(second.data(), first.data(), size_t(kFrameBytes));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TwoPlainCopies)->UseRealTime();

void BM_RenderChannel(benchmark::State& state)
{
    const QString server = QStringLiteral("ipc-bench-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    auto mainParam = std::make_shared<IPCMsgEngineParam>();
    mainParam->server_unique_id = server.toStdString();
    auto workParam = std::make_shared<IPCMsgEngineParam>(*mainParam);
    workParam->proc_type = 1;
    IPCMessageEngineSocketImpl room;
    IPCMessageEngineSocketImpl tool;
    room.init(mainParam);
    tool.init(workParam);
    while (!room.workClientConnected()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::vector<uint8_t> painted(size_t(kFrameBytes), 0x5a);
    std::vector<uint8_t> pixels(static_cast<size_t>(kFrameBytes));
    auto record = std::make_shared<SIPCRenderFrame>();
    record->width = kWidth;
    record->height = kHeight;
    record->data_len = kFrameBytes;
    record->data = pixels.data();
    int64_t delivered = 0;
    for (auto _ : state) {
        std::memcpy(record->data, painted.data(), size_t(kFrameBytes));
        tool.pushRenderFrame(record);
        while (!room.newFrameWaiting()) {
            QCoreApplication::processEvents();
        }
        delivered += room.readRenderFrameNow() ? 1 : 0;
    }
    state.SetItemsProcessed(delivered);
}
BENCHMARK(BM_RenderChannel)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Segment keys and the socket in a folder of the run's own.
    qputenv("TMPDIR", home.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchturns::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return benchturns::Judge("render channel / two plain copies, time a frame",
                             benchturns::TimesReporter::Over(reporter.Time("BM_RenderChannel/real_time"),
                                                             reporter.Time("BM_TwoPlainCopies/real_time")),
                             benchturns::AtMost(2));
}
