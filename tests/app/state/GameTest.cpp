// The session object: defaults, derived values, catalogue views and timers.
#include <gtest/gtest.h>

#include <set>

#include "app/state/Game.h"
#include "app/state/LocalTicks.h"

namespace {

using namespace Qor;

// The id tells apart two records that share a level number.
LevelRef Level(int number, int id = 0) {
    auto l = std::make_shared<LevelResponseData>();
    l->level = number;
    l->id = id;
    return l;
}

// The tick clock under the test's control.
class GameClock : public ::testing::Test {
protected:
    // The source reads `now` through `this`, so Advance() shows at the next reading. It has to be
    // taken out again in TearDown, before the fixture it points to is destroyed.
    void SetUp() override {
        LocalTicks::SetSource([this] { return now; });
    }
    void TearDown() override { LocalTicks::SetSource(nullptr); }
    void Advance(double seconds) { now += LocalTicks::FromSeconds(seconds); }

    // Counted in ticks, ten million to the second.
    int64_t now = 638'000'000'000'000'000;
};

TEST(Game, Defaults) {
    Game g;
    EXPECT_FALSE(g.isDebugReset);
    EXPECT_EQ(g.abVersion, 0);
    EXPECT_EQ(g.lastTickPreview, 0);
    EXPECT_EQ(g.lastTickPlayTime, 0);
    EXPECT_EQ(g.timeStartLevel, DateTime::MinValue());
    EXPECT_EQ(g.timeEndLevel, DateTime::MinValue());
    // The texts start as absent, which is not the same as empty.
    EXPECT_EQ(g.currentPrompt, std::nullopt);
    EXPECT_EQ(g.currentImageBase64, std::nullopt);
    EXPECT_EQ(g.currentTitle, std::nullopt);
    EXPECT_EQ(g.currentDescription, std::nullopt);
    EXPECT_EQ(g.accessToken, std::nullopt);
    EXPECT_EQ(g.imgId, 0);
    EXPECT_EQ(g.previewCount, 0);
    EXPECT_FALSE(g.LiveVideoConfig);
    EXPECT_FALSE(g.liveRenderConfig);
    EXPECT_FALSE(g.customPromptConfig);
    EXPECT_TRUE(g.dictListLevelDataAll.empty());
    EXPECT_TRUE(g.dictListLevelDataCategory.empty());
    EXPECT_TRUE(g.ListCategoriesData.empty());
    // With this default the view shows the full catalogue until a category is chosen.
    EXPECT_EQ(g.currentCategory, "all");
    EXPECT_FALSE(g.aiTexture);
    EXPECT_FALSE(g.userTexture);
    EXPECT_FALSE(g.thumbTexture);
    EXPECT_EQ(g.currentBGColor, eng::Color(0, 0, 0, 0));
    EXPECT_EQ(g.currentPenColor, eng::Color(0, 0, 0, 0));
    EXPECT_EQ(g.defaultIndex, 2);
    EXPECT_EQ(g.timeDelayRequestRender, 0.5f);
    EXPECT_EQ(g.currentScrollIndex, 0);
    EXPECT_EQ(g.currentTab, HomeTab::Home);
    EXPECT_TRUE(g.dictCacheThumb.empty());
    EXPECT_FALSE(g.currentLevelRecent);
    EXPECT_EQ(g.bgColorId, -1);
    EXPECT_EQ(g.penColorId, -1);
    EXPECT_FALSE(g.isInTut);
    EXPECT_FALSE(g.isPlayCustomLevel);
    EXPECT_FALSE(g.isGoHomeFirst);
    EXPECT_EQ(g.uxVersion, 2);
    EXPECT_FALSE(g.isHaveLiveRecap);
    EXPECT_FALSE(g.isHaveLiveRender);
    // The numbers are pinned so that reordering the enum does not go unnoticed.
    EXPECT_EQ(static_cast<int>(HomeTab::Recent), 1);
    EXPECT_EQ(static_cast<int>(HomeTab::Saved), 2);
}

TEST(Game, IsLoginSuccessNeedsANonBlankToken) {
    struct Case {
        std::optional<std::string> token;
        // Spaces, tabs and line breaks alone do not make a token, but blanks around a real one do
        // no harm.
        bool success;
    } cases[] = {
        {std::nullopt, false}, {"", false}, {" \t\n", false}, {"t", true}, {"  tok  ", true}};
    for (const auto& c : cases) {
        Game g;
        g.accessToken = c.token;
        EXPECT_EQ(g.IsLoginSuccess(), c.success) << c.token.value_or("<null>");
    }
}

TEST(Game, LevelVersionAndRecentTabFollowTheUxVersion) {
    // Only version 2 gives level version 4; 1 and 3 both give 3. Version 2 has the recent tab
    // whatever the configuration says, even with home tab 0, while the other versions need a
    // configuration with home tab 1.
    struct Case {
        int ux;
        std::optional<int> homeTab;
        int levelVersion;
        bool recentTab;
    } cases[] = {
        {1, std::nullopt, 3, false}, {1, 0, 3, false}, {1, 1, 3, true},
        {2, std::nullopt, 4, true},  {2, 0, 4, true},  {3, 1, 3, true},
    };
    for (const auto& c : cases) {
        Game g;
        g.uxVersion = c.ux;
        // A row without a home tab leaves the whole configuration absent, which is the case right
        // after construction.
        if (c.homeTab) g.customPromptConfig = CustomPromptConfig{0, *c.homeTab};
        EXPECT_EQ(g.levelVersion(), c.levelVersion) << c.ux;
        EXPECT_EQ(g.IsHaveRecentTab(), c.recentTab) << c.ux << " " << c.homeTab.value_or(-1);
    }
}

TEST(Game, TimeFinishLevelDropsTheFraction) {
    Game g;
    g.timeStartLevel = DateTime(1'000 * DateTime::TICKS_PER_SECOND, DateTimeKind::Local);
    // 599,000,000 ticks at ten million to the second are 59.9 seconds. The result must be 59, so
    // the fraction is cut and not rounded.
    g.timeEndLevel =
        DateTime(g.timeStartLevel.Ticks() + 599'000'000, DateTimeKind::Local);  // 59.9 s
    EXPECT_EQ(g.TimeFinishLevel(), 59);
    g.timeEndLevel = DateTime(g.timeStartLevel.Ticks() + 600'000'000, DateTimeKind::Local);
    EXPECT_EQ(g.TimeFinishLevel(), 60);
}

TEST_F(GameClock, StartAndEndOfALevelUseTheLocalClock) {
    Game g;
    g.SetTimeStartLevel();
    Advance(12.75);
    g.SetTimeEndLevel();
    // The times are marked as local, so they must not be compared with UTC times without
    // conversion.
    EXPECT_EQ(g.timeStartLevel.Kind(), DateTimeKind::Local);
    EXPECT_EQ(g.TimeFinishLevel(), 12);
}

TEST_F(GameClock, PlayAndPreviewTimersCountWholeSeconds) {
    Game g;
    g.StartCountTimePlay();
    Advance(3.5);
    g.StartCountTimePreview();
    Advance(1.99);
    // Play has run 3.5 + 1.99 = 5.49 seconds and preview 1.99, which give 5 and 1. Starting the
    // preview timer leaves the play timer running.
    EXPECT_EQ(g.GetTimeFromPlay(), 5);
    EXPECT_EQ(g.GetTimeFromPreview(), 1);
    // Each timer keeps just the tick at which it started, so the two stored values are exactly 3.5
    // seconds apart.
    EXPECT_EQ(g.lastTickPlayTime + LocalTicks::FromSeconds(3.5), g.lastTickPreview);
}

class Catalogue : public ::testing::Test {
protected:
    void SetUp() override {
        // Page 1 is deliberately awkward: out of order, level 7 twice with different ids, and a
        // null record in the middle that views and lookups have to step over. Level 40 is only on
        // page 2, and level 8 only in the category map.
        game.dictListLevelDataAll[1] = {Level(0), Level(7, 1), nullptr,
                                        Level(3), Level(7, 2), Level(5)};
        game.dictListLevelDataAll[2] = {Level(40)};
        game.dictListLevelDataCategory[1] = {Level(8)};
    }
    // Stands in for the player's record. The lambda keeps its own copy of the set, so it can be
    // used after the argument is gone.
    std::function<bool(int)> Played(std::set<int> levels) {
        return [levels](int l) { return levels.count(l) > 0; };
    }

    Game game;
};

TEST_F(Catalogue, TheViewFollowsTheCategory) {
    struct Case {
        // Any category other than "all" and "completed" reads the category map, and that includes
        // an absent or empty one.
        std::optional<std::string> category;
        int firstLevelOfPage1;
    } cases[] = {{"all", 0}, {"animals", 8}, {std::nullopt, 8}, {"", 8}};
    for (const auto& c : cases) {
        game.currentCategory = c.category;
        auto view = game.dictListLevelData(Played({}));
        // Checked before indexing, because view[1] would add an empty page if there were none.
        ASSERT_TRUE(view.count(1)) << c.category.value_or("<null>");
        EXPECT_EQ(view[1][0]->level, c.firstLevelOfPage1) << c.category.value_or("<null>");
    }
}

TEST_F(Catalogue, CompletedHoldsThePlayedLevelsOfAllPageOneInOrder) {
    game.currentCategory = "completed";
    // Level 40 is played too but lies on page 2, and the completed view draws on page 1 alone. The
    // result 7, 7, 5 keeps the page's order, not numeric order, and both records of level 7 stay.
    auto view = game.dictListLevelData(Played({5, 7, 40}));
    ASSERT_EQ(view.size(), 1u);
    ASSERT_TRUE(view.count(1));
    std::vector<int> levels, ids;
    for (const auto& l : view[1]) {
        levels.push_back(l->level);
        ids.push_back(l->id);
    }
    EXPECT_EQ(levels, (std::vector<int>{7, 7, 5}));
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 0}));
    // The same records, not copies.
    EXPECT_EQ(view[1][0], game.dictListLevelDataAll[1][1]);
}

