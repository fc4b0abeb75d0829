// The one-to-one room's stars in the real dialog of a young learners'
// class: the teacher's button and its limits, the totals carried in user
// data 4 and 131, the two delivery paths, the courseware's awards and the
// caption counter. Class messages are read from the signalling library's
// recording managers.
#include "Room1V1Fixture.h"
#include "Star1V1.h"
#include "helpers/SvcRecordingManagers.h"
#include "room_ui/RoomMembers.h"
#include "svc/SVCManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace room1v1test;

namespace {

const QString kNewPlatform = QStringLiteral("1v1_2020_platfrom");
const QString kH5Star = QStringLiteral("1v1h5star");

svcfacadetest::RecordingClassMgr* Recorder()
{
    return svcfacadetest::RecordingClass();
}

// The user data of one type the room sent, in order.
QStringList UserData(int type)
{
    QStringList texts;
    for (const ClassUserDefineData_C2S& sent : Recorder()->SendUserDefineDataSeen) {
        if (sent.key == type) {
            texts << QString::fromStdWString(sent.value);
        }
    }
    return texts;
}

struct StarRoom : Room
{
    ViewStar1V1* view = nullptr;
    ModelStar1V1* model = nullptr;
    qint64 now = 1000;

    StarRoom(int role, quint64 uid, bool young = true) : Room(role, uid)
    {
        course.typeEx = young ? 4 : 0;
        MakeDialog();
        InitAreas();
        view = static_cast<RoomAreaDelegate*>(areas[0].get())->FindView<ViewStar1V1>();
        if (view != nullptr) {
            model = dynamic_cast<ModelStar1V1*>(view->GetRoomModel());
            view->SetClock([this]() { return now; });
        }
    }
    void Both()
    {
        context->GetRoomMembers()->AddMember(Member(kTeacher, 1));
        context->GetRoomMembers()->AddMember(Member(kStudent, 0));
    }
    void Data(quint64 sender, long type, const QString& text)
    {
        model->OnUserDefineDataNotify(course.GetCourseKey(), sender, type, text);
    }
};

// The recorders go into the signalling library's slots before any test of
// this program starts the library (a room delegate's construction does).
class RecordersFirst final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        svcfacadetest::InstallRecordingClassManagers();
        SVCManager::GetInstance();
    }
};
[[maybe_unused]] const ::testing::Environment* const kRecordersFirst =
    ::testing::AddGlobalTestEnvironment(new RecordersFirst);

class Star1V1 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(Recorder(), nullptr);
        Recorder()->SendUserDefineDataSeen.clear();
        Recorder()->GeneralNoticeSeen.clear();
    }
};

TEST_F(Star1V1, OnlyAYoungLearnersClassHasStarsAndConsultantsNoCaption)
{
    StarRoom plain(1, kTeacher, false);
    EXPECT_EQ(plain.view, nullptr);
    StarRoom consultant(64, kConsultant);
    ASSERT_NE(consultant.view, nullptr);
    EXPECT_EQ(consultant.view->Button(), nullptr);
    StarRoom student(0, kStudent);
    ASSERT_NE(student.view, nullptr);
    ASSERT_NE(student.view->Button(), nullptr);
    EXPECT_EQ(student.view->CountLabel()->text(), "0");
}

TEST_F(Star1V1, TheButtonNeedsTheStudentAndTenSecondsBetweenAwards)
{
    StarRoom room(1, kTeacher);
    ASSERT_NE(room.view, nullptr);
    QPushButton* button = room.view->Button();
    ASSERT_NE(button, nullptr);

    // Alone in a normal class: the tip, nothing sent.
    button->click();
    EXPECT_EQ(room.view->LastTip(), ViewStar1V1::tr("#TIP_CLASS_SENDBEANDISABLESTUDENT"));
    EXPECT_TRUE(UserData(4).isEmpty());

    room.Both();
    struct Press
    {
        qint64 at;
        bool taken;
    };
    // 5 s after an award: too soon; 10 s after it: taken; a clock that
    // went back: taken.
    const Press presses[] = {{1000, true}, {1005, false}, {1010, true}, {900, true}};
    int sent = 0;
    for (const Press& press : presses) {
        SCOPED_TRACE(press.at);
        room.now = press.at;
        room.view->OnClickSendStarSlot();
        sent += press.taken ? 1 : 0;
        ASSERT_EQ(UserData(4).size(), sent);
        if (!press.taken) {
            EXPECT_EQ(room.view->LastTip(), ViewStar1V1::tr("#TIP_SEND_STAR_FREQUENT"));
        }
    }
    // The old path here (no member on the 2020 platform): each award played
    // and counted at once, the next total one more.
    EXPECT_EQ(UserData(4), QStringList({"{\"num\" : 1}", "{\"num\" : 2}", "{\"num\" : 3}"}));
    EXPECT_EQ(room.view->Total(), 3);
    EXPECT_EQ(room.view->CountLabel()->text(), "3");
    EXPECT_EQ(room.view->AwardsPlayed(), 3);
    EXPECT_TRUE(Recorder()->GeneralNoticeSeen.empty());

    // A demo classroom awards without the student.
    StarRoom demo(1, kTeacher);
    demo.course.SetDemoClassRoom(true);
    demo.view->OnClickSendStarSlot();
    EXPECT_EQ(UserData(4).size(), 4);
}

