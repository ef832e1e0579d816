// Damage-based frames against full redraws: every screen of the program, driven by input
// scripts (the widget gallery, the canvas playground, the first-run flow and a level with strokes,
// live pictures and the result screen against the real reference server). Each frame is drawn
// twice from the same scene state: by a renderer that redraws only what changed, and by one that
// redraws everything. The two pictures must be equal pixel for pixel, and the damage-based one
// must have drawn much less.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/Controllers.h"
#include "app/core/Pool.h"
#include "app/core/settings/DataDirectory.h"
#include "app/core/settings/DeploymentSettings.h"
#include "app/scene/CanvasPlayground.h"
#include "app/scene/MainScene.h"
#include "app/scene/WidgetGallery.h"
#include "engine/core/Application.h"
#include "engine/core/FramePlatform.h"
#include "engine/core/Log.h"
#include "engine/input/ScriptPlayer.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/sdl/SdlFontBackend.h"
#include "engine/platform/sdl/SdlRenderDevice.h"
#include "engine/render/UIRenderer.h"
#include "tests/support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;

// Exact 1/60 s frames; while backend requests are in flight a frame also lasts its step in real
// time, as in the program's scripted runs, so the script's waits give the backend real time.
class ScriptedClock final : public eng::Clock {
public:
    double Now() override { return now_; }
    void BeginFrame() override {
        using namespace std::chrono;
        auto& http = eng::HttpClient::Shared();
        const auto until = start_ + duration_cast<steady_clock::duration>(duration<double>(kStep));
        while (http.InFlight() > 0) {
            const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
            if (left <= 0) break;
            http.WaitForActivity(static_cast<int>(left));
        }
        start_ = steady_clock::now();
        now_ += kStep;
    }

private:
    static constexpr double kStep = 1.0 / 60.0;
    double now_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

class NoHost final : public eng::ScriptHost {
public:
    void Screenshot(const std::string&) override {}
    void Dump(const std::string&) override {}
};

// Plays the script and draws every frame both ways, comparing the two.
class TwinPlatform final : public eng::FramePlatform {
public:
    explicit TwinPlatform(const std::string& script) {
        std::string error;
        fonts_ = eng::SdlFontBackend::Create(eng::FontPaths{}, &error);
        EXPECT_TRUE(fonts_) << error;
        damaged_.device = eng::SdlRenderDevice::CreateHeadless(540, 960, &error);
        full_.device = eng::SdlRenderDevice::CreateHeadless(540, 960, &error);
        EXPECT_TRUE(damaged_.device && full_.device) << error;
        damaged_.renderer = std::make_unique<eng::UIRenderer>(*damaged_.device, fonts_.get());
        full_.renderer = std::make_unique<eng::UIRenderer>(*full_.device, fonts_.get());
        full_.renderer->SetFullRedraw(true);
        auto parsed = eng::ParseScript(script, &error);
        EXPECT_TRUE(parsed) << error;
        if (parsed) player_ = std::make_unique<eng::ScriptPlayer>(std::move(*parsed), host_);
    }
    ~TwinPlatform() override {
        damaged_.renderer.reset();
        full_.renderer.reset();
    }

    bool ready() const { return fonts_ && damaged_.device && full_.device && player_; }

    void PollInput(eng::Application& app) override {
        eng::Input::BeginFrame();
        player_->Tick(app);
    }

