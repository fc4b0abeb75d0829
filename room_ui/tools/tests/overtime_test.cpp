// The course overtime reminder: when it starts from the strategy node and
// the clock, how often it repeats, and that boxes never stack.
#include "helpers/RoomRecords.h"
#include "room_ui/CourseOverTime.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

class OverTimeModel final : public ModelCourseOverTimeBase
{
public:
    using ModelCourseOverTimeBase::ModelCourseOverTimeBase;
    using ModelCourseOverTimeBase::OnTimerNoticeOverClass;
    using ModelCourseOverTimeBase::OnTimerStartNoticeOverClass;

    QJsonValue node;
    // What a shown box does while it is open: the next reminder comes due.
    std::function<void()> whileShown;
    int boxes = 0;

protected:
    bool ReadStrategyNode(QJsonValue& out) override
    {
        out = node;
        return !node.isUndefined();
    }
    QDialog* MakeReminder() override
    {
        ++boxes;
        auto* box = new QDialog();
        QTimer::singleShot(0, box, [box, during = whileShown] {
            if (during) {
                during();
            }
            box->done(0);
        });
        return box;
    }
};

struct OverTimeRoom
{
    TestCourse course;
    TestUser user;
    std::unique_ptr<TestContext> context;
    std::unique_ptr<OverTimeModel> model;

    OverTimeRoom(const QJsonValue& node, qint64 now, qint64 end = 10000)
    {
        course.SetTimes(end - 3600, end, end);
        context = std::make_unique<TestContext>(&course, &user);
        model = std::make_unique<OverTimeModel>(context.get());
        model->node = node;
        model->SetClock([now]() { return now; });
        model->InitModel();
    }
};

QJsonObject Node(int enable, int x1, int x2)
{
    return QJsonObject{{"enable", enable}, {"intervalX1", x1}, {"intervalX2", x2}};
}

TEST(CourseOverTime, NoTimerUnlessTheNodeSwitchesItOnWithTwoIntervals)
{
    struct Case
    {
        const char* what;
        QJsonValue node;
    };
    const Case cases[] = {
        {"no node", QJsonValue(QJsonValue::Undefined)},
        {"not an object", QJsonValue(QJsonArray{1})},
        {"off", Node(0, 600, 300)},
        {"enable 2", Node(2, 600, 300)},
        {"no start interval", Node(1, 0, 300)},
        {"no repeat interval", Node(1, 600, 0)},
        {"negative interval", Node(1, -5, 300)},
        {"interval past the timer's range", Node(1, 600, 3000000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OverTimeRoom room(c.node, 5000);
        EXPECT_EQ(room.model->StartTimerId(), 0);
        EXPECT_EQ(room.model->RepeatTimerId(), 0);
    }
}

TEST(CourseOverTime, FirstReminderComesTheRepeatIntervalAfterEndPlusTheStartInterval)
{
    // Opened ten minutes before the end: the start timer waits for end +
    // 600 s, then the reminder repeats every 300 s (25 minutes to the first).
    OverTimeRoom before(Node(1, 600, 300), 10000 - 600);
    EXPECT_NE(before.model->StartTimerId(), 0);
    EXPECT_EQ(before.model->RepeatTimerId(), 0);
    EXPECT_EQ(before.model->StartDelayMs(), 1200 * 1000);
    EXPECT_EQ(before.model->RepeatIntervalMs(), 300 * 1000);
    before.model->OnTimerStartNoticeOverClass();
    EXPECT_EQ(before.model->StartTimerId(), 0);
    EXPECT_NE(before.model->RepeatTimerId(), 0);
    EXPECT_EQ(before.model->StartDelayMs() + before.model->RepeatIntervalMs(), 25 * 60 * 1000);

    // Opened twenty minutes after the end: the repeat timer at once.
    OverTimeRoom after(Node(1, 600, 300), 10000 + 1200);
    EXPECT_EQ(after.model->StartTimerId(), 0);
    EXPECT_NE(after.model->RepeatTimerId(), 0);
    EXPECT_EQ(after.model->StartDelayMs(), -1);
}

TEST(CourseOverTime, AReminderDueWhileOneIsOpenIsSkipped)
{
    OverTimeRoom room(Node(1, 600, 300), 10000 + 1200);
    room.model->whileShown = [&]() { room.model->OnTimerNoticeOverClass(); };
    room.model->OnTimerNoticeOverClass();
    EXPECT_EQ(room.model->boxes, 1);
    EXPECT_EQ(room.model->RemindersSkipped(), 1);
    // Once closed, the next one shows again.
    room.model->whileShown = nullptr;
    room.model->OnTimerNoticeOverClass();
    EXPECT_EQ(room.model->boxes, 2);
    EXPECT_EQ(room.model->RemindersShown(), 2);
}

} // namespace
