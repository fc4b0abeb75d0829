#pragma once

// Two sides of a benchmark taken in turns (A, B, A, B, ...), so that the
// load of a shared machine weighs on both alike, then min/median/max of
// each side and the ratio of the medians against the benchmark's goal.
// A benchmark's main returns what Report or Run returns: 0 when the goal is
// met, 1 when it is missed, 2 when a round failed.
#include <functional>
#include <string>
#include <vector>

namespace benchturns {

struct Figures
{
    double min = 0;
    double median = 0;
    double max = 0;
};

Figures Summarize(std::vector<double> values);

struct Goal
{
    enum Kind
    {
        AtMost,
        AtLeast,
        // Shown beside a peer, not judged.
        None
    };
    Kind kind = AtMost;
    double ratio = 0;
    bool Met(double ratio) const;
};

inline Goal AtMost(double ratio)
{
    return Goal{Goal::AtMost, ratio};
}
inline Goal AtLeast(double ratio)
{
    return Goal{Goal::AtLeast, ratio};
}
inline Goal NoGoal()
{
    return Goal{Goal::None, 0};
}

struct Side
{
    std::string name;
    // One round's figure in the measure's unit; negative when it failed.
    std::function<double()> round;
};

struct Measure
{
    std::string title;
    std::string unit = "ms";
    Side a;
    Side b;
    Goal goal;
    int rounds = 20;
    // Rounds of each side run first and not counted (caches, first loads).
    int warmUp = 1;
};

// The short mode (TAVLO_BENCH_SHORT=1), as CI runs every benchmark once:
// one round and short legs, to show that it runs and returns its verdict;
// its figures mean nothing.
bool Short();

// The rounds: TAVLO_BENCH_RUNS when set, 1 in the short mode, the
// benchmark's own otherwise.
int Rounds(int own);

// A length of the benchmark's own (a leg, a settling time, in its unit), or
// shortOne in the short mode.
int Length(int own, int shortOne);
double Length(double own, double shortOne);

// The machine's load averages as /proc/loadavg gives them ("1.02 0.98 0.77"),
// printed beside a figure; empty when unreadable.
std::string LoadAverage();

// The platform of this program and of the programs it starts, set in
// QT_QPA_PLATFORM and printed: the display it is given (xcb), where users
// run them (under xvfb-run on a machine without one), else offscreen, also
// when TAVLO_BENCH_OFFSCREEN=1 asks; starts take about half as long there.
// True on the display.
bool UseTheDisplay();

// Runs the turns and reports them.
int Run(const Measure& measure);

// Judges a ratio a benchmark worked out itself (`what` names it): prints it
// against its goal and returns what the benchmark's main returns (0 met, 1
// missed, 2 when no ratio could be had, as a negative or NaN one says).
// TAVLO_BENCH_FORCE_MISS=1 judges every goal missed, so that a run can show
// that a benchmark's main returns its verdict.
int Judge(const std::string& what, double ratio, const Goal& goal);

// Reports rounds a benchmark took in turns itself (the figures of A over
// those of B).
int Report(const std::string& title, const std::string& unit, const std::string& aName,
           const std::vector<double>& a, const std::string& bName, const std::vector<double>& b,
           const Goal& goal);

// Several reports' worst outcome.
int Worst(int first, int second);

} // namespace benchturns
