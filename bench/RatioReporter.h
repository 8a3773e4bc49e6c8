#pragma once

// The console reporter every bench program uses: it keeps the time per
// iteration of each run so that main can print ours/reference ratios after
// the runs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The time per iteration of the run, 0 when there was none.
    double time(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }
    // Prints `what` and ours / reference; nothing when either run is missing
    // or took no time.
    void printRatio(const std::string& what, const std::string& ours, const std::string& reference) const {
        const double a = time(ours), b = time(reference);
        if (a <= 0 || b <= 0) return;
        std::printf("%-46s %6.2f  (ours / reference, lower is better)\n", what.c_str(), a / b);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace bench
