/*
 * Runs a media manager against scripted engines 8 and 12 and checks how it enters, changes, loses
 * and leaves a room. A test usually builds the room with Make, sends an engine list through
 * SwitchTo or OnAVSDKListChangeNotify, then compares what came out: notices on the bus, engine
 * calls in the script, hooks on the sink, lines in the log. Switches and quits run on the media
 * thread, so a test waits for a closing notice such as OnFinishedQZRoom before it reads these
 * records. The records grow until cleared, which is why they are emptied between phases. Table
 * tests make a new manager and course for each row, and drop the manager before its thread and
 * course.
 */
#include "com/Library.h"
#include "config/IniManager.h"
#include "helpers/MediaHarness.h"
#include "helpers/RoomStrategy.h"
#include "report/RealLogModel.h"
#include "room/IRoomStateNotify.h"
#include "room/LiveStreamConfig.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <thread>

namespace {

// Keeps the calls that do not begin with the prefix, in their order. A call shorter than the
// prefix compares unequal and is kept; an empty prefix would match every call and return nothing.
// The tests use it to leave out the SetValue calls, whose number depends on the room's style and
// role.
std::vector<std::string> Without(const std::vector<std::string>& calls, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& c : calls) {
        if (c.compare(0, prefix.size(), prefix) != 0) {
            out.push_back(c);
        }
    }
    return out;
}

// Follows one whole visit: entry, quit, and a notice that comes after the quit. The login
// arguments end in 2,1,20,2 because the room has style 2 and the user's roleStyle is 1; with
// roleStyle left alone, as in the next test, the second of these is 0.
TEST_F(MediaTest, EntrySwitchEntersTheRoomAndAQuitLeavesIt)
{
    user.roleStyle = 1;
    Make(2);
    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"))
        << bus.Lines().join('\n').toStdString();
    // The figures in the switch notices are the mode, the engine and the result code. Mode 1 is
    // the entry switch, 2 a switch in class, so "OnAVSDKSwitched 1 8 0" is an entry that reached
    // engine 8.
    EXPECT_EQ(bus.Lines(), (QStringList{"OnAVSDKValidList 8", "OnAVSDKSwitching 1 8 0", "OnEnterQZRoom 0",
                                        "OnAVSDKSwitched 1 8 0"}));
    EXPECT_EQ(media->GetCurrentSDK(), SDK_STRELL8);
    QString version;
    media->GetSDKVersion(version);
    EXPECT_EQ(version, "scripted-8");
    QString recorded;
    // The engine reached is also written to the ini file. After a failed switch the same entry
    // reads "0", as the test of the failed steps checks.
    IniManager::GetSubConfigIniValue("/SDKInfo/sdk", "", recorded);
    EXPECT_EQ(recorded, "8");

    const quint64 key = course->GetCourseKey();
    const std::string k = std::to_string(key);
    // Login: own id, course key, style, role code, scene, speech engine.
    EXPECT_EQ(
        Without(scripted::CallNames(), "8.SetValue"),
        (std::vector<std::string>{"8.Created", "8.InitRuntime",
                                  "8.StartAVRuntime(" + std::to_string(user.uid) + "," + k + ",2,1,20,2)",
                                  "8.CreateAVRoom(" + k + ")", "8.InitRoom", "8.EnterRoom"}));
    // Engine steps on the course thread, reports from the runtime's.
    for (const scripted::Call& c : scripted::Calls()) {
        EXPECT_EQ(c.thread, "MediaMainThread") << c.name;
    }

    // Both records are emptied here so that the exact comparisons below see the quit's traffic
    // alone.
    bus.Clear();
    scripted::ClearCalls();
    media->QuitQZRoom();
    // The second quit must add nothing: one leave and one finish are expected, and one run of the
    // engine's closing calls.
    media->QuitQZRoom();
    ASSERT_TRUE(bus.WaitFor("OnFinishedQZRoom"));
    // The entry's sink hook ran before the quit, on the same thread.
    EXPECT_EQ(sinkCalls.Take(), QStringList{"OnFirstAVSDKSwitched"});
    EXPECT_EQ(bus.Lines(), (QStringList{"OnLeaveQZRoom 0", "OnFinishedQZRoom"}));
    EXPECT_EQ(scripted::CallNames(),
              (std::vector<std::string>{"8.LeaveRoom", "8.UninitRoom", "8.DestroyAVRoom(" + k + ")",
                                        "8.StopAVRuntime", "8.UninitRuntime"}));
    // The engine's library is unloaded by the quit itself, while the manager still exists.
    EXPECT_FALSE(com::Library::IsMapped(adapters.Path("libAVRTStrellEx.so").toStdString()));
    EXPECT_EQ(scripted::LiveObjects(), 0);
    // A notice while quitting changes nothing.
    media->OnAVSDKListChangeNotify(Notice({12}));
    // The bus is read after the manager is gone and still holds just the two lines of the quit, so
    // the notice for engine 12 started no switch.
    media.reset();
    EXPECT_EQ(bus.Lines(), (QStringList{"OnLeaveQZRoom 0", "OnFinishedQZRoom"}));
}

