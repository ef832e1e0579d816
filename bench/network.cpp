// Backend client benchmarks, against the reference server running in this process on a free
// loopback port, with the built-in generator:
//  - one generation request through NetworkGroup, split into the client's parts (body and
//    headers built and the request handed to the HTTP client; the answer decoded: JSON, then
//    the picture) and the wait for the server (its generator's own share shown apart); the
//    sketch capture is not included;
//  - the frame's HTTP poll with 100 requests in flight at once, beside the same poll with none.
// Run with --benchmark_repetitions=5: the summary at the end quotes medians.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <variant>

#include <sys/socket.h>

#include "app/backend/API.h"
#include "app/backend/NetworkGroup.h"
#include "app/core/Controllers.h"
#include "app/core/Pool.h"
#include "app/core/settings/DeploymentSettings.h"
#include "app/state/Game.h"
#include "app/state/data/PlayerSecret.h"
#include "bench/support/BenchMain.h"
#include "bench/support/InProcessBackend.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/graphics/DataUrl.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/graphics/PngWriter.h"
#include "engine/net/Http.h"
#include "server/LevelSketch.h"
#include "server/SketchPen.h"
#include "server/SketchRenderer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::mutex g_mutex;
std::map<std::string, std::vector<double>> g_results;  // one mean per repetition

void Record(const std::string& name, double value) {
    std::lock_guard lock(g_mutex);
    g_results[name].push_back(value);
}

using sbbench::Median;

// Times the generator inside the server, to show its share of the wait.
class TimedGenerator final : public sbserver::Generator {
public:
    std::string_view Name() const override { return inner_.Name(); }
    sbserver::Generated Generate(const sbserver::Sketch& sketch, std::string_view prompt,
                                 int64_t seed) override {
        auto t0 = Clock::now();
        auto out = inner_.Generate(sketch, prompt, seed);
        lastMs.store(Ms(t0, Clock::now()));
        return out;
    }
    std::atomic<double> lastMs{0};

private:
    sbserver::SketchRenderer inner_;
};

// The reference server in this process.
struct LiveServer {
    TimedGenerator generator;
    sbbench::InProcessBackend backend{generator, "sb-bench-net"};
    std::string Url() const { return backend.url; }
};

// What a promise of T hands over (nothing for void).
template <class T>
using ValueOf = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// A frame loop with a NetworkGroup, pointed at `base`.
struct Client {
    eng::Application app{std::make_unique<eng::ManualClock>()};
    Qor::NetworkGroup* network = nullptr;

    explicit Client(const std::string& base) {
        sbbench::PointAppAt(base);
        app.scene().Load([&](eng::Scene& s) {
            network = &s.CreateObject("network").AddComponent<Qor::NetworkGroup>();
            network->LocateGroup();
        });
        app.Step();
    }

    template <class T>
    std::optional<ValueOf<T>> Await(eng::Promise<T> promise) {
        auto out = std::make_shared<std::optional<ValueOf<T>>>();
        auto failed = std::make_shared<bool>(false);
        if constexpr (std::is_void_v<T>)
            std::move(promise).Then([out] { out->emplace(); },
                                    [failed](const eng::Rejection&) { *failed = true; });
        else
            std::move(promise).Then([out](T v) { out->emplace(std::move(v)); },
                                    [failed](const eng::Rejection&) { *failed = true; });
        for (int i = 0; i < 100000 && !*out && !*failed; ++i) Frame();
        return std::move(*out);
    }
    void Frame() {
        app.Step();
        if (eng::HttpClient::Shared().InFlight() > 0) eng::HttpClient::Shared().WaitForActivity(2);
    }
};

// What a user has drawn when a live render goes out: a house, a sun, a tree, as a 512 x 512 PNG.
std::string SketchDataUrl() {
    sbserver::Image img = sbserver::DrawLevelSketch("house", {50, 50, 50}, {255, 255, 255});
    sbserver::SketchPen pen(img);
    pen.Circle({420, 90}, 40, 8, {250, 180, 20});
    pen.Circle({80, 200}, 50, 8, {60, 160, 60});
    pen.Line({80, 250}, {80, 440}, 10, {120, 80, 60});
    return eng::MakePngDataUrl(
        eng::EncodePng(img.rgb.data(), img.width, img.height, eng::PixelFormat::RGB24));
}

