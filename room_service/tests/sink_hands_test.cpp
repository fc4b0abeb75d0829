// Hand-up and the microphone queue of the open-class and one-to-N sinks.

#include "QZRemoteUser.h"
#include "helpers/GroupBus.h"
#include "helpers/RecordingClassMgrLC.h"
#include "helpers/SinkFixture.h"
#include "sinks/SinkManager1VMLC.h"
#include "sinks/SinkManager1VN.h"
#include "sinks/SinkManagerOpenClass.h"

#include <thread>

namespace {

constexpr quint64 kSelf = 1001;
constexpr quint64 kTeacher = (quint64(1) << 56) | 2002;

class GroupSinkFixture : public SinkFixture
{
protected:
    void SetUp() override
    {
        SinkFixture::SetUp();
        SinkLinks::OverrideLC([this]() -> IClassMgrLC* { return &classMgrLC; });
        user.uid = kSelf;
    }
    void TearDown() override
    {
        SinkLinks::OverrideLC({});
        SinkFixture::TearDown();
    }
    template <class S> void EnterWith(Testable<S>& sink, const std::vector<quint64>& uids)
    {
        std::vector<ClassEnterMember> members;
        for (quint64 uid : uids) {
            members.push_back(Entry(uid, QStringLiteral("m%1").arg(uid & 0xFFFF)));
        }
        ClassEnter_S2C reply = EnterReply(course.GetCourseKey(), members);
        sink.OnEnterClass(&reply);
        ASSERT_TRUE(sink.Drain());
        classMgr.Take();
        bus.Take();
        calls.Take();
    }
    MicQueueChangeNotify Notice(int16_t micCount, const std::vector<quint64>& queue)
    {
        MicQueueChangeNotify n;
        n.classId = static_cast<int64_t>(course.GetCourseKey());
        n.speakerCount = micCount;
        for (quint64 uid : queue) {
            n.userIds.push_back(static_cast<int64_t>(uid));
        }
        return n;
    }
    MicQueueChangeNotify3 Notice3(int16_t micCount, const std::vector<quint64>& queue,
                                  const QString& name = "q")
    {
        MicQueueChangeNotify3 n;
        n.classId = static_cast<int64_t>(course.GetCourseKey());
        n.speakerCount = micCount;
        for (quint64 uid : queue) {
            n.members.push_back({static_cast<int64_t>(uid), (name + QString::number(uid)).toStdWString()});
        }
        n.memberCount = static_cast<int32_t>(n.members.size());
        return n;
    }
    ChangeMicQueue_S2C Change(int op, quint64 uid)
    {
        ChangeMicQueue_S2C c;
        c.classId = static_cast<int64_t>(course.GetCourseKey());
        c.operation = static_cast<int8_t>(op);
        c.userId = static_cast<int64_t>(uid);
        return c;
    }
    EHandState HandOf(IRoomSinkManager& sink, quint64 uid)
    {
        QSharedPointer<IQZRemoteUser> m;
        return sink.Users().FindUser(uid, m) ? m->GetHandState() : EHandState(-1);
    }
    // The queue log lines (their texts) written since the last call.
    QStringList QueueLines()
    {
        QStringList out;
        for (const QString& line : log.Since()) {
            const QString text = line.section('|', 1);
            if (text.contains("Mic") || text.contains("HandUp") || text.contains("HandDown")) {
                out << text;
            }
        }
        log.Mark();
        return out;
    }

