// Window capture against a real X server: known pixels of our own window
// must come back in the frame layout screen sharing expects.
#include "capture/DCObj.h"
#include "capture/DxgiScreenshotImpl.h"
#include "capture/GdiScreenshotImpl.h"
#include "capture/X11Capture.h"
#include "log/LogManager.h"
#include "testsupport/TestEnv.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Left half red, right half blue.
class TwoColourWindow : public QWidget
{
public:
    TwoColourWindow()
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(100, 100, 200, 100);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(0, 0, 100, 100, QColor(255, 0, 0));
        p.fillRect(100, 0, 100, 100, QColor(0, 0, 255));
    }
};

struct Bgra
{
    int b = 0, g = 0, r = 0;
};

Bgra PixelAt(const std::vector<unsigned char>& frame, int width, int x, int y)
{
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return Bgra{frame[i], frame[i + 1], frame[i + 2]};
}

bool IsRed(const Bgra& p)
{
    return p.r > 200 && p.g < 50 && p.b < 50;
}
bool IsBlue(const Bgra& p)
{
    return p.b > 200 && p.g < 50 && p.r < 50;
}
bool IsWhite(const Bgra& p)
{
    return p.r > 200 && p.g > 200 && p.b > 200;
}

class CaptureUnderX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        // Keep the pointer away from the window unless a test moves it.
        QCursor::setPos(900, 700);
    }

    // Captures until the window's paint has reached the screen.
    bool CaptureWhen(GdiScreenshotImpl& cap, int cursor, std::vector<unsigned char>& frame,
                     const std::function<bool()>& ready)
    {
        return testsupport::WaitFor(
            [&] { return cap.GetWndData(cursor, frame.data(), frame.size()) && ready(); }, 3000);
    }

    TwoColourWindow window_;
};

TEST_F(CaptureUnderX11, KnownWindowComesBackScaledAsBgraRows)
{
    GdiScreenshotImpl cap;
    cap.SetCaptureRect(0, 0, 200, 100);
    cap.Init(window_.winId(), 100, 50);
    std::vector<unsigned char> frame(100 * 50 * 4, 0);
    ASSERT_TRUE(CaptureWhen(cap, 0, frame, [&] { return IsRed(PixelAt(frame, 100, 10, 25)); }));
    EXPECT_TRUE(IsRed(PixelAt(frame, 100, 0, 0)));
    EXPECT_TRUE(IsRed(PixelAt(frame, 100, 45, 49)));
    EXPECT_TRUE(IsBlue(PixelAt(frame, 100, 55, 0)));
    EXPECT_TRUE(IsBlue(PixelAt(frame, 100, 99, 49)));
}

TEST_F(CaptureUnderX11, CaptureRectangleIsInWindowCoordinates)
{
    GdiScreenshotImpl cap;
    cap.SetCaptureRect(100, 0, 100, 100);
    cap.Init(window_.winId(), 100, 100);
    std::vector<unsigned char> frame(100 * 100 * 4, 0);
    ASSERT_TRUE(CaptureWhen(cap, 0, frame, [&] { return IsBlue(PixelAt(frame, 100, 50, 50)); }));
    EXPECT_TRUE(IsBlue(PixelAt(frame, 100, 0, 0)));
    EXPECT_TRUE(IsBlue(PixelAt(frame, 100, 99, 99)));
}

TEST_F(CaptureUnderX11, PointerIsDrawnRelativeToTheCaptureOrigin)
{
    // The pointer sits 40 px into the red half; the window is captured at
    // half size, so its tip lands at (20, 20) of the output.
    QCursor::setPos(window_.mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return QCursor::pos() == window_.mapToGlobal(QPoint(40, 40)); }, 2000));
    GdiScreenshotImpl cap;
    cap.SetCaptureRect(0, 0, 200, 100);
    cap.Init(window_.winId(), 100, 50);
    std::vector<unsigned char> frame(100 * 50 * 4, 0);
    ASSERT_TRUE(CaptureWhen(cap, 1, frame, [&] { return IsWhite(PixelAt(frame, 100, 22, 28)); }));
    EXPECT_TRUE(IsRed(PixelAt(frame, 100, 15, 15))); // left of the arrow
    EXPECT_TRUE(IsRed(PixelAt(frame, 100, 30, 21))); // right of the arrow
    // Without the flag no pointer is drawn.
    ASSERT_TRUE(cap.GetWndData(0, frame.data(), frame.size()));
    EXPECT_TRUE(IsRed(PixelAt(frame, 100, 22, 28)));
}

