// The one-to-one sink's engine negotiation and saved chat; the demo,
// small-class and device-test sinks.

#include "data/DataProvider.h"
#include "helpers/SinkFixture.h"
#include "sinks/SinkFactories.h"
#include "sinks/SinkManager1V1.h"
#include "sinks/SinkManagerDemo.h"

#include <atomic>
#include <thread>

namespace {

constexpr quint64 kStudent = 1001;
constexpr quint64 kTeacher = (quint64(1) << 56) | 2002;
constexpr quint64 kObserver = (quint64(64) << 56) | 3003;

class OneToOne : public SinkFixture
{
protected:
    void SetUp() override
    {
        SinkFixture::SetUp();
        course.int64s[30001] = kStudent;
        course.int64s[30002] = kTeacher;
    }
    quint64 Key() const { return course.GetCourseKey(); }
    SwitchAVSDKNotify Switch(quint64 from, int engine, quint64 key = 0)
    {
        SwitchAVSDKNotify n;
        n.classId = static_cast<int64_t>(key != 0 ? key : Key());
        n.senderUid = static_cast<int64_t>(from);
        n.sdkType = static_cast<int8_t>(engine);
        return n;
    }

    SinkCourse course{0, 600};
};

TEST_F(OneToOne, ParticipantsEnterAtOnceAndObserversAskForTheEngineFirst)
{
    struct Case
    {
        quint64 uid;
        int replyEngine; // -1: no reply
        QStringList requests;
        QStringList raised;
    };
    const Case cases[] = {
        {kStudent, -1, {"EnterClass3"}, {}},
        {kObserver, 8, {"RequestAVSDK", "EnterClass3", "EnterClass3"}, {}},
        {kObserver, 2, {"RequestAVSDK", "EnterClass3", "EnterClass3"}, {}},
        {kObserver, 5, {"RequestAVSDK", "EnterClass3"}, {"Enter(ffffff37)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replyEngine);
        user.uid = c.uid;
        auto sink = Make<SinkManager1V1>(course);
        sink->EnterQZRoom();
        ASSERT_TRUE(sink->Drain());
        if (c.replyEngine >= 0) {
            RequestAVSDK_S2C reply;
            reply.classId = static_cast<int64_t>(Key());
            reply.avsdkType = static_cast<int8_t>(c.replyEngine);
            sink->OnRequestAVSDKResponse(&reply);
            reply.classId += 1; // another class: ignored
            sink->OnRequestAVSDKResponse(&reply);
            ASSERT_TRUE(sink->Drain());
        }
        EXPECT_EQ(classMgr.Names(), c.requests);
        const auto asked = classMgr.Of<RequestAVSDK_C2S>();
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].classId, static_cast<int64_t>(Key()));
        }
        EXPECT_EQ(bus.Take(), c.raised);
        sink->UninitQZRoom();
        classMgr.Take();
    }
}

TEST_F(OneToOne, BeforeEntryTheVolumesAreSetAndABrowserCallMutesTheMicrophone)
{
    user.uid = kStudent;
    auto sink = Make<SinkManager1V1>(course);
    media.speaker.level = 40;
    sink->EnterQZRoom();
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(media.mic.level.load(), 75);
    EXPECT_EQ(media.speaker.level.load(), 40);
    EXPECT_TRUE(media.mic.enabled.load()); // a student of a one-to-one room keeps the microphone
    sink->UninitQZRoom();

    media.mic.level = 0;
    DataProvider::GetInstance()->SetBrowserCallClient(true);
    auto called = Make<SinkManager1V1>(course);
    called->EnterQZRoom();
    ASSERT_TRUE(called->Drain());
    DataProvider::GetInstance()->SetBrowserCallClient(false);
    EXPECT_EQ(media.mic.level.load(), 0);
    EXPECT_FALSE(media.mic.enabled.load());
    called->UninitQZRoom();
}

