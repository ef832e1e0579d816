// Server benchmarks, side by side in one run:
//  - the built-in generator on a 512 x 512 sketch, one thread;
//  - generation requests per second over loopback with every core busy, once with the built-in
//    generator and once with a generator that does nothing, so the server's own share of the
//    time per request (parse, Base64, PNG decode, JPEG encode, answer) shows.
//  - a later request on a keep-alive connection with Nagle's algorithm on and with TCP_NODELAY;
//  - normal clients' p99 alone and alongside 64 slow clients;
//  - a repeated level preview under load, drawn afresh and from the cache.
// Run with --benchmark_repetitions=5: the summary at the end quotes medians and the ratio.
// SB_CLIENTS=N sets the number of clients of the request benchmarks (default: one per core);
// SB_SYNC=normal runs the servers as --sync normal does (default: full, the server's own).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "app/core/json/JsonService.h"
#include "app/records/ApiRecords.h"
#include "bench/support/BenchMain.h"
#include "bench/support/InProcessBackend.h"
#include "engine/core/Log.h"
#include "engine/graphics/DataUrl.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/graphics/JpegEncoder.h"
#include "engine/graphics/PngWriter.h"
#include "server/AccessTokens.h"
#include "server/LevelSketch.h"
#include "server/SketchPen.h"
#include "server/SketchRenderer.h"
#include "tests/server/RawHttp.h"

namespace {

using namespace sbserver;

std::mutex g_resultsMutex;
std::map<std::string, std::vector<double>> g_msPerItem;  // per benchmark, one entry per repetition

void Record(const std::string& name, double ms) {
    std::lock_guard lock(g_resultsMutex);
    g_msPerItem[name].push_back(ms);
}

using sbbench::Median;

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
struct LiveServer : sbbench::InProcessBackend {
    std::string token;

    explicit LiveServer(std::unique_ptr<Generator> gen,
                        std::function<void(ServerOptions&)> tweak = {})
        : InProcessBackend(std::move(gen), "sb-bench", [&tweak](ServerOptions& options) {
              options.httpThreads = 128;
              options.queue = 256;
              if (const char* sync = std::getenv("SB_SYNC"))
                  options.syncFull = std::string_view(sync) != "normal";
              if (tweak) tweak(options);
          }) {
        token = LoginAnonymous("bench");
        WarmUp();
    }

    // Measured as it runs day to day: a server that has answered for a while, whose
    // write-ahead log has filled, been checkpointed and is now written over. While a fresh log
    // still grows, each commit's sync writes the file's new size as well, about twice the
    // work; that happens once in a database's life and again after a restart.
    void WarmUp() {
        auto installation = store->InstallationForToken(HashAccessToken(token), 0);
        if (!installation) return;  // no login: every request fails and the run says so
        GenerationRecord r;
        r.installationId = *installation;
        r.level = -1;
        r.prompt = "earlier";
        r.generateType = Qor::GENERATE_TYPE_LIVE;
        // A little over the 1000 pages at which SQLite checkpoints by default, one per commit.
        for (int i = 0; i < 1100; ++i) store->AddGeneration(r);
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
// CPU time the clients of the last batches spent (their own threads), in microseconds: taken
// off the process's CPU time, what remains is the server's.
std::atomic<int64_t> g_clientCpuUs{0};

double ThreadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

double Batch(LiveServer& server, int clients, int perClient) {
    static const std::string body = BenchBody();
    std::atomic<int> failed{0};
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            const double cpu0 = ThreadCpuUs();
            {
                httplib::Client client("127.0.0.1", server.port);
                client.set_read_timeout(60, 0);
                // What the application offers (the server answers pictures uncompressed).
                httplib::Headers h = {{"x-access-token", server.token},
                                      {"Accept-Encoding", "gzip, deflate"}};
                for (int i = 0; i < perClient; ++i) {
                    auto res = client.Post("/api/image/generate/v1", h, body, "application/json");
                    if (!res || res->status != 200) ++failed;
                }
            }
            g_clientCpuUs += static_cast<int64_t>(ThreadCpuUs() - cpu0);
        });
    }
    for (auto& t : threads) t.join();
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return failed ? -1.0 : ms / (clients * perClient);
}

