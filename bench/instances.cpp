// Requests per second with the no-op generator, side by side in one run:
//  - one instance over SQLite (the embedded default),
//  - one instance over PostgreSQL,
//  - two instances over that PostgreSQL behind nginx with the repository's deploy/nginx.conf.
// The three take turns batch by batch, so all see the same load on the machine. PostgreSQL runs
// as the tests run it (a server of its own on loopback, no fsync); SQLite with synchronous=NORMAL:
// neither waits for the disk. Run with --benchmark_repetitions=5: the summary quotes medians.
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
#include "server/PgStore.h"
#include "server/SketchPen.h"
#include "server/SqliteStore.h"
#include "tests/support/NginxProcess.h"
#include "tests/support/PgTestCluster.h"

namespace {

using namespace sbserver;

// Collects the rates that the benchmark measures, for main to reduce to medians once the runs are
// over. The keys are the target names in BM_LayoutsSideBySide and must match the ones main looks
// up: a differing key gives an empty list there, a median of 0 and no summary.
std::map<std::string, std::vector<double>> g_rps;  // per layout, one entry per batch

// Takes a copy, so sorting leaves the caller's batch order alone. An even count averages the two
// middle values: 10, 20, 30, 40 gives (20 + 30) / 2 = 25. An empty list gives 0, which main reads
// as no result.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One server in this process over the given store, on a free loopback port.
struct Instance {
    // Members are destroyed in reverse order, so http and api go before the generator and the
    // store they were built on. Keep this order.
    std::unique_ptr<Store> store;
    NullGenerator generator;
    std::unique_ptr<Api> api;
    std::unique_ptr<HttpServer> http;
    std::thread thread;
    int port = 0;

    explicit Instance(std::unique_ptr<Store> s) : store(std::move(s)) {
        auto seed = LoadCatalogueSeed(std::string(SB_SOURCE_DIR) + "/assets/catalogue");
        EnsureCatalogue(*store, seed.seed);
        ServerOptions options;
        // Port 0 lets the system pick a free port, so the real number can be read only after Bind.
        options.port = 0;
        options.httpThreads = 128;
        options.queue = 256;
        api = std::make_unique<Api>(options, *store, generator, seed.seed);
        http = std::make_unique<HttpServer>(options, *api);
        std::string error;
        if (!http->Bind(&error)) std::fprintf(stderr, "bench: %s\n", error.c_str());
        port = http->port();
        // The thread holds this pointer, so an Instance must stay at one address; Layouts keeps
        // each behind a unique_ptr.
        thread = std::thread([this] { http->Run(); });
    }
    ~Instance() {
        // Stop comes first because join waits for Run to return. Without the join, destroying a
        // running thread would terminate the process.
        http->Stop();
        thread.join();
    }
};

// Returns an empty token when no answer comes or the status is not 200. Batch sends the token in
// the x-access-token header.
std::string Login(int port) {
    httplib::Client c("127.0.0.1", port);
    Qor::LoginRequest login;
    login.uuid = "bench";
    auto res =
        c.Post("/api/auth/login-anonymous", Qor::JsonService().ToJson(login), "application/json");
    if (!res || res->status != 200) return {};
    return Qor::JsonService().FromJson<Qor::LoginResponse>(res->body)->data->accessToken.value_or(
        "");
}

std::string BenchBody() {
    Image sketch = DrawLevelSketch("house", {50, 50, 50}, {255, 255, 255});
    SketchPen pen(sketch);
    pen.Circle({420, 90}, 40, 8, {250, 180, 20});
    Qor::GenerateImageRequest req;
    req.prompt = "a cozy house on a sunny day";
    req.image = eng::MakePngDataUrl(
        eng::EncodePng(sketch.rgb.data(), sketch.width, sketch.height, eng::PixelFormat::RGB24));
    req.level = -1;
    req.generateType = "live_generate";
    req.seed = 7;
    return Qor::JsonService().ToJson(req);
}

// Everything the three layouts need, made once.
struct Layouts {
    std::string sqliteDir;
    std::unique_ptr<sbtest::PgDatabase> db;
    std::unique_ptr<Instance> sqlite, pg, pgA, pgB;
    std::unique_ptr<sbtest::NginxProcess> balancer;
    std::string error;

