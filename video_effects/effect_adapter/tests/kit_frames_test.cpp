// The adapter over the real effect kit (libEffectManager and the resource
// folder the build makes) on drawn frames.
#include "AdapterFixture.h"
#include "helpers/SyntheticFace.h"

#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <thread>

using namespace effect_test;
using decorations_test::DrawSyntheticFace;
using decorations_test::SyntheticFaceOptions;

namespace {

constexpr int kW = 640;
constexpr int kH = 480;

double lumaDeviation(const std::vector<std::uint8_t>& y, int x0, int y0, int w, int h)
{
    double sum = 0, sum2 = 0;
    for (int r = y0; r < y0 + h; ++r)
        for (int c = x0; c < x0 + w; ++c) {
            const double v = y[std::size_t(r) * kW + c];
            sum += v;
            sum2 += v * v;
        }
    const double n = double(w) * h;
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, sum2 / n - mean * mean));
}

OwnedFrame faceFrame(int noise)
{
    SyntheticFaceOptions options;
    options.noise = noise;
    const std::vector<std::uint8_t> i420 = decorations_test::ToI420(DrawSyntheticFace(options).image);
    OwnedFrame f = OwnedFrame::i420(kW, kH);
    const std::size_t n = std::size_t(kW) * kH;
    std::copy(i420.begin(), i420.begin() + std::ptrdiff_t(n), f.planes[0].begin());
    std::copy(i420.begin() + std::ptrdiff_t(n), i420.begin() + std::ptrdiff_t(n + n / 4),
              f.planes[1].begin());
    std::copy(i420.begin() + std::ptrdiff_t(n + n / 4), i420.end(), f.planes[2].begin());
    return f;
}

double meanOf(const std::vector<std::uint8_t>& plane, int stride, const QRect& r)
{
    double sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            sum += plane[std::size_t(y) * stride + x];
    return sum / (double(r.width()) * r.height());
}

} // namespace

class AdapterOnTheKit : public AdapterFixture
{
protected:
    void SetUp() override
    {
        fresh(effect_samples::BELinkedKit());
        ASSERT_TRUE(adapter->init(false));
    }
};

TEST_F(AdapterOnTheKit, Smooth80LowersTheCheekNoiseOfTheDrawnFace)
{
    OwnedFrame plain = faceFrame(20);
    adapter->dealVideoFrameBySyncMode(plain.record, 0);
    OwnedFrame smoothed = faceFrame(20);
    const double before = lumaDeviation(smoothed.planes[0], 320 - 53, 240 + 7, 16, 16);
    EXPECT_NEAR(lumaDeviation(plain.planes[0], 320 - 53, 240 + 7, 16, 16), before, 0.01); // nothing set yet

    adapter->setBeautyFaceEnable(0, true);
    adapter->updateBeautyFaceValue(0, 80);
    adapter->dealVideoFrameBySyncMode(smoothed.record, 0);
    const double after = lumaDeviation(smoothed.planes[0], 320 - 53, 240 + 7, 16, 16);
    EXPECT_LT(after, before * 0.6) << before << " -> " << after;
    // The background is not skin: its noise stays.
    EXPECT_NEAR(lumaDeviation(smoothed.planes[0], 10, 10, 40, 40),
                lumaDeviation(plain.planes[0], 10, 10, 40, 40), 0.5);
}

TEST_F(AdapterOnTheKit, AFilterTintsAnRgbaFrameAndKeepsItsAlpha)
{
    OwnedFrame grey = OwnedFrame::rgba(kW, kH, 200);
    adapter->dealVideoFrameBySyncMode(grey.record, 0);
    EXPECT_TRUE(
        std::all_of(grey.planes[0].begin(), grey.planes[0].end(), [](std::uint8_t b) { return b == 200; }));

    adapter->setBeautyFilter(4); // lifts black, lowers white, at 0.45
    OwnedFrame tinted = OwnedFrame::rgba(kW, kH, 200);
    adapter->dealVideoFrameBySyncMode(tinted.record, 0);
    const std::size_t centre = (std::size_t(kH / 2) * kW + kW / 2) * 4;
    const double expected = 200 * 0.55 + (0.1 * 255 + 0.8 * 200) * 0.45;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(tinted.planes[0][centre + std::size_t(k)], expected, 4.0) << k;
    EXPECT_EQ(tinted.planes[0][centre + 3], 200);
}

TEST_F(AdapterOnTheKit, TheBackgroundShowsAroundTheFaceOnly)
{
    QTemporaryDir dir;
    QImage blue(320, 240, QImage::Format_RGB32);
    blue.fill(QColor(20, 40, 230));
    ASSERT_TRUE(blue.save(dir.filePath("blue.png")));
    OwnedFrame before = faceFrame(0);
    OwnedFrame after = faceFrame(0);
    adapter->setVirtualBackground(
        true, QUrl::fromLocalFile(dir.filePath("blue.png")).toString().toUtf8().constData());
    adapter->dealVideoFrameBySyncMode(after.record, 0);

    // A corner far from the face turns blue (Cb well above 128); the face keeps its skin.
    const QRect corner(4, 4, 40, 30); // chroma coordinates
    EXPECT_GT(meanOf(after.planes[1], kW / 2, corner), 190.0);
    EXPECT_LT(meanOf(before.planes[1], kW / 2, corner), 150.0);
    const QRect cheek((320 - 53) / 2, (240 + 7) / 2, 8, 8);
    EXPECT_NEAR(meanOf(after.planes[1], kW / 2, cheek), meanOf(before.planes[1], kW / 2, cheek), 3.0);
    EXPECT_NEAR(meanOf(after.planes[0], kW, QRect(320 - 53, 247, 16, 16)),
                meanOf(before.planes[0], kW, QRect(320 - 53, 247, 16, 16)), 3.0);
}

TEST_F(AdapterOnTheKit, ParametersChangeWhileTheWorkerProcesses)
{
    // The kit takes one thread at a time: settings from the caller's thread
    // meet frames on the worker.
    adapter->start();
    std::vector<OwnedFrame> frames;
    for (int i = 0; i < 40; ++i)
        frames.push_back(OwnedFrame::i420(160, 120, std::uint8_t(100 + i)));
    std::thread settings([this] {
        for (int i = 0; i < 200; ++i) {
            adapter->updateBeautyFaceValue(i % 4, i % 100);
            adapter->setBeautyFilter(i % 12);
            adapter->setBeautyReshapeEnable(i % 8, true);
        }
    });
    for (auto& f : frames)
        adapter->dealVideoFrameByAsyncMode(f.record);
    settings.join();
    ASSERT_TRUE(observer.waitForFrames(40, 30000));
    adapter->stop();
    EXPECT_EQ(observer.frames().size(), 40u);
}
