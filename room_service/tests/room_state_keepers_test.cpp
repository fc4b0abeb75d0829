/*
 * Tests two keepers of room settings, SnapshotController and VideoState, with and without strategy
 * nodes written by the test. The snapshot tests feed tables of users and courses through one
 * helper, which compares the decision and the single log line giving its reason. The video tests
 * feed loss and delay figures in a fixed order and compare the reported changes, because each
 * result depends on the samples before it. A node counts for a VideoState only after a reload or a
 * change notice with its name.
 */
#include "SnapshotController.h"
#include "VideoState.h"
#include "helpers/RoomLog.h"
#include "helpers/RoomStrategy.h"
#include "helpers/RoomTestRecords.h"

#include <gtest/gtest.h>

namespace {

// Each test ends by waiting for HTTP to go idle, so that requests it set off don't run on into the
// next test.
class Keepers : public ::testing::Test
{
protected:
    void TearDown() override { strategytest::WaitForHttpIdle(); }
};

struct SnapCase
{
    const char* name;
    // "1" switches snapshots on whatever the other fields say, even with videoSwitch 0. The rows
    // with "0" leave the decision to the rules below it.
    const char* testSwitch;
    int style;
    int videoSwitch;
    // Takes precedence over userRole, which counts only when this is -1.
    int courseRole; // 10003; -1 none
    int userRole;
    int admin;
    // Decides whether the course's teacher id equals the user's 555 or is 556. It matters only for
    // teacher-only styles: under style 0 a real teacher with role 1 is still refused.
    bool isTeacher;
    bool on;
    const char* why;
};

// Builds a new user, course and controller for each row. A failed Init leaves this helper at once,
// so the remaining rows are skipped while the calling test goes on.
void RunSnapshotCases(const std::vector<SnapCase>& cases)
{
    RoomLog log;
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting outlives the row, so each row writes its own value.
        IniManager::SetTestmodeIniValue("/TestMode/WBSnapShot", c.testSwitch);
        FakeUser user;
        user.uid = 555;
        user.roleStyle = c.userRole;
        user.admin = c.admin;
        FakeCourse course(c.style, 1);
        course.ints[30011] = c.videoSwitch;
        course.ints[10003] = c.courseRole;
        course.int64s[30002] = c.isTeacher ? 555 : 556;
        SnapshotController snapshot(&user, &course);
        log.Mark();
        ASSERT_TRUE(snapshot.Init());
        EXPECT_EQ(snapshot.GetSnapshotReason(), c.on ? 1 : 0);
        // Comparing whole lists also proves that Init writes exactly one line.
        EXPECT_EQ(log.Since(),
                  QStringList{"SnapshotController::IsEnableSnapshotStatic|[Info] IsEnableSnapshotStatic() " +
                              QString::fromLatin1(c.why)});
    }
}

TEST_F(Keepers, SnapshotWithoutANodeUsesTheDefaults)
{
    // Writes a node of another name, so the strategy exists but has nothing for snapshots. The
    // rows then show the defaults: styles 0 and 28 go by role, 2 and 126 allow the teacher only,
    // and 3 is off.
    WriteStrategyNodes({{"OTHER", R"({"enable":1})"}});
    const char* on = "[Enable] [CourseRole.Enable]";
    const char* off = "[Disable] [Default]";
    RunSnapshotCases({
        {"test switch wins", "1", 0, 0, 1, 1, 0, false, true, "[Enable] [TestMode.Enable]"},
        {"video switch off", "0", 0, 0, 0, 0, 0, false, false, "[Disable] [CourseInfo.Disable]"},
        {"student role 0", "0", 0, 1, 0, 1, 0, false, true, on},
        {"student role 5", "0", 28, 1, 5, 1, 0, false, true, on},
        {"role 125", "0", 0, 1, 125, 1, 0, false, true, on},
        {"role 240", "0", 0, 1, 240, 1, 0, false, true, on},
        {"teacher role 1", "0", 0, 1, 1, 1, 0, true, false, off},
        {"no course role: the user's", "0", 0, 1, -1, 5, 0, false, true, on},
        {"admin teacher stays teacher", "0", 0, 1, 1, 1, 1, false, false, off},
        {"admin of another role becomes 240", "0", 0, 1, 3, 3, 1, false, true, on},
        {"style 2 teacher only: teacher", "0", 2, 1, 1, 1, 0, true, true, on},
        {"style 2 teacher only: student", "0", 2, 1, 0, 0, 0, false, false, off},
        {"style 126 teacher only", "0", 126, 1, 1, 1, 0, true, true, on},
        {"style 3 off", "0", 3, 1, 0, 0, 0, true, false, off},
    });
    SnapshotController noUser(nullptr, nullptr);
    EXPECT_FALSE(noUser.Init());
    EXPECT_EQ(noUser.GetSnapshotReason(), 0);
}

