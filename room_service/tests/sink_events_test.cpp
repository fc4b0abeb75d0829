// The classroom sink's members and rights, received chat and class events,
// and its senders.

#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "helpers/SinkFixture.h"
#include "records/QZBook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr quint64 kUid = 1001;
constexpr quint64 kTeacher = (quint64(1) << 56) | 2002;

// One registered sink per test. TearDown undoes SetUp backwards: the room ends and the sink is
// freed while the course and the fixture's recorders still exist.
class SinkEvents : public SinkFixture
{
protected:
    void SetUp() override
    {
        SinkFixture::SetUp();
        sink = Make<SinkManager>(course);
    }
    void TearDown() override
    {
        sink->UninitQZRoom();
        sink.reset();
        SinkFixture::TearDown();
    }
    quint64 Key() const { return course.GetCourseKey(); }
    // Enters the class and then throws away what the entry announced and sent, so that a test sees
    // its own effects. A failed ASSERT returns from this helper, not from the test that called it.
    void Enter(std::vector<ClassEnterMember> members)
    {
        ClassEnter_S2C reply = EnterReply(Key(), std::move(members));
        sink->OnEnterClass(&reply);
        ASSERT_TRUE(sink->Drain());
        bus.Take();
        classMgr.Take();
    }
    quint32 RightOf(quint64 uid)
    {
        QSharedPointer<IQZRemoteUser> m;
        // 0xDEAD is not a right that a test expects, so a missing member cannot be mistaken for
        // one with no rights.
        return sink->Users().FindUser(uid, m) ? m->GetRight() : 0xDEAD;
    }
    std::vector<ChangeUserRight_C2S> Rights() { return classMgr.Of<ChangeUserRight_C2S>(); }

    SinkCourse course{0, 500};
    std::unique_ptr<Testable<SinkManager>> sink;
};

// ---------------------------------------------------------------- members

TEST_F(SinkEvents, EntryRightBytesBecomeMemberBitsAndTheOrderIdJoinsUser2)
{
    struct Case
    {
        quint64 uid;
        quint8 right;
        quint32 bits;
    };
    // The low five bits come over as they are: 0x12 stays 0x12, and 0xE0 gives 0. The third
    // member's 0x08 is not from the entry, whose right is 0, but from role 16 in the top byte of
    // the id.
    const Case cases[] = {
        {3001, 0x12, 0x12},
        {3002, 0x1D, 0x1D},
        {(quint64(16) << 56) | 3003, 0x00, 0x08}, // role 16 members are hidden
        {3004, 0xE0, 0x00},                       // bits above 0x10 are not copied
    };
    std::vector<ClassEnterMember> entries;
    for (const Case& c : cases) {
        entries.push_back(Entry(c.uid, "m", c.right));
    }
    // The order number 42 is not in the JSON; it arrives beside it and has to turn up in user2 as
    // orderId.
    entries.push_back(Entry(3005, "u2", 0, 0, 42, R"({"user2":{"courseRole":2},"qz_version":"1.2.3.4"})"));
    // JSON that cannot be read costs the member the text, not the place in the list.
    entries.push_back(Entry(3006, "bad", 0, 0, 43, "not json"));
    Enter(entries);
    for (const Case& c : cases) {
        EXPECT_EQ(RightOf(c.uid), c.bits) << c.uid;
    }
    QSharedPointer<IQZRemoteUser> m;
    ASSERT_TRUE(sink->Users().FindUser(3005, m));
    const QJsonObject data = QJsonDocument::fromJson(m->GetUserJson(0).toUtf8()).object();
    EXPECT_EQ(data.value("user2").toObject().value("orderId").toInt(), 42);
    // courseRole 2 in user2 comes back as 1.
    EXPECT_EQ(m->GetCourseRole(), 1);
    EXPECT_EQ(m->GetClientVersion(), 0x0001000200030004ull);
    ASSERT_TRUE(sink->Users().FindUser(3006, m));
    EXPECT_TRUE(m->GetUserJson(0).isEmpty());

    QSharedPointer<IQZRemoteUser> none;
    EXPECT_FALSE(sink->Users().GetUser(99, none));
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(log.Since().contains("SinkManager::GetUser|GetUser(99) fail"));
}

