// The star animation window frame by frame, ticked by the test: the burst,
// the flight, the count pictures, the end and an award that comes while
// one plays.
#include "room_ui/MediaWidgets.h"
#include "room_ui/QtStarWindow.h"

#include <QLabel>
#include <QParallelAnimationGroup>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Makes the timer slot callable, so a test sets the pace. The tests call it directly and run no
// event loop in between, which keeps real timer events from adding frames and lets them name exact
// ticks.
class TickedStarWindow final : public QtStarWindow
{
public:
    // A fixed size, so that the cover's geometry has a real rectangle to match.
    TickedStarWindow() { resize(800, 600); }
    void Tick() { timerStartAinmationSlot(); }
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            Tick();
        }
    }
};

// Receivers with ids from 100 up and the same star count. The squares are 30 wide and begin 40
// apart, so they do not overlap.
QVector<PlayStartInfo> Receivers(int count, int stars)
{
    QVector<PlayStartInfo> receivers;
    for (int i = 0; i < count; ++i) {
        receivers.append(PlayStartInfo{quint64(100 + i), QString(), stars, QRect(40 * i, 10, 30, 30)});
    }
    return receivers;
}

// Tick numbers in the remarks below count from Play. The frame counters start at 1, so after n
// ticks a running counter reads n + 1.
TEST(QtStarWindow, FramesRunBurstThenFlightAndEndAtTheThirtyNinthTick)
{
    TickedStarWindow window;
    QSignalSpy ended(&window, &QtStarWindow::SendStarResultSignal);
    QVector<PlayStartInfo> receivers = Receivers(2, 3);
    window.Play(receivers, STAR_TYPE_PERSON);
    ASSERT_TRUE(window.IsPlaying());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.Cover()->isVisible());
    EXPECT_EQ(window.Cover()->geometry(), window.rect());
    // An ASSERT, because the labels are indexed below.
    ASSERT_EQ(window.StarLabels().size(), 2);
    // The count: a cross and the digit 3 beside the first star.
    EXPECT_TRUE(window.CrossLabel()->isVisible());
    EXPECT_TRUE(window.DigitLabel()->isVisible());
    // The digit starts exactly where the cross ends, without a gap.
    EXPECT_EQ(window.DigitLabel()->x(), window.CrossLabel()->x() + window.CrossLabel()->width());
    EXPECT_FALSE(window.CrossLabel()->pixmap(Qt::ReturnByValue).isNull()) << "pictures from the resources";

    // One tick before the flight: counter 1 + 21 = 22, and the first star is still alone.
    window.Ticks(21);
    EXPECT_EQ(window.BurstFrame(), 22);
    EXPECT_TRUE(window.StarLabels()[0]->isVisible());
    EXPECT_FALSE(window.StarLabels()[1]->isVisible()) << "the others join at the flight";
    EXPECT_EQ(window.AnimationGroup()->state(), QAbstractAnimation::Stopped);

    window.Tick(); // 22: the flight starts, the count goes
    EXPECT_EQ(window.AnimationGroup()->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(window.StarLabels()[1]->isVisible());
    EXPECT_FALSE(window.CrossLabel()->isVisible());
    EXPECT_FALSE(window.DigitLabel()->isVisible());

    // 22 + 9 = 31, the last tick at which the burst's picture is still up. It goes while the
    // flight goes on.
    window.Ticks(9); // 31: the last burst frame
    EXPECT_TRUE(window.BurstLabel()->isVisible());
    window.Tick(); // 32
    EXPECT_FALSE(window.BurstLabel()->isVisible());

    // 32 + 6 = 38. The end must not be announced yet, since the signal belongs to the tick that
    // hides the window.
    window.Ticks(6); // 38: the last star frame
    EXPECT_TRUE(window.IsPlaying());
    EXPECT_EQ(ended.count(), 0);
    window.Tick(); // 39: the end
    EXPECT_FALSE(window.IsPlaying());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Cover()->isVisible());
    // The end drops the star labels and puts both counters back to 1, the state from which the
    // next award starts.
    EXPECT_TRUE(window.StarLabels().isEmpty());
    EXPECT_EQ(window.BurstFrame(), 1);
    EXPECT_EQ(window.StarFrame(), 1);
    ASSERT_EQ(ended.count(), 1);
    // The signal hands back the receivers and the kind given to Play, so a listener needs no
    // memory of its own.
    EXPECT_EQ(ended[0][0].value<QVector<PlayStartInfo>>().size(), 2);
    EXPECT_EQ(ended[0][1].toInt(), STAR_TYPE_PERSON);
}

