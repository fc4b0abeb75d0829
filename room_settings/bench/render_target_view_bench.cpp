// The camera preview's painter against the least a widget can do with the
// same target: the stand-in engine's test pattern submitted frame by frame,
// then taken and painted into a 320 x 180 picture. Prints each side's
// paint cost per frame, their ratio (the painter should stay within 1.25 of
// the bare widget) and the painter's dropped-frame counter.
#include "korbo/TestPattern.h"
#include "render/RenderTargets.h"
#include "room_settings/RenderTargetView.h"
#include "testsupport/Turns.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// The bare painter: copies the newest frame and scales it in.
class BareView : public QWidget
{
public:
    explicit BareView(quint64 target) : m_target(target) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const auto target = render::FindTarget(m_target);
        render::Frame frame;
        if (!target || !target->CopyLatest(&frame)) {
            return;
        }
        const QImage image(frame.bgra.data(), frame.width, frame.height, frame.width * 4,
                           QImage::Format_RGB32);
        const QSize size = image.size().scaled(this->size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                          image);
    }

private:
    quint64 m_target = 0;
};

struct Source
{
    Source() : id(render::NextWindowId())
    {
        render::RegisterTarget(id);
        luma.resize(size_t(kWidth) * kHeight);
        bgra.resize(size_t(kWidth) * kHeight * 4);
    }
    ~Source() { render::UnregisterTarget(id); }
    void Next()
    {
        QZ::Media::DrawCounterPattern(luma.data(), kWidth, kWidth, kHeight, ++counter, 7);
        QZ::Media::DrawCameraIndex(luma.data(), kWidth, kWidth, kHeight, 1);
        for (size_t i = 0; i < luma.size(); ++i) {
            bgra[i * 4] = bgra[i * 4 + 1] = bgra[i * 4 + 2] = luma[i];
            bgra[i * 4 + 3] = 255;
        }
        render::FindTarget(id)->Submit(bgra.data(), kWidth, kHeight, kWidth * 4);
    }
    quint64 id;
    uint32_t counter = 0;
    std::vector<uint8_t> luma;
    std::vector<uint8_t> bgra;
};

void BM_RenderTargetView(benchmark::State& state)
{
    Source source;
    RenderTargetView view;
    view.resize(320, 180);
    view.SetTarget(source.id);
    QImage canvas(320, 180, QImage::Format_RGB32);
    for (auto _ : state) {
        state.PauseTiming();
        source.Next();
        state.ResumeTiming();
        view.TakeFrame();
        view.render(&canvas);
    }
    state.counters["dropped"] = double(view.FramesDropped());
    state.counters["painted"] = double(view.FramesPainted());
}
BENCHMARK(BM_RenderTargetView)->Unit(benchmark::kMicrosecond);

void BM_BareWidget(benchmark::State& state)
{
    Source source;
    BareView view(source.id);
    view.resize(320, 180);
    QImage canvas(320, 180, QImage::Format_RGB32);
    for (auto _ : state) {
        state.PauseTiming();
        source.Next();
        state.ResumeTiming();
        view.render(&canvas);
    }
}
BENCHMARK(BM_BareWidget)->Unit(benchmark::kMicrosecond);

// Both sides in one run, interleaved, so the machine's state is shared.
int Ratio()
{
    Source a;
    Source b;
    RenderTargetView view;
    view.resize(320, 180);
    view.SetTarget(a.id);
    BareView bare(b.id);
    bare.resize(320, 180);
    QImage canvas(320, 180, QImage::Format_RGB32);
    using Clock = std::chrono::steady_clock;
    Clock::duration viewTime{};
    Clock::duration bareTime{};
    constexpr int kFrames = 600;
    for (int i = 0; i < kFrames; ++i) {
        a.Next();
        b.Next();
        auto t0 = Clock::now();
        view.TakeFrame();
        view.render(&canvas);
        auto t1 = Clock::now();
        bare.render(&canvas);
        auto t2 = Clock::now();
        viewTime += t1 - t0;
        bareTime += t2 - t1;
    }
    const double viewUs = std::chrono::duration<double, std::micro>(viewTime).count() / kFrames;
    const double bareUs = std::chrono::duration<double, std::micro>(bareTime).count() / kFrames;
    std::printf("paint per frame: RenderTargetView %.1f us, bare widget %.1f us; dropped frames %llu of %d\n",
                viewUs, bareUs, static_cast<unsigned long long>(view.FramesDropped()), kFrames);
    return benchturns::Judge("RenderTargetView / bare widget paint", bareUs > 0 ? viewUs / bareUs : -1,
                             benchturns::AtMost(1.25));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return Ratio();
}
