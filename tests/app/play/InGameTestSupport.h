/*
 * Runs the real play screens step by step, so that a test decides when time passes, when the
 * pointer moves and when a picture arrives. InGameTest builds the scene in SetUp; its helpers
 * queue pointer actions and then call Step to play them. The screen's picture requests land in
 * ScriptedSource as open promises, and the screen waits until the test resolves them. A usual test
 * calls StartLevel, then AnswerOpeningPreview, then draws. Registries, paint history, the notifier
 * and log settings are shared by the whole process, so SetUp prepares them and TearDown resets
 * them.
 */
#pragma once
// The in-game and result screens as the application builds them, under a manual clock with
// input fed frame by frame, and a scripted picture source whose answers the test releases.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "app/backend/NetworkGroup.h"
#include "app/backend/NetworkObjects.h"
#include "app/core/EventController.h"
#include "app/core/config/GameConfig.h"
#include "app/core/settings/DataDirectory.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawingLayout.h"
#include "app/play/LiveRecapController.h"
#include "app/play/PlayLayout.h"
#include "app/play/RenderSource.h"
#include "app/play/ScreenInGame2.h"
#include "app/play/ScreenPreview.h"
#include "app/play/ScreenResult.h"
#include "app/play/TextureLerpOperator.h"
#include "app/state/Game.h"
#include "app/state/Utilities.h"
#include "app/state/data/PlayerSecret.h"
#include "app/ui/PopupLoading.h"
#include "app/ui/ToastGroup.h"
#include "app/ui/ToastNotify.h"
#include "app/ui/UIFactory.h"
#include "app/ui/UIGroup.h"
#include "engine/graphics/Base64.h"
#include "engine/graphics/DataUrl.h"
#include "engine/input/InputPlatform.h"
#include "engine/paint/PaintHistory.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/app/play/PlayTestSupport.h"
#include "tests/support/TempDir.h"

namespace playtest {

// Answers what the in-game screen asks for only when the test says so.
class ScriptedSource : public Qor::IRenderSource {
public:
    // One recorded call. The resolver is kept so that the test can answer late, out of order or
    // not at all.
    struct Request {
        double time = 0;  // unscaled seconds when it was sent
        bool isNeedLoading = false;
        bool isCompleteImage = false;
        std::string image;  // Game.currentImageBase64 at the moment of the call
        eng::Resolver<std::optional<Qor::GenImageResponse>> resolver;
    };
    struct PreviewRequest {
        int level = 0;
        eng::Resolver<std::optional<Qor::GetImagePreviewResponse>> resolver;
    };

    // Needs a running Application and a Game in the Pool. Time and picture are copied at once,
    // because both have moved on by the time a test looks at them.
    eng::Promise<std::optional<Qor::GenImageResponse>> GenerateImage(
        bool isNeedLoading, bool isCompleteImage) override {
        auto [promise, resolver] = eng::Promise<std::optional<Qor::GenImageResponse>>::Create();
        auto* game = Qor::Pool::Get<Qor::Game>();
        requests.push_back({eng::Application::Current()->time().unscaledTime, isNeedLoading,
                            isCompleteImage, game->currentImageBase64.value_or(""), resolver});
        // A structured binding is not moved implicitly on return, so the move is spelled out.
        return std::move(promise);
    }
    eng::Promise<std::optional<Qor::GetImagePreviewResponse>> GetImagePreview(int level) override {
        auto [promise, resolver] =
            eng::Promise<std::optional<Qor::GetImagePreviewResponse>>::Create();
        previews.push_back({level, resolver});
        return std::move(promise);
    }

    bool IsOffline() const override { return offline; }
    bool offline = false;  // what the source reports about the backend

    // Builds an answer with a single picture. The bytes must be JPEG, since the URL always gets
    // the JPEG prefix.
    static Qor::GenImageResponse Answer(const std::vector<uint8_t>& encoded, int id) {
        Qor::GenImageResponse r;
        // data is optional and starts empty, so it has to exist before its members are filled.
        r.data.emplace();
        r.data->id = id;
        Qor::ImageResponse image;
        image.url = std::string(eng::kJpegDataUrlPrefix) + eng::Base64Encode(encoded);
        r.data->images.push_back(image);
        return r;
    }
    // Unlike Answer, this one labels the bytes as PNG.
    static Qor::GetImagePreviewResponse Preview(const std::vector<uint8_t>& encoded, int level) {
        Qor::GetImagePreviewResponse r;
        Qor::GetImagePreviewResponseData d;
        d.level = level;
        d.imagePreview = std::string(eng::kPngDataUrlPrefix) + eng::Base64Encode(encoded);
        r.data.push_back(d);
        return r;
    }
    // Answers request i with a solid picture whose red channel is `red`.
    void Resolve(size_t i, uint8_t red, int id = 7) {
        // at() throws if the screen has not made request i yet, which fails the test instead of
        // touching memory past the end.
        requests.at(i).resolver.Resolve(std::optional(Answer(SolidJpeg(16, 16, red, 40, 40), id)));
    }

