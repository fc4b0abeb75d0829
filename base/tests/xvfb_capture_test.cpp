// Window capture against a real X server: known pixels of our own window
// must come back in the frame layout screen sharing expects.
#include "capture/DCObj.h"
#include "capture/DxgiScreenshotImpl.h"
#include "capture/GdiScreenshotImpl.h"
#include "capture/WgcScreenshotImpl.h"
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
#include <xcb/xcb.h>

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
    // The grab writes its pictures again in place: one still held must
    // keep its pixels through the next grab of its size, and the next one
    // must have its own.
    const QImage red = capture_detail::GrabWindowRect(link, facts, window_.winId(), QRect(10, 10, 20, 20));
    const QImage blue = capture_detail::GrabWindowRect(link, facts, window_.winId(), QRect(170, 10, 20, 20));
    ASSERT_FALSE(red.isNull());
    ASSERT_FALSE(blue.isNull());
    EXPECT_EQ(red.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(blue.pixel(5, 5), qRgb(0, 0, 255));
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

// Graphics capture takes one window's own picture: found here by its
// name, as a caller picks a window, and read back even while another
// window covers it (a screen grab would show the cover).
class NamedWindow : public QWidget
{
public:
    NamedWindow(const QString& name, const QColor& colour, const QRect& geometry) : m_colour(colour)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setWindowTitle(name);
        setGeometry(geometry);
    }
    void SetColour(const QColor& colour)
    {
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_colour);
        // A green square in the top-left quarter tells up from down.
        p.fillRect(10, 10, 20, 20, QColor(0, 255, 0));
    }

private:
    QColor m_colour;
};

// The top-level window whose _NET_WM_NAME (UTF-8) is `name`, through an X
// connection of the test's own (0 when none has it).
WId FindWindowByName(const QByteArray& name)
{
    xcb_connection_t* conn = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
    WId found = 0;
    if (xcb_connection_has_error(conn) == 0) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, 12, "_NET_WM_NAME"), nullptr);
        const xcb_atom_t nameAtom = atom != nullptr ? atom->atom : xcb_atom_t(XCB_ATOM_WM_NAME);
        free(atom);
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, root), nullptr);
        if (tree != nullptr) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && found == 0; ++i) {
                xcb_get_property_reply_t* title = xcb_get_property_reply(
                    conn, xcb_get_property(conn, 0, children[i], nameAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                    nullptr);
                if (title != nullptr) {
                    const QByteArray text(static_cast<const char*>(xcb_get_property_value(title)),
                                          xcb_get_property_value_length(title));
                    if (text == name) {
                        found = children[i];
                    }
                    free(title);
                }
            }
            free(tree);
        }
    }
    xcb_disconnect(conn);
    return found;
}

class GraphicsCaptureUnderX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QCursor::setPos(1200, 780);
        target_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&target_));
        window_ = FindWindowByName("Capture target \xc3\xa7");
        ASSERT_NE(window_, WId(0));
        ASSERT_EQ(window_, target_.winId());
    }

    bool CaptureWhen(WgcScreenshotImpl& cap, std::vector<unsigned char>& frame,
                     const std::function<bool()>& ready)
    {
        return testsupport::WaitFor([&] { return cap.GetWndData(0, frame.data(), frame.size()) && ready(); },
                                    3000);
    }

    NamedWindow target_{QStringLiteral("Capture target \u00e7"), QColor(255, 0, 0),
                        QRect(400, 300, 160, 120)};
    WId window_ = 0;
};

TEST_F(GraphicsCaptureUnderX11, ANamedWindowsOwnPixelsComeBackWhileCovered)
{
    QString reason;
    EXPECT_TRUE(IsWgcAvailable(0, &reason)) << reason.toStdString();
    EXPECT_TRUE(IsWgcAvailable(window_, &reason)) << reason.toStdString();

    WgcScreenshotImpl cap;
    cap.Init(window_, 160, 120);
    std::vector<unsigned char> frame(160 * 120 * 4, 0);
    // Unscaled: the whole window is exactly the output size.
    ASSERT_TRUE(CaptureWhen(cap, frame, [&] { return IsRed(PixelAt(frame, 160, 100, 80)); }));
    EXPECT_EQ(cap.LastContentSize(), QSize(160, 120));
    const Bgra green = PixelAt(frame, 160, 20, 20);
    EXPECT_TRUE(green.g > 200 && green.r < 50 && green.b < 50);
    EXPECT_TRUE(IsRed(PixelAt(frame, 160, 5, 5)));
    EXPECT_TRUE(IsRed(PixelAt(frame, 160, 159, 119)));

    // Another window over the whole target: the screen shows blue, the
    // capture still the target's red.
    NamedWindow cover(QStringLiteral("Cover"), QColor(0, 0, 255), QRect(380, 280, 200, 160));
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    GdiScreenshotImpl screen;
    screen.SetCaptureRect(400, 300, 160, 120);
    screen.Init(0, 16, 12);
    std::vector<unsigned char> onScreen(16 * 12 * 4, 0);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return screen.GetWndData(0, onScreen.data(), onScreen.size()) &&
                   IsBlue(PixelAt(onScreen, 16, 8, 6));
        },
        3000));
    ASSERT_TRUE(cap.GetWndData(0, frame.data(), frame.size()));
    EXPECT_TRUE(IsRed(PixelAt(frame, 160, 100, 80)));
    // What the covered window draws now reaches the capture too.
    target_.SetColour(QColor(255, 255, 255));
    ASSERT_TRUE(CaptureWhen(cap, frame, [&] { return IsWhite(PixelAt(frame, 160, 100, 80)); }));
}