TEST_F(Keepers, SnapshotNodeOverridesTheStylesItNames)
{
    // In the node 0 means by role, 1 teacher only and 2 off. So style 0 changes from by role to
    // teacher only, and style 2 the other way round. The text "0" and the unknown name X are
    // passed over.
    WriteStrategyNodes({{"WBSNAPSHOT", R"({"1V1":1,"1VMV":2,"TEST_5BIT":"0","1VN_VIDEO":0,"X":0})"}});
    const char* on = "[Enable] [CourseRole.Enable]";
    const char* off = "[Disable] [Default]";
    RunSnapshotCases({
        {"1V1 teacher only: teacher", "0", 0, 1, 1, 1, 0, true, true, on},
        {"1V1 teacher only: student", "0", 0, 1, 0, 0, 0, false, false, off},
        {"1VMV 2 is off", "0", 9, 1, 0, 0, 0, true, false, off},
        {"a text is no number: default", "0", 14, 1, 0, 0, 0, true, true, on},
        {"1VN_VIDEO by role", "0", 2, 1, 0, 0, 0, false, true, on},
        {"126 lies outside the table", "0", 126, 1, 0, 0, 0, true, true, on},
    });
    SnapshotController s(nullptr, nullptr);
    EXPECT_TRUE(s.LoadStrategy());
    EXPECT_EQ(s.StrategyOf(0), 1);
    // -1 means no override, so the default for the style applies.
    EXPECT_EQ(s.StrategyOf(14), -1);
    EXPECT_EQ(s.StrategyOf(20), -1);
}

TEST_F(Keepers, SnapshotNodeThatIsNoObjectChangesNothing)
{
    // Both nodes are valid JSON but arrays, so neither is applied: no style is overridden, and
    // VideoState stays enabled with its window of 6.
    WriteStrategyNodes({{"WBSNAPSHOT", R"([{"1V1":1}])"}, {"INTELLISENSE", R"(["enable"])"}});
    SnapshotController s(nullptr, nullptr);
    EXPECT_FALSE(s.LoadStrategy());
    EXPECT_EQ(s.StrategyOf(0), -1);
    VideoState v;
    v.Reload();
    EXPECT_TRUE(v.Enabled());
    EXPECT_EQ(v.Window(), 6u);
}

class Reports final : public IVideoStateReport
{
public:
    void OnVideoState(int subState, int state) override
    {
        got << QStringLiteral("%1:%2").arg(subState).arg(state);
    }
    // Hands out the reports and empties the list, so each check sees only what came since the last
    // one.
    QStringList Take()
    {
        QStringList out;
        out.swap(got);
        return out;
    }
    QStringList got;
};