TEST_F(SinkEvents, EnterAndLeaveNoticesTrackTheTeacher)
{
    Enter({Entry(kUid, "me")});
    ClassEnterNotify in;
    in.classId = Key();
    in.uid = kTeacher;
    in.name = L"t";
    in.attr3 = 0x101; // the low byte is the entry role code
    in.orderNo = 3;
    // Copied once the notice is filled in, so that the class id is the sole difference.
    ClassEnterNotify otherClass = in;
    otherClass.classId = Key() + 1;
    ClassLeaveNotify out;
    out.classId = Key();
    out.uid = kTeacher;
    const QString t = QString::number(kTeacher);

    sink->OnEnterClassNotify(&otherClass);
    sink->OnEnterClassNotify(&in);
    sink->OnEnterClassNotify(&in); // teacher already known
    sink->OnLeaveClassNotify(&out);
    sink->OnLeaveClassNotify(&out); // not listed any more: nothing
    // The teacher is announced anew after the leave, so leaving must also forget who the teacher
    // was. Neither the other class's notice nor the second leave adds a line.
    sink->OnEnterClassNotify(&in);
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(bus.Take(), (QStringList{"TeacherEnter(" + t + ")", "UserEnter(" + t + ")",
                                       "TeacherLeave(" + t + ")", "TeacherEnter(" + t + ")"}));
}

TEST_F(SinkEvents, RightsNoticesChangeOnlyTheFiveLowBits)
{
    Enter({Entry(kUid, "me"), Entry(3001, "s", 0x04)});
    ClassCommSet closed;
    closed.classId = static_cast<int64_t>(Key());
    // Of the switch word 0x13 just bit 0x10 matters to the signal; it shows up as 10000000 in the
    // rights reported.
    closed.set_ = 0x13;
    sink->OnCommSetNotify(&closed);
    ChangeUserRightNotify notice;
    notice.classId = static_cast<int64_t>(Key());
    notice.uid_ = 3001;
    // 0xFF is cut to 0x1f and the class switch adds 10000000, so the right goes from 10000004 to
    // 1000001f.
    notice.right_ = 0xFF;
    sink->OnChangeUserRightNotify(&notice);
    ChangeUserRight_S2C reply;
    reply.classId = static_cast<int64_t>(Key());
    reply.uid_ = 3001;
    reply.right_ = 0;
    sink->OnChangeUserRight(&reply);
    reply.uid_ = 9999; // not a member
    sink->OnChangeUserRight(&reply);
    reply.classId = static_cast<int64_t>(Key() + 1); // another class
    reply.uid_ = 3001;
    sink->OnChangeUserRight(&reply);
    ClassCommSet_S2C same;
    same.classId = static_cast<int64_t>(Key());
    same.set_ = 0x10;
    sink->OnSetCommSet(&same); // bit 0x10 unchanged: no signal
    same.set_ = 0;
    sink->OnGetCommSet(&same);
    ASSERT_TRUE(sink->Drain());
    // RoomRight names the new value first and the old one second, RightChanged the old one first.
    // The last line comes from clearing the switch, after which the member's right is plain 0.
    EXPECT_EQ(bus.Take(), (QStringList{"RoomRight(10000000,0)", "RightChanged(3001,10000004,1000001f)",
                                       "RightChanged(3001,1000001f,10000000)", "RoomRight(0,10000000)"}));
    EXPECT_EQ(RightOf(3001), 0u);
    EXPECT_EQ(RightOf(kUid), 0u);
}

TEST_F(SinkEvents, PayStatusTellsTheLocalUsersRightByte)
{
    struct Case
    {
        bool listed;
        quint8 entryRight;
        int courseRole;
        int customer;
        quint8 sent;
    };
    // The customer flag gives 0x02 and course role 176 gives 0x08, together 0x0A. Of the entry
    // right 0x15, bits 0x01 and 0x10 are sent back and 0x04 is left out, which makes 0x11. When
    // the local user is not in the list, the byte starts from 0.
    const Case cases[] = {
        {false, 0x00, -1, 1, 0x02},
        {false, 0x00, -1, 0, 0x00},
        {true, 0x15, -1, 0, 0x11},
        {true, 0x00, 176, 1, 0x0A},
    };
    for (const Case& c : cases) {
        course.ints[10003] = c.courseRole;
        user.customer = c.customer;
        std::vector<ClassEnterMember> entries{Entry(3001, "s")};
        if (c.listed) {
            entries.push_back(Entry(kUid, "me", c.entryRight));
        }
        ClassEnter_S2C reply = EnterReply(Key(), entries);
        sink->OnEnterClass(&reply);
        ASSERT_TRUE(sink->Drain());
        const auto rights = Rights();
        ASSERT_EQ(rights.size(), 1u);
        EXPECT_EQ(rights[0].uid_, static_cast<int64_t>(kUid));
        EXPECT_EQ(rights[0].classId, static_cast<int64_t>(Key()));
        EXPECT_EQ(rights[0].right_, c.sent) << int(c.entryRight) << " " << c.courseRole;
        classMgr.Take();
        bus.Take();
    }
}

TEST_F(SinkEvents, KickUserLogOutAsksTheConnectionManager)
{
    sink->Users().KickUserLogOut(4242);
    ASSERT_TRUE(sink->Drain());
    ASSERT_EQ(connectMgr.logouts.size(), 1u);
    EXPECT_EQ(connectMgr.logouts[0].userId, 4242);
}

// ---------------------------------------------------------------- received events

