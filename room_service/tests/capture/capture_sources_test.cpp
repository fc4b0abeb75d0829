// The capture sources against a real X server: a window of known colours is
// captured, handed to a fake media manager and queued for the pusher.
#include "RecordingFaces.h"
#include "RoomRetirement.h"
#include "capture/CaptureBase.h"
#include "capture/ScreenSharing.h"
#include "ipc/MemoryPool.h"
#include "room/IServiceQZRoom.h"
#include "testsupport/TestEnv.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

// Left half red, right half blue, at a known place of the desktop.
class PatternWindow : public QRasterWindow
{
public:
    // Without a frame or a window manager's placing, the window covers x 100 to 419 and y 100 to
    // 339 of the desktop, and its colours meet at x 260. The tests rely on this: a 40 x 30 area at
    // 110,110 is all red, one at 270,110 all blue.
    PatternWindow()
    {
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(100, 100, 320, 240);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(0, 0, 160, 240, QColor(255, 0, 0));
        p.fillRect(160, 0, 160, 240, QColor(0, 0, 255));
    }
};

// What is kept of one delivered frame. The pixel is copied out and the data pointer is not kept,
// so a test can look at it after the source has gone on.
struct Delivery
{
    int format = 0; // 0: screen-sharing stream
    int size = 0;
    int width = 0;
    int height = 0;
    int b = 0, g = 0, r = 0; // the first pixel
};

// A media manager that records what the sources hand it.
class CaptureMedia : public RecordingMedia
{
public:
    CaptureMedia(CallLog& log, int style, bool record = false)
        : RecordingMedia(log, style, false), m_record(record)
    {
    }

    void StartScreenSharing(int& fps, int& width, int& height) override
    {
        Note(QStringLiteral("StartScreenSharing %1 %2x%3").arg(fps).arg(width).arg(height));
    }
    void StopScreenSharing() override { Note("StopScreenSharing"); }
    void OpenScreenCapture() override { Note("OpenScreenCapture"); }
    void CloseScreenCapture() override { Note("CloseScreenCapture"); }
    // Called on the capture thread. A frame that was held returns without being recorded, so it
    // adds nothing to the deliveries; the tests' counts rest on that.
    void DeliverScreenSharingFrame(const quint8* data, int size, int width, int height) override
    {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            if (m_hold || m_holdNext) {
                // Fixed at the start of the wait: a frame held by HoldFrames ends at a cut, one
                // held by HoldNextFrameUncut only at Release.
                const bool untilCut = m_hold;
                // Cleared at once so that just one frame is held. Frames of a loop started
                // meanwhile pass, which the restart test needs.
                m_holdNext = false;
                m_held = true;
                m_released = false;
                m_changed.notify_all();
                // The wait compares against the count at its start, so a cut made before this
                // frame came does not end it.
                const int cuts = m_cuts;
                // The wait gives up the lock, so Held, Release and the other frames' calls can go
                // on meanwhile. The limit keeps a failing test from hanging.
                m_changed.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(5000)),
                                   [&] { return untilCut ? m_cuts != cuts : m_released; });
                m_held = false;
                m_changed.notify_all();
                return;
            }
        }
        // Outside the block above because Add takes the same mutex, which is not recursive.
        Add(0, data, size, width, height);
    }
    void DeliverCaptureFrame(int format, const quint8* data, int size, int width, int height) override
    {
        Add(format, data, size, width, height);
    }
    bool IsRecordEnabled() override { return m_record; }
    // Held: a screen-sharing frame waits, as for a busy media thread, until
    // a cut (or 5 s).
    void HoldFrames()
    {
        // Stays on until the object goes: after a cut, the next screen-sharing frame is held
        // again.
        std::lock_guard<std::mutex> g(m_lock);
        m_hold = true;
    }
    // The next screen-sharing frame stays in hand, cuts or not, until
    // released (or 5 s), as a grab on a busy display does.
    void HoldNextFrameUncut()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_holdNext = true;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
    }
    // Waits for a frame to be in hand (true) or to have been let go (false); a false return means
    // that the time ran out first.
    bool WaitHeld(bool held)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(5000)),
                                  [&] { return m_held == held; });
    }
    void CutFrameWaits() override
    {
        {
            // A count rather than a flag, so nobody has to reset it between two held frames.
            std::lock_guard<std::mutex> g(m_lock);
            ++m_cuts;
        }
        m_changed.notify_all();
    }
    bool Held()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_held;
    }

    // The count is the total since the object was made, not the number of new deliveries. For new
    // ones a test takes the current size and adds to it. Each captured frame makes two deliveries,
    // one per input.
    bool WaitFor(size_t count, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(timeoutMs)),
                                  [&] { return deliveries.size() >= count; });
    }
    std::vector<Delivery> Deliveries()
    {
        // Returns a copy made under the lock, as the capture thread goes on appending.
        std::lock_guard<std::mutex> g(m_lock);
        return deliveries;
    }
    QStringList Notes()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return notes;
    }

