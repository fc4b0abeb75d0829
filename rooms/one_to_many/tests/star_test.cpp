// The room's stars on the offscreen platform: the notices every member
// reads (by class, command, type, receivers and witnesses, and only from a
// teacher), the totals replies, and what the teacher's controls send.
#include "MultiMemberListWidget.h"
#include "PersonControlPanelWnd.h"
#include "Room1VMvFixture.h"
#include "Star1VMv.h"
#include "helpers/LogLines.h"
#include "helpers/SvcRecordingManagers.h"
#include "imora/ClassStorageRecords.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomMembers.h"
#include "testsupport/TestEnv.h"
#include "widgets/ImageColorButton.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace room1vmvtest;

namespace {

// A student's room (20002, of group 7) with students 20001 and 20002 in
// class.
struct StarRoom
{
    // Declared before the widget pointers it feeds: they stay null until the constructor has
    // opened the room, and they point into its dialog and handlers, so they are of use only while
    // room lives.
    Room room;
    MultiMemberListWidget* list = nullptr;
    ModelStar1VMv* model = nullptr;
    ViewStar1VMv* view = nullptr;

    // The groups are added before Open, so the room opens with both of them known. Each member
    // goes into the room's member store first and then to the list, so both hold the same user
    // object. Student 20003 of group 8 is never entered: Red has a header here but nobody in
    // class.
    explicit StarRoom(int role = 0, quint64 uid = 20002) : room(role, uid)
    {
        room.course.AddGroup(7, QStringLiteral("Blue"), {20001, 20002});
        room.course.AddGroup(8, QStringLiteral("Red"), {20003});
        room.Open();
        room.dialog->show();
        list = room.dialog->findChild<MultiMemberListWidget*>(QStringLiteral("member_list_table"));
        model = room.Model<ModelStar1VMv>();
        view = room.View<ViewStar1VMv>();
        for (quint64 member : {20001ULL, 20002ULL}) {
            auto user = Member(member, 0);
            room.context->GetRoomMembers()->AddMember(user);
            list->OnUserEnterRoom(user);
        }
    }
    // Nothing on this chain is checked for null, so uid must be a member that has entered: 20001
    // or 20002 here.
    int Stars(quint64 uid) const { return list->RowShowing(uid)->Tile(uid)->StarCount(); }
    // The group's own count, kept on its row header apart from the tiles of its members. The id
    // must be one of the groups added above, 7 or 8.
    int GroupStars(quint64 gid) const { return list->RowOf(gid)->Header()->StarCount(); }
    // Calls the model's handler directly and returns its answer, 1 for a notice it took and 0 for
    // one it left alone. A classId of 0 means the room's own class, so a test passes another
    // number only to speak for a foreign class.
    int Notify(const QString& text, quint64 owner = kTeacher, quint64 classId = 0)
    {
        GeneralNoticeNotify_S2C notice;
        notice.cid_ = static_cast<int64_t>(classId != 0 ? classId : room.course.GetCourseKey());
        notice.ownerId = static_cast<int64_t>(owner);
        notice.text = text.toStdWString();
        return model->OnGeneralNoticeNotify(&notice);
    }
};

// Wraps a star value the way the model expects it: the command on top, the star fields under
// data.value, and data.type set to "notify". Tests vary the inner value and the command; the rest
// stays fixed.
QString Notice(const QJsonObject& value, const QString& command = QStringLiteral("starData"))
{
    const QJsonObject notice{{"cmd", command},
                             {"CID", "1"},
                             {"send", "1"},
                             {"targetUID", QJsonArray()},
                             {"data", QJsonObject{{"type", "notify"}, {"value", value}}}};
    return QString::fromUtf8(QJsonDocument(notice).toJson(QJsonDocument::Compact));
}

} // namespace