void BM_GenerationRoundTrip(benchmark::State& state) {
    // One server and one logged-in client for every repetition.
    static LiveServer server;
    static Client client(server.Url());
    auto& network = *client.network;
    if (!Qor::Pool::Get<Qor::Game>()->IsLoginSuccess()) client.Await(network.Login());
    if (!Qor::Pool::Get<Qor::Game>()->IsLoginSuccess()) {
        state.SkipWithError("login failed");
        return;
    }
    auto* game = Qor::Pool::Get<Qor::Game>();
    game->currentPrompt = "a cozy house on a sunny day";
    game->currentImageBase64 = SketchDataUrl();
    Qor::Pool::Get<Qor::PlayerSecret>()->level = 3;

    double build = 0, wait = 0, generator = 0, decodeJson = 0, decodePicture = 0;
    int n = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // Build and send: what GenerateImage does before it waits.
        std::string body = network.Json().ToJson(network.MakeGenerateImageRequest(true));
        eng::HttpRequest request{
            .method = "POST", .url = Qor::API::LINK::GENERATE_IMAGE(), .body = std::move(body)};
        network.SetRequestHeader(request);
        auto exchange = eng::Fetch(std::move(request));
        auto t1 = Clock::now();
        auto response = client.Await(std::move(exchange));
        auto t2 = Clock::now();
        if (!response) {
            state.SkipWithError("no answer");
            return;
        }
        auto answer = network.HandleResponse<Qor::GenImageResponse>(*response, true);
        auto t3 = Clock::now();
        const Qor::ImageResponse* first = answer ? answer->FirstImage() : nullptr;
        if (!first || !first->url) {
            state.SkipWithError(("no picture in the answer: " + response->error).c_str());
            return;
        }
        auto bytes = eng::DecodeDataUrlPayload(*first->url);
        auto picture = bytes ? eng::DecodeImage(*bytes) : eng::DecodedImage{.error = "not Base64"};
        auto t4 = Clock::now();
        if (!picture) {
            state.SkipWithError(picture.error.c_str());
            return;
        }
        build += Ms(t0, t1);
        wait += Ms(t1, t2);
        generator += server.generator.lastMs.load();
        decodeJson += Ms(t2, t3);
        decodePicture += Ms(t3, t4);
        ++n;
    }
    auto mean = [&](double total) { return n ? total / n : 0; };
    state.counters["build_send_ms"] = mean(build);
    state.counters["server_wait_ms"] = mean(wait);
    state.counters["generator_ms"] = mean(generator);
    state.counters["decode_json_ms"] = mean(decodeJson);
    state.counters["decode_picture_ms"] = mean(decodePicture);
    state.counters["client_ms"] = mean(build + decodeJson + decodePicture);
    Record("build_send", mean(build));
    Record("server_wait", mean(wait));
    Record("generator", mean(generator));
    Record("decode_json", mean(decodeJson));
    Record("decode_picture", mean(decodePicture));
    Record("client", mean(build + decodeJson + decodePicture));
    Record("round_trip", mean(build + wait + decodeJson + decodePicture));
}

// The HTTP library listens with a backlog of five, too few for a burst of 100 connections:
// listening again on the bound socket raises it.
class ListeningServer : public httplib::Server {
public:
    void RaiseBacklog(int backlog) {
        if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, backlog);
    }
};

// A server whose one route holds every request until it stops.
struct HangingServer {
    ListeningServer server;
    std::thread thread;
    std::atomic<int> held{0};
    std::atomic<bool> stopping{false};
    int port = 0;

    HangingServer() {
        server.new_task_queue = [] { return new httplib::ThreadPool(128); };
        server.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
            ++held;
            while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            res.set_content("late", "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        server.RaiseBacklog(1024);
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
    }
    ~HangingServer() {
        stopping = true;
        server.stop();
        thread.join();
    }
};

// state.range(0) requests in flight; each iteration is one frame's poll of the HTTP client.
void BM_PollInFlight(benchmark::State& state) {
    const int inFlight = static_cast<int>(state.range(0));
    HangingServer server;
    auto& client = eng::HttpClient::Shared();
    std::vector<eng::HttpClient::RequestId> ids;
    for (int i = 0; i < inFlight; ++i)
        ids.push_back(client.Send(
            {.url = "http://127.0.0.1:" + std::to_string(server.port) + "/hang"}, nullptr));
    // Until every request is connected and waiting at the server (set-up, not measured).
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (server.held < inFlight && Clock::now() < deadline) {
        client.Poll();
        client.WaitForActivity(5);
    }
    for (int i = 0; i < 10; ++i) client.Poll();  // let the last sends settle
    if (server.held < inFlight) state.SkipWithError("not every request reached the server");

    double total = 0;
    int64_t polls = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        client.Poll();
        total += Ms(t0, Clock::now());
        ++polls;
    }
    for (auto id : ids) client.Cancel(id);
    const double perPoll = polls ? total / polls : 0;
    state.counters["poll_ms"] = perPoll;
    state.counters["in_flight"] = inFlight;
    Record("poll_" + std::to_string(inFlight), perPoll);
}

BENCHMARK(BM_GenerationRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_PollInFlight)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    eng::Log::SetFilter(eng::LogLevel::Warning);  // as in a release run: no line per request
    eng::Log::SetConsoleEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto m = [](const char* name) { return Median(g_results[name]); };
    if (!g_results["round_trip"].empty()) {
        std::printf("\nmedian of one generation request (sketch capture not included):\n");
        std::printf("  request build + send   : %7.3f ms\n", m("build_send"));
        std::printf("  server (wait)          : %7.3f ms  (its generator: %.3f ms)\n",
                    m("server_wait"), m("generator"));
        std::printf("  answer decode, JSON    : %7.3f ms\n", m("decode_json"));
        std::printf("  answer decode, picture : %7.3f ms\n", m("decode_picture"));
        std::printf("  client's own share     : %7.3f ms of %.3f ms (target <= 2 ms)\n",
                    m("client"), m("round_trip"));
    }
    if (!g_results["poll_100"].empty()) {
        std::printf("\nmedian cost of the frame's HTTP poll:\n");
        std::printf("  nothing in flight      : %8.2f us\n", 1000 * m("poll_0"));
        std::printf("  100 requests in flight : %8.2f us (target <= 200 us)\n",
                    1000 * m("poll_100"));
    }
    return 0;
}