private:
    void Note(const QString& text)
    {
        std::lock_guard<std::mutex> g(m_lock);
        notes << text;
    }
    void Add(int format, const quint8* data, int size, int width, int height)
    {
        std::lock_guard<std::mutex> g(m_lock);
        Delivery d;
        d.format = format;
        d.size = size;
        d.width = width;
        d.height = height;
        // The first pixel takes four bytes; with less data, or none, the colours stay 0. The bytes
        // come in the order blue, green, red.
        if (data != nullptr && size >= 4) {
            d.b = data[0];
            d.g = data[1];
            d.r = data[2];
        }
        deliveries.push_back(d);
        m_changed.notify_all();
    }

    bool m_record;
    // The hold's state, guarded by m_lock like the deliveries and notes: m_hold and m_holdNext are
    // requests from the test, m_held tells that a frame is waiting, and m_released and m_cuts are
    // what end the wait.
    bool m_hold = false;
    bool m_holdNext = false;
    bool m_released = false;
    bool m_held = false;
    int m_cuts = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Delivery> deliveries;
    QStringList notes;
};

// The target size equals the source size, so nothing is scaled. A test that needs them to differ
// changes dst_w and dst_h afterwards.
QSharedPointer<SCaptureParam> Param(int x, int y, int w, int h, int cursor, int fps, bool share)
{
    auto p = QSharedPointer<SCaptureParam>::create();
    p->winId = 0;
    p->x = x;
    p->y = y;
    p->w = w;
    p->h = h;
    p->dst_w = w;
    p->dst_h = h;
    p->cursor = cursor;
    p->fps = fps;
    p->share = share;
    return p;
}

bool IsRed(const quint8* px)
{
    // The pixel is in blue, green, red order. The wide limits let through small colour differences
    // of the display.
    return px[2] > 200 && px[1] < 50 && px[0] < 50;
}
bool IsBlue(const quint8* px)
{
    return px[0] > 200 && px[1] < 50 && px[2] < 50;
}

// The overlay of the tests: keeps the callback so a test can "drop" it.
class FakeOverlay : public ICaptureOverlay
{
public:
    // Shared by the test and the overlay. The source owns the overlay itself, so the test sees the
    // counts and the callback through this, even once the overlay is gone.
    struct State
    {
        std::function<void(std::shared_ptr<SRect>)> callback;
        int shows = 0;
        int hides = 0;
        bool cornersVisible = true;
        std::shared_ptr<SRect> rect;
        bool hasLast = false;
        SRect last;
    };
    explicit FakeOverlay(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void setRect(std::shared_ptr<SRect> rect) override { m_state->rect = std::move(rect); }
    void setCornersVisible(bool visible) override { m_state->cornersVisible = visible; }
    void setRectChangedCallback(std::function<void(std::shared_ptr<SRect>)> cb) override
    {
        m_state->callback = std::move(cb);
    }
    void show() override { ++m_state->shows; }
    void hide() override { ++m_state->hides; }
    bool lastRect(SRect& rect) override
    {
        // Written whatever the answer: the returned flag, not the rectangle, tells whether there
        // is a last place.
        rect = m_state->last;
        return m_state->hasLast;
    }

private:
    std::shared_ptr<State> m_state;
};

class CaptureSources_ : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The colours are read from a real X display, so another platform plugin ends the test
        // here, before its body runs.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The flag and the overlay maker outlive a single test, so each test starts by setting
        // both.
        screenSharingActive.store(false);
        overlay = std::make_shared<FakeOverlay::State>();
        auto state = overlay;
        // Captures the shared state, not the fixture, so an overlay made late still has a valid
        // state.
        SetCaptureOverlayMaker([state] { return std::unique_ptr<ICaptureOverlay>(new FakeOverlay(state)); });
    }
    void TearDown() override { SetCaptureOverlayMaker({}); }

    CallLog log;
    PatternWindow window;
    std::shared_ptr<FakeOverlay::State> overlay;
};

