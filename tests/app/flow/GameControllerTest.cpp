// The level events: plays counted and reported (the numbered-event rule, the attribution lists),
// a level won, lost or skipped, the cycle back to a new game, the start work, and the step from
// the app instance id to the login.
#include "app/flow/GameController.h"

#include "app/core/EventList.h"
#include "app/play/ScreenLevelLose.h"
#include "app/play/ScreenLevelWin.h"
#include "app/services/ServicesConfig.h"
#include "app/services/ServicesController.h"
#include "app/services/SetUpSdkService.h"
#include "app/state/GamePlayGroup.h"
#include "app/ui/ConfettiGroup.h"
#include "app/ui/NaviBarColor.h"
#include "app/ui/ScreenLoading.h"
#include "engine/ui/Image.h"
#include "tests/app/flow/FlowTestSupport.h"

namespace {

using flowtest::FlowTest;
using GP = Qor::EventList::GamePlay;

class GameControllerTest : public FlowTest {
protected:
    Qor::GameController& flow() { return *scene.gameController; }
    // A level start that counts a play, as SetNewLevel does.
    void PlayLevel(int level) {
        // Sets the level directly, so no screen opens and no session text is copied. The
        // assignment must come first, since the push reports the player's current level.
        player().level = level;
        flow().PushPlayLevelEvent();
    }
};

// The numbered "play_level_{N}" event by the number rule alone.
struct RoundCase {
    int level;
    bool round;
};

// Lets a failing case print its level instead of the raw bytes of the struct.
void PrintTo(const RoundCase& c, std::ostream* os) {
    *os << c.level;
}

class NumberedPlayEvent : public GameControllerTest,
                          public ::testing::WithParamInterface<RoundCase> {};

TEST_P(NumberedPlayEvent, FollowsTheLevelNumberRule) {
    const RoundCase& c = GetParam();
    // Checks the rule twice: as a plain function, then through the event it controls.
    EXPECT_EQ(Qor::GameController::IsRoundLevel(c.level), c.round);
    PlayLevel(c.level);
    const std::string numbered = "play_level_" + std::to_string(c.level);
    EXPECT_EQ(analytics.Count(numbered), c.round ? 1 : 0);
    if (c.round) {
        const auto names = analytics.Names();
        // Guards the unsigned subtraction below, which would wrap with fewer than two names. For
        // level 10 the names are play_level_first_time, play_level, play_level_10, so size minus
        // two is index 1, the play event.
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names[names.size() - 2], "play_level") << "right after the play event";
        EXPECT_EQ(analytics.Last(numbered)->Keys(),
                  (std::vector<std::string>{"count", "Dx", "Dy"}));
    }
}

// Levels 0 to 10 qualify, then 30, 40 and 100, while 110 does not and 200 and 1000 do: above 100 a
// multiple of ten is no longer enough. Negative numbers fail even at -10, and the largest int
// checks the upper edge.
INSTANTIATE_TEST_SUITE_P(
    Flow, NumberedPlayEvent,
    ::testing::Values(RoundCase{0, true}, RoundCase{1, true}, RoundCase{2, true},
                      RoundCase{3, true}, RoundCase{4, true}, RoundCase{5, true},
                      RoundCase{6, true}, RoundCase{7, true}, RoundCase{8, true},
                      RoundCase{9, true}, RoundCase{10, true}, RoundCase{11, false},
                      RoundCase{30, true}, RoundCase{35, false}, RoundCase{40, true},
                      RoundCase{41, false}, RoundCase{100, true}, RoundCase{101, false},
                      RoundCase{110, false}, RoundCase{200, true}, RoundCase{1000, true},
                      RoundCase{-1, false}, RoundCase{-10, false}, RoundCase{2147483647, false}),
    [](const auto& info) {
        const int l = info.param.level;
        // Test names may not contain a minus sign, so -10 becomes Minus10.
        return l < 0 ? "Minus" + std::to_string(-l) : std::to_string(l);
    });