TEST_F(Keepers, VideoStateEvaluatesEverySecondCallAndReportsOnlyChanges)
{
    VideoState v;
    Reports r;
    v.Evaluate(&r, 0, 0, 0);
    EXPECT_TRUE(r.Take().isEmpty());
    v.Evaluate(&r, -1, 0, 0); // no figure: the counter does not move
    v.Evaluate(&r, 0, -1, 0);
    // A missing receiver must not count either. If it did, the next call would be an odd one, and
    // the three first reports would not come.
    v.Evaluate(nullptr, 0, 0, 0);
    EXPECT_TRUE(r.Take().isEmpty());
    v.Evaluate(&r, 0, 0, 0);
    EXPECT_EQ(r.Take(), (QStringList{"5:0", "6:0", "8:0"}));

    // Sub-state 5 follows the upload and 8 the delay. State 2 needs three bad samples among the
    // last six, 3 needs two no-connect samples in a row, and 0 is the return to normal. The
    // samples add up across steps, so a step can't be moved or dropped without changing later
    // expectations.
    struct Step
    {
        double down;
        double up;
        int delay;
        QStringList reports;
    };
    // One evaluated sample per step (each step is two calls).
    const Step steps[] = {
        {0, 0.9, 0, {}},                             // first no-connect sample, 1 bad
        {0, 0.95, 0, {"5:3"}},                       // second in a row: no connection
        {0, 0.15, 0, {"5:2"}},                       // run broken; 3 bad samples in the window
        {0.125, 0, 400, {}},                         // 12 % down is one bad sample
        {0, 0, 400, {}},       {0, 0, 400, {"8:2"}}, // three delays at or over 300
        {0, 0, 0, {"5:0"}},                          // 0 and 90 slid out: two bad upload samples left
        {0, 0, 0, {}},         {0, 0, 0, {}},        {0, 0, 0, {"8:0"}}, // the first 400 slid out
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        v.Evaluate(&r, s.down, s.up, s.delay);
        // Two calls have counted before the loop, so the first call of each pair is the one that
        // isn't evaluated.
        EXPECT_TRUE(r.got.isEmpty());
        v.Evaluate(&r, s.down, s.up, s.delay);
        EXPECT_EQ(r.Take(), s.reports);
    }
}

TEST_F(Keepers, VideoStateNodeWithoutEnableSwitchesOff)
{
    WriteStrategyNodes({{"INTELLISENSE", R"({"getdervicetime":0})"}});
    VideoState v;
    Reports r;
    v.OnSwitchValueChanged("intellisense"); // another name: nothing
    // Still enabled although the written node has no "enable": constructing the object doesn't
    // read the node, and the name is compared with its case.
    EXPECT_TRUE(v.Enabled());
    v.OnSwitchValueChanged("INTELLISENSE");
    EXPECT_FALSE(v.Enabled());
    v.Evaluate(&r, 0.5, 0.5, 500);
    EXPECT_TRUE(r.got.isEmpty());
}

TEST_F(Keepers, VideoStateWindowShrinksOneSamplePerEvaluationAndNeverPopsEmpty)
{
    WriteStrategyNodes(
        {{"INTELLISENSE",
          R"({"enable":"1","getdervicecount":"3","getdervicetime":0,"video":{"p2sdelay":"100"}})"}});
    VideoState v;
    Reports r;
    // The node isn't loaded yet, so the defaults hold: 16 calls make 8 evaluations, and the window
    // keeps the last 6.
    for (int i = 0; i < 8; ++i) {
        v.Evaluate(&r, 0, 0, 0);
        v.Evaluate(&r, 0, 0, 0);
    }
    EXPECT_EQ(v.QueuedSamples(), 6u);
    v.Reload();
    EXPECT_EQ(v.Window(), 3u);
    r.Take();
    QList<size_t> sizes;
    for (int i = 0; i < 4; ++i) {
        v.Evaluate(&r, 0, 0, 150); // every call evaluates now
        sizes << v.QueuedSamples();
    }
    // Each evaluation adds one sample and removes at most two: 6+1-2=5, then 4, then 3, and at the
    // window size 3+1-1=3. The third delay of 150 reaches the new limit of 100 and gives the
    // single report; under the default of 300 there would be none.
    EXPECT_EQ(sizes, (QList<size_t>{5, 4, 3, 3}));
    EXPECT_EQ(r.Take(), QStringList{"8:2"}); // the nested delay threshold took effect
}

TEST_F(Keepers, VideoStateWindowZeroKeepsOneSample)
{
    WriteStrategyNodes({{"INTELLISENSE", R"({"enable":1,"getdervicecount":0,"getdervicetime":0})"}});
    VideoState v;
    v.Reload();
    Reports r;
    for (int i = 0; i < 5; ++i) {
        v.Evaluate(&r, 0.2, 0.2, 10);
    }
    // Even with a window of 0 the newest sample stays, so the queue is never emptied by the
    // trimming.
    EXPECT_EQ(v.QueuedSamples(), 1u);
}

} // namespace