TEST_F(CaptureUnderX11, EmptyRectangleSucceedsWithoutCopying)
{
    GdiScreenshotImpl cap;
    cap.Init(window_.winId(), 8, 8);
    std::vector<unsigned char> frame(8 * 8 * 4, 0xAB);
    ASSERT_TRUE(cap.GetWndData(1, frame.data(), frame.size()));
    // The output picture is black until something is copied into it.
    EXPECT_EQ(PixelAt(frame, 8, 3, 3).r, 0);
    EXPECT_EQ(PixelAt(frame, 8, 3, 3).b, 0);
}

TEST_F(CaptureUnderX11, BadBuffersAndSizesAreRefused)
{
    GdiScreenshotImpl cap;
    cap.SetCaptureRect(0, 0, 200, 100);
    cap.Init(window_.winId(), 100, 50);
    std::vector<unsigned char> frame(100 * 50 * 4 - 1, 0x5A);
    EXPECT_FALSE(cap.GetWndData(0, frame.data(), frame.size()));
    EXPECT_EQ(frame.back(), 0x5A); // nothing written
    EXPECT_FALSE(cap.GetWndData(0, nullptr, 100 * 50 * 4));

    GdiScreenshotImpl zero;
    zero.SetCaptureRect(0, 0, 200, 100);
    zero.Init(window_.winId(), 0, 50);
    EXPECT_FALSE(zero.GetWndData(0, frame.data(), frame.size()));
    GdiScreenshotImpl negative;
    negative.Init(window_.winId(), -4, -4);
    EXPECT_FALSE(negative.GetWndData(0, frame.data(), frame.size()));

    GdiScreenshotImpl notInitialised;
    EXPECT_FALSE(notInitialised.GetWndData(0, frame.data(), frame.size()));
}

TEST_F(CaptureUnderX11, FailedReadsAreLoggedTenTimesPerInit)
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    GdiScreenshotImpl cap;
    cap.SetCaptureRect(0, 0, 50, 50);
    cap.Init(WId(0x7ffffff0), 20, 20); // no such window
    std::vector<unsigned char> frame(20 * 20 * 4, 0);
    int falses = 0;
    for (int i = 0; i < 12; ++i) {
        falses += cap.GetWndData(0, frame.data(), frame.size()) ? 0 : 1;
    }
    EXPECT_EQ(falses, 12);
    LogManager::Flush();
    QFile log(LogManager::LogFilePath(LogManager::LOG_MAIN));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count("GdiScreenshotImpl::GetWndData res false"), 10);
    LogManager::UninitInstance();
}

TEST_F(CaptureUnderX11, CapturesFromAWorkerThread)
{
    GdiScreenshotImpl cap;
    cap.SetCaptureRect(0, 0, 200, 100);
    cap.Init(window_.winId(), 40, 20);
    std::vector<unsigned char> frame(40 * 20 * 4, 0);
    ASSERT_TRUE(CaptureWhen(cap, 0, frame, [&] { return IsBlue(PixelAt(frame, 40, 30, 10)); }));
    std::fill(frame.begin(), frame.end(), 0);
    bool ok = false;
    std::thread worker([&] { ok = cap.GetWndData(0, frame.data(), frame.size()); });
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(IsRed(PixelAt(frame, 40, 5, 10)));
    EXPECT_TRUE(IsBlue(PixelAt(frame, 40, 30, 10)));
}