class FixedScreen final : public IScreenFacts
{
public:
    // Together with the size below this fixes the screen at 1280 x 800 with no scaling, so the
    // centred place can be worked out whatever the real display is.
    QZWindowHandle DesktopWindow() override { return 0; }
    bool ClientSize(QZWindowHandle, int& width, int& height) override
    {
        width = 1280;
        height = 800;
        return true;
    }
    float DevicePixelRatio() override { return 1.0f; }
};

// A green square in the middle of the 1280 x 800 screen.
class CentreWindow : public QRasterWindow
{
public:
    CentreWindow()
    {
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        // Centred on 640,400, the middle of that screen, and larger than the captured 40 x 30
        // area.
        setGeometry(600, 370, 80, 60);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(0, 0, 80, 60, QColor(0, 255, 0)); }
};

TEST_F(CaptureSources_, ScreenSharingDeliversTheDesktopToBothInputsAndQueuesOnlyInTheOneToNRoom)
{
    // Style 1 is the room that queues frames for the pusher; style 16 hands them to the media
    // manager only.
    for (int style : {1, 16}) {
        SCOPED_TRACE(style);
        // Declared before the source, so it is destroyed after it: the source holds only a plain
        // pointer to it.
        CaptureMedia media(log, style);
        ScreenSharing source;
        source.setMediaManager(&media);
        // The red half of the window, then the blue half, by moving the rectangle.
        source.setCaptureParam(Param(110, 110, 40, 30, 1, 25, true));
        source.Start();
        EXPECT_TRUE(screenSharingActive.load());
        // Four deliveries are two captured frames, each given first as format 0 to the
        // screen-sharing input and then as format 5 to the capture input.
        ASSERT_TRUE(media.WaitFor(4));
        const std::vector<Delivery> first = media.Deliveries();
        EXPECT_EQ(first[0].format, 0);
        EXPECT_EQ(first[1].format, 5);
        EXPECT_EQ(first[1].size, 40 * 30 * 4);
        EXPECT_EQ(first[1].width, 40);
        EXPECT_GT(first.back().r, 200);
        EXPECT_LT(first.back().b, 50);
        EXPECT_EQ(media.Notes().value(0), "StartScreenSharing 25 40x30");
        if (style == 1) {
            EXPECT_GE(source.queuedCount(), 1u);
            QSharedPointer<SVideoFrame> frame = source.getVideoFrame();
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->format, int(VideoFrameFormat::Bgra32));
            // One row is 40 pixels of 4 bytes, 160 in all, with no padding.
            EXPECT_EQ(frame->strides[0], 160);
            EXPECT_TRUE(IsRed(frame->planes[0]));
            EXPECT_EQ(frame->image.width(), 40);
            // The image looks at the plane's memory rather than holding a copy, so it is valid
            // only as long as the frame's block.
            EXPECT_EQ(frame->image.constBits(), frame->planes[0]);
        } else {
            EXPECT_EQ(source.queuedCount(), 0u);
            EXPECT_FALSE(source.getVideoFrame());
        }
        source.Stop();
        EXPECT_FALSE(source.captureThreadRunning());
        EXPECT_FALSE(screenSharingActive.load());
        const size_t after = media.Deliveries().size();
        // Passes when the wait runs out: one delivery more would mean that the loop outlived the
        // stop.
        EXPECT_FALSE(media.WaitFor(after + 1, 300));
        EXPECT_EQ(media.Notes().value(1), "StopScreenSharing");
    }
}

