// Starting levels: what SetNewLevel copies into the session, which screen it opens, and when a
// play is counted; the tutorial flag; the top-screen record.
#include "app/state/GamePlayGroup.h"

#include "app/play/ScreenLevelLose.h"
#include "app/play/ScreenLevelWin.h"
#include "app/play/ScreenReDraw.h"
#include "app/state/data/DataController.h"
#include "tests/app/flow/FlowTestSupport.h"

namespace {

using flowtest::FlowTest;

class GamePlayGroupTest : public FlowTest {
protected:
    Qor::GamePlayGroup& play() { return *scene.gamePlay; }
    // Both settings are changed to turn the recent tab off. With it on, SetNewLevel takes the
    // level from the session's record instead of the catalogue, and tests that add just a
    // catalogue level would not exercise the lookup.
    void UxVersion1() {
        game().uxVersion = 1;
        game().customPromptConfig.reset();
        ASSERT_FALSE(game().IsHaveRecentTab());
    }
};

TEST_F(GamePlayGroupTest,
       CatalogueLevelIsCopiedIntoTheSessionAndOpensTheInGameScreenCountingAPlay) {
    UxVersion1();
    // Comes first in the list so that the lookup has to go by level number; taking the first
    // record would give the wrong title.
    AddCatalogueLevel(4, "Other");
    AddCatalogueLevel(5, "Snow fox", "#FF0000");
    // Starts above zero so that the reset checked below is visible.
    game().previewCount = 3;
    play().SetNewLevel(5, false);

    EXPECT_EQ(player().level, 5);
    EXPECT_EQ(game().currentTitle, "Snow fox");
    EXPECT_EQ(game().currentPrompt, "prompt of Snow fox");
    EXPECT_EQ(game().currentDescription, "description of Snow fox");
    // FF, 00, 00 become 1, 0, 0, and alpha is filled in as fully opaque.
    EXPECT_EQ(game().currentBGColor, eng::Color(1, 0, 0, 1));
    EXPECT_EQ(game().previewCount, 0);
    EXPECT_EQ(game().lastTickPlayTime, ticks) << "the play timer starts";
    EXPECT_TRUE(scene.inGame->IsShow());
    // Adds both kinds of request, so the check holds whether the screen asks for a preview or a
    // generated picture, as long as it asks exactly once.
    EXPECT_EQ(source->previews.size() + source->pending.size(), 1u)
        << "the screen opened a new level";
    EXPECT_EQ(analytics.Names(),
              (std::vector<std::string>{"play_level_first_time", "play_level", "play_level_5"}));
    // Index 1 is play_level, since the first-time event precedes it.
    EXPECT_EQ(analytics.events[1].params["level"], 5);
    EXPECT_TRUE(scene.data->isNeedSaveData()) << "the play is saved at the end of the frame";
    app->Step();
    EXPECT_FALSE(scene.data->isNeedSaveData());
}

TEST_F(GamePlayGroupTest, CustomLevelRunsWithTheDefaultsAndItsOwnPrompt) {
    UxVersion1();
    AddCatalogueLevel(5, "Snow fox");
    game().currentPrompt = "a cat on the moon";
    // A leftover from an earlier level, there to prove that the title is overwritten while the
    // prompt set above is kept and also becomes the description.
    game().currentTitle = "left over";
    play().SetNewLevel(-1, false);

    EXPECT_EQ(player().level, -1);
    EXPECT_EQ(game().currentTitle, "Custom Level");
    EXPECT_EQ(game().currentBGColor, eng::Color::White());
    EXPECT_EQ(game().currentDescription, "a cat on the moon");
    EXPECT_EQ(game().currentPrompt, "a cat on the moon");
    EXPECT_TRUE(scene.inGame->IsShow());
    EXPECT_EQ(analytics.Names(), (std::vector<std::string>{"play_level_first_time", "play_level"}))
        << "-1 has no numbered event unless it is listed";
    EXPECT_EQ(analytics.events[0].params["level"], -1);
}

// A level already finished on UX version 1 opens the re-draw screen, unless the call is the
// re-draw itself; UX version 2 always plays.
struct ReplayCase {
    const char* name;
    int uxVersion;
    bool isActionRedraw;
    bool expectReDraw;
};

void PrintTo(const ReplayCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplayedLevel : public GamePlayGroupTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(ReplayedLevel, OpensTheReDrawScreenOrPlays) {
    const ReplayCase& c = GetParam();
    game().uxVersion = c.uxVersion;
    auto record = AddCatalogueLevel(5, "Snow fox");
    // Puts the level in the session as well as the catalogue, so it is found whichever of the two
    // the UX version reads. The clone keeps the two records separate.
    game().currentLevelRecent = Qor::LevelResponseData::CloneOf(*record);
    // This entry marks the level as finished, which is what leads UX version 1 to the re-draw
    // screen.
    player().dictLevel[5] = true;
    player().level = 5;
    // Called for its side effect, with the result ignored: it records level 5 as played, so no
    // first-time event is expected below.
    player().IsFirstTimePlayLevel();  // played before
    analytics.Clear();

    play().SetNewLevel(5, c.isActionRedraw);
    EXPECT_EQ(scene.reDraw->IsShow(), c.expectReDraw);
    EXPECT_EQ(scene.inGame->IsShow(), !c.expectReDraw);
    // Opening the re-draw screen is not a play; one is counted when the in-game screen opens.
    EXPECT_EQ(analytics.Count("play_level"), c.expectReDraw ? 0 : 1);
    EXPECT_EQ(analytics.Count("play_level_first_time"), 0);
    EXPECT_EQ(game().currentTitle, "Snow fox") << "the session holds the level either way";
}

INSTANTIATE_TEST_SUITE_P(Flow, ReplayedLevel,
                         ::testing::Values(ReplayCase{"Ux1", 1, false, true},
                                           ReplayCase{"Ux1Redraw", 1, true, false},
                                           ReplayCase{"Ux2", 2, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GamePlayGroupTest, ANeverFinishedLevelOnUx1PlaysEvenWhenPlayedBefore) {
    UxVersion1();
    AddCatalogueLevel(5, "Snow fox");
    play().SetNewLevel(5, false);
    // The level is on the played list by now but has no finished entry, so it is played again: a
    // second play_level, without a second first-time event.
    play().SetNewLevel(5, false);
    EXPECT_TRUE(scene.inGame->IsShow());
    EXPECT_EQ(analytics.Count("play_level"), 2);
    EXPECT_EQ(analytics.Count("play_level_first_time"), 1);
}

TEST_F(GamePlayGroupTest, RecentTabFlowTakesTheSessionRecordAndARedrawCopiesItWithoutThePicture) {
    ASSERT_TRUE(game().IsHaveRecentTab());
    // Titled differently from the session record, so the title check below shows which of the two
    // was used.
    AddCatalogueLevel(5, "Catalogue title");
    auto recent = std::make_shared<Qor::LevelResponseData>();
    recent->level = 5;
    recent->title = "My fox";
    recent->prompt = "a fox";
    recent->description = "my fox";
    recent->backgroundColor = "#00FF00";
    recent->imageUrl = (dataDir / "picture.png").string();
    game().currentLevelRecent = recent;

    // A re-draw replaces the session's record with a copy whose picture is empty. The test still
    // holds the original, so a change made in place would show in its imageUrl.
    play().SetNewLevel(5, true);
    ASSERT_NE(game().currentLevelRecent, nullptr);
    EXPECT_NE(game().currentLevelRecent, recent) << "a new record";
    EXPECT_EQ(game().currentLevelRecent->imageUrl, "");
    EXPECT_EQ(recent->imageUrl, (dataDir / "picture.png").string())
        << "the recent entry keeps its picture";
    EXPECT_EQ(game().currentTitle, "My fox");
    EXPECT_EQ(game().currentBGColor, eng::Color(0, 1, 0, 1));

    // The re-draw above left its copy in the session, so the original is put back before trying
    // the call without a re-draw.
    game().currentLevelRecent = recent;
    play().SetNewLevel(5, false);
    EXPECT_EQ(game().currentLevelRecent, recent) << "no copy without a re-draw";
}

// The level's background colour; a record without one (a typed prompt made on the device)
// draws on white.
struct ColorCase {
    const char* name;
    // No value and an empty text are separate cases, and both end as white. Text that is present
    // but unreadable, such as "#12", gives transparent black instead.
    std::optional<std::string> text;
    eng::Color expected;
};

void PrintTo(const ColorCase& c, std::ostream* os) {
    *os << c.name;
}

class LevelBackground : public GamePlayGroupTest,
                        public ::testing::WithParamInterface<ColorCase> {};

TEST_P(LevelBackground, IsParsedFromTheRecord) {
    auto record = AddCatalogueLevel(7, "Seven", GetParam().text);
    // The default set-up has the recent tab on, so the level is read from here and not from the
    // catalogue.
    game().currentLevelRecent = record;
    play().SetNewLevel(7, false);
    EXPECT_EQ(game().currentBGColor, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Flow, LevelBackground,
                         ::testing::Values(ColorCase{"Hex", "#3366CC",
                                                     eng::Color::FromBytes(0x33, 0x66, 0xCC)},
                                           ColorCase{"Name", "white", eng::Color::White()},
                                           ColorCase{"Missing", std::nullopt, eng::Color::White()},
                                           ColorCase{"Empty", "", eng::Color::White()},
                                           ColorCase{"Unreadable", "#12", eng::Color(0, 0, 0, 0)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GamePlayGroupTest, CompleteTutorialIsReportedOnceWithItsStep) {
    ASSERT_FALSE(player().isCompleteTut);
    play().SetCompleteTut(1);
    // The second call passes a different step, so the check for step 1 shows that it was ignored
    // and did not overwrite the first report.
    play().SetCompleteTut(0);
    EXPECT_TRUE(player().isCompleteTut);
    ASSERT_EQ(analytics.Count("complete_tutorial"), 1);
    EXPECT_EQ(analytics.Last("complete_tutorial")->params["step"], 1);
}

TEST_F(GamePlayGroupTest, IsWinFollowsTheTopScreen) {
    EXPECT_FALSE(play().IsWin());
    play().SetGameState(scene.levelWin);
    EXPECT_TRUE(play().IsWin());
    play().SetGameState(scene.levelLose);
    EXPECT_FALSE(play().IsWin());
    // The losing screen was set last, so IsWin can turn true again only if showing a screen
    // updates the group by itself.
    scene.ui->ShowScreen(scene.levelWin);
    EXPECT_EQ(play().GameState.Get(), scene.levelWin) << "the screen manager tells the group";
    EXPECT_TRUE(play().IsWin());
}

}  // namespace
