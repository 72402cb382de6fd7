// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tonvale::benchmarks
{
// One measurement beside its reference from the same run, each divided by
// the items (events, blocks) it took.
struct Comparison
{
    std::string what;
    std::string measured;
    int measuredItems;
    std::string reference;
    int referenceItems;
    const char* unit = "ns";
};

// Prints the comparisons after the usual console report, so that a ratio is
// read against a reference measured on the same machine at the same time.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter (std::vector<Comparison> toPrint)
        : comparisons (std::move (toPrint))
    {
    }

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf ("\n");
        for (const auto& c : comparisons)
        {
            const auto base = times.find (c.reference);
            const auto ours = times.find (c.measured);
            if (base == times.end() || ours == times.end())
                continue;
            const double perItem = ours->second / c.measuredItems, basePerItem = base->second / c.referenceItems;
            std::printf ("%s: %.1f %s against %.1f %s for %s, ratio %.2f\n",
                         c.what.c_str(),
                         perItem,
                         c.unit,
                         basePerItem,
                         c.unit,
                         c.reference.c_str(),
                         perItem / basePerItem);
        }
    }

private:
    std::vector<Comparison> comparisons;
    std::map<std::string, double> times;
};

inline int runBenchmarks (int argc, char** argv, std::vector<Comparison> comparisons)
{
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter (std::move (comparisons));
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
} // namespace tonvale::benchmarks
