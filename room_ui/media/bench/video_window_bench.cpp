// 640 x 360 frames at 30 fps through one render target, painted by a
// 350 x 261 one-to-one video window and, in the same run from the same
// target, by a bare QWidget that takes and paints each frame the plainest
// way. The cost per frame is the GUI thread's time in each one's frame
// taking (timer ticks, the window's wake-ups) and paint events over the
// frames it painted; the ratio of the two has to stay at most 1.25. Frames
// a painter never showed count as dropped.
//
//   QZUIRoom_media_bench [--seconds N]     (offscreen unless DISPLAY is set)

#include "render/RenderTargets.h"
#include "room_ui/VideoWindow.h"
#include "testsupport/Turns.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 360;
constexpr int kFramesPerSecond = 30;
constexpr int kTileWidth = 350;
constexpr int kTileHeight = 261;
constexpr double kTargetRatio = 1.25;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The display-rate tick the video window uses.
int FrameIntervalMs()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal rate = screen ? screen->refreshRate() : 0;
    return qMax(1, qRound(1000 / (rate >= 1 ? rate : 60)));
}

// The plainest painter of the same target: it copies the newest frame into
// a buffer it keeps, wraps it and paints it scaled over its whole rect.
class BareTile : public QWidget
{
public:
    explicit BareTile(render::WindowId window) : m_window(window)
    {
        m_timer.setInterval(FrameIntervalMs());
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Take(); });
        m_timer.start();
    }
    const QTimer* Timer() const { return &m_timer; }
    uint64_t FramesShown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!m_picture.isNull()) {
            painter.drawImage(rect(), m_picture);
        }
    }

private:
    void Take()
    {
        const auto target = render::FindTarget(m_window);
        if (!target || !target->CopyLatest(&m_frame) || m_frame.sequence == m_lastSequence) {
            return;
        }
        m_lastSequence = m_frame.sequence;
        m_picture = QImage(m_frame.bgra.data(), m_frame.width, m_frame.height, m_frame.width * 4,
                           QImage::Format_RGB32);
        ++m_shown;
        update();
    }

    render::WindowId m_window = 0;
    QTimer m_timer;
    render::Frame m_frame;
    uint64_t m_lastSequence = 0;
    QImage m_picture;
    uint64_t m_shown = 0;
};

// Times the frame timer and paint events of the two painters.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        int64_t* sum = nullptr;
        if (event->type() == QEvent::Paint) {
            sum = receiver == m_tile ? &m_tileNs : receiver == m_bare ? &m_bareNs : nullptr;
        } else if (event->type() == QEvent::MetaCall && receiver == m_tile) {
            // The window's take on its target's news of a frame.
            sum = &m_tileNs;
        } else if (event->type() == QEvent::Timer) {
            // The window's frame timer is one of its members.
            const auto* at = reinterpret_cast<const char*>(receiver);
            const auto* tile = reinterpret_cast<const char*>(m_tile);
            if (m_tile != nullptr && at >= tile && at < tile + sizeof(VideoWindow1V1)) {
                sum = &m_tileNs;
            } else if (m_bare != nullptr && receiver == m_bare->Timer()) {
                sum = &m_bareNs;
            }
        }
        if (sum == nullptr || !m_measuring) {
            return QApplication::notify(receiver, event);
        }
        const int64_t start = NowNs();
        const bool result = QApplication::notify(receiver, event);
        *sum += NowNs() - start;
        return result;
    }

    const QObject* m_tile = nullptr;
    const BareTile* m_bare = nullptr;
    bool m_measuring = false;
    int64_t m_tileNs = 0;
    int64_t m_bareNs = 0;
};

