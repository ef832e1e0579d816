/*
 * Runs the whole application inside a test and records what comes out of it. The fixture first
 * swaps the process-wide services for its own, then launches, so they are in place when the scene
 * is built and its first frame runs. A test then acts through taps, raised events or direct calls,
 * steps frames, and compares the recorded pushes, log lines, notices, saved names and shared
 * paths. The replaced services reach back into the fixture, so tear-down destroys the application
 * first and then takes them out again.
 */
#pragma once
// The application's main scene under a manual clock, without the backend (no network group, no
// app-analytics start, pictures from a source that never answers), with the local clock, the
// gallery and the share sheet replaced, and every analytics push read back from the logging
// sink's lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/BaseBehaviour.h"
#include "app/core/Controllers.h"
#include "app/core/EventController.h"
#include "app/core/Pool.h"
#include "app/core/RunMode.h"
#include "app/core/settings/DataDirectory.h"
#include "app/home/ScreenHome.h"
#include "app/home/ScreenHome2.h"
#include "app/play/RenderSource.h"
#include "app/play/ScreenInGame2.h"
#include "app/scene/MainScene.h"
#include "app/services/ServicesConfig.h"
#include "app/state/Game.h"
#include "app/state/LocalTicks.h"
#include "app/state/Utilities.h"
#include "app/state/data/DataController.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/UIGroup.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/input/InputPlatform.h"
#include "engine/paint/PaintHistory.h"
#include "engine/platform/gallery/GallerySaver.h"
#include "engine/platform/gallery/ShareSheet.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"  // Selectable.h needs it complete
#include "engine/ui/RectTransform.h"
#include "tests/support/TempDir.h"

namespace flowtest {

// These registries belong to the process, not to a scene. Launch empties them between destroying
// one scene and building the next, so a lookup finds the objects of the new scene and not
// leftovers.
inline void ClearRegistries() {
    Qor::Controllers::Clear();
    Qor::Pool::ClearAll();
    Qor::BaseBehaviour::SingleClearFind();
}

// One push as the logging sink wrote it.
struct Pushed {
    std::string name;
    // The ordered variant keeps keys as they were written, so tests can compare parameter order.
    // The default json type sorts them, which would turn count, Dx, Dy into Dx, Dy, count.
    nlohmann::ordered_json params;
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (auto it = params.begin(); it != params.end(); ++it) keys.push_back(it.key());
        return keys;
    }
};

// Collects the logging sink's lines: "AnalyticMockEvent <name>: <json>" and the user properties.
class AnalyticsLog {
public:
    AnalyticsLog() {
        id_ = eng::Log::AddReceiver(
            [this](eng::LogLevel, std::string_view line) { Take(std::string(line)); });
    }
    // The receiver holds this object's address, so it has to go before the object does. For the
    // same reason copying is deleted: a copy would remove the same id a second time.
    ~AnalyticsLog() { eng::Log::RemoveReceiver(id_); }
    AnalyticsLog(const AnalyticsLog&) = delete;
    AnalyticsLog& operator=(const AnalyticsLog&) = delete;

