/*
 * Takes ServiceQZRoom through InitQZRoom, EnterQZRoom, LeaveQZRoom and UninitQZRoom with a fake
 * course and recording parts, and checks the calls, the log lines and the life of the course
 * thread. The registry ties these together: an initialised room has a thread under its course key,
 * and both the tests and the threaded fakes look it up there. Part of a close runs on after the
 * call returns, so FinishRoomEnds has to come before a test reads what that part did. A test that
 * asks about the thread after a close takes its pointer beforehand, since the key no longer finds
 * it then.
 */
#include "MediaThreadRegistry.h"
#include "helpers/RoomFixture.h"
#include "testsupport/TestEnv.h"
#include "thread/ThreadManager.h"

#include <QElapsedTimer>
#include <future>

namespace {

using Lifecycle = RoomFixture;

// A closed room's end (its sink's and media side's ends, the course
// thread's stop) runs on a thread of its own after the close returns.
constexpr int kEndsMs = 20000;

// Runs a table of styles through InitQZRoom and reads the kind from the first two recorded calls.
// Style 0 gives 1V1 or 1V1Demo by the flag, while style 28 gives 1V1Demo with either flag and must
// not ask for it. The value -5 has no kind of its own and ends as OpenClass, like 8.
TEST_F(Lifecycle, RoomKindFollowsStyleAndDemoFlagOnlyWhereTheTableReadsIt)
{
    struct Case
    {
        int style;
        bool demo;
        const char* kind;
        // Whether InitQZRoom should ask the course for its demo flag at all. The fake counts the
        // questions in demoAsked, so style 2 with the flag set fails if the flag is even looked
        // at.
        bool demoRead;
    };
    const Case cases[] = {
        {0, false, "1V1", true},         {0, true, "1V1Demo", true},      {28, false, "1V1Demo", false},
        {28, true, "1V1Demo", false},    {9, false, "SmallClass", true},  {9, true, "1VMvDemo", true},
        {2, true, "SmallClass", false},  {16, true, "SmallClass", false}, {126, true, "SmallClass", false},
        {26, false, "1VMLC", false},     {1, false, "1VN", false},        {12, true, "1VN", false},
        {14, false, "1VN", false},       {8, true, "OpenClass", false},   {9999, false, "Test", false},
        {-5, false, "OpenClass", false},
    };
    for (const Case& c : cases) {
        // The second argument moves with the style, 100 for style 0 and 95 for -5, so rows of
        // different styles do not share a number.
        FakeCourse course(c.style, 100 + c.style, c.demo);
        ServiceQZRoom room;
        ASSERT_TRUE(FinishRoomEnds(kEndsMs)); // the last row's room
        // The previous row's room was destroyed at the end of the loop body and its end may have
        // recorded calls since. Taking them after FinishRoomEnds makes made[0] the first call of
        // this row's room.
        calls.Take();
        room.InitQZRoom(&user, &course, &roomDescriptor);
        const QStringList made = calls.Take();
        ASSERT_GE(made.size(), 2) << c.style;
        EXPECT_EQ(made[0], QStringLiteral("new media %1").arg(c.kind)) << c.style << " " << c.demo;
        EXPECT_EQ(made[1], QStringLiteral("new sink %1").arg(c.kind)) << c.style << " " << c.demo;
        EXPECT_EQ(course.demoAsked > 0, c.demoRead) << c.style;
        // Only the device-test room answers the device-test face.
        room.DeviceTest()->StopVideoWizard();
        EXPECT_EQ(calls.Take().contains("StopVideoWizard()"), c.style == 9999) << c.style;
    }
}

// Follows one room from construction to deletion and compares its calls and log lines with exact
// lists. The second InitQZRoom must add no call, and the teardown calls must come in a fixed
// order.
TEST_F(Lifecycle, InitAndTeardownWriteTheirLinesInOrderAndWindDownBeforeTheThreadStops)
{
    FakeCourse course(2, 4711);
    auto* room = new ServiceQZRoom;
    // Taken while the room exists, because the expected log lines contain it and are compared
    // after the delete.
    const QString address = AddressOf(room);
    room->InitQZRoom(&user, &course, &roomDescriptor);
    EXPECT_EQ(calls.Take(),
              (QStringList{"new media SmallClass", "new sink SmallClass", "InitQZRoom()", "InitQZRoom()",
                           "screen.SetMediaManager(media)", "courseware.SetMediaManager(media)",
                           "window.SetMediaManager(media)"}));
    // Holding the shared pointer lets the test ask isFinished() after the registry has dropped the
    // key.
    QSharedPointer<ThreadTask> thread = MediaThreadRegistry::GetInstance().GetThread(course.GetCourseKey());
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->Name(), "MediaMainThread");
    EXPECT_TRUE(thread->isRunning());