TEST_F(Catalogue, CompletedIsANewMapAtEachRead) {
    game.currentCategory = "completed";
    auto first = game.dictListLevelData(Played({3}));
    // Changes the returned map in two ways, emptying a page and adding one; neither may show in
    // the next read.
    first[1].clear();
    first[9] = {};
    auto second = game.dictListLevelData(Played({3}));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[1].size(), 1u);
    // The completed view is worked out at each read and is stored nowhere, so there is no map to
    // point to and callers must expect null.
    EXPECT_EQ(game.SelectedPageMap(), nullptr);
}

TEST_F(Catalogue, CompletedBeforeAllPageOneIsLoadedIsEmpty) {
    game.dictListLevelDataAll.clear();
    game.currentCategory = "completed";
    // With page 1 missing the result has no pages at all, rather than an empty page 1.
    EXPECT_TRUE(game.dictListLevelData(Played({1, 2, 3})).empty());
}

TEST_F(Catalogue, SelectedPageMapIsTheStoredMapOfTheCategory) {
    game.currentCategory = "all";
    // Addresses are compared: the caller gets the game's own map, so a change made through the
    // pointer changes the catalogue.
    EXPECT_EQ(game.SelectedPageMap(), &game.dictListLevelDataAll);
    game.currentCategory = "space";
    EXPECT_EQ(game.SelectedPageMap(), &game.dictListLevelDataCategory);
    game.currentCategory.reset();
    EXPECT_EQ(game.SelectedPageMap(), &game.dictListLevelDataCategory);
}