TEST_F(SinkEvents, ChatMessagesAreDispatchedByKindAndChecked)
{
    Enter({Entry(kUid, "me"), Entry(kTeacher, "teacher", 0, 1)});
    // The expected picture paths begin with the common path. A picture is filed under its sender's
    // id and named by its MD5 text plus the extension of the file name: "a/b.c/smile.gif" with abc
    // gives abc.gif, and "noext" gives plain abc. An MD5 text with path separators is refused,
    // since it becomes part of that path.
    QString common;
    IniManager::GetCommonConfigPath(common);
    // Both ids share the low part 7 and neither is a member. Top byte 65 alone is enough for a
    // name and for role 65; top byte 1 leaves the name empty and the role 0.
    const quint64 staff = (quint64(65) << 56) | 7;
    const quint64 stranger = (quint64(1) << 56) | 7;
    const QString key = QString::number(Key());
    struct Case
    {
        ClassChatMsg msg;
        QString signal; // empty: nothing
    };
    // A message with a font is plain text, even if it reads like a command; without one it has to
    // be a command, so "not json" brings nothing. The command name is matched regardless of case.
    // A page change needs both numbers, and a scroll needs currentPage and a course_id that is the
    // class key as a string.
    const Case cases[] = {
        {Chat(Key(), kTeacher, R"({"cmd":"pdf_page_change","content":{"current":1,"total":2}})", "x"),
         "Text(" + QString::number(kTeacher) +
             ",teacher,1,1700000000,"
             R"({"cmd":"pdf_page_change","content":{"current":1,"total":2}},x,0)"
             ")"},
        {Chat(Key(), staff, "hi", "f"), "Text(" + QString::number(staff) + ",课中支持,65,1700000000,hi,f,0)"},
        {Chat(Key(), stranger, "hi", "f"), "Text(" + QString::number(stranger) + ",,0,1700000000,hi,f,0)"},
        {Chat(Key(), kUid, R"({"cmd":"PDF_PAGE_CHANGE","content":{"current":3,"total":10}})"), "Page(3,10)"},
        {Chat(Key(), kUid, R"({"cmd":"pdf_page_change","content":{"current":3}})"), ""},
        {Chat(Key(), kUid,
              R"({"cmd":"pdf_pos_change","course_id":")" + key +
                  R"(","content":{"pos":5,"total":9,"currentPage":2}})"),
         "Scroll(0,5,0,9,2)"},
        {Chat(Key(), kUid,
              R"({"cmd":"pdf_pos_change","course_id":1,"content":{"pos":5,"total":9,"currentPage":2}})"),
         ""},
        {Chat(Key(), kUid,
              R"({"cmd":"pdf_pos_change","course_id":")" + key + R"(","content":{"pos":5,"total":9}})"),
         ""},
        {Chat(
             Key(), 77,
             R"({"cmd":"send_chat_img_cmd","result":true,"content":{"emoteId":9,"emoteMD5":"abc","emoteTxt":"a/b.c/smile.gif"}})"),
         QStringLiteral("Bin(%1/users/77/Image/abc.gif,.gif,abc,9,1)").arg(common)},
        {Chat(Key(), 77,
              R"({"cmd":"$Tavlo_Chat_IMG_$_1v1msg$:","content":{"emoteMD5":"abc","emoteTxt":"noext"}})"),
         QStringLiteral("Bin(%1/users/77/Image/abc,,abc,0,0)").arg(common)},
        {Chat(Key(), 77,
              R"({"cmd":"send_chat_img_cmd","content":{"emoteMD5":"../../x","emoteTxt":"a.png"}})"),
         ""},
        {Chat(Key(), 77, R"({"cmd":"send_chat_img_cmd","content":{"emoteMD5":"a\\b","emoteTxt":"a.png"}})"),
         ""},
        {Chat(Key(), 77, R"({"cmd":"send_chat_img_cmd"})"), ""},
        {Chat(Key(), kUid, R"({"cmd":"other"})"), ""},
        {Chat(Key(), kUid, "not json"), ""},
        {Chat(Key() + 1, kUid, "hi", "f"), ""}, // another class
    };
    for (const Case& c : cases) {
        sink->OnRecvChatMsg(&c.msg);
        // Drained per message, so that each signal is matched to its own case; an empty list means
        // no signal.
        ASSERT_TRUE(sink->Drain());
        EXPECT_EQ(bus.Take(), c.signal.isEmpty() ? QStringList() : QStringList{c.signal})
            << QString::fromStdWString(c.msg.dataText).toStdString();
    }
    ClassChatMsg replayed = Chat(Key(), kUid, "old", "f");
    // This context value marks a message as replayed, which is seen in the last field turning from
    // 0 to 1.
    replayed.context = 0xFFFFFFFFu;
    sink->OnRecvChatMsg(&replayed);
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(bus.Take(), QStringList{"Text(1001,me,0,1700000000,old,f,1)"});
}