TEST_F(GraphicsCaptureUnderX11, TheRectangleIsCutToTheWindowAndScaled)
{
    struct Case
    {
        const char* what;
        QRect rect;
        QSize output;
        bool captured;
        QPoint greenAt; // in the output; (-1, -1): no green there
    };
    const Case cases[] = {
        {"width 0 takes the whole window", QRect(0, 0, 0, 50), QSize(80, 60), true, QPoint(10, 10)},
        {"the green square alone, scaled up", QRect(10, 10, 20, 20), QSize(40, 40), true, QPoint(20, 20)},
        {"partly outside: cut to the window", QRect(100, 60, 200, 200), QSize(30, 30), true, QPoint(-1, -1)},
        {"wholly outside", QRect(300, 300, 20, 20), QSize(20, 20), false, QPoint(-1, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WgcScreenshotImpl cap;
        cap.SetCaptureRect(c.rect.x(), c.rect.y(), c.rect.width(), c.rect.height());
        cap.Init(window_, c.output.width(), c.output.height());
        std::vector<unsigned char> frame(size_t(c.output.width()) * c.output.height() * 4, 0x33);
        if (!c.captured) {
            EXPECT_FALSE(cap.GetWndData(0, frame.data(), frame.size()));
            EXPECT_EQ(frame.front(), 0x33);
            continue;
        }
        const int w = c.output.width();
        ASSERT_TRUE(CaptureWhen(cap, frame, [&] {
            return c.greenAt.x() < 0 ? IsRed(PixelAt(frame, w, w / 2, c.output.height() / 2))
                                     : PixelAt(frame, w, c.greenAt.x(), c.greenAt.y()).g > 200;
        }));
        if (c.greenAt.x() < 0) {
            // The cut keeps the window's red bottom-right corner only.
            EXPECT_TRUE(IsRed(PixelAt(frame, w, 0, 0)));
            EXPECT_TRUE(IsRed(PixelAt(frame, w, w - 1, c.output.height() - 1)));
        }
    }
}

TEST_F(GraphicsCaptureUnderX11, PointerGrowthAndRestartAfterUnInit)
{
    WgcScreenshotImpl cap;
    cap.Init(window_, 80, 60);
    std::vector<unsigned char> frame(80 * 60 * 4, 0);
    ASSERT_TRUE(CaptureWhen(cap, frame, [&] { return IsRed(PixelAt(frame, 80, 60, 40)); }));

    // The pointer is drawn whatever the flag: its arrow's white at (2, 8)
    // from the tip, at half size.
    QCursor::setPos(target_.mapToGlobal(QPoint(100, 60)));
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return QCursor::pos() == target_.mapToGlobal(QPoint(100, 60)); }, 2000));
    ASSERT_TRUE(CaptureWhen(cap, frame, [&] { return IsWhite(PixelAt(frame, 80, 51, 34)); }));
    QCursor::setPos(1200, 780);

    // A window that grows is taken at its new size, still whole.
    target_.resize(320, 240);
    ASSERT_TRUE(CaptureWhen(cap, frame, [&] {
        return cap.LastContentSize() == QSize(320, 240) && IsRed(PixelAt(frame, 80, 79, 59));
    }));
    EXPECT_TRUE(PixelAt(frame, 80, 5, 5).g > 200); // the square, now a quarter of its old share
    EXPECT_TRUE(IsRed(PixelAt(frame, 80, 10, 10)));

    // After UnInit the next capture starts again from nothing.
    cap.UnInit();
    EXPECT_EQ(cap.LastContentSize(), QSize());
    std::fill(frame.begin(), frame.end(), 0);
    ASSERT_TRUE(CaptureWhen(cap, frame, [&] { return IsRed(PixelAt(frame, 80, 60, 40)); }));
    EXPECT_EQ(cap.LastContentSize(), QSize(320, 240));
}

TEST_F(GraphicsCaptureUnderX11, AWindowThatIsGoneIsNotCaptured)
{
    QString reason;
    EXPECT_FALSE(IsWgcAvailable(WId(0x7ffffff0), &reason));
    EXPECT_EQ(reason, "WGC check failed because the target window handle is invalid.");
    target_.hide();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !IsWgcAvailable(window_, &reason); }, 2000));
    EXPECT_EQ(reason, "WGC check failed because the target window has an invalid capture size.");

    WgcScreenshotImpl gone;
    gone.Init(WId(0x7ffffff0), 8, 8);
    std::vector<unsigned char> frame(8 * 8 * 4, 0x44);
    EXPECT_FALSE(gone.GetWndData(0, frame.data(), frame.size()));
    EXPECT_FALSE(gone.GetWndData(0, frame.data(), frame.size()));
    WgcScreenshotImpl hidden;
    hidden.Init(window_, 8, 8);
    EXPECT_FALSE(hidden.GetWndData(0, frame.data(), frame.size()));
    EXPECT_FALSE(hidden.GetWndData(0, nullptr, frame.size()));
    EXPECT_EQ(frame.front(), 0x44);
}

} // namespace
