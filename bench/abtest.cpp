// AB tests at start-up with 50 tests configured: reading the definitions, the assignment
// (validation and a weighted draw for every active test of a new install) and the selection and
// application of ABTestController's start call (fresh Game, results, update, events).
// Target <= 1 ms for the whole start-up share. Arg: how many of the 50 tests are active (1: the
// shipped shape, 50: every test draws). The same work with one test configured runs beside it
// as the baseline; each reports ms per start-up, target_ratio (<= 1 meets the target) and
// ratio_to_one_test. Quote medians: --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/core/BaseBehaviour.h"
#include "app/core/EventController.h"
#include "app/core/json/JsonService.h"
#include "app/services/ABTest/ABTestController.h"
#include "app/services/ABTest/ABTestSetUp.h"
#include "app/services/ABTest/IAnalyticABTestService.h"
#include "app/services/ServicesConfig.h"
#include "app/services/ServicesController.h"
#include "app/state/data/IDataService.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"

namespace {

namespace fs = std::filesystem;

fs::path ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "sb-bench-ab-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

Qor::ServicesConfig Config(int tests, int active) {
    Qor::ServicesConfig config;
    std::vector<Qor::ABTestConfig> list;
    for (int i = 0; i < tests; ++i) {
        Qor::ABTestConfig t;
        // Dated days of 2024 and 2025, the built-in override dates among them.
        const int date = i == 10   ? 20240125
                         : i == 11 ? 20240130
                         : i == 20 ? 20240303
                                   : 20230101 + i * 100;
        t.KeyName = "AB_" + std::to_string(date);
        t.ListEventsAB = {t.KeyName + "_v1", t.KeyName + "_v2", t.KeyName + "_v3"};
        t.ListRandomRatio = {40, 40, 20};
        t.IsActive = i >= tests - active;
        list.push_back(t);
    }
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return a.Date() < b.Date(); });
    config.abTestConfigs = nlohmann::ordered_json::parse(Qor::JsonService().ToJson(list));
    return config;
}

double g_OneTestMs = 0;

void Run(benchmark::State& state, int tests, int active) {
    eng::Log::SetConsoleEnabled(false);
    const fs::path dir = ScratchDir();
    Qor::ServicesConfig config = Config(tests, active);
    {
        Qor::Controllers::Clear();
        Qor::Pool::ClearAll();
        eng::Application app(std::make_unique<eng::ManualClock>());
        Qor::ServicesController* services = nullptr;
        Qor::ABTestController* ab = nullptr;
        app.scene().Load([&](eng::Scene& s) {
            auto& bus = s.CreateObject("bus");
            bus.AddComponent<Qor::EventController>();
            services = &bus.AddChild("services").AddComponent<Qor::ServicesController>();
            services->dataDirectory = dir;
            services->config = &config;
            ab = &bus.AddChild("ab").AddComponent<Qor::ABTestController>();
        });
        app.Step();
        Qor::IDataService& plain = services->DataNormal();
        auto& module = *services->ABTest();
        double total = 0;
        for (auto _ : state) {
            // A new install each time: nothing drawn yet.
            for (const auto& t : module.Configs()) {
                plain.DeleteKey(t.KeyName);
                plain.DeleteKey("Ver" + t.KeyName);
                plain.DeleteKey("Override." + std::to_string(t.Date()));
            }
            const auto t0 = std::chrono::steady_clock::now();
            auto read = Qor::ReadAbTestConfigs(&config);
            benchmark::DoNotOptimize(read.data());
            Qor::SetActiveAbByVersion(config, module);
            for (auto& t : module.Configs()) Qor::SetUpAbTest(*services, &t, true);
            ab->BehaviourStart();
            total +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
        }
        const double ms = state.iterations() ? total / static_cast<double>(state.iterations()) : 0;
        state.counters["ms"] = ms;
        state.counters["target_ms"] = 1.0;
        state.counters["target_ratio"] = ms / 1.0;
        if (tests == 1) g_OneTestMs = ms;
        if (g_OneTestMs > 0) state.counters["ratio_to_one_test"] = ms / g_OneTestMs;
    }
    Qor::Controllers::Clear();
    Qor::Pool::ClearAll();
    fs::remove_all(dir);
}

void BM_AbStartUpOneTest(benchmark::State& state) {
    Run(state, 1, 1);
}
BENCHMARK(BM_AbStartUpOneTest)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_AbStartUp50Tests(benchmark::State& state) {
    Run(state, 50, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_AbStartUp50Tests)->Arg(1)->Arg(50)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