    // Answered entries stay in the list, so an index is the order of asking and never shifts.
    std::vector<Request> requests;
    std::vector<PreviewRequest> previews;
};

class InGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Log::SetConsoleEnabled(false);
        eng::Log::SetFilter(eng::LogLevel::Info);
        // Starts from empty registries and history, whatever an earlier test in this process left
        // behind.
        ClearRegistries();
        eng::PaintHistory::Shared()->Clear();
        app = std::make_unique<eng::Application>(std::make_unique<eng::ManualClock>());
        app->SetPlatform(&input);
        std::string why;
        auto config = Qor::LoadGameConfig(Qor::GameConfigPath(), &why);
        ASSERT_TRUE(config) << why;
        Qor::Pool::Set<Qor::GameConfig>(std::make_shared<Qor::GameConfig>(*config));
        Qor::Game::SetScreenSize(1080, 1920);
        auto& g = game();
        g.isHaveLiveRender = true;
        // A test that counts requests depends on this half second between renders; change it only
        // together with such tests.
        g.timeDelayRequestRender = 0.5f;
        g.currentPrompt = "a red fox in the snow";
        g.currentDescription = "A red fox in the snow";
        g.currentTitle = "Snow fox";
        g.currentBGColor = eng::Color::White();
        g.LiveVideoConfig = Qor::LiveVideoConfig{5, 10, 3};
        player().isCompleteTut = true;
        player().level = 3;
        // Each test gets its own data directory, set before the screens are built and deleted in
        // TearDown.
        dataDir = sbtest::MakeTempDir("sb-play");
        Qor::DataDirectory::SetCurrent(dataDir);
        // The callback holds this fixture's address, so TearDown has to remove it before the
        // fixture goes.
        Qor::Utilities::SetNotifier([this](const std::string& text) { notices.push_back(text); });
        // Runs after the default state is set and before any screen exists, so a test can change
        // what the screens are built from.
        if (beforeBuild) beforeBuild();

