/*
 * Runs two measures in alternation, reduces each side's rounds to min, median and max, and turns
 * the ratio of the medians into a return code. Run hands its collected values to Report, while
 * Judge puts a ratio computed elsewhere to the same goal test. Both return 0 for a goal met or
 * absent when the ratio is usable, 1 for a miss and 2 when there is nothing to judge, so Worst can
 * merge several results by taking the larger. Environment variables, read again at each call,
 * change the number of rounds, the lengths, the verdict and the Qt platform.
 */
#include "testsupport/Turns.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace benchturns {

Figures Summarize(std::vector<double> values)
{
    Figures figures;
    if (values.empty()) {
        return figures;
    }
    // Sorting works on the by-value copy, so the caller's rounds keep their order.
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    figures.min = values.front();
    figures.max = values.back();
    // An odd count has a middle value, an even one the mean of the middle two: 1, 2, 9 gives 2,
    // and 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
    figures.median = values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2.0;
    return figures;
}

bool Goal::Met(double value) const
{
    const char* forced = std::getenv("TAVLO_BENCH_FORCE_MISS");
    // The forced miss leaves None alone, since without a goal there is nothing to miss.
    if (kind != None && forced != nullptr && std::atoi(forced) == 1) {
        return false;
    }
    switch (kind) {
    case AtMost:
        return value <= ratio;
    case AtLeast:
        return value >= ratio;
    case None:
        break;
    }
    return true;
}

bool Short()
{
    const char* given = std::getenv("TAVLO_BENCH_SHORT");
    return given != nullptr && std::atoi(given) == 1;
}

int Rounds(int own)
{
    const char* given = std::getenv("TAVLO_BENCH_RUNS");
    const int rounds = given != nullptr ? std::atoi(given) : 0;
    // A positive count from the environment beats short mode: 5 with TAVLO_BENCH_SHORT=1 runs 5
    // rounds. Zero, a negative number or text that atoi reads as 0 falls through to the next line.
    if (rounds > 0) {
        return rounds;
    }
    return Short() ? 1 : own;
}

int Length(int own, int shortOne)
{
    return Short() ? shortOne : own;
}

double Length(double own, double shortOne)
{
    return Short() ? shortOne : own;
}

int Run(const Measure& measure)
{
    for (int i = 0; i < measure.warmUp; ++i) {
        // A negative result is a round's sign of failure; other warm-up values are dropped.
        if (measure.a.round() < 0 || measure.b.round() < 0) {
            std::fprintf(stderr, "%s: a warm-up round failed\n", measure.title.c_str());
            return 2;
        }
    }
    std::vector<double> a;
    std::vector<double> b;
    const int rounds = Rounds(measure.rounds);
    for (int i = 0; i < rounds; ++i) {
        const double first = measure.a.round();
        // After a failed A round B is not run, and the -1 only fills its place. Values are stored
        // in pairs, so both vectors stay equally long.
        const double second = first < 0 ? -1.0 : measure.b.round();
        if (first < 0 || second < 0) {
            std::fprintf(stderr, "%s: round %d of %s failed\n", measure.title.c_str(), i + 1,
                         (first < 0 ? measure.a : measure.b).name.c_str());
            return 2;
        }
        a.push_back(first);
        b.push_back(second);
    }
    return Report(measure.title, measure.unit, measure.a.name, a, measure.b.name, b, measure.goal);
}

int Report(const std::string& title, const std::string& unit, const std::string& aName,
           const std::vector<double>& a, const std::string& bName, const std::vector<double>& b,
           const Goal& goal)
{
    if (a.empty() || b.empty()) {
        std::fprintf(stderr, "%s: no rounds\n", title.c_str());
        return 2;
    }
    const Figures fa = Summarize(a);
    const Figures fb = Summarize(b);
    std::printf("%s, %zu rounds in turns\n", title.c_str(), a.size());
    std::printf("  A %-36s min %10.3f  median %10.3f  max %10.3f %s\n", aName.c_str(), fa.min, fa.median,
                fa.max, unit.c_str());
    std::printf("  B %-36s min %10.3f  median %10.3f  max %10.3f %s\n", bName.c_str(), fb.min, fb.median,
                fb.max, unit.c_str());
    // A zero median for B cannot be divided by. The ratio is then 0, which an at-most goal would
    // accept, so met tests the median again.
    const double ratio = fb.median > 0 ? fa.median / fb.median : 0;
    const bool met = fb.median > 0 && goal.Met(ratio);
    if (goal.kind == Goal::None) {
        std::printf("  ratio of medians A/B %.2f (no goal)\n", ratio);
    } else {
        // The verdict uses the unrounded ratio: 1.204 against at most 1.20 prints as 1.20 and
        // still misses.
        std::printf("  ratio of medians A/B %.2f (goal %s %.2f): %s\n", ratio,
                    goal.kind == Goal::AtMost ? "at most" : "at least", goal.ratio, met ? "met" : "MISSED");
    }
    std::fflush(stdout);
    return met ? 0 : 1;
}

int Judge(const std::string& what, double ratio, const Goal& goal)
{
    // Written as a negation so that NaN is caught along with negative ratios such as the -1 a
    // caller passes for a missing time.
    if (!(ratio >= 0)) {
        std::printf("%s: no ratio\n", what.c_str());
        std::fflush(stdout);
        return 2;
    }
    const bool met = goal.Met(ratio);
    if (goal.kind == Goal::None) {
        std::printf("%s: ratio %.2f (no goal)\n", what.c_str(), ratio);
    } else {
        std::printf("%s: ratio %.2f (goal %s %.2f): %s\n", what.c_str(), ratio,
                    goal.kind == Goal::AtMost ? "at most" : "at least", goal.ratio, met ? "met" : "MISSED");
    }
    std::fflush(stdout);
    return met ? 0 : 1;
}

int Worst(int first, int second)
{
    return std::max(first, second);
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    // The three averages are read as words, not numbers, so they come back exactly as the kernel
    // spelled them; an unreadable file gives an empty string.
    if (!(file >> one >> five >> fifteen)) {
        return std::string();
    }
    return one + " " + five + " " + fifteen;
}

bool UseTheDisplay()
{
    const char* display = std::getenv("DISPLAY");
    const bool noDisplay = display == nullptr || *display == '\0';
    const char* asked = std::getenv("TAVLO_BENCH_OFFSCREEN");
    const bool offscreen = noDisplay || (asked != nullptr && std::atoi(asked) == 1);
    // The last argument overwrites a value already set. Qt reads this variable when the GUI
    // application object is constructed, so the call has to come before that.
    setenv("QT_QPA_PLATFORM", offscreen ? "offscreen" : "xcb", 1);
    if (offscreen) {
        std::printf("platform: offscreen (%s), not the display case\n",
                    noDisplay ? "no DISPLAY" : "TAVLO_BENCH_OFFSCREEN=1");
    } else {
        // display cannot be null here, because a missing or empty one has already chosen
        // offscreen.
        std::printf("platform: xcb on display %s\n", display);
    }
    std::fflush(stdout);
    return !offscreen;
}

} // namespace benchturns
