// The backend client against the real reference server, started on a free loopback port: the
// whole start-up sequence with the application's loading screen, popup, toast and home screen;
// the requests a category switch sends, counted from the server's own per-request log lines;
// a second login; a generation round trip.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

#include <regex>

#include "app/backend/NetworkObjects.h"
#include "app/backend/StartupFailurePanel.h"
#include "app/core/EventList.h"
#include "app/home/ScreenHome2.h"
#include "app/ui/PopupLoading.h"
#include "app/ui/ScreenLoading.h"
#include "app/ui/UIFactory.h"
#include "app/ui/UIGroup.h"
#include "engine/graphics/DataUrl.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/graphics/PngWriter.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/app/backend/NetworkTestKit.h"
#include "tests/support/FaultServer.h"
#include "tests/support/ServerProcess.h"

namespace {

using Qor::Game;
using Qor::StartupFailurePanel;

class ReferenceServerTest : public nettest::NetworkTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        recordFeedback = false;  // the application's own popup and toast
    }
    // The client keeps its connections open, and a graceful stop would wait out the server's
    // keep-alive time; nothing is left to save, so the server is simply ended.
    void TearDown() override { server.Kill(); }

    void Start(const std::string& probe = "") {
        Boot(server.baseUrl(), probe.empty() ? server.baseUrl() + "/api/health" : probe);
        network->setNewLevel = [this](int level, bool redraw) {
            levelsStarted.emplace_back(level, redraw);
        };
    }

    void BuildMore(eng::Scene& s) override {
        auto& canvas = eng::Canvas::Create(s, "canvas");
        auto& uiObject = eng::AddUIObject(canvas.gameObject(), "UIGroup");
        uiObject.StretchToParent();
        ui = &uiObject.gameObject().AddComponent<Qor::UIGroup>();
        loading = &Qor::UIFactory::BuildScreenLoading(uiObject.gameObject());
        home = &Qor::BuildScreenHome2(uiObject.gameObject());
        ui->ScreenHome2 = home;
        popup = &Qor::UIFactory::BuildPopupLoading(uiObject.gameObject());
        Qor::UIFactory::BuildToastGroup(canvas.gameObject());
        network = &Qor::BuildNetworkObjects(s.CreateObject("groups"), canvas.gameObject());
        panel = network->startupFailurePanel.Get();
    }

    // Requests the server logged for METHOD PATH (the path alone, query strings are not logged).
    int Served(const std::string& method, const std::string& path) {
        const std::string log = server.Log();
        const std::string needle = "] " + method + " " + path + " ";
        int n = 0;
        for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
            ++n;
        return n;
    }
    // Every /api request the server logged.
    int ServedApi() {
        static const std::regex line(R"(\] (GET|POST) /api/)");
        const std::string log = server.Log();
        return static_cast<int>(std::distance(std::sregex_iterator(log.begin(), log.end(), line),
                                              std::sregex_iterator()));
    }
    // The server writes its line just after answering. Frames with nothing in flight run in
    // microseconds, so a frame count is no bound on a busy machine: wait for the line itself,
    // with a deadline (for an event, not a sleep).
    bool ServedReaches(const std::string& method, const std::string& path, int count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Served(method, path) < count && std::chrono::steady_clock::now() < deadline) {
            Frame();
            std::this_thread::yield();
        }
        return Served(method, path) == count;
    }

    void StartUp() {
        auto done = Drive(network->InitAndLogin());
        ASSERT_TRUE(done.value) << (done.rejection ? done.rejection->message : "still pending");
        ASSERT_TRUE(FramesUntil([&] { return home->IsShow() && !levelsStarted.empty(); }));
    }

    sbtest::ServerProcess server;
    Qor::UIGroup* ui = nullptr;
    Qor::ScreenLoading* loading = nullptr;
    Qor::ScreenHome2* home = nullptr;
    Qor::PopupLoading* popup = nullptr;
    StartupFailurePanel* panel = nullptr;
    std::vector<std::pair<int, bool>> levelsStarted;
};

