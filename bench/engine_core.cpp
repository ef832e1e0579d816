// Engine core figures: one frame of 10,000 running tweens (budget 1 ms), resuming 10,000
// coroutines whose promises resolved (budget 2 ms), and the recap cross-fade (512 x 512 pixels
// of four floats, batches of 64) on the job pool against a single-threaded loop.
//
//   bench_engine_core --benchmark_repetitions=5
// ends with a summary of medians: each budget used, and the job pool's speed-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "engine/async/RoutineScheduler.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/jobs/JobPool.h"
#include "engine/tween/TweenManager.h"

namespace {

// Times engine hot paths in isolation, then condenses the timings into a short summary. Each
// benchmark builds its data before the timed loop, so set-up is not counted, and the parallel and
// serial fades run the same LerpRange over identically filled buffers so their times can be
// divided. SummaryReporter stores times by benchmark name as they are reported, and main prints
// the summary once the run has succeeded. PrintSummary looks results up by literal names, so
// renaming a benchmark or its argument drops it from the summary.
constexpr int kTweens = 10000;
constexpr int kCoroutines = 10000;
constexpr size_t kPixels = 512 * 512;
constexpr size_t kBatch = 64;

void BM_TweenFrame(benchmark::State& state) {
    eng::TweenManager tweens;  // driven with a hand-made Time, as the loop would
    std::vector<float> values(kTweens, 0.0f);
    for (int i = 0; i < kTweens; ++i) {
        // The getter and setter keep this raw pointer, so values must not be resized while the
        // tweens exist.
        float* v = &values[static_cast<size_t>(i)];
        // Looping forever keeps the load constant from frame to frame. Ease and timing vary
        // together: i = 9 gives 9 % 7 = 2, so ease value 2 and 1.0 + 2 * 0.25 = 1.5.
        tweens
            .To<float>([v] { return *v; }, [v](const float& x) { *v = x; }, 1.0f,
                       1.0 + (i % 7) * 0.25)
            .SetEase(static_cast<eng::Ease>(i % 7))
            .SetLoops(eng::kLoopForever);
    }
    eng::Time time;
    for (auto _ : state) {
        // Every iteration advances by the same simulated 1/60 s, however long the real frame took.
        time.time += 1.0 / 60.0;
        time.unscaledTime += 1.0 / 60.0;
        ++time.frameCount;
        tweens.Tick(time);
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["tweens"] = static_cast<double>(tweens.ActiveCount());
}
BENCHMARK(BM_TweenFrame)->Unit(benchmark::kMicrosecond);

struct Slot {
    eng::Resolver<int> resolver;
};

// Both references live on in the suspended coroutine, so the slot and the sum must outlive it and
// stay at the same address. The loop has no exit of its own; StopAll ends it.
eng::Task<void> Waiter(Slot& slot, long& sum) {
    for (;;) {
        auto [promise, resolver] = eng::Promise<int>::Create();
        // The new resolver is stored before the wait starts, so the next Resolve reaches this
        // round's promise and not the previous one.
        slot.resolver = std::move(resolver);
        sum += co_await std::move(promise);
    }
}

void BM_ResumeCoroutines(benchmark::State& state) {
    eng::Log::SetConsoleEnabled(false);
    eng::Application app(std::make_unique<eng::ManualClock>());
    std::vector<Slot> slots(kCoroutines);
    long sum = 0;
    // Each waiter has to reach its first co_await and fill its slot before the timed loop resolves
    // anything.
    for (auto& slot : slots) (void)app.routines().Start(Waiter(slot, sum));
    for (auto _ : state) {
        for (auto& slot : slots) slot.resolver.Resolve(1);
        app.dispatcher().Pump();  // the loop's async phase: every waiter resumes and waits again
    }
    // Each resumption adds 1, so 3 iterations must give 30,000. A waiter that missed a round
    // leaves the sum short and the timing is rejected.
    if (sum != static_cast<long>(state.iterations()) * kCoroutines)
        state.SkipWithError("lost a resumption");
    state.counters["coroutines"] = kCoroutines;
    // Stops the waiters while slots and sum still exist. The application is declared before them
    // and so is destroyed after them.
    app.routines().StopAll();
    eng::Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_ResumeCoroutines)->Unit(benchmark::kMicrosecond);

struct Rgba {
    float r, g, b, a;
};

// Three buffers of 262,144 pixels at 16 bytes each, 4 MiB apiece.
struct FadeBuffers {
    std::vector<Rgba> from = std::vector<Rgba>(kPixels), to = std::vector<Rgba>(kPixels),
                      out = std::vector<Rgba>(kPixels);
    FadeBuffers() {
        for (size_t i = 0; i < kPixels; ++i) {
            // Repeats every 251 pixels and stays below 1: pixel 250 gives 250/251, pixel 251 gives
            // 0 again.
            float f = static_cast<float>(i % 251) / 251.0f;
            from[i] = {f, 1 - f, 0.5f, 1};
            to[i] = {1 - f, f, 0.25f, 1};
        }
    }
};

inline void LerpRange(const FadeBuffers& b, std::vector<Rgba>& out, float t, size_t begin,
                      size_t end) {
    for (size_t i = begin; i < end; ++i) {
        const Rgba& s = b.from[i];
        const Rgba& e = b.to[i];
        out[i] = {s.r + (e.r - s.r) * t, s.g + (e.g - s.g) * t, s.b + (e.b - s.b) * t,
                  s.a + (e.a - s.a) * t};
    }
}

// The shared pool (hardware threads - 1 workers), or a pool that uses four cores in all.
eng::JobPool& PoolFor(const benchmark::State& state) {
    // Built on the first call, whichever pool is asked for, and kept for the life of the process.
    // Three workers plus the calling thread make four.
    static eng::JobPool fourCores(3);
    return state.range(0) == 0 ? eng::JobPool::Shared() : fourCores;
}

void BM_FadeParallelFor(benchmark::State& state) {
    FadeBuffers b;
    auto& pool = PoolFor(state);
    float t = 0;
    for (auto _ : state) {
        t = t >= 1 ? 0 : t + 1.0f / 30.0f;
        // The lambda captures t and the buffers by reference, so all batches must be finished
        // before the next iteration changes t.
        pool.ParallelFor(kPixels, kBatch,
                         [&](size_t begin, size_t end) { LerpRange(b, b.out, t, begin, end); });
        benchmark::DoNotOptimize(b.out.data());
    }
    state.counters["workers"] = static_cast<double>(pool.workerCount());
    // Counts two buffers read and one written: 262,144 * 16 * 3 = 12,582,912 bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kPixels * sizeof(Rgba) * 3));
}
// Wall time is used because the main thread's CPU time leaves out work done by the pool's workers.
BENCHMARK(BM_FadeParallelFor)
    ->ArgName("fourCores")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_FadeSingleThread(benchmark::State& state) {
    FadeBuffers b;
    float t = 0;
    for (auto _ : state) {
        t = t >= 1 ? 0 : t + 1.0f / 30.0f;
        // Uses the pool's batch size, so both versions make the same calls. 262,144 is exactly
        // 4,096 batches of 64, so the last one ends at kPixels and needs no clamp.
        for (size_t begin = 0; begin < kPixels; begin += kBatch)
            LerpRange(b, b.out, t, begin, begin + kBatch);
        benchmark::DoNotOptimize(b.out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kPixels * sizeof(Rgba) * 3));
}
BENCHMARK(BM_FadeSingleThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Keeps the console output and remembers each benchmark's median (or its only run).
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            double ms = run.GetAdjustedRealTime() * ToMilliseconds(run.time_unit);
            // Built from function name and arguments only, because the full run name also carries
            // suffixes such as the real-time marker, which the lookups in PrintSummary do not
            // include.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            auto& r = results_[name];
            // Single runs are kept as a fallback; of the aggregates only the median is stored.
            if (run.run_type != Run::RT_Aggregate)
                r.runs.push_back(ms);
            else if (run.aggregate_name == "median")
                r.median = ms;
        }
    }