    room->InitQZRoom(&user, &course, &roomDescriptor); // already initialised: no change
    room->EnterQZRoom();
    room->LeaveQZRoom();
    delete room;
    ASSERT_TRUE(FinishRoomEnds(kEndsMs));

    // The courseware capture stops first, then the sink is torn down, then the media side. The
    // last two write the same text, so only their number shows here.
    EXPECT_EQ(calls.Take(), (QStringList{"EnterQZRoom()", "LeaveQZRoom()", "courseware.Stop",
                                         "UninitQZRoom()", "UninitQZRoom()"}));
    EXPECT_TRUE(thread->isFinished());
    EXPECT_FALSE(MediaThreadRegistry::GetInstance().GetThread(course.GetCourseKey()));
    // These are weak references, so null means that nobody holds the three capture sources once
    // the room's end is done.
    EXPECT_TRUE(screen.isNull() && courseware.isNull() && window.isNull());
    // The end's own lines come from its thread, after the close returned:
    // each thread's lines in their order.
    QStringList own;
    QStringList end;
    // Lines are sorted by their text, since the two threads may interleave differently from run to
    // run. "UninitQZRoom-1" goes to end, while "UninitQZRoom start" matches none of the three
    // tests and stays in own, as the closing thread writes it.
    for (const QString& line : log.Since()) {
        (line.contains("UninitQZRoom-") || line.contains("UninitQZRoom finished") ||
                 line.startsWith("roomretire::")
             ? end
             : own)
            << line;
    }
    // Two "init qz room" lines but a single "b_init_qzroom_ true": the repeated InitQZRoom writes
    // its opening line and then stops.
    EXPECT_EQ(own, (QStringList{
                       "ServiceQZRoom::ServiceQZRoom|[Info] ",
                       "ServiceQZRoom::InitQZRoom|init qz room [" + address + "]",
                       "ServiceQZRoom::InitQZRoom|init qz room [" + address + "]",
                       "ServiceQZRoom::InitQZRoom|[Info] b_init_qzroom_ true",
                       "ServiceQZRoom::EnterQZRoom|[Info] ",
                       "ServiceQZRoom::LeaveQZRoom|[Info] [leave class]3-leave qz room",
                       "ServiceQZRoom::~ServiceQZRoom|will ~ServiceQZRoom [" + address + "]",
                       "ServiceQZRoom::UninitQZRoom|[Info] [leave class]UninitQZRoom start",
                       "ServiceQZRoom::UninitQZRoom|[Info] [leave class]the rest on the room ends' thread",
                       "ServiceQZRoom::~ServiceQZRoom|[Info] already ~ServiceQZRoom",
                   }));
    // Five fixed lines and one with a duration. The duration varies, so that last line is compared
    // by its beginning only.
    ASSERT_EQ(end.size(), 6);
    EXPECT_EQ(end.mid(0, 5), (QStringList{
                                 "ServiceQZRoom::UninitQZRoom|[Info] UninitQZRoom-1",
                                 "ServiceQZRoom::UninitQZRoom|[Info] UninitQZRoom-2",
                                 "ServiceQZRoom::UninitQZRoom|[Info] UninitQZRoom-3",
                                 "ServiceQZRoom::UninitQZRoom|[Info] UninitQZRoom-4",
                                 "ServiceQZRoom::UninitQZRoom|[Info] [leave class]UninitQZRoom finished",
                             }));
    EXPECT_TRUE(end.last().startsWith("roomretire::Queue|[Info] room end UninitQZRoom done in "))
        << end.last().toStdString();
}

