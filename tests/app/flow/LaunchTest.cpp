// Starting the application on a level: the command-line options, and the main scene against
// the real reference server (started on a free loopback port): login, catalogue, then the level
// asked for, a typed prompt, or the first-run level.
#include <algorithm>

#include "app/core/settings/DeploymentSettings.h"
#include "app/scene/AppOptions.h"
#include "app/scene/LaunchLevel.h"
#include "app/services/SetUpSdkService.h"
#include "app/ui/ToastGroup.h"
#include "app/ui/ToastNotify.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/Text.h"
#include "tests/app/AppBackendSupport.h"
#include "tests/app/flow/FlowTestSupport.h"
#include "tests/support/ServerProcess.h"

namespace {

struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    std::string error;  // empty: accepted
    std::optional<int> level;
    std::string prompt;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

class LaunchOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(LaunchOptions, AreParsed) {
    const OptionCase& c = GetParam();
    auto parsed =
        Qor::ParseAppOptions(c.args, [](const std::string&) { return std::string("/home/u"); });
    EXPECT_EQ(parsed.error, c.error);
    if (!c.error.empty()) return;
    EXPECT_EQ(parsed.options.level, c.level);
    EXPECT_EQ(parsed.options.prompt, c.prompt);
}

INSTANTIATE_TEST_SUITE_P(
    Flow, LaunchOptions,
    ::testing::Values(
        OptionCase{"None", {}, "", std::nullopt, ""},
        OptionCase{"Level", {"--level", "101"}, "", 101, ""},
        OptionCase{"LevelInline", {"--level=0"}, "", 0, ""},
        OptionCase{
            "Prompt", {"--prompt", "a cat on the moon"}, "", std::nullopt, "a cat on the moon"},
        OptionCase{
            "NegativeLevel", {"--level", "-1"}, "--level takes a catalogue level number, e.g. 3"},
        OptionCase{
            "WordLevel", {"--level", "three"}, "--level takes a catalogue level number, e.g. 3"},
        OptionCase{
            "TrailingLevel", {"--level", "3x"}, "--level takes a catalogue level number, e.g. 3"},
        OptionCase{"BlankPrompt", {"--prompt", "   "}, "--prompt needs a text"},
        OptionCase{"Both",
                   {"--level", "3", "--prompt", "x"},
                   "--level and --prompt cannot be used together"}),
    [](const auto& info) { return std::string(info.param.name); });

class LaunchTest : public flowtest::FlowTest {
protected:
    void SetUp() override {
        Prepare();
        ASSERT_TRUE(server.ok()) << server.error();
        sbtest::PointAppAt(server.baseUrl());
        withNetwork = true;
        appAnalyticSetUp = std::make_shared<Qor::ReadyAtOnceSdk>();
    }
    void TearDown() override {
        FlowTest::TearDown();
        // The shared HTTP client keeps its connections alive; a graceful stop would wait them out.
        server.Kill();
        sbtest::PointAppAt(std::nullopt);
    }
    // Steps frames, waiting on the sockets between them, until `done` (at most `frames`).
    template <class F>
    bool RunUntil(F&& done, int frames = 900) {
        return sbtest::StepUntil(*app, done, frames, 20);
    }
    bool StartedLevel() { return scene.inGame->IsShow(); }
    // The front screen of every frame drawn until the in-game screen opens (at most `frames`),
    // each change once: what a person sees between the loading screen and the level.
    std::vector<std::string> FrontScreensUntilTheLevel(int frames = 900) {
        std::vector<std::string> seen;
        for (int i = 0; i < frames && !StartedLevel(); ++i) {
            sbtest::StepAndWaitForSockets(*app, 20);  // drawn after every phase of the step
            Qor::ScreenUI* front = Front();
            const std::string name = front ? front->gameObject().name() : "";
            if (seen.empty() || seen.back() != name) seen.push_back(name);
        }
        return seen;
    }

    sbtest::ServerProcess server;
};

TEST_F(LaunchTest, ACatalogueLevelStartsOnceLoggedInInsteadOfTheTutorial) {
    launch = Qor::LaunchRequest::Level(101);
    Launch();
    ASSERT_TRUE(RunUntil([&] { return StartedLevel(); })) << "the level never opened";
    EXPECT_TRUE(game().IsLoginSuccess());
    EXPECT_EQ(player().level, 101);
    EXPECT_EQ(game().currentTitle, "Wise Owl");
    EXPECT_FALSE(game().isInTut);
    EXPECT_TRUE(player().isCompleteTut) << "the level asked for replaces the first-run tutorial";
    EXPECT_EQ(analytics.Count("play_level"), 1);
    EXPECT_EQ(analytics.Last("play_level")->params["level"], 101);
    EXPECT_TRUE(scene.launch->IsDone());
    EXPECT_EQ(player().analyticsInstanceID, "testId");
}

TEST_F(LaunchTest, ATypedPromptStartsLevelMinusOne) {
    launch = Qor::LaunchRequest::Prompt("a lighthouse in a storm");
    Launch();
    ASSERT_TRUE(RunUntil([&] { return StartedLevel(); }));
    EXPECT_EQ(player().level, -1);
    EXPECT_EQ(game().currentPrompt, "a lighthouse in a storm");
    EXPECT_EQ(game().currentDescription, "a lighthouse in a storm");
    EXPECT_EQ(game().currentTitle, "Custom Prompt");
    EXPECT_TRUE(game().isPlayCustomLevel);
    ASSERT_NE(game().currentLevelRecent, nullptr);
    EXPECT_TRUE(game().currentLevelRecent->isCustomPromptLevel);
}

TEST_F(LaunchTest, ALevelNotInTheCatalogueIsReportedAndTheHomeScreenStays) {
    launch = Qor::LaunchRequest::Level(3);
    Launch();
    ASSERT_TRUE(RunUntil([&] { return scene.launch->IsDone(); }));
    Frames(2);
    EXPECT_FALSE(StartedLevel());
    EXPECT_TRUE(scene.home2->IsShow());
    auto* notify = scene.toasts->Notify();
    ASSERT_NE(notify, nullptr);
    ASSERT_NE(notify->text(), nullptr);
    EXPECT_EQ(notify->text()->text(), "Level 3 is not in the catalogue");
    EXPECT_FALSE(game().isInTut) << "and the tutorial did not start either";
}

TEST_F(LaunchTest, WithoutALaunchAFirstRunStartsTheTutorialLevel) {
    Launch();
    ASSERT_TRUE(RunUntil([&] { return StartedLevel(); }));
    EXPECT_EQ(player().level, 0);
    EXPECT_TRUE(game().isInTut);
    EXPECT_FALSE(player().isCompleteTut);
}

// The first-run level starts in the frame the loading bar fills; a launched level did one frame
// later, so the home screen, its pictures still loading, flashed between the two.
TEST_F(LaunchTest, NoFrameOfTheHomeIsDrawnBetweenTheLoadingScreenAndALaunchedLevel) {
    for (const auto& request :
         {Qor::LaunchRequest::Level(101), Qor::LaunchRequest::Prompt("a kite over the sea")}) {
        launch = request;
        Launch();
        const std::vector<std::string> seen = FrontScreensUntilTheLevel();
        ASSERT_TRUE(StartedLevel()) << "the level never opened";
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "ScreenHome2"), 0)
            << "front screens: " << ::testing::PrintToString(seen);
    }
}

}  // namespace