    Layouts() {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a string literal.
        char tmpl[] = "/tmp/sb-bench-XXXXXX";
        sqliteDir = mkdtemp(tmpl);
        sqlite = std::make_unique<Instance>(
            std::make_unique<SqliteStore>(sqliteDir + "/bench.db", Durability::Normal));
        db = std::make_unique<sbtest::PgDatabase>();
        // After this early return the PostgreSQL instances and the balancer stay null, so error
        // must be checked before they are used.
        if (!db->ok()) {
            error = db->error();
            return;
        }
        pg = std::make_unique<Instance>(std::make_unique<PgStore>(db->url()));
        // pgA and pgB get load only through nginx and share one database with pg, which is
        // measured alone.
        pgA = std::make_unique<Instance>(std::make_unique<PgStore>(db->url()));
        pgB = std::make_unique<Instance>(std::make_unique<PgStore>(db->url()));
        balancer = std::make_unique<sbtest::NginxProcess>(std::vector<int>{pgA->port, pgB->port});
        if (!balancer->ok()) error = balancer->error();
    }
    ~Layouts() {
        // Takes the layouts down from the front: the balancer, the servers, then the database
        // their stores use. Resetting a null pointer does nothing, so this also works after a
        // failed setup. The directory goes last, once the SQLite store is gone.
        balancer.reset();
        sqlite.reset();
        pg.reset();
        pgA.reset();
        pgB.reset();
        db.reset();
        std::error_code ec;
        std::filesystem::remove_all(sqliteDir, ec);
    }
};

Layouts& Shared() {
    static Layouts layouts;
    return layouts;
}

// One batch of `clients` clients with `perClient` requests each; requests per second, or a
// negative value when one failed.
double Batch(int port, const std::string& token, int clients, int perClient) {
    // Built on the first call and before the clock starts, so drawing and encoding the sketch are
    // not timed.
    static const std::string body = BenchBody();
    std::atomic<int> failed{0};
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // Capturing by reference is sound because every thread is joined before Batch returns.
        // Starting the threads counts towards the measured time.
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(60, 0);
            httplib::Headers h = {{"x-access-token", token}};
            for (int i = 0; i < perClient; ++i) {
                auto res = client.Post("/api/image/generate/v1", h, body, "application/json");
                if (!res || res->status != 200) ++failed;
            }
        });
    }
    for (auto& t : threads) t.join();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // One failure discards the whole batch. Otherwise 8 clients with 16 requests each in 0.5 s
    // give 128 / 0.5 = 256 requests per second.
    return failed ? -1.0 : clients * perClient / s;
}

constexpr int kPerClient = 16;

void BM_LayoutsSideBySide(benchmark::State& state) {
    Layouts& l = Shared();
    if (!l.error.empty()) {
        state.SkipWithError(l.error.c_str());
        return;
    }
    // hardware_concurrency may return 0 when the count is unknown; the lower bound keeps at least
    // two clients.
    const int clients = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    struct Target {
        const char* name;
        int port;
        std::string token;
    };
    // Logging in here, ahead of the timed loop, keeps it out of the measurements.
    std::vector<Target> targets = {{"sqlite", l.sqlite->port, Login(l.sqlite->port)},
                                   {"postgres", l.pg->port, Login(l.pg->port)},
                                   {"balanced", l.balancer->port(), Login(l.balancer->port())}};
    for (auto _ : state) {
        for (const auto& t : targets) {
            double rps = Batch(t.port, t.token, clients, kPerClient);
            if (rps < 0) {
                state.SkipWithError((std::string("a request failed: ") + t.name).c_str());
                return;
            }
            // Reached only by complete batches, so the negative failure value never enters a
            // median.
            g_rps[t.name].push_back(rps);
            // Each iteration overwrites the counter, so it shows the repetition's last batch,
            // while g_rps keeps them all.
            state.counters[std::string(t.name) + "_rps"] = rps;
        }
    }
    state.counters["clients"] = clients;
}

// The fixed count gives three batches per layout in each repetition: five repetitions give 15, and
// the median is the eighth in order.
BENCHMARK(BM_LayoutsSideBySide)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    eng::Log::SetFilter(eng::LogLevel::Warning);  // no line per request
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double sqlite = Median(g_rps["sqlite"]), pg = Median(g_rps["postgres"]),
           balanced = Median(g_rps["balanced"]);
    // Skips the summary when a layout has no batches, as after a failed setup or a filter that
    // excludes the benchmark, which also avoids dividing by zero.
    if (sqlite > 0 && pg > 0 && balanced > 0) {
        std::printf("\nno-op generator, requests per second (median of %zu batches):\n",
                    g_rps["sqlite"].size());
        std::printf("  one instance, SQLite          : %8.0f\n", sqlite);
        std::printf("  one instance, PostgreSQL      : %8.0f  (%.2f x SQLite)\n", pg, pg / sqlite);
        std::printf("  two instances behind nginx    : %8.0f  (%.2f x one over PostgreSQL)\n",
                    balanced, balanced / pg);
    }
    return 0;
}