// Gives InitQZRoom a null in each of its three places, then leaves and tears down a room that was
// never initialised. None of this may reach a part or register a thread.
TEST_F(Lifecycle, NullArgumentsAndUninitialisedCallsAreRefusedCleanly)
{
    FakeCourse course(0, 5);
    ServiceQZRoom room;
    log.Mark();
    room.InitQZRoom(nullptr, &course, &roomDescriptor);
    room.InitQZRoom(&user, nullptr, &roomDescriptor);
    room.InitQZRoom(&user, &course, nullptr);
    room.LeaveQZRoom();
    room.UninitQZRoom(); // never initialised: no line
    const QStringList lines = log.Since();
    // Two lines for each of the three refused inits, two for LeaveQZRoom and none for UninitQZRoom
    // make eight. The constructor's line is not among them because the mark was set after it.
    ASSERT_EQ(lines.size(), 8);
    // The number is 1 for a pointer that was given and 0 for a null one, so "lpUser=0" belongs to
    // the call with the null user.
    EXPECT_EQ(lines[1], "ServiceQZRoom::InitQZRoom|[Info] lpUser=0 null, lpCourse=1 null, lpRoom=1 null");
    EXPECT_EQ(lines[3], "ServiceQZRoom::InitQZRoom|[Info] lpUser=1 null, lpCourse=0 null, lpRoom=1 null");
    EXPECT_EQ(lines[5], "ServiceQZRoom::InitQZRoom|[Info] lpUser=1 null, lpCourse=1 null, lpRoom=0 null");
    EXPECT_EQ(lines.mid(6), (QStringList{"ServiceQZRoom::LeaveQZRoom|[Info] [leave class]3-leave qz room",
                                         "ServiceQZRoom::LeaveQZRoom|[Info] sink_manager_ null"}));
    EXPECT_TRUE(calls.Take().isEmpty());
    EXPECT_FALSE(MediaThreadRegistry::GetInstance().GetThread(course.GetCourseKey()));
}

// Initialises the same room object twice, with a teardown between, for courses of different style
// and key. Nothing of the first course may remain: the second gets its own parts and its own
// running thread.
TEST_F(Lifecycle, ReinitForAnotherCourseGetsAFreshThreadAndParts)
{
    FakeCourse first(9, 1);
    FakeCourse second(26, 2);
    ServiceQZRoom room;
    room.InitQZRoom(&user, &first, &roomDescriptor);
    QSharedPointer<ThreadTask> firstThread =
        MediaThreadRegistry::GetInstance().GetThread(first.GetCourseKey());
    room.UninitQZRoom();
    ASSERT_TRUE(FinishRoomEnds(kEndsMs));
    EXPECT_TRUE(firstThread->isFinished());
    calls.Take();

    room.InitQZRoom(&user, &second, &roomDescriptor);
    EXPECT_EQ(calls.Take().mid(0, 2), (QStringList{"new media 1VMLC", "new sink 1VMLC"}));
    QSharedPointer<ThreadTask> secondThread =
        MediaThreadRegistry::GetInstance().GetThread(second.GetCourseKey());
    ASSERT_TRUE(secondThread);
    // The test still holds firstThread, so the new thread cannot have been given the old one's
    // address, and unequal pointers really mean another object.
    EXPECT_NE(secondThread, firstThread);
    EXPECT_TRUE(secondThread->isRunning());
    EXPECT_FALSE(MediaThreadRegistry::GetInstance().GetThread(first.GetCourseKey()));
}

TEST_F(Lifecycle, TwoRoomsOnOneKeyShareTheThreadUntilTheLastLeaves)
{
    FakeCourse course(12, 33);
    auto a = std::make_unique<ServiceQZRoom>();
    auto b = std::make_unique<ServiceQZRoom>();
    a->InitQZRoom(&user, &course, &roomDescriptor);
    b->InitQZRoom(&user, &course, &roomDescriptor);
    QSharedPointer<ThreadTask> thread = MediaThreadRegistry::GetInstance().GetThread(course.GetCourseKey());
    a.reset();
    // No FinishRoomEnds is needed before this check: with b still initialised, the key must lead
    // to the same thread whether or not a's end is done.
    ASSERT_EQ(MediaThreadRegistry::GetInstance().GetThread(course.GetCourseKey()), thread);
    EXPECT_TRUE(thread->isRunning());
    // The remaining room's media work still runs there.
    EXPECT_TRUE(thread->AddTaskAndWait(
        "probe", [] {}, 5000));
    b.reset();
    ASSERT_TRUE(FinishRoomEnds(kEndsMs));
    EXPECT_TRUE(thread->isFinished());
    EXPECT_FALSE(MediaThreadRegistry::GetInstance().GetThread(course.GetCourseKey()));
}

