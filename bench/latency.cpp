// Stroke-to-picture latency: the in-game screen as the application builds it, drawn by the
// headless renderer at 60 frames a second in real time, against the reference backend in this
// process (built-in generator). For every live picture shown: from the frame in which the sketch
// first changed after the previous capture to the frame in which the picture is on screen, less
// the generator's own time, split into phases:
//   cadence  change frame -> the frame whose timer captures it (the render period's wait)
//   capture  that frame's start -> the generation request made (input, stroke, read-back, PNG,
//            Base64, body)
//   send     the request built and handed to the HTTP client
//   server   -> the frame that polls the answer in, less the generator (transfer both ways,
//            server work, the wait for the frame's poll)
//   decode   that frame's start -> the picture set on screen (JSON, Base64, JPEG; promise hops
//            to later frames included)
//   show     -> the frame drawn and presented
// Target: client and transport add at most one frame (16.7 ms) beyond the cadence wait. Run with
// every continuation hop after the answer's waiting for the next frame (the baseline frame
// order), with the frame loop's follow-through (an answer's chain runs in the frame that polled
// it in), and with the wait between frames taking answers in as they arrive (the chain runs
// then, so "decode" below also holds the wait for the frame that shows it), side by side; the
// server's sockets have TCP_NODELAY on in all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/backend/NetworkGroup.h"
#include "app/backend/NetworkObjects.h"
#include "app/core/EventController.h"
#include "app/core/Pool.h"
#include "app/core/config/GameConfig.h"
#include "app/core/settings/DataDirectory.h"
#include "app/core/settings/DeploymentSettings.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawingLayout.h"
#include "app/play/PlayLayout.h"
#include "app/play/RenderSource.h"
#include "app/play/ScreenInGame2.h"
#include "app/state/Game.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/UIFactory.h"
#include "app/ui/UIGroup.h"
#include "bench/support/BenchMain.h"
#include "bench/support/InGameScene.h"
#include "bench/support/InProcessBackend.h"
#include "engine/core/Application.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/input/InputPlatform.h"
#include "engine/net/HttpClient.h"
#include "engine/paint/PaintCanvas.h"
#include "engine/platform/sdl/SdlFontBackend.h"
#include "engine/platform/sdl/SdlRenderDevice.h"
#include "engine/render/UIRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "server/SketchRenderer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameMs = 1000.0 / 60.0;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The built-in generator, timed: when each generation started and how long it took. Each run is
// padded by 0 to 11 twelfths of a frame in turn (counted as the generator's): a generator of one
// fixed speed lands every answer at the same point of a frame, and the wait for the next frame
// would be the same lucky or unlucky share of it each time.
class TimedGenerator final : public sbserver::Generator {
public:
    struct Run {
        Clock::time_point start;
        double ms;
    };
    std::string_view Name() const override { return inner_.Name(); }
    sbserver::Generated Generate(const sbserver::Sketch& sketch, std::string_view prompt,
                                 int64_t seed) override {
        const auto t0 = Clock::now();
        auto out = inner_.Generate(sketch, prompt, seed);
        const auto pad = std::chrono::microseconds(
            static_cast<int64_t>(kFrameMs * 1000 / 12 * static_cast<double>(count_++ % 12)));
        std::this_thread::sleep_until(Clock::now() + pad);
        std::lock_guard lock(mutex_);
        runs_.push_back({t0, Ms(t0, Clock::now())});
        return out;
    }
    // Every run of the benchmark starts the padding over, so each sees the same spread.
    void RestartPadding() { count_ = 0; }
    // The generator's time of the first generation that started after `sent`.
    double MsAfter(Clock::time_point sent) {
        std::lock_guard lock(mutex_);
        for (const Run& r : runs_)
            if (r.start >= sent) return r.ms;
        return 0;
    }

private:
    sbserver::SketchRenderer inner_{512};
    std::atomic<int> count_{0};
    std::mutex mutex_;
    std::vector<Run> runs_;
};

// The reference backend in this process, with the timed built-in generator.
struct LocalBackend {
    TimedGenerator generator;
    sbbench::InProcessBackend server{generator, "sb-bench-latency"};
    std::string url = server.url;
};