TEST_F(GameControllerTest, FirstPlayIsReportedOnceAndRecordsWhereTheLevelStarted) {
    // Set before the play, because a first play copies the session number into sessionStartLevel.
    player().session = 4;
    PlayLevel(12);
    // Level 12 is neither a round number nor listed in a table, so no play_level_12 follows.
    EXPECT_EQ(analytics.Names(), (std::vector<std::string>{"play_level_first_time", "play_level"}));
    EXPECT_EQ(analytics.properties, (std::vector<std::string>{"Level; 12"}));
    EXPECT_EQ(player().countPlayLevel, 1);
    EXPECT_EQ(player().sessionStartLevel, 4);
    EXPECT_EQ(player().listLevelPlay, (std::vector<int32_t>{12}));

    // Drops the first play's pushes so that the lists below hold the second play alone. The
    // player's counters carry on, hence the count of 2.
    analytics.Clear();
    player().session = 6;
    PlayLevel(12);
    EXPECT_EQ(analytics.Names(), (std::vector<std::string>{"play_level"}));
    EXPECT_TRUE(analytics.properties.empty());
    EXPECT_EQ(player().sessionStartLevel, 4) << "only a first play moves it";
    EXPECT_EQ(analytics.events[0].params["count"], 2);
}

TEST_F(GameControllerTest, TheFirstTypedPromptIsAFirstPlayOfMinusOne) {
    PlayLevel(-1);
    // The repeat shows that -1 is remembered as played like a catalogue level: two plays, one
    // first-time event.
    PlayLevel(-1);
    EXPECT_EQ(analytics.Count("play_level_first_time"), 1);
    EXPECT_EQ(analytics.Last("play_level_first_time")->params["level"], -1);
    EXPECT_EQ(analytics.Count("play_level"), 2);
    EXPECT_EQ(analytics.Count("play_level_-1"), 0);
}

TEST_F(GameControllerTest, AttributionTableListsExtraNumberedLevels) {
    // The table comes with the services configuration, read at the start call.
    servicesConfig->attributionEventConfig = nlohmann::ordered_json::parse(R"({
        "attributionEventConfigUrl": "",
        "listData": [
            {"gameEvent": "play_level_41", "android": {"attributionEventId": "t41"}, "iOS": {}},
            {"gameEvent": "play_level_-1", "android": {}, "iOS": {}},
            {"gameEvent": "play_level_first_time_3", "android": {}, "iOS": {}},
            {"gameEvent": "play_level_first_time_x", "android": {}, "iOS": {}},
            {"gameEvent": "level_completed", "android": {}, "iOS": {}}
        ]})");
    // Set-up has already launched once with the default configuration, so the new table needs a
    // second launch to be read.
    Launch();
    EXPECT_EQ(flow().m_ListLevelAttribution, (std::vector<int>{41, -1}))
        << "the first-time row's text after play_level_ is no number";
    // A row with empty platform entries still counts, as 3 and -1 show. The row ending in x gives
    // no number and is left out of both lists, and level_completed matches neither prefix.
    EXPECT_EQ(flow().m_ListLevelFirstTimeAttribution, (std::vector<int>{3}));

    // Neither 41 nor -1 passes the number rule, so their numbered events come from the table
    // alone.
    PlayLevel(41);
    EXPECT_EQ(analytics.Count("play_level_41"), 1);
    PlayLevel(-1);
    EXPECT_EQ(analytics.Count("play_level_-1"), 1);
    analytics.Clear();
    // Level 3 gets its two numbered events from different places: play_level_first_time_3 from the
    // table, play_level_3 from the number rule. That is why the replay below loses the former and
    // keeps the latter.
    PlayLevel(3);
    EXPECT_EQ(analytics.Names(),
              (std::vector<std::string>{"play_level_first_time", "play_level_first_time_3",
                                        "play_level", "play_level_3"}));
    analytics.Clear();
    PlayLevel(3);
    EXPECT_EQ(analytics.Names(), (std::vector<std::string>{"play_level", "play_level_3"}));
}