    SinkCourse course{3, 700};
    RecordingClassMgrLC classMgrLC;
    GroupBus group;
};

// ------------------------------------------------------------ queue notices

TEST_F(GroupSinkFixture, QueueNoticesSplitTheQueueAndGiveTheLocalStudentItsMicrophone)
{
    struct Step
    {
        int16_t micCount;
        std::vector<quint64> queue;
        QString hands;       // on-mic | hand-up
        QStringList results; // hand-up notices
        bool micAllowed;
        QStringList lines;
    };
    const Step steps[] = {
        // Seven waiting, two speak; the student is not among them.
        {2,
         {3001, 3002, 3003, 3004, 3005, 3006, 3007},
         "3001,3002|3003,3004,3005,3006,3007",
         {},
         false,
         {"[Info] DisableMic"}},
        // A count above the queue's length puts everyone on the microphone.
        {9, {3001, 3002, 3003}, "3001,3002,3003|", {}, false, {}},
        // The student's hand enters the queue: told once.
        {1, {3001, kSelf}, "3001|1001", {"HandupRes(0)"}, false, {}},
        {1, {3001, 3002, kSelf}, "3001|3002,1001", {}, false, {}},
        // On the microphone: the permission opens once.
        {2, {kSelf, 3001}, "1001,3001|", {}, true, {"[Info] EnableMic(orTestRoom)"}},
        {3, {3002, kSelf}, "3002,1001|", {}, true, {}},
        // Off it again.
        {3, {3002}, "3002|", {}, false, {"[Info] DisableMic"}},
        // A member the room does not know is left out.
        {1, {9999, 3001}, "|3001", {}, false, {}},
    };
    auto sink = Make<SinkManagerOpenClass>(course);
    EnterWith(*sink, {kSelf, 3001, 3002, 3003, 3004, 3005, 3006, 3007});
    log.Mark();
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        const MicQueueChangeNotify n = Notice(s.micCount, s.queue);
        sink->OnMicQueueChangeNotify(&n);
        ASSERT_TRUE(sink->Drain());
        EXPECT_EQ(group.Take(), s.results + QStringList{"Hands(" + s.hands + ")"});
        EXPECT_EQ(media.mic.enabled.load(), s.micAllowed);
        EXPECT_EQ(QueueLines(), s.lines);
        QSharedPointer<IQZRemoteUserList> onMic;
        sink->Hands().GetOnMicUserList(onMic);
        EXPECT_EQ(onMic, group.OnMic()); // the lists raised are the sink's own
    }
    const QStringList volumes = calls.Take().filter("SetVolume");
    EXPECT_EQ(volumes,
              QStringList({"SetVolume(0,2130706430)", "SetVolume(0,2130706431)", "SetVolume(0,2130706430)"}));

    // Another class's notice changes nothing.
    MicQueueChangeNotify other = Notice(1, {kSelf});
    other.classId += 1;
    sink->OnMicQueueChangeNotify(&other);
    ASSERT_TRUE(sink->Drain());
    EXPECT_TRUE(group.Take().isEmpty());
    sink->UninitQZRoom();
}

TEST_F(GroupSinkFixture, OneToNQueueNoticesMakeMembersFromTheirNamesAndATeacherAlwaysSpeaks)
{
    course.ints[10003] = 1;
    user.uid = kTeacher;
    auto sink = Make<SinkManager1VN>(course);
    QSharedPointer<IQZRemoteUserList> before = QSharedPointer<QZRemoteUserList>::create();
    sink->Hands().GetHandupUserList(before);
    EXPECT_TRUE(before.isNull()); // a null list before the first notice

    media.mic.enabled = false;
    const MicQueueChangeNotify3 first = Notice3(1, {4001, 4002}, "first");
    sink->OnMicQueueChangeNotify3(&first);
    const MicQueueChangeNotify3 second = Notice3(2, {4002, 4001, 4003}, "second");
    sink->OnMicQueueChangeNotify3(&second);
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(group.Take(), QStringList({"Hands(4001|4002)", "Hands(4002,4001|4003)"}));
    EXPECT_TRUE(media.mic.enabled.load());
    EXPECT_EQ(QueueLines(), QStringList({"[Info] [QZRoomLC]EnableMic(orTestRoom)"}));
    QSharedPointer<IQZRemoteUser> made;
    ASSERT_TRUE(group.OnMic()->FindUser(4001, made));
    EXPECT_EQ(made->GetNickName(), "first4001"); // a known uid keeps its first name
    ASSERT_TRUE(group.HandUp()->FindUser(4003, made));
    EXPECT_EQ(made->GetNickName(), "second4003");
    sink->UninitQZRoom();
}

TEST_F(GroupSinkFixture, OpenClassListsAreAbsentUntilTheFirstNotice)
{
    auto sink = Make<SinkManagerOpenClass>(course);
    const auto marker = QSharedPointer<QZRemoteUserList>::create();
    QSharedPointer<IQZRemoteUserList> out = marker;
    sink->Hands().GetOnMicUserList(out);
    EXPECT_EQ(out, marker);
    sink->Hands().GetHandupUserList(out);
    EXPECT_EQ(out, marker);
    sink->UninitQZRoom();
}

