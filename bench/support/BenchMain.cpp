/*
 * Runs registered benchmarks and keeps their figures for the calling program. RunRepeated adds
 * default flags and hands over to RunAsGiven, which drives the reporter. MedianReporter stores
 * times and counters by function name as results arrive, then prints them; its getters are useful
 * once the run has ended and give 0 for an unknown name.
 */
#include "bench/support/BenchMain.h"

#include <algorithm>
#include <cstring>

namespace sbbench {

// Takes a copy, so sorting leaves the caller's order alone. {3, 1, 2} gives 2; {4, 1, 3, 2} gives
// (2 + 3) / 2 = 2.5.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        const std::string name = run.run_name.function_name;
        // A median always overwrites what is stored; a plain run counts only while the name has no
        // entry, so the first one stays until a median arrives.
        if (median || (run.run_type == Run::RT_Iteration && !ms.count(name))) {
            ms[name] = run.GetAdjustedRealTime();
            cpuMs[name] = run.GetAdjustedCPUTime();
            for (auto& [k, c] : run.counters) counters[name][k] = c.value;
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

double MedianReporter::Get(const std::string& name) const {
    auto it = ms.find(name);
    return it == ms.end() ? 0.0 : it->second;
}

double MedianReporter::Cpu(const std::string& name) const {
    auto it = cpuMs.find(name);
    return it == cpuMs.end() ? 0.0 : it->second;
}

double MedianReporter::Counter(const std::string& name, const std::string& key) const {
    auto it = counters.find(name);
    if (it == counters.end()) return 0;
    auto c = it->second.find(key);
    return c == it->second.end() ? 0.0 : c->second;
}

int RunRepeated(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    // Static arrays, because argv needs writable char pointers.
    static char repetitions[] = "--benchmark_repetitions=5",
                aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    if (!repetitionsGiven) {
        args.push_back(repetitions);
        args.push_back(aggregatesOnly);
    }
    return RunAsGiven(static_cast<int>(args.size()), args.data(), reporter);
}

int RunAsGiven(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    // Initialize removes the flags it knows from argv, so whatever remains is unrecognised.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}

}  // namespace sbbench
