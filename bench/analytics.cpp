// Analytics benchmarks, side by side in one run:
//  - ServicesController::PushEvent with every sink ready (log, social and attribution event
//    files, the app-analytics disk queue): target <= 20 us, against a push whose sinks are all
//    disabled (the counters alone) as its baseline;
//  - the flush of 1,000 events kept before the app-analytics service was ready (ms);
//  - the backend's POST /api/analytics/events on loopback with every core sending batches of
//    100 events: events per second, with the database fsync'ing every commit (the default) and
//    with --sync normal.
// Quote medians: --benchmark_repetitions=5.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/core/BaseBehaviour.h"
#include "app/core/Controllers.h"
#include "app/core/EventController.h"
#include "app/core/EventList.h"
#include "app/core/Pool.h"
#include "app/services/DesktopServices.h"
#include "app/services/ServicesController.h"
#include "app/services/SetUpSdkService.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "server/Api.h"
#include "server/Catalogue.h"
#include "server/EventsEndpoint.h"
#include "server/EventsStore.h"
#include "server/HttpServer.h"
#include "server/SketchRenderer.h"
#include "server/SqliteStore.h"

namespace {

namespace fs = std::filesystem;

// Makes a fresh directory: mkdtemp replaces the six X characters in place with a unique suffix,
// which is why the pattern must be a writable string. The caller removes the directory.
fs::path Scratch() {
    std::string pattern = (fs::temp_directory_path() / "sb-bench-analytics-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// Readiness the benchmark decides.
class Switch final : public Qor::ISetUpSdkService {
public:
    void Init(std::function<void(bool)> callback) override { callback_ = std::move(callback); }
    int GetState() const override { return ready_ ? Ready : Starting; }
    void MakeReady() {
        // The state changes before the callback runs, so code that asks GetState from inside it
        // already sees Ready. If Init has not been called, only the state changes.
        ready_ = true;
        if (callback_) callback_(true);
    }

private:
    bool ready_ = false;
    std::function<void(bool)> callback_;
};

// The services hub in a scene over the desktop services, as the program has it.
struct Hub {
    fs::path dir = Scratch();
    std::unique_ptr<eng::Application> app;
    Qor::ServicesController* services = nullptr;
    std::shared_ptr<Switch> ready = std::make_shared<Switch>();

    explicit Hub(bool disabled = false) {
        eng::Log::SetConsoleEnabled(false);
        eng::Log::SetFilter(eng::LogLevel::Warning);  // the program's release filter
        app = std::make_unique<eng::Application>(std::make_unique<eng::ManualClock>());
        app->scene().Load([&](eng::Scene& s) {
            auto& bus = s.CreateObject("bus");
            bus.AddComponent<Qor::EventController>();
            services = &bus.AddChild("services").AddComponent<Qor::ServicesController>();
            // The fields are filled while the scene loads, ahead of the first Step, so the hub
            // finds its directory, its readiness switch and its outside services in place when it
            // runs.
            services->dataDirectory = dir;
            services->appAnalyticSetUp = ready;
            services->outside = Qor::DesktopOutsideServices(dir, "", {});
            services->outside->advertisingId.reset();
        });
        app->Step();
        app->RunFrames(2);  // the social and attribution starts answer
        // The sinks are disabled only after the start-up frames, so both kinds of Hub go through
        // the same start.
        if (disabled)
            for (auto& sink : services->Sinks()) sink->IsDisable = true;
    }
    ~Hub() {
        // The order matters: the application and its components go first, while the registries
        // they may use still stand, then the process-wide registries are emptied for the next Hub,
        // and the directory goes last. The error_code overload keeps a failed removal from
        // throwing out of the destructor.
        app.reset();
        Qor::Controllers::Clear();
        Qor::Pool::ClearAll();
        Qor::BaseBehaviour::SingleClearFind();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The parameters are allocated anew for each event, so that cost is part of the measured push,
    // in the baseline too.
    void Push(int level) {
        auto p = std::make_shared<Qor::AnalyticParams>();
        p->Set("level", level);
        p->Set("category", 2);
        p->Set("home_feature", "recent");
        services->PushEvent("play_level", 1, p);
    }
};

void PushLoop(benchmark::State& state, Hub& hub) {
    int level = 0;
    for (auto _ : state) hub.Push(level++);
    // The rate flag divides the pushes by the elapsed seconds and the invert flag turns that over,
    // giving seconds per push: 100,000 pushes in 1 s come out as 0.00001 s, which is 10
    // microseconds.
    state.counters["us_per_push"] = benchmark::Counter(
        static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_PushEvent_EverySinkReady(benchmark::State& state) {
    Hub hub;
    hub.ready->MakeReady();
    // One frame after readiness lets the start finish before the clock is read, so the loop does
    // not pay for it.
    hub.app->Step();
    auto t0 = std::chrono::steady_clock::now();
    PushLoop(state, hub);
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
        static_cast<double>(state.iterations());
    // The ratio uses wall time against the 20 us target: 15 us per push gives 0.75, and anything
    // up to 1 meets it.
    state.counters["target_ratio"] = us / 20.0;
}

void BM_PushEvent_SinksDisabled_Baseline(benchmark::State& state) {
    Hub hub(true);
    PushLoop(state, hub);
}

void BM_Flush1000KeptEvents(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto hub = std::make_unique<Hub>();
        // The switch is not ready yet, so the app-analytics events pile up here, outside the timed
        // part. Only the MakeReady call below is timed.
        for (int i = 0; i < 1000; ++i) hub->Push(i);
        state.ResumeTiming();
        hub->ready->MakeReady();  // raises Service.ANALYTICS_LOADED: every sink sends its kept
        state.PauseTiming();
        // A count other than zero means the flush left events behind, and the time would then
        // describe unfinished work. The hub is also torn down while the clock is stopped.
        if (hub->services->StartRecord()["appAnalyticsKept"] != 0) state.SkipWithError("kept");
        hub.reset();
        state.ResumeTiming();
    }
}

// The backend on its own thread over a scratch database. Members are declared so that what others
// refer to comes first; destruction runs backwards, so the endpoint goes before the api and the
// events store it was given.
struct EventsServer {
    std::string dir;
    std::unique_ptr<sbserver::SqliteStore> store;
    std::unique_ptr<sbserver::EventsStore> events;
    sbserver::SketchRenderer generator{64};
    std::unique_ptr<sbserver::Api> api;
    std::unique_ptr<sbserver::EventsEndpoint> endpoint;
    std::unique_ptr<sbserver::HttpServer> http;
    std::thread thread;
    int port = 0;

    explicit EventsServer(sbserver::Durability durability) {
        dir = Scratch().string();
        store = std::make_unique<sbserver::SqliteStore>(dir + "/sketchbloom.db", durability);
        events = std::make_unique<sbserver::EventsStore>(
            dir + "/sketchbloom.db", sbserver::EventsStore::Mode::ReadWrite, durability);
        sbserver::ServerOptions options;
        // Port 0 lets the system choose a free port, so the real number can only be read after
        // Bind.
        options.port = 0;
        options.httpThreads = 128;
        api =
            std::make_unique<sbserver::Api>(options, *store, generator, sbserver::CatalogueSeed{});
        endpoint = std::make_unique<sbserver::EventsEndpoint>(*api, *events);
        http = std::make_unique<sbserver::HttpServer>(options, *api);
        http->SetEvents(endpoint.get());
        std::string error;
        if (!http->Bind(&error)) std::fprintf(stderr, "bench: %s\n", error.c_str());
        port = http->port();
        thread = std::thread([this] { http->Run(); });
    }
    ~EventsServer() {
        // Stop makes Run return, without which join would wait forever. The server is then
        // destroyed while the endpoint and api it points to still exist.
        http->Stop();
        thread.join();
        http.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void EventsEndpoint(benchmark::State& state, sbserver::Durability durability) {
    EventsServer server(durability);
    // hardware_concurrency may return 0 when the count is unknown, so at least one client is used.
    // With 8 clients an iteration sends 8 * 10 * 100 = 8000 events in 80 requests.
    const int clients = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    constexpr int kBatch = 100, kPerClient = 10;
    // Shared by the client threads and carried across iterations, so no two batches of one run
    // have the same id.
    std::atomic<int64_t> sequence{0};
    int64_t sent = 0;
    for (auto _ : state) {
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&] {
                httplib::Client client("127.0.0.1", server.port);
                for (int b = 0; b < kPerClient; ++b) {
                    nlohmann::json events = nlohmann::json::array();
                    for (int i = 0; i < kBatch; ++i)
                        events.push_back(
                            {{"name", "play_level"},
                             {"value", 1},
                             {"timeMs", 1700000000000},
                             {"params", {{"level", i}, {"count", i}, {"Dx", 1}, {"Dy", 1}}}});
                    nlohmann::json body = {
                        {"batchId", "bench-batch-" + std::to_string(1000000000 + sequence++)},
                        {"events", events}};
                    auto res =
                        client.Post("/api/analytics/events", body.dump(), "application/json");
                    // A null result is a transport failure and counts like a status other than
                    // 200. The counter is atomic because the client threads share it.
                    if (!res || res->status != 200) ++failed;
                }
            });
        for (auto& t : threads) t.join();
        if (failed) state.SkipWithError("a batch failed");
        sent += int64_t{clients} * kPerClient * kBatch;
    }
    state.counters["events_per_s"] =
        benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
}

void BM_EventsEndpoint_SyncFull(benchmark::State& state) {
    EventsEndpoint(state, sbserver::Durability::Full);
}
void BM_EventsEndpoint_SyncNormal(benchmark::State& state) {
    EventsEndpoint(state, sbserver::Durability::Normal);
}

BENCHMARK(BM_PushEvent_EverySinkReady)->MinTime(0.5);
BENCHMARK(BM_PushEvent_SinksDisabled_Baseline)->MinTime(0.5);
// The iteration count is fixed because paused time does not count towards the library's minimum
// time; it would otherwise keep building hubs to fill it.
BENCHMARK(BM_Flush1000KeptEvents)->Unit(benchmark::kMillisecond)->Iterations(10);
// Real time is needed here: the main thread mostly waits in join, so its CPU time would make the
// event rate far too high.
BENCHMARK(BM_EventsEndpoint_SyncFull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EventsEndpoint_SyncNormal)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
