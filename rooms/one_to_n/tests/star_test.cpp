// The stars of a lecture's student in the real dialog: the courseware's
// star message by its fields, an award before the course totals, and the
// counter only for the student's own records.
#include "Room1VNFixture.h"
#include "Star1VN.h"
#include "helpers/LogLines.h"

#include <gtest/gtest.h>

using namespace room1vntest;

namespace {

struct StarRoom
{
    Room room{0, kStudent, 26};
    ModelStar1VN* model = nullptr;
    ViewStar1VN* view = nullptr;

    StarRoom()
    {
        room.user.uid = kStudent;
        room.MakeDialog();
        room.InitAreas();
        model = room.Area(0)->FindModel<ModelStar1VN>();
        view = room.Area(0)->FindView<ViewStar1VN>();
    }
};

} // namespace

TEST(Star1VN, CoursewareMessagesByTheirFields)
{
    StarRoom r;
    ASSERT_NE(r.model, nullptr);
    ASSERT_NE(r.view, nullptr);
    const struct
    {
        const char* json;
        const char* logged;
        int added;
    } cases[] = {
        {R"({"value":{"starAdd":2,"starType":0,"receivers":["20003"]}})", nullptr, 2},
        {R"({"value":{"starAdd":1,"starType":0,"receivers":[20003,20001]}})",
         "receivers is empty or size not 1", 0},
        {R"({"value":{"starAdd":1,"receivers":[20003]}})", "starType is empty", 0},
        {R"({"value":{"starType":1,"receivers":[20003]}})", "starAdd is empty", 0},
        {R"({"value":{}})", "valueObj.isEmpty()", 0},
        {R"(not json)", "parse fail", 0},
    };
    for (const auto& c : cases) {
        LogLines log;
        const int before = r.view->StarCount();
        EXPECT_TRUE(r.model->OnStarData(QString::fromUtf8(c.json)));
        // The award counts when its animation ends.
        EXPECT_TRUE(WaitUntil([&]() { return r.view->StarCount() == before + c.added; })) << c.json;
        if (c.logged) {
            EXPECT_EQ(log.Count(QString::fromLatin1(c.logged)), 1) << c.json;
        }
    }
}

TEST(Star1VN, AnAwardBeforeTheTotalsThenTheTotalsAndOthersRecords)
{
    StarRoom r;
    ASSERT_NE(r.view, nullptr);
    r.view->AddPersonStarCount({{kStudent, QString(), 1, QRect()}});
    EXPECT_EQ(r.view->StarCount(), 1);
    r.view->SetPersonStarCount({{20001, 9}});
    EXPECT_EQ(r.view->StarCount(), 1);
    r.view->SetPersonStarCount({{20001, 9}, {kStudent, 5}});
    EXPECT_EQ(r.view->StarCount(), 5);
    r.view->AddPersonStarCount({{20001, QString(), 3, QRect()}, {kStudent, QString(), 3, QRect()}});
    EXPECT_EQ(r.view->StarCount(), 5) << "the first record is another's";
    // Star user data has no effect in this room.
    r.model->OnUserDefineDataNotify(r.room.course.id, (quint64(1) << 56) | kTeacher,
                                    ModelStarBase::kStudentStarKey, QStringLiteral("{\"num\" : 30}"));
    EXPECT_EQ(r.view->StarCount(), 5);
}