// Pictures that differ frame to frame (a moving bar), made before the run
// so the producer's own cost stays out of the GUI thread's figures.
std::vector<std::vector<uint8_t>> MakePictures(int count)
{
    std::vector<std::vector<uint8_t>> pictures(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto& bgra = pictures[static_cast<size_t>(i)];
        bgra.resize(size_t(kFrameWidth) * kFrameHeight * 4);
        for (int y = 0; y < kFrameHeight; ++y) {
            for (int x = 0; x < kFrameWidth; ++x) {
                uint8_t* p = bgra.data() + (size_t(y) * kFrameWidth + size_t(x)) * 4;
                const bool bar = (x / 16) % count == i;
                p[0] = static_cast<uint8_t>(bar ? 255 : x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = static_cast<uint8_t>(i * 8);
                p[3] = 255;
            }
        }
    }
    return pictures;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Settings and logs go to a folder of this run.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/tavlo-bench-XXXXXX"));
    if (!home.isValid()) {
        return 2;
    }
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/runtime").toUtf8());
    QDir().mkpath(home.path() + "/runtime");
    QFile::setPermissions(home.path() + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TimingApplication app(argc, argv);

    VideoWindow1V1 tile(1, nullptr, nullptr);
    tile.resize(kTileWidth, kTileHeight);
    tile.SetVideoMode(true);
    tile.SetStreamStarted(true);
    tile.SetVideoWindowEnable(false);
    tile.move(0, 0);
    tile.show();
    BareTile bare(tile.GetVideoHWND());
    bare.resize(kTileWidth, kTileHeight);
    bare.move(kTileWidth + 10, 0);
    bare.show();
    app.m_tile = &tile;
    app.m_bare = &bare;

    const auto target = render::FindTarget(tile.GetVideoHWND());
    if (!target) {
        std::fprintf(stderr, "the video window registered no render target\n");
        return 2;
    }
    const auto pictures = MakePictures(16);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        const auto period = std::chrono::microseconds(1000000 / kFramesPerSecond);
        auto next = std::chrono::steady_clock::now();
        for (size_t i = 0; !stop; ++i) {
            const auto& picture = pictures[i % pictures.size()];
            target->Submit(picture.data(), kFrameWidth, kFrameHeight, kFrameWidth * 4);
            next += period;
            std::this_thread::sleep_until(next);
        }
    });

    // One second to settle (first paints, caches), then the measured run.
    uint64_t submittedAtStart = 0;
    uint64_t tileAtStart = 0;
    uint64_t bareAtStart = 0;
    QTimer::singleShot(1000, [&] {
        submittedAtStart = target->FramesSubmitted();
        tileAtStart = tile.FramesShown();
        bareAtStart = bare.FramesShown();
        app.m_measuring = true;
    });
    QTimer::singleShot(1000 + seconds * 1000, [&] {
        app.m_measuring = false;
        app.quit();
    });
    app.exec();
    const uint64_t submitted = target->FramesSubmitted() - submittedAtStart;
    stop = true;
    producer.join();

    const uint64_t tileShown = tile.FramesShown() - tileAtStart;
    const uint64_t bareShown = bare.FramesShown() - bareAtStart;
    if (tileShown == 0 || bareShown == 0) {
        std::fprintf(stderr, "no frames painted (video window %llu, bare widget %llu)\n",
                     static_cast<unsigned long long>(tileShown), static_cast<unsigned long long>(bareShown));
        return 2;
    }
    const double tileUs = static_cast<double>(app.m_tileNs) / 1000.0 / static_cast<double>(tileShown);
    const double bareUs = static_cast<double>(app.m_bareNs) / 1000.0 / static_cast<double>(bareShown);
    const double ratio = tileUs / bareUs;
    const auto dropped = [submitted](uint64_t shown) {
        return static_cast<long long>(submitted) - static_cast<long long>(shown);
    };
    std::printf("frames submitted %llu in %d s (%dx%d at %d fps, tile %dx%d)\n",
                static_cast<unsigned long long>(submitted), seconds, kFrameWidth, kFrameHeight,
                kFramesPerSecond, kTileWidth, kTileHeight);
    std::printf("VideoWindow1V1: %llu frames painted, %lld dropped, %.1f us a frame\n",
                static_cast<unsigned long long>(tileShown), dropped(tileShown), tileUs);
    std::printf("bare QWidget:   %llu frames painted, %lld dropped, %.1f us a frame\n",
                static_cast<unsigned long long>(bareShown), dropped(bareShown), bareUs);
    return benchturns::Judge("video tile against a bare QWidget, paint cost per frame",
                             bareUs > 0 ? ratio : -1, benchturns::AtMost(kTargetRatio));
}