// The application's render source, noting when each generation request is made.
class TimedSource final : public Qor::IRenderSource {
public:
    struct Sent {
        int frame;
        Clock::time_point made, handed;
    };
    eng::Promise<std::optional<Qor::GenImageResponse>> GenerateImage(
        bool isNeedLoading, bool isCompleteImage) override {
        const auto t0 = Clock::now();
        auto promise = inner_.GenerateImage(isNeedLoading, isCompleteImage);
        sent.push_back({frame, t0, Clock::now()});
        return promise;
    }
    eng::Promise<std::optional<Qor::GetImagePreviewResponse>> GetImagePreview(int level) override {
        return inner_.GetImagePreview(level);
    }
    int frame = 0;
    std::vector<Sent> sent;

private:
    Qor::NetworkRenderSource inner_;
};

struct Sample {
    double cadence, capture, send, server, generator, decode, show, period, hop, step;
    int decodeFrames;
    double Added() const { return capture + send + server + decode + show; }
};

// The in-game screen on a level, logged in to the local backend, live rendering every 0.5 s.
struct LatencyRig {
    LocalBackend backend;
    eng::InputPlatform input;
    std::unique_ptr<eng::Application> app;
    std::unique_ptr<eng::SdlFontBackend> fonts;
    std::unique_ptr<eng::SdlRenderDevice> device;
    std::unique_ptr<eng::UIRenderer> renderer;
    Qor::ScreenInGame2* inGame = nullptr;
    Qor::NetworkGroup* network = nullptr;
    Qor::UIGroup* ui = nullptr;
    std::shared_ptr<TimedSource> source = std::make_shared<TimedSource>();
    std::string dataDir;
    int frame = 0;
    Clock::time_point lastAnswerFrameStart;
    int lastAnswerFrame = -1;
    Clock::time_point next = Clock::now();