    void Render(eng::Application& app) override {
        ++frames;
        damaged_.renderer->Render(app.scene());
        full_.renderer->Render(app.scene());
        const auto& stats = damaged_.renderer->stats();
        damagedPixels += stats.damagedPixels;
        if (stats.damagedPixels == 0) ++idleFrames;
        auto a = damaged_.device->ReadPixels(), b = full_.device->ReadPixels();
        ASSERT_TRUE(a && b);
        if (a->pixels() == b->pixels()) return;
        if (++mismatches > 1) return;
        // Keep the first pair that differs, and say where.
        int n = 0, x0 = a->width(), y0 = a->height(), x1 = -1, y1 = -1;
        for (int y = 0; y < a->height(); ++y)
            for (int x = 0; x < a->width(); ++x)
                if (std::memcmp(a->data() + (static_cast<size_t>(y) * a->width() + x) * 4,
                                b->data() + (static_cast<size_t>(y) * b->width() + x) * 4,
                                3) != 0) {
                    ++n;
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        const fs::path dir = fs::temp_directory_path();
        const std::string stem = "sb-damage-" + std::to_string(::getpid());
        eng::WritePngFile(*a, (dir / (stem + "-damaged.png")).string(), nullptr);
        eng::WritePngFile(*b, (dir / (stem + "-full.png")).string(), nullptr);
        ADD_FAILURE() << "frame " << frames << ": " << n << " pixels differ in (" << x0 << ", "
                      << y0 << ") - (" << x1 << ", " << y1 << "); the pictures are in " << dir
                      << "/" << stem << "-*.png";
    }

    int frames = 0, mismatches = 0, idleFrames = 0;
    int64_t damagedPixels = 0;
    int64_t screenPixels() const { return int64_t{540} * 960; }

private:
    struct Twin {
        std::unique_ptr<eng::SdlRenderDevice> device;
        std::unique_ptr<eng::UIRenderer> renderer;
    };
    std::unique_ptr<eng::SdlFontBackend> fonts_;
    Twin damaged_, full_;
    NoHost host_;
    std::unique_ptr<eng::ScriptPlayer> player_;
};

class DamageRedrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::SetFilter(eng::LogLevel::Warning);
        std::string pattern = (fs::temp_directory_path() / "sb-damage-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        Qor::DataDirectory::SetCurrent(dir);
    }
    void TearDown() override {
        Qor::Controllers::Clear();
        Qor::Pool::ClearAll();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs the scene under the script; every frame drawn both ways must match.
    // `idles`: the screen has frames in which nothing moves (the gallery's spinner never stops).
    void Run(const std::function<void(eng::Scene&)>& build, const std::string& script,
             bool idles = true) {
        TwinPlatform twin(script + "\nquit\n");
        ASSERT_TRUE(twin.ready());
        {
            eng::Application app(std::make_unique<ScriptedClock>());
            app.SetPlatform(&twin);
            app.scene().Load(build);
            app.Run();
        }
        EXPECT_EQ(twin.mismatches, 0) << "of " << twin.frames << " frames";
        EXPECT_GT(twin.frames, 60);
        // Redrawing only what changed must draw much less than a full redraw each frame.
        EXPECT_LT(twin.damagedPixels, twin.screenPixels() * twin.frames / 3)
            << "damaged " << twin.damagedPixels << " pixels over " << twin.frames << " frames";
        if (idles) {
            EXPECT_GT(twin.idleFrames, 0) << "some frames change nothing";
        }
    }

    void UseServer(const sbtest::ServerProcess& server) {
        auto settings = Qor::DeploymentSettings::Defaults();
        settings.baseUrlLive = settings.baseUrlDev = settings.baseUrlPreLive = server.baseUrl();
        settings.internetProbeUrl = server.baseUrl() + "/api/health";
        Qor::DeploymentSettings::SetCurrent(settings);
    }

    fs::path dir;
};

TEST_F(DamageRedrawTest, WidgetGallery) {
    Run([](eng::Scene& s) { Qor::BuildWidgetGallery(s); },
        "wait 12f\n"
        "tap 540 400\nwait 0.3\n"
        "drag 540 1500 540 700 0.3\nwait 0.6\n"
        "drag 540 700 540 1500 0.3\nwait 1\n"
        "tap 300 1120\ntype hello world\nkey backspace\nkey return\nwait 0.5\n"
        "tap 540 1700\nwait 1.5\n"
        "tap 200 900\nwait 1\n",
        false);
}

TEST_F(DamageRedrawTest, CanvasPlayground) {
    Run([](eng::Scene& s) { Qor::BuildCanvasPlayground(s); },
        "wait 12f\n"
        "drag 200 600 800 900 0.4\nframes 2\n"
        "drag 300 1200 700 400 0.3\nwait 0.5\n"
        "tap 540 1700\nwait 0.5\ntap 100 1800\nwait 1\n"
        "drag 250 500 850 1300 0.5\nwait 0.5\n");
}

TEST_F(DamageRedrawTest, FirstRunFlowAgainstTheServer) {
    sbtest::ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error();
    UseServer(server);
    Qor::MainSceneOptions options = Qor::DefaultMainSceneOptions();
    options.dataDirectory = dir;
    Run([&](eng::Scene& s) { Qor::BuildMainScene(s, options); },
        "wait 6\n"
        "tap 540 1500\nwait 2\n"
        "tap 540 1700\nwait 2\n"
        "tap 540 1200\nwait 2\n"
        "drag 540 1400 540 600 0.3\nwait 2\n"
        "key escape\nwait 2\nkey escape\nwait 2\n");
}

TEST_F(DamageRedrawTest, LevelWithStrokesLivePicturesAndResult) {
    sbtest::ServerProcess server;
    ASSERT_TRUE(server.ok()) << server.error();
    UseServer(server);
    Qor::MainSceneOptions options = Qor::DefaultMainSceneOptions();
    options.dataDirectory = dir;
    options.launch = Qor::LaunchRequest::Level(104);
    Run([&](eng::Scene& s) { Qor::BuildMainScene(s, options); },
        "wait 6\n"
        "drag 300 900 800 1100 0.4\nwait 0.5\n"
        "drag 300 1400 700 800 0.4\nwait 3\n"
        "drag 500 1000 520 1500 0.3\nframes 3\nwait 3\n"
        "tap 860 648\nwait 5\n"
        "tap 540 1500\nwait 3\n"
        "key escape\nwait 3\n");
}

}  // namespace