TEST_F(OneToOne, SwitchRequestsAndAnswersOfThePeerBecomeSignals)
{
    struct Case
    {
        quint64 self;
        SwitchAVSDKNotify notice;
        bool request;
        QStringList raised;
    };
    const Case cases[] = {
        {kStudent, Switch(kTeacher, 12), true, {"SwitchRequest(12)"}},
        {kStudent, Switch(kStudent, 12), true, {}},            // our own request
        {kObserver, Switch(kTeacher, 12), true, {}},           // not a participant
        {kStudent, Switch(kTeacher, 12, Key() + 1), true, {}}, // another class
        {kStudent, Switch(kTeacher, 8), false, {"SwitchResponse(8)"}},
        {kStudent, Switch(kStudent, 8), false, {}},
        {kStudent, Switch(kTeacher, 8, Key() + 1), false, {}},
    };
    for (const Case& c : cases) {
        user.uid = c.self;
        auto sink = Make<SinkManager1V1>(course);
        if (c.request) {
            sink->OnRecvSwitchAVSDKRequest(&c.notice);
            ASSERT_TRUE(sink->Drain());
        } else {
            sink->OnRecvSwitchAVSDKResponse(&c.notice);
        }
        EXPECT_EQ(bus.Take(), c.raised) << c.self << " " << int(c.notice.sdkType);
        sink->UninitQZRoom();
    }

    // Observers neither ask nor answer a switch.
    user.uid = kObserver;
    auto sink = Make<SinkManager1V1>(course);
    sink->RequestSwitchAVSDK(SDK_AGORA);
    sink->ResponseSwitchAVSDK(SDK_AGORA);
    ASSERT_TRUE(sink->Drain());
    EXPECT_TRUE(classMgr.Names().isEmpty());
    EXPECT_FALSE(sink->ChangeSDKList({SDK_AGORA}));
    sink->UninitQZRoom();
}

TEST_F(OneToOne, LatestChatIsReplayedOnceAfterTheFirstSwitch)
{
    user.uid = kStudent;
    auto sink = Make<SinkManager1V1>(course);
    auto batch = [&](std::initializer_list<const char*> texts, quint64 key) {
        ClassLatestChatMsg m;
        m.classId = static_cast<int64_t>(key);
        qint64 t = 100;
        for (const char* text : texts) {
            m.items.push_back(
                {static_cast<int64_t>(kTeacher), t++, L"f", QString::fromLatin1(text).toStdWString()});
        }
        return m;
    };
    ClassLatestChatMsg first = batch({"old"}, Key());
    ClassLatestChatMsg second = batch({"a", "b", "c"}, Key());
    // The member's own line comes back in the batch too.
    second.items[2].senderId = static_cast<int64_t>(kStudent);
    ClassLatestChatMsg other = batch({"x"}, Key() + 1);
    sink->OnRecvLatestChatMsg(&first);
    sink->OnRecvLatestChatMsg(&second);
    sink->OnRecvLatestChatMsg(&other);
    ASSERT_TRUE(sink->Drain());
    EXPECT_TRUE(bus.Take().isEmpty());
    // A line of the batch that also came live before the switch (the class
    // entered again while the first entry's lines arrived) is shown once.
    ClassChatMsg live;
    live.senderId = static_cast<int64_t>(kTeacher);
    live.classId = static_cast<int64_t>(Key());
    live.sendTimeSec = 100;
    live.chatText = L"f";
    live.dataText = L"a";
    sink->OnRecvChatMsg(&live);
    // Its writer sent it again after a lost connection that had taken it.
    sink->OnRecvChatMsg(&live);
    ASSERT_TRUE(sink->Drain());
    const QString t = QString::number(kTeacher);
    EXPECT_EQ(bus.Take(), QStringList{"Text(" + t + ",,0,100,a,f,0)"});

    std::thread mediaThread([&] { sink->OnFirstAVSDKSwitched(); });
    mediaThread.join();
    sink->OnFirstAVSDKSwitched();
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(bus.Take(), QStringList{"Text(" + t + ",,0,101,b,f,1)"});
    sink->UninitQZRoom();
}