    LatencyRig() {
        const bool verbose = std::getenv("SB_BENCH_LOG") != nullptr;
        eng::Log::SetFilter(verbose ? eng::LogLevel::Info : eng::LogLevel::Warning);
        eng::Log::SetConsoleEnabled(verbose);
        dataDir = sbbench::PrepareApp("sb-bench-latency-data", backend.url);
        std::string error;
        fonts = eng::SdlFontBackend::Create(eng::FontPaths{}, &error);
        device = eng::SdlRenderDevice::CreateHeadless(540, 960, &error);
        if (fonts && device) renderer = std::make_unique<eng::UIRenderer>(*device, fonts.get());

        app = std::make_unique<eng::Application>(std::make_unique<eng::RealClock>());
        app->SetPlatform(&input);
        sbbench::InGameScene scene;
        app->scene().Load([&](eng::Scene& s) { scene = sbbench::BuildInGameScene(s); });
        ui = scene.ui;
        inGame = scene.inGame;
        network = scene.network;
        app->Step();
        // Paced here instead, with the render inside the frame as the platform's would be (the
        // event bus asks for 60 frames a second when it wakes).
        app->SetTargetFrameRate(0);
        inGame->SetRenderSource(source);
        bool done = false;
        network->Login().Then([&] { done = true; }, [&](const eng::Rejection&) { done = true; });
        for (int i = 0; i < 600 && !done; ++i) Frame();
        sbbench::OpenLiveLevel(scene);
        for (int i = 0; i < 90; ++i) Frame();  // the opening preview, the popup gone
    }
    ~LatencyRig() {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    eng::Vector2 OnCanvas(float u, float v) {
        auto* rt = inGame->canvas->canvasRect();
        eng::Rect r = rt->rect();
        return rt->LocalToScreen({r.x + u * r.width, r.y + (1 - v) * r.height});
    }
    // Strokes of 1.2 s, then 0.8 s with the pen up: renders at 0, 0.5, 1.0 s and one 0.5 s
    // after the lift.
    void FeedStroke(int f) {
        const int phase = f % 120;
        const float t = static_cast<float>(f) * 0.05f;
        auto p = OnCanvas(0.5f + 0.35f * std::sin(t), 0.5f + 0.35f * std::sin(t * 1.3f + 1));
        if (phase == 0)
            input.Then([p] { eng::Input::FeedPointerMove(p), eng::Input::FeedPointerDown(p); });
        else if (phase == 72)
            input.Then([p] { eng::Input::FeedPointerUp(p); });
        else if (phase < 72)
            input.Then([p] { eng::Input::FeedPointerMove(p); });
        else
            input.Then({});
    }
    // Waits for the next 60 Hz frame boundary (serving the HTTP client's sockets meanwhile, as
    // the frame loop's sleep would not), then one frame. Returns the frame's timestamps.
    struct Times {
        Clock::time_point start, stepped, presented;
    };
    bool pumpBetweenFrames = false;
    Times Frame() {
        while (Clock::now() < next) {
            const double left = Ms(Clock::now(), next);
            if (left <= 0) break;
            std::this_thread::sleep_for(
                std::chrono::microseconds(static_cast<int64_t>(std::min(left, 1.0) * 1000)));
            if (!pumpBetweenFrames) continue;
            const auto at = Clock::now();
            const size_t inFlight = eng::HttpClient::Shared().InFlight();
            app->PumpBetweenFrames();
            if (eng::HttpClient::Shared().InFlight() < inFlight) {
                lastAnswerFrameStart = at;
                lastAnswerFrame = frame;
            }
        }
        const auto start = Clock::now();
        next = std::max(next + std::chrono::microseconds(16667), start);
        source->frame = frame;
        const size_t inFlight = eng::HttpClient::Shared().InFlight(),
                     sentBefore = source->sent.size();
        app->Step();
        const auto stepped = Clock::now();
        // The frame's HTTP poll brought an answer in when fewer requests are in flight than
        // before it plus those this frame sent.
        if (eng::HttpClient::Shared().InFlight() < inFlight + (source->sent.size() - sentBefore)) {
            lastAnswerFrameStart = start;
            lastAnswerFrame = frame;
        }
        if (renderer) {
            renderer->Render(app->scene());
            device->Present();
        }
        ++frame;
        return {start, stepped, Clock::now()};
    }
};

LatencyRig& Rig() {
    static LatencyRig rig;
    return rig;
}

std::map<std::string, std::vector<Sample>> g_samples;

enum class Mode { HopAFrame, FollowThrough, BetweenFrames };
const char* Key(Mode m) {
    return m == Mode::HopAFrame ? "hop" : m == Mode::FollowThrough ? "follow" : "between";
}

// One run: `cycles` strokes with their lifts; every picture shown becomes a sample.
void Run(benchmark::State& state, Mode mode) {
    auto& rig = Rig();
    if (!rig.renderer) return state.SkipWithError("no headless renderer");
    static const int kDefaultHops = rig.app->followThroughHops();
    rig.app->SetFollowThroughHops(mode == Mode::HopAFrame ? 0 : kDefaultHops);
    rig.pumpBetweenFrames = mode == Mode::BetweenFrames;
    rig.backend.generator.RestartPadding();
    std::vector<Sample> samples;
    for (auto _ : state) {
        const int cycles = 8;
        std::vector<Clock::time_point> frameStart;
        std::vector<int> changeFrames;  // frames in which the sketch changed
        const int first = rig.frame;
        auto& paint = rig.inGame->canvas->paintCanvas();
        uint64_t revision = paint.texture()->revision();
        const eng::Texture* shown = rig.inGame->previewImg->texture().get();
        size_t seen = rig.source->sent.size();
        size_t lastPaired = seen;  // requests before this one have been paired or dropped
        for (int f = 0; f < cycles * 120; ++f) {
            rig.FeedStroke(f);
            const LatencyRig::Times t = rig.Frame();
            const int index = rig.frame - 1;
            frameStart.push_back(t.start);
            if (paint.texture()->revision() != revision) {
                revision = paint.texture()->revision();
                changeFrames.push_back(index);
            }
            const eng::Texture* now = rig.inGame->previewImg->texture().get();
            if (now == shown || rig.source->sent.size() == lastPaired) {
                shown = now;
                continue;
            }
            shown = now;
            // The newest request made before this frame is the one answered.
            size_t req = rig.source->sent.size() - 1;
            while (req > lastPaired && rig.source->sent[req].frame >= index) --req;
            const TimedSource::Sent& s = rig.source->sent[req];
            const int previousCapture = req > 0 ? rig.source->sent[req - 1].frame : first - 1;
            auto change =
                std::upper_bound(changeFrames.begin(), changeFrames.end(), previousCapture);
            lastPaired = req + 1;
            if (change == changeFrames.end() || *change > s.frame || s.frame < first) continue;
            Sample x{};
            x.cadence = Ms(frameStart[*change - first], frameStart[s.frame - first]);
            x.capture = Ms(frameStart[s.frame - first], s.made);
            x.send = Ms(s.made, s.handed);
            x.generator = rig.backend.generator.MsAfter(s.handed);
            x.decodeFrames = index - rig.lastAnswerFrame;
            const auto answered = rig.lastAnswerFrameStart;
            x.server = Ms(s.handed, answered) - x.generator;
            x.decode = Ms(answered, t.stepped);
            x.hop = Ms(answered, t.start);
            x.step = Ms(t.start, t.stepped);
            x.show = Ms(t.stepped, t.presented);
            x.period = Ms(frameStart[index - first - 1], t.start);
            samples.push_back(x);
        }
    }
    rig.pumpBetweenFrames = false;
    auto& all = g_samples[Key(mode)];  // every repetition's pictures
    all.insert(all.end(), samples.begin(), samples.end());
    state.counters["pictures"] = static_cast<double>(samples.size());
}

void Latency_EveryHopWaitsAFrame(benchmark::State& state) {
    Run(state, Mode::HopAFrame);
}
void Latency_AnswerFollowsThrough(benchmark::State& state) {
    Run(state, Mode::FollowThrough);
}
void Latency_AnswerTakenInBetweenFrames(benchmark::State& state) {
    Run(state, Mode::BetweenFrames);
}
BENCHMARK(Latency_EveryHopWaitsAFrame)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Latency_AnswerFollowsThrough)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Latency_AnswerTakenInBetweenFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

