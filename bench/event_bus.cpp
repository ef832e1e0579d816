// Delivering one event to 16 active listeners through the bus, against the floor of calling the
// same 16 listeners directly (virtual call, IsActive check, parameter copy). Reports nanoseconds
// per listener and the ratio of the two medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Controllers.h"
#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/core/IController.h"
#include "app/core/IEventListener.h"
#include "app/core/_BaseBehaviour.h"
#include "bench/support/BenchMain.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace {

// Measures what the event bus adds to a plain virtual call. Both benchmarks build the same
// BusScene before timing; one raises the event through the static EventController::RaiseEvent, the
// other loops over the listeners itself. PerListener turns each timing into a cost per listener,
// which SummaryReporter collects by function name and prints as a ratio when the run ends.
constexpr int kListeners = 16;

class CountingListener : public Qor::_BaseBehaviour,
                         public Qor::IController,
                         public Qor::IEventListener {
public:
    void LocateController() override {}
    bool IsActive() override { return gameObject().activeSelf(); }
    // The name comparison and the by-value parameter are paid on both paths, so they do not skew
    // the difference between them.
    void OnEventRaise(const std::string& gameEvent, Qor::EventParam param) override {
        if (gameEvent == Qor::EventList::SAVE_DATA) ++received;
        benchmark::DoNotOptimize(param);
    }
    long long received = 0;
};

struct BusScene {
    BusScene() : app(std::make_unique<eng::ManualClock>()) {
        eng::Log::SetConsoleEnabled(false);
        app.scene().Load([&](eng::Scene& s) {
            auto& bus = s.CreateObject("bus");
            bus.AddComponent<Qor::EventController>();
            for (int i = 0; i < kListeners; ++i)
                listeners.push_back(
                    &bus.AddChild("l" + std::to_string(i)).AddComponent<CountingListener>());
        });
        app.Step();
    }
    eng::Application app;
    // Plain pointers to components living in the scene, usable only while app exists.
    std::vector<CountingListener*> listeners;
};

void PerListener(benchmark::State& state) {
    // The rate flag divides the call count by elapsed seconds and the invert flag flips the
    // result, giving seconds per call. For example, 16,000,000 calls in 0.16 s give 1e-8, which
    // the reporter multiplies by 1e9 to get 10 ns.
    state.counters["ns_per_listener"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kListeners,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BusDeliver16(benchmark::State& state) {
    BusScene scene;
    // Name and parameter are built once, outside the loop, so their construction is not timed.
    const std::string name = Qor::EventList::SAVE_DATA;
    const Qor::EventParam param;
    for (auto _ : state) Qor::EventController::RaiseEvent(name, param);
    PerListener(state);
    // A zero count means the last listener got nothing, so the timing would not describe a
    // delivery.
    if (scene.listeners.back()->received == 0) state.SkipWithError("events were not delivered");
}
BENCHMARK(BM_BusDeliver16);

void BM_DirectCall16(benchmark::State& state) {
    BusScene scene;
    std::vector<Qor::IEventListener*> targets(scene.listeners.begin(), scene.listeners.end());
    const std::string name = Qor::EventList::SAVE_DATA;
    const Qor::EventParam param;
    for (auto _ : state) {
        for (auto* t : targets) {
            // Makes the compiler treat the pointer as unknown, so it cannot resolve the virtual
            // calls at compile time.
            benchmark::DoNotOptimize(t);
            if (t->IsActive()) t->OnEventRaise(name, param);
        }
    }
    PerListener(state);
}
BENCHMARK(BM_DirectCall16);

// The console report, plus a closing line with the medians side by side.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            // With repetitions only the median passes; otherwise each repetition would overwrite
            // the stored value. Without them the only run stands in for the median.
            if (!median && !single) continue;
            auto it = run.counters.find("ns_per_listener");
            if (it != run.counters.end())
                perListener_[run.run_name.function_name] = it->second.value * 1e9;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto bus = perListener_.find("BM_BusDeliver16");
        auto direct = perListener_.find("BM_DirectCall16");
        // The ratio needs both figures, so a filter that leaves one benchmark out prints no
        // closing line.
        if (bus == perListener_.end() || direct == perListener_.end()) return;
        std::printf(
            "\nevent bus, one event to %d listeners: %.2f ns per listener (target <= 20), direct "
            "calls %.2f ns, "
            "ratio %.2f\n",
            kListeners, bus->second, direct->second, bus->second / direct->second);
    }

private:
    // Nanoseconds per listener, keyed by benchmark function name.
    std::map<std::string, double> perListener_;
};

}  // namespace

int main(int argc, char** argv) {
    SummaryReporter reporter;
    if (sbbench::RunAsGiven(argc, argv, reporter) != 0) return 1;
    benchmark::Shutdown();
    return 0;
}
