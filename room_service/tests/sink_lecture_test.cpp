// The lecture sink: sub-class entry and leave, the two switch words, the
// local right and the text-forbid queries, and what EnableSendText sends.

#include "RoomFaces.h"
#include "ServiceQZRoom.h"
#include "helpers/GroupBus.h"
#include "helpers/RecordingClassMgrLC.h"
#include "helpers/SinkFixture.h"
#include "sinks/SinkManager1VMLC.h"
#include "testsupport/Semaphore.h"

namespace {

constexpr quint64 kSelf = 1001;
constexpr quint64 kTeacher = (quint64(1) << 56) | 2002;
constexpr quint64 kAssistant = (quint64(4) << 56) | 2003;
constexpr quint64 kPeer = 3003;
const quint64 kSubKey = (quint64(26) << 56) | 31;

class Lecture : public SinkFixture
{
protected:
    void SetUp() override
    {
        SinkFixture::SetUp();
        SinkLinks::OverrideLC([this]() -> IClassMgrLC* { return withLC ? &classMgrLC : nullptr; });
        user.uid = kSelf;
        course.int64s[30002] = kTeacher;
        course.int64s[26] = kAssistant;
    }
    void TearDown() override
    {
        SinkLinks::OverrideLC({});
        SinkFixture::TearDown();
    }
    // A lecture sink of the given sub-class kind and course role.
    std::unique_ptr<Testable<SinkManager1VMLC>> MakeLecture(int kind, int role)
    {
        course.ints[10003] = role;
        course.SetSubClass(kind, kSubKey);
        auto sink = Make<SinkManager1VMLC>(course);
        log.Mark();
        return sink;
    }
    quint64 Key() const { return course.GetCourseKey(); }
    void EnterMain(Testable<SinkManager1VMLC>& sink)
    {
        ClassEnter_S2C reply = EnterReply(Key(), {Entry(kSelf, "me"), Entry(kPeer, "peer", 0x04)});
        sink.OnEnterClass(&reply);
        ASSERT_TRUE(sink.Drain());
        bus.Take();
        classMgr.Take();
    }
    SubClassEnter_S2C SubReply(std::vector<quint64> keys, int32_t result = 0, qint64 classKey = 0)
    {
        SubClassEnter_S2C r;
        r.result = result;
        r.firstValue = 77;
        r.classKey = static_cast<int64_t>(classKey != 0 ? classKey : Key());
        r.secondValue = 88;
        for (quint64 k : keys) {
            SubClassEnter_S2C::SubClsData g;
            g.subClassKey = static_cast<int64_t>(k);
            r.groups.push_back(g);
        }
        r.groupCount = static_cast<int32_t>(r.groups.size());
        return r;
    }
    template <class R> R Switch(int8_t scope, qint32 set, qint64 subKey = 0, qint64 classKey = 0)
    {
        R r;
        r.scope = scope;
        r.classKey = static_cast<int64_t>(classKey != 0 ? classKey : Key());
        r.subClassKey = subKey;
        r.settingsWord = set;
        return r;
    }

    SinkCourse course{26, 900};
    RecordingClassMgrLC classMgrLC;
    GroupBus group;
    bool withLC = true;
};

TEST_F(Lecture, SubClassModeFollowsTheKindAndTheRole)
{
    struct Case
    {
        int kind;
        int role;
        bool inSubClass;
        qint64 enteredKey; // -1: no sub-class entry
    };
    const Case cases[] = {
        {1, 0, true, qint64(kSubKey)},
        {1, 5, true, qint64(kSubKey)},
        {1, 7, false, -1},
        {1, 126, false, -1},
        {0, 0, false, 0},
        {0, 1, false, 0},
        {2, 0, false, 0},
        {3, 0, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("kind %1 role %2").arg(c.kind).arg(c.role).toStdString());
        auto sink = MakeLecture(c.kind, c.role);
        EXPECT_EQ(sink->IsInSubClass(), c.inSubClass);
        EXPECT_EQ(sink->GetCurSubClassKey(), c.inSubClass ? kSubKey : 0);
        ASSERT_EQ(classMgrLC.Sinks().size(), 1u);
        EnterMain(*sink);
        const auto entries = classMgrLC.Of<SubClassEnter_C2S>();
        if (c.enteredKey < 0) {
            EXPECT_TRUE(classMgrLC.Names().isEmpty());
        } else {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].classKey, static_cast<int64_t>(Key()));
            EXPECT_EQ(entries[0].classKey2, static_cast<int64_t>(Key()));
            EXPECT_EQ(entries[0].subClassKeys, std::vector<int64_t>{c.enteredKey});
            EXPECT_EQ(entries[0].classId, 900);
            EXPECT_EQ(entries[0].nickName, L"me");
        }
        // A reply reaches the handler only in sub-class mode.
        const SubClassEnter_S2C reply = SubReply({kSubKey});
        sink->OnSubClassEnterClass(reply);
        ASSERT_TRUE(sink->Drain());
        EXPECT_EQ(group.Take(), c.inSubClass ? QStringList{"SubEnter(0)"} : QStringList());
        classMgrLC.Clear();

