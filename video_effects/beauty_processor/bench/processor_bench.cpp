// The processor's step on one core, unpaced: the camera side's frame read
// from the beauty channel, the pipeline (smoothing, whitening, sharpening,
// local contrast and a colour filter) over the drawn noisy face, and the
// write back, as the processor's timer runs it. "x_realtime" is the rate as a
// multiple of the processor's 24 frames a second. The channel carries only
// 640 x 480; the 640 x 360 step (the kit alone) is BM_KitStep640x360 of
// beauty_pipeline_bench.
//
// Run: taskset -c 13 build/bin/beauty_processor_bench

#include "BeautyProcessor.h"
#include "beauty/BeautyShm.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

QString g_program; // a program folder whose "resource" is the build's

void BM_ProcessorStep640x480(benchmark::State& state)
{
    const std::string suffix = "-bench" + std::to_string(::getpid());
    BeautyShmChannel::Remove(suffix);
    BeautyShmChannel camera(BeautyShmChannel::Side::Capture, suffix);
    QString error;
    if (!camera.Open(&error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    beauty::BeautyProcessor processor(g_program, suffix);
    if (!processor.setUp()) {
        state.SkipWithError("the processor did not set up");
        return;
    }
    decorations_test::SyntheticFaceOptions options;
    options.noise = 20;
    const std::vector<std::uint8_t> face =
        decorations_test::ToI420(decorations_test::DrawSyntheticFace(options).image);
    std::vector<std::uint8_t> back(face.size());
    std::uint64_t id = 0;
    std::uint64_t got = 0;
    for (auto _ : state) {
        state.PauseTiming(); // the camera side's own work
        camera.WriteFrame(face, ++id);
        state.ResumeTiming();
        processor.processTick();
        state.PauseTiming();
        if (!camera.ReadFrame(&back, &got) || got != id) {
            state.SkipWithError("a frame did not come back");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) / 24.0, benchmark::Counter::kIsRate);
    processor.shutDown();
    BeautyShmChannel::Remove(suffix);
}
BENCHMARK(BM_ProcessorStep640x480)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    // The processor's log lines would drown the table.
    qputenv("QT_LOGGING_RULES", "*.info=false");
    QCoreApplication app(argc, argv);
    g_program = home.filePath("QZEffect");
    QDir().mkpath(g_program);
    QFile::link(testsupport::BinDir() + "/QZEffect/resource", g_program + "/resource");
    const QString ini = beauty::BeautyPipeline::userConfigurationPath();
    QDir().mkpath(QFileInfo(ini).absolutePath());
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue("BeautyConfig/smooth", 60);
        settings.setValue("BeautyConfig/white", 60);
        settings.setValue("BeautyConfig/shaping", 60);
        settings.setValue("BeautyConfig/clear", 60);
        settings.setValue("FilterConfig/filter_id", 3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
