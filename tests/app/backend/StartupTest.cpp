// The start-up sequence when the backend answers badly: it stops, or ends without what the app
// needs, and the failure panel says so and runs it again on request. A failed login is not such
// a stop: the sequence goes on without a token.
#include <gtest/gtest.h>

#include "app/backend/NetworkObjects.h"
#include "app/backend/StartupFailurePanel.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/app/backend/NetworkTestKit.h"
#include "tests/support/FaultServer.h"

namespace {

using Qor::StartupFailurePanel;

// This answer carries a token, so a run that gets it ends with IsLoginSuccess() true. Its home_tab
// of 0 is what the UX 1 case below depends on to have no recent tab.
constexpr const char* kLogin =
    R"({"data":{"accessToken":"tok-S","liveRenderConfig":{"refreshRate":0.5,"is_realtime_render":1},)"
    R"("customPromptConfig":{"custom_prompt_logic":1,"home_tab":0}}})";
constexpr const char* kCategories =
    R"({"data":{"count":1,"rows":[{"id":1,"code":"animals","name":"Animals"}]}})";
constexpr const char* kPage =
    R"({"data":{"count":1,"rows":[{"id":5,"level":1,"prompt":"a fox","title":"Fox","category":["animals"]}]}})";
// A well-formed 200 answer with no rows, so a run that gets it fails for want of levels and not
// because of an HTTP status.
constexpr const char* kEmptyPage = R"({"data":{"count":0,"rows":[]}})";

// recordFeedback keeps its default of true here, so toasts land in the feedback double, where the
// cases count them, and not in the application's own UI.
class StartupTest : public nettest::NetworkTest {
protected:
    // The routes are scripted before Boot, which points the client at this server and already runs
    // a frame. setNewLevel is replaced so that a level start is only recorded as its number.
    void SetUp() override {
        ASSERT_TRUE(fault.ok());
        fault.Reply("GET", "/probe", 200, "ok", "text/plain");
        fault.Reply("POST", "/api/auth/login-anonymous", 200, kLogin);
        fault.Reply("GET", "/api/category", 200, kCategories);
        fault.Reply("GET", "/api/level", 200, kPage);
        fault.Reply("GET", "/api/system/live-video/configs", 200, R"({"data":{}})");
        Boot(fault.baseUrl(), fault.Url("/probe"));
        network->setNewLevel = [this](int level, bool redraw) { levelsStarted.push_back(level); };
    }
    // Boot calls this while it loads the scene. Setting network here keeps Boot from adding a bare
    // NetworkGroup, which would come without the failure panel that these tests read.
    void BuildMore(eng::Scene& s) override {
        auto& canvas = eng::Canvas::Create(s, "canvas");
        network = &Qor::BuildNetworkObjects(s.CreateObject("groups"), canvas.gameObject());
        panel = network->startupFailurePanel.Get();
    }

