// The capture overlay: the 4:3 fit of corner drags, bar drags, what it
// reports, and its face to the room service.
#include "capture/RectCaptureFrame.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Calls the static fit directly, so no window or cursor is involved.
TEST(RectCaptureFrame, CornerDragsKeepFourThreeAndTheMinimumWithTheOppositeCornerFixed)
{
    struct Case
    {
        QRect target;
        int corner;
        int b, t;
        QRect expected;
    };
    // Inner area = target less b on three sides and b + t on top.
    const Case cases[] = {
        // Taller than 4:3: the height follows the width (640 -> 480).
        {{100, 100, 648, 800}, 4, 4, 20, {100, 100, 648, 508}},
        // Wider than 4:3: the width follows the height (480 -> 640).
        {{100, 100, 900, 508}, 4, 4, 20, {100, 100, 648, 508}},
        // Too small either way: exactly 320 x 240.
        {{100, 100, 200, 100}, 4, 4, 20, {100, 100, 328, 268}},
        {{100, 100, 200, 400}, 1, 4, 20, {300 - 328, 500 - 268, 328, 268}},
        // The opposite corner stays.
        {{100, 100, 648, 800}, 1, 4, 20, {100, 900 - 508, 648, 508}},
        {{100, 100, 648, 800}, 2, 4, 20, {100, 900 - 508, 648, 508}},
        {{100, 100, 648, 800}, 3, 4, 20, {100, 100, 648, 508}},
        // A display scaled by 1.5: border 6 and bar 30 device pixels.
        {{0, 0, 972, 1000}, 4, 6, 30, {0, 0, 972, 762}},
    };
    for (const Case& c : cases) {
        const QRect fitted = RectCaptureFrame::FitAspect(c.target, c.corner, c.b, c.t);
        EXPECT_EQ(fitted, c.expected) << c.corner << " " << c.target.width() << "x" << c.target.height();
        const int innerW = fitted.width() - 2 * c.b;
        const int innerH = fitted.height() - 2 * c.b - c.t;
        // Integer form of the 4:3 check, free of rounding: 640 * 3 and 480 * 4 are both 1920.
        EXPECT_EQ(innerW * 3, innerH * 4);
        EXPECT_GE(innerW, 320);
        EXPECT_GE(innerH, 240);
    }
}

// Gives each test an overlay around a 320 x 240 record and collects a copy of each reported
// rectangle. Copies matter because the overlay goes on writing to the one shared record.
class Overlay_ : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame.setRectChangedCallback([this](std::shared_ptr<SRect> r) { reported.push_back(*r); });
        rect->w = 320;
        rect->h = 240;
        // Starts the 300 ms centring timer, so reported stays empty until a test runs the event
        // loop.
        frame.setRect(rect);
    }

    RectCaptureFrame frame;
    std::shared_ptr<SRect> rect = std::make_shared<SRect>();
    std::vector<SRect> reported;
};

TEST_F(Overlay_, ItCentresItselfAndReportsTheMarkedAreaInDevicePixels)
{
    // 320 + 2 * 4 by 240 + 2 * 4 + 20; the 164 and 134 below are half of these.
    EXPECT_EQ(frame.size(), QSize(328, 268));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.empty(); }, testsupport::Patience(3000)));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const qreal r = frame.screen()->devicePixelRatio();
    EXPECT_EQ(frame.pos(), QPoint(screen.width() / 2 - 164, screen.height() / 2 - 134));
    EXPECT_EQ(reported.back().x, int((frame.x() + 4) * r));
    // 24 is the border of 4 plus the bar height of 20.
    EXPECT_EQ(reported.back().y, int((frame.y() + 24) * r));
    EXPECT_EQ(reported.back().w, 320);
    EXPECT_EQ(reported.back().h, 240);
    EXPECT_EQ(frame.lastRect(), QRect(reported.back().x, reported.back().y, 320, 240));
}

