// Classroom event reports: which records entering, leaving, the first
// client start, closing and service reports hand to the façade's event log,
// and in which order.
#include "data/DataClocks.h"
#include "data/DataProvider.h"
#include "tests/helpers/FixtureRecords.h"
#include "tests/helpers/HttpTestSupport.h"
#include "tests/helpers/StrategyRecordingEventLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

QJsonObject Reserved(const StrategyRecordingEventLog::Entry& entry)
{
    return QJsonDocument::fromJson(entry.reserved.toUtf8()).object();
}

class DataEventReports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        log = std::make_shared<StrategyRecordingEventLog>(0);
        ClassEventLog::Install(log);
        user.relId = 10001;
        user.roleStyle = 1;
        source.user = &user;
        source.userId = user.relId;
        course = QSharedPointer<fixtures::FixtureCourse>::create();
        course->id = 880001;
        course->style = 9;
    }
    void TearDown() override
    {
        ClassEventLog::Install(nullptr);
        DataClocks::SetClocks({}, {});
    }

    void SignIn() { provider.SetUserSource(&source); }
    void MakeCurrent() { provider.SetCurrentCourse(course); }

    std::shared_ptr<StrategyRecordingEventLog> log;
    fixtures::FixtureUser user;
    fixtures::RecordingUserSource source;
    QSharedPointer<fixtures::FixtureCourse> course;
    DataProvider provider;
};

TEST_F(DataEventReports, EnteringSendsTheClassroomThenTheEnterRecord)
{
    SignIn();
    MakeCurrent();
    provider.dealEnterLeaveRoomReport(true, false, ENTER_ROOM_MODE_2);
    const auto entries = log->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].event, 56);
    EXPECT_EQ(entries[0].action, 0);
    EXPECT_EQ(entries[0].operatorUid, user.GetUID());
    EXPECT_EQ(entries[0].courseId, 880001u);
    EXPECT_EQ(entries[0].courseStyle, 9);
    EXPECT_EQ(entries[0].module, 1);
    EXPECT_EQ(Reserved(entries[0]).value("class_room_status").toInt(), 1);
    EXPECT_EQ(Reserved(entries[0]).value("class_room_leave_type").toInt(), 1);
    EXPECT_TRUE(entries[0].reserved.contains('\n')); // indented text
    EXPECT_EQ(entries[1].event, 56);
    EXPECT_EQ(entries[1].action, 2);
    EXPECT_EQ(entries[1].courseId, 0u);
    EXPECT_EQ(entries[1].courseStyle, 0);
    EXPECT_EQ(Reserved(entries[1]).value("class_room_enter_type").toInt(), 2);
    EXPECT_FALSE(entries[1].hasFieldsCallback);
}

TEST_F(DataEventReports, LeavingAndTheCasesWithoutCourseOrUser)
{
    SignIn();
    MakeCurrent();
    provider.dealEnterLeaveRoomReport(false, true, ENTER_ROOM_MODE_0);
    auto entries = log->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].action, 0);
    EXPECT_EQ(Reserved(entries[0]).value("class_room_leave_type").toInt(), 0);

    // A course without a user sends nothing.
    provider.SetUserSource(nullptr);
    provider.dealEnterLeaveRoomReport(true, false, ENTER_ROOM_MODE_1);
    EXPECT_EQ(log->entries().size(), 1u);

    // No course: action 1, status 0, operator 0 without a user.
    course.reset();
    provider.dealEnterLeaveRoomReport(true, false, ENTER_ROOM_MODE_3);
    entries = log->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].action, 1);
    EXPECT_EQ(entries[1].operatorUid, 0u);
    EXPECT_EQ(Reserved(entries[1]).value("class_room_status").toInt(), 0);
    EXPECT_EQ(Reserved(entries[1]).value("class_room_enter_type").toInt(), 3);

    SignIn();
    provider.dealEnterLeaveRoomReport(true, false, ENTER_ROOM_MODE_1);
    entries = log->entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].operatorUid, user.GetUID());
}

TEST_F(DataEventReports, ClientStartOncePerUser)
{
    provider.RecordClientStartNum(10001);
    provider.RecordClientStartNum(10001);
    provider.RecordClientStartNum(20002);
    const auto entries = log->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].event, 57);
    EXPECT_EQ(entries[0].operatorUid, 10001u);
    EXPECT_EQ(entries[0].module, 2);
    EXPECT_TRUE(entries[0].reserved.isEmpty());
    EXPECT_EQ(entries[1].operatorUid, 20002u);
}

TEST_F(DataEventReports, CloseRoomDuration)
{
    httptest::EnsureLogs();
    qint64 now = 5000000000;
    DataClocks::SetClocks({}, [&now] { return now; });
    const int before = httptest::ReadMainLog().size();
    provider.RecordStartCloseRoomTime(10001, 880001, 9);
    now = 5250000000;
    provider.RecordFinishCloseRoomTime();
    const QString lines = httptest::ReadMainLog().mid(before);
    EXPECT_TRUE(lines.contains("uid:10001,cid:880001,start_close_room_time_:5000"));
    EXPECT_TRUE(lines.contains("uid:10001,cid:880001,end_close_room_time_:5250,duration:250"));
    auto entries = log->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].event, 60);
    EXPECT_EQ(entries[0].courseId, 880001u);
    EXPECT_EQ(entries[0].courseStyle, 9);
    EXPECT_EQ(Reserved(entries[0]).value("close_time_total").toInt(), 250);

    // A second finish measures from the same start.
    now = 5400000000;
    provider.RecordFinishCloseRoomTime();
    entries = log->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Reserved(entries[1]).value("close_time_total").toInt(), 400);

    provider.RecordStartCloseRoomTime(0, 880001, 9);
    provider.RecordFinishCloseRoomTime();
    provider.RecordStartCloseRoomTime(10001, 0, 9);
    provider.RecordFinishCloseRoomTime();
    EXPECT_EQ(log->entries().size(), 2u);
}

TEST_F(DataEventReports, ServiceReportNeedsCourseAndUser)
{
    SignIn();
    provider.ReportSvcInfo(78, 0, "step");
    EXPECT_TRUE(log->entries().empty());
    MakeCurrent();
    provider.ReportSvcInfo(78, 1, "uploaded");
    const auto entries = log->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].event, 78);
    EXPECT_EQ(entries[0].action, 1);
    EXPECT_EQ(entries[0].module, 2);
    EXPECT_EQ(entries[0].courseId, 880001u);
    EXPECT_EQ(entries[0].reserved, "uploaded");
}

} // namespace