TEST_F(SinkEvents, KickOffUserDataAndQualityIntervalReachTheirTargets)
{
    ClassKickOffNotify_S2C kick;
    kick.classId = static_cast<int64_t>(Key());
    kick.m_uReason = 1;
    kick.message = L"bye";
    sink->OnKickOffNotify(&kick);
    kick.classId += 1;
    sink->OnKickOffNotify(&kick);
    ClassUserDefineData_S2C data;
    data.classId = static_cast<int64_t>(Key());
    data.uid = 88;
    data.key = 200;
    data.value = L"{\"v\":1}";
    sink->OnUserDefineDataNotify(&data);
    data.classId += 1;
    sink->OnUserDefineDataNotify(&data);
    GetClassAVQuaReportInterval_S2C interval;
    // The record is given no class here, and it goes to the media side rather than to the bus.
    interval.intervalSec = 15;
    sink->OnGetAVQualityReportInterval(&interval);
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(bus.Take(), (QStringList{"Kicked(2,1,bye)", "Sync(88,200,{\"v\":1})"}));
    EXPECT_EQ(calls.Take(), QStringList{"OnGetAVQualityReportInterval(15)"});
    // A kick with reason 1 leaves no kick-out time; reason 0 does, further down. The manager is
    // shared by the program and keyed by class, so the zero holds as long as no earlier test
    // recorded a kick for this key.
    EXPECT_EQ(ConfigManager::GetInstance()->GetKickoutUTCTime(Key()), 0u);

    kick.classId = static_cast<int64_t>(Key());
    kick.m_uReason = 0;
    sink->OnKickOffNotify(&kick);
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(bus.Take(), QStringList{"Kicked(2,0,bye)"});
    EXPECT_NE(ConfigManager::GetInstance()->GetKickoutUTCTime(Key()), 0u);
    EXPECT_NE(ConfigManager::GetInstance()->GetKickoutTickCount(Key()), 0u);
}

// ---------------------------------------------------------------- senders

TEST_F(SinkEvents, WhiteboardPageAndScrollTravelAsChatJson)
{
    sink->Board().ChangeWBPage(3, 10);
    // 5 is the position and 90 the total; the type and the 1 between them do not appear in the
    // message. The page 0xFFFFFFFF is written as -1.
    sink->Board().ChangeWBScrollPos(static_cast<EWBScrollType>(1), 5, 1, 90, 0xFFFFFFFF);
    ASSERT_TRUE(sink->Drain());
    const auto sent = classMgr.Of<ClassChatMsg>();
    ASSERT_EQ(sent.size(), 2u);
    // Compared as text, so spacing and key order count here; the scroll line below is compared as
    // an object, where they do not.
    EXPECT_EQ(QString::fromStdWString(sent[0].dataText),
              R"({"cmd":"pdf_page_change","content":{"current":3,"total":10}})");
    // The empty chatText matters: a receiving sink takes a line for a command just when it comes
    // without a font.
    EXPECT_TRUE(sent[0].chatText.empty());
    EXPECT_EQ(sent[0].senderId, static_cast<int64_t>(kUid));
    EXPECT_EQ(sent[0].classId, static_cast<int64_t>(Key()));
    const QJsonObject scroll =
        QJsonDocument::fromJson(QString::fromStdWString(sent[1].dataText).toUtf8()).object();
    EXPECT_EQ(scroll.value("cmd").toString(), "pdf_pos_change");
    EXPECT_EQ(scroll.value("course_id").toString(), QString::number(Key()));
    EXPECT_EQ(scroll.value("content").toObject(),
              (QJsonObject{{"pos", 5}, {"total", 90}, {"currentPage", -1}}));
}

// The board job on its own, lent a thread it can be told it is off and a
// chat send that records: a call off the sink's thread is queued once and
// sends only when it runs there; the scroll line names the class's key
// only when a course was lent.
class BoardThread final : public SinkThreadParts
{
public:
    void Run(const char* taskName, std::function<void()> fn) override
    {
        // Keeps the task without running it, even when already on the thread; the names tell how
        // often something was queued.
        names.push_back(taskName);
        queued.push_back(std::move(fn));
    }
    void Announce(std::function<void()> emission) const override { emission(); }
    bool OnSinkThread() const override { return onThread; }
    void RunQueued()
    {
        onThread = true;
        // Moved out first, so that a task which queues another adds to the emptied list and does
        // not disturb the one being walked.
        auto tasks = std::move(queued);
        queued.clear();
        for (auto& task : tasks) {
            task();
        }
    }

    bool onThread = false;
    std::vector<std::string> names;
    std::vector<std::function<void()>> queued;
};