int Clients() {
    if (const char* c = std::getenv("SB_CLIENTS")) return std::atoi(c);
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

// The built-in generator, counting the CPU time of its own calls (each on one thread), so the
// server's share of a request can be read off one run: all its CPU time but this.
class TimedGenerator final : public Generator {
public:
    std::string_view Name() const override { return inner_.Name(); }
    Generated Generate(const Sketch& sketch, std::string_view prompt, int64_t seed) override {
        const double t0 = ThreadCpuUs();
        Generated g = inner_.Generate(sketch, prompt, seed);
        cpuUs += static_cast<int64_t>(ThreadCpuUs() - t0);
        return g;
    }
    std::atomic<int64_t> cpuUs{0};

private:
    SketchRenderer inner_;
};

TimedGenerator* g_timedGenerator = nullptr;

LiveServer& BuiltinServer() {
    static LiveServer server([] {
        auto gen = std::make_unique<TimedGenerator>();
        g_timedGenerator = gen.get();
        return gen;
    }());
    return server;
}
LiveServer& NoOpServer() {
    static LiveServer server(std::make_unique<NullGenerator>());
    return server;
}

// The two generators batch by batch, alternately, so both see the same load on the machine; the
// ratio of each pair is the server's own share of the time per request.
// The process's CPU time in ms (every thread: servers and clients alike).
double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Also by the servers' CPU time per batch (the clients' own threads left out), which other work
// on the machine disturbs far less than the wall time.
void BM_OverheadPaired(benchmark::State& state) {
    const int clients = Clients();
    for (auto _ : state) {
        auto serverCpuMs = [] { return CpuMs() - g_clientCpuUs.load() / 1e3; };
        double c0 = serverCpuMs();
        double noop = Batch(NoOpServer(), clients, kPerClient);
        double c1 = serverCpuMs();
        double builtin = Batch(BuiltinServer(), clients, kPerClient);
        double c2 = serverCpuMs();
        if (noop < 0 || builtin < 0) {
            state.SkipWithError("a request failed");
            break;
        }
        Record("paired-ratio", 100.0 * noop / builtin);
        Record("paired-cpu-ratio", 100.0 * (c1 - c0) / (c2 - c1));
        state.counters["overhead_pct"] = 100.0 * noop / builtin;
        state.counters["cpu_overhead_pct"] = 100.0 * (c1 - c0) / (c2 - c1);
    }
}

// CPU time of this process's threads by name (the server names its own), in ms.
std::map<std::string, double> CpuMsByThreadName() {
    std::map<std::string, double> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm"), sched(task.path() / "schedstat");
        std::string name;
        double ns = 0;
        if (std::getline(comm, name) && sched >> ns) out[name] += ns / 1e6;
    }
    return out;
}

// With the built-in generator only: of the server's CPU time (the process's, less the clients'
// threads), the share its generator did not spend. Every core busy; the real picture is encoded.
void BM_OverheadDirect(benchmark::State& state) {
    const int clients = Clients();
    LiveServer& server = BuiltinServer();
    for (auto _ : state) {
        auto serverCpuMs = [] { return CpuMs() - g_clientCpuUs.load() / 1e3; };
        const auto byName0 = CpuMsByThreadName();
        const double c0 = serverCpuMs(), g0 = g_timedGenerator->cpuUs.load() / 1e3;
        if (Batch(server, clients, kPerClient) < 0) {
            state.SkipWithError("a request failed");
            break;
        }
        const double all = serverCpuMs() - c0, gen = g_timedGenerator->cpuUs.load() / 1e3 - g0;
        const int requests = clients * kPerClient;
        const auto byName1 = CpuMsByThreadName();
        auto threadMs = [&](const std::string& name) {
            auto a = byName1.find(name), b = byName0.find(name);
            return ((a != byName1.end() ? a->second : 0) - (b != byName0.end() ? b->second : 0)) /
                   requests;
        };
        Record("direct-generate-rest-ms", threadMs("sb-generate") - gen / requests);
        Record("direct-http-ms", threadMs("sb-http"));
        Record("direct-front-ms", threadMs("sb-front"));
        Record("direct-pct", 100.0 * (all - gen) / all);
        Record("direct-server-ms", all / requests);
        Record("direct-generator-ms", gen / requests);
        state.counters["overhead_pct"] = 100.0 * (all - gen) / all;
    }
}