// The share's stop (the teacher's button) on the window's thread returns
// while the loop still has a frame in hand: the frame ends on the capture
// thread, and a start right away runs a new loop meanwhile. The source's end
// (the class's close) waits for no busy media thread: its frame's wait is
// cut.
TEST_F(CaptureSources_, AStopWaitsForNoFrameInHandAndTheEndForNoBusyMediaThread)
{
    CaptureMedia media(log, 16);
    auto source = std::make_unique<ScreenSharing>();
    source->setMediaManager(&media);
    source->setCaptureParam(Param(110, 110, 40, 30, 1, 25, true));
    source->Start();
    ASSERT_TRUE(media.WaitFor(2));
    // The media manager keeps the next frame in hand through cuts, so the checks after Stop find
    // the old loop still inside its delivery.
    media.HoldNextFrameUncut();
    ASSERT_TRUE(media.WaitHeld(true));
    source->Stop();
    EXPECT_TRUE(media.Held()) << "the stop waited for the frame in hand";
    // The source counts as stopped although the old loop's thread has not ended yet.
    EXPECT_FALSE(source->captureThreadRunning());

    const size_t before = media.Deliveries().size();
    source->Start();
    // The held frame has recorded nothing, so these two deliveries are one whole frame of the new
    // loop. The check that follows shows that the old frame was still waiting then.
    EXPECT_TRUE(media.WaitFor(before + 2)) << "no new loop while the stopped one had a frame in hand";
    EXPECT_TRUE(media.Held());
    media.Release();
    EXPECT_TRUE(media.WaitHeld(false));

    // From now on a frame waits for a cut. Ending the source must make that cut, since nothing
    // here calls Release again.
    media.HoldFrames();
    ASSERT_TRUE(media.WaitHeld(true));
    QElapsedTimer stopping;
    stopping.start();
    source.reset();
    // Well below the hold's limit of at least 5 s, so passing shows that the wait was cut and did
    // not just run out.
    EXPECT_LT(stopping.elapsed(), 2000) << "the end waited for the media thread";
    EXPECT_FALSE(media.Held());
}

// In the room the source's end (the class's close, on the window's thread)
// hands a frame still in hand, even one no cut ends (a grab on a busy
// display), to the room ends' thread and returns; the frame ends there, to
// the media manager that outlives it, and nothing reaches the render
// callback once the end returned.
TEST_F(CaptureSources_, TheEndInTheRoomHandsAFrameInHandToTheRoomEndsAndWaitsForNone)
{
    CaptureMedia media(log, 1);
    auto source = std::make_unique<ScreenSharing>();
    // With an end line set, the source gives its unfinished work to the room ends' thread instead
    // of waiting for it on the caller's.
    source->SetEndLine([](std::function<void()> end) {
        return roomretire::Queue(QStringLiteral("CaptureEnd"), std::move(end));
    });
    std::atomic<int> renders{0};
    source->setRenderCallback([&renders](QSharedPointer<SVideoFrame>) { ++renders; });
    source->setMediaManager(&media);
    source->setCaptureParam(Param(110, 110, 40, 30, 1, 25, true));
    source->Start();
    ASSERT_TRUE(media.WaitFor(2));
    media.HoldNextFrameUncut();
    ASSERT_TRUE(media.WaitHeld(true));
    const size_t before = media.Deliveries().size();

    QElapsedTimer ending;
    ending.start();
    // The held frame ignores cuts, so a quick return is possible only if the frame's end was
    // handed over.
    source.reset();
    EXPECT_LT(ending.elapsed(), 1000) << "the end waited for the frame in hand";
    EXPECT_TRUE(media.Held());
    EXPECT_FALSE(roomretire::Idle());
    // Read after the end has returned; the comparison at the close of the test shows that no
    // render call came later.
    const int rendered = renders.load();

    media.Release();
    // Must finish before media goes out of scope, because the handed-over frame still delivers to
    // it.
    ASSERT_TRUE(FinishRoomEnds(testsupport::Patience(5000)));
    EXPECT_FALSE(media.Held());
    // The held frame's second input still got it; no later frame came.
    EXPECT_EQ(media.Deliveries().size(), before + 1);
    EXPECT_EQ(media.Deliveries().back().format, 5);
    EXPECT_EQ(renders.load(), rendered);
}