TEST(SinkBoardJob, LinesGoThroughTheLentSendOnTheSinkThreadOnly)
{
    SinkCourse lentCourse{0, 500};
    QZUser lentUser;
    const BorrowedRecord<IQZUser> user(&lentUser, borrowed::GoneUser());
    const BorrowedRecord<IQZCourse> course(&lentCourse, borrowed::GoneCourse());
    // No course is lent here, so a read falls back to the record that GoneCourse supplies.
    const BorrowedRecord<IQZCourse> noCourse(nullptr, borrowed::GoneCourse());
    struct Case
    {
        const char* name;
        const BorrowedRecord<IQZCourse>& course;
        QString scrollKey;
    };
    // Both cases pass the same class key to SinkClassFacts, yet without a lent course the line
    // says 0: the scroll line takes its key from the borrowed course, not from the key beside it.
    const Case cases[] = {
        {"course lent", course, QString::number(lentCourse.GetCourseKey())},
        {"no course", noCourse, QStringLiteral("0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardThread thread;
        std::vector<std::pair<QString, QString>> sent;
        SinkBoard board(thread, SinkClassFacts{lentCourse.GetCourseKey(), user, c.course},
                        [&sent](QString text, QString font) { sent.emplace_back(text, font); });
        board.ChangeWBPage(3, 10);
        board.ChangeWBScrollPos(static_cast<EWBScrollType>(1), 5, 1, 90, 2);
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(thread.names, (std::vector<std::string>{"ChangeWBPage", "ChangeWBScrollPos"}));
        thread.RunQueued();
        ASSERT_EQ(sent.size(), 2u);
        // Empty means that the board, once run on the thread, sent directly and did not queue
        // itself again.
        EXPECT_TRUE(thread.queued.empty());
        EXPECT_EQ(sent[0].first, R"({"cmd":"pdf_page_change","content":{"current":3,"total":10}})");
        EXPECT_TRUE(sent[0].second.isEmpty());
        const QJsonObject scroll = QJsonDocument::fromJson(sent[1].first.toUtf8()).object();
        EXPECT_EQ(scroll.value("cmd").toString(), "pdf_pos_change");
        EXPECT_EQ(scroll.value("course_id").toString(), c.scrollKey);
        EXPECT_EQ(scroll.value("content").toObject(),
                  (QJsonObject{{"pos", 5}, {"total", 90}, {"currentPage", 2}}));
    }
}

TEST_F(SinkEvents, RightSendersKeepTheOtherBitsOfTheMember)
{
    // A sender starts from the last right known of the member and changes one bit: text is 0x01,
    // hiding 0x08, pictures 0x10. For text and pictures a set bit means forbidden, so 0x1C with
    // text switched off becomes 0x1D.
    Enter({Entry(kUid, "me"), Entry(3001, "a", 0x1C), Entry(3002, "b", 0x1F)});
    ClassCommSet word;
    word.classId = static_cast<int64_t>(Key());
    word.set_ = 0x03;
    // With id 0 EnableSendText acts on the whole class through bit 0x10 and keeps the rest: 0x03
    // becomes 0x13, and further down 0x13 becomes 0x03. HideUser and EnableSendImage send nothing
    // for id 0.
    sink->OnCommSetNotify(&word);
    sink->EnableSendText(0, false);
    word.set_ = 0x13;
    sink->OnCommSetNotify(&word);
    sink->EnableSendText(0, true);
    sink->EnableSendText(3001, false);
    sink->EnableSendText(3002, true);
    // 9999 is not a member, so its rights start from 0 and the changed bit goes out alone.
    sink->HideUser(9999, true);
    sink->EnableSendImage(9999, false);
    sink->HideUser(0, true);
    sink->EnableSendImage(0, false);
    // Sending does not change the member list: 3002 still counts as 0x1F after the 0x1E above, so
    // this sends 0x17 and not 0x16. In the same way 3001 goes from 0x1C to 0x0C in the next call.
    sink->HideUser(3002, false);
    sink->EnableSendImage(3001, true);
    ASSERT_TRUE(sink->Drain());
    const auto sets = classMgr.Of<ClassCommSet>();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].set_, 0x13);
    EXPECT_EQ(sets[1].set_, 0x03);
    std::vector<std::pair<int64_t, int>> rights;
    for (const auto& r : Rights()) {
        rights.emplace_back(r.uid_, r.right_);
    }
    EXPECT_EQ(rights,
              (std::vector<std::pair<int64_t, int>>{
                  {3001, 0x1D}, {3002, 0x1E}, {9999, 0x08}, {9999, 0x10}, {3002, 0x17}, {3001, 0x0C}}));
}

