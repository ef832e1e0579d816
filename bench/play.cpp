// The live render loop and the recap, side by side in one run:
//  - one live render on the client, from capture to the request leaving (read-back, PNG,
//    Base64, JSON body), the answer's JSON parse, and from the answer to the picture on screen
//    (Base64, JPEG decoded at the shown size, upload); target: all three together 3 ms or less;
//    the parse and the picture beside their earlier forms (a general JSON tree; plain Base64 and
//    a full-size decode), with the ratios;
//  - frame time while drawing with live rendering on (stroke, composite, UI, timers, polling,
//    headless renderer): median and 99th percentile; target p99 8 ms or less;
//  - one cross-fade step on 512 x 512 (four floats a pixel, batches of 64 on the job pool)
//    against a plain single-threaded loop; target 0.5 ms or less a step. The step's arrays live
//    in cache, so threads cannot make it much faster: there is no speed-up target.
// Medians over 5 repetitions unless --benchmark_repetitions says otherwise; a summary with the
// ratios and targets follows the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/backend/NetworkGroup.h"
#include "app/backend/NetworkObjects.h"
#include "app/core/BaseBehaviour.h"
#include "app/core/Controllers.h"
#include "app/core/EventController.h"
#include "app/core/Pool.h"
#include "app/core/config/GameConfig.h"
#include "app/core/json/JsonCodec.h"
#include "app/core/json/JsonService.h"
#include "app/core/settings/DataDirectory.h"
#include "app/core/settings/DeploymentSettings.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawingLayout.h"
#include "app/play/PlayLayout.h"
#include "app/play/ScreenInGame2.h"
#include "app/play/TextureLerpJob.h"
#include "app/records/ApiRecords.h"
#include "app/state/Game.h"
#include "app/state/Utilities.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/UIFactory.h"
#include "app/ui/UIGroup.h"
#include "bench/support/BenchMain.h"
#include "bench/support/InGameScene.h"
#include "bench/support/InProcessBackend.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/graphics/Base64.h"
#include "engine/graphics/DataUrl.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/graphics/JpegEncoder.h"
#include "engine/graphics/PngDataUrl.h"
#include "engine/input/InputPlatform.h"
#include "engine/jobs/JobPool.h"
#include "engine/net/HttpClient.h"
#include "engine/paint/PaintCanvas.h"
#include "engine/paint/PaintHistory.h"
#include "engine/platform/sdl/SdlFontBackend.h"
#include "engine/platform/sdl/SdlRenderDevice.h"
#include "engine/render/UIRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "server/SketchRenderer.h"

