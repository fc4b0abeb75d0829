#pragma once

// The console reporter of Google Benchmark that also keeps each run's
// adjusted real time and counters by the run's name, so that a benchmark's
// main can judge the ratio of two of them (benchturns::Judge) and return it.
#include <benchmark/benchmark.h>
#include <map>
#include <string>

namespace benchturns {

class TimesReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
            for (const auto& [name, counter] : run.counters) {
                m_counters[run.benchmark_name()][name] = counter.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The adjusted real time of the run named `name`, -1 without one.
    double Time(const std::string& name) const
    {
        const auto it = m_seconds.find(name);
        return it == m_seconds.end() ? -1 : it->second;
    }
    // A counter of that run, -1 without one.
    double Counter(const std::string& name, const std::string& counter) const
    {
        const auto run = m_counters.find(name);
        if (run == m_counters.end()) {
            return -1;
        }
        const auto it = run->second.find(counter);
        return it == run->second.end() ? -1 : it->second;
    }
    // a / b of two of the above, -1 when either is missing or b is 0.
    static double Over(double a, double b) { return a < 0 || b <= 0 ? -1 : a / b; }

private:
    std::map<std::string, double> m_seconds;
    std::map<std::string, std::map<std::string, double>> m_counters;
};

} // namespace benchturns