TEST_F(SinkEvents, TextRightFollowsRoleMemberBitAndClassSwitch)
{
    Enter({Entry(kUid, "me", 0x01)});
    struct Case
    {
        int courseRole;
        int admin;
        qint32 word;
        quint32 code;
    };
    // The class switch 0x10 is looked at before the member bit, which is set throughout: with both
    // set the code is 802A0001, with the switch open it is 802A0002. Role 1, and role 240 with
    // admin, may send despite both; 125 without admin may not.
    const Case cases[] = {
        {0, 0, 0x10, 0x802A0001u}, {0, 0, 0x00, 0x802A0002u},   {1, 0, 0x10, 0},
        {240, 1, 0x10, 0},         {125, 0, 0x00, 0x802A0002u},
    };
    for (const Case& c : cases) {
        course.ints[10003] = c.courseRole;
        user.admin = c.admin;
        ClassCommSet word;
        word.classId = static_cast<int64_t>(Key());
        word.set_ = c.word;
        sink->OnCommSetNotify(&word);
        ASSERT_TRUE(sink->Drain());
        EXPECT_EQ(sink->CheckSentTextRight(), c.code) << c.courseRole;
        EXPECT_EQ(sink->IsForbidAllUser(), c.word != 0);
        EXPECT_EQ(sink->IsRoomForbidAllUser(), c.word != 0);
    }
    // A forbidden message is dropped; a permitted one goes out with its option.
    course.ints[10003] = 0;
    // With role 0 and the switch open since the last case, the member bit is what stops "no".
    user.admin = 0;
    classMgr.Take();
    sink->SendTextMessage("no", "f");
    // The role is changed once the queue is empty; a message still waiting could otherwise be
    // judged by the new role.
    ASSERT_TRUE(sink->Drain());
    course.ints[10003] = 1;
    sink->SendTextMessage("yes", "f");
    ASSERT_TRUE(sink->Drain());
    const auto chats = classMgr.Of<ClassChatMsg>();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].dataText, L"yes");
    EXPECT_EQ(chats[0].chatText, L"f");
}

TEST_F(SinkEvents, QualityReportsNeedTwoMembersAndScaleTheLoss)
{
    // The member list is still empty here, so both reports must be dropped.
    sink->SVCReportAVQualityData(10, 20, 0.5);
    sink->SVCReportDotData(10, 20, 0.5, 3, 4);
    ASSERT_TRUE(sink->Drain());
    EXPECT_TRUE(classMgr.Of<ClassAVQualityData>().empty());
    EXPECT_TRUE(connectMgr.dots.empty());

    Enter({Entry(kUid, "me"), Entry(3001, "s")});
    // The loss is held between 0 and 1 and sent in thousandths: 1.5 gives 1000, -0.2 gives 0 and
    // 0.1234 gives 123.
    sink->SVCReportAVQualityData(10, 20, 1.5);
    sink->SVCReportAVQualityData(10, 20, -0.2);
    sink->SVCReportAVQualityData(10, 20, 0.1234);
    // The dot record carries the second number first: 21, then 11. 0.25 becomes 250, and 3.9 is
    // cut to 3, not rounded.
    sink->SVCReportDotData(11, 21, 0.25, 3.9, 4.2);
    ASSERT_TRUE(sink->Drain());
    const auto reports = classMgr.Of<ClassAVQualityData>();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].lossPerMille, 1000);
    EXPECT_EQ(reports[1].lossPerMille, 0);
    EXPECT_EQ(reports[2].lossPerMille, 123);
    EXPECT_EQ(reports[2].rtt, 10);
    EXPECT_EQ(reports[2].p2pRtt, 20);
    EXPECT_EQ(reports[2].avEngineType, SDK_AGORA);
    EXPECT_EQ(reports[2].classId, static_cast<int64_t>(Key()));
    ASSERT_EQ(connectMgr.dots.size(), 1u);
    const UserDotData2_C2S& dot = connectMgr.dots[0];
    EXPECT_EQ(dot.kind, 0xC0);
    EXPECT_EQ(dot.id, static_cast<int64_t>(Key()));
    EXPECT_EQ(dot.value1, 21);
    EXPECT_EQ(dot.value2, 11);
    EXPECT_EQ(dot.value3, 250);
    EXPECT_EQ(dot.value4, 3);
    EXPECT_EQ(dot.value5, 4);
}

TEST(SinkDots, OtherCourseStylesSendNoDotData)
{
    RecordingConnectMgr connect;
    RecordingClassMgr classes;
    // Without the fixture the links are set by hand, before the sink is made. The lambdas refer to
    // locals, which is why they are taken out again at the end of the test.
    SinkLinks::Override([&] { return &classes; }, [&]() -> IConnectMgr* { return &connect; });
    CallLog calls;
    RecordingMedia media(calls, 3, false);
    SinkUser user;
    SinkRoom room;
    SinkCourse course(3, 1);
    Testable<SinkManager> sink(&user, &course, &room);
    sink.InitQZRoom(&media);
    // Two members, the number with which a style 0 course does send, so what stops the report is
    // style 3.
    ClassEnter_S2C reply = EnterReply(course.GetCourseKey(), {Entry(1001, "me"), Entry(3001, "s")});
    sink.OnEnterClass(&reply);
    sink.SVCReportDotData(1, 2, 0.1, 0, 0);
    ASSERT_TRUE(sink.Drain());
    EXPECT_TRUE(connect.dots.empty());
    sink.UninitQZRoom();
    SinkLinks::Override({}, {});
}

} // namespace