TEST_F(Catalogue, GetLevelDataFindsTheFirstMatchOnThePage) {
    auto none = Played({});
    // Level 7 is there twice, and the record earlier on the page, with id 1, is returned.
    EXPECT_EQ(game.GetLevelData(1, 7, none), game.dictListLevelDataAll[1][1]);
    EXPECT_EQ(game.GetLevelData(1, 7, none)->id, 1);
    EXPECT_EQ(game.GetLevelData(2, 40, none)->level, 40);
    // A level that is not there makes the search pass over every record of the page, the null one
    // included.
    EXPECT_EQ(game.GetLevelData(1, 99, none), nullptr);  // page without that level
    EXPECT_EQ(game.GetLevelData(3, 0, none), nullptr);   // page not loaded
    game.currentCategory = "completed";
    // The lookup goes through the view of the current category: level 3 is on page 1 but not
    // played, so it is not found until the predicate accepts it.
    EXPECT_EQ(game.GetLevelData(1, 3, none), nullptr);
    EXPECT_EQ(game.GetLevelData(1, 3, Played({3}))->level, 3);
    game.currentCategory = "animals";
    // Level 7 exists only in the full catalogue, which is not searched while another category is
    // selected.
    EXPECT_EQ(game.GetLevelData(1, 7, none), nullptr);
    EXPECT_EQ(game.GetLevelData(1, 8, none)->level, 8);
}

// The program feeds the surface size through SurfaceSizeFeed (tests/app/scene).
TEST(Game, AspectRatioIsHeightOverWidth) {
    Game g;
    // The size is static and shared by all Game objects, so it is set on the class and `g` sees
    // each change at once.
    Game::SetScreenSize(1080, 1920);
    EXPECT_FLOAT_EQ(g.aspectRatio(), 1920.0f / 1080.0f);
    Game::SetScreenSize(0, 0);  // a minimised window keeps the last size
    EXPECT_FLOAT_EQ(g.aspectRatio(), 1920.0f / 1080.0f);
    // 600 / 800 = 0.75; a landscape surface gives a ratio below 1. It also shows that the ignored
    // zero size does not block later updates.
    Game::SetScreenSize(800, 600);
    EXPECT_FLOAT_EQ(g.aspectRatio(), 0.75f);
}

}  // namespace