        // Leaving sends the sub-class leave whenever an entry was sent, each time.
        for (int round = 0; round < 2; ++round) {
            sink->LeaveQZRoom();
            ASSERT_TRUE(sink->Drain());
            const auto leaves = classMgrLC.Of<SubClassLeave_C2S>();
            if (c.enteredKey < 0) {
                EXPECT_TRUE(leaves.empty());
            } else {
                ASSERT_EQ(leaves.size(), 1u);
                EXPECT_EQ(leaves[0].subClassKeys, std::vector<int64_t>{c.enteredKey});
                EXPECT_EQ(leaves[0].classIdentifier, static_cast<int64_t>(Key()));
                EXPECT_EQ(group.Take(), QStringList{"SubLeave(0)"});
            }
            classMgrLC.Clear();
        }
        EXPECT_EQ(classMgr.Names().filter("LeaveClass").size(), 1); // the main class once
        sink->UninitQZRoom();
        EXPECT_TRUE(classMgrLC.Sinks().empty());
        classMgr.Take();
        group.Take();
    }
}

// A lecture closed while its sink's thread is busy: the release stops that
// thread with the leave still queued, and the leave still goes out whole,
// the sub class's and then the main class's, once each.
TEST_F(Lecture, TheLeaveAQueueStillHeldAtTheReleaseLeavesBothClasses)
{
    auto sink = MakeLecture(1, 0);
    EnterMain(*sink);
    ASSERT_EQ(classMgrLC.Of<SubClassEnter_C2S>().size(), 1u);
    classMgrLC.Clear();
    group.Take();
    testsupport::Semaphore gate;
    ASSERT_TRUE(sink->HoldThread(gate));
    sink->LeaveQZRoom();
    sink->LeaveOwnerThread();
    ASSERT_TRUE(sink->EndWhileHeld(gate).stopping);
    const auto subLeaves = classMgrLC.Of<SubClassLeave_C2S>();
    ASSERT_EQ(subLeaves.size(), 1u);
    EXPECT_EQ(subLeaves[0].subClassKeys, std::vector<int64_t>{qint64(kSubKey)});
    EXPECT_EQ(group.Take(), QStringList{"SubLeave(0)"});
    EXPECT_EQ(classMgr.Names(), QStringList{"LeaveClass"});
}

TEST_F(Lecture, SubClassRepliesCountOnlyForTheOwnSubClass)
{
    struct Case
    {
        SubClassEnter_S2C reply;
        QString raised;
        bool completed;
    };
    SubClassEnter_S2C miscounted = SubReply({kSubKey});
    miscounted.groupCount = 2;
    const Case cases[] = {
        {SubReply({kSubKey}), "SubEnter(0)", true},
        {SubReply({kSubKey}, 5), "SubEnter(80000005)", false},
        {SubReply({}), "SubEnter(ffffffff)", false},
        {SubReply({kSubKey, kSubKey + 1}), "SubEnter(ffffffff)", false},
        {SubReply({kSubKey + 1}), "SubEnter(ffffffff)", false},
        {SubReply({kSubKey}, 0, Key() + 1), "SubEnter(ffffffff)", false},
        {miscounted, "SubEnter(ffffffff)", false},
    };
    auto sink = MakeLecture(1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raised.toStdString());
        sink->OnSubClassEnterClass(c.reply);
        ASSERT_TRUE(sink->Drain());
        EXPECT_EQ(group.Take(), QStringList{c.raised});
        const auto completes = classMgrLC.Of<SubClassEnterComplete>();
        const auto asks = classMgrLC.Of<SubClassGetCommSet_C2S>();
        if (c.completed) {
            ASSERT_EQ(completes.size(), 1u);
            EXPECT_EQ(completes[0].value1, 77);
            EXPECT_EQ(completes[0].value2, static_cast<int64_t>(Key()));
            EXPECT_EQ(completes[0].value3, static_cast<int64_t>(kSubKey));
            EXPECT_EQ(completes[0].value4, 88);
            ASSERT_EQ(asks.size(), 1u);
            EXPECT_EQ(asks[0].scope, 0);
            EXPECT_EQ(asks[0].subClassKey, static_cast<int64_t>(kSubKey));
        } else {
            EXPECT_TRUE(classMgrLC.Names().isEmpty());
        }
        classMgrLC.Clear();
    }
    sink->UninitQZRoom();
}

