// The sketchbloom program: reads the command line, opens the window (or the headless surface),
// builds the scene and runs the frame loop. With --script the frames are stepped by a manual
// clock at 1/60 s and the program quits when the script ends.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/core/settings/DataDirectory.h"
#include "app/core/settings/DeploymentSettings.h"
#include "app/scene/AppOptions.h"
#include "app/scene/CanvasPlayground.h"
#include "app/scene/MainScene.h"
#include "app/scene/SurfaceSizeFeed.h"
#include "app/scene/WidgetGallery.h"
#include "app/state/Utilities.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/input/ScriptPlayer.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/render/RenderDevice.h"
#include "engine/ui/SceneDump.h"

namespace {

eng::Application* gApp = nullptr;

void OnSignal(int) {
    if (gApp) gApp->Quit(130);
}

// The clock of a scripted run: exact 1/60 s frames, as fast as the machine allows, except while
// backend requests are in flight: then a frame lasts at least its step in real time too, so a
// script's waits give the backend the time they say (a person waiting 2 s gives it 2 s).
class ScriptClock final : public eng::Clock {
public:
    explicit ScriptClock(double step) : step_(step) {}
    double Now() override { return now_; }
    void BeginFrame() override {
        using namespace std::chrono;
        auto& http = eng::HttpClient::Shared();
        const auto until =
            frameStart_ + duration_cast<steady_clock::duration>(duration<double>(step_));
        while (http.InFlight() > 0) {
            const auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
            if (left <= 0) break;
            http.WaitForActivity(static_cast<int>(left));
        }
        frameStart_ = steady_clock::now();
        now_ += step_;
    }

private:
    double step_;
    double now_ = 0;
    std::chrono::steady_clock::time_point frameStart_ = std::chrono::steady_clock::now();
};

// Screenshots go through the platform (written at the end of the frame); dumps are immediate.
class ProgramHost final : public eng::ScriptHost {
public:
    ProgramHost(eng::Application& app, eng::SdlPlatform& platform)
        : app_(app), platform_(platform) {}
    void SetPlayer(eng::ScriptPlayer* p) { player_ = p; }
    void Screenshot(const std::string& path) override {
        platform_.RequestScreenshot(path, [this, path](bool ok, const std::string& err) {
            if (!ok && player_) player_->ReportFailure("screenshot " + path + ": " + err);
        });
    }
    void Dump(const std::string& path) override {
        std::string err;
        if (!eng::SceneDump::WriteFile(app_.scene(), path, &err) && player_)
            player_->ReportFailure("dump " + path + ": " + err);
    }

private:
    eng::Application& app_;
    eng::SdlPlatform& platform_;
    eng::ScriptPlayer* player_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = Qor::ParseAppOptions(args, Qor::EnvFromProcess());
    if (!parsed.error.empty()) {
        std::cerr << "sketchbloom: " << parsed.error << "\n\n" << Qor::AppUsage();
        return 2;
    }
    const Qor::AppOptions& opt = parsed.options;
    if (opt.help) {
        std::cout << Qor::AppUsage();
        return 0;
    }

    std::optional<eng::Script> script;
    if (!opt.scriptFile.empty()) {
        std::ifstream in(opt.scriptFile);
        if (!in) {
            std::cerr << "sketchbloom: cannot read script " << opt.scriptFile << "\n";
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string err;
        script = eng::ParseScript(text.str(), &err);
        if (!script) {
            std::cerr << "sketchbloom: " << opt.scriptFile << ": " << err << "\n";
            return 2;
        }
    }

    std::error_code ec;
    std::filesystem::create_directories(opt.dataDir, ec);
    if (ec) {
        std::cerr << "sketchbloom: cannot create the data directory " << opt.dataDir << ": "
                  << ec.message() << "\n";
        return 1;
    }

    Qor::DataDirectory::SetCurrent(opt.dataDir);
    Qor::Utilities::MoveOldPictureFiles();
    if (!opt.configFile.empty()) {
        auto settings = Qor::DeploymentSettings::Load(opt.configFile);
        if (!settings.ok()) {
            std::cerr << "sketchbloom: " << settings.error << "\n";
            return 2;
        }
        Qor::DeploymentSettings::SetCurrent(*settings.settings);
    }

    std::string err;
    auto platform = eng::SdlPlatform::Create({.headless = opt.headless,
                                              .width = opt.width,
                                              .height = opt.height,
                                              .softwareRenderer = opt.softwareRenderer},
                                             &err);
    if (!platform) {
        std::cerr << "sketchbloom: " << err << "\n";
        return 1;
    }

    // A scripted run steps exact 1/60 s frames; an interactive one runs in real time.
    std::unique_ptr<eng::Clock> clock;
    if (script)
        clock = std::make_unique<ScriptClock>(1.0 / 60.0);
    else
        clock = std::make_unique<eng::RealClock>();
    eng::Application app(std::move(clock));
    app.SetPlatform(platform.get());
    gApp = &app;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    // The surface's real size, known before the first screen lays itself out.
    Qor::SurfaceSizeFeed surfaceSize([&] {
        return Qor::SurfaceSize{platform->device().width(), platform->device().height()};
    });
    surfaceSize.Poll();

    if (opt.canvas) {
        app.scene().Load([](eng::Scene& s) { Qor::BuildCanvasPlayground(s); });
    } else if (opt.widgets) {
        app.scene().Load([](eng::Scene& s) { Qor::BuildWidgetGallery(s); });
    } else {
        Qor::MainSceneOptions scene = Qor::DefaultMainSceneOptions();
        scene.dataDirectory = opt.dataDir;
        if (opt.level) scene.launch = Qor::LaunchRequest::Level(*opt.level);
        if (!opt.prompt.empty()) scene.launch = Qor::LaunchRequest::Prompt(opt.prompt);
        app.scene().Load([&scene](eng::Scene& s) { Qor::BuildMainScene(s, scene); });
    }

    ProgramHost host(app, *platform);
    std::unique_ptr<eng::ScriptPlayer> player;
    if (script) {
        player = std::make_unique<eng::ScriptPlayer>(std::move(*script), host);
        host.SetPlayer(player.get());
    }
    // Every frame, before the behaviours: a resized window changes the layout's aspect ratio.
    platform->SetInputHook([&](eng::Application& a) {
        surfaceSize.Poll();
        if (player) player->Tick(a);
    });
    if (!script && opt.headless) {
        eng::Log::Info("running headless until interrupted");
    }
    int code = app.Run();
    if (player && player->failures() > 0 && code == 0) code = 1;
    gApp = nullptr;
    return code;
}