// A stop in the room with a frame still in hand hands the loop's join to
// the room ends' thread at once: a source that lives on after its stop (the
// program's end comes first) keeps no thread of its own that nobody joins.
TEST_F(CaptureSources_, AStopInTheRoomHandsTheLoopsJoinToTheRoomEnds)
{
    CaptureMedia media(log, 1);
    ScreenSharing source;
    source.SetEndLine([](std::function<void()> end) {
        return roomretire::Queue(QStringLiteral("CaptureEnd"), std::move(end));
    });
    source.setMediaManager(&media);
    source.setCaptureParam(Param(110, 110, 40, 30, 1, 25, true));
    source.Start();
    ASSERT_TRUE(media.WaitFor(2));
    media.HoldNextFrameUncut();
    ASSERT_TRUE(media.WaitHeld(true));

    // Unlike in the test before, the source lives on, so the hand-over has to happen in Stop
    // itself and not in the destructor.
    source.Stop();
    EXPECT_TRUE(media.Held()) << "the stop waited for the frame in hand";
    EXPECT_EQ(source.loopThreads(), 0u) << "the stopped loop's thread stayed with the source";
    media.Release();
    // Waits for the handed-over join, so that no capture thread is left using media when the test
    // ends.
    EXPECT_TRUE(FinishRoomEnds(testsupport::Patience(5000)));
    EXPECT_FALSE(media.Held());
}

TEST_F(CaptureSources_, TheQueueKeepsTheFiveNewestAndTheLastOneStays)
{
    CaptureMedia media(log, 1);
    ScreenSharing source;
    source.setMediaManager(&media);
    source.setCaptureParam(Param(110, 110, 40, 30, 1, 50, true));
    source.Start();
    // Sixteen deliveries are eight frames, more than the five that the queue keeps, so old ones
    // must have been dropped.
    ASSERT_TRUE(media.WaitFor(2 * 8));
    source.Stop();
    // Stopping a share leaves its queued frames in place; the window recording's stop, tested
    // below, leaves none to fetch.
    ASSERT_EQ(source.queuedCount(), 5u);
    qint64 last = 0;
    // Four of the five are taken out, oldest first, so the timestamps must not fall.
    for (int i = 0; i < 4; ++i) {
        QSharedPointer<SVideoFrame> f = source.getVideoFrame();
        ASSERT_TRUE(f);
        EXPECT_GE(f->timestampMs, last);
        last = f->timestampMs;
    }
    QSharedPointer<SVideoFrame> lastFrame = source.getVideoFrame();
    // The last frame is handed out again and again without leaving the queue, so the pusher still
    // has a picture when no new one comes.
    EXPECT_EQ(source.getVideoFrame(), lastFrame);
    EXPECT_EQ(source.queuedCount(), 1u);
}

TEST_F(CaptureSources_, WithoutAnOverlayTheSharedAreaIsCentred)
{
    // Takes away the overlay that SetUp installed, so the source has to work out the place itself.
    SetCaptureOverlayMaker({});
    SetRoomScreenFacts(QSharedPointer<FixedScreen>::create());
    CentreWindow centre;
    centre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&centre));
    CaptureMedia media(log, 1);
    ScreenSharing source;
    source.setMediaManager(&media);
    // The place 110,110 must be ignored. Centred, the area starts at (1280 - 40) / 2 = 620 and
    // (800 - 30) / 2 = 385, inside the green window; taken as given, it would show red.
    source.setCaptureParam(Param(110, 110, 40, 30, 1, 25, true));
    source.Start();
    ASSERT_TRUE(media.WaitFor(2));
    const Delivery d = media.Deliveries().back();
    EXPECT_GT(d.g, 200);
    EXPECT_LT(d.r, 50);
    source.Stop();
    // The screen facts are set for the whole process and TearDown does not reset them, so it is
    // done here.
    SetRoomScreenFacts({});
}

