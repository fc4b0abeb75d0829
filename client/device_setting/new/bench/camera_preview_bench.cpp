// The new device setting dialog's camera preview painting against the least
// a widget can do with the same render target: frames submitted one by one,
// then taken and painted into a picture of the preview's size. Prints each
// side's paint cost per frame and their ratio (the dialog should stay within
// 1.25 of the bare widget).
//
//   build/bin/new_device_setting_bench   (-DTAVLO_BENCH=ON)
#include "device_setting/new/NewDeviceSetting.h"
#include "device_setting/new/NewDeviceSettingCameraPage.h"
#include "render/RenderTargets.h"
#include "room_settings/RenderTargetView.h"
#include "testsupport/Turns.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 1200;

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

void Submit(quint64 target, std::vector<uint8_t>& bgra, int frame)
{
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &bgra[(size_t(y) * kWidth + x) * 4];
            p[0] = uint8_t(x + frame);
            p[1] = uint8_t(y + frame);
            p[2] = uint8_t(x ^ y);
            p[3] = 255;
        }
    }
    render::FindTarget(target)->Submit(bgra.data(), kWidth, kHeight, kWidth * 4);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    NewDeviceSetting dialog;
    NewDeviceSettingCameraPage* page = dialog.CameraPage();
    page->Background()->hide(); // as once the camera is previewed
    RenderTargetView* view = page->Preview();
    const quint64 bareTarget = render::NextWindowId();
    render::RegisterTarget(bareTarget);
    BareView bare(bareTarget);
    bare.resize(view->size());
    QImage canvas(view->size(), QImage::Format_RGB32);
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
    using Clock = std::chrono::steady_clock;
    Clock::duration pageTime{};
    Clock::duration bareTime{};
    const int frames = benchturns::Length(kFrames, 60);
    for (int i = 0; i < frames; ++i) {
        Submit(view->Target(), bgra, i);
        Submit(bareTarget, bgra, i);
        // Each side goes first every other frame, so neither always meets
        // the caches the other warmed.
        auto timePage = [&] {
            const auto t0 = Clock::now();
            view->TakeFrame();
            view->render(&canvas);
            pageTime += Clock::now() - t0;
        };
        auto timeBare = [&] {
            const auto t0 = Clock::now();
            bare.render(&canvas);
            bareTime += Clock::now() - t0;
        };
        if (i % 2 == 0) {
            timePage();
            timeBare();
        } else {
            timeBare();
            timePage();
        }
    }
    const double pageUs = std::chrono::duration<double, std::micro>(pageTime).count() / frames;
    const double bareUs = std::chrono::duration<double, std::micro>(bareTime).count() / frames;
    std::printf(
        "new dialog camera preview paint per frame %.1f us, bare widget %.1f us, ratio %.3f (limit 1.25); "
        "painted %llu, dropped %llu of %d\n",
        pageUs, bareUs, pageUs / bareUs, static_cast<unsigned long long>(view->FramesPainted()),
        static_cast<unsigned long long>(view->FramesDropped()), frames);
    render::UnregisterTarget(bareTarget);
    return benchturns::Judge("new dialog camera preview paint per frame against the bare widget",
                             bareUs > 0 ? pageUs / bareUs : -1, benchturns::AtMost(1.25));
}