// The old engine has to be closed down completely, from LeaveRoom to UninitRuntime, before the new
// one is created, so the two are not in the room together. The exact list of calls fixes that
// order.
TEST_F(MediaTest, SwitchFromOneEngineToTheOtherRunsTheStepsInOrder)
{
    Make(2);
    // The engine switched away from later. Its calls and notices are cleared next, so the lists
    // below begin with its LeaveRoom.
    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    scripted::ClearCalls();
    bus.Clear();
    const std::string k = std::to_string(course->GetCourseKey());
    ASSERT_TRUE(SwitchTo({12, 8}, SDK_SWITCH_IN_CLASS, "OnAVSDKSwitched 2 12 0"));
    EXPECT_EQ(
        Without(scripted::CallNames(), "12.SetValue"),
        (std::vector<std::string>{"8.LeaveRoom", "8.UninitRoom", "8.DestroyAVRoom(" + k + ")",
                                  "8.StopAVRuntime", "8.UninitRuntime", "12.Created", "12.InitRuntime",
                                  "12.StartAVRuntime(" + std::to_string(user.uid) + "," + k + ",2,0,20,2)",
                                  "12.CreateAVRoom(" + k + ")", "12.InitRoom", "12.EnterRoom"}));
    EXPECT_FALSE(com::Library::IsMapped(adapters.Path("libAVRTStrellEx.so").toStdString()));
    EXPECT_TRUE(com::Library::IsMapped(adapters.Path("libAgoraRtBridge.so").toStdString()));
    // Not the entry switch: no valid list, no sink hook.
    EXPECT_EQ(bus.Lines(),
              (QStringList{"OnAVSDKSwitching 2 12 0", "OnEnterQZRoom 0", "OnAVSDKSwitched 2 12 0"}));

    // The engine in use first in the list: nothing is switched.
    scripted::ClearCalls();
    // Since() returns what was logged after this mark. The first notice names engine 12, which is
    // already in use; the second carries 42 as its course id, which is not this room's. Each is
    // turned down with its own log line.
    log.Mark();
    media->OnAVSDKListChangeNotify(Notice({12}));
    media->OnAVSDKListChangeNotify(Notice({8}, 42));
    // The quit also works as a fence: once it has finished, the two notices before it have been
    // dealt with. Had either caused a switch, the first engine call would not be the quit's own
    // 12.LeaveRoom.
    media->QuitQZRoom();
    ASSERT_TRUE(bus.WaitFor("OnFinishedQZRoom"));
    const QStringList lines = log.Since();
    EXPECT_TRUE(lines.contains(
        "MediaManager::OnAVSDKListChangeNotify|[Info] sdk_switch_ok_ == data.vec_sdk_[0] ==12"));
    EXPECT_TRUE(lines.contains("MediaManager::OnAVSDKListChangeNotify|[Info] data.cid_ != cid_"));
    EXPECT_EQ(scripted::CallNames().front(), "12.LeaveRoom");
}

// A running class keeps its engine when the list it is told is empty or
// names an engine this client does not have: nothing is left, nothing is
// reported as a failed switch, and the log says why.
TEST_F(MediaTest, AnEmptyOrUnknownListKeepsTheEngineInUse)
{
    Make(2);
    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    scripted::ClearCalls();
    bus.Clear();
    log.Mark();
    // Neither notice touches the engine, but they differ on the bus: the empty list is only
    // logged, while the unknown engine is also announced with OnLocalNoSDKNotify 9.
    media->OnAVSDKListChangeNotify(Notice({}));
    media->OnAVSDKListChangeNotify(Notice({9}));
    media->QuitQZRoom();
    ASSERT_TRUE(bus.WaitFor("OnFinishedQZRoom"));
    EXPECT_EQ(bus.Lines(), (QStringList{"OnLocalNoSDKNotify 9", "OnLeaveQZRoom 0", "OnFinishedQZRoom"}));
    EXPECT_EQ(scripted::CallNames().front(), "8.LeaveRoom");
    const QStringList lines = log.Since();
    EXPECT_TRUE(lines.contains(
        "MediaManager::OnAVSDKListChangeNotify|[Info] engine 8 kept, no switch to an empty list"));
    EXPECT_TRUE(lines.contains(
        "MediaManager::OnAVSDKListChangeNotify|[Info] engine 9 is not registered; engine 8 kept"));
}