using sbbench::Median;

template <class F>
double MedianOf(const std::vector<Sample>& samples, F field) {
    std::vector<double> v;
    for (const Sample& s : samples) v.push_back(field(s));
    return Median(v);
}

void PrintSummary() {
    const auto& hop = g_samples["hop"];
    const auto& follow = g_samples["follow"];
    const auto& between = g_samples["between"];
    if (hop.empty() && follow.empty() && between.empty()) return;
    std::printf(
        "\nStroke to live picture on screen, 60 frames a second, local backend (medians)\n");
    std::printf("  %-52s %12s %12s %12s\n", "phase", "hop a frame", "follow-thru", "between fr.");
    auto row = [&](const char* what, auto field) {
        std::printf("  %-52s %9.2f ms %9.2f ms %9.2f ms\n", what, MedianOf(hop, field),
                    MedianOf(follow, field), MedianOf(between, field));
    };
    row("cadence: change -> the capturing frame", [](const Sample& s) { return s.cadence; });
    row("capture: frame start -> request made", [](const Sample& s) { return s.capture; });
    row("send: request built, handed to the HTTP client", [](const Sample& s) { return s.send; });
    row("server and transport, less the generator", [](const Sample& s) { return s.server; });
    row("  (the generator, not counted)", [](const Sample& s) { return s.generator; });
    row("decode: answer polled in -> picture set", [](const Sample& s) { return s.decode; });
    row("  of which waiting for the frame that goes on with it",
        [](const Sample& s) { return s.hop; });
    row("  of which that frame's step (input, behaviours, decode)",
        [](const Sample& s) { return s.step; });
    row("  (in frames after the one that polled it in)",
        [](const Sample& s) { return static_cast<double>(s.decodeFrames); });
    row("show: render and present", [](const Sample& s) { return s.show; });
    row("  (the frame period then)", [](const Sample& s) { return s.period; });
    auto added = [](const std::vector<Sample>& v) {
        return MedianOf(v, [](const Sample& s) { return s.Added(); });
    };
    const double a = added(hop), b = added(follow), c = added(between);
    std::printf("  %-52s %9.2f ms %9.2f ms %9.2f ms\n",
                "client and transport beyond the cadence wait", a, b, c);
    auto verdict = [](double v) { return v > 0 && v <= kFrameMs ? "met" : "missed"; };
    std::printf("  %-52s %9.2fx %10.2fx %10.2fx  (target <= 1 frame, %.1f ms: %s / %s / %s)\n",
                "  in frames", a / kFrameMs, b / kFrameMs, c / kFrameMs, kFrameMs, verdict(a),
                verdict(b), verdict(c));
    if (b > 0 && c > 0)
        std::printf(
            "  hop a frame / follow-through: %.2fx; follow-through / between frames: %.2fx\n",
            a / b, b / c);
    std::printf("  pictures measured: %zu / %zu / %zu\n", hop.size(), follow.size(),
                between.size());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintSummary();
    benchmark::Shutdown();
    return 0;
}