    void PrintSummary() const {
        // Prefers the reported median, else takes the middle of a sorted copy of the runs, the
        // upper one for an even count: 2 and 4 give 4. Returns -1 for a benchmark that did not
        // run, which hides its line.
        auto get = [&](const std::string& name) -> double {
            auto it = results_.find(name);
            if (it == results_.end()) return -1;
            if (it->second.median >= 0) return it->second.median;
            auto v = it->second.runs;
            if (v.empty()) return -1;
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        double tween = get("BM_TweenFrame"), resume = get("BM_ResumeCoroutines");
        double parallel = get("BM_FadeParallelFor/fourCores:0"),
               four = get("BM_FadeParallelFor/fourCores:1");
        double serial = get("BM_FadeSingleThread");
        std::printf("\nSummary (medians)\n");
        if (tween >= 0)
            std::printf("  10,000 tweens, one frame:        %.3f ms  (budget 1 ms: %.0f%% used)\n",
                        tween, tween * 100);
        if (resume >= 0)
            std::printf("  10,000 coroutines resumed:       %.3f ms  (budget 2 ms: %.0f%% used)\n",
                        resume, resume * 50);
        // All three fades must have run, and the two pool times must be above zero because they
        // are divisors.
        if (parallel > 0 && four > 0 && serial >= 0)
            std::printf(
                "  512x512 fade, one thread:        %.3f ms\n"
                "  512x512 fade, shared pool:       %.3f ms  (%zu workers + caller; %.2fx)\n"
                "  512x512 fade, four cores:        %.3f ms  (3 workers + caller; %.2fx)\n",
                serial, parallel, eng::JobPool::Shared().workerCount(), serial / parallel, four,
                serial / four);
    }

private:
    static double ToMilliseconds(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond:
                return 1e-6;
            case benchmark::kMicrosecond:
                return 1e-3;
            case benchmark::kMillisecond:
                return 1;
            case benchmark::kSecond:
                return 1e3;
        }
        return 1;
    }
    struct Result {
        std::vector<double> runs;
        // Negative means that no median has been reported.
        double median = -1;
    };
    std::map<std::string, Result> results_;
};

}  // namespace

int main(int argc, char** argv) {
    SummaryReporter reporter;
    if (sbbench::RunAsGiven(argc, argv, reporter) != 0) return 1;
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