TEST_F(ReferenceServerTest, TheStartUpSequenceFillsTheSessionAndOpensTheFirstLevel) {
    Start();
    StartUp();

    const Game& g = game();
    ASSERT_TRUE(g.IsLoginSuccess());
    EXPECT_EQ(player().accessToken, g.accessToken);
    ASSERT_TRUE(g.liveRenderConfig);
    EXPECT_FLOAT_EQ(g.timeDelayRequestRender, 0.5f);
    EXPECT_TRUE(g.isHaveLiveRender);
    ASSERT_TRUE(g.customPromptConfig);
    EXPECT_EQ(g.customPromptConfig->custom_prompt_logic, 1);
    EXPECT_FALSE(g.ListCategoriesData.empty());
    EXPECT_EQ(g.currentCategory, Game::CATEGORY_ALL);
    ASSERT_EQ(g.dictListLevelDataAll.count(1), 1u);
    const auto& page1 = g.dictListLevelDataAll.at(1);
    ASSERT_FALSE(page1.empty());
    ASSERT_TRUE(FramesUntil([&] { return g.LiveVideoConfig.has_value(); }));
    EXPECT_EQ(*g.LiveVideoConfig, (Qor::LiveVideoConfig{5, 30, 3}));
    EXPECT_EQ(probe_->Count(Qor::EventList::GamePlay::LOGIN_SUCCESS), 1);

    // The loading screen filled, the home screen is initialised and shown, the first-run level
    // started with the first catalogue level as its recent record (UX 2 has the recent tab).
    EXPECT_FLOAT_EQ(loading->progress->fillAmount(), 1.0f);
    EXPECT_TRUE(home->IsInit());
    EXPECT_EQ(levelsStarted, (std::vector<std::pair<int, bool>>{{0, false}}));
    EXPECT_TRUE(g.isInTut);
    ASSERT_TRUE(g.currentLevelRecent);
    EXPECT_NE(g.currentLevelRecent, page1.front()) << "a copy, not the catalogue's record";
    EXPECT_EQ(g.currentLevelRecent->level, page1.front()->level);
    EXPECT_EQ(g.currentLevelRecent->prompt, page1.front()->prompt);
    EXPECT_FALSE(panel->IsShowing());

    // The login's loading popup came and went.
    ASSERT_TRUE(FramesUntil([&] { return !popup->IsShow() && !popup->IsTweening(); }));
    EXPECT_EQ(popup->countShow(), 0);

    // What was asked of the server, and nothing more: one probe before each of the four calls.
    EXPECT_TRUE(ServedReaches("GET", "/api/health", 4));
    EXPECT_TRUE(ServedReaches("POST", "/api/auth/login-anonymous", 1));
    EXPECT_TRUE(ServedReaches("GET", "/api/category", 1));
    EXPECT_TRUE(ServedReaches("GET", "/api/level", 1));
    EXPECT_TRUE(ServedReaches("GET", "/api/system/live-video/configs", 1));
    EXPECT_EQ(ServedApi(), 8);

    // The token was never written to the log, not even in the login answer's line.
    for (const auto& line : log.Lines())
        EXPECT_EQ(line.text.find(*g.accessToken), std::string::npos) << line.text;
}

TEST_F(ReferenceServerTest, ACategorySwitchAndBackSendsOnlyWhatTheCacheLacks) {
    Start();
    StartUp();
    ASSERT_TRUE(ServedReaches("GET", "/api/level", 1));
    ASSERT_TRUE(ServedReaches("GET", "/api/health", 4));
    // A real category: the list also names the "all" and "completed" views.
    std::string code;
    for (const auto& c : game().ListCategoriesData)
        if (c.code && *c.code != Game::CATEGORY_ALL && *c.code != Game::CATEGORY_COMPLETED)
            code = *c.code;
    ASSERT_FALSE(code.empty());

    struct Step {
        std::string category;
        int levelRequests;  // served so far
    } steps[] = {{Game::CATEGORY_ALL, 1},       {code, 2}, {code, 2},
                 {Game::CATEGORY_COMPLETED, 2}, {code, 3}, {Game::CATEGORY_ALL, 4},
                 {Game::CATEGORY_ALL, 4}};
    int probes = 4;
    int expectedLevel = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.category);
        auto done = Drive(network->GetListLevel(1, step.category));
        ASSERT_TRUE(done.value);
        if (step.levelRequests > expectedLevel) ++probes;
        expectedLevel = step.levelRequests;
        EXPECT_TRUE(ServedReaches("GET", "/api/level", step.levelRequests));
        EXPECT_TRUE(ServedReaches("GET", "/api/health", probes));
        EXPECT_EQ(game().currentCategory, step.category);
        if (step.category == code) {
            const auto& rows = game().dictListLevelDataCategory.at(1);
            ASSERT_FALSE(rows.empty());
            for (const auto& level : rows)
                EXPECT_NE(std::find(level->category.begin(), level->category.end(), code),
                          level->category.end());
        }
    }
    EXPECT_EQ(ServedApi(), 8 + 3 + 3);  // three more pages, each after its probe
}