// Zero is a key like any other here. A registry or room that took 0 to mean "no key" would either
// find no thread after the init or leave it running after the teardown.
TEST_F(Lifecycle, KeyZeroThreadIsReleasedToo)
{
    FakeCourse course(0, 0);
    ASSERT_EQ(course.GetCourseKey(), 0u);
    ServiceQZRoom room;
    room.InitQZRoom(&user, &course, &roomDescriptor);
    QSharedPointer<ThreadTask> thread = MediaThreadRegistry::GetInstance().GetThread(0);
    ASSERT_TRUE(thread);
    room.UninitQZRoom();
    ASSERT_TRUE(FinishRoomEnds(kEndsMs));
    EXPECT_TRUE(thread->isFinished());
    EXPECT_FALSE(MediaThreadRegistry::GetInstance().GetThread(0));
}

TEST_F(Lifecycle, NoFactoriesLeavesEveryTargetAbsentButStillOwnsTheThread)
{
    // Must come before InitQZRoom, which then finds no maker for the kind that style 2 selects.
    RoomFactories::Instance().Clear();
    FakeCourse course(2, 9);
    ServiceQZRoom room;
    log.Mark();
    room.InitQZRoom(&user, &course, &roomDescriptor);
    room.Video()->StartVideo(true);
    EXPECT_EQ(room.getCaptureVideoSource(), nullptr);
    // The first line, InitQZRoom's opening one, is left out by mid(1). StartVideo still logs its
    // argument before it reports the null media manager.
    EXPECT_EQ(log.Since().mid(1),
              (QStringList{"ServiceQZRoom::InitQZRoom|[Info] room kind SmallClass not available",
                           "ServiceQZRoom::StartVideo|(bPublishVideo=1)",
                           "ServiceQZRoom::StartVideo|[Info] media_manager_ null"}));
    EXPECT_TRUE(MediaThreadRegistry::GetInstance().GetThread(course.GetCourseKey()));
    room.UninitQZRoom();
    // Checked straight after UninitQZRoom with no wait for the end, so the key has to be dropped
    // within the call itself.
    EXPECT_FALSE(MediaThreadRegistry::GetInstance().GetThread(course.GetCourseKey()));
}

// A media manager that, like the real one, takes the course thread when made
// and leaves the AV side there when torn down.
class ThreadedMedia final : public RecordingMedia
{
public:
    // Looks the thread up while being made, so the room must have registered it before it calls
    // the media factory. Otherwise m_thread would be null when UninitQZRoom uses it.
    ThreadedMedia(CallLog& log, const IQZCourse* course)
        : RecordingMedia(log, course->GetCourseStyle(), false),
          m_thread(MediaThreadRegistry::GetInstance().GetThread(course->GetCourseKey()))
    {
    }
    // Waits up to 25000 ms for a task on the course thread. The recorded line ends in 1 only if
    // the task ran in that time and on that thread, so a course thread stopped too early shows up
    // as 0.
    void UninitQZRoom() override
    {
        bool onCourseThread = false;
        const bool ran = m_thread->AddTaskAndWait(
            "LeaveAVRoom", [&] { onCourseThread = m_thread->IsCurrentThread(); }, 25000);
        m_log.Add(QStringLiteral("left AV room on course thread: %1").arg(ran && onCourseThread));
    }
    QSharedPointer<ThreadTask> m_thread;
};

