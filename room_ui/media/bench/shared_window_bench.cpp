// 1280 x 720 captured frames at 15 fps handed, as the screen capture hands
// them, to the shared-window tile (the sharer's preview, a one-to-one video
// window of the shared-window member, through ICaptureRender) and, in the
// same run and from the same thread, to a bare QWidget that copies each
// image the same way and paints it scaled over its whole rect. The cost per
// frame is the GUI thread's time in each one's frame hand-over and paint
// events over the frames it painted; the ratio of the two has to stay at
// most 1.25. The two take each picture in turns first, since the first
// painter of a fresh picture pays for reading it into the cache.
//
//   QZUIRoom_shared_window_bench [--seconds N]  (offscreen unless DISPLAY is set)

#include "room/CaptureTypes.h"
#include "room_ui/VideoWindow.h"
#include "testsupport/Turns.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;
constexpr int kFramesPerSecond = 15;
constexpr int kTileWidth = 350;
constexpr int kTileHeight = 261;
constexpr double kTargetRatio = 1.25;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The plainest painter of captured images: it keeps a copy of the newest,
// posts one repaint and paints it scaled over its whole rect.
class BareTile : public QWidget
{
public:
    void Deliver(const QImage& image)
    {
        QImage copy = image.copy();
        std::lock_guard<std::mutex> lock(m_lock);
        m_latest = std::move(copy);
        if (m_posted) {
            return;
        }
        m_posted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                {
                    std::lock_guard<std::mutex> inner(m_lock);
                    m_posted = false;
                }
                ++m_shown;
                update();
            },
            Qt::QueuedConnection);
    }
    uint64_t FramesShown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QImage picture;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            picture = m_latest;
        }
        QPainter painter(this);
        if (!picture.isNull()) {
            painter.drawImage(rect(), picture);
        }
    }

private:
    std::mutex m_lock;
    QImage m_latest;
    bool m_posted = false;
    uint64_t m_shown = 0;
};

// Times the hand-over and paint events of the two painters.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        int64_t* sum = nullptr;
        if (event->type() == QEvent::Paint || event->type() == QEvent::MetaCall) {
            sum = receiver == m_tile ? &m_tileNs : receiver == m_bare ? &m_bareNs : nullptr;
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
    const QObject* m_bare = nullptr;
    bool m_measuring = false;
    int64_t m_tileNs = 0;
    int64_t m_bareNs = 0;
};

// Screen-like pictures that differ frame to frame (a moving bar), made
// before the run so the producer's own cost stays out of the figures.
std::vector<QImage> MakePictures(int count)
{
    std::vector<QImage> pictures;
    for (int i = 0; i < count; ++i) {
        QImage image(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
        for (int y = 0; y < kFrameHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < kFrameWidth; ++x) {
                const bool bar = (x / 32) % count == i;
                line[x] = qRgb(i * 8, y & 0xFF, bar ? 255 : x & 0xFF);
            }
        }
        pictures.push_back(image);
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

    VideoWindow1V1 tile(kSharedWindowUid, nullptr, nullptr);
    tile.resize(kTileWidth, kTileHeight);
    tile.move(0, 0);
    tile.show();
    BareTile bare;
    bare.resize(kTileWidth, kTileHeight);
    bare.move(kTileWidth + 10, 0);
    bare.show();
    app.m_tile = &tile;
    app.m_bare = &bare;
    ICaptureRender* render = &tile;

    const auto pictures = MakePictures(16);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> delivered{0};
    std::thread producer([&] {
        const auto period = std::chrono::microseconds(1000000 / kFramesPerSecond);
        auto next = std::chrono::steady_clock::now();
        for (size_t i = 0; !stop; ++i) {
            auto frame = QSharedPointer<SVideoFrame>::create();
            frame->image = pictures[i % pictures.size()];
            // Alternately first: the first painter of a fresh picture reads it
            // from further away in memory.
            if (i % 2 == 0) {
                render->OnCaptureFrame(frame);
                bare.Deliver(frame->image);
            } else {
                bare.Deliver(frame->image);
                render->OnCaptureFrame(frame);
            }
            ++delivered;
            next += period;
            std::this_thread::sleep_until(next);
        }
    });

    // One second to settle (first paints, caches), then the measured run.
    uint64_t deliveredAtStart = 0;
    uint64_t tileAtStart = 0;
    uint64_t bareAtStart = 0;
    QTimer::singleShot(1000, [&] {
        deliveredAtStart = delivered;
        tileAtStart = tile.FramesShown();
        bareAtStart = bare.FramesShown();
        app.m_measuring = true;
    });
    QTimer::singleShot(1000 + seconds * 1000, [&] {
        app.m_measuring = false;
        app.quit();
    });
    app.exec();
    const uint64_t submitted = delivered - deliveredAtStart;
    stop = true;
    producer.join();

    const uint64_t tileShown = tile.FramesShown() - tileAtStart;
    const uint64_t bareShown = bare.FramesShown() - bareAtStart;
    if (tileShown == 0 || bareShown == 0) {
        std::fprintf(stderr, "no frames painted (shared window %llu, bare widget %llu)\n",
                     static_cast<unsigned long long>(tileShown), static_cast<unsigned long long>(bareShown));
        return 2;
    }
    const double tileUs = static_cast<double>(app.m_tileNs) / 1000.0 / static_cast<double>(tileShown);
    const double bareUs = static_cast<double>(app.m_bareNs) / 1000.0 / static_cast<double>(bareShown);
    const double ratio = tileUs / bareUs;
    const auto dropped = [submitted](uint64_t shown) {
        return static_cast<long long>(submitted) - static_cast<long long>(shown);
    };
    std::printf("frames captured %llu in %d s (%dx%d at %d fps, tile %dx%d)\n",
                static_cast<unsigned long long>(submitted), seconds, kFrameWidth, kFrameHeight,
                kFramesPerSecond, kTileWidth, kTileHeight);
    std::printf("shared-window tile: %llu frames painted, %lld dropped, %.1f us a frame\n",
                static_cast<unsigned long long>(tileShown), dropped(tileShown), tileUs);
    std::printf("bare QWidget:       %llu frames painted, %lld dropped, %.1f us a frame\n",
                static_cast<unsigned long long>(bareShown), dropped(bareShown), bareUs);
    return benchturns::Judge("shared-window tile against a bare QWidget, paint cost per frame",
                             bareUs > 0 ? ratio : -1, benchturns::AtMost(kTargetRatio));
}