TEST_F(OneToOne, AFailedFirstEngineSendsTheRestOfTheList)
{
    user.uid = kTeacher;
    auto sink = Make<SinkManager1V1>(course);
    EXPECT_FALSE(sink->ChangeSDKList({}));
    EXPECT_TRUE(sink->ChangeSDKList({SDK_AGORA}));
    const auto sent = classMgr.Of<ChangeAVSDKList_C2S>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].classId, static_cast<int64_t>(Key()));
    EXPECT_EQ(sent[0].sdkCount, 1);
    EXPECT_EQ(sent[0].sdkTypes, std::vector<int8_t>{12});
    EXPECT_TRUE(log.Since().contains("SinkManager1V1::ChangeSDKList|SDK_0 = 12"));
    sink->UninitQZRoom();
}

// The media manager's switch thread sends the list while the room winds
// down on another thread (the fault shows under the thread checker).
TEST_F(OneToOne, TheEngineListRacesUninitWithoutFault)
{
    user.uid = kTeacher;
    auto sink = Make<SinkManager1V1>(course);
    std::atomic<int> sent{0};
    std::thread switchThread([&] {
        for (int i = 0; i < 200; ++i) {
            sent += sink->ChangeSDKList({SDK_AGORA}) ? 1 : 0;
        }
    });
    sink->UninitQZRoom();
    switchThread.join();
    EXPECT_EQ(classMgr.Of<ChangeAVSDKList_C2S>().size(), size_t(sent.load()));
    EXPECT_FALSE(sink->ChangeSDKList({SDK_AGORA}));
}

// ---------------------------------------------------------------- demo and test rooms

class QuietRooms : public SinkFixture
{
protected:
    struct Outcome
    {
        QStringList raised;
        QStringList media;
        quint32 count = 0;
        QStringList requests;
        QStringList lines;
    };
    template <class S> Outcome Enter(SinkCourse& c)
    {
        auto sink = Make<S>(c);
        calls.Take();
        log.Mark();
        sink->EnterQZRoom();
        EXPECT_TRUE(sink->Drain());
        Outcome out{bus.Take(), calls.Take(), sink->Users().GetCount(), classMgr.Names(), log.Since()};
        // No re-entry when the connection comes back.
        sink->OnOnlineStateChanged(ONLINE_STATE_ONLINE);
        EXPECT_TRUE(sink->Drain());
        EXPECT_TRUE(classMgr.Names().isEmpty());
        EXPECT_EQ(media.noticeThread.load()->objectName(), "SinkManagerThread");
        sink->UninitQZRoom();
        return out;
    }
};

TEST_F(QuietRooms, DemoAndTestRoomsAnnounceThemselvesAndStartStrell8)
{
    SinkCourse oneToOne(0, 701);
    SinkCourse oneToMany(9, 702);
    oneToMany.AddGroup({{11, "s11"}, {12, "s12"}});
    oneToMany.AddGroup({});
    oneToMany.AddGroup({{13, "s13"}});
    SinkCourse deviceTest(9999, 703);
    const QString me = QString::number(user.uid);
    auto notice = [](SinkCourse& c) {
        return QStringList{
            QStringLiteral("OnAVSDKListChangeNotify(%1,-1,1,8)").arg(qint64(c.GetCourseKey()))};
    };

    oneToOne.ints[10003] = 1;
    Outcome teacher = Enter<SinkManager1V1Demo>(oneToOne);
    EXPECT_EQ(teacher.raised, (QStringList{"TeacherEnter(" + me + ")", "UserEnter(" + me + ")"}));
    EXPECT_EQ(teacher.media, notice(oneToOne));
    EXPECT_EQ(teacher.count, 0u);
    EXPECT_TRUE(teacher.requests.isEmpty());

    oneToOne.ints[10003] = 0;
    EXPECT_EQ(Enter<SinkManager1V1Demo>(oneToOne).raised, QStringList{"UserEnter(" + me + ")"});

    oneToMany.ints[10003] = 4;
    Outcome many = Enter<SinkManager1VMvDemo>(oneToMany);
    EXPECT_EQ(many.raised, (QStringList{"TeacherEnter(" + me + ")", "UserEnter(11)", "UserEnter(13)"}));
    EXPECT_EQ(many.media, notice(oneToMany));

    Outcome test = Enter<SinkManagerTest>(deviceTest);
    EXPECT_TRUE(test.raised.isEmpty());
    EXPECT_EQ(test.media, notice(deviceTest));
    EXPECT_TRUE(test.lines.isEmpty());
}