TEST_F(GameControllerTest, AnUnreadableAttributionTableIsLoggedAndTheStartGoesOn) {
    // This is valid JSON with a number where the list of rows belongs, so parsing here succeeds
    // and the failure arises when the controller reads the table.
    servicesConfig->attributionEventConfig = nlohmann::ordered_json::parse(R"({"listData": 5})");
    Launch();
    EXPECT_TRUE(flow().m_ListLevelAttribution.empty());
    EXPECT_TRUE(analytics.Logged("attribution event table unreadable"));
    EXPECT_TRUE(scene.home2->IsShow()) << "the rest of the start work still ran";
}

TEST_F(GameControllerTest, StartShowsTheHomeScreenUnderTheLoadingBarAtHalf) {
    EXPECT_TRUE(scene.home2->IsShow()) << "UX version 2 by default";
    EXPECT_FALSE(scene.home1->IsShow());
    EXPECT_TRUE(scene.loading->IsShow());
    // Gives the bar time to move. Without a login it is still at half after these frames, with the
    // loading screen showing.
    Frames(40);
    ASSERT_NE(scene.loading->progress.Get(), nullptr);
    EXPECT_FLOAT_EQ(scene.loading->progress->fillAmount(), 0.5f);
    // As a 32-bit integer, -1 has all bits set: alpha, red, green and blue are each 255.
    EXPECT_EQ(Qor::NaviBarColor::color(), -1) << "opaque white, set at awake";
}

struct EndCase {
    const char* name;
    const char* event;
    // A skip counts as won, so it shares the win's expectations: next level, win screen and
    // confetti.
    bool won;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class LevelEnd : public GameControllerTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LevelEnd, ClosesTheLevelAndShowsItsEndScreen) {
    const EndCase& c = GetParam();
    AddCatalogueLevel(5, "Snow fox");
    scene.gamePlay->SetNewLevel(5, false);
    Frames(2);
    // Starting the level pushed its own play events; clearing them leaves game_over as the sole
    // name below.
    analytics.Clear();
    game().SetTimeStartLevel();  // SetNewLevel leaves it: set it as a new game would
    AdvanceSeconds(42.7);

    Raise(c.event);
    // Level 5 becomes 6 on a win or skip and stays 5 on a loss. The same value then shows up in
    // the event.
    EXPECT_EQ(player().level, c.won ? 6 : 5);
    EXPECT_EQ(scene.gamePlay->IsWin(), c.won);
    ASSERT_EQ(analytics.Names(), (std::vector<std::string>{"game_over"}));
    const auto& p = analytics.events[0].params;
    EXPECT_EQ(analytics.events[0].Keys(),
              (std::vector<std::string>{"level", "time", "session_count", "result", "count", "Dx",
                                        "Dy"}));
    EXPECT_EQ(p["level"], c.won ? 6 : 5) << "read after a win has been recorded";
    // The 42.7 seconds are cut to whole seconds, not rounded to 43.
    EXPECT_EQ(p["time"], 42);
    EXPECT_EQ(p["result"], c.won);
    // No frame has run since the event, so the request to save is still waiting.
    EXPECT_TRUE(scene.data->isNeedSaveData());
    EXPECT_EQ(scene.levelWin->IsShow(), c.won);
    EXPECT_EQ(scene.levelLose->IsShow(), !c.won);
    EXPECT_FALSE(scene.inGame->IsShow());
    EXPECT_EQ(scene.confetti->IsRunning(), c.won);
}