// One room serves all the cases, so the star and award columns are running totals and the order of
// the rows matters. A row moved or added in the middle changes the numbers expected of the rows
// after it.
TEST(Room1VMvStars, NoticesByClassCommandTypeReceiversAndWitnesses)
{
    StarRoom m;
    ASSERT_NE(m.model, nullptr);
    ASSERT_NE(m.view, nullptr);
    struct Case
    {
        const char* what;
        QString text;
        quint64 owner;
        quint64 classId;
        // The handler's return value, which is not the same as stars being given: a bad star type
        // returns 1 and still adds nothing.
        int handled;
        int stars20001;
        int stars20002;
        int blue;
        // Awards played since the room was opened, not in this case alone.
        int played;
    };
    // One id as text and one as a number, so a single notice covers both forms a receiver may
    // take.
    const QJsonArray both{"20001", 20002};
    // The first five rows must leave every total at 0. Then both students get one star, 20001 gets
    // three more (1 + 3 = 4), and 20002 gets one more (1 + 1 = 2) without an award, since its
    // witnesses leave it out. The last row gives Blue 2 stars, read from the text "2", and leaves
    // the personal totals at 4 and 2.
    const std::vector<Case> cases = {
        {"another class", Notice({{"starType", 0}, {"receivers", both}}), kTeacher, 5, 0, 0, 0, 0, 0},
        {"another command", Notice({{"starType", 0}, {"receivers", both}}, "other"), kTeacher, 0, 0, 0, 0, 0,
         0},
        {"type 3", Notice({{"starType", 3}, {"receivers", both}}), kTeacher, 0, 1, 0, 0, 0, 0},
        {"type -1", Notice({{"starType", -1}, {"receivers", both}}), kTeacher, 0, 1, 0, 0, 0, 0},
        {"from a student", Notice({{"starType", 0}, {"receivers", both}}), 20001, 0, 0, 0, 0, 0, 0},
        {"no starAdd: one each, numbers and strings", Notice({{"starType", 0}, {"receivers", both}}),
         kTeacher, 0, 1, 1, 1, 0, 1},
        {"three for 20001, null and text skipped",
         Notice({{"starType", 0}, {"starAdd", 3}, {"receivers", QJsonArray{QJsonValue(), "x", 20001}}}),
         kTeacher, 0, 1, 4, 1, 0, 1},
        {"witnesses without me: counted, not played",
         Notice({{"starType", 0}, {"receivers", QJsonArray{20002}}, {"witnesses", QJsonArray{20001}}}),
         kTeacher, 0, 1, 4, 2, 0, 1},
        {"group star for Blue, which I am in",
         Notice({{"starType", 1}, {"starAdd", "2"}, {"receivers", QJsonArray{"7"}}}), kTeacher, 0, 1, 4, 2, 2,
         2},
    };
    for (const Case& c : cases) {
        // Made anew in each round and before the notice, so the counts below are those of this
        // case.
        LogLines log;
        EXPECT_EQ(m.Notify(c.text, c.owner, c.classId), c.handled) << c.what;
        EXPECT_EQ(m.Stars(20001), c.stars20001) << c.what;
        EXPECT_EQ(m.Stars(20002), c.stars20002) << c.what;
        EXPECT_EQ(m.GroupStars(7), c.blue) << c.what;
        EXPECT_EQ(m.view->AwardsPlayed(), c.played) << c.what;
        // The checks on the log are chosen by the row's label: "type 3" and "type -1" match here.
        // A row relabelled without that prefix would still pass but lose this check.
        if (QString(c.what).startsWith(QStringLiteral("type"))) {
            EXPECT_EQ(log.Count(QStringLiteral("value node error")), 1) << c.what;
        }
        // A command that is present but different is passed over quietly; it must not be logged as
        // an empty one.
        if (QString(c.what) == QStringLiteral("another command")) {
            EXPECT_EQ(log.Count(QStringLiteral("strCmd is empty")), 0);
        }
    }
    // The class service's answer to an own notice counts only with result 0.
    GeneralNotice_S2C answer;
    // The class key matches and the text is a well-formed star for 20001, which leaves the result
    // of 1 as the condition under test. The total stays at the 4 the cases above ended with.
    answer.cid_ = static_cast<int64_t>(m.room.course.GetCourseKey());
    answer.result = 1;
    answer.text = Notice({{"starType", 0}, {"receivers", QJsonArray{20001}}}).toStdWString();
    EXPECT_EQ(m.model->OnGeneralNotice(&answer), 0);
    EXPECT_EQ(m.Stars(20001), 4);
}