TEST_F(Star1V1, BothOnTheNewPlatformTheStarNoticePlaysInsteadOfTheRoom)
{
    StarRoom teacher(1, kTeacher);
    teacher.Both();
    teacher.model->OnUserEnterRoom(Member(kStudent, 0, QString(), {kNewPlatform, kH5Star}));
    EXPECT_TRUE(teacher.model->StudentNewPlatform());
    EXPECT_TRUE(teacher.model->PeerH5Star());
    teacher.view->OnClickSendStarSlot();
    EXPECT_EQ(UserData(4), QStringList{"{\"num\" : 1}"});
    ASSERT_EQ(Recorder()->GeneralNoticeSeen.size(), 1u);
    const QJsonObject notice =
        QJsonDocument::fromJson(QString::fromStdWString(Recorder()->GeneralNoticeSeen[0].text).toUtf8())
            .object();
    EXPECT_EQ(notice["data"]["value"]["receivers"][0].toString(), QString::number(kStudent));
    EXPECT_EQ(teacher.view->AwardsPlayed(), 0) << "played when the notice comes back";

    // The echoed notice plays it and counts it.
    GeneralNotice_S2C echo;
    echo.cid_ = static_cast<int64_t>(teacher.course.GetCourseKey());
    echo.text = Recorder()->GeneralNoticeSeen[0].text;
    teacher.model->OnGeneralNotice(&echo);
    EXPECT_EQ(teacher.view->AwardsPlayed(), 1);
    EXPECT_EQ(teacher.view->Total(), 1);

    // The student with a teacher on the new platform: key 4 plays nothing,
    // the notice does.
    StarRoom student(0, kStudent);
    student.model->OnTeacherEnterRoom(Member(kTeacher, 1, QString(), {kNewPlatform}));
    student.Data(kTeacher, 4, "{\"num\" : 1}");
    EXPECT_EQ(student.view->AwardsPlayed(), 0);
    GeneralNoticeNotify_S2C notify;
    notify.cid_ = echo.cid_;
    notify.text = echo.text;
    // Any member may send a general notice: one from a listener awards no star.
    notify.ownerId = 40001;
    student.model->OnGeneralNoticeNotify(&notify);
    EXPECT_EQ(student.view->AwardsPlayed(), 0);
    notify.ownerId = static_cast<int64_t>(kTeacher);
    student.model->OnGeneralNoticeNotify(&notify);
    EXPECT_EQ(student.view->AwardsPlayed(), 1);
    EXPECT_EQ(student.view->CountLabel()->text(), "1");
}

TEST_F(Star1V1, StudentTotalsFollowKeyFourFromTheTeacherOnly)
{
    StarRoom room(0, kStudent);
    struct Step
    {
        quint64 sender;
        QString text;
        int played; // stars played by this step
        int known;
    };
    const Step steps[] = {
        {kTeacher, "{\"num\" : 4}", 4, 4}, {kTeacher, "{\"num\" : 5}", 1, 5},
        {kTeacher, "{\"num\" : 3}", 1, 3}, {kTeacher, "{}", 1, 0},
        {kTeacher, "not json", 0, 0},      {kStudent, "{\"num\" : 50}", 0, 0},
    };
    int total = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text.toStdString());
        room.Data(step.sender, 4, step.text);
        total += step.played;
        EXPECT_EQ(room.view->Total(), total);
        EXPECT_EQ(room.model->KnownTotal(), step.known);
    }

    // The teacher's side reads key 131 from the student only.
    StarRoom teacher(1, kTeacher);
    teacher.Data(kStudent, 131, "{\"num\" : 2}");
    EXPECT_EQ(teacher.view->Total(), 2);
    teacher.Data(kTeacher, 131, "{\"num\" : 9}");
    EXPECT_EQ(teacher.view->Total(), 2);
}

TEST_F(Star1V1, CoursewareAwardsReachTheTeacherOnlyWhenItsClientTakesThem)
{
    StarRoom without(0, kStudent);
    without.model->OnTeacherEnterRoom(Member(kTeacher, 1));
    without.model->OnStarData("{\"num\":2}");
    EXPECT_TRUE(UserData(131).isEmpty());
    EXPECT_TRUE(Recorder()->GeneralNoticeSeen.empty());

    StarRoom with(0, kStudent);
    with.model->OnTeacherEnterRoom(Member(kTeacher, 1, QString(), {kH5Star}));
    with.model->OnStarData("{\"num\":2}");
    with.model->OnStarData("{\"stars\":2}");
    EXPECT_EQ(UserData(131), QStringList{"{\"num\":2}"});
    ASSERT_EQ(Recorder()->GeneralNoticeSeen.size(), 1u);

    // Not the teacher's to pass on.
    StarRoom teacher(1, kTeacher);
    teacher.model->OnUserEnterRoom(Member(kStudent, 0, QString(), {kH5Star}));
    teacher.model->OnStarData("{\"num\":2}");
    EXPECT_EQ(UserData(131).size(), 1);
}

TEST_F(Star1V1, TheCaptionShowsTheClassTotalOfTheStudent)
{
    StarRoom room(1, kTeacher);
    room.view->SetPersonStarCount({PersonStarInfo{kStudent, 7}});
    EXPECT_EQ(room.view->CountLabel()->text(), "7");
    room.view->SetPersonStarCount({PersonStarInfo{kStudent, 9}, PersonStarInfo{20002, 1}});
    room.view->SetPersonStarCount({PersonStarInfo{20002, 4}});
    EXPECT_EQ(room.view->CountLabel()->text(), "7");
    // The placement: the student only, from the button.
    QVector<PlayStartInfo> receivers{PlayStartInfo{kStudent, QString(), 1, QRect()}};
    ASSERT_TRUE(room.view->GetStarPos(receivers));
    EXPECT_EQ(receivers[0].name, "Stu Dent");
    EXPECT_EQ(receivers[0].rect.size(), room.view->Button()->size());
    QVector<PlayStartInfo> other{PlayStartInfo{20002, QString(), 1, QRect()}};
    EXPECT_FALSE(room.view->GetStarPos(other));
    EXPECT_TRUE(other[0].name.isEmpty());
}

} // namespace