INSTANTIATE_TEST_SUITE_P(Flow, LevelEnd,
                         ::testing::Values(EndCase{"Win", GP::LEVEL_WIN, true},
                                           EndCase{"Lose", GP::LEVEL_LOSE, false},
                                           EndCase{"Skip", GP::LEVEL_SKIP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameControllerTest, TheContinueButtonLeadsToANewGameOfTheNextLevel) {
    game().uxVersion = 1;
    AddCatalogueLevel(5, "Five");
    // The next level must exist too: after the win the player is on 6, and the title check below
    // needs its record.
    AddCatalogueLevel(6, "Six");
    scene.gamePlay->SetNewLevel(5, false);
    Frames(2);
    Raise(GP::LEVEL_WIN);
    Frames(2);
    ASSERT_TRUE(scene.levelWin->IsShow());
    ASSERT_NE(scene.levelWin->btnNext, nullptr);
    analytics.Clear();
    // Taken before the clock moves on, so the start time can exceed it only if the new game sets
    // it again.
    const int64_t before = ticks;
    AdvanceSeconds(3);

    // Starting 6 is a first play of a round number, so it brings all three events.
    Tap(scene.levelWin->btnNext);
    EXPECT_FALSE(scene.levelWin->btnNext->gameObject().activeSelf()) << "hidden when pressed";
    EXPECT_TRUE(scene.inGame->IsShow());
    EXPECT_FALSE(scene.levelWin->IsShow());
    EXPECT_EQ(player().level, 6);
    EXPECT_EQ(game().currentTitle, "Six");
    EXPECT_GT(game().timeStartLevel.Ticks(), before) << "a new game sets the start time";
    EXPECT_EQ(analytics.Names(),
              (std::vector<std::string>{"play_level_first_time", "play_level", "play_level_6"}));

    Raise(GP::LEVEL_WIN);
    Frames(2);
    EXPECT_TRUE(scene.levelWin->btnNext->gameObject().activeSelf())
        << "shown again with the screen";
}

TEST_F(GameControllerTest, RetryAfterALossStartsTheSameLevelAgain) {
    game().uxVersion = 1;
    AddCatalogueLevel(5, "Five");
    scene.gamePlay->SetNewLevel(5, false);
    Raise(GP::LEVEL_LOSE);
    Frames(2);
    // A loss leaves the level at 5, so retry needs no second catalogue record.
    Tap(scene.levelLose->btnRetry);
    EXPECT_TRUE(scene.inGame->IsShow());
    EXPECT_EQ(player().level, 5);
    EXPECT_FALSE(scene.levelLose->btnRetry->gameObject().activeSelf());
}

TEST_F(GameControllerTest, HomeEventShowsTheHomeScreenOfTheUxVersion) {
    game().uxVersion = 1;
    Raise(GP::HOME);
    EXPECT_TRUE(scene.home1->IsShow());
    // Changed while running, without a new launch: the version is looked up when the event
    // arrives, and showing one home screen hides the other.
    game().uxVersion = 2;
    Raise(GP::HOME);
    EXPECT_TRUE(scene.home2->IsShow());
    EXPECT_FALSE(scene.home1->IsShow());
}

TEST_F(GameControllerTest, AppAnalyticsReadinessGetsTheInstanceIdThenAsksForTheLogin) {
    // Must be set before launching. The launch made by set-up had no such service, so a second one
    // is needed.
    appAnalyticSetUp = std::make_shared<Qor::ReadyAtOnceSdk>();
    Launch();
    EXPECT_EQ(player().analyticsInstanceID, "testId") << "the editor's id";
    // With no network group the login cannot proceed, so this log line is the evidence that the
    // controller got as far as asking for it.
    EXPECT_TRUE(analytics.Logged("no network group: the login cannot start"))
        << "LOAD_ID_DONE came and the controller went for the login";
}

// Uses the launch from set-up as it is, the counterpart of the test above: no readiness, hence no
// id and no login attempt.
TEST_F(GameControllerTest, WithoutAppAnalyticsNothingAsksForTheLogin) {
    EXPECT_FALSE(player().analyticsInstanceID.has_value());
    EXPECT_FALSE(analytics.Logged("the login cannot start"));
}

}  // namespace
