// The beauty step on one core: smoothing, whitening, sharpening, local
// contrast and a colour filter over the drawn noisy face. "x_realtime" is the
// rate as a multiple of the processor's 24 frames a second.
//
// Run: taskset -c 3 build/bin/beauty_pipeline_bench

#include "BeautyPipeline.h"
#include "effect_kit/EffectManager.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

QString g_program; // a program folder whose "resource" is the build's

std::vector<std::uint8_t> noisyFace(int height)
{
    decorations_test::SyntheticFaceOptions options;
    options.frameSize = QSize(640, height);
    // Keeps the face in the middle of the picture for both heights used here, 480 and 360.
    options.centre = QPointF(320, height / 2.0);
    options.noise = 20;
    return decorations_test::ToI420(decorations_test::DrawSyntheticFace(options).image);
}

void reportRate(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides by the measured time: 240 iterations in one second count as 240 / 24 = 10
    // times real time.
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) / 24.0, benchmark::Counter::kIsRate);
}

// The pipeline as the processor runs it (640 x 480 only).
void BM_PipelineStep640x480(benchmark::State& state)
{
    beauty::BeautyPipeline pipeline(g_program);
    QString error;
    if (!pipeline.init(&error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    const std::vector<std::uint8_t> face = noisyFace(480);
    std::vector<std::uint8_t> frame = face;
    for (auto _ : state) {
        // process works in place, so without a fresh copy each iteration would smooth the result
        // of the one before. The copy is part of the measured time.
        frame = face; // the read from the channel
        pipeline.process(frame.data(), frame.size(), 640, 480, &error);
        benchmark::DoNotOptimize(frame.data());
    }
    reportRate(state);
}
BENCHMARK(BM_PipelineStep640x480)->Unit(benchmark::kMillisecond);

// The same effects straight on the kit, at 640 x 360.
void BM_KitStep640x360(benchmark::State& state)
{
    const std::string resource = (g_program + "/resource").toStdString();
    effect_kit::EffectManager* manager = createEffectManager();
    manager->prepare();
    effect_kit::EffectHandle* handle = manager->effectHandle();
    handle->setting(0);
    handle->initialise((resource + "/model").c_str());
    const std::string lite = resource + "/ComposeMakeup/beauty_IOS_lite";
    const char* nodes[] = {lite.c_str()};
    handle->setComposerNodes(nodes, 1, nullptr, 0);
    // 0.6 matches the 60 percent that main writes for the pipeline benchmark, so both steps ask
    // for the same strengths.
    for (const char* key : {"smooth", "whiten", "sharp", "clear"})
        handle->updateComposerNode(lite.c_str(), key, 0.6f);
    handle->setColourFilter((resource + "/Filter/Filter_48_4001").c_str());
    handle->setFilterIntensity(1.0f);
    handle->setEnabled(true);
    const std::vector<std::uint8_t> face = noisyFace(360);
    for (auto _ : state) {
        // The kit takes the input as const and keeps its result apart, so the same face serves
        // every iteration without a copy.
        handle->processFrame(640, 360, face.data(), effect_kit::kFormatI420);
        benchmark::DoNotOptimize(handle->processedOutput());
    }
    reportRate(state);
    // The handle is given back before its manager is torn down and destroyed, the order the
    // pipeline's own shutdown follows.
    manager->releaseEffectHandle(handle);
    manager->tearDown();
    destroyEffectManager(manager);
}
BENCHMARK(BM_KitStep640x360)->Unit(benchmark::kMillisecond);

} // namespace

// Builds a temporary program folder and a user configuration, then runs the benchmarks. Both have
// to exist before RunSpecifiedBenchmarks, since each benchmark reads g_program and the pipeline
// reads the configuration when it is set up.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Set before userConfigurationPath is asked for, so that the settings land in the temporary
    // folder and not in the real user's data.
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    g_program = home.filePath("QZEffect");
    QDir().mkpath(g_program);
    QFile::link(testsupport::BinDir() + "/QZEffect/resource", g_program + "/resource");
    const QString ini = beauty::BeautyPipeline::userConfigurationPath();
    QDir().mkpath(QFileInfo(ini).absolutePath());
    {
        // The block ends the QSettings object, whose destructor writes pending values to disk,
        // before a pipeline reads the file.
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue("BeautyConfig/smooth", 60);
        settings.setValue("BeautyConfig/white", 60);
        settings.setValue("BeautyConfig/shaping", 60);
        settings.setValue("BeautyConfig/clear", 60);
        // Id 3 selects Filter_48_4001, the folder the kit benchmark sets directly.
        settings.setValue("FilterConfig/filter_id", 3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