// The owner writes the user it lent (a sign-in's parse, a sign-out's reset)
// while a room's worker still reads it: each read under the lent lock sees
// the user whole, before or after a write, never halfway.
TEST(LentUser, AWorkerNeverReadsAUserHalfWritten)
{
    QZUser lentUser;
    const BorrowedRecord<IQZUser> user(&lentUser, borrowed::GoneUser());
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread worker([&] {
        while (!stop.load()) {
            // Both names are read under one lock; locking for each of them would let a write fall
            // in between and count as torn.
            const auto record = user.Lock();
            if (record->GetLoginName() != record->GetNickName()) {
                ++torn;
            }
            ++reads;
        }
    });
    // The writes begin once the worker reads (its thread may be run late).
    const bool reading = testsupport::WaitFor([&] { return reads.load() > 0; }, 5000);
    for (int i = 0; i < 2000; ++i) {
        // The two names are the same in each write and have to be so after a reset, so a
        // difference can come just from a half-finished write.
        const QString name = QStringLiteral("teacher %1").arg(i);
        lentUser.ParseUserInfo(QJsonObject{{"loginName", name},
                                           {"nickName", name},
                                           {"userImg", ""},
                                           {"type", "tea"},
                                           {"chatToken", "t"},
                                           {"relId", 10 + i},
                                           {"roleStyle", 1}});
        lentUser.Reset();
    }
    stop = true;
    worker.join();
    EXPECT_TRUE(reading) << "the worker never read";
    EXPECT_EQ(torn.load(), 0);
}

namespace {

// A course with two hosts and a PDF book to choose from, as a parse leaves
// them.
class LentCourseRecord final : public QZCourse
{
public:
    LentCourseRecord()
    {
        // Starts as true, so that switching it off is a visible change.
        m_useExtraData = true;
        m_courseNameCn = QStringLiteral("lent class");
        m_courseNameEn = QStringLiteral("lent class");
        // Two hosts, so that the selection of the second can be told from the first.
        ReplaceHostsFromCourseData(QJsonArray{QJsonObject{{"host", "a.test"}, {"name", "a"}},
                                              QJsonObject{{"host", "b.test"}, {"name", "b"}}});
        auto book = QSharedPointer<CQZPDFBook>::create();
        // 41 is the book that gets selected; 42 is left free for the AddBook writer.
        book->m_bookId = 41;
        book->m_name = QStringLiteral("Book");
        BookManager().AddBook(QZ_BOOK_PDF, book, QSharedPointer<IQZBook>());
    }
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
};

CourseExtraData ExtraData(int n)
{
    CourseExtraData data;
    data.id = quint64(n);
    // The address ends in the same number as the page count, so a reader can tell whether the two
    // belong to one hand-over.
    data.text[CourseExtraData::TEXT_CONTROLLER_URL] = QStringLiteral("https://page.test/%1").arg(n);
    data.text[CourseExtraData::TEXT_PAGE_COUNT] = QString::number(n);
    return data;
}

} // namespace