// Every failure code of a switch, with its error record.
TEST_F(MediaTest, FailedStepsEndTheSwitchWithTheirCode)
{
    // The log's sender stays set past the test, on the log's thread: what
    // it writes to goes with the last of them.
    struct Records
    {
        // Guards the lines, which the log's thread appends to while the test searches and clears
        // them.
        std::mutex lock;
        QStringList lines;
    };
    const auto records = std::make_shared<Records>();
    RealLogModel::GetInstance()->SetTextLogSender([records](int, const QString& envelope) {
        std::lock_guard<std::mutex> guard(records->lock);
        records->lines << envelope;
    });
    RealLogModel::GetInstance()->Init();

    // One step made to fail and the code the switch must end with. In the reply the first number
    // is what the call itself returns, the second the code its report carries, and the flag at the
    // end means that no report comes.
    struct Row
    {
        const char* name;
        const char* op;
        scripted::Reply reply;
        int code;
    };
    // Different failures share a code: a runtime that does not start and a login that is refused
    // or answered with 5 all give -100, and a room that is not made or not entered gives -108
    // whatever the engine's own number was. Missing answers are told apart, -8 for the login and
    // -9 for the enter.
    const std::vector<Row> rows = {
        {"init fails", "InitRuntime", {int(com::E_FAIL), 0, 0, false}, -100},
        {"login refused", "StartAVRuntime", {int(com::E_FAIL), 0, 0, false}, -100},
        {"login code 5", "StartAVRuntime", {0, 5, 0, false}, -100},
        {"login unanswered", "StartAVRuntime", {0, 0, 0, true}, -8},
        {"room not made", "CreateAVRoom", {int(com::E_FAIL), 0, 0, false}, -108},
        {"enter -2002", "EnterRoom", {0, -2002, 0, false}, -108},
        {"enter unanswered", "EnterRoom", {0, 0, 0, true}, -9},
    };
    Make(2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only an unanswered step waits out the time-out; the others must not
        // hit it while a loaded machine maps the engine.
        media->SetStepTimeoutMs(row.reply.never ? 1500 : 20000);
        // Reset comes before SetReply because it drops the reply of the row before. The last
        // switch of this test relies on the same thing: engine 12 enters although the final row
        // had left EnterRoom unanswered.
        scripted::Reset();
        scripted::SetReply(row.op, row.reply);
        bus.Clear();
        const QString end = QStringLiteral("OnAVSDKSwitched 2 8 %1").arg(row.code);
        ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_IN_CLASS, end)) << bus.Lines().join('\n').toStdString();
        QString recorded;
        IniManager::GetSubConfigIniValue("/SDKInfo/sdk", "", recorded);
        EXPECT_EQ(recorded, "0");
        // The error record carries the code as an unsigned 32-bit number, so -100 is looked for as
        // 4294967196 and -8 as 4294967288. The quotes are escaped because the record may sit as
        // text inside another JSON string; the search below also accepts the form without
        // backslashes.
        const QString reason = QStringLiteral("\\\"app_switch_reason\\\":\\\"%1\\\"").arg(quint32(row.code));
        QElapsedTimer wait;
        wait.start();
        bool seen = false;
        // The record is sent on the log's thread and may come after the switch notice, so it is
        // polled for. The lock is held only for the search, not for the sleep, so that the sender
        // can add lines in between.
        while (!seen && wait.elapsed() < testsupport::Patience(3000)) {
            {
                std::lock_guard<std::mutex> guard(records->lock);
                seen =
                    records->lines.filter("sdk_switch_error").filter(reason).size() > 0 ||
                    records->lines.filter("sdk_switch_error").filter(QString(reason).remove('\\')).size() > 0;
            }
            if (!seen) {
                QThread::msleep(5);
            }
        }
        std::lock_guard<std::mutex> guard(records->lock);
        EXPECT_TRUE(seen) << records->lines.join('\n').toStdString();
        // Needed between rows because codes repeat: the record of one -100 row would otherwise
        // satisfy the next.
        records->lines.clear();
    }
    // Nothing of a failed engine stays loaded once the next switch starts.
    media->SetStepTimeoutMs(20000);
    scripted::Reset();
    bus.Clear();
    // Starting engine 12 is what clears away the remains of the last failed switch, so the library
    // of engine 8 is looked for only after it.
    ASSERT_TRUE(SwitchTo({12}, SDK_SWITCH_IN_CLASS, "OnAVSDKSwitched 2 12 0"));
    EXPECT_FALSE(com::Library::IsMapped(adapters.Path("libAVRTStrellEx.so").toStdString()));
    RealLogModel::GetInstance()->UnInit();
}