        app->scene().Load([this](eng::Scene& s) {
            s.CreateObject("Bus").AddComponent<Qor::EventController>();
            auto& canvas = eng::Canvas::Create(s, "UICanvas");
            canvas.gameObject().AddComponent<eng::EventSystem>();
            auto& groupRt = eng::AddUIObject(canvas.gameObject(), "UIGroup");
            groupRt.StretchToParent();
            ui = &groupRt.gameObject().AddComponent<Qor::UIGroup>();
            home = &AddPlainScreen(groupRt.gameObject(), "ScreenHome");
            // One plain screen stands for both home screens, so a test can check home without
            // caring which of them was meant.
            ui->ScreenHome1 = home;
            ui->ScreenHome2 = home;
            inGame = &Qor::BuildScreenInGame2(groupRt.gameObject());
            result = &Qor::BuildScreenResult(groupRt.gameObject());
            preview = &Qor::BuildScreenPreview(groupRt.gameObject());
            Qor::BuildColorPicker(groupRt.gameObject());
            loading = &Qor::UIFactory::BuildPopupLoading(groupRt.gameObject());
            toasts = &Qor::UIFactory::BuildToastGroup(canvas.gameObject());
            if (withNetwork)
                network = &Qor::BuildNetworkObjects(s.CreateObject("Net"), canvas.gameObject());
            auto objects = Qor::BuildPlayObjects(s.CreateObject("Play"));
            recap = objects.recap;
            lerp = objects.lerp;
        });
        home->isHideAllOtherScreen = true;  // as the application's home screens do
        source = std::make_shared<ScriptedSource>();
        // With the real client the scripted source is still created but not attached, so its
        // request lists stay empty.
        if (!withNetwork) inGame->SetRenderSource(source);
        app->Step();
    }
    void TearDown() override {
        // Destroys the scene, so the raw screen pointers below dangle from here on. A derived
        // TearDown must not use them after calling this one.
        app.reset();
        Qor::Utilities::SetNotifier(nullptr);
        eng::PaintHistory::Shared()->Clear();
        ClearRegistries();
        // With an error code, a directory that cannot be deleted does not throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
        eng::Log::SetConsoleEnabled(true);
    }

    static Qor::ScreenUI& AddPlainScreen(eng::GameObject& parent, const std::string& name) {
        auto& rt = eng::AddUIObject(parent, name);
        rt.StretchToParent();
        auto& screen = rt.gameObject().AddComponent<Qor::ScreenUI>();
        // Starts hidden; a screen has to be shown explicitly.
        rt.gameObject().SetActive(false);
        return screen;
    }

    Qor::Game& game() { return *Qor::Pool::Get<Qor::Game>(); }
    Qor::PlayerSecret& player() { return *Qor::Pool::Get<Qor::PlayerSecret>(); }

    // Starts a level as the game flow does: InitLevel, then the screen manager shows it.
    void StartLevel(bool custom = false) {
        // Set first, so that the choice is in place when InitLevel runs.
        game().isPlayCustomLevel = custom;
        inGame->InitLevel();
        ui->ShowScreen(inGame);
        app->Step();
    }
    // Answers the opening preview request (a catalogue level) with a picture.
    void AnswerOpeningPreview() {
        // Expects exactly one preview request since SetUp. A second level that asks again would
        // make it two and fail here.
        ASSERT_EQ(source->previews.size(), 1u);
        source->previews[0].resolver.Resolve(
            std::optional(ScriptedSource::Preview(SolidPng(16, 16, 9, 9, 9), player().level)));
        Seconds(0.5);  // the loading popup's hide effect, which still takes the pointer
    }

    // Screen point of a normalised canvas point.
    eng::Vector2 OnCanvas(float u, float v) {
        auto* rt = inGame->canvas->canvasRect();
        eng::Rect r = rt->rect();
        // v runs down from the top while the rectangle's y runs up, so v = 0.25 lands at 75% of
        // the height.
        return rt->LocalToScreen({r.x + u * r.width, r.y + (1 - v) * r.height});
    }
    // Presses at the canvas's left and moves one step a frame for `seconds`, without lifting.
    void HoldStroke(double seconds, float v = 0.5f) {
        // Counts 60 frames to the second and rounds: 0.2 seconds gives 12 frames.
        const int frames = static_cast<int>(seconds * 60 + 0.5);
        // Strokes sit side by side: the first runs from 0.1 to 0.4 of the width and the second
        // from 0.45 to 0.75.
        const float start = 0.1f + 0.35f * strokeCount;
        auto p0 = OnCanvas(start, v);
        // The pointer is moved before it is pressed, so the press lands at the start point and not
        // where the last stroke ended. The point is captured by value because the action runs
        // later.
        input.Then([p0] { eng::Input::FeedPointerMove(p0), eng::Input::FeedPointerDown(p0); });
        for (int i = 1; i < frames; ++i) {
            // The height cycles through seven steps, from v to about v + 0.17, so the stroke
            // zigzags instead of being a flat line.
            auto p = OnCanvas(start + 0.3f * i / frames, v + 0.2f * (i % 7) / 7.0f);
            input.Then([p] { eng::Input::FeedPointerMove(p); });
        }
        lastPoint = OnCanvas(start + 0.3f, v);
        // One press and frames - 1 moves were queued, so this many frames plays them all.
        Frames(frames);
    }
    // Belongs after HoldStroke, which sets lastPoint. Raising strokeCount moves the next stroke to
    // fresh canvas.
    void Lift() {
        auto p = lastPoint;
        input.Then([p] { eng::Input::FeedPointerUp(p); });
        Frames(1);
        ++strokeCount;
    }
    void Stroke(double seconds = 0.2, float v = 0.5f) {
        HoldStroke(seconds, v);
        Lift();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) app->Step();
    }
    void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }
    // The tap goes through normal input at the button's centre, so a popup lying over it takes the
    // tap instead. A null button ends only this helper, not the calling test.
    void Tap(eng::Button* button) {
        ASSERT_NE(button, nullptr);
        auto p = eng::GetRect(button->gameObject())->ScreenRect().center();
        input.Tap(p);
        Frames(3);
    }
    double Now() const { return app->time().unscaledTime; }
    std::string ToastText() {
        auto* notify = toasts->Notify();
        // Gives empty text when there is no toast, when it is hidden and when it has no label, so
        // callers can wait on empty() alone.
        return notify && notify->IsShowing() && notify->text() ? notify->text()->text() : "";
    }

    // This and withNetwork are read during SetUp, so a derived fixture must set them before it
    // calls the base version.
    std::function<void()> beforeBuild;
    bool withNetwork = false;  // the real backend client instead of the scripted source
    Qor::NetworkGroup* network = nullptr;
    // Declared before app, which keeps a pointer to it, so it is destroyed after app.
    eng::InputPlatform input;
    std::unique_ptr<eng::Application> app;
    std::shared_ptr<ScriptedSource> source;
    Qor::UIGroup* ui = nullptr;
    Qor::ScreenUI* home = nullptr;
    Qor::ScreenInGame2* inGame = nullptr;
    Qor::ScreenResult* result = nullptr;
    Qor::ScreenPreview* preview = nullptr;
    Qor::PopupLoading* loading = nullptr;
    Qor::ToastGroup* toasts = nullptr;
    Qor::LiveRecapController* recap = nullptr;
    Qor::TextureLerpOperator* lerp = nullptr;
    std::filesystem::path dataDir;
    std::vector<std::string> notices;
    eng::Vector2 lastPoint;
    int strokeCount = 0;
};

}  // namespace playtest
