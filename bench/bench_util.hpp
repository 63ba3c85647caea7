// What the benchmark programs share: a reporter that keeps the time of every round of every
// benchmark, so that interleaved rounds are compared by their medians.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace bench_util {

// CPU time is steadier on a busy machine; wall time counts work done on other threads.
enum class Clock { Cpu, Real };

class RoundReporter : public benchmark::ConsoleReporter {
  public:
    explicit RoundReporter(Clock clock) : clock_(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                cpu_[r.run_name.function_name].push_back(r.GetAdjustedCPUTime());
                real_[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
            }
        ConsoleReporter::ReportRuns(runs);
    }

    // 0 when the benchmark did not run (filtered out on the command line, or failed).
    double median(const std::string& name) { return median(name, clock_); }
    // Work spread over threads is timed on the wall clock whatever the reporter's default.
    double median(const std::string& name, Clock clock) {
        auto& v = (clock == Clock::Cpu ? cpu_ : real_)[name];
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

  private:
    Clock clock_;
    std::map<std::string, std::vector<double>> cpu_, real_;
};

}  // namespace bench_util