// One case of the entry switch: the server's list, the circumstances, and what must come out. The
// bus list leaves out the two lines of the quit that ends the run.
struct ChoiceRow
{
    const char* name;
    int style;
    ManagerKind kind;
    std::vector<int> server;
    // The text for the ini setting that forces an engine; "0" forces none.
    const char* forced;
    // When true, the user's own id is put on the course as one of its two members; when false,
    // that entry is not set.
    bool ownIsMember;
    const char* failing; // the script's failing op ("12.EnterRoom": on engine 12 only), or ""
    QStringList bus;
    QStringList sink;
    // The number of EnterRoom calls over all engines. An engine that fails before that step counts
    // as none.
    int attempts;
};

class EngineChoiceTest : public MediaTest
{
protected:
    // Plays one row in a room of its own, from the script's reset to the release of the thread, so
    // that rows do not affect each other.
    void Run(const ChoiceRow& row)
    {
        SCOPED_TRACE(row.name);
        scripted::Reset();
        IniManager::SetTestmodeIniValue("/TestMode/ForceSDK", row.forced);
        const std::string failing = row.failing;
        // The two kinds of failure arrive by different ways: InitRuntime fails through its return
        // value, while another step is accepted and then reported with code -1. The search finds
        // the name with or without an engine number in front, so "8.InitRuntime" takes this branch
        // too.
        if (failing.find("InitRuntime") != std::string::npos) {
            scripted::SetReply(failing, {int(com::E_FAIL), 0, 0, false});
        } else if (!failing.empty()) {
            scripted::SetReply(failing, {0, -1, 0, false});
        }
        Make(row.style, row.kind);
        if (row.ownIsMember) {
            course->int64s[30001] = user.uid;
        }
        course->int64s[30002] = 99;
        // Drops what making the room has produced, on the bus and then on the sink, so that only
        // the effects of the notice are compared.
        bus.Clear();
        sinkCalls.Take();
        media->SetSwitchMode(SDK_SWITCH_ENTRY);
        media->OnAVSDKListChangeNotify(Notice(row.server));
        // The quit runs after the switch on the same thread.
        media->QuitQZRoom();
        // The end of the quit is the one notice that suits every row. Waiting for OnAVSDKSwitched
        // would not do, since the row with the unregistered engine expects no such line.
        ASSERT_TRUE(bus.WaitFor("OnFinishedQZRoom"));
        QStringList lines = bus.Lines();
        lines.removeAll("OnLeaveQZRoom 0");
        lines.removeAll("OnFinishedQZRoom");
        EXPECT_EQ(lines, row.bus);
        EXPECT_EQ(sinkCalls.Take(), row.sink);
        // Counts across engines: with "8.EnterRoom" failing and the list 8,12, one call on 8 and
        // one on 12 make 2.
        int entered = 0;
        for (const std::string& c : scripted::CallNames()) {
            entered += c.find(".EnterRoom") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(entered, row.attempts);
        // The order matters: the manager goes first, then its thread, which is found by the course
        // key, and the course last because the key is read from it.
        media.reset();
        MediaThreadRegistry::GetInstance().ReleaseThread(course->GetCourseKey());
        course.reset();
        IniManager::SetTestmodeIniValue("/TestMode/ForceSDK", "0");
    }
};

// Checks which engine is tried, when the next one is tried, and what the others in the class are
// told. A forced engine replaces the server's list, even an empty one. An empty list ends with -6,
// and an unregistered first engine ends the attempt although a known one follows it; neither calls
// the sink.
TEST_F(EngineChoiceTest, EngineChoiceAndFallbackAsATable)
{
    // A fallback stays within one switch: with 8 failing to enter, the bus announces 8 once and
    // closes with "OnAVSDKSwitched 1 12 0", and the sink gets 12,8, the list with the reached
    // engine moved to the front. If no engine is reached, the closing line names the first engine,
    // 8, with its code, and no list is proposed. The one-to-one user who is not a member stops
    // after the first engine, hence 1 attempt.
    const std::vector<ChoiceRow> rows = {
        {"server's first",
         2,
         ManagerKind::Base,
         {8, 12},
         "0",
         true,
         "",
         {"OnAVSDKValidList 8,12", "OnAVSDKSwitching 1 8 0", "OnEnterQZRoom 0", "OnAVSDKSwitched 1 8 0"},
         {"OnFirstAVSDKSwitched"},
         1},
        {"forced engine",
         2,
         ManagerKind::Base,
         {8},
         "12",
         true,
         "",
         {"OnAVSDKValidList 12", "OnAVSDKSwitching 1 12 0", "OnEnterQZRoom 0", "OnAVSDKSwitched 1 12 0"},
         {"OnFirstAVSDKSwitched"},
         1},
        {"forced engine, empty list",
         2,
         ManagerKind::Base,
         {},
         "12",
         true,
         "",
         {"OnAVSDKValidList 12", "OnAVSDKSwitching 1 12 0", "OnEnterQZRoom 0", "OnAVSDKSwitched 1 12 0"},
         {"OnFirstAVSDKSwitched"},
         1},
        {"empty list", 2, ManagerKind::Base, {}, "0", true, "", {"OnAVSDKSwitched 1 0 -6"}, {}, 0},
        {"unregistered engine", 2, ManagerKind::Base, {9, 8}, "0", true, "", {"OnLocalNoSDKNotify 9"}, {}, 0},
        // A member asks the class to move only to an engine it reached.
        {"no engine of the list reached: nothing proposed",
         2,
         ManagerKind::Base,
         {8, 12},
         "0",
         true,
         "EnterRoom",
         {"OnAVSDKValidList 8,12", "OnAVSDKSwitching 1 8 0", "OnAVSDKSwitched 1 8 -108"},
         {"OnFirstAVSDKSwitched"},
         2},
        {"the first engine fails to enter, the next is reached and proposed",
         2,
         ManagerKind::Base,
         {8, 12},
         "0",
         true,
         "8.EnterRoom",
         {"OnAVSDKValidList 8,12", "OnAVSDKSwitching 1 8 0", "OnEnterQZRoom 0", "OnAVSDKSwitched 1 12 0"},
         {"ChangeSDKList 12,8", "OnFirstAVSDKSwitched"},
         2},
        {"one-to-one member without extra attempts",
         0,
         ManagerKind::OneToOne,
         {8, 12},
         "0",
         true,
         "8.EnterRoom",
         {"OnAVSDKValidList 8,12", "OnAVSDKSwitching 1 8 0", "OnEnterQZRoom 0", "OnAVSDKSwitched 1 12 0"},
         {"ChangeSDKList 12,8", "OnFirstAVSDKSwitched"},
         2},
        // An engine that does not load here is passed over like one that
        // cannot be entered.
        {"the first engine does not load here, the next is reached and proposed",
         0,
         ManagerKind::OneToOne,
         {8, 12},
         "0",
         true,
         "8.InitRuntime",
         {"OnAVSDKValidList 8,12", "OnAVSDKSwitching 1 8 0", "OnEnterQZRoom 0", "OnAVSDKSwitched 1 12 0"},
         {"ChangeSDKList 12,8", "OnFirstAVSDKSwitched"},
         1},
        {"no engine loads here: nothing proposed",
         0,
         ManagerKind::OneToOne,
         {8, 12},
         "0",
         true,
         "InitRuntime",
         {"OnAVSDKValidList 8,12", "OnAVSDKSwitching 1 8 0", "OnAVSDKSwitched 1 8 -100"},
         {"OnFirstAVSDKSwitched"},
         0},
        {"one-to-one third party",
         0,
         ManagerKind::OneToOne,
         {8, 12},
         "0",
         false,
         "EnterRoom",
         {"OnAVSDKValidList 8,12", "OnAVSDKSwitching 1 8 0", "OnAVSDKSwitched 1 8 -108"},
         {"OnFirstAVSDKSwitched"},
         1},
    };
    for (const ChoiceRow& row : rows) {
        Run(row);
    }
}

TEST_F(EngineChoiceTest, OneToOneEntryTriesEngine8AsOftenAsTheStrategySays)
{
    // Written before Run makes the room. Times 2 adds two tries on engine 8: three failed enters
    // there and one that succeeds on 12 make the 4 attempts, against 2 for the same case without
    // this node.
    WriteStrategyNodes({{"STRELL_RECONN_TIMES", R"({"Times":2})"}});
    Run({"one-to-one extra attempts",
         0,
         ManagerKind::OneToOne,
         {8, 12},
         "0",
         true,
         "8.EnterRoom",
         {"OnAVSDKValidList 8,12", "OnAVSDKSwitching 1 8 0", "OnEnterQZRoom 0", "OnAVSDKSwitched 1 12 0"},
         {"ChangeSDKList 12,8", "OnFirstAVSDKSwitched"},
         4});
}

// A waiting step must accept only the report of its own kind and time. Taking the login report for
// the enter's answer would end the switch with 0 instead of -9, the code of an unanswered enter.
TEST_F(MediaTest, ReportsCompleteOnlyTheirOwnStep)
{
    Make(2, ManagerKind::Base, 400);
    // A login report while the enter step waits does not complete it.
    scripted::SetReply("EnterRoom", {0, 0, 0, true});
    media->SetSwitchMode(SDK_SWITCH_IN_CLASS);
    media->OnAVSDKListChangeNotify(Notice({8}));
    // The report must not be injected before the enter step has begun, or it would meet the login
    // step, which it does belong to.
    ASSERT_TRUE(scripted::WaitForCall("8.EnterRoom", testsupport::Patience(5000)));
    scripted::Inject("login", 0);
    ASSERT_TRUE(bus.WaitFor("OnAVSDKSwitched 2 8 -9"));
    // A late enter report after the time-out completes nothing either.
    scripted::Inject("enter", 0);
    log.Mark();
    // An empty reply makes EnterRoom answer normally again. The late enter report above must not
    // have disturbed the switch that follows, which has to run through to 0.
    scripted::SetReply("EnterRoom", {});
    bus.Clear();
    ASSERT_TRUE(SwitchTo({12}, SDK_SWITCH_IN_CLASS, "OnAVSDKSwitched 2 12 0"));
}

TEST_F(MediaTest, TheSameRoomEntersAgainAfterALeave)
{
    Make(2);
    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    media->QuitQZRoom();
    ASSERT_TRUE(bus.WaitFor("OnFinishedQZRoom"));
    // The second entry gives the same lines as the first, so the first one's lines are removed
    // before they can satisfy the checks below.
    bus.Clear();
    scripted::ClearCalls();
    // The class entered again in the same initialised room.
    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"))
        << bus.Lines().join('\n').toStdString();
    EXPECT_TRUE(bus.Lines().contains("OnEnterQZRoom 0"));
    EXPECT_EQ(media->GetCurrentSDK(), SDK_STRELL8);
    EXPECT_FALSE(ScriptedCalls("8.EnterRoom").empty());
    // And leaves again.
    bus.Clear();
    media->QuitQZRoom();
    ASSERT_TRUE(bus.WaitFor("OnFinishedQZRoom"));
    EXPECT_EQ(bus.Lines(), (QStringList{"OnLeaveQZRoom 0", "OnFinishedQZRoom"}));
}

// Callers' threads read the AV room while a quit releases it on the media
// thread (the fault shows under the thread and address checkers).
TEST_F(MediaTest, RoomReadsOnOtherThreadsRaceTheQuitWithoutFault)
{
    Make(2);
    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            media->Audio().GetMicEnhanceLevel();
            ++reads;
        }
    });
    // The reader is running before the quit starts, so the two overlap.
    const bool reading = testsupport::WaitFor([&] { return reads.load() > 0; }, 10000);
    media->QuitQZRoom();
    const bool finished = bus.WaitFor("OnFinishedQZRoom");
    stop.store(true);
    reader.join();
    ASSERT_TRUE(reading);
    ASSERT_TRUE(finished);
    // With the AV room released, the read gives -1 instead of reaching into the engine.
    EXPECT_EQ(media->Audio().GetMicEnhanceLevel(), -1);
}

