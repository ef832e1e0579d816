// The home screen, side by side in one run:
//  - a frame while flinging a 200-card catalogue (input, list recycling, card binding, layout,
//    and the headless render at 540 x 960), against a frame of the same screen at rest;
//    median and 99th percentile, and the render's share; target p99 8 ms or less;
//  - binding a recycled card whose picture is cached (texts, icons, state, picture), against
//    binding a plain row that sets one text; target 0.1 ms or less;
//  - start-up to the first home frame against a local backend, the whole program timed from
//    its launch to its exit right after that frame, against the same program quitting after
//    its first frame.
// Medians over 5 repetitions unless --benchmark_repetitions says otherwise; a summary with the
// ratios and targets follows the table.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/BaseBehaviour.h"
#include "app/core/Controllers.h"
#include "app/core/Pool.h"
#include "app/core/settings/DataDirectory.h"
#include "app/home/Cell2.h"
#include "app/home/CollectionScollerControl.h"
#include "app/home/ContentScroller.h"
#include "app/home/HomeLayout.h"
#include "app/home/ScreenHome2.h"
#include "app/scene/MainScene.h"
#include "app/state/Game.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/UIGroup.h"
#include "bench/support/BenchMain.h"
#include "bench/support/InProcessBackend.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/input/InputPlatform.h"
#include "engine/platform/sdl/SdlFontBackend.h"
#include "engine/platform/sdl/SdlRenderDevice.h"
#include "engine/render/UIRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ListView.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "server/SketchRenderer.h"

namespace {

namespace fs = std::filesystem;
constexpr int kCards = 200;

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1,
                      static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The application's main scene without a backend, the UX-2 home on top with a 200-level
// catalogue whose pictures are all cached, drawn by the headless renderer.
struct HomeRig {
    eng::InputPlatform input;
    std::unique_ptr<eng::Application> app;
    std::unique_ptr<eng::SdlFontBackend> fonts;
    std::unique_ptr<eng::SdlRenderDevice> device;
    std::unique_ptr<eng::UIRenderer> renderer;
    Qor::MainScene scene;
    fs::path dataDir;
    int frame = 0;
    double lastStepMs = 0, lastRenderMs = 0;

