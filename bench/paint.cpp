// Paint canvas costs, replaying the recorded strokes the tests use (tests/fixtures/strokes).
// Each figure runs beside a naive baseline and the ratios are printed at the end:
//   extend      one frame of a stroke (a ~60 px move, mid-size pen) with its composite:
//               dirty rectangles vs recompositing the whole canvas        target <= 0.3 ms
//   undo        one undo after a stroke over the whole canvas: tile XOR deltas vs restoring a
//               whole-canvas snapshot                                      target <= 1 ms
//   step memory one typical stroke's history step vs a whole-canvas snapshot
//                                                                          target <= 64 KB
// Quote medians: bench_paint --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"
#include "engine/paint/Compositor.h"
#include "engine/paint/PaintCanvas.h"
#include "engine/paint/StrokeRecording.h"

using namespace eng;

namespace {

// A recording that fails to load comes back as an empty vector, with no message.
std::vector<Vector2> Fixture(const char* name) {
    auto frames =
        LoadStrokeRecording(std::string(SB_SOURCE_DIR) + "/tests/fixtures/strokes/" + name);
    return frames ? *frames : std::vector<Vector2>{};
}

constexpr float kMidPen = kPenSizePresets[2];
// The width comes from the eraser presets, but Bench still builds a pen brush with it, so the
// stroke adds colour and does not erase.
constexpr float kWidePen = kEraserSizePresets[4];  // wide enough to cover the canvas in one sweep

// The canvas and the benchmark share one history, so a benchmark can empty it or read its memory
// use directly. history must stay declared before canvas, because members are initialised in that
// order and canvas takes it in its initialiser.
struct Bench {
    std::shared_ptr<PaintHistory> history = std::make_shared<PaintHistory>();
    PaintCanvas canvas{history};
    explicit Bench(float size) {
        canvas.AddLayer({});
        canvas.SetBrush(std::make_shared<Brush>(Brush::Pen(Color(0.2f, 0.4f, 0.9f), size)));
    }
    // The naive baseline: blends the ground and layer 0 over the full canvas area into the
    // texture, however little has changed.
    void FullComposite() {
        CompositeArea({0, 0, canvas.width(), canvas.height()}, ground, {canvas.layer(0)},
                      *canvas.texture());
    }
    std::vector<uint32_t> ground = BuildGround(512, 512, {});
};

// Times only the frames that move 55 px or more: the fixture's fast middle.
template <bool kFullComposite>
void BM_ExtendFrame(benchmark::State& state) {
    const auto frames = Fixture("s-curve.txt");
    Bench b(kMidPen);
    // moved and timedFrames add up over all iterations for the move_px average, while seconds and
    // timed below start again with each iteration.
    double moved = 0;
    int64_t timedFrames = 0;
    for (auto _ : state) {
        double seconds = 0;
        int timed = 0;
        b.canvas.BeginStroke(frames[0]);
        for (size_t i = 1; i < frames.size(); ++i) {
            // Points are fractions of the canvas, so 512 turns a move into pixels: a step of 0.11
            // is 56.3 px and is timed, a step of 0.10 is 51.2 px and is not.
            const float move = ((frames[i] - frames[i - 1]) * 512.0f).Length();
            const bool timeIt = move >= 55.0f;
            auto t0 = std::chrono::steady_clock::now();
            b.canvas.ExtendStroke(frames[i]);
            // The baseline's composite comes on top of ExtendStroke, so its figure is the cost of
            // both calls.
            if constexpr (kFullComposite) b.FullComposite();
            auto t1 = std::chrono::steady_clock::now();
            if (timeIt) {
                seconds += std::chrono::duration<double>(t1 - t0).count();
                moved += move;
                ++timed;
            }
        }
        // Undo takes the stroke off again and Clear empties the history, so no iteration builds on
        // the paint or the steps of the one before.
        b.canvas.EndStroke();
        b.canvas.Undo();
        b.history->Clear();
        // Reports the mean of this stroke's timed frames, so the result reads as time per frame
        // and not per stroke.
        state.SetIterationTime(seconds / timed);
        timedFrames += timed;
    }
    state.counters["move_px"] = moved / static_cast<double>(timedFrames);
}

void BM_ExtendFrame_DirtyRects(benchmark::State& state) {
    BM_ExtendFrame<false>(state);
}
void BM_ExtendFrame_FullComposite(benchmark::State& state) {
    BM_ExtendFrame<true>(state);
}

// The stroke is drawn once, then each iteration times an Undo and puts the stroke back with an
// untimed Redo, so every Undo has the same step to revert.
void BM_Undo_FullCanvasStroke_TileDeltas(benchmark::State& state) {
    Bench b(kWidePen);
    ReplayStroke(b.canvas, Fixture("zigzag-full.txt"));
    const PaintLayer& layer = *b.canvas.layer(0);
    size_t painted = 0;
    // Counted before the loop, while the stroke is on the layer; a pixel counts as painted when
    // its packed value is not zero.
    for (uint32_t p : layer.pixels()) painted += p != 0;
    for (auto _ : state) {
        b.canvas.Undo();
        state.PauseTiming();
        b.canvas.Redo();
        state.ResumeTiming();
    }
    state.counters["painted_pct"] =
        100.0 * static_cast<double>(painted) / static_cast<double>(layer.pixels().size());
    // The last Redo has put the stroke back, so the history is read with the step applied.
    state.counters["step_KB"] = static_cast<double>(b.history->memoryUsed()) / 1024.0;
}

void BM_Undo_FullCanvasStroke_Snapshot(benchmark::State& state) {
    Bench b(kWidePen);
    ReplayStroke(b.canvas, Fixture("zigzag-full.txt"));
    const std::vector<uint32_t> snapshot(512 * 512, 0u);
    std::vector<uint32_t> pixels = b.canvas.layer(0)->pixels();
    for (auto _ : state) {
        // Copies 512 x 512 x 4 bytes, 1 MB, into a separate vector. The composite below reads the
        // canvas's own layer, which still holds the stroke, so this measures the cost of a restore
        // without changing the layer.
        std::memcpy(pixels.data(), snapshot.data(), snapshot.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(pixels.data());
        b.FullComposite();
    }
}

void BM_StepMemory_TypicalStroke(benchmark::State& state) {
    const auto frames = Fixture("s-curve.txt");
    Bench b(kMidPen);
    double kb = 0;
    for (auto _ : state) {
        ReplayStroke(b.canvas, frames);
        state.PauseTiming();
        // Memory has to be read before Undo and Clear. Clearing each time keeps the figure to a
        // single stroke's step.
        kb = static_cast<double>(b.history->memoryUsed()) / 1024.0;
        b.canvas.Undo();
        b.history->Clear();
        state.ResumeTiming();
    }
    state.counters["step_KB"] = kb;
    state.counters["snapshot_KB"] = 512.0 * 512.0 * 4.0 / 1024.0;
    // A whole snapshot is 1024 KB, so a step of 64 KB would give a ratio of 16.
    state.counters["snapshot_ratio"] = 512.0 * 512.0 * 4.0 / 1024.0 / kb;
}

// UseManualTime makes the library take the value given to SetIterationTime; otherwise the untimed
// slow frames and the clean-up would count too.
BENCHMARK(BM_ExtendFrame_DirtyRects)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtendFrame_FullComposite)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Undo_FullCanvasStroke_TileDeltas)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Undo_FullCanvasStroke_Snapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepMemory_TypicalStroke)->Unit(benchmark::kMicrosecond);