TEST_F(MediaTest, ReconnectSwitchesInTurnAndNotAfterAQuit)
{
    Make(2);
    ASSERT_TRUE(SwitchTo({8, 12}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    bus.Clear();
    // Engine reconnecting, then logged in again: reported once.
    scripted::Inject("reconnecting");
    ASSERT_TRUE(bus.WaitFor("OnReconnecting 0"));
    scripted::Inject("login", 1);
    ASSERT_TRUE(bus.WaitFor("OnReconnecting 1"));
    // A further login report, now with 0, adds no line: the exact list below has "OnReconnecting
    // 1" once.
    scripted::Inject("login", 0);
    // A reconnect is a full switch to the engine already in use, reported with mode 2 even though
    // the room was entered with mode 1.
    media->ReconnectAVSDK();
    ASSERT_TRUE(bus.WaitFor("OnAVSDKSwitched 2 8 0"));
    EXPECT_EQ(bus.Lines(), (QStringList{"OnReconnecting 0", "OnReconnecting 1", "OnAVSDKSwitching 2 8 0",
                                        "OnEnterQZRoom 0", "OnAVSDKSwitched 2 8 0"}));
    // Every step of the reconnect ran on the course thread, awaited.
    for (const scripted::Call& c : scripted::Calls()) {
        EXPECT_EQ(c.thread, "MediaMainThread") << c.name;
    }
    bus.Clear();
    media->QuitQZRoom();
    // This reconnect comes behind the quit and must be dropped, so no OnAVSDKSwitching follows.
    media->ReconnectAVSDK();
    ASSERT_TRUE(bus.WaitFor("OnFinishedQZRoom"));
    // Teardown stops the media thread, so once it returns no reconnect still waiting there could
    // add a line to the bus.
    media->UninitQZRoom();
    EXPECT_EQ(bus.Lines(), (QStringList{"OnLeaveQZRoom 0", "OnFinishedQZRoom"}));
}

// A logout and an engine error are passed on with their numbers but do not take the client out of
// the room: the later quit still finds a room to leave and reports OnLeaveQZRoom 0.
TEST_F(MediaTest, EngineLogoutAndKickArePassedOn)
{
    Make(2);
    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    bus.Clear();
    scripted::Inject("logout", 1);
    ASSERT_TRUE(bus.WaitFor("OnKicked 1 0"));
    scripted::Inject("sdkerror", 3, 7);
    ASSERT_TRUE(bus.WaitFor("OnSdkErrorCode 3 7"));
    media->QuitQZRoom();
    ASSERT_TRUE(bus.WaitFor("OnFinishedQZRoom"));
    EXPECT_TRUE(bus.Lines().contains("OnLeaveQZRoom 0"));
}

TEST_F(MediaTest, TeardownWhileAStepWaitsReturnsPromptly)
{
    Make(2, ManagerKind::Base, 25000);
    scripted::SetReply("EnterRoom", {0, 0, 0, true});
    media->SetSwitchMode(SDK_SWITCH_ENTRY);
    media->OnAVSDKListChangeNotify(Notice({8}));
    // Makes sure the media thread is inside the unanswered enter step, so that the teardown has a
    // wait to break off.
    ASSERT_TRUE(scripted::WaitForCall("8.EnterRoom", testsupport::Patience(5000)));
    QElapsedTimer timer;
    timer.start();
    media->UninitQZRoom();
    // The limit of 5000 ms is far below the 25000 given to Make, so a teardown that sat out the
    // step would fail here.
    EXPECT_LT(timer.elapsed(), 5000);
    // The engine is gone with its library, and no quit was needed.
    EXPECT_FALSE(com::Library::IsMapped(adapters.Path("libAVRTStrellEx.so").toStdString()));
    EXPECT_EQ(scripted::LiveObjects(), 0);
    EXPECT_FALSE(media->SwitchThread()->isRunning());
    log.Mark();
    // A second teardown is allowed and does no more than log that the room is already closed.
    media->UninitQZRoom();
    EXPECT_TRUE(log.Since().contains("MediaManager::UninitQZRoom|[Info] already unic"));
    media.reset();
    // A report after teardown reaches nothing.
    EXPECT_FALSE(scripted::Inject("login", 0));
}

TEST_F(MediaTest, EngineListForTheSinksFollowsTheRegistrations)
{
    Make(2);
    // The stored levels (none yet: 75 and 100) are the room's starting ones.
    EXPECT_EQ(media->GetMicVolumeState()->level.load(), 75);
    EXPECT_EQ(media->GetSpeakerVolumeState()->level.load(), 100);
    QVector<EAVSDKType> list;
    // Despite its name the call fills the list passed to it, here with engine 8 first and then
    // 12's type, SDK_AGORA.
    media->SetSVCSDKList(list);
    EXPECT_EQ(list, (QVector<EAVSDKType>{SDK_STRELL8, SDK_AGORA}));
    media->UninitQZRoom();
    // The list still holds the two engines from before, so this shows that it is emptied, not just
    // left alone, once the room is closed.
    media->SetSVCSDKList(list);
    EXPECT_TRUE(list.isEmpty());
}

} // namespace

namespace {

// Takes the text between the brackets of each SetValue call, whichever engine it went to.
// ".SetValue(" is 10 characters long, and 11 also takes off the closing bracket: in
// "8.SetValue(Record=0)" the match is at 1 and the length 20, so 8 characters from position 11
// give "Record=0".
std::vector<std::string> RoomValues()
{
    std::vector<std::string> out;
    for (const std::string& c : scripted::CallNames()) {
        const auto at = c.find(".SetValue(");
        if (at != std::string::npos) {
            out.push_back(c.substr(at + 10, c.size() - at - 11));
        }
    }
    return out;
}

// Turns each notice of the hub into one line of text, so that a row can compare kinds, values and
// order in a single list.
class HubRecorder : public IRoomNotifyObserver
{
public:
    void onRecordMode(bool on) override { Add(QStringLiteral("record %1").arg(on)); }
    void onUserEnterRoomAvRoom(QSharedPointer<SLiveStreamConfig> c) override
    {
        Add(QStringLiteral("live %1 %2 %3x%4 %5 %6 %7")
                .arg(QString::fromStdString(c->prefix), QString::fromStdString(c->wskey))
                .arg(c->width)
                .arg(c->height)
                .arg(c->fps)
                .arg(c->bitrateKbps)
                .arg(c->gop));
    }
    void onVirtualBkEnableStatus(const std::string& a, const std::string& b) override
    {
        Add(QStringLiteral("virtual %1 %2").arg(QString::fromStdString(a), QString::fromStdString(b)));
    }
    // Hands over the lines and leaves the recorder empty, so the next row starts afresh.
    QStringList Take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        QStringList out;
        out.swap(m_lines);
        return out;
    }

private:
    void Add(const QString& line)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines << line;
    }
    std::mutex m_lock;
    QStringList m_lines;
};

} // namespace