TEST_F(Lecture, SwitchWordsDriveTheForbidQueriesAndSignals)
{
    struct Step
    {
        int8_t scope;
        qint32 set;
        qint64 subKey;
        qint64 classKey; // 0: this class
        QStringList raised;
        bool room, sub, all, cur;
    };
    const QString self = QString::number(kSelf);
    const Step steps[] = {
        {1, 0x10, 0, 0, {"AllForbid(1)", "UserForbid(" + self + ",1)"}, true, false, true, true},
        {0, 0x11, qint64(kSubKey), 0, {"AllForbid(1)", "UserForbid(" + self + ",1)"}, true, true, true, true},
        {1, 0x01, 0, 0, {"AllForbid(1)", "UserForbid(" + self + ",1)"}, false, true, true, true},
        {0,
         0x00,
         qint64(kSubKey),
         0,
         {"AllForbid(0)", "UserForbid(" + self + ",0)"},
         false,
         false,
         false,
         false},
        // Unchanged words still raise.
        {0,
         0x00,
         qint64(kSubKey),
         0,
         {"AllForbid(0)", "UserForbid(" + self + ",0)"},
         false,
         false,
         false,
         false},
        // Another class's or another sub class's switch is not ours.
        {1, 0x10, 0, qint64(Key() + 1), {}, false, false, false, false},
        {0, 0x10, qint64(kSubKey + 1), 0, {}, false, false, false, false},
    };
    auto sink = MakeLecture(1, 0);
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i);
        // The three records apply alike.
        switch (i++ % 3) {
        case 0:
            sink->OnSubClassCommSetNotify(
                Switch<SubClassCommSetNotify>(s.scope, s.set, s.subKey, s.classKey));
            break;
        case 1:
            sink->OnSubClassGetCommSet(Switch<SubClassGetCommSet_S2C>(s.scope, s.set, s.subKey, s.classKey));
            break;
        default:
            sink->OnSubClassSetCommSet(Switch<SubClassSetCommSet_S2C>(s.scope, s.set, s.subKey, s.classKey));
            break;
        }
        ASSERT_TRUE(sink->Drain());
        EXPECT_EQ(group.Take(), s.raised);
        EXPECT_EQ(sink->IsRoomForbidAllUser(), s.room);
        EXPECT_EQ(sink->IsSubClassRoomForbidAllUser(), s.sub);
        EXPECT_EQ(sink->IsForbidAllUser(), s.all);
        EXPECT_EQ(sink->IsForbidCurUser(), s.cur);
        EXPECT_EQ(sink->CheckSentTextRight(), s.cur ? 1u : 0u);
    }

    // The main class's own switch word reaches the lecture's.
    ClassCommSet main;
    main.classId = static_cast<int64_t>(Key());
    main.set_ = 0x10;
    sink->OnCommSetNotify(&main);
    ASSERT_TRUE(sink->Drain());
    EXPECT_TRUE(sink->IsRoomForbidAllUser());
    EXPECT_EQ(group.Take(), QStringList({"AllForbid(1)", "UserForbid(" + self + ",1)"}));
    sink->UninitQZRoom();
}