TEST_F(CaptureSources_, DroppingTheOverlayMovesTheCaptureAndARestartReturnsThere)
{
    auto state = overlay;
    CaptureMedia media(log, 1);
    ScreenSharing source;
    source.setMediaManager(&media);
    source.setCaptureParam(Param(110, 110, 40, 30, 1, 25, true));
    source.Start();
    ASSERT_TRUE(state->callback);
    EXPECT_FALSE(state->cornersVisible);
    ASSERT_TRUE(state->rect);
    // The overlay gets a rectangle of its own, 960 x 720, not the 40 x 30 of the capture
    // parameters.
    EXPECT_EQ(state->rect->w, 960);
    EXPECT_EQ(state->rect->h, 720);
    EXPECT_EQ(state->shows, 1);
    auto dropped = std::make_shared<SRect>();
    dropped->x = 270;
    dropped->y = 110;
    // Plays the user's drop: the area moves from the red half to 270,110 in the blue half while
    // the loop runs.
    state->callback(dropped);
    // What the overlay will report as its last place when the source starts again.
    state->last = *dropped;
    state->hasLast = true;
    // Frames after the drop come from the blue half.
    const size_t n = media.Deliveries().size();
    // Two frames' worth, so that a frame already under way at the drop is not the one looked at.
    ASSERT_TRUE(media.WaitFor(n + 4));
    EXPECT_GT(media.Deliveries().back().b, 200);
    source.Stop();
    EXPECT_EQ(state->hides, 1);
    // Asks for the red half again. Blue after the restart therefore proves that the overlay's last
    // place wins over the parameters.
    source.setCaptureParam(Param(110, 110, 40, 30, 1, 25, true));
    source.Start();
    EXPECT_EQ(state->shows, 2);
    const size_t m = media.Deliveries().size();
    ASSERT_TRUE(media.WaitFor(m + 2));
    EXPECT_GT(media.Deliveries().back().b, 200);
    source.Stop();
}

TEST_F(CaptureSources_, AWindowRecordingQueuesOnlyWhileRecordingAndItsStopSparesAShare)
{
    // Style 16 queues nothing for a share, and recording is on, so the window source is the one
    // expected to queue here.
    CaptureMedia media(log, 16, true);
    ScreenSharing share;
    share.setMediaManager(&media);
    share.setCaptureParam(Param(110, 110, 40, 30, 1, 25, true));
    share.Start();
    WindowRecord window;
    window.setMediaManager(&media);
    window.setCaptureParam(Param(270, 110, 40, 30, 1, 25, false));
    window.Start();
    QSharedPointer<SVideoFrame> frame;
    // Polls for about 2 s at most; qWait keeps the event loop running, so the windows can still
    // repaint.
    for (int i = 0; i < 200 && !frame; ++i) {
        QTest::qWait(10);
        frame = window.getVideoFrame();
    }
    ASSERT_TRUE(frame);
    EXPECT_TRUE(IsBlue(frame->planes[0]));
    window.Stop();
    EXPECT_FALSE(window.getVideoFrame());
    // The window's stop must not clear the flag, which belongs to the running share, nor send
    // StopScreenSharing; the notes checked next still hold only the share's start.
    EXPECT_TRUE(screenSharingActive.load());
    EXPECT_EQ(media.Notes(), QStringList{"StartScreenSharing 25 40x30"});
    const size_t n = media.Deliveries().size();
    EXPECT_TRUE(media.WaitFor(n + 2));
    share.Stop();
    EXPECT_FALSE(screenSharingActive.load());
    {
        // Left without a Stop: the destructor alone has to clear the flag.
        ScreenSharing gone;
        gone.setMediaManager(&media);
        gone.setCaptureParam(Param(110, 110, 40, 30, 1, 25, true));
        gone.Start();
        EXPECT_TRUE(screenSharingActive.load());
    }
    EXPECT_FALSE(screenSharingActive.load());

    // The same window source with recording off: it must neither deliver nor queue anything.
    CaptureMedia off(log, 16, false);
    WindowRecord idle;
    idle.setMediaManager(&off);
    idle.setCaptureParam(Param(270, 110, 40, 30, 1, 50, false));
    idle.Start();
    EXPECT_FALSE(off.WaitFor(1, 300));
    EXPECT_EQ(idle.queuedCount(), 0u);
}