TEST_F(ReferenceServerTest, ASecondLoginSendsNothing) {
    Start();
    ASSERT_TRUE(Drive(network->Login()).value);
    ASSERT_TRUE(game().IsLoginSuccess());
    ASSERT_TRUE(ServedReaches("GET", "/api/system/live-video/configs", 1));
    ASSERT_TRUE(Drive(network->Login()).value);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(Served("POST", "/api/auth/login-anonymous"), 1);
    EXPECT_EQ(Served("GET", "/api/system/live-video/configs"), 1);
    EXPECT_EQ(probe_->Count(Qor::EventList::GamePlay::LOGIN_SUCCESS), 1);
}

TEST_F(ReferenceServerTest, AGenerationRoundTripReturnsAPicture) {
    Start();
    ASSERT_TRUE(Drive(network->Login()).value);
    ASSERT_TRUE(game().IsLoginSuccess());

    auto sketch = eng::Texture::Create(256, 256, eng::PixelFormat::RGBA8);
    sketch->Fill(eng::Color::White());
    for (int i = 20; i < 236; ++i) {
        sketch->SetPixel(i, i, eng::Color::Black());
        sketch->SetPixel(i, 255 - i, eng::Color::Black());
    }
    auto png = eng::EncodePng(*sketch);
    game().currentImageBase64 = eng::MakePngDataUrl(png);
    game().currentPrompt = "a kite over green hills";
    player().level = 3;

    auto answer = Drive(network->GenerateImage(true, true));
    ASSERT_TRUE(answer.value);
    ASSERT_TRUE(*answer.value) << "the generation answer did not decode";
    const auto* first = (*answer.value)->FirstImage();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->url);
    auto bytes = eng::DecodeDataUrlPayload(*first->url);
    ASSERT_TRUE(bytes);
    auto picture = eng::DecodeImage(*bytes);
    ASSERT_TRUE(picture) << picture.error;
    EXPECT_GT(picture.width, 0);
    EXPECT_GT(picture.height, 0);
    EXPECT_NE((*answer.value)->data->id, 0);
    ASSERT_TRUE(FramesUntil([&] { return !popup->IsShow(); }));
    EXPECT_EQ(popup->countShow(), 0);
}

TEST_F(ReferenceServerTest, WithoutAConnectionTheStartUpSaysSoAndRetries) {
    sbtest::FaultServer probeHost;
    ASSERT_TRUE(probeHost.ok());
    probeHost.Reply("GET", "/probe", 503, "offline", "text/plain");
    Start(probeHost.Url("/probe"));

    auto first = Drive(network->InitAndLogin());
    ASSERT_TRUE(first.rejection);
    EXPECT_EQ(first.rejection->message, "Lost Connection");
    EXPECT_TRUE(panel->IsShowing());
    EXPECT_EQ(panel->message(), StartupFailurePanel::NO_CONNECTION);
    EXPECT_EQ(panel->txtMessage->text(), StartupFailurePanel::NO_CONNECTION);
    EXPECT_FALSE(home->IsShow());
    EXPECT_EQ(popup->countShow(), 0) << "the login's popup was released with the failed probe";
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(ServedApi(), 0);

    // Online again: the panel's button runs the whole sequence once more.
    probeHost.Reply("GET", "/probe", 200, "ok", "text/plain");
    ASSERT_TRUE(panel->btnRetry->Click());
    EXPECT_FALSE(panel->IsShowing());
    ASSERT_TRUE(FramesUntil([&] { return home->IsShow() && !levelsStarted.empty(); }));
    EXPECT_TRUE(game().IsLoginSuccess());
    EXPECT_FALSE(panel->IsShowing());
    EXPECT_EQ(probeHost.Count("GET", "/probe"), 1 + 4);
}

}  // namespace