// The class manager may call the sink as soon as it knows it: what the
// handlers read must be set before the sink registers.
TEST_F(GroupSinkFixture, ANoticeDuringRegistrationFindsTheSinkReady)
{
    auto check = [this](auto sink) {
        const MicQueueChangeNotify3 n = Notice3(1, {4001, 4002}, "early");
        bool drained = false;
        classMgr.onAddSink = [&](IClassSink*) {
            sink->OnMicQueueChangeNotify3(&n);
            drained = sink->Drain();
        };
        sink->InitQZRoom(&media);
        classMgr.onAddSink = nullptr;
        EXPECT_TRUE(drained);
        EXPECT_EQ(group.Take(), QStringList({"Hands(4001|4002)"}));
        sink->UninitQZRoom();
    };
    check(std::make_unique<Testable<SinkManager1VN>>(&user, &course, &room));
    check(std::make_unique<Testable<SinkManager1VMLC>>(&user, &course, &room));
}

// ------------------------------------------------------------ queue changes

TEST_F(GroupSinkFixture, QueueChangesForTheLocalUserSetItsHandAndMicrophone)
{
    struct Case
    {
        int role;
        int op;
        EHandState hand;
        QString line;
        int volume; // 0: none
        QString hands;
    };
    const Case cases[] = {
        {0, 1, HAND_STATE_RAISED, "[Info] HandUp", 0, "3001|3002,1001"},
        {0, 3, HAND_STATE_ON_MIC, "[Info] EnableMic", 0x7EFFFFFF, "3001,1001|3002"},
        {0, 2, HAND_STATE_DOWN, "[Info] HandDown(orRemoveMic)", 0x7EFFFFFE, "3001|3002"},
        {0, 9, HAND_STATE_DOWN, "[Info] HandDown(orRemoveMic)", 0x7EFFFFFE, "3001|3002"},
        {1, 2, HAND_STATE_ON_MIC, "[Info] EnableMic", 0x7EFFFFFF, "3001,1001|3002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("role %1 op %2").arg(c.role).arg(c.op).toStdString());
        course.ints[10003] = c.role;
        auto sink = Make<SinkManagerOpenClass>(course);
        EnterWith(*sink, {kSelf, 3001, 3002});
        const MicQueueChangeNotify start = Notice(1, {3001, 3002});
        sink->OnMicQueueChangeNotify(&start);
        ASSERT_TRUE(sink->Drain());
        group.Take();
        calls.Take();
        const auto onMic = group.OnMic();
        log.Mark();

        const ChangeMicQueue_S2C change = Change(c.op, kSelf);
        sink->OnChangeMicQueue(&change);
        ASSERT_TRUE(sink->Drain());
        EXPECT_EQ(HandOf(*sink, kSelf), c.hand);
        EXPECT_EQ(QueueLines(), QStringList{c.line});
        const QStringList volumes = calls.Take().filter("SetVolume");
        EXPECT_EQ(volumes, c.volume ? QStringList{QString("SetVolume(0,%1)").arg(c.volume)} : QStringList());
        EXPECT_EQ(group.Take(), QStringList{"Hands(" + c.hands + ")"});
        EXPECT_EQ(group.OnMic(), onMic); // changed in place
        sink->UninitQZRoom();
    }
}

TEST_F(GroupSinkFixture, QueueChangesForOthersMoveThemBetweenTheLists)
{
    auto sink = Make<SinkManagerOpenClass>(course);
    EnterWith(*sink, {kSelf, 3001, 3002});
    const MicQueueChangeNotify start = Notice(0, {3001});
    sink->OnMicQueueChangeNotify(&start);
    ASSERT_TRUE(sink->Drain());
    group.Take();
    const auto onMic = group.OnMic();
    const auto handUp = group.HandUp();
    struct Step
    {
        int op;
        quint64 uid;
        QString hands;
    };
    const Step steps[] = {
        {3, 3001, "3001|"}, {1, 3002, "3001|3002"}, {1, 3001, "|3002,3001"},
        {7, 3002, "|3001"}, {3, 9999, "|3001"}, // no such member: only the signal
    };
    for (const Step& s : steps) {
        const ChangeMicQueue_S2C change = Change(s.op, s.uid);
        sink->OnChangeMicQueue(&change);
        ASSERT_TRUE(sink->Drain());
        EXPECT_EQ(group.Take(), QStringList{"Hands(" + s.hands + ")"}) << s.op << " " << s.uid;
        EXPECT_EQ(group.OnMic(), onMic);
        EXPECT_EQ(group.HandUp(), handUp);
    }
    EXPECT_EQ(HandOf(*sink, 3001), HAND_STATE_DOWN); // others' hand states are not the sink's to set
    sink->UninitQZRoom();
}

// ------------------------------------------------------------ leaves

// A member who leaves, by its leave notice or by missing from a re-entry's
// list, is off the hand-up and on-mic lists at once, and the lists are
// raised again; one who comes back is listed only when the class lists it
// again. Every state the sink keeps with its members lets the member go.
TEST_F(GroupSinkFixture, AMemberWhoLeavesIsOffTheListsUntilTheClassListsItAgain)
{
    auto run = [this](auto sink, auto queue) {
        EnterWith(*sink, {kSelf, 3001, 3002, 3003, 3004});
        queue(*sink, 1, {3001, 3002, 3003});
        ASSERT_TRUE(sink->Drain());
        EXPECT_EQ(group.Take(), QStringList{"Hands(3001|3002,3003)"});
        const auto keptBy = [&sink](quint64 uid) {
            for (MemberKeyedState* state : sink->Users().KeptStates()) {
                if (state->KeepsMember(uid)) {
                    return std::string(state->StateName());
                }
            }
            return std::string();
        };

        // The raised hand's student quits: its leave notice.
        ClassLeaveNotify out;
        out.classId = course.GetCourseKey();
        out.uid = 3002;
        sink->OnLeaveClassNotify(&out);
        ASSERT_TRUE(sink->Drain());
        EXPECT_EQ(group.Take(), QStringList{"Hands(3001|3003)"});
        EXPECT_EQ(keptBy(3002), "");

        // The own connection came back: the speaker and the other hand left
        // meanwhile, the student who quit is in again (its hand not raised).
        ClassEnter_S2C again = EnterReply(course.GetCourseKey(),
                                          {Entry(kSelf, "me"), Entry(3002, "m3002"), Entry(3004, "m3004")});
        sink->OnEnterClass(&again);
        ASSERT_TRUE(sink->Drain());
        const QStringList raised = group.Take();
        EXPECT_EQ(raised.size(), 2) << raised.join(' ').toStdString(); // one for each leave
        EXPECT_EQ(raised.value(1), "Hands(|)");
        for (quint64 uid : {3001, 3002, 3003}) {
            EXPECT_EQ(keptBy(uid), "") << uid;
        }

        // A member on no list leaves: nothing to raise.
        out.uid = 3004;
        sink->OnLeaveClassNotify(&out);
        ASSERT_TRUE(sink->Drain());
        EXPECT_TRUE(group.Take().isEmpty());

        // The student who came back is listed once the class's queue lists it.
        queue(*sink, 0, {3002});
        ASSERT_TRUE(sink->Drain());
        EXPECT_EQ(group.Take(), QStringList{"Hands(|3002)"});
        sink->UninitQZRoom();
    };
    const auto plain = [this](auto& sink, int16_t micCount, const std::vector<quint64>& uids) {
        const MicQueueChangeNotify n = Notice(micCount, uids);
        sink.OnMicQueueChangeNotify(&n);
    };
    const auto named = [this](auto& sink, int16_t micCount, const std::vector<quint64>& uids) {
        const MicQueueChangeNotify3 n = Notice3(micCount, uids);
        sink.OnMicQueueChangeNotify3(&n);
    };
    {
        SCOPED_TRACE("open class");
        run(Make<SinkManagerOpenClass>(course), plain);
    }
    {
        SCOPED_TRACE("one-to-N");
        run(Make<SinkManager1VN>(course), named);
    }
    {
        SCOPED_TRACE("lecture");
        run(Make<SinkManager1VMLC>(course), named);
    }
}

// ------------------------------------------------------------ requests

TEST_F(GroupSinkFixture, SetHandStateSendsByRoleAndMakesRoomOnAFullMicrophone)
{
    struct Case
    {
        int role;
        int admin;
        int onMic; // -1: no list yet
        EHandState state;
        quint64 uid;
        QStringList sent; // op:uid for queue changes
    };
    const Case cases[] = {
        {0, 0, -1, HAND_STATE_RAISED, 0, {"HandUp"}},
        {0, 0, -1, HAND_STATE_ON_MIC, 0, {"HandUp"}},
        {0, 0, -1, HAND_STATE_DOWN, 0, {"HandDown"}},
        {1, 0, 5, HAND_STATE_ON_MIC, 3009, {"2:3005", "3:3009"}},
        {7, 0, 6, HAND_STATE_RAISED, 3009, {"2:3006", "3:3009"}},
        {1, 0, 4, HAND_STATE_ON_MIC, 3009, {"3:3009"}},
        {1, 0, -1, HAND_STATE_ON_MIC, 3009, {"3:3009"}},
        {1, 0, 5, HAND_STATE_DOWN, 3009, {"2:3009"}},
        {1, 0, 5, HAND_STATE_ON_MIC, kSelf, {}},
        {240, 0, 5, HAND_STATE_ON_MIC, kSelf, {"2:3005", "3:1001"}},
        {0, 1, -1, HAND_STATE_DOWN, kSelf, {"2:1001"}},
        {240, 0, -1, HAND_STATE_ON_MIC, 3009, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QString("role %1 state %2 uid %3").arg(c.role).arg(int(c.state)).arg(c.uid).toStdString());
        course.ints[10003] = c.role;
        user.admin = c.admin;
        auto sink = Make<SinkManagerOpenClass>(course);
        std::vector<quint64> members{kSelf};
        for (int k = 1; k <= 9; ++k) {
            members.push_back(3000 + k);
        }
        EnterWith(*sink, members);
        if (c.onMic >= 0) {
            std::vector<quint64> queue;
            for (int k = 1; k <= c.onMic; ++k) {
                queue.push_back(3000 + k);
            }
            const MicQueueChangeNotify n = Notice(int16_t(c.onMic), queue);
            sink->OnMicQueueChangeNotify(&n);
        }
        sink->Hands().SetHandState(c.state, c.uid);
        ASSERT_TRUE(sink->Drain());
        QStringList sent;
        for (const auto& r : classMgr.Take()) {
            if (const auto* q = std::any_cast<ChangeMicQueue_C2S>(&r.record)) {
                EXPECT_EQ(q->classId, static_cast<int64_t>(course.GetCourseKey()));
                sent << QString("%1:%2").arg(q->operation).arg(q->userId);
            } else if (r.op == "HandUp" || r.op == "HandDown") {
                sent << QString::fromStdString(r.op);
            }
        }
        EXPECT_EQ(sent, c.sent);
        sink->UninitQZRoom();
        user.admin = 0;
    }
}

TEST_F(GroupSinkFixture, HandRepliesSetTheLocalHandAndReportRefusals)
{
    auto sink = Make<SinkManager1VN>(course);
    EnterWith(*sink, {kSelf});
    EXPECT_EQ(sink->Hands().GetHandState(), HAND_STATE_DOWN);
    ClassMemHandUp_S2C up;
    up.classId = static_cast<int64_t>(course.GetCourseKey());
    sink->OnHandUp(&up);
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(sink->Hands().GetHandState(), HAND_STATE_RAISED);
    EXPECT_TRUE(group.Take().isEmpty());

    ClassMemHandDown_S2C down;
    down.classId = up.classId;
    sink->OnHandDown(&down);
    up.result = 7; // refused, yet the hand counts as raised
    sink->OnHandUp(&up);
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(sink->Hands().GetHandState(), HAND_STATE_RAISED);
    EXPECT_EQ(group.Take(), QStringList{"HandupRes(7)"});

    down.classId += 1; // another class's reply
    sink->OnHandDown(&down);
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(sink->Hands().GetHandState(), HAND_STATE_RAISED);
    sink->UninitQZRoom();

    course.ints[10003] = 6;
    auto teacher = Make<SinkManager1VN>(course);
    EXPECT_EQ(teacher->Hands().GetHandState(), HAND_STATE_ON_MIC);
    teacher->UninitQZRoom();
}

// The list pointers are read on the caller's thread while notices replace them.
TEST_F(GroupSinkFixture, ListsReadWhileNoticesReplaceThem)
{
    auto sink = Make<SinkManager1VN>(course);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            QSharedPointer<IQZRemoteUserList> a;
            QSharedPointer<IQZRemoteUserList> b;
            sink->Hands().GetOnMicUserList(a);
            sink->Hands().GetHandupUserList(b);
            if (a) {
                qint32 n = 0;
                a->GetCount(&n);
            }
        }
    });
    for (int i = 0; i < 200; ++i) {
        const MicQueueChangeNotify3 n = Notice3(int16_t(i % 3), {4001, 4002, 4003});
        sink->OnMicQueueChangeNotify3(&n);
    }
    ASSERT_TRUE(sink->Drain());
    stop = true;
    reader.join();
    EXPECT_EQ(Uids(group.OnMic()), "4001");
    sink->UninitQZRoom();
    EXPECT_EQ(Uids(group.OnMic()), ""); // cleared by the release
}

} // namespace
