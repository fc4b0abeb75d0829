// The start's work left for after the first paint: in order, once, and each
// task on a turn of its own, so that what comes meanwhile (a click, a
// paint, the stall watch's beat) is served between two of them.
#include "testsupport/TestEnv.h"
#include "utils/FirstPaint.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class FirstPaintTest : public ::testing::Test
{
protected:
    void SetUp() override { FirstPaint::Reset(); }
    void TearDown() override { FirstPaint::Reset(); }

    // A task that notes its name and posts a turn of its own, which notes
    // "turn" when the loop serves it.
    std::function<void()> Task(const QString& name)
    {
        return [this, name] {
            ran << name;
            QTimer::singleShot(0, qApp, [this] { ran << QStringLiteral("turn"); });
        };
    }

    QStringList ran;
};

} // namespace

TEST_F(FirstPaintTest, TasksRunOnceInOrderEachOnATurnOfItsOwn)
{
    FirstPaint::Then(Task("a"));
    FirstPaint::Then(Task("b"));
    FirstPaint::Then(Task("c"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.isEmpty()) << "nothing before the paint";

    FirstPaint::Reached();
    EXPECT_TRUE(ran.isEmpty()) << "the paint in progress first";
    ASSERT_TRUE(testsupport::WaitFor([this] { return ran.count(QStringLiteral("turn")) == 3; }, 5000))
        << ran.join(' ').toStdString();
    // What a task posted is served before the next task runs.
    EXPECT_EQ(ran.join(' ').toStdString(), "a turn b turn c turn");

    FirstPaint::Reached();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.size(), 6) << "once";
}

TEST_F(FirstPaintTest, ATaskGivenWhileOthersWaitRunsAfterThem)
{
    FirstPaint::Then([this] {
        ran << QStringLiteral("a");
        FirstPaint::Then([this] { ran << QStringLiteral("given by a"); });
    });
    FirstPaint::Then([this] { ran << QStringLiteral("b"); });
    FirstPaint::Reached();
    FirstPaint::Then([this] { ran << QStringLiteral("after the paint"); });
    ASSERT_TRUE(testsupport::WaitFor([this] { return ran.size() == 4; }, 5000))
        << ran.join(' ').toStdString();
    EXPECT_EQ(ran.join('|').toStdString(), "a|b|after the paint|given by a");

    // Once all have run, a new one still gets its turn.
    FirstPaint::Then([this] { ran << QStringLiteral("late"); });
    EXPECT_EQ(ran.size(), 4);
    ASSERT_TRUE(testsupport::WaitFor([this] { return ran.size() == 5; }, 5000));
    EXPECT_EQ(ran.last(), QStringLiteral("late"));
}