    HomeRig() {
        eng::Log::SetFilter(eng::LogLevel::Warning);
        eng::Log::SetConsoleEnabled(false);
        dataDir = sbbench::MakeTempDir("sb-bench-home");
        Qor::DataDirectory::SetCurrent(dataDir);
        std::string error;
        fonts = eng::SdlFontBackend::Create(eng::FontPaths{}, &error);
        device = eng::SdlRenderDevice::CreateHeadless(540, 960, &error);
        if (fonts && device) renderer = std::make_unique<eng::UIRenderer>(*device, fonts.get());
        app = std::make_unique<eng::Application>(std::make_unique<eng::ManualClock>());
        app->SetPlatform(&input);
        Qor::MainSceneOptions options;
        options.dataDirectory = dataDir;
        options.withNetwork = false;
        app->scene().Load([&](eng::Scene& s) { scene = Qor::BuildMainScene(s, options); });
        app->Step();
        auto* game = Qor::Pool::Get<Qor::Game>();
        auto& page = game->dictListLevelDataAll[1];
        for (int i = 0; i < kCards; ++i) {
            auto r = std::make_shared<Qor::LevelResponseData>();
            r->id = r->level = 100 + i;
            r->title = "Level " + std::to_string(i);
            r->description = "A little scene to draw, number " + std::to_string(i);
            r->prompt = "a cozy cabin in a snowy forest at dusk, number " + std::to_string(i);
            r->imageUrl = "http://127.0.0.1:9/" + std::to_string(i);
            r->others = Qor::LevelOtherData{std::to_string(i) + ".2K likes"};
            page.push_back(r);
            auto pic = eng::Texture::Create(256, 256, eng::PixelFormat::RGBA8);
            pic->Fill(eng::Color(0.3f + 0.003f * i, 0.6f, 0.8f));
            game->dictCacheThumb[r->level] = pic;
        }
        for (const char* c : {"all", "animals", "nature", "food", "space", "fantasy"}) {
            Qor::CategoriesResponseData cat;
            cat.code = c;
            cat.name = c;
            game->ListCategoriesData.push_back(cat);
        }
        scene.home2->Init();
        scene.ui->ShowScreen(scene.home2);
        for (int i = 0; i < 60; ++i) Frame();
    }
    ~HomeRig() {
        app.reset();
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }
    // One frame of a thumb flinging up the list: a quick swipe every 20 frames.
    void FeedFling() {
        const int phase = frame % 20;
        const eng::Vector2 p{540, 1500 - static_cast<float>(phase) * 110};
        if (phase == 0)
            input.Then([p] { eng::Input::FeedPointerMove(p), eng::Input::FeedPointerDown(p); });
        else if (phase == 10)
            input.Then([p] { eng::Input::FeedPointerUp(p); });
        else if (phase < 10)
            input.Then([p] { eng::Input::FeedPointerMove(p); });
        else
            input.Then({});
        ++frame;
        // At the end, back to the top so the fling never stops on the clamp.
        if (auto* list = scene.home2->scroll.Get(); list && list->scrollPosition() > 1578 * 180)
            list->SetScrollPosition(0);
    }
    void Frame() {
        auto t0 = std::chrono::steady_clock::now();
        app->Step();
        auto t1 = std::chrono::steady_clock::now();
        if (renderer) {
            renderer->Render(app->scene());
            device->Present();
        }
        lastStepMs = Ms(t1 - t0);
        lastRenderMs = Ms(std::chrono::steady_clock::now() - t1);
    }
};

HomeRig& Home() {
    static HomeRig rig;
    return rig;
}

void Frames(benchmark::State& state, bool fling) {
    auto& rig = Home();
    if (!rig.renderer) return state.SkipWithError("no headless renderer");
    std::vector<double> ms, step, render;
    int maxViews = 0;
    for (auto _ : state) {
        if (fling)
            rig.FeedFling();
        else
            rig.input.Then({});
        auto t0 = std::chrono::steady_clock::now();
        rig.Frame();
        ms.push_back(Ms(std::chrono::steady_clock::now() - t0));
        step.push_back(rig.lastStepMs);
        render.push_back(rig.lastRenderMs);
        auto* list = rig.scene.home2->scroll.Get();
        maxViews = std::max(maxViews, list->activeViewCount() + list->pooledViewCount());
    }
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
    state.counters["render_p50"] = Percentile(render, 0.5);
    state.counters["render_p99"] = Percentile(render, 0.99);
    state.counters["step_p50"] = Percentile(step, 0.5);
    state.counters["step_p99"] = Percentile(step, 0.99);
    state.counters["row_views"] = maxViews;
}

void HomeFrame_Flinging200Cards(benchmark::State& state) {
    Frames(state, true);
}
void HomeFrame_AtRest(benchmark::State& state) {
    Frames(state, false);
}
BENCHMARK(HomeFrame_Flinging200Cards)
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(HomeFrame_AtRest)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// One card view of the application's template, rebound to level after level (each picture
// cached, each text fitted once before).
void BindCard_CachedPicture(benchmark::State& state) {
    auto& rig = Home();
    auto& grid = *rig.scene.home2->controlCollection.Get();
    Qor::Cell2* card = nullptr;
    if (auto* row =
            rig.scene.home2->scroll->GetRowView(rig.scene.home2->scroll->firstVisibleIndex()))
        card = row->gameObject().GetComponent<Qor::Cell2>();
    if (!card) return state.SkipWithError("no card on screen");
    std::vector<Qor::ContentScroller::Level> levels;
    for (auto& row : grid.data) levels.push_back(*row.left);
    for (auto& l : levels) card->SetData(l);  // fits measured once, as on a first scroll
    size_t i = 0;
    for (auto _ : state) {
        card->SetData(levels[i++ % levels.size()]);
        benchmark::DoNotOptimize(card->HasPicture());
    }
    if (!card->HasPicture()) state.SkipWithError("the cached picture was not shown");
    card->SetData(levels[static_cast<size_t>(card->dataIndex < 0 ? 0 : card->dataIndex)]);
}
BENCHMARK(BindCard_CachedPicture)->Unit(benchmark::kMicrosecond);

// The least a row view can cost: one text set on a recycled view.
void BindRow_PlainText(benchmark::State& state) {
    auto& rig = Home();
    auto& rt = eng::AddUIObject(rig.scene.ui->gameObject(), "PlainRow");
    auto& text = rt.gameObject().AddComponent<eng::Text>();
    std::vector<std::string> titles;
    for (int i = 0; i < kCards; ++i) titles.push_back("Level " + std::to_string(i));
    size_t i = 0;
    for (auto _ : state) {
        text.SetText(titles[i++ % titles.size()]);
        benchmark::DoNotOptimize(text.text().size());
    }
    rt.gameObject().Destroy();
}
BENCHMARK(BindRow_PlainText)->Unit(benchmark::kMicrosecond);

// ---- start-up of the whole program ----

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program as a user starts it (no level option), headless, on a data directory where the
// first-run level is done, quitting when `script` ends. Returns the wall time from the launch
// to the exit, or a negative value on failure.
struct StartupRig {
    sbbench::InProcessBackend backend{std::make_unique<sbserver::SketchRenderer>(512),
                                      "sb-bench-home-srv"};
    fs::path dir;
    StartupRig() {
        dir = sbbench::MakeTempDir("sb-bench-home-run");
        std::ofstream(dir / "settings.json") << nlohmann::json{
            {"baseUrls", {{"LIVE", backend.url}, {"DEV", backend.url}, {"PRE_LIVE", backend.url}}},
            {"internetProbeUrl",
             backend.url + "/api/health"}}.dump();
        // A first run past its tutorial level, so later starts land on the home screen.
        Run("wait 5\ntap 108 130\nwait 1\n");
    }
    ~StartupRig() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    double Run(const std::string& script) {
        std::ofstream(dir / "run.script") << script;
        std::vector<std::string> args = {SB_BIN_DIR "/sketchbloom",
                                         "--headless",
                                         "--size",
                                         "540x960",
                                         "--data-dir",
                                         (dir / "data").string(),
                                         "--config",
                                         (dir / "settings.json").string(),
                                         "--script",
                                         (dir / "run.script").string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const auto t0 = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            FILE* out = std::freopen("/dev/null", "w", stderr);
            if (out) dup2(fileno(stderr), STDOUT_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return -1;
        return Ms(std::chrono::steady_clock::now() - t0);
    }
    // The first frame count at which a dump shows the home screen in front.
    int FramesToHome() {
        for (int f = 5; f < 2000; f += 5) {
            const auto dump = dir / "probe.json";
            std::error_code ec;
            fs::remove(dump, ec);
            if (Run("wait " + std::to_string(f) + "f\ndump " + dump.string() + "\n") < 0) return -1;
            auto j = nlohmann::json::parse(Read(dump), nullptr, false);
            if (j.is_object() && j.contains("home") && j["home"].is_object() &&
                j["home"].value("shown", false) &&
                j["flow"].value("gameState", "") == "ScreenHome2")
                return f;
        }
        return -1;
    }
    int homeFrames = -2;
};

StartupRig& Startup() {
    static StartupRig rig;
    return rig;
}

void Startup_ProgramToFirstHomeFrame(benchmark::State& state) {
    auto& rig = Startup();
    if (rig.homeFrames == -2) rig.homeFrames = rig.FramesToHome();
    if (rig.homeFrames < 0) return state.SkipWithError("the home screen never showed");
    const std::string script = "wait " + std::to_string(rig.homeFrames) + "f\n";
    for (auto _ : state) {
        const double ms = rig.Run(script);
        if (ms < 0) return state.SkipWithError("the program failed");
        state.SetIterationTime(ms / 1000);
    }
    state.counters["frames"] = rig.homeFrames;
}
void Startup_ProgramToFirstFrame(benchmark::State& state) {
    auto& rig = Startup();
    for (auto _ : state) {
        const double ms = rig.Run("wait 1f\n");
        if (ms < 0) return state.SkipWithError("the program failed");
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(Startup_ProgramToFirstHomeFrame)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Startup_ProgramToFirstFrame)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

using SummaryReporter = sbbench::MedianReporter;

void PrintSummary(const SummaryReporter& r) {
    std::printf("\n");
    const char* fling = "HomeFrame_Flinging200Cards";
    const char* rest = "HomeFrame_AtRest";
    const double p50 = r.Counter(fling, "p50_ms"), p99 = r.Counter(fling, "p99_ms");
    if (p50 > 0) {
        std::printf("Home frame while flinging %d cards, 540 x 960 headless (medians of runs)\n",
                    kCards);
        std::printf("  median %6.3f ms, 99th percentile %6.3f ms  (target p99 <= 8 ms: %s)\n", p50,
                    p99, p99 <= 8 ? "met" : "missed");
        std::printf(
            "  the render p50 %.3f / p99 %.3f ms (%.0f%% of the median frame), the rest "
            "p50 %.3f / p99 %.3f ms; %0.f row views\n",
            r.Counter(fling, "render_p50"), r.Counter(fling, "render_p99"),
            100 * r.Counter(fling, "render_p50") / p50, r.Counter(fling, "step_p50"),
            r.Counter(fling, "step_p99"), r.Counter(fling, "row_views"));
        if (const double restP50 = r.Counter(rest, "p50_ms"); restP50 > 0)
            std::printf(
                "  at rest: median %6.3f ms, p99 %6.3f ms; flinging costs %.2fx a frame "
                "at rest\n",
                restP50, r.Counter(rest, "p99_ms"), p50 / restP50);
    }
    const double bind = r.Get("BindCard_CachedPicture"), plain = r.Get("BindRow_PlainText");
    if (bind > 0)
        std::printf(
            "Binding a recycled card, picture cached: %.2f us (target <= 100 us: %s); a "
            "plain text row %.3f us (%.0fx)\n",
            bind, bind <= 100 ? "met" : "missed", plain, plain > 0 ? bind / plain : 0);
    const double home = r.Get("Startup_ProgramToFirstHomeFrame"),
                 first = r.Get("Startup_ProgramToFirstFrame");
    if (home > 0)
        std::printf(
            "Start-up, the whole program against a local backend: launch to the first "
            "home frame %.0f ms (%.0f frames); launch to its first frame %.0f ms; login, "
            "catalogue and loading screen %.0f ms\n",
            home, r.Counter("Startup_ProgramToFirstHomeFrame", "frames"), first, home - first);
}

}  // namespace

int main(int argc, char** argv) {
    SummaryReporter reporter;
    if (sbbench::RunRepeated(argc, argv, reporter) != 0) return 1;
    PrintSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