TEST_F(Overlay_, OnlyTheBarDragsAndAReleaseReportsTheNewPlace)
{
    // Waits for the initial centring first, since its timer would otherwise move the window in the
    // middle of the drag.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.empty(); }, testsupport::Patience(3000)));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QPoint start = frame.pos();
    // A drag on the frame's body moves nothing.
    QCursor::setPos(frame.mapToGlobal(QPoint(100, 150)));
    // No Enter event has been sent to the bar, so m_barHover is false and the move computes the
    // geometry the window already has.
    QTest::mousePress(&frame, Qt::LeftButton, {}, QPoint(100, 150));
    QCursor::setPos(frame.mapToGlobal(QPoint(140, 170)));
    QTest::mouseMove(&frame, QPoint(140, 170));
    EXPECT_EQ(frame.pos(), start);
    QTest::mouseRelease(&frame, Qt::LeftButton, {}, QPoint(140, 170));
    // Over the bar it moves by the cursor's way.
    QEvent enter(QEvent::Enter);
    // childAt returns the innermost child, which may be a label, so the loop below climbs to the
    // frame's direct child. The event filter reacts to that widget only.
    QObject* bar = frame.childAt(frame.width() / 2, 10);
    ASSERT_NE(bar, nullptr);
    while (bar->parent() != &frame) {
        bar = bar->parent();
    }
    // Sent by hand so that the hover state does not depend on the platform delivering an Enter
    // event.
    QApplication::sendEvent(bar, &enter);
    EXPECT_EQ(frame.opacity(), 1.0);
    // Taken after the first drag, whose release has already reported once.
    const size_t before = reported.size();
    QCursor::setPos(frame.mapToGlobal(QPoint(164, 10)));
    QTest::mousePress(&frame, Qt::LeftButton, {}, QPoint(164, 10));
    // The overlay reads QCursor::pos() and not the event's position, so the real cursor has to
    // move before the move event is sent.
    QCursor::setPos(QCursor::pos() + QPoint(-30, 20));
    QTest::mouseMove(&frame, QPoint(134, 30));
    EXPECT_EQ(frame.pos(), start + QPoint(-30, 20));
    QTest::mouseRelease(&frame, Qt::LeftButton, {}, QPoint(134, 30));
    // Exactly one more report: moves update the record, and only the release passes it on.
    ASSERT_EQ(reported.size(), before + 1);
    EXPECT_EQ(reported.back().x, int((start.x() - 30 + 4) * frame.screen()->devicePixelRatio()));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    EXPECT_NEAR(frame.opacity(), 100.0 / 255.0, 1e-9);
}

// Runs on the GUI thread, where the link does its work at once, so the window exists as soon as
// make() returns.
TEST(RectCaptureFrameFace, TheRoomServiceReachesTheOverlayAndGetsItsDrops)
{
    InstallCaptureOverlayMaker();
    CaptureOverlayMaker make = GetCaptureOverlayMaker();
    ASSERT_TRUE(make);
    std::unique_ptr<ICaptureOverlay> overlay = make();
    ASSERT_TRUE(overlay);
    std::vector<SRect> drops;
    overlay->setRectChangedCallback([&](std::shared_ptr<SRect> r) { drops.push_back(*r); });
    auto rect = std::make_shared<SRect>();
    rect->w = 960;
    rect->h = 720;
    overlay->setCornersVisible(false);
    overlay->setRect(rect);
    overlay->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drops.empty(); }, testsupport::Patience(3000)));
    SRect last;
    ASSERT_TRUE(overlay->lastRect(last));
    EXPECT_EQ(last.w, 960);
    EXPECT_EQ(last.h, 720);
    RectCaptureFrame* shown = nullptr;
    // The interface gives no access to its widget, so the test looks for it among the top-level
    // windows.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* f = qobject_cast<RectCaptureFrame*>(w)) {
            shown = f;
        }
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    QPointer<RectCaptureFrame> watched(shown);
    overlay.reset();
    // Holds without running the event loop, because on this thread the link's destructor deletes
    // the frame directly.
    EXPECT_TRUE(watched.isNull());
    // Clears the global maker so that later tests do not inherit it.
    SetCaptureOverlayMaker({});
}

} // namespace
