// The room's lag figures come from the stall watch's beats: a beat that
// waited 100 ms is a warning and 99 ms is not, the average goes out every
// 60 s, a held interface thread gives one warning for its one beat, and a
// stopped monitor (or one without a watch) counts nothing.
#include "helpers/LogLines.h"
#include "room_ui/LagMonitor.h"
#include "testsupport/TestEnv.h"
#include "utils/StallWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(LagMonitor, WarningsFromHundredMillisecondsAndTheAverageEverySixtySeconds)
{
    LogLines log;
    qint64 now = 1000;
    LagMonitor monitor(nullptr, [&now] { return now; });
    monitor.OnBeat(99);
    EXPECT_EQ(log.Count("MINOR LAG"), 0);
    monitor.OnBeat(100);
    EXPECT_EQ(log.Count("[LagMonitor] MINOR LAG: GUI response delayed by 100 ms."), 1);

    // A window opened at 1000 by the first beat: 99 + 100 + 60001 over 3.
    now = 61000;
    monitor.OnBeat(60001);
    EXPECT_EQ(log.Count("[LagMonitor] GUI average response delay: 20066 ms (3 samples)."), 1);
    now = 121000;
    monitor.OnBeat(7);
    EXPECT_EQ(log.Count("[LagMonitor] GUI average response delay: 7 ms (1 samples)."), 1);
    EXPECT_EQ(log.Count("GUI average response delay"), 2);
}

TEST(LagMonitor, TakesTheStallWatchsBeatsWhileItRuns)
{
    LogLines log;
    LagMonitor monitor;
    monitor.Start();
    EXPECT_FALSE(monitor.Running());
    EXPECT_EQ(log.Count("[LagMonitor] no stall watch runs: no lag figures"), 1);

    std::unique_ptr<StallWatch> watch(StallWatch::Start(200, [](const QString&) {}));
    ASSERT_NE(watch, nullptr);
    monitor.Start();
    ASSERT_TRUE(monitor.Running());
    const auto holdThenTurn = [&watch](int holdMs) {
        // A beat goes out, the interface thread is held, then it turns.
        const int beats = watch->Beats();
        QElapsedTimer clock;
        clock.start();
        while (watch->Beats() == beats && clock.elapsed() < testsupport::Patience(5000)) {
            QCoreApplication::processEvents();
        }
        clock.restart();
        while (clock.elapsed() < testsupport::Quiet(holdMs)) {
        }
        const int held = watch->Beats();
        clock.restart();
        while (watch->Beats() < held + 3 && clock.elapsed() < testsupport::Patience(5000)) {
            QCoreApplication::processEvents();
        }
    };
    holdThenTurn(300);
    // The held beat's warning: posted one beat (20 ms) into the hold on an
    // idle machine, later when the watch's own thread waits for a core, so
    // the bound only asks that the hold itself was seen, well past 100 ms.
    const QRegularExpression held(QStringLiteral("MINOR LAG: GUI response delayed by ([0-9]+) ms"));
    int longest = 0;
    for (const QString& line : log.Since()) {
        const QRegularExpressionMatch match = held.match(line);
        longest = match.hasMatch() ? std::max(longest, match.captured(1).toInt()) : longest;
    }
    EXPECT_GE(longest, 200) << log.Since().join('\n').toStdString();
    monitor.Stop();
    EXPECT_FALSE(monitor.Running());
    const int warnings = log.Count("MINOR LAG");
    holdThenTurn(300);
    EXPECT_EQ(log.Count("MINOR LAG"), warnings) << "a stopped monitor counts nothing";
}

} // namespace