TEST_F(Lecture, ForbidCurUserByWhoAsksAndWhatIsSet)
{
    struct Case
    {
        quint64 uid;
        int kind;
        qint32 room, sub;
        quint8 right;
        bool forbidden;
    };
    const Case cases[] = {
        {kTeacher, 0, 0x10, 0x10, 0x01, false}, {kAssistant, 1, 0x10, 0x10, 0x01, false},
        {kSelf, 1, 0x10, 0, 0, true},           {kSelf, 1, 0, 0x10, 0, true},
        {kSelf, 3, 0, 0x10, 0, false}, // not in a sub class: its word does not count
        {kSelf, 1, 0, 0, 0x01, true},           {kSelf, 1, 0, 0, 0x04, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("uid %1 kind %2").arg(c.uid).arg(c.kind).toStdString());
        user.uid = c.uid;
        auto sink = MakeLecture(c.kind, 0);
        sink->OnSubClassCommSetNotify(Switch<SubClassCommSetNotify>(1, c.room));
        sink->OnSubClassCommSetNotify(
            Switch<SubClassCommSetNotify>(0, c.sub, qint64(sink->GetCurSubClassKey())));
        ChangeUserRightNotify right;
        right.classId = static_cast<int64_t>(Key());
        right.uid_ = static_cast<int64_t>(c.uid);
        right.right_ = c.right;
        sink->OnChangeUserRightNotify(&right);
        ASSERT_TRUE(sink->Drain());
        EXPECT_EQ(sink->IsForbidCurUser(), c.forbidden);
        sink->UninitQZRoom();
        group.Take();
    }
}

TEST_F(Lecture, RightsNoticesOfThisClassOnlyAreApplied)
{
    auto sink = MakeLecture(1, 0);
    struct Step
    {
        bool reply;
        qint64 classKey;
        quint64 uid;
        quint8 right;
        QStringList raised;
    };
    const QString self = QString::number(kSelf);
    const Step steps[] = {
        {false, qint64(Key() + 1), kPeer, 0x01, {}},
        {false, qint64(Key() + 1), kSelf, 0x01, {}},
        {false, qint64(Key()), kPeer, 0x05, {"UserForbid(3003,1)"}},
        {false, qint64(Key()), kSelf, 0x01, {"UserForbid(" + self + ",1)"}},
        {true, qint64(Key()), kSelf, 0x00, {"UserForbid(" + self + ",0)"}},
        {true, qint64(Key() + 1), kSelf, 0x01, {}},
    };
    for (const Step& s : steps) {
        if (s.reply) {
            ChangeUserRight_S2C r;
            r.classId = s.classKey;
            r.uid_ = static_cast<int64_t>(s.uid);
            r.right_ = s.right;
            sink->OnChangeUserRight(&r);
        } else {
            ChangeUserRightNotify n;
            n.classId = s.classKey;
            n.uid_ = static_cast<int64_t>(s.uid);
            n.right_ = s.right;
            sink->OnChangeUserRightNotify(&n);
        }
        ASSERT_TRUE(sink->Drain());
        EXPECT_EQ(group.Take(), s.raised) << s.uid << " " << int(s.right);
    }
    EXPECT_FALSE(sink->IsForbidCurUser());
    sink->UninitQZRoom();
}