// Prints as usual and keeps each benchmark's median (or only run) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // An unrepeated run is stored as it is. With repetitions the single runs are skipped and only
    // the median aggregate is kept.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (!single && r.aggregate_name != "median") continue;
            // The bare function name leaves out suffixes such as the manual-time marker, so main
            // can look results up by the plain benchmark name.
            const std::string name = r.run_name.function_name;
            // The value is in the unit the benchmark was registered with, so the summary's
            // microseconds depend on kMicrosecond above.
            times[name] = r.GetAdjustedRealTime();
            for (const auto& [key, counter] : r.counters)
                counters[name + "." + key] = counter.value;
        }
    }
    std::map<std::string, double> times;  // microseconds
    std::map<std::string, double> counters;
};

}  // namespace

int main(int argc, char** argv) {
    SummaryReporter reporter;
    if (sbbench::RunAsGiven(argc, argv, reporter) != 0) return 1;
    benchmark::Shutdown();

    // A benchmark left out by a filter reads as 0, and ratio then gives 0 instead of dividing by
    // it.
    auto t = [&](const char* n) { return reporter.times.count(n) ? reporter.times[n] : 0.0; };
    // Baseline over measured: 100 us against 450 us prints x4.5, and a value below 1 means the
    // baseline was faster.
    auto ratio = [](double a, double b) { return a > 0 ? b / a : 0.0; };
    const double extend = t("BM_ExtendFrame_DirtyRects"),
                 extendFull = t("BM_ExtendFrame_FullComposite");
    const double undo = t("BM_Undo_FullCanvasStroke_TileDeltas"),
                 undoSnap = t("BM_Undo_FullCanvasStroke_Snapshot");
    const double kb = reporter.counters["BM_StepMemory_TypicalStroke.step_KB"];
    std::printf("\nsummary (medians when repeated)\n");
    std::printf(
        "  extend one frame (%.0f px move): %8.1f us   target <= 300 us   full-canvas composite "
        "%8.1f us  (x%.1f)\n",
        reporter.counters["BM_ExtendFrame_DirtyRects.move_px"], extend, extendFull,
        ratio(extend, extendFull));
    std::printf(
        "  undo after full-canvas stroke:  %8.1f us   target <= 1000 us  whole snapshot restore "
        "%7.1f us  (x%.2f)\n",
        undo, undoSnap, ratio(undo, undoSnap));
    std::printf(
        "  history step, typical stroke:   %8.1f KB   target <= 64 KB    whole-canvas snapshot "
        "%8.1f KB  (x%.0f)\n",
        kb, 1024.0, ratio(kb, 1024.0));
    return 0;
}
