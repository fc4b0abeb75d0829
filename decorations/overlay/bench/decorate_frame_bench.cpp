// DecorateFrame on 640 x 480 I420 frames with a face, a hat and glasses, an
// animated scene, smoothing level 2 and whitening, beside a bare baseline
// in the same run: one premultiplied blend of a full-frame layer written as
// a plain loop. Prints frames a second of each and their ratio (target at
// most 3).
//
//   faceoverlay_bench [--benchmark_min_time=...]

#include "FaceSceneOverlay.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/Turns.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// 307200 luma samples. An I420 frame takes half as much again for its two chroma planes, 460800
// bytes. The cast makes the product a size_t.
constexpr std::size_t kArea = std::size_t(kWidth) * kHeight;

FacePoint Point(int x, int y)
{
    return FacePoint{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

QString Save(const QTemporaryDir& dir, const QString& name, const QImage& image)
{
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

void BM_DecorateFrame(benchmark::State& state)
{
    QTemporaryDir dir;
    const auto face = decorations_test::DrawSyntheticFace({});
    const CFaceInfo info = decorations_test::FaceInfoOf(face);
    decorations_test::StaticFace detected(info);
    // The array holds a bare pointer to detected, so both have to stay in scope until the timed
    // loop is over.
    IFace* faces[] = {&detected};
    QImage hat(120, 60, QImage::Format_ARGB32);
    hat.fill(QColor(20, 20, 200, 230));
    QImage glasses(120, 40, QImage::Format_ARGB32);
    glasses.fill(QColor(10, 200, 10, 120));
    std::vector<std::u16string> scene;
    for (int i = 0; i < 5; ++i) {
        QImage frame(kWidth, kHeight, QImage::Format_ARGB32);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        // The band covers the top 120 rows and its blue runs 0, 40, 80, 120, 160, so the five
        // pictures differ; the other 360 rows stay fully transparent.
        painter.fillRect(QRect(0, 0, kWidth, 120), QColor(200, 180, 40 * i, 200));
        painter.end();
        scene.push_back(Save(dir, QStringLiteral("scene%1.png").arg(i), frame).toStdU16String());
    }
    // Filled in a second loop because the pointers borrow the strings' own storage: a push_back
    // that made the vector grow would move short strings and leave earlier pointers dangling.
    const char16_t* scenePaths[5];
    for (int i = 0; i < 5; ++i) {
        scenePaths[i] = scene[static_cast<std::size_t>(i)].c_str();
    }
    const std::u16string hatPath = Save(dir, "hat.png", hat).toStdU16String();
    const std::u16string glassesPath = Save(dir, "glasses.png", glasses).toStdU16String();

    faceoverlay::FaceSceneOverlay overlay;
    overlay.Init(kFrameI420, kWidth, kHeight);
    // Comes after Init, since a smoothing level given earlier is dropped.
    overlay.SetBeauty(2, true, 0.0F, 0.0F);
    overlay.AddDecoratePngsStart();
    overlay.AppendPng(1, FSD_Hat, hatPath.c_str(), Point(10, 59), Point(110, 59), 2);
    overlay.AppendPng(2, FSD_Glasses, glassesPath.c_str(), Point(5, 20), Point(115, 20), 1);
    overlay.AppendPngS(3, FSD_Scene_Dynamic, scenePaths, 10.0F, 5, Point(0, 0), Point(0, 0), 0);
    // Without a commit the loop would time a call that has nothing to draw, so the run is reported
    // as an error.
    if (overlay.AddDecoratePngsEnd() != SD_OK) {
        state.SkipWithError("the batch was not committed");
        return;
    }
    const std::vector<std::uint8_t> source = decorations_test::ToI420(face.image);
    std::vector<std::uint8_t> frame = source;
    for (auto _ : state) {
        // DecorateFrame works in place. Without a new copy for each pass, smoothing, whitening and
        // blending would pile up on their own output; the copy is kept out of the measured time.
        state.PauseTiming();
        frame = source;
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            overlay.DecorateFrame(frame.data(), kWidth, kHeight, kWidth, 1, kFrameI420, faces, 1));
        benchmark::ClobberMemory();
    }
    // A rate counter is divided by the elapsed time: 200 iterations in half a second print as 400.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    overlay.UnInit();
}

// One premultiplied over of a full-frame I420 layer with its alpha plane.
void BM_BaselineBlend(benchmark::State& state)
{
    std::vector<std::uint8_t> layer(kArea * 3 / 2, 60);
    std::vector<std::uint8_t> alpha(kArea, 128);
    std::vector<std::uint8_t> frame(kArea * 3 / 2, 100);
    for (auto _ : state) {
        // With k = 127 the first pass turns 100 into 60 + 49 = 109. The frame is not reset, so
        // later passes climb until they settle at 118; the work per pixel stays the same.
        for (std::size_t i = 0; i < kArea; ++i) {
            const int k = 255 - alpha[i];
            frame[i] = static_cast<std::uint8_t>(std::min(255, layer[i] + ((frame[i] * k) >> 8)));
        }
        // The loop runs over both chroma planes, and the remainder by kArea / 4 folds the second
        // onto the first. For c = 76800 + 321, row and column are both 1, which reads the alpha of
        // luma pixel (2, 2).
        for (std::size_t c = 0; c < kArea / 2; ++c) {
            const std::size_t row = (c % (kArea / 4)) / (kWidth / 2);
            const std::size_t column = c % (kWidth / 2);
            const int k = 255 - alpha[row * 2 * kWidth + column * 2];
            // Chroma is neutral at 128, so only the distance from it is scaled: 100 gives 60 +
            // (-3556 >> 8) = 46. Repeated passes sink below zero, so the clamp is needed at the
            // lower end too.
            const int value = layer[kArea + c] + (((frame[kArea + c] - 128) * k) >> 8);
            frame[kArea + c] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
        }
        benchmark::ClobberMemory();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// UseRealTime adds "/real_time" to the reported name, which Ratio looks up. Both benchmarks must
// keep the same time unit, or their quotient is no longer a plain ratio.
BENCHMARK(BM_DecorateFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaselineBlend)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints like the console reporter and keeps the time per iteration of each name on the way, so
// that main can compare the two after the run.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    int Ratio() const
    {
        const auto decorate = m_seconds.find("BM_DecorateFrame/real_time");
        const auto baseline = m_seconds.find("BM_BaselineBlend/real_time");
        // A command line filter can leave either benchmark out; -1 then stands in for the ratio,
        // and a zero baseline is never divided by.
        const bool both = decorate != m_seconds.end() && baseline != m_seconds.end() && baseline->second > 0;
        return benchturns::Judge("DecorateFrame / baseline blend",
                                 both ? decorate->second / baseline->second : -1, benchturns::AtMost(3));
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QGuiApplication is constructed, which picks its platform plugin there.
    // A value given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter.Ratio();
}