    sbtest::FaultServer fault;
    StartupFailurePanel* panel = nullptr;
    std::vector<int> levelsStarted;
};

TEST_F(StartupTest, AFailureOfTheCatalogueEndsOnThePanelAfterTheRequestsOfTheSequence) {
    struct Case {
        const char* name;
        int loginStatus;
        const char* page;
        int pageStatus;
        const char* message;
    } cases[] = {
        {"catalogue failed", 200, kPage, 500, StartupFailurePanel::NO_CATALOGUE},
        {"catalogue empty", 200, kEmptyPage, 200, StartupFailurePanel::NO_CATALOGUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The token and the catalogue outlive a run. With a token left from the first case the
        // second would skip its login, and the logins + 1 check would fail.
        game().accessToken.reset();
        game().dictListLevelDataAll.clear();
        fault.Reply("POST", "/api/auth/login-anonymous", c.loginStatus,
                    c.loginStatus == 200 ? kLogin : "{}");
        fault.Reply("GET", "/api/level", c.pageStatus, c.page);
        // The server's counts run on across the cases, so each case compares against the count
        // taken just before its own run.
        const int logins = fault.Count("POST", "/api/auth/login-anonymous");
        const int pages = fault.Count("GET", "/api/level");

        auto done = Drive(network->InitAndLogin());
        ASSERT_TRUE(done.value) << "an HTTP error does not stop the sequence half-way";
        EXPECT_TRUE(panel->IsShowing());
        EXPECT_EQ(panel->message(), c.message);
        EXPECT_TRUE(levelsStarted.empty());
        EXPECT_EQ(fault.Count("POST", "/api/auth/login-anonymous"), logins + 1);
        EXPECT_EQ(fault.Count("GET", "/api/level"), pages + 1)
            << "the sequence asked for the catalogue all the same";
        // Hidden again so that the next case's IsShowing() check can only be met by its own run.
        panel->Hide();
    }
}

TEST_F(StartupTest, AFailedLoginGoesOnToTheHomeScreenWithoutAToken) {
    struct Case {
        const char* name;
        int status;
        size_t toasts;  // the login's own toast; never one for 401
    } cases[] = {{"server error", 500, 1}, {"unauthorised", 401, 0}};
    // Both statuses leave the player without a token and still reach the first level; they differ
    // only in the toast, one for 500 and none for 401.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        levelsStarted.clear();
        feedback->toasts.clear();
        game().accessToken.reset();
        game().dictListLevelDataAll.clear();
        fault.Reply("POST", "/api/auth/login-anonymous", c.status, "{}");
        ASSERT_TRUE(Drive(network->InitAndLogin()).value);
        // The level start is waited for separately because it may come some frames after the
        // promise has resolved.
        ASSERT_TRUE(FramesUntil([&] { return !levelsStarted.empty(); }))
            << "the first-run level starts after the home screen";
        EXPECT_FALSE(panel->IsShowing());
        EXPECT_FALSE(game().IsLoginSuccess());
        ASSERT_EQ(feedback->toasts.size(), c.toasts);
        if (c.toasts) {
            EXPECT_EQ(feedback->toasts[0], Qor::NetworkGroup::TEXT_SERVER_TROUBLE);
        }
    }
}

TEST_F(StartupTest, AStartThatTakesTooLongOffersToTryAgain) {
    fault.Hang("POST", "/api/auth/login-anonymous");
    // The promise is kept and not driven: Drive would step until it settles, while this test has
    // to stop at the frame where the panel appears. The bound of 700 leaves 100 frames beyond the
    // expected 600.
    auto first = network->InitAndLogin();
    // 10 s of the frame clock: 600 frames.
    ASSERT_TRUE(FramesUntil([&] { return panel->IsShowing(); }, 700));
    EXPECT_EQ(panel->message(), StartupFailurePanel::TOO_SLOW);
    EXPECT_FALSE(network->IsStartupRunning()) << "so the retry really runs";

    fault.Reply("POST", "/api/auth/login-anonymous", 200, kLogin);
    ASSERT_TRUE(panel->btnRetry->Click());
    ASSERT_TRUE(FramesUntil([&] { return !levelsStarted.empty(); }));
    EXPECT_FALSE(panel->IsShowing());
    EXPECT_TRUE(game().IsLoginSuccess());
    // Half a second of frames in which the abandoned first run could still deliver a second level
    // start.
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(levelsStarted.size(), 1u) << "the run given up does not start a level too";
}

TEST_F(StartupTest, RetryRunsTheSequenceAgainAndSkipsWhatItAlreadyHas) {
    fault.Reply("GET", "/api/level", 500, "{}");
    ASSERT_TRUE(Drive(network->InitAndLogin()).value);
    ASSERT_TRUE(panel->IsShowing());
    ASSERT_TRUE(game().IsLoginSuccess());

    fault.Reply("GET", "/api/level", 200, kPage);
    ASSERT_TRUE(panel->btnRetry->Click());
    EXPECT_FALSE(panel->IsShowing());
    ASSERT_TRUE(FramesUntil([&] { return !levelsStarted.empty(); }));
    EXPECT_EQ(levelsStarted, std::vector<int>{0});
    EXPECT_EQ(fault.Count("POST", "/api/auth/login-anonymous"), 1) << "already logged in";
    // One request from the failed run and one from the retry: unlike the login, the categories are
    // fetched again.
    EXPECT_EQ(fault.Count("GET", "/api/category"), 2);
    EXPECT_EQ(fault.Count("GET", "/api/level"), 2);
    EXPECT_FALSE(panel->IsShowing());
    EXPECT_FALSE(panel->Retry()) << "a hidden panel has nothing to retry";
}

TEST_F(StartupTest, NoFirstRunLevelOnceTheTutorialIsDoneOrTheHomeComesFirst) {
    struct Case {
        bool tutorialDone;
        bool homeFirst;
        bool starts;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        levelsStarted.clear();
        // A run that starts the level sets isInTut, so without this reset the first case would
        // leave it true and the second would fail its check for false.
        game().isInTut = false;
        player().isCompleteTut = c.tutorialDone;
        game().isGoHomeFirst = c.homeFirst;
        ASSERT_TRUE(Drive(network->InitAndLogin()).value);
        // Two of the cases start no level, so there is no event to wait for. The end of the run is
        // awaited instead, with a few frames more for a late start to show itself.
        ASSERT_TRUE(FramesUntil([&] { return !network->IsStartupRunning(); }));
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_EQ(levelsStarted.size(), c.starts ? 1u : 0u);
        EXPECT_EQ(game().isInTut, c.starts);
    }
}

TEST_F(StartupTest, UxOneWithoutTheRecentTabKeepsNoRecentLevel) {
    game().uxVersion = 1;  // the login answer's home_tab is 0
    ASSERT_TRUE(Drive(network->InitAndLogin()).value);
    ASSERT_TRUE(FramesUntil([&] { return !levelsStarted.empty(); }));
    // The recent record is left out, yet the first-run level itself still starts and sets isInTut.
    EXPECT_FALSE(game().currentLevelRecent);
    EXPECT_TRUE(game().isInTut);
}

TEST_F(StartupTest, ASecondStartWhileOneRunsChangesNothing) {
    fault.Hold("POST", "/api/auth/login-anonymous", 200, kLogin);
    auto first = network->InitAndLogin();
    // The second call has to resolve while the login answer is still held back, so it cannot be
    // waiting for the first run to finish.
    auto second = Drive(network->InitAndLogin());
    ASSERT_TRUE(second.value);
    fault.Release("POST", "/api/auth/login-anonymous");
    ASSERT_TRUE(Drive(std::move(first)).value);
    ASSERT_TRUE(FramesUntil([&] { return !levelsStarted.empty(); }));
    EXPECT_EQ(fault.Count("POST", "/api/auth/login-anonymous"), 1);
    EXPECT_EQ(fault.Count("GET", "/api/level"), 1);
    EXPECT_EQ(levelsStarted.size(), 1u);
}

}  // namespace
