// Server benchmarks, side by side in one run:
//  - the built-in generator on a 512 x 512 sketch, one thread;
//  - generation requests per second over loopback with every core busy, once with the built-in
//    generator and once with a generator that does nothing, so the server's own share of the
//    time per request (parse, Base64, PNG decode, JPEG encode, answer) shows.
// Run with --benchmark_repetitions=5: the summary at the end quotes medians and the ratio.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "app/core/json/JsonService.h"
#include "app/records/ApiRecords.h"
#include "engine/core/Log.h"
#include "engine/graphics/DataUrl.h"
#include "engine/graphics/PngWriter.h"
#include "server/Api.h"
#include "server/Catalogue.h"
#include "server/HttpServer.h"
#include "server/LevelSketch.h"
#include "server/SketchPen.h"
#include "server/SketchRenderer.h"
#include "server/SqliteStore.h"

namespace {

using namespace sbserver;

std::mutex g_resultsMutex;
std::map<std::string, std::vector<double>> g_msPerItem;  // per benchmark, one entry per repetition

void Record(const std::string& name, double ms) {
    std::lock_guard lock(g_resultsMutex);
    g_msPerItem[name].push_back(ms);
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// What a user draws before the picture is worth keeping: a house with windows, a sun, a tree.
Image BenchSketch() {
    Image img = DrawLevelSketch("house", {50, 50, 50}, {255, 255, 255});
    SketchPen pen(img);
    pen.Circle({420, 90}, 40, 8, {250, 180, 20});
    pen.Circle({80, 200}, 50, 8, {60, 160, 60});
    pen.Line({80, 250}, {80, 440}, 10, {120, 80, 60});
    return img;
}

void BM_BuiltinGenerator512(benchmark::State& state) {
    SketchRenderer renderer;
    Image sketch = BenchSketch();
    int64_t seed = 1;
    for (auto _ : state) {
        Image out = renderer.Render(sketch, "a cozy house on a sunny day", seed++);
        benchmark::DoNotOptimize(out.rgb.data());
    }
}

// One server in this process per generator, on a free loopback port.
struct LiveServer {
    std::string dir;
    std::unique_ptr<SqliteStore> store;
    std::unique_ptr<Generator> generator;
    std::unique_ptr<Api> api;
    std::unique_ptr<HttpServer> http;
    std::thread thread;
    std::string token;
    int port = 0;

    explicit LiveServer(std::unique_ptr<Generator> gen) : generator(std::move(gen)) {
        char tmpl[] = "/tmp/sb-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        store = std::make_unique<SqliteStore>(dir + "/bench.db", Durability::Normal);
        auto seed = LoadCatalogueSeed(std::string(SB_SOURCE_DIR) + "/assets/catalogue");
        EnsureCatalogue(*store, seed.seed);
        ServerOptions options;
        options.port = 0;
        options.httpThreads = 128;
        options.queue = 256;
        api = std::make_unique<Api>(options, *store, *generator, seed.seed);
        http = std::make_unique<HttpServer>(options, *api);
        std::string error;
        if (!http->Bind(&error)) std::fprintf(stderr, "bench: %s\n", error.c_str());
        port = http->port();
        thread = std::thread([this] { http->Run(); });
        httplib::Client c("127.0.0.1", port);
        Qor::LoginRequest login;
        login.uuid = "bench";
        auto res = c.Post("/api/auth/login-anonymous", Qor::JsonService().ToJson(login),
                          "application/json");
        token =
            Qor::JsonService().FromJson<Qor::LoginResponse>(res->body)->data->accessToken.value_or(
                "");
    }
    ~LiveServer() {
        http->Stop();
        thread.join();
        http.reset();
        api.reset();
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

std::string BenchBody() {
    Image sketch = BenchSketch();
    Qor::GenerateImageRequest req;
    req.prompt = "a cozy house on a sunny day";
    req.image = eng::MakePngDataUrl(
        eng::EncodePng(sketch.rgb.data(), sketch.width, sketch.height, eng::PixelFormat::RGB24));
    req.level = -1;
    req.generateType = "live_generate";
    req.seed = 7;
    return Qor::JsonService().ToJson(req);
}

// One batch: every core's worth of clients, each sending `perClient` requests; returns the wall
// time per request in ms, or a negative value when a request failed.
double Batch(LiveServer& server, int clients, int perClient) {
    static const std::string body = BenchBody();
    std::atomic<int> failed{0};
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", server.port);
            client.set_read_timeout(60, 0);
            httplib::Headers h = {{"x-access-token", server.token}};
            for (int i = 0; i < perClient; ++i) {
                auto res = client.Post("/api/image/generate/v1", h, body, "application/json");
                if (!res || res->status != 200) ++failed;
            }
        });
    }
    for (auto& t : threads) t.join();
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return failed ? -1.0 : ms / (clients * perClient);
}

int Clients() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
constexpr int kPerClient = 8;

void RunRequests(benchmark::State& state, LiveServer& server, const char* name) {
    const int clients = Clients();
    for (auto _ : state) {
        double ms = Batch(server, clients, kPerClient);
        if (ms < 0) {
            state.SkipWithError("a request failed");
            break;
        }
        state.SetIterationTime(ms * clients * kPerClient / 1000.0);
        Record(name, ms);
    }
    state.SetItemsProcessed(state.iterations() * clients * kPerClient);
    state.counters["clients"] = clients;
}

LiveServer& BuiltinServer() {
    static LiveServer server(std::make_unique<SketchRenderer>());
    return server;
}
LiveServer& NoOpServer() {
    static LiveServer server(std::make_unique<NullGenerator>());
    return server;
}

// The two generators batch by batch, alternately, so both see the same load on the machine; the
// ratio of each pair is the server's own share of the time per request.
void BM_OverheadPaired(benchmark::State& state) {
    const int clients = Clients();
    for (auto _ : state) {
        double noop = Batch(NoOpServer(), clients, kPerClient);
        double builtin = Batch(BuiltinServer(), clients, kPerClient);
        if (noop < 0 || builtin < 0) {
            state.SkipWithError("a request failed");
            break;
        }
        Record("paired-ratio", 100.0 * noop / builtin);
        state.counters["overhead_pct"] = 100.0 * noop / builtin;
    }
}

void BM_RequestsBuiltin(benchmark::State& state) {
    RunRequests(state, BuiltinServer(), "builtin");
}

void BM_RequestsNoOpGenerator(benchmark::State& state) {
    RunRequests(state, NoOpServer(), "noop");
}

BENCHMARK(BM_BuiltinGenerator512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestsBuiltin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_RequestsNoOpGenerator)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_OverheadPaired)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    eng::Log::SetFilter(eng::LogLevel::Warning);  // no line per request
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double builtin = Median(g_msPerItem["builtin"]);
    double noop = Median(g_msPerItem["noop"]);
    if (builtin > 0 && noop > 0) {
        std::printf("\nmedian wall time per generation request, all cores busy:\n");
        std::printf("  built-in generator : %7.3f ms  (%.0f requests/s)\n", builtin,
                    1000.0 / builtin);
        std::printf("  no-op generator    : %7.3f ms  (%.0f requests/s)\n", noop, 1000.0 / noop);
        std::printf("  server overhead    : %5.1f %% of the time per request (target <= 10 %%)\n",
                    100.0 * noop / builtin);
    }
    double paired = Median(g_msPerItem["paired-ratio"]);
    if (paired > 0)
        std::printf(
            "  overhead, paired batches under the same load: %.1f %% (median of %zu pairs)\n",
            paired, g_msPerItem["paired-ratio"].size());
    std::printf(
        "  built-in generator, 512 x 512, one thread: see BM_BuiltinGenerator512 (target <= 20 "
        "ms)\n");
    return 0;
}