// The parser is static, so the table runs without a room; a room is opened only afterwards, to
// follow one reply through to the widgets.
TEST(Room1VMvStars, TotalsRepliesOfEveryShape)
{
    struct Case
    {
        const char* what;
        QByteArray body;
        // Whether a data node was found, not whether it held anything: a person entry that is no
        // array still parses, with both lists empty.
        bool parsed;
        QVector<QPair<quint64, quint32>> groups;
        QVector<QPair<quint64, quint32>> persons;
    };
    // Ids and counts may be numbers or text, and a missing count reads as 0, as for "20002". Two
    // kinds of bad entry differ: a bare string stops the list, so sid 4 is lost after "x", while
    // an object without an id is passed over and gid 8 after it is kept.
    const std::vector<Case> cases = {
        {"data",
         R"({"data":{"person":[{"sid":20001,"stars":3},{"sid":"20002"}],"group":[{"gid":7,"stars":5}]}})",
         true,
         {{7, 5}},
         {{20001, 3}, {20002, 0}}},
        {"res.data", R"({"res":{"data":{"person":[{"sid":"20001","stars":"2"}]}}})", true, {}, {{20001, 2}}},
        {"res without data", R"({"res":{}})", false, {}, {}},
        {"a string third element ends the list",
         R"({"data":{"person":[{"sid":1,"stars":1},{"sid":2,"stars":2},"x",{"sid":4,"stars":4}]}})",
         true,
         {},
         {{1, 1}, {2, 2}}},
        {"entries without an id are skipped",
         R"({"data":{"group":[{"stars":9},{"gid":8,"stars":1}]}})",
         true,
         {{8, 1}},
         {}},
        {"person not an array", R"({"data":{"person":{"sid":1}}})", true, {}, {}},
        {"message only", R"({"message":"denied"})", false, {}, {}},
        {"no JSON", "<html>", false, {}, {}},
    };
    for (const Case& c : cases) {
        QVector<PersonStarInfo> groups;
        QVector<PersonStarInfo> persons;
        LogLines log;
        EXPECT_EQ(ModelStar1VMv::ParseStarCount(c.body, groups, persons), c.parsed) << c.what;
        // Copied into pairs so that whole lists compare at once, order included. A group's id
        // arrives in the same uid field as a person's.
        QVector<QPair<quint64, quint32>> seenGroups;
        QVector<QPair<quint64, quint32>> seenPersons;
        for (const auto& g : groups) {
            seenGroups.append({g.uid, g.stars});
        }
        for (const auto& p : persons) {
            seenPersons.append({p.uid, p.stars});
        }
        EXPECT_EQ(seenGroups, c.groups) << c.what;
        EXPECT_EQ(seenPersons, c.persons) << c.what;
        // Each refused body must leave exactly one line in the log.
        if (!c.parsed) {
            EXPECT_EQ(log.Count(QStringLiteral("request error, data=")), 1) << c.what;
        }
    }

    // The totals reach the tiles and headers; unknown ids are dropped.
    StarRoom m;
    // The reply is handed straight to the response handler. Id 99 has no tile and must do no harm,
    // while group 8 takes its 4 stars although none of its students is in class.
    m.model->OnNetworkResponse(
        ModelStarBase::kStarCountTask, 0,
        R"({"data":{"person":[{"sid":20001,"stars":6},{"sid":99,"stars":1}],"group":[{"gid":8,"stars":4}]}})",
        QVariant());
    EXPECT_EQ(m.Stars(20001), 6);
    EXPECT_EQ(m.GroupStars(8), 4);
}

