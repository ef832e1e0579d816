// The sketchbloom program: reads the command line, opens the window (or the headless surface),
// builds the scene and runs the frame loop. With --script the frames are stepped by a manual
// clock at 1/60 s and the program quits when the script ends.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/scene/AppOptions.h"
#include "app/scene/CanvasPlayground.h"
#include "app/scene/WidgetGallery.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/input/ScriptPlayer.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/ui/SceneDump.h"

namespace {

eng::Application* gApp = nullptr;

void OnSignal(int) {
    if (gApp) gApp->Quit(130);
}

// Screenshots go through the platform (written at the end of the frame); dumps are immediate.
class ProgramHost final : public eng::ScriptHost {
public:
    ProgramHost(eng::Application& app, eng::SdlPlatform& platform) : app_(app), platform_(platform) {}
    void SetPlayer(eng::ScriptPlayer* p) { player_ = p; }
    void Screenshot(const std::string& path) override {
        platform_.RequestScreenshot(path, [this, path](bool ok, const std::string& err) {
            if (!ok && player_) player_->ReportFailure("screenshot " + path + ": " + err);
        });
    }
    void Dump(const std::string& path) override {
        std::string err;
        if (!eng::SceneDump::WriteFile(app_.scene(), path, &err) && player_) player_->ReportFailure("dump " + path + ": " + err);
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
        std::cerr << "sketchbloom: cannot create the data directory " << opt.dataDir << ": " << ec.message() << "\n";
        return 1;
    }

    std::string err;
    auto platform = eng::SdlPlatform::Create(
        {.headless = opt.headless, .width = opt.width, .height = opt.height, .softwareRenderer = opt.softwareRenderer}, &err);
    if (!platform) {
        std::cerr << "sketchbloom: " << err << "\n";
        return 1;
    }

    // A scripted run steps exact 1/60 s frames and never waits; an interactive one runs in real time.
    std::unique_ptr<eng::Clock> clock;
    if (script)
        clock = std::make_unique<eng::ManualClock>(1.0 / 60.0);
    else
        clock = std::make_unique<eng::RealClock>();
    eng::Application app(std::move(clock));
    app.SetPlatform(platform.get());
    gApp = &app;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    // Until the application's own scene lands, every mode shows the widget gallery.
    if (opt.canvas)
        app.scene().Load([](eng::Scene& s) { Qor::BuildCanvasPlayground(s); });
    else
        app.scene().Load([](eng::Scene& s) { Qor::BuildWidgetGallery(s); });

    ProgramHost host(app, *platform);
    std::unique_ptr<eng::ScriptPlayer> player;
    if (script) {
        player = std::make_unique<eng::ScriptPlayer>(std::move(*script), host);
        host.SetPlayer(player.get());
        platform->SetInputHook([&](eng::Application& a) { player->Tick(a); });
    } else if (opt.headless) {
        eng::Log::Info("running headless until interrupted");
    }
    int code = app.Run();
    if (player && player->failures() > 0 && code == 0) code = 1;
    gApp = nullptr;
    return code;
}