// The values sent to the engine are compared with their order. The style appears in the first
// roomtype and decides whether sdkClassType is sent: 1 for style 0, 2 for style 26, none for style
// 2.
TEST_F(MediaTest, RoomConfigurationByCourseStyleAndRole)
{
    struct Row
    {
        const char* name;
        int style;
        int courseRole;
        std::vector<std::string> values;
    };
    // The role shows in the later values: -1 sends no role at all, and in style 26 role 1 becomes
    // a broadcaster with role=1, while role 5 gets live=1 and role=0. The live rows send roomtype
    // twice, the second time as liveroom.
    const std::vector<Row> rows = {
        {"small class student",
         2,
         0,
         {"Record=0", "capture=0", "roomtype=0:2:-1:0", "role=0", "EnableQztv=1"}},
        {"one-to-one, no role",
         0,
         -1,
         {"Record=0", "capture=0", "sdkClassType=1", "roomtype=0:0:-1:0", "EnableQztv=1"}},
        {"live class teacher",
         26,
         1,
         {"Record=0", "capture=0", "sdkClassType=2", "roomtype=0:26:-1:0", "roletype=broadcaster",
          "live.enable=1", "roomtype=liveroom", "role=1", "EnableQztv=1"}},
        {"live class student",
         26,
         5,
         {"Record=0", "capture=0", "sdkClassType=2", "roomtype=0:26:-1:0", "live=1", "live.enable=1",
          "roomtype=liveroom", "role=0", "EnableQztv=1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scripted::Reset();
        Make(row.style);
        // Setting the role after Make is early enough, because the values are sent during the
        // switch.
        course->ints[10003] = row.courseRole;
        bus.Clear();
        ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_IN_CLASS, "OnAVSDKSwitched 2 8 0"));
        EXPECT_EQ(RoomValues(), row.values);
        media.reset();
        MediaThreadRegistry::GetInstance().ReleaseThread(course->GetCourseKey());
        course.reset();
    }
}