TEST(Room1VMvStars, TheTeachersGroupStarIsOneNoticeAndADemoPlaysPersonStarsLocally)
{
    // Role 1 with the teacher's id, in place of the student the other tests open the room as.
    StarRoom m(1, kTeacher);
    // The recorder is shared and outlives a single step, so it is emptied first; the one notice
    // found below is then the click's own.
    svcfacadetest::RecordingClass()->GeneralNoticeSeen.clear();
    m.list->RowOf(7)->Header()->StarButton()->click();
    // Asserted, not just expected, because back() on an empty list is undefined.
    ASSERT_EQ(svcfacadetest::RecordingClass()->GeneralNoticeSeen.size(), 1u);
    const QJsonObject sent =
        QJsonDocument::fromJson(
            QString::fromStdWString(svcfacadetest::RecordingClass()->GeneralNoticeSeen.back().text).toUtf8())
            .object();
    const QJsonObject value = sent.value("data").toObject().value("value").toObject();
    EXPECT_EQ(sent.value("cmd").toString(), QStringLiteral("starData"));
    EXPECT_EQ(value.value("starType").toInt(), 1);
    // The group id goes out as text: an array holding the number 7 would not compare equal.
    EXPECT_EQ(value.value("receivers").toArray(), QJsonArray{"7"});

    // A demo classroom plays a person star with one star and sends nothing.
    m.room.course.SetDemoClassRoom(true);
    svcfacadetest::RecordingClass()->GeneralNoticeSeen.clear();
    // The signal carries a 5, yet the tile must read 1. The empty recorder shows that the star was
    // counted here without a notice.
    emit RoomBridge::GetInstance()->signalSendStar(20001, 0, 5);
    EXPECT_TRUE(svcfacadetest::RecordingClass()->GeneralNoticeSeen.empty());
    EXPECT_EQ(m.Stars(20001), 1);
}

// Tips are made on demand and shown one after another in a single window, so the test follows the
// same pointer from the first tip to the last.
TEST(Room1VMvStars, TipsForTheStudentsOwnStarsAndItsGroupsInTurn)
{
    StarRoom m;
    // Another's star and a witness list without me: no tip.
    m.Notify(Notice({{"starType", 0}, {"receivers", QJsonArray{20001}}}));
    m.Notify(Notice({{"starType", 0}, {"receivers", QJsonArray{20002}}, {"witnesses", QJsonArray{20001}}}));
    // Red is not this student's group, so its star brings no tip either.
    m.Notify(Notice({{"starType", 1}, {"receivers", QJsonArray{8}}}));
    // Null, not merely hidden: no window is made before there is a first tip.
    EXPECT_EQ(m.view->TipWindow(), nullptr);

    // Mine, then my group's: the first shows at once, the next in turn.
    m.Notify(Notice({{"starType", 0}, {"starAdd", 2}, {"receivers", QJsonArray{20002}}}));
    m.Notify(Notice({{"starType", 1}, {"starAdd", 3}, {"receivers", QJsonArray{7}}}));
    StarTipWnd* tip = m.view->TipWindow();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->CountLabel()->text(), QStringLiteral("+2"));
    EXPECT_EQ(tip->NameLabel()->toolTip(), Qt::convertFromPlainText(QStringLiteral("student 20002")));
    // The tip on screen is not counted, so of the two stars one is waiting.
    EXPECT_EQ(m.view->QueuedTips(), 1);
    // qWaitFor keeps the event loop running, which lets the window move on to the group's tip.
    // Reading the label straight away would still find "+2".
    EXPECT_TRUE(QTest::qWaitFor([&]() { return tip->CountLabel()->text() == QStringLiteral("+3"); },
                                testsupport::Patience(5000)));
    EXPECT_EQ(tip->NameLabel()->toolTip(), Qt::convertFromPlainText(QStringLiteral("Blue")));
    EXPECT_TRUE(tip->isVisible());
    // With nothing left in the queue the window hides itself; the pointer stays valid for the
    // check.
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !tip->isVisible(); }, testsupport::Patience(5000)));
}