TEST_F(CaptureSources_, BadParametersAreRefusedAndThePreviousOnesKept)
{
    ScreenSharing source;
    // The values to be kept. Every refused set below has x 9, so x still being 1 shows that none
    // of it was taken, even where the fps is also 5.
    source.setCaptureParam(Param(1, 2, 40, 30, 1, 5, true));
    struct Case
    {
        int w, h, dst_w, dst_h, fps;
    };
    // A zero and a negative rate, an empty source, a negative and a zero target side, and a target
    // of 70000 x 70000, whose 19.6 billion bytes at 4 per pixel do not fit a 32-bit size.
    for (const Case& c : {Case{40, 30, 40, 30, 0}, Case{40, 30, 40, 30, -3}, Case{0, 30, 40, 30, 5},
                          Case{40, 30, -1, 30, 5}, Case{40, 30, 40, 0, 5}, Case{40, 30, 70000, 70000, 5}}) {
        auto p = Param(9, 9, c.w, c.h, 1, c.fps, true);
        p->dst_w = c.dst_w;
        p->dst_h = c.dst_h;
        source.setCaptureParam(p);
        ASSERT_TRUE(source.captureParam());
        EXPECT_EQ(source.captureParam()->fps, 5);
        EXPECT_EQ(source.captureParam()->x, 1);
    }
    // A null parameter is refused like a bad one and does not clear the kept set.
    source.setCaptureParam({});
    EXPECT_EQ(source.captureParam()->x, 1);
    // Without a media manager nothing starts.
    source.Start();
    EXPECT_FALSE(source.captureThreadRunning());
    EXPECT_FALSE(screenSharingActive.load());
}

TEST(CapturePools, BlocksAreReusedAndAMaximumIsEnforced)
{
    // Two blocks are ready at the start and three is the most: the third allocation makes the pool
    // grow, the fourth gets null.
    MemoryPool pool(16, 2, 3);
    EXPECT_EQ(pool.freeBlocks(), 2);
    uint8_t* a = pool.allocate();
    uint8_t* b = pool.allocate();
    uint8_t* c = pool.allocate();
    EXPECT_EQ(pool.allocate(), nullptr);
    pool.deallocate(b);
    // b is the only free block at this point, so getting the same address back shows reuse and not
    // a new block.
    EXPECT_EQ(pool.allocate(), b);
    pool.deallocate(a);
    pool.deallocate(b);
    pool.deallocate(c);
    // The block added by growing stays in the pool: three are free now, against two at the start.
    EXPECT_EQ(pool.freeBlocks(), 3);
}

TEST_F(CaptureSources_, FramesOutliveASizeChangeAndTheirSource)
{
    CaptureMedia media(log, 1);
    // Declared outside the source's block, so both frames are still held when the source is
    // destroyed.
    QSharedPointer<SVideoFrame> small;
    QSharedPointer<SVideoFrame> large;
    {
        ScreenSharing source;
        source.setMediaManager(&media);
        source.setCaptureParam(Param(110, 110, 40, 30, 1, 50, true));
        source.Start();
        ASSERT_TRUE(media.WaitFor(2));
        small = source.getVideoFrame();
        // Changes the size while the loop runs. The larger area ends at x 190, still left of the
        // colour border at 260, so it stays red.
        source.setCaptureParam(Param(110, 110, 80, 60, 1, 50, true));
        // Frames of the old size may still be queued, so it fetches for up to about 3 s until one
        // is 80 wide.
        for (int i = 0; i < 300 && (!large || large->width != 80); ++i) {
            QTest::qWait(10);
            large = source.getVideoFrame();
        }
        source.Stop();
    }
    ASSERT_TRUE(small);
    ASSERT_TRUE(large);
    EXPECT_EQ(small->width, 40);
    EXPECT_EQ(large->width, 80);
    // Reads the pixels after the source is gone: a frame must keep its own memory alive.
    EXPECT_TRUE(IsRed(small->planes[0]));
    EXPECT_TRUE(IsRed(large->planes[0]));
    // Released after the source is gone: each block goes back to its own pool
    // (ASan reports a foreign or dangling release).
    small.reset();
    large.reset();
}

} // namespace