// A sink with its own thread whose handler waits on a course-thread task;
// that task waits until the sink's teardown has begun.
class ThreadedSink final : public RecordingSink
{
public:
    ThreadedSink(CallLog& log, const IQZCourse* course)
        : RecordingSink(log), m_course(MediaThreadRegistry::GetInstance().GetThread(course->GetCourseKey())),
          m_thread(new ThreadTask("SinkManagerThread"))
    {
    }
    // UninitQZRoom has normally stopped the thread already. Stopping it here as well covers a sink
    // that is deleted without a teardown, since the handler uses members of the sink.
    ~ThreadedSink() override { m_thread->StopAndJoin(); }
    // Ties up both threads. The handler on the sink's thread posts a task to the course thread and
    // waits for its answer, while that task waits for the teardown gate. Call it once per sink, as
    // a second set_value on m_handlerWaiting would throw.
    void EnterQZRoom() override
    {
        m_thread->AddTask("OnEnterClass", [this] {
            // Shared with the course task, because the handler may give up waiting and return
            // before the task sets the value.
            auto done = std::make_shared<std::promise<void>>();
            std::future<void> finished = done->get_future();
            // A local copy of the pointer, so that the course task captures no pointer to the sink
            // and depends on nothing the sink owns alone.
            auto teardown = m_teardown;
            m_course->AddTask("GetVideoDeviceList", [teardown, done] {
                teardown->wait();
                done->set_value();
            });
            m_handlerWaiting.set_value();
            // The wait is bounded, so a teardown in the wrong order is recorded as "handler
            // answered: 0" instead of hanging the test.
            const bool answered =
                finished.wait_for(std::chrono::milliseconds(testsupport::Patience(22000))) ==
                std::future_status::ready;
            m_log.Add(QStringLiteral("handler answered: %1").arg(answered));
        });
    }
    // The gate must open before the join. The other way round, the join would wait for the
    // handler, the handler for the course task, and that task for the gate, until the handler's
    // wait ran out.
    void UninitQZRoom() override
    {
        m_teardownGate.set_value();
        m_thread->StopAndJoin();
        m_log.Add("sink thread stopped");
    }
    // Can be called once only, as a promise hands out its future a single time and throws after
    // that.
    std::future<void> HandlerWaiting() { return m_handlerWaiting.get_future(); }

private:
    QSharedPointer<ThreadTask> m_course;
    std::unique_ptr<ThreadTask> m_thread;
    std::promise<void> m_handlerWaiting;
    std::promise<void> m_teardownGate;
    // Built from m_teardownGate, so it has to stay declared after it: members are initialised in
    // the order of declaration. The same holds for m_teardown below, which copies this one.
    std::shared_future<void> m_teardownShared = m_teardownGate.get_future().share();
    std::shared_ptr<std::shared_future<void>> m_teardown =
        std::make_shared<std::shared_future<void>>(m_teardownShared);
};

// Deletes a room while its sink's handler and its course thread are waiting on each other's
// progress. The close must return early, and the end must still let the handler get its answer
// before the media side leaves on the course thread.
TEST_F(Lifecycle, TeardownWithABlockedSinkHandlerAndACourseThreadLeaveReturnsPromptly)
{
    // Filled in by the sink factory below when InitQZRoom runs, and not to be used after the room
    // is deleted.
    ThreadedSink* sink = nullptr;
    RoomFactories::Instance().SetRoomKind(
        RoomKind::SmallClass,
        [this](const IQZUser*, const IQZCourse* course) { return new ThreadedMedia(calls, course); },
        [this, &sink](const IQZUser*, const IQZCourse* course, const IQZRoom*) {
            sink = new ThreadedSink(calls, course);
            return sink;
        });
    FakeCourse course(2, 808);
    auto* room = new ServiceQZRoom;
    room->InitQZRoom(&user, &course, &roomDescriptor);
    QSharedPointer<ThreadTask> courseThread =
        MediaThreadRegistry::GetInstance().GetThread(course.GetCourseKey());
    room->EnterQZRoom();
    // Makes sure the handler has posted its task and is at its wait before the delete. Without
    // this the room might close before the blocked state exists, and the test would prove nothing.
    ASSERT_EQ(sink->HandlerWaiting().wait_for(std::chrono::milliseconds(testsupport::Patience(10000))),
              std::future_status::ready);
    calls.Take();

    QElapsedTimer timer;
    timer.start();
    delete room;
    // The limit lies well below the handler's own 22000 ms, so a close that only got through when
    // the handler gave up would fail here.
    EXPECT_LT(timer.elapsed(), 10000);
    ASSERT_TRUE(FinishRoomEnds(kEndsMs));
    EXPECT_EQ(calls.Take(), (QStringList{"courseware.Stop", "handler answered: 1", "sink thread stopped",
                                         "left AV room on course thread: 1"}));
    EXPECT_TRUE(courseThread->isFinished());
    // Lets go of the test's own reference, so that it does not keep the thread object alive while
    // the names are read.
    courseThread.reset();
    for (const QString& name : ThreadManager::GetInstance()->ThreadNames()) {
        EXPECT_NE(name, "MediaMainThread");
        EXPECT_NE(name, "SinkManagerThread");
    }
}