namespace {

constexpr int kFadeSize = 512;

struct FadeArrays {
    Qor::FadePixels start{size_t{kFadeSize} * kFadeSize}, end{size_t{kFadeSize} * kFadeSize},
        result{size_t{kFadeSize} * kFadeSize};
    FadeArrays() {
        for (size_t i = 0; i < start.size(); ++i) {
            const float v = static_cast<float>(i % 251) / 250.0f;
            start[i] = {v, 1 - v, 0.5f, 1};
            end[i] = {1 - v, v, 0.25f, 1};
        }
    }
};

FadeArrays& Arrays() {
    static FadeArrays arrays;
    return arrays;
}

void CrossFadeStep_SingleThreadLoop(benchmark::State& state) {
    auto& a = Arrays();
    float t = 0;
    for (auto _ : state) {
        t = t >= 1 ? 0 : t + 1.0f / 60;
        const eng::Color* s = a.start.data();
        const eng::Color* e = a.end.data();
        eng::Color* r = a.result.data();
        for (size_t i = 0; i < a.result.size(); ++i) {
            r[i].r = s[i].r + (e[i].r - s[i].r) * t;
            r[i].g = s[i].g + (e[i].g - s[i].g) * t;
            r[i].b = s[i].b + (e[i].b - s[i].b) * t;
            r[i].a = s[i].a + (e[i].a - s[i].a) * t;
        }
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
}

void CrossFadeStep_JobPoolBatches64(benchmark::State& state) {
    auto& a = Arrays();
    eng::JobPool::Shared();  // workers up before timing
    float t = 0;
    for (auto _ : state) {
        t = t >= 1 ? 0 : t + 1.0f / 60;
        Qor::TextureLerpJob job{a.start.data(), a.end.data(), a.result.data(), t};
        job.Schedule(a.result.size());
        benchmark::DoNotOptimize(a.result.data());
        benchmark::ClobberMemory();
    }
    state.counters["workers"] = static_cast<double>(eng::JobPool::Shared().workerCount());
}

// The same on a pool of 3 workers plus the caller: four cores, whatever the machine has (a
// crowded machine's spare workers mostly wait for a core and add nothing).
void CrossFadeStep_FourCorePoolBatches64(benchmark::State& state) {
    static eng::JobPool fourCores(3);
    auto& a = Arrays();
    float t = 0;
    for (auto _ : state) {
        t = t >= 1 ? 0 : t + 1.0f / 60;
        Qor::TextureLerpJob job{a.start.data(), a.end.data(), a.result.data(), t};
        job.Schedule(a.result.size(), &fourCores);
        benchmark::DoNotOptimize(a.result.data());
        benchmark::ClobberMemory();
    }
    state.counters["workers"] = static_cast<double>(fourCores.workerCount());
}

BENCHMARK(CrossFadeStep_SingleThreadLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CrossFadeStep_JobPoolBatches64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CrossFadeStep_FourCorePoolBatches64)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- one live render on the client ---------------------------------------------------------

constexpr int kCanvasSize = 512;

// The in-game drawing area with ~30 strokes on its 512 x 512 canvas, the backend client for the
// request body, and a headless output for the upload.
struct ClientRig {
    eng::Application app{std::make_unique<eng::ManualClock>()};
    Qor::DrawCanvas* canvas = nullptr;
    Qor::NetworkGroup* network = nullptr;
    std::unique_ptr<eng::SdlRenderDevice> device;
    std::string answerJson;  // a generation answer as the reference server sends it

    ClientRig() {
        eng::Log::SetFilter(eng::LogLevel::Warning);
        // The pen's swatches and sizes, as the program registers them at start-up.
        Qor::Pool::Set<Qor::GameConfig>(
            std::make_shared<Qor::GameConfig>(Qor::GameConfig::BuiltIn()));
        app.scene().Load([this](eng::Scene& s) {
            auto& root = eng::Canvas::Create(s, "Canvas").gameObject();
            canvas = Qor::BuildDrawingArea(root).canvas;
            network = &s.CreateObject("Network").AddComponent<Qor::NetworkGroup>();
        });
        app.Step();
        auto* game = Qor::Pool::Get<Qor::Game>();
        game->currentPrompt = "a cozy cabin in a snowy forest at dusk";
        auto& paint = canvas->paintCanvas();
        for (int i = 0; i < 30; ++i) {
            const float y = 0.05f + 0.03f * i;
            paint.BeginStroke({0.08f, y});
            for (int k = 1; k <= 24; ++k)
                paint.ExtendStroke({0.08f + 0.035f * k, y + 0.04f * std::sin(k * 0.7f + i)});
            paint.EndStroke();
        }
        app.Step();

        std::string error;
        device = eng::SdlRenderDevice::CreateHeadless(540, 960, &error);
        if (!device) std::fprintf(stderr, "bench: %s\n", error.c_str());

        // The answer: the built-in generator's picture of this sketch, as JPEG in a data URL.
        auto capture = canvas->Capture();
        sbserver::Image sketch(capture.texture->width(), capture.texture->height());
        sketch.rgb = capture.texture->pixels();
        sbserver::Image picture =
            sbserver::SketchRenderer(512).Render(sketch, *game->currentPrompt, 7);
        auto jpeg = eng::EncodeJpeg(picture.rgb.data(), picture.width, picture.height,
                                    eng::PixelFormat::RGB24);
        Qor::GenImageResponse answer;
        answer.statusCode = "200";
        answer.data.emplace();
        answer.data->id = 1;
        Qor::ImageResponse image;
        image.url = eng::MakeJpegDataUrl(jpeg);
        image.width = picture.width;
        image.height = picture.height;
        answer.data->images.push_back(image);
        answerJson = Qor::JsonService().ToJson(answer);
    }
};

ClientRig& Rig() {
    static ClientRig rig;
    return rig;
}

// Capture to the request leaving: read-back, PNG (job pool), Base64 and prefix, JSON body.
void LiveRender_CaptureToRequest(benchmark::State& state) {
    auto& rig = Rig();
    auto* game = Qor::Pool::Get<Qor::Game>();
    size_t bytes = 0;
    for (auto _ : state) {
        Qor::SketchCapture capture = rig.canvas->Capture();
        game->currentImageBase64 = std::move(capture.dataUrl);
        std::string body = rig.network->Json().ToJson(rig.network->MakeGenerateImageRequest(true));
        bytes = body.size();
        benchmark::DoNotOptimize(body.data());
        capture.texture->Destroy();
    }
    state.counters["body_kB"] = static_cast<double>(bytes) / 1024.0;
}

// The baseline: the same with the PNG's rows all through the general compressor on the job pool
// (the capture before the run encoder).
void LiveRender_CaptureToRequestGeneralCompressor(benchmark::State& state) {
    auto& rig = Rig();
    auto* game = Qor::Pool::Get<Qor::Game>();
    eng::PngOptions options;
    options.threading = eng::PngThreading::JobPool;
    options.runCoding = false;
    for (auto _ : state) {
        auto texture = Qor::Utilities::ToTexture(rig.canvas->rawImage()->texture());
        game->currentImageBase64 = eng::EncodePngDataUrl(*texture, options);
        std::string body = rig.network->Json().ToJson(rig.network->MakeGenerateImageRequest(true));
        benchmark::DoNotOptimize(body.data());
        texture->Destroy();
    }
}

// The answer's record as the backend client hands it over (its JSON parse is the client's, in
// LiveRender_AnswerJson below).
const Qor::GenImageResponse& Answer() {
    static const Qor::GenImageResponse answer =
        *Rig().network->HandleResponse<Qor::GenImageResponse>(
            eng::HttpResponse{.status = 200, .body = Rig().answerJson}, false);
    return answer;
}

// Where the live picture is shown on the 540 x 960 output: 180 x 180 pixels.
constexpr int kShownSize = 180;

// The answer arriving to the picture on screen as the in-game screen does it for a live frame:
// Base64, JPEG decoded straight to the smallest scale that covers the shown size, texture,
// upload and draw.
void LiveRender_AnswerToScreen(benchmark::State& state) {
    auto& rig = Rig();
    if (!rig.device) return state.SkipWithError("no headless output");
    const auto& answer = Answer();
    int width = 0;
    for (auto _ : state) {
        auto bytes = eng::DecodeDataUrlPayload(*answer.FirstImage()->url);
        auto texture = eng::DecodeImageToCover(*bytes, kShownSize, kShownSize).ToTexture();
        rig.device->Draw(*texture, eng::DrawQuad{.dest = {0, 0, kShownSize, kShownSize}});
        width = texture->width();
        texture->Destroy();
    }
    state.counters["decoded_px"] = width;
}

// The baseline: the same at full size, with the plain Base64 loop (the path before both).
void LiveRender_AnswerToScreenFullSize(benchmark::State& state) {
    auto& rig = Rig();
    if (!rig.device) return state.SkipWithError("no headless output");
    const auto& answer = Answer();
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        eng::Base64DecodeAppendPortable(eng::DataUrlPayload(*answer.FirstImage()->url), bytes);
        auto texture = eng::DecodeImage(bytes).ToTexture();
        rig.device->Draw(*texture, eng::DrawQuad{.dest = {0, 0, kShownSize, kShownSize}});
        texture->Destroy();
    }
}

// For reference: the backend client's parse of the answer's JSON (a 512 x 512 JPEG in Base64).
void LiveRender_AnswerJson(benchmark::State& state) {
    auto& rig = Rig();
    for (auto _ : state) {
        auto answer = rig.network->HandleResponse<Qor::GenImageResponse>(
            eng::HttpResponse{.status = 200, .body = rig.answerJson}, false);
        benchmark::DoNotOptimize(answer);
    }
    state.counters["json_kB"] = static_cast<double>(rig.answerJson.size()) / 1024.0;
}

// The baseline of the parse: the general JSON tree of the whole text, then the record.
void LiveRender_AnswerJsonGeneralTree(benchmark::State& state) {
    auto& rig = Rig();
    for (auto _ : state) {
        Qor::GenImageResponse answer{};
        Qor::json::Codec<Qor::GenImageResponse>::Read(Qor::json::Value::parse(rig.answerJson),
                                                      answer);
        benchmark::DoNotOptimize(answer);
    }
}

BENCHMARK(LiveRender_CaptureToRequest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LiveRender_CaptureToRequestGeneralCompressor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(LiveRender_AnswerToScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LiveRender_AnswerToScreenFullSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LiveRender_AnswerJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LiveRender_AnswerJsonGeneralTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- frame time while drawing with live rendering ------------------------------------------

// The in-game screen as the application builds it, drawn by the headless renderer, logged in
// to the local backend, live rendering every 0.5 s.
struct PlayRig {
    // The reference backend in this process, with the built-in generator.
    sbbench::InProcessBackend backend{std::make_unique<sbserver::SketchRenderer>(512),
                                      "sb-bench-play"};
    eng::InputPlatform input;
    std::unique_ptr<eng::Application> app;
    std::unique_ptr<eng::SdlFontBackend> fonts;
    std::unique_ptr<eng::SdlRenderDevice> device;
    std::unique_ptr<eng::UIRenderer> renderer;
    Qor::ScreenInGame2* inGame = nullptr;
    Qor::NetworkGroup* network = nullptr;
    Qor::UIGroup* ui = nullptr;
    std::string dataDir;
    int frame = 0;

    PlayRig() {
        eng::Log::SetFilter(eng::LogLevel::Warning);
        eng::Log::SetConsoleEnabled(false);
        dataDir = sbbench::PrepareApp("sb-bench-data", backend.url);
        std::string error;
        fonts = eng::SdlFontBackend::Create(eng::FontPaths{}, &error);
        device = eng::SdlRenderDevice::CreateHeadless(540, 960, &error);
        if (fonts && device) renderer = std::make_unique<eng::UIRenderer>(*device, fonts.get());

        app = std::make_unique<eng::Application>(std::make_unique<eng::ManualClock>());
        app->SetPlatform(&input);
        sbbench::InGameScene scene;
        app->scene().Load([&](eng::Scene& s) { scene = sbbench::BuildInGameScene(s); });
        ui = scene.ui;
        inGame = scene.inGame;
        network = scene.network;
        app->Step();
        bool done = false;
        network->Login().Then([&] { done = true; }, [&](const eng::Rejection&) { done = true; });
        for (int i = 0; i < 3000 && !done; ++i) Frame();
        sbbench::OpenLiveLevel(scene);
        for (int i = 0; i < 120; ++i) Frame();  // the opening preview, the popup gone
    }
    ~PlayRig() {
        app.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    eng::Vector2 OnCanvas(float u, float v) {
        auto* rt = inGame->canvas->canvasRect();
        eng::Rect r = rt->rect();
        return rt->LocalToScreen({r.x + u * r.width, r.y + (1 - v) * r.height});
    }
    // One frame of drawing: strokes of 1.5 s with a short lift between them.
    void FeedStroke() {
        const int phase = frame % 100;
        const float t = static_cast<float>(frame) * 0.05f;
        auto p = OnCanvas(0.5f + 0.35f * std::sin(t), 0.5f + 0.35f * std::sin(t * 1.3f + 1));
        if (phase == 0)
            input.Then([p] { eng::Input::FeedPointerMove(p), eng::Input::FeedPointerDown(p); });
        else if (phase == 90)
            input.Then([p] { eng::Input::FeedPointerUp(p); });
        else if (phase < 90)
            input.Then([p] { eng::Input::FeedPointerMove(p); });
        else
            input.Then({});
        ++frame;
    }
    void Frame() {
        auto t0 = std::chrono::steady_clock::now();
        app->Step();
        auto t1 = std::chrono::steady_clock::now();
        if (renderer) {
            renderer->Render(app->scene());
            device->Present();
        }
        lastStepMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        lastRenderMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1)
                .count();
    }
    double lastStepMs = 0, lastRenderMs = 0;
};

PlayRig& Play() {
    static PlayRig rig;
    return rig;
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1,
                      static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

// 600 frames (10 s of strokes, about 20 live renders) per run; each frame is input, every
// behaviour, timers, HTTP polling, answers decoded and shown, and the headless render.
void FrameTime_DrawingWithLiveRender(benchmark::State& state) {
    auto& rig = Play();
    if (!rig.renderer) return state.SkipWithError("no headless renderer");
    std::vector<double> ms, step, render;
    ms.reserve(600);
    for (auto _ : state) {
        rig.FeedStroke();
        auto t0 = std::chrono::steady_clock::now();
        rig.Frame();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        step.push_back(rig.lastStepMs);
        render.push_back(rig.lastRenderMs);
    }
    state.counters["step_p50"] = Percentile(step, 0.5);
    state.counters["step_p99"] = Percentile(step, 0.99);
    state.counters["render_p50"] = Percentile(render, 0.5);
    state.counters["render_p99"] = Percentile(render, 0.99);
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    state.counters["p99_ms"] = Percentile(ms, 0.99);
    state.counters["max_ms"] = Percentile(ms, 1.0);
}

BENCHMARK(FrameTime_DrawingWithLiveRender)
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

using SummaryReporter = sbbench::MedianReporter;

void PrintSummary(const SummaryReporter& r) {
    std::printf("\n");
    const double send = r.Get("LiveRender_CaptureToRequest"),
                 show = r.Get("LiveRender_AnswerToScreen"), json = r.Get("LiveRender_AnswerJson");
    const double showBase = r.Get("LiveRender_AnswerToScreenFullSize"),
                 jsonBase = r.Get("LiveRender_AnswerJsonGeneralTree");
    if (send > 0 || show > 0 || json > 0)
        std::printf("One live render on the client, %d x %d canvas (medians)\n", kCanvasSize,
                    kCanvasSize);
    const double sendBase = r.Get("LiveRender_CaptureToRequestGeneralCompressor");
    if (send > 0) {
        std::printf("  capture -> request body (read-back, PNG, Base64, JSON)  : %6.3f ms", send);
        if (sendBase > 0)
            std::printf("  (general compressor on the pool %.3f ms: %.2fx)", sendBase,
                        sendBase / send);
        std::printf("\n");
    }
    if (json > 0) {
        std::printf("  answer JSON parse, %3.0f kB, picture lifted out          : %6.3f ms",
                    r.Counter("LiveRender_AnswerJson", "json_kB"), json);
        if (jsonBase > 0) std::printf("  (general tree %.3f ms: %.1fx)", jsonBase, jsonBase / json);
        std::printf("\n");
    }
    if (show > 0) {
        std::printf("  answer -> picture on screen (Base64, JPEG at %3.0f px)   : %6.3f ms",
                    r.Counter("LiveRender_AnswerToScreen", "decoded_px"), show);
        if (showBase > 0)
            std::printf("  (plain Base64, full size %.3f ms: %.2fx)", showBase, showBase / show);
        std::printf("\n");
    }
    if (send > 0 && show > 0 && json > 0) {
        const double all = send + json + show;
        std::printf(
            "  all told                                                : %6.3f ms  (target "
            "<= 3 ms: %s)\n",
            all, all <= 3 ? "met" : "missed");
        const double cpu = r.Cpu("LiveRender_CaptureToRequest") + r.Cpu("LiveRender_AnswerJson") +
                           r.Cpu("LiveRender_AnswerToScreen");
        std::printf("    CPU time of the calling thread                        : %6.3f ms\n", cpu);
        if (sendBase > 0) {
            const double base = sendBase + json + show;
            std::printf(
                "  the same with the capture's general compressor on the pool: %6.3f ms (%.2fx), "
                "CPU %.3f ms\n",
                base, base / all,
                r.Cpu("LiveRender_CaptureToRequestGeneralCompressor") +
                    r.Cpu("LiveRender_AnswerJson") + r.Cpu("LiveRender_AnswerToScreen"));
        }
        if (jsonBase > 0 && showBase > 0)
            std::printf("  the same with the baseline parse and picture path       : %6.3f ms\n",
                        send + jsonBase + showBase);
    }
    const double p50 = r.Counter("FrameTime_DrawingWithLiveRender", "p50_ms"),
                 p99 = r.Counter("FrameTime_DrawingWithLiveRender", "p99_ms");
    if (p50 > 0)
        std::printf(
            "Frame time while drawing with live rendering (medians of 5 runs of 600 frames)\n"
            "  median %6.3f ms, 99th percentile %6.3f ms  (target p99 <= 8 ms: %s)\n",
            p50, p99, p99 <= 8 ? "met" : "missed");
    if (p50 > 0)
        std::printf(
            "  of which the frame's work (input, behaviours, timers, polling, answers) p50 %.3f / "
            "p99 %.3f ms,\n"
            "  the headless render p50 %.3f / p99 %.3f ms\n",
            r.Counter("FrameTime_DrawingWithLiveRender", "step_p50"),
            r.Counter("FrameTime_DrawingWithLiveRender", "step_p99"),
            r.Counter("FrameTime_DrawingWithLiveRender", "render_p50"),
            r.Counter("FrameTime_DrawingWithLiveRender", "render_p99"));
    const double single = r.Get("CrossFadeStep_SingleThreadLoop"),
                 pool = r.Get("CrossFadeStep_JobPoolBatches64"),
                 four = r.Get("CrossFadeStep_FourCorePoolBatches64");
    if (single > 0) {
        std::printf("Cross-fade step, %d x %d, four floats a pixel, batches of 64 (medians)\n",
                    kFadeSize, kFadeSize);
        std::printf("  single-threaded loop            : %7.3f ms\n", single);
    }
    auto line = [&](const char* what, double ms, double workers) {
        if (single <= 0 || ms <= 0) return;
        std::printf("  %-18s (%2.0f workers) : %7.3f ms  %5.2fx  (target <= 0.5 ms a step: %s)\n",
                    what, workers, ms, single / ms, ms <= 0.5 ? "met" : "missed");
    };
    if (single > 0)
        std::printf(
            "  (the arrays live in cache, so threads cannot help much: no speed-up target)\n");
    line("shared job pool", pool, r.Counter("CrossFadeStep_JobPoolBatches64", "workers"));
    line("four-core pool", four, r.Counter("CrossFadeStep_FourCorePoolBatches64", "workers"));
}

}  // namespace

int main(int argc, char** argv) {
    SummaryReporter reporter;
    if (sbbench::RunRepeated(argc, argv, reporter) != 0) return 1;
    PrintSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
