#pragma once

// The console reporter every bench program uses: it keeps the time per
// iteration of each run so that main can print ours/reference ratios after
// the runs.
//
// Every figure a program reports is one row line, which scripts/bench.sh
// collects into its closing table:
//   "<what>  <figure>  (<measure>, lower is better)"
//   "<what>  <figure>  (<measure>, goal <= <bound>, lower is better)"
//   "<what>  <figure>  (<measure>, goal >= <bound>, higher is better)"
// A row with a goal names it in its line; the table marks the rows that miss.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// What a row's figure must be: at most the bound (a ratio or a cost) or at
// least it (a rate).
struct Goal {
    enum class Kind { AtMost, AtLeast };
    Kind kind = Kind::AtMost;
    double bound = 0;

    static Goal atMost(double bound) { return Goal{Kind::AtMost, bound}; }
    static Goal atLeast(double bound) { return Goal{Kind::AtLeast, bound}; }
    bool metBy(double figure) const { return kind == Kind::AtMost ? figure <= bound : figure >= bound; }
};

// Prints one row line: `what`, the figure and what it measures, with its goal
// when it has one.
inline void printRow(const std::string& what, double figure, const std::string& measure,
                     const std::optional<Goal>& goal = std::nullopt) {
    if (!goal) {
        std::printf("%-46s %6.2f  (%s, lower is better)\n", what.c_str(), figure, measure.c_str());
    } else if (goal->kind == Goal::Kind::AtMost) {
        std::printf("%-46s %6.2f  (%s, goal <= %g, lower is better)\n", what.c_str(), figure, measure.c_str(),
                    goal->bound);
    } else {
        std::printf("%-46s %6.2f  (%s, goal >= %g, higher is better)\n", what.c_str(), figure, measure.c_str(),
                    goal->bound);
    }
}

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
        printRatioRow(what, ours, reference, std::nullopt);
    }
    // The same row with the most the ratio may be.
    void printRatio(const std::string& what, const std::string& ours, const std::string& reference,
                    double goal) const {
        printRatioRow(what, ours, reference, Goal::atMost(goal));
    }

private:
    void printRatioRow(const std::string& what, const std::string& ours, const std::string& reference,
                       const std::optional<Goal>& goal) const {
        const double a = time(ours), b = time(reference);
        if (a <= 0 || b <= 0) return;
        printRow(what, a / b, "ours / reference", goal);
    }

    std::map<std::string, double> times_;
};

}  // namespace bench
