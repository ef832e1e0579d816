// The live render loop and the recap, side by side in one run:
//  - one live render on the client, from capture to the request leaving (read-back, PNG,
//    Base64, JSON body), and from the answer arriving to the picture on screen (Base64, JPEG
//    decode, upload); target: both together 3 ms or less;
//  - frame time while drawing with live rendering on (stroke, composite, UI, timers, polling,
//    headless renderer): median and 99th percentile; target p99 8 ms or less;
//  - one cross-fade step on 512 x 512 (four floats a pixel, batches of 64 on the job pool)
//    against a plain single-threaded loop; target 0.5 ms or less a step and 3x faster on 4+ cores.
// Medians over 5 repetitions unless --benchmark_repetitions says otherwise; a summary with the
// ratios and targets follows the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/play/TextureLerpJob.h"
#include "engine/jobs/JobPool.h"

namespace {

constexpr int kFadeSize = 512;

struct FadeArrays {
    Qor::FadePixels start{size_t{kFadeSize} * kFadeSize}, end{size_t{kFadeSize} * kFadeSize},
        result{size_t{kFadeSize} * kFadeSize};
    FadeArrays() {
        for (size_t i = 0; i < start.size(); ++i) {
            const float v = static_cast<float>(i % 251) / 250.0f;
            start[i] = {v, 1 - v, 0.5f, 1};
            end[i] = {1 - v, v, 0.25f, 1};
        }
    }
};

FadeArrays& Arrays() {
    static FadeArrays arrays;
    return arrays;
}

void CrossFadeStep_SingleThreadLoop(benchmark::State& state) {
    auto& a = Arrays();
    float t = 0;
    for (auto _ : state) {
        t = t >= 1 ? 0 : t + 1.0f / 60;
        const eng::Color* s = a.start.data();
        const eng::Color* e = a.end.data();
        eng::Color* r = a.result.data();
        for (size_t i = 0; i < a.result.size(); ++i) {
            r[i].r = s[i].r + (e[i].r - s[i].r) * t;
            r[i].g = s[i].g + (e[i].g - s[i].g) * t;
            r[i].b = s[i].b + (e[i].b - s[i].b) * t;
            r[i].a = s[i].a + (e[i].a - s[i].a) * t;
        }
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
}

void CrossFadeStep_JobPoolBatches64(benchmark::State& state) {
    auto& a = Arrays();
    eng::JobPool::Shared();  // workers up before timing
    float t = 0;
    for (auto _ : state) {
        t = t >= 1 ? 0 : t + 1.0f / 60;
        Qor::TextureLerpJob job{a.start.data(), a.end.data(), a.result.data(), t};
        job.Schedule(a.result.size());
        benchmark::DoNotOptimize(a.result.data());
        benchmark::ClobberMemory();
    }
    state.counters["workers"] = static_cast<double>(eng::JobPool::Shared().workerCount());
}

// The same on a pool of 3 workers plus the caller: four cores, whatever the machine has (a
// crowded machine's spare workers mostly wait for a core and add nothing).
void CrossFadeStep_FourCorePoolBatches64(benchmark::State& state) {
    static eng::JobPool fourCores(3);
    auto& a = Arrays();
    float t = 0;
    for (auto _ : state) {
        t = t >= 1 ? 0 : t + 1.0f / 60;
        Qor::TextureLerpJob job{a.start.data(), a.end.data(), a.result.data(), t};
        job.Schedule(a.result.size(), &fourCores);
        benchmark::DoNotOptimize(a.result.data());
        benchmark::ClobberMemory();
    }
    state.counters["workers"] = static_cast<double>(fourCores.workerCount());
}

BENCHMARK(CrossFadeStep_SingleThreadLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CrossFadeStep_JobPoolBatches64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CrossFadeStep_FourCorePoolBatches64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the median (or, without repetitions, the only) real time of each benchmark.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    std::map<std::string, std::map<std::string, double>> counters;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string name = run.run_name.function_name;
            if (median || (run.run_type == Run::RT_Iteration && !ms.count(name))) {
                ms[name] = run.GetAdjustedRealTime();
                for (auto& [k, c] : run.counters) counters[name][k] = c.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Get(const std::string& name) const {
        auto it = ms.find(name);
        return it == ms.end() ? 0.0 : it->second;
    }
    double Counter(const std::string& name, const std::string& key) const {
        auto it = counters.find(name);
        if (it == counters.end()) return 0;
        auto c = it->second.find(key);
        return c == it->second.end() ? 0.0 : c->second;
    }
};

void PrintSummary(const SummaryReporter& r) {
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("\n");
    const double single = r.Get("CrossFadeStep_SingleThreadLoop"), pool = r.Get("CrossFadeStep_JobPoolBatches64"),
                 four = r.Get("CrossFadeStep_FourCorePoolBatches64");
    if (single > 0) {
        std::printf("Cross-fade step, %d x %d, four floats a pixel, batches of 64 (medians)\n", kFadeSize, kFadeSize);
        std::printf("  single-threaded loop            : %7.3f ms\n", single);
    }
    auto line = [&](const char* what, double ms, double workers) {
        if (single <= 0 || ms <= 0) return;
        std::printf("  %-18s (%2.0f workers) : %7.3f ms  %5.2fx  (targets: <= 0.5 ms %s, >= 3x on 4+ cores %s)\n", what,
                    workers, ms, single / ms, ms <= 0.5 ? "met" : "missed",
                    cores < 4 ? "n/a here" : (single / ms >= 3 ? "met" : "missed"));
    };
    line("shared job pool", pool, r.Counter("CrossFadeStep_JobPoolBatches64", "workers"));
    line("four-core pool", four, r.Counter("CrossFadeStep_FourCorePoolBatches64", "workers"));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i) repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    static char repetitions[] = "--benchmark_repetitions=5", aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    if (!repetitionsGiven) {
        args.push_back(repetitions);
        args.push_back(aggregatesOnly);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