// A room closed on the window's thread while its engine is slow to leave
// (its course thread busy, as on a loaded machine): the close returns at
// once; the sink's end, the media side's leave on the course thread and the
// thread's stop follow, in that order, once the engine is done.
TEST_F(Lifecycle, TheCloseWaitsNeitherForTheEnginesLeaveNorForTheThreadsStop)
{
    // The media side needs the course thread to leave but the sink does not, so a busy course
    // thread holds up just the later part of the end.
    RoomFactories::Instance().SetRoomKind(
        RoomKind::SmallClass,
        [this](const IQZUser*, const IQZCourse* course) { return new ThreadedMedia(calls, course); },
        [this](const IQZUser*, const IQZCourse*, const IQZRoom*) { return new RecordingSink(calls); });
    FakeCourse course(2, 809);
    auto* room = new ServiceQZRoom;
    room->InitQZRoom(&user, &course, &roomDescriptor);
    QSharedPointer<ThreadTask> courseThread =
        MediaThreadRegistry::GetInstance().GetThread(course.GetCourseKey());
    std::promise<void> engineDone;
    std::shared_future<void> done = engineDone.get_future().share();
    // Occupies the course thread until engineDone is set, or for about five seconds. A close that
    // waited for it would overrun the 1000 ms limit below, yet the test could not hang.
    courseThread->AddTask("SlowEngine",
                          [done] { done.wait_for(std::chrono::milliseconds(testsupport::Patience(5000))); });
    calls.Take();

    QElapsedTimer timer;
    timer.start();
    delete room;
    EXPECT_LT(timer.elapsed(), 1000) << "the close waited for the engine";
    EXPECT_FALSE(courseThread->isFinished());
    EXPECT_FALSE(MediaThreadRegistry::GetInstance().GetThread(course.GetCourseKey()))
        << "a room made now would share the closing room's thread";
    // Released only after the checks above, which need the course thread to be still busy.
    engineDone.set_value();
    ASSERT_TRUE(FinishRoomEnds(kEndsMs));
    EXPECT_EQ(calls.Take(),
              (QStringList{"courseware.Stop", "UninitQZRoom()", "left AV room on course thread: 1"}));
    EXPECT_TRUE(courseThread->isFinished());
}

// A room made for the same course while the last one's end still runs (a
// retest right after its close): the making does not wait for that end, and
// the new room's first step on its course thread comes after it.
TEST_F(Lifecycle, ARoomMadeWhileTheLastRoomsEndRunsWaitsForItOnItsCourseThreadOnly)
{
    // The threaded media manager records when the last room has left, which gives the mark that
    // the new room's step is compared with.
    RoomFactories::Instance().SetRoomKind(
        RoomKind::SmallClass,
        [this](const IQZUser*, const IQZCourse* course) { return new ThreadedMedia(calls, course); },
        [this](const IQZUser*, const IQZCourse*, const IQZRoom*) { return new RecordingSink(calls); });
    FakeCourse course(2, 810);
    auto* last = new ServiceQZRoom;
    last->InitQZRoom(&user, &course, &roomDescriptor);
    std::promise<void> engineDone;
    std::shared_future<void> done = engineDone.get_future().share();
    MediaThreadRegistry::GetInstance().GetThread(course.GetCourseKey())->AddTask("SlowEngine", [done] {
        done.wait_for(std::chrono::milliseconds(testsupport::Patience(10000)));
    });
    delete last;

    ServiceQZRoom next;
    next.InitQZRoom(&user, &course, &roomDescriptor);
    // A wait of zero just asks whether the ends are done. False means the last room's end is still
    // running, so InitQZRoom cannot have waited for it.
    EXPECT_FALSE(FinishRoomEnds(0)) << "the making waited for the last room's end";
    QSharedPointer<ThreadTask> nextThread =
        MediaThreadRegistry::GetInstance().GetThread(course.GetCourseKey());
    ASSERT_TRUE(nextThread);
    // Queued while the last room's end is still held up by SlowEngine. If the new thread ran it at
    // once, it would be recorded before the leave.
    nextThread->AddTask("FirstStep", [this] { calls.Add("the new room's first step"); });
    engineDone.set_value();
    ASSERT_TRUE(FinishRoomEnds(kEndsMs));
    // FinishRoomEnds speaks for the closed room only. This empty task, queued after FirstStep,
    // makes sure that step has run before the calls are taken.
    ASSERT_TRUE(nextThread->AddTaskAndWait(
        "Drain", [] {}, testsupport::Patience(10000)));
    const QStringList seen = calls.Take();
    const int end = seen.indexOf("left AV room on course thread: 1");
    ASSERT_GE(end, 0) << seen.join('\n').toStdString();
    // A step that was never recorded has index -1 and fails here too, since end is known to be at
    // least 0.
    EXPECT_GT(seen.indexOf("the new room's first step"), end) << seen.join('\n').toStdString();
}

} // namespace
