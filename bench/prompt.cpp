// The prompt box's cost per keystroke: counting characters as a reader does (grapheme clusters)
// against counting code points, and the box's whole reaction to a typed character near the
// limit (limit, counter, font fit) against a bare input field taking the same text. Prints the
// medians side by side with their ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/core/BaseBehaviour.h"
#include "app/core/Controllers.h"
#include "app/core/Pool.h"
#include "app/home/EnterPromptHome.h"
#include "app/home/PromptLayout.h"
#include "app/ui/TextCharacters.h"
#include "bench/support/BenchMain.h"
#include "engine/core/Application.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMetrics.h"

namespace {

// 299 characters of words, emoji and Hebrew: one more fits.
std::string NearlyFull() {
    // One piece is 24 characters: 20 ASCII ones, the emoji and three Hebrew letters, 30 bytes in
    // all. Each is a single code point, so both ways of counting see the same number here.
    const std::string piece = "a fox \U0001F98A under \u05E9\u05DE\u05E9 rain, ";
    std::string out;
    while (Qor::CountCharacters(out) < 299) out += piece;
    // Thirteen pieces make 312 characters, the first multiple of 24 to reach 299, and the cut
    // takes off the last 13.
    return Qor::TruncateCharacters(out, 299);
}

// The text is built before the loop, so only the count is timed. DoNotOptimize keeps the unused
// result from being dropped together with the work.
void BM_CountCharacters(benchmark::State& state) {
    const std::string text = NearlyFull();
    for (auto _ : state) benchmark::DoNotOptimize(Qor::CountCharacters(text));
}
BENCHMARK(BM_CountCharacters);

// Runs over the same text and also arrives at 299, so the ratio to the character count shows the
// cost of finding cluster boundaries alone.
void BM_CountCodePoints(benchmark::State& state) {
    const std::string text = NearlyFull();
    for (auto _ : state) benchmark::DoNotOptimize(eng::Utf8Length(text));
}
BENCHMARK(BM_CountCodePoints);

// Puts the prompt box and the bare field on one canvas, so both keystroke benchmarks run in the
// same surroundings.
struct BoxScene {
    BoxScene() : app(std::make_unique<eng::ManualClock>()) {
        app.scene().Load([this](eng::Scene& s) {
            auto& canvas = eng::Canvas::Create(s, "Canvas");
            auto& slot = eng::AddUIObjectAt(canvas.gameObject(), "PromptSlot", 60, 300, 960,
                                            Qor::kPromptHomeHeight);
            entry = &Qor::BuildEnterPromptHome(slot);
            bare = &eng::InputField::Create(canvas.gameObject(), "Bare", eng::LineType::MultiLine);
        });
        app.Step();
        // Init needs the entry pointer, which is filled in by the scene builder above.
        entry->Init();
    }
    // The controllers, the pool and the find cache are static state that would outlive this scene,
    // so they are emptied before another BoxScene is built.
    ~BoxScene() {
        app.scene().DestroyAll();
        Qor::Controllers::Clear();
        Qor::Pool::ClearAll();
        Qor::BaseBehaviour::SingleClearFind();
    }
    eng::Application app;
    // Both point into the scene, which owns the objects; they are dead after DestroyAll.
    Qor::EnterPromptHome* entry = nullptr;
    eng::InputField* bare = nullptr;
};

// Each iteration makes two changes, 299 to 300 characters and back, so the box never goes past its
// limit and ends where it began.
void BM_BoxKeystroke(benchmark::State& state) {
    BoxScene scene;
    const std::string base = NearlyFull();
    scene.entry->SetPromptText(base);
    for (auto _ : state) {
        scene.entry->inputPrompt->SetText(base + "x");
        scene.entry->inputPrompt->SetText(base);
    }
    // Checks that the box really reacted: after the last change back to the base text the counter
    // must show it, otherwise the timing is reported as an error.
    if (scene.entry->textCount->text() != "299/300") state.SkipWithError("the counter is off");
}
BENCHMARK(BM_BoxKeystroke);

// Alternates the same two strings, so building base + "x" costs the same here as in the box
// benchmark.
void BM_BareFieldKeystroke(benchmark::State& state) {
    BoxScene scene;
    const std::string base = NearlyFull();
    scene.bare->SetText(base);
    for (auto _ : state) {
        scene.bare->SetText(base + "x");
        scene.bare->SetText(base);
    }
}
BENCHMARK(BM_BareFieldKeystroke);

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            // With repetitions only the median aggregate is kept; without them there is no
            // aggregate, so the single iteration run stands in for it.
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            // The adjusted time is in the benchmark's own unit. Neither benchmark sets one, so it
            // is nanoseconds, as the printed text says.
            if (median || single) ns_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        Pair("characters of a 299-character prompt", "BM_CountCharacters", "BM_CountCodePoints",
             "code points");
        Pair("two changes of a nearly full box", "BM_BoxKeystroke", "BM_BareFieldKeystroke",
             "bare field");
    }

private:
    void Pair(const char* what, const char* a, const char* b, const char* baseline) {
        auto x = ns_.find(a), y = ns_.find(b);
        // A benchmark left out by a filter has no entry, and its pair is then not printed.
        if (x == ns_.end() || y == ns_.end()) return;
        // The ratio is the first over the second: 1200 ns against 300 ns prints 4.0.
        std::printf("%s: %.0f ns, %s %.0f ns, ratio %.1f\n", what, x->second, baseline, y->second,
                    x->second / y->second);
    }
    std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
    SummaryReporter reporter;
    if (sbbench::RunAsGiven(argc, argv, reporter) != 0) return 1;
    benchmark::Shutdown();
    return 0;
}