TEST_F(Lecture, EnableSendTextSendsTheSwitchWordOrTheTargetsRight)
{
    struct Case
    {
        int kind;
        USERID uid;
        bool enable;
        qint32 room, sub;
        quint8 selfRight;
        QString sent; // "set:<scope>:<sub>:<word>" or "right:<uid>:<byte>"
    };
    const QString sub = QString::number(qint64(kSubKey));
    const Case cases[] = {
        {1, 0, false, 0, 0x01, 0, "set:0:" + sub + ":17"},
        {3, 0, true, 0x11, 0, 0, "set:1:0:1"},
        {3, 0, false, 0x02, 0, 0, "set:1:0:18"},
        // Another member starts from its own right (0x04 at entry), not ours.
        {3, kPeer, false, 0, 0, 0x02, "right:3003:5"},
        {3, kPeer, true, 0, 0, 0x02, "right:3003:4"},
        {3, kSelf, false, 0, 0, 0x02, "right:1001:3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.toStdString());
        // A teacher is never in a sub class: a grouped lecture's student sets its word.
        auto sink = MakeLecture(c.kind, c.kind == 1 ? 0 : 1);
        EnterMain(*sink);
        sink->OnSubClassCommSetNotify(Switch<SubClassCommSetNotify>(1, c.room));
        sink->OnSubClassCommSetNotify(
            Switch<SubClassCommSetNotify>(0, c.sub, qint64(sink->GetCurSubClassKey())));
        ChangeUserRightNotify right;
        right.classId = static_cast<int64_t>(Key());
        right.uid_ = static_cast<int64_t>(kSelf);
        right.right_ = c.selfRight;
        sink->OnChangeUserRightNotify(&right);
        ASSERT_TRUE(sink->Drain());
        classMgrLC.Clear();
        classMgr.Take();
        sink->EnableSendText(c.uid, c.enable);
        ASSERT_TRUE(sink->Drain());
        QStringList sent;
        for (const auto& s : classMgrLC.Of<SubClassSetCommSet_C2S>()) {
            EXPECT_EQ(s.classKey, static_cast<int64_t>(Key()));
            EXPECT_TRUE(s.values.empty());
            sent << QString("set:%1:%2:%3").arg(s.scope).arg(s.subClassKey).arg(s.settingsWord);
        }
        for (const auto& r : classMgr.Of<ChangeUserRight_C2S>()) {
            EXPECT_EQ(r.classId, static_cast<int64_t>(Key()));
            sent << QString("right:%1:%2").arg(r.uid_).arg(r.right_);
        }
        EXPECT_EQ(sent, QStringList{c.sent});
        sink->UninitQZRoom();
        classMgrLC.Clear();
        group.Take();
    }

    // Without the sub-class manager nothing is sent.
    classMgr.Take();
    withLC = false;
    auto sink = MakeLecture(3, 1);
    sink->EnableSendText(0, false);
    sink->EnableSendText(kPeer, false);
    ASSERT_TRUE(sink->Drain());
    EXPECT_TRUE(classMgr.Of<ChangeUserRight_C2S>().empty());
    sink->UninitQZRoom();
}

// Through the room's face: a student of a lecture whose class is closed
// to chat sends nothing, and sends again once it opens. The room itself no
// longer looks at the right; the lecture's sink decides.
TEST_F(Lecture, TheRoomsFaceSendsAForbiddenStudentsTextNowhere)
{
    RoomFactories& factories = RoomFactories::Instance();
    struct Restore
    {
        RoomFactories& f;
        RoomFactories::MediaFactory media = f.Media(RoomKind::Lecture);
        RoomFactories::SinkFactory sink = f.Sink(RoomKind::Lecture);
        ~Restore() { f.SetRoomKind(RoomKind::Lecture, media, sink); }
    } restore{factories};
    factories.SetRoomKind(
        RoomKind::Lecture,
        [this](const IQZUser*, const IQZCourse*) -> IRoomMediaManager* {
            return new RecordingMedia(calls, 26, false);
        },
        [](const IQZUser* u, const IQZCourse* c, const IQZRoom* r) -> IRoomSinkManager* {
            return new SinkManager1VMLC(u, c, r);
        });
    course.ints[10003] = 0;
    course.SetSubClass(1, kSubKey);
    ServiceQZRoom service;
    service.InitQZRoom(&user, &course, &room);
    ASSERT_FALSE(classMgr.Sinks().empty());
    IClassSink* sink = classMgr.Sinks().back();
    auto word = [this, sink](qint32 set) {
        ClassCommSet data;
        data.classId = static_cast<int64_t>(Key());
        data.set_ = set;
        sink->OnCommSetNotify(&data);
    };
    auto sent = [this] {
        QStringList out;
        for (const SubClassChatMsg& m : classMgrLC.Of<SubClassChatMsg>()) {
            out << QString::fromStdWString(m.text);
        }
        return out;
    };
    // The room refuses on the word it reads at the call, which may be the
    // one before a notice still queued; the sink checks again on its
    // thread, after that notice. Its tasks run in order: once "yes" is out,
    // "no" was refused by one of the two.
    auto right = [&service] { return service.Text()->CheckSentTextRight(); };
    word(0x10);
    service.Text()->SendTextMessage("no", "f");
    ASSERT_TRUE(testsupport::WaitFor([&right] { return right() != 0; }, 5000));
    word(0x00);
    ASSERT_TRUE(testsupport::WaitFor([&right] { return right() == 0; }, 5000));
    service.Text()->SendTextMessage("yes", "f");
    EXPECT_TRUE(testsupport::WaitFor([&sent] { return sent().contains("yes"); }, 5000));
    EXPECT_EQ(sent(), QStringList{"yes"});
    service.UninitQZRoom();
    EXPECT_TRUE(FinishRoomEnds(20000));
}

} // namespace