void BM_RequestsBuiltin(benchmark::State& state) {
    RunRequests(state, BuiltinServer(), "builtin");
}

void BM_RequestsNoOpGenerator(benchmark::State& state) {
    RunRequests(state, NoOpServer(), "noop");
}

double MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

// The same server with Nagle's algorithm left on, as the sockets were before: the baseline of
// the keep-alive comparison.
LiveServer& NagleServer() {
    static LiveServer server(std::make_unique<SketchRenderer>(),
                             [](ServerOptions& o) { o.tcpNoDelay = false; });
    return server;
}

// Requests 2 to 5 on fresh keep-alive connections (the first one of each is not timed); the
// median in ms, or a negative value when a request failed.
double LaterRequestsMs(LiveServer& server, bool generate) {
    static const std::string body = BenchBody();
    std::vector<double> ms;
    for (int round = 0; round < 8; ++round) {
        httplib::Client c("127.0.0.1", server.port);
        c.set_keep_alive(true);
        c.set_read_timeout(60, 0);
        httplib::Headers h = {{"x-access-token", server.token}};
        auto once = [&] {
            return generate ? c.Post("/api/image/generate/v1", h, body, "application/json")
                            : c.Get("/api/health");
        };
        if (!once()) return -1;
        for (int i = 0; i < 4; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            auto r = once();
            if (!r || r->status != 200) return -1;
            ms.push_back(MsSince(t0));
        }
    }
    return Median(ms);
}

// Arg 0: the health call; 1: a generation. One client, one request at a time.
void BM_KeepAliveLaterRequest(benchmark::State& state) {
    const bool generate = state.range(0) == 1;
    const std::string what = generate ? "generate" : "health";
    for (auto _ : state) {
        double nagle = LaterRequestsMs(NagleServer(), generate);
        double nodelay = LaterRequestsMs(BuiltinServer(), generate);
        if (nagle < 0 || nodelay < 0) {
            state.SkipWithError("a request failed");
            break;
        }
        Record("ka-" + what + "-nagle", nagle);
        Record("ka-" + what + "-nodelay", nodelay);
        state.counters["nagle_ms"] = nagle;
        state.counters["nodelay_ms"] = nodelay;
    }
}

// The p99 latency of generations from `clients` well-behaved clients, `each` requests apiece.
double NormalP99(LiveServer& server, int clients, int each) {
    static const std::string body = BenchBody();
    std::mutex m;
    std::vector<double> all;
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", server.port);
            client.set_read_timeout(60, 0);
            httplib::Headers h = {{"x-access-token", server.token}};
            std::vector<double> mine;
            for (int i = 0; i < each; ++i) {
                auto t0 = std::chrono::steady_clock::now();
                auto res = client.Post("/api/image/generate/v1", h, body, "application/json");
                if (!res || res->status != 200) ++failed;
                mine.push_back(MsSince(t0));
            }
            std::lock_guard lock(m);
            all.insert(all.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) t.join();
    return failed ? -1.0 : Percentile(all, 0.99);
}

// 64 slow clients from other addresses (one header line each, then silence; a long body
// announced and never sent) alongside normal ones, against the same normal load alone.
void BM_SlowClientsAlongside(benchmark::State& state) {
    const int clients = std::max(2, Clients() / 2);
    LiveServer& server = BuiltinServer();
    for (auto _ : state) {
        double quiet = NormalP99(server, clients, 12);
        double slowed;
        {
            std::vector<testkit::RawConnection> slow;
            for (int i = 0; i < 64; ++i) {
                slow.emplace_back(server.port, "127.0.0." + std::to_string(2 + i % 8));
                slow.back().Send(i % 2 ? "POST /api/auth/login-anonymous HTTP/1.1\r\nHost: x\r\n"
                                       : "POST /api/auth/login-anonymous HTTP/1.1\r\nHost: x\r\n"
                                         "Content-Length: 100000000\r\n\r\n{");
            }
            slowed = NormalP99(server, clients, 12);
        }
        if (quiet < 0 || slowed < 0) {
            state.SkipWithError("a request failed");
            break;
        }
        Record("slow-quiet-p99", quiet);
        Record("slow-with-p99", slowed);
        state.counters["quiet_p99_ms"] = quiet;
        state.counters["with_slow_p99_ms"] = slowed;
    }
}