// Every writer of a course the room may have borrowed waits for a worker's
// read in progress: while a worker holds the lent course, no write lands.
// A writer added to the course's interface belongs in this table.
TEST(LentCourse, EveryWriterWaitsForAWorkersRead)
{
    // write runs on the owner's thread; written shows afterwards that the write did land. For a
    // call with no result to look at, written returns true and just the waiting is tested. The
    // check of a new writer should fail on a fresh course, or it proves nothing.
    struct Writer
    {
        const char* name;
        std::function<void(IQZCourse&)> write;
        std::function<bool(const IQZCourse&)> written;
    };
    const CourseExtraData data = ExtraData(7);
    const std::vector<Writer> writers = {
        {"SetRuntimeFlag", [](IQZCourse& c) { c.SetRuntimeFlag(true); },
         [](const IQZCourse& c) { return c.GetRuntimeFlag(); }},
        {"SetRuntimeFlag2", [](IQZCourse& c) { c.SetRuntimeFlag2(true); },
         [](const IQZCourse& c) { return c.GetRuntimeFlag2(); }},
        {"SetCameraOpen", [](IQZCourse& c) { c.SetCameraOpen(false); },
         [](const IQZCourse& c) { return !c.IsCameraOpen(); }},
        {"SetCourseId", [](IQZCourse& c) { c.SetCourseId(77); },
         [](const IQZCourse& c) { return c.GetCourseId() == 77; }},
        {"SetUsingCourseExtraData", [](IQZCourse& c) { c.SetUsingCourseExtraData(false); },
         [](const IQZCourse& c) { return !c.IsUsingCourseExtraData(); }},
        {"SetCourseExtraData", [&data](IQZCourse& c) { c.SetCourseExtraData(&data); },
         [](const IQZCourse& c) { return c.GetStringValue(COURSE_KEY_H5_PAGE_COUNT) == QLatin1String("7"); }},
        {"UpdateCourseExtraData", [](IQZCourse& c) { c.UpdateCourseExtraData(); },
         [](const IQZCourse& c) {
             return c.GetCourseExtraData()->text[CourseExtraData::TEXT_NAME] == QLatin1String("lent class");
         }},
        {"SelectHost", [](IQZCourse& c) { c.SelectHost(1, 1); },
         [](const IQZCourse& c) {
             IQZCourseHost* host = nullptr;
             return c.GetSelectedHost(1, &host) && host->GetHost() == QLatin1String("b.test");
         }},
        {"SelectBook", [](IQZCourse& c) { c.SelectBook(QZ_BOOK_PDF, 41); },
         [](const IQZCourse& c) {
             return c.GetCurrentBook(QZ_BOOK_PDF) != nullptr &&
                    c.GetCurrentBook(QZ_BOOK_PDF)->GetBookId() == 41;
         }},
        {"AddBook",
         [](IQZCourse& c) {
             auto book = QSharedPointer<CQZPDFBook>::create();
             book->m_bookId = 42;
             c.AddBook(QZ_BOOK_PDF, book, QSharedPointer<IQZBook>());
         },
         [](const IQZCourse& c) {
             IQZBook* found = nullptr;
             return c.FindBook(QZ_BOOK_PDF, 42, &found);
         }},
        {"CreateBookCreator",
         [](IQZCourse& c) {
             QSharedPointer<IQZBookCreator> creator;
             c.CreateBookCreator(QZ_BOOK_PDF, creator);
         },
         [](const IQZCourse&) { return true; }},
        {"ReservedSlot8", [](IQZCourse& c) { c.ReservedSlot8(QZ_BOOK_PDF, 41, nullptr); },
         [](const IQZCourse&) { return true; }},
        {"ReservedSlot9", [](IQZCourse& c) { c.ReservedSlot9(); }, [](const IQZCourse&) { return true; }},
        {"ReservedSlot10", [](IQZCourse& c) { c.ReservedSlot10(); }, [](const IQZCourse&) { return true; }},
        {"ReservedSlot11", [](IQZCourse& c) { c.ReservedSlot11(); }, [](const IQZCourse&) { return true; }},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        // A fresh course, so that no writer finds the state left by the one before.
        LentCourseRecord lentCourse;
        const BorrowedRecord<IQZCourse> course(&lentCourse, borrowed::GoneCourse());
        std::atomic<bool> done{false};
        // Declared outside the block, because the join has to come after the read lock is
        // released: inside it, the join would wait for the writer and the writer for the lock.
        std::thread owner;
        {
            const auto read = course.Lock();
            owner = std::thread([&] {
                // Called on the course itself, not through the borrowed record, so the waiting has
                // to come from the course's own method.
                writer.write(lentCourse);
                done = true;
            });
            // An ASSERT here would leave the test with the thread unjoined and end the program.
            EXPECT_TRUE(testsupport::StaysFalse([&] { return done.load(); }, testsupport::Quiet(50)))
                << "written while a worker read the lent course";
        }
        owner.join();
        EXPECT_TRUE(writer.written(lentCourse));
    }
}

// The owner hands the lent course new courseware (a book change in class)
// while a room's worker reads it: the worker sees the controller address
// and the page count of one hand-over, never one of each.
TEST(LentCourse, AWorkerNeverReadsCoursewareHalfHandedOver)
{
    LentCourseRecord lentCourse;
    const CourseExtraData first = ExtraData(0);
    // Filled before the worker starts, so that already its first read finds a matching pair.
    lentCourse.SetCourseExtraData(&first);
    const BorrowedRecord<IQZCourse> course(&lentCourse, borrowed::GoneCourse());
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread worker([&] {
        while (!stop.load()) {
            // Held to the end of the round, so that both strings come from the same state of the
            // course.
            const auto record = course.Lock();
            const QString address = record->GetStringValue(COURSE_KEY_H5_CONTROLLER);
            const QString pages = record->GetStringValue(COURSE_KEY_H5_PAGE_COUNT);
            if (address != QStringLiteral("https://page.test/") + pages) {
                ++torn;
            }
            ++reads;
        }
    });
    // The hand-overs begin once the worker reads: 20000 of them are done
    // before a worker thread is first run on a busy machine.
    const bool reading = testsupport::WaitFor([&] { return reads.load() > 0; }, 5000);
    for (int i = 1; i <= 20000; ++i) {
        const CourseExtraData data = ExtraData(i);
        lentCourse.SetCourseExtraData(&data);
    }
    stop = true;
    worker.join();
    EXPECT_TRUE(reading) << "the worker never read";
    EXPECT_EQ(torn.load(), 0);
}
