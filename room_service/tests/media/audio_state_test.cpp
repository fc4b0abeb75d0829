// The audio network-state evaluator: sampling rhythm, the three states and
// their thresholds from the strategy node.
#include "helpers/RoomStrategy.h"
#include "media/AudioNetEvaluator.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

struct Receiver : IAudioStateReceiver
{
    void OnAudioStateReport(int kind, int state) override { reports.emplace_back(kind, state); }
    std::vector<std::pair<int, int>> reports;
};

using Reports = std::vector<std::pair<int, int>>;

// One sample with the default rhythm: every second evaluation takes one.
void Sample(AudioState& s, Receiver& r, double download, double upload, int delay)
{
    s.Evaluate(&r, 0, download, upload, delay, 1);
    s.Evaluate(&r, 0, download, upload, delay, 1);
}

} // namespace

TEST(AudioStateTest, FirstSampleReportsAllThreeOnEverySecondEvaluation)
{
    AudioState s;
    Receiver r;
    s.Evaluate(&r, 0, 0.0, 0.0, 50, 1);
    EXPECT_TRUE(r.reports.empty()); // 1 x 3 is below 5
    s.Evaluate(&r, 0, 0.0, 0.0, 50, 1);
    EXPECT_EQ(r.reports, (Reports{{5, 0}, {6, 0}, {7, 0}}));
    // Unmeasured values skip everything, the call counter too; so does a null sensing object.
    s.Evaluate(&r, 0, -1.0, 0.5, 50, 1);
    s.Evaluate(&r, 0, 0.5, -1.0, 50, 1);
    s.Evaluate(nullptr, 0, 0.9, 0.9, 900, 1);
    r.reports.clear();
    s.Evaluate(&r, 0, 0.95, 0.95, 50, 1);
    EXPECT_TRUE(r.reports.empty());
}

TEST(AudioStateTest, StateTables)
{
    struct Step
    {
        double download;
        double upload;
        int delay;
        Reports expected;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"two upload samples at 80% give no connection; a lower one resets the run",
         {{0, 0.8, 0, {{5, 0}, {6, 0}, {7, 0}}},
          {0, 0.85, 0, {{5, 3}}},
          {0, 0.5, 0, {{5, 2}}}, // three of the samples are at least 10%
          {0, 0.0, 0, {}},
          {0, 0.9, 0, {}},
          {0, 0.0, 0, {}}}},
        {"three download samples of 10% among the last six give a warning",
         {{0.1, 0, 0, {{5, 0}, {6, 0}, {7, 0}}},
          {0.0, 0, 0, {}},
          {0.12, 0, 0, {}},
          {0.0, 0, 0, {}},
          {0.1, 0, 0, {{6, 2}}},
          {0.0, 0, 0, {}},
          {0.0, 0, 0, {{6, 0}}}}}, // the first 10% sample left the queue
        {"delays of 300 ms or more three times give a warning; a delay below 1 counts as 0",
         {{0, 0, 300, {{5, 0}, {6, 0}, {7, 0}}}, {0, 0, -5, {}}, {0, 0, 400, {}}, {0, 0, 301, {{7, 2}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioState s;
        Receiver r;
        int i = 0;
        for (const Step& step : c.steps) {
            r.reports.clear();
            Sample(s, r, step.download, step.upload, step.delay);
            EXPECT_EQ(r.reports, step.expected) << "sample " << i;
            ++i;
        }
    }
}

TEST(AudioStateTest, ConfigKeysReplaceOnlyWhatTheyNameAndEnableIsRequired)
{
    AudioState s;
    Receiver r;
    // Without "enable" the evaluator is off.
    s.ApplyConfig(QJsonObject{{"p2sdelay", 100}});
    EXPECT_FALSE(s.IsEnabled());
    Sample(s, r, 0, 0, 0);
    EXPECT_TRUE(r.reports.empty());

    // One sample per evaluation, one delay sample is enough, a queue of 2.
    s.ApplyConfig(QJsonObject{{"enable", 1},
                              {"getdervicetime", 3},
                              {"p2sdelaywarningtimes", 1},
                              {"getdervicecount", 2},
                              {"x", "y"}});
    ASSERT_TRUE(s.IsEnabled());
    s.Evaluate(&r, 0, 0, 0, 150, 1);
    EXPECT_EQ(r.reports, (Reports{{5, 0}, {6, 0}, {7, 2}})); // 150 >= the node's 100
    r.reports.clear();
    s.Evaluate(&r, 0, 0, 0, 50, 1);
    s.Evaluate(&r, 0, 0, 0, 50, 1);
    EXPECT_EQ(r.reports, (Reports{{7, 0}})); // the 150 sample left the queue of 2

    // A lower count does not shrink a longer queue at once: one drop per sample.
    AudioState t;
    Receiver q;
    for (int i = 0; i < 6; ++i) {
        Sample(t, q, 0, 0.1, 0);
    }
    t.ApplyConfig(QJsonObject{{"enable", 1}, {"getdervicecount", 2}});
    q.reports.clear();
    Sample(t, q, 0, 0, 0); // six samples of 10% stay five
    Sample(t, q, 0, 0, 0); // four
    EXPECT_TRUE(q.reports.empty());
    Sample(t, q, 0, 0, 0); // three of 10%
    Sample(t, q, 0, 0, 0); // two: below the warning count
    EXPECT_EQ(q.reports, (Reports{{5, 0}}));
}

TEST(AudioStateTest, ReloadsFromTheStrategyNodeWhileEvaluating)
{
    WriteStrategyNodes({{"INTELLISENSE", R"({"enable": 1, "p2sdelay": 100, "p2sdelaywarningtimes": 1})"}});
    AudioState s;
    Receiver r;
    s.OnSwitchValueChanged(QStringLiteral("other"));
    Sample(s, r, 0, 0, 150);
    EXPECT_EQ(r.reports, (Reports{{5, 0}, {6, 0}, {7, 0}}));
    s.OnSwitchValueChanged(QStringLiteral("intellisense"));
    r.reports.clear();
    // Reloads racing evaluations: each evaluation sees one whole threshold set.
    std::thread reloads([&] {
        for (int i = 0; i < 200; ++i) {
            s.ReloadConfig();
        }
    });
    for (int i = 0; i < 200; ++i) {
        s.Evaluate(&r, 0, 0, 0, 150, 1);
    }
    reloads.join();
    EXPECT_EQ(r.reports, (Reports{{7, 2}}));
}