// Level previews: the same server answering a repeated preview from its cache, and one drawing
// the answer afresh each time (the picture itself is kept in the database by both), while every
// core is busy with generations.
LiveServer& PreviewServer(bool cached) {
    static LiveServer withCache(std::make_unique<NullGenerator>());
    static LiveServer withoutCache(std::make_unique<NullGenerator>(),
                                   [](ServerOptions& o) { o.previewCache = false; });
    return cached ? withCache : withoutCache;
}

void BM_PreviewRepeatedUnderLoad(benchmark::State& state) {
    const int levels[] = {1, 2, 3, 101, 102};
    for (bool cached : {true, false}) {
        httplib::Client c("127.0.0.1", PreviewServer(cached).port);
        for (int l : levels) c.Get("/api/level/image-preview?level=" + std::to_string(l));
    }
    std::atomic<bool> stop{false};
    std::thread load([&] {
        while (!stop) Batch(BuiltinServer(), Clients(), 2);
    });
    for (auto _ : state) {
        std::vector<double> ms[2];
        for (int round = 0; round < 6; ++round) {
            for (bool cached : {true, false}) {
                httplib::Client c("127.0.0.1", PreviewServer(cached).port);
                for (int l : levels) {
                    auto t0 = std::chrono::steady_clock::now();
                    auto r = c.Get("/api/level/image-preview?level=" + std::to_string(l));
                    if (!r || r->status != 200) state.SkipWithError("a preview failed");
                    ms[cached].push_back(MsSince(t0));
                }
            }
        }
        Record("preview-cached", Median(ms[1]));
        Record("preview-uncached", Median(ms[0]));
        Record("preview-cached-p99", Percentile(ms[1], 0.99));
        Record("preview-uncached-p99", Percentile(ms[0], 0.99));
        state.counters["cached_ms"] = Median(ms[1]);
        state.counters["uncached_ms"] = Median(ms[0]);
    }
    stop = true;
    load.join();
}

// The server's own pieces of one generation request, one thread each, to show where its share
// goes: Arg 0 parse the body, 1 PNG data URL to pixels, 2 JPEG of the built-in picture, 3 the
// answer through the record's codec (as it was written before), 5 the same answer written
// directly (as it is now), 4 the token check and the stored record.
void BM_RequestPieces(benchmark::State& state) {
    static const std::string body = BenchBody();
    static const Image picture = SketchRenderer().Render(BenchSketch(), "a cozy house", 3);
    static const std::vector<uint8_t> jpeg =
        eng::EncodeJpeg(picture.rgb.data(), picture.width, picture.height, eng::PixelFormat::RGB24,
                        0, eng::JpegOptions{});
    Qor::JsonService json;
    LiveServer& server = NoOpServer();
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0: {
                auto tree = json.ToJObject(body, nullptr);
                Qor::GenerateImageRequest req;
                Qor::json::Codec<Qor::GenerateImageRequest>::Read(*tree, req);
                benchmark::DoNotOptimize(req.image);
                break;
            }
            case 1: {
                static const std::string url =
                    *json.FromJson<Qor::GenerateImageRequest>(body)->image;
                auto parsed = eng::ParseDataUrl(url, {"image/png"}, kMaxBodyBytes);
                auto decoded = eng::DecodePng(parsed.bytes, eng::PixelFormat::RGB24);
                benchmark::DoNotOptimize(decoded.pixels.data());
                break;
            }
            case 2: {
                auto out = eng::EncodeJpeg(picture.rgb.data(), picture.width, picture.height,
                                           eng::PixelFormat::RGB24, 0, eng::JpegOptions{});
                benchmark::DoNotOptimize(out.data());
                break;
            }
            case 3: {
                Qor::GenImageResponse answer;
                answer.statusCode = "200";
                answer.messenger = "ok";
                auto& data = answer.data.emplace();
                data.id = 1;
                Qor::ImageResponse image;
                image.url = eng::MakeJpegDataUrl(jpeg);
                image.width = image.height = 512;
                data.images.push_back(std::move(image));
                auto out = json.Dump(Qor::json::Codec<Qor::GenImageResponse>::Write(answer));
                benchmark::DoNotOptimize(out.data());
                break;
            }
            case 5: {
                auto out = GenerationAnswerJson(1, jpeg, 512, 512);
                benchmark::DoNotOptimize(out.data());
                break;
            }
            default: {
                auto id = server.store->InstallationForToken(HashAccessToken(server.token), 0);
                GenerationRecord r;
                r.installationId = id.value_or(1);
                r.level = -1;
                r.generateType = Qor::GENERATE_TYPE_LIVE;
                benchmark::DoNotOptimize(server.store->AddGeneration(r));
                break;
            }
        }
    }
    Record("piece-" + std::to_string(state.range(0)),
           MsSince(t0) / static_cast<double>(std::max<int64_t>(1, state.iterations())));
}