    std::vector<Pushed> events;
    std::vector<std::string> properties;  // "name; value"
    std::vector<std::string> lines;

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (auto& e : events) names.push_back(e.name);
        return names;
    }
    // Compares whole names, so counting "play_level" does not pick up "play_level_first_time" or
    // "play_level_5".
    int Count(const std::string& name) const {
        int n = 0;
        for (auto& e : events) n += e.name == name;
        return n;
    }
    // The last push of that name, or null.
    const Pushed* Last(const std::string& name) const {
        // The result points into the events vector, so use it before the next push or Clear:
        // either can invalidate it.
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->name == name) return &*it;
        return nullptr;
    }
    // Finds the text anywhere in a line. Clear leaves the raw lines alone, so a match may come
    // from an earlier launch in the same test.
    bool Logged(const std::string& text) const {
        for (auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    void Clear() {
        events.clear();
        properties.clear();
    }

private:
    void Take(std::string line) {
        static const std::string kEvent = "AnalyticMockEvent ";
        static const std::string kProperty = "AnalyticMock SetUserProperty: ";
        // With position 0, rfind tests for a prefix without searching the rest of the line.
        if (line.rfind(kEvent, 0) == 0) {
            // The first ": " after the prefix ends the name. For a line such as AnalyticMockEvent
            // play_level: {"count":2} the name is play_level and the JSON starts two characters
            // past the colon; separators inside the JSON come later and do not matter.
            const size_t colon = line.find(": ", kEvent.size());
            Pushed p;
            p.name = line.substr(kEvent.size(), colon - kEvent.size());
            p.params = nlohmann::ordered_json::parse(line.substr(colon + 2));
            events.push_back(std::move(p));
        } else if (line.rfind(kProperty, 0) == 0) {
            properties.push_back(line.substr(kProperty.size()));
        }
        // Kept for Logged whether or not the line was a push. The move comes last because the
        // branches above still read the line.
        lines.push_back(std::move(line));
    }
    int id_ = 0;
};

// Pictures that never come: the flow does not depend on them.
class SilentSource final : public Qor::IRenderSource {
public:
    // The resolver is stored and left uncalled, so the promise stays pending, and the list gains
    // one entry per request, which lets a test count requests.
    eng::Promise<std::optional<Qor::GenImageResponse>> GenerateImage(bool, bool) override {
        auto [promise, resolver] = eng::Promise<std::optional<Qor::GenImageResponse>>::Create();
        pending.push_back(
            std::make_shared<eng::Resolver<std::optional<Qor::GenImageResponse>>>(resolver));
        // A structured binding is not moved implicitly on return, so the move has to be written
        // out.
        return std::move(promise);
    }
    eng::Promise<std::optional<Qor::GetImagePreviewResponse>> GetImagePreview(int) override {
        auto [promise, resolver] =
            eng::Promise<std::optional<Qor::GetImagePreviewResponse>>::Create();
        previews.push_back(
            std::make_shared<eng::Resolver<std::optional<Qor::GetImagePreviewResponse>>>(resolver));
        return std::move(promise);
    }
    std::vector<std::shared_ptr<eng::Resolver<std::optional<Qor::GenImageResponse>>>> pending;
    std::vector<std::shared_ptr<eng::Resolver<std::optional<Qor::GetImagePreviewResponse>>>>
        previews;
};

class FakeGallery final : public eng::GallerySaver {
public:
    void SaveImage(std::span<const uint8_t> png, const std::string& album,
                   const std::string& fileName, Done done) override {
        saved.push_back(album + "/" + fileName);
        // Reports success before SaveImage returns, so the caller's follow-up runs inside the
        // call. With the name "fox" the reported path is /gallery/fox.png; a caller may pass no
        // callback.
        if (done) done({true, "/gallery/" + fileName + ".png", ""});
    }
    std::vector<std::string> saved;
};

class FakeShare final : public eng::ShareSheet {
public:
    void ShareFile(const std::string& path, const std::string& text, Done done) override {
        shared.push_back(path);
        // Also answers synchronously, handing back the path it was given as opened.
        if (done) done({eng::ShareStatus::Opened, path, ""});
    }
    std::vector<std::string> shared;
};

class FlowTest : public ::testing::Test {
protected:
    // One tick is 100 nanoseconds.
    static constexpr int64_t kTicksPerSecond = 10'000'000;

    // Kept in two steps so that a derived fixture can prepare, set the launch fields and call
    // Launch itself.
    void SetUp() override {
        Prepare();
        Launch();
    }
    // Everything but the scene.
    void Prepare() {
        eng::Log::SetConsoleEnabled(false);
        Qor::RunMode::SetEditor(true);  // every log line admitted, as in a development run
        ClearRegistries();
        eng::PaintHistory::Shared()->Clear();
        // The source reads the member at the time of the call, so AdvanceSeconds takes effect at
        // once without installing a new clock.
        Qor::LocalTicks::SetSource([this] { return ticks; });
        dataDir = sbtest::MakeTempDir("sb-flow");
        Qor::DataDirectory::SetCurrent(dataDir);
        Qor::Utilities::SetNotifier([this](const std::string& text) { notices.push_back(text); });
        eng::GallerySaver::SetCurrent(gallery);
        eng::ShareSheet::SetCurrent(share);
    }
    void TearDown() override {
        // Goes first, while the clock, notifier, gallery and share sheet are still installed, so
        // code running during the scene's destruction still finds them.
        app.reset();
        Qor::Utilities::SetNotifier(nullptr);
        eng::GallerySaver::SetCurrent(nullptr);
        eng::ShareSheet::SetCurrent(nullptr);
        Qor::LocalTicks::SetSource(nullptr);
        eng::PaintHistory::Shared()->Clear();
        ClearRegistries();
        Qor::RunMode::SetEditor(false);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of tear-down.
        std::filesystem::remove_all(dataDir, ec);
        eng::Log::SetConsoleEnabled(true);
    }
    static void ClearRegistries() { flowtest::ClearRegistries(); }

    // One start of the program over the data directory: a fresh scene and registries; the
    // start calls run with the first frame.
    void Launch() {
        if (app) app->Quit();  // as the program ends: the stores are written
        // Done explicitly because assigning the new application below would construct it before
        // destroying the old one, and the registries are cleared in between.
        app.reset();
        ClearRegistries();
        app = std::make_unique<eng::Application>(std::make_unique<eng::ManualClock>());
        app->SetPlatform(&input);
        Qor::MainSceneOptions options;
        options.dataDirectory = dataDir;
        options.withNetwork = withNetwork;
        options.launch = launch;
        options.appAnalyticSetUp = appAnalyticSetUp;
        options.servicesConfig = servicesConfig;
        app->scene().Load([&](eng::Scene& s) { scene = Qor::BuildMainScene(s, options); });
        // Between building the scene and its first step, so the start calls already meet the
        // silent source. With the network on, the scene keeps its own source.
        if (!withNetwork) scene.inGame->SetRenderSource(source);
        app->Step();
    }

    // Looked up on each call because Launch replaces the objects; a reference kept across a launch
    // would dangle or show the old session.
    Qor::Game& game() { return *Qor::Pool::Get<Qor::Game>(); }
    Qor::PlayerSecret& player() { return *Qor::Pool::Get<Qor::PlayerSecret>(); }

    // A catalogue level on page 1 of the "all" view.
    Qor::LevelRef AddCatalogueLevel(int level, const std::string& title,
                                    std::optional<std::string> color = "#FFCC00") {
        // The fields derive from the arguments: level 5 gets id 1005, and its prompt and
        // description contain the title. The returned record is the one in the catalogue list, so
        // changing it changes the catalogue.
        auto record = std::make_shared<Qor::LevelResponseData>();
        record->id = 1000 + level;
        record->level = level;
        record->title = title;
        record->prompt = "prompt of " + title;
        record->description = "description of " + title;
        record->backgroundColor = std::move(color);
        game().dictListLevelDataAll[1].push_back(record);
        return record;
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) app->Step();
    }
    // Moves the local clock without running a frame. The cast drops fractions of a tick.
    void AdvanceSeconds(double s) { ticks += static_cast<int64_t>(s * kTicksPerSecond); }
    void Raise(const std::string& event) { Qor::EventController::RaiseEvent(event); }
    // Goes through the input platform at the button's centre, as a finger would, rather than
    // calling a handler. On null the assertion leaves this helper but not the calling test.
    void Tap(eng::Button* button) {
        ASSERT_NE(button, nullptr);
        input.Tap(eng::GetRect(button->gameObject())->ScreenRect().center());
        Frames(3);
    }
    // The screen the manager shows in front (highest show order), or null.
    Qor::ScreenUI* Front() {
        // Entries whose object is gone are skipped, and on equal show order the one listed first
        // stays.
        Qor::ScreenUI* top = nullptr;
        for (auto& s : scene.ui->ListScreen())
            if (auto* screen = s.Get();
                screen && screen->IsShow() && (!top || screen->ShowOrder() > top->ShowOrder()))
                top = screen;
        return top;
    }

    // Set before Launch: the login path, the real backend client, the level to start.
    std::shared_ptr<Qor::ISetUpSdkService> appAnalyticSetUp;
    bool withNetwork = false;
    Qor::LaunchRequest launch;
    std::shared_ptr<Qor::ServicesConfig> servicesConfig = std::make_shared<Qor::ServicesConfig>();
    AnalyticsLog analytics;
    // Declared before the application, which holds its address, so it is destroyed after it.
    eng::InputPlatform input;
    std::unique_ptr<eng::Application> app;
    Qor::MainScene scene;
    std::shared_ptr<SilentSource> source = std::make_shared<SilentSource>();
    std::shared_ptr<FakeGallery> gallery = std::make_shared<FakeGallery>();
    std::shared_ptr<FakeShare> share = std::make_shared<FakeShare>();
    std::filesystem::path dataDir;
    std::vector<std::string> notices;
    // A fixed start makes time-based results repeatable; it moves when a test advances it.
    int64_t ticks = 638'000'000'000'000'000;
};

}  // namespace flowtest