TEST_F(CaptureUnderX11, OlderObjectTakesTheWholeClientAreaWithTheCursorFlag)
{
    DCObj cap;
    cap.SetCaptureRect(100, 0, 100, 100);
    cap.Init(window_.winId(), 20, 10);
    EXPECT_EQ(cap.ClientSize(), QSize(200, 100));
    std::vector<unsigned char> frame(20 * 10 * 4, 0);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return cap.GetWndData(1, frame.data(), frame.size()) && IsRed(PixelAt(frame, 20, 2, 5)); },
        3000));
    EXPECT_TRUE(IsBlue(PixelAt(frame, 20, 18, 5)));
    // Flag clear: the capture rectangle, the blue half only.
    ASSERT_TRUE(cap.GetWndData(0, frame.data(), frame.size()));
    EXPECT_TRUE(IsBlue(PixelAt(frame, 20, 2, 5)));
    EXPECT_FALSE(cap.GetWndData(0, frame.data(), frame.size() - 4));
}

TEST_F(CaptureUnderX11, WholeScreenCaptureHasTheOutputSize)
{
    DxgiScreenshotImpl cap;
    cap.Init(0, 64, 40);
    std::vector<unsigned char> frame(64 * 40 * 4, 0);
    ASSERT_TRUE(cap.GetWndData(0, frame.data(), frame.size()));
    // The window sits at (100, 100) of a 1280 x 800 screen: output (5..9, 5..9).
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return cap.GetWndData(0, frame.data(), frame.size()) && IsRed(PixelAt(frame, 64, 6, 6)); },
        3000));
    EXPECT_FALSE(cap.GetWndData(0, frame.data(), 10));
}

// A capture grabs through an X connection of its own, never Qt's (whose
// events Qt's GUI thread frees): the picture must be the one Qt's screen
// grab gives, format, size and pixels, and the pointer where Qt has it.
TEST_F(CaptureUnderX11, TheOwnConnectionGrabsWhatQtsGrabGives)
{
    using capture_detail::ScreenFacts;
    const ScreenFacts facts = capture_detail::CurrentScreenFacts();
    ASSERT_EQ(facts.kind, ScreenFacts::Kind::X);
    capture_detail::XcbLink link(facts.display);
    ASSERT_TRUE(link.IsValid());
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            const QImage part =
                capture_detail::GrabWindowRect(link, facts, window_.winId(), QRect(0, 0, 200, 100));
            return !part.isNull() && part.pixel(10, 10) == qRgb(255, 0, 0) &&
                   part.pixel(190, 90) == qRgb(0, 0, 255);
        },
        3000));
    struct Case
    {
        const char* what;
        WId window;
        QRect rect;
    };
    const Case cases[] = {
        {"the window's part across its two halves", window_.winId(), QRect(60, 10, 100, 80)},
        {"a single pixel", window_.winId(), QRect(199, 99, 1, 1)},
        {"the screen's part around the window", 0, QRect(80, 90, 240, 120)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage ours = capture_detail::GrabWindowRect(link, facts, c.window, c.rect);
        const QImage qts = QGuiApplication::primaryScreen()
                               ->grabWindow(c.window, c.rect.x(), c.rect.y(), c.rect.width(), c.rect.height())
                               .toImage();
        ASSERT_FALSE(qts.isNull());
        EXPECT_EQ(ours.format(), qts.format());
        EXPECT_EQ(ours.size(), qts.size());
        EXPECT_TRUE(ours == qts);
    }
    QCursor::setPos(window_.mapToGlobal(QPoint(30, 20)));
    QPoint pointer;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return capture_detail::PointerPosition(link, facts, &pointer) && pointer == QCursor::pos(); },
        2000));
    EXPECT_EQ(pointer, window_.mapToGlobal(QPoint(30, 20)));
}

// The display a capture connects to is the one Qt's connection opened,
// not what the environment names by the time the capture starts.
TEST_F(CaptureUnderX11, TheCaptureFollowsQtsDisplayNotAStaleEnvironment)
{
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":65000");
    GdiScreenshotImpl cap;
    cap.SetCaptureRect(0, 0, 200, 100);
    cap.Init(window_.winId(), 20, 10);
    std::vector<unsigned char> frame(20 * 10 * 4, 0);
    const bool caught = CaptureWhen(cap, 0, frame, [&] { return IsRed(PixelAt(frame, 20, 2, 5)); });
    qputenv("DISPLAY", display);
    EXPECT_TRUE(caught);
}

} // namespace