BENCHMARK(BM_BuiltinGenerator512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestPieces)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RequestsBuiltin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_RequestsNoOpGenerator)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_OverheadPaired)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OverheadDirect)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KeepAliveLaterRequest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SlowClientsAlongside)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreviewRepeatedUnderLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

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
    double cpu = Median(g_msPerItem["paired-cpu-ratio"]);
    if (cpu > 0)
        std::printf(
            "  overhead by the servers' CPU time, paired batches: %.1f %% (median of %zu pairs)\n",
            cpu, g_msPerItem["paired-cpu-ratio"].size());
    double direct = Median(g_msPerItem["direct-pct"]);
    if (direct > 0)
        std::printf(
            "  overhead by the server's CPU time, its generator's own taken out: %.1f %% "
            "(target <= 10 %%; per request %.3f ms of %.3f ms; median of %zu batches)\n",
            direct,
            Median(g_msPerItem["direct-server-ms"]) - Median(g_msPerItem["direct-generator-ms"]),
            Median(g_msPerItem["direct-server-ms"]), g_msPerItem["direct-pct"].size());
    if (direct > 0)
        std::printf(
            "    of the rest per request: generator workers %.3f ms (PNG, JPEG), HTTP threads "
            "%.3f ms (parse, tokens, store, answer), connection front %.3f ms\n",
            Median(g_msPerItem["direct-generate-rest-ms"]), Median(g_msPerItem["direct-http-ms"]),
            Median(g_msPerItem["direct-front-ms"]));
    std::printf(
        "  built-in generator, 512 x 512, one thread: see BM_BuiltinGenerator512 (target <= 20 "
        "ms)\n");
    auto ratioLine = [](const char* label, const char* baseName, const char* newName,
                        const char* unit) {
        double base = Median(g_msPerItem[baseName]), now = Median(g_msPerItem[newName]);
        if (base > 0 && now > 0)
            std::printf("  %-44s %8.3f -> %8.3f %s  (ratio %.2f)\n", label, base, now, unit,
                        now / base);
    };
    std::printf("\nthe server's pieces of a generation request, one thread (ms):\n");
    const char* pieces[] = {"parse the body", "PNG data URL to pixels", "JPEG of the picture",
                            "answer by the codec", "token check and record"};
    for (int k = 0; k < 5; ++k) {
        double v = Median(g_msPerItem["piece-" + std::to_string(k)]);
        if (v > 0) std::printf("  %-44s %8.3f\n", pieces[k], v);
    }
    ratioLine("answer: codec -> written directly", "piece-3", "piece-5", "ms");
    std::printf("\nkeep-alive, requests 2-5 on a connection, median (Nagle on -> TCP_NODELAY):\n");
    ratioLine("health", "ka-health-nagle", "ka-health-nodelay", "ms");
    ratioLine("generation (built-in, 512 x 512)", "ka-generate-nagle", "ka-generate-nodelay", "ms");
    std::printf("\nnormal clients' p99, alone -> with 64 slow clients (target ratio <= 2):\n");
    ratioLine("generation p99", "slow-quiet-p99", "slow-with-p99", "ms");
    std::printf("\nrepeated level preview under load, drawn afresh -> cached (target <= 5 ms):\n");
    ratioLine("median", "preview-uncached", "preview-cached", "ms");
    ratioLine("p99", "preview-uncached-p99", "preview-cached-p99", "ms");
    return 0;
}
