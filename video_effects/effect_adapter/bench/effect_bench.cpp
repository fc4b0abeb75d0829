// The adapter's frame road through the real kit on one core: 640 x 480 I420
// frames of the drawn noisy face with smooth 80 and a colour filter, handed
// over synchronously and through the worker. "x_realtime" is the rate as a
// multiple of the camera's 15 frames a second.
//
// Run: taskset -c 13 build/bin/QZEffect_bench

#include "HDEffectiveImplByDT.h"
#include "effect_samples/BEKit.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

std::vector<std::uint8_t> noisyFace()
{
    decorations_test::SyntheticFaceOptions options;
    options.noise = 20;
    return decorations_test::ToI420(decorations_test::DrawSyntheticFace(options).image);
}

// The record's planes are raw pointers into bytes, so a Frame must outlive every use of its
// record, and bytes must never be resized. A copied Frame would share the record and still point
// at the first one's pixels.
struct Frame
{
    std::shared_ptr<HDEffect::HDEffectFrame> record = std::make_shared<HDEffect::HDEffectFrame>();
    std::vector<std::uint8_t> bytes = noisyFace();

    Frame()
    {
        record->pixelLayout = HDEffect::kLayoutI420;
        record->width = 640;
        record->height = 480;
        record->planes[0] = bytes.data();
        // For 640 x 480 the Y plane takes 307200 bytes, U starts there and V at 384000; each
        // chroma plane is 76800 bytes, ending at 460800.
        record->planes[1] = bytes.data() + 640 * 480;
        record->planes[2] = bytes.data() + 640 * 480 * 5 / 4;
    }
};

class Counter : public HDEffect::IHDEffectiveObsever
{
public:
    void onReserved1() override {}
    void onReserved3() override {}
    void onFrameProcessed(std::shared_ptr<HDEffect::HDEffectFrame>) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_done;
        m_changed.notify_all();
    }
    // The count is a running total since construction, so a frame finished before the call still
    // satisfies the wait.
    void waitFor(long count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return m_done >= count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    long m_done = 0;
};

// The adapter gets a bare pointer to the counter: callers declare the counter first so that it is
// destroyed last.
std::unique_ptr<HDEffect::HDEffectiveImplByDT> makeAdapter(Counter* counter)
{
    HDEffect::adapter_testing::ResetProcessState(effect_samples::BELinkedKit(),
                                                 QDir::cleanPath(testsupport::BinDir() + "/QZEffect"));
    auto adapter = std::make_unique<HDEffect::HDEffectiveImplByDT>();
    adapter->setObserver(counter);
    adapter->init(false);
    adapter->setBeautyFaceEnable(0, true);
    adapter->updateBeautyFaceValue(0, 80);
    adapter->setBeautyFilter(3);
    return adapter;
}

void reportRate(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides by the elapsed time: 300 frames in 2 s give 300 / 15 / 2 = 10.
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) / 15.0, benchmark::Counter::kIsRate);
}

void BM_SyncMode640x480(benchmark::State& state)
{
    Counter counter;
    auto adapter = makeAdapter(&counter);
    Frame frame;
    const std::vector<std::uint8_t> face = frame.bytes;
    for (auto _ : state) {
        // Restores the same input each round, so nothing written into the planes carries over; the
        // copy is part of the measured time.
        std::memcpy(frame.bytes.data(), face.data(), face.size()); // the next camera frame
        adapter->dealVideoFrameBySyncMode(frame.record, 0);
        benchmark::DoNotOptimize(frame.bytes.data());
    }
    reportRate(state);
}
BENCHMARK(BM_SyncMode640x480)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AsyncMode640x480(benchmark::State& state)
{
    Counter counter;
    auto adapter = makeAdapter(&counter);
    adapter->start();
    Frame frame;
    const std::vector<std::uint8_t> face = frame.bytes;
    long handed = 0;
    for (auto _ : state) {
        std::memcpy(frame.bytes.data(), face.data(), face.size());
        adapter->dealVideoFrameByAsyncMode(frame.record);
        // Keeps one frame in flight, so the next memcpy cannot overwrite pixels still being
        // processed. A frame without its callback would block here for good.
        counter.waitFor(++handed);
    }
    // Stops while frame and counter still exist.
    adapter->stop();
    reportRate(state);
}
// Wall time counts here because a worker's CPU time would not show in this thread's.
BENCHMARK(BM_AsyncMode640x480)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Set before any adapter exists, so data paths looked up later fall in the temporary folder.
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