TEST_F(MediaTest, ClientInformationReachesTheHub)
{
    HubRecorder hub;
    IRoomStateNotifyInstance::instance()->addNotifyObserver(&hub);
    struct Row
    {
        const char* name;
        const char* recordKey;
        const char* testMode;
        const char* live;
        QStringList notes;
    };
    // A tool setting that is not empty wins over the client's record key: key 1 with tool 0 gives
    // "record 0", key 0 with tool 1 gives "record 1". With the tool empty the key decides, and an
    // empty key or "x1" counts as 0. The live notice comes first; its bps of 1500.9 is shown as 1,
    // in whole kilobits. A live value that is an array gives no live notice, and the others still
    // come.
    const std::vector<Row> rows = {
        {"record 1, tool 0", "1", "0", "", {"record 0", "virtual a b"}},
        {"record 0, tool 1", "0", "1", "", {"record 1", "virtual a b"}},
        {"both empty", "", "", "", {"record 0", "virtual a b"}},
        {"not a number", "x1", "", "", {"record 0", "virtual a b"}},
        {"live stream",
         "1",
         "",
         R"({"prefix":"rtmp://p","wskey":"k","height":360,"width":640,"fps":15,"bps":1500.9,"gop":2})",
         {"live rtmp://p k 640x360 15 1 2", "record 1", "virtual a b"}},
        {"live stream not an object", "1", "", R"([1,2])", {"record 1", "virtual a b"}},
    };
    user.roleStyle = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scripted::Reset();
        scripted::SetClientInfo("record_student_textbook_v4", row.recordKey);
        scripted::SetClientInfo("live_push_config_v2", row.live);
        scripted::SetClientInfo("virtual_bg_enable", "a");
        scripted::SetClientInfo("virtual_bg_enable_stu", "b");
        IniManager::SetTestmodeIniValue("RecordTool/Open", row.testMode);
        Make(14);
        bus.Clear();
        ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_IN_CLASS, "OnAVSDKSwitched 2 8 0"));
        // By the end of the quit the media thread is past the switch, so its notices are already
        // waiting when the events are processed.
        media->QuitQZRoom();
        ASSERT_TRUE(bus.WaitFor("OnFinishedQZRoom"));
        // The media thread's notices arrive on the observer's thread, this one.
        QCoreApplication::processEvents();
        EXPECT_EQ(hub.Take(), row.notes);
        media.reset();
        MediaThreadRegistry::GetInstance().ReleaseThread(course->GetCourseKey());
        course.reset();
    }
    IRoomStateNotifyInstance::instance()->removeNotifyObserver(&hub);
}
