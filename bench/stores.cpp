// The player record's save path and the secure store's read path.
//
//   DataController.SaveData: a record with 200 recent and 500 played levels, serialised,
//     encrypted and flushed to disk (write, fsync, rename, fsync of the directory); target
//     <= 5 ms. The parts (serialise, seal, flush) are measured alone beside it.
//   SecureStore.GetString: a 20 KB value read back (Base64 decode, decrypt, MD5 check);
//     target <= 0.2 ms.
// Each benchmark reports its time per call in ms and its ratio to the target
// (target_ratio <= 1 meets it). Quote medians: --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/core/BaseBehaviour.h"
#include "app/core/EventController.h"
#include "app/core/config/GameConfig.h"
#include "app/core/json/JsonService.h"
#include "app/services/ServicesController.h"
#include "app/state/data/DataController.h"
#include "app/state/data/SecureDataModule.h"
#include "bench/support/InProcessBackend.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/platform/prefs/FilePreferenceStore.h"

namespace {

namespace fs = std::filesystem;

fs::path ScratchDir() {
    return sbbench::MakeTempDir("sb-bench-stores");
}

// Fills the record with fixed data, so runs save the same content. It appends to the two lists, so
// it expects an empty record; a second call would double them.
void FillRecord(Qor::PlayerSecret& p) {
    p.session = 40;
    p.level = 512;
    p._uuid = "0123456789abcdef0123456789abcdef";
    p._seed = 638'400'000'000'000'000;
    p.accessToken = std::string(160, 't');
    p.analyticsInstanceID = std::string(32, 'i');
    for (int i = 0; i < 500; ++i) {
        p.listLevelPlay.push_back(i);
        // Levels 0, 3, ... 498 map to true, which makes 167 of the 500 entries. The status map
        // below holds the 250 even levels.
        p.dictLevel[i] = i % 3 == 0;
        if (i % 2 == 0) p.dictLevelStatus[i] = Qor::LevelStatus{i % 4 == 0, i % 8 == 0};
    }
    for (int i = 0; i < 200; ++i) {
        auto level = std::make_shared<Qor::LevelResponseData>();
        level->id = 100000 + i;
        level->level = i;
        // The index at the end makes the 200 prompts differ from one another.
        level->prompt =
            "a watercolour fox in a snowy forest at dusk, soft light, detailed fur, level " +
            std::to_string(i);
        level->title = "Snow Fox " + std::to_string(i);
        level->description = "Draw the fox and let the forest grow around it.";
        level->backgroundColor = "#F4EFE6";
        level->category = {"all", "animals", "winter"};
        // Only the text of the path counts here; nothing in this program opens the picture.
        level->imageUrl =
            "/home/user/.local/share/sketchbloom/recent/" + std::to_string(level->id) + ".png";
        level->others = Qor::LevelOtherData{"1.2k likes"};
        p.listLevelRecent.push_back(level);
    }
}

// Call after TimeEach, which stores the "ms" counter read here. A mean of 4 ms against a target of
// 5 gives a ratio of 0.8. Without iterations ms stays 0, and so does the ratio.
void Report(benchmark::State& state, double targetMs) {
    double ms = 0;
    if (state.iterations() > 0) ms = state.counters["ms"];
    state.counters["target_ms"] = targetMs;
    state.counters["target_ratio"] = benchmark::Counter(ms / targetMs);
}

// Times each iteration by hand so the counters hold milliseconds per call.
template <class F>
void TimeEach(benchmark::State& state, F&& body) {
    double total = 0;
    for (auto _ : state) {
        // The steady clock cannot be set back, so a change of the system time never yields a
        // negative span.
        auto t0 = std::chrono::steady_clock::now();
        body();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count();
    }
    // The mean over the iterations: 12 ms in 3 calls gives 4. The test avoids dividing by zero
    // when the loop never ran.
    state.counters["ms"] = state.iterations() ? total / static_cast<double>(state.iterations()) : 0;
}

// Builds a small application with the event bus, services and data controller, then times whole
// saves into a scratch folder. The inner block destroys the application before the shared
// registries are cleared and the folder is removed.
void BM_DataControllerSaveData(benchmark::State& state) {
    eng::Log::SetConsoleEnabled(false);
    fs::path dir = ScratchDir();
    {
        // Controllers and Pool are reached through static calls and outlive a benchmark, so both
        // are emptied before and after to keep one run's objects out of the next.
        Qor::Controllers::Clear();
        Qor::Pool::ClearAll();
        eng::Application app(std::make_unique<eng::ManualClock>());
        Qor::DataController* data = nullptr;
        app.scene().Load([&](eng::Scene& s) {
            auto& bus = s.CreateObject("bus");
            bus.AddComponent<Qor::EventController>();
            // Points the services at the scratch folder, where prefs.json is measured below.
            bus.AddChild("services").AddComponent<Qor::ServicesController>().dataDirectory = dir;
            data = &bus.AddChild("data").AddComponent<Qor::DataController>();
            data->m_GameConfig = std::make_shared<Qor::GameConfig>();
        });
        app.Step();
        // SaveData takes no record, so the shared one in the Pool is filled in place.
        FillRecord(*Qor::Pool::Get<Qor::PlayerSecret>());
        // One untimed save first, so the cost of creating the file stays out of the mean.
        data->SaveData();
        TimeEach(state, [&] { data->SaveData(); });
        // Bytes to KB: 204800 bytes show as 200. file_size throws if the save left no file.
        state.counters["file_kb"] = static_cast<double>(fs::file_size(dir / "prefs.json")) / 1024.0;
        Report(state, 5.0);
    }
    Qor::Controllers::Clear();
    Qor::Pool::ClearAll();
    fs::remove_all(dir);
}
// Wall time, because waiting for the disk uses hardly any CPU time and would otherwise go unseen.
BENCHMARK(BM_DataControllerSaveData)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of a save, alone.
void BM_SaveParts(benchmark::State& state) {
    eng::Log::SetConsoleEnabled(false);
    Qor::Pool::ClearAll();
    Qor::JsonService json;
    Qor::PlayerSecret record;
    FillRecord(record);
    Qor::SecureValueStore values(
        Qor::SecureValueStore::Secrets::From(Qor::DeploymentSettings::Defaults()));
    // Text and sealed value are prepared once, outside the timing, so each case below pays for its
    // own step alone.
    const std::string text = json.ToJson(record);
    const std::string sealed = values.Seal(text);
    fs::path dir = ScratchDir();
    auto prefs = eng::FilePreferenceStore::Open(dir);
    int flip = 0;
    switch (state.range(0)) {
        case 0:
            // DoNotOptimize keeps the compiler from dropping work whose result nobody reads.
            TimeEach(state, [&] { benchmark::DoNotOptimize(json.ToJson(record)); });
            break;
        case 1:
            TimeEach(state, [&] { benchmark::DoNotOptimize(values.Seal(text)); });
            break;
        default:
            TimeEach(state, [&] {
                // Call 1 stores the sealed text, call 2 the same with an x added, call 3 the first
                // again, so neighbouring calls never store equal values.
                prefs->SetString(
                    "k", (++flip & 1) ? sealed : sealed + "x");  // changed, so it is written
                benchmark::DoNotOptimize(prefs->Save());
            });
    }
    // The labels must follow the cases of the switch above.
    state.SetLabel(state.range(0) == 0 ? "serialise" : state.range(0) == 1 ? "seal" : "flush");
    // The size of the plain JSON in all three cases, even for flush, which writes the sealed form.
    state.counters["record_kb"] = static_cast<double>(text.size()) / 1024.0;
    fs::remove_all(dir);
    Qor::Pool::ClearAll();
}
BENCHMARK(BM_SaveParts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writes one value untimed, then times reading it back through the same module, so writing and
// reading share their secrets.
void BM_SecureGetString20KB(benchmark::State& state) {
    eng::Log::SetConsoleEnabled(false);
    fs::path dir = ScratchDir();
    std::shared_ptr<eng::IPreferenceStore> prefs = eng::FilePreferenceStore::Open(dir);
    Qor::SecureDataModule secure(
        std::make_shared<Qor::JsonService>(), prefs,
        Qor::SecureValueStore::Secrets::From(Qor::DeploymentSettings::Defaults()));
    std::string value(20 * 1024, '\0');
    // Steps through the alphabet by 7: a, h, o, v, c and so on. As 7 and 26 share no factor, all
    // 26 letters appear before the pattern repeats.
    for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>('a' + i * 7 % 26);
    secure.SetString("big", value);
    TimeEach(state, [&] {
        auto got = secure.GetString("big", "");
        // Compares lengths only, which costs next to nothing inside the timed body.
        if (got.size() != value.size()) state.SkipWithError("value did not read back");
        benchmark::DoNotOptimize(got);
    });
    // The target is in ms although the console column is in microseconds, where 0.2 ms reads as
    // 200.
    Report(state, 0.2);
    fs::remove_all(dir);
}
BENCHMARK(BM_SecureGetString20KB)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