TEST(QtStarWindow, CountPicturesOnlyUpToNineAndNothingForNoReceivers)
{
    TickedStarWindow window;
    QSignalSpy ended(&window, &QtStarWindow::SendStarResultSignal);
    QVector<PlayStartInfo> none;
    window.Play(none, STAR_TYPE_PERSON);
    EXPECT_FALSE(window.IsPlaying());
    EXPECT_FALSE(window.isVisible());
    // A tick on a window that plays nothing must not announce an end.
    window.Tick();
    EXPECT_EQ(ended.count(), 0);

    // Nine is the largest count one digit picture can show. From ten on the cross goes as well, so
    // that it does not stand there without a number.
    for (const int stars : {9, 10}) {
        SCOPED_TRACE(stars);
        // A new window per count, so labels left visible by the 9 cannot affect the 10.
        TickedStarWindow w;
        QVector<PlayStartInfo> receivers = Receivers(1, stars);
        w.Play(receivers, STAR_TYPE_PERSON);
        EXPECT_EQ(w.DigitLabel()->isVisible(), stars <= 9);
        EXPECT_EQ(w.CrossLabel()->isVisible(), stars <= 9);
    }
}

TEST(QtStarWindow, AnAwardDuringTheAnimationPlaysNextInFull)
{
    TickedStarWindow window;
    QSignalSpy ended(&window, &QtStarWindow::SendStarResultSignal);
    QVector<PlayStartInfo> first = Receivers(1, 1);
    QVector<PlayStartInfo> second = Receivers(3, 2);
    window.Play(first, STAR_TYPE_PERSON);
    window.Ticks(10);
    window.Play(second, STAR_TYPE_GROUP);
    // The running award keeps its labels and counters.
    EXPECT_EQ(window.QueuedAwards(), 1);
    EXPECT_EQ(window.StarLabels().size(), 1);
    // 1 + 10 ticks: the second Play has neither reset nor advanced the counter.
    EXPECT_EQ(window.StarFrame(), 11);

    // 10 + 29 = 39, the length of one award.
    window.Ticks(29); // the first ends; the second starts at once
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended[0][0].value<QVector<PlayStartInfo>>().size(), 1);
    EXPECT_TRUE(window.IsPlaying());
    EXPECT_EQ(window.QueuedAwards(), 0);
    EXPECT_EQ(window.StarLabels().size(), 3);
    // The tick that ends the first award does not count for the second, which starts at frame 1
    // and gets its full 39 ticks below.
    EXPECT_EQ(window.StarFrame(), 1);
    EXPECT_TRUE(window.DigitLabel()->isVisible());

    window.Ticks(39);
    ASSERT_EQ(ended.count(), 2);
    EXPECT_EQ(ended[1][0].value<QVector<PlayStartInfo>>().size(), 3);
    // The kind is queued together with the receivers: the second award reports GROUP although
    // PERSON was playing when it came.
    EXPECT_EQ(ended[1][1].toInt(), STAR_TYPE_GROUP);
    EXPECT_FALSE(window.IsPlaying());
}

// The curve is a cubic Bézier whose two inner points are (start.x, 0) and (0, start.y), so its
// shape depends on where the start lies from the origin.
TEST(QtStarWindow, TheCurveStartsAtTheStartAndEndsAtTheEnd)
{
    const QPointF start(300, 200);
    const QPointF end(20, 500);
    EXPECT_EQ(QtStarWindow::evaluate(0.0f, start, end), start);
    EXPECT_EQ(QtStarWindow::evaluate(1.0f, start, end), end);
    // Half-way: (start + 3 (start.x, 0) + 3 (0, start.y) + end) / 8.
    const QPointF mid = QtStarWindow::evaluate(0.5f, start, end);
    // At one half the weights are 1, 3, 3 and 1 eighths: x is 1220 / 8 = 152.5, and y below is
    // 1300 / 8 = 162.5.
    EXPECT_DOUBLE_EQ(mid.x(), (300 + 3 * 300 + 0 + 20) / 8.0);
    EXPECT_DOUBLE_EQ(mid.y(), (200 + 0 + 3 * 200 + 500) / 8.0);
}

} // namespace