TEST_F(QuietRooms, SmallClassKeepsTheMicrophoneOnlyForStudentsOfSubCourseType5)
{
    struct Case
    {
        int courseRole;
        int subType;
        bool cleared;
    };
    const Case cases[] = {{5, 5, false}, {5, 6, true}, {0, -1, true}, {240, 5, true}, {1, 6, false}};
    for (const Case& c : cases) {
        SinkCourse small(9, 704);
        small.ints[10003] = c.courseRole;
        small.SetSubCourseType(c.subType);
        media.mic.enabled = true;
        auto sink = Make<SinkManagerSmallClass>(small);
        sink->EnterQZRoom();
        ASSERT_TRUE(sink->Drain());
        EXPECT_EQ(!media.mic.enabled.load(), c.cleared) << c.courseRole << " " << c.subType;
        EXPECT_EQ(classMgr.Names(), QStringList{"EnterClass3"});
        classMgr.Take();

        // Its own quality report reads the key from the course and needs two members.
        sink->SVCReportAVQualityData(5, 6, 0.25);
        ClassEnter_S2C reply = EnterReply(small.GetCourseKey(), {Entry(user.uid, "me"), Entry(3001, "s")});
        sink->OnEnterClass(&reply);
        sink->SVCReportAVQualityData(5, 6, 0.25);
        ASSERT_TRUE(sink->Drain());
        const auto reports = classMgr.Of<ClassAVQualityData>();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].lossPerMille, 250);
        EXPECT_EQ(reports[0].classId, static_cast<int64_t>(small.GetCourseKey()));
        classMgr.Take();
        bus.Take();
        sink->UninitQZRoom();
    }
}

TEST_F(QuietRooms, TheRegistryMakesTheSinkOfEachRoomKind)
{
    RegisterClassroomSinks();
    SinkCourse c(0, 705);
    struct Case
    {
        RoomKind kind;
        bool made;
    };
    for (const Case& k : {Case{RoomKind::OneToOne, true}, Case{RoomKind::OneToOneDemo, true},
                          Case{RoomKind::OneToManyDemo, true}, Case{RoomKind::SmallClass, true},
                          Case{RoomKind::DeviceTest, true}, Case{RoomKind::Lecture, true},
                          Case{RoomKind::OneToN, true}, Case{RoomKind::OpenClass, true}}) {
        RoomFactories::SinkFactory make = RoomFactories::Instance().Sink(k.kind);
        ASSERT_EQ(bool(make), k.made) << RoomKindName(k.kind);
        if (make) {
            std::unique_ptr<IRoomSinkManager> sink(make(&user, &c, &room));
            EXPECT_NE(dynamic_cast<SinkManager*>(sink.get()), nullptr);
        }
    }
    EXPECT_NE(dynamic_cast<SinkManager1V1Demo*>(
                  std::unique_ptr<IRoomSinkManager>(
                      RoomFactories::Instance().Sink(RoomKind::OneToOneDemo)(&user, &c, &room))
                      .get()),
              nullptr);
}

} // namespace
