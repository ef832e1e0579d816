// The home screen without a backend: rows of both layouts, the tabs and their empty states,
// like, save, the double tap, Try and View, and bad catalogue input.
#include <fstream>

#include "app/home/ContentScroller.h"
#include "app/play/ScreenReDraw.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "tests/app/home/HomeTestSupport.h"

namespace {

using hometest::HomeTest;
using Qor::HomeTab;

// Opens the home screen on catalogues made in memory, numbered from level 101, and works it
// through taps, drags and simulated time. Most tests fill the session first, then call OpenHome(),
// then read the cards, the player's stored state and the recorded analytics events. The settings
// that shape the screen, such as uxVersion and the custom prompt configuration, are put in place
// before the screen that uses them is opened. Tests of the older tile layout use home1, whose rows
// hold two levels instead of one.
TEST_F(HomeTest, RowsOfBothLayoutsAndTheirHeights) {
    Catalogue(5);
    OpenHome();
    ASSERT_EQ(grid().GetNumberOfRows(list()), 5);
    EXPECT_EQ(grid().GetRowHeight(list(), 0), 1578);
    EXPECT_EQ(list().rowCount(), 5);

    game().uxVersion = 1;
    // The tile grid is filled directly, without showing its screen. Five levels go in pairs, 101
    // and 102, 103 and 104, then 105 alone, which gives three rows.
    auto& tiles = *scene.home1->controlCollection.Get();
    tiles.LoadLargeData(game().dictListLevelDataAll[1]);
    ASSERT_EQ(tiles.data.size(), 3u);
    EXPECT_EQ(tiles.GetRowHeight(*scene.home1->scroll.Get(), 0), 450);
    EXPECT_EQ(tiles.SPACING(), 50);
    EXPECT_EQ(tiles.data[1].left->level, 103);
    EXPECT_EQ(tiles.data[1].right->level, 104);
    EXPECT_FALSE(tiles.data[2].right.has_value()) << "the last row of an odd list has one tile";
    // The override changes the sizes while uxVersion stays at 1, so the grid must look at it
    // before it looks at the session.
    tiles.uxVersionOverride = true;
    EXPECT_EQ(tiles.CELL_SIZE(), 1100);
    EXPECT_EQ(tiles.SPACING(), 0);
}

TEST_F(HomeTest, TheUxOneGridHidesTheRightTileOfTheLastRow) {
    Catalogue(3);
    game().uxVersion = 1;
    // This screen is initialised and shown by hand, after uxVersion has been set.
    scene.home1->Init();
    scene.ui->ShowScreen(scene.home1);
    // Row views are made while frames run, so asking for row 1 straight after the show could give
    // null.
    Frames(8);
    auto* row = scene.home1->scroll->GetRowView(1);
    ASSERT_NE(row, nullptr);
    auto* view = row->gameObject().GetComponent<Qor::ContentScroller::CellView>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->cellLeft->gameObject().activeSelf());
    // The second row holds 103 alone. Its right tile is switched off, not removed, so the row view
    // keeps both of its cells.
    EXPECT_FALSE(view->cellRight->gameObject().activeSelf());
    EXPECT_EQ(view->cellLeft->data->level, 103);
    // The tiles sit symmetrically: (1080 - 2 x 440 - 50) / 2 from each edge.
    EXPECT_FLOAT_EQ(eng::GetRect(view->cellLeft->gameObject())->anchoredPosition().x, 75);
    // The right tile is placed from the opposite edge, so the same 75 units appear with a minus
    // sign.
    EXPECT_FLOAT_EQ(eng::GetRect(view->cellRight->gameObject())->anchoredPosition().x, -75);
}

// Deviation: a record without `others` shows no like text rather than the words "Like null".
TEST_F(HomeTest, DisplayRecordFromALevelRecordShowsNoPlaceholderLikeText) {
    auto r = Record(7, "http://x/7.png");
    auto shown = Qor::ContentScroller::Level::From(*r);
    EXPECT_EQ(shown.categories, "animals,nature");
    EXPECT_EQ(shown.likeDescription, "7 likes");
    EXPECT_EQ(shown.url, "http://x/7.png");
    // Each source of text is taken away and the record converted again. A missing field must end
    // as an empty string in the display record, so the cards need no null checks for these texts.
    r->others.reset();
    r->category.clear();
    r->title.reset();
    shown = Qor::ContentScroller::Level::From(*r);
    EXPECT_EQ(shown.likeDescription, "");
    EXPECT_EQ(shown.categories, "");
    EXPECT_EQ(shown.levelText, "");
}

TEST_F(HomeTest, InitSelectsTheFirstCategoryAndTheHomeTab) {
    Catalogue(4);
    Categories({{"all", "All"}, {"animals", "Animals"}, {"nature", "Nature"}});
    OpenHome();
    ASSERT_EQ(home().m_ListCategoryUI.size(), 3u);
    EXPECT_TRUE(home().m_ListCategoryUI[0]->isChoose);
    EXPECT_FALSE(home().m_ListCategoryUI[1]->isChoose);
    EXPECT_EQ(home().tabTitle->text(), "Home");
    EXPECT_TRUE(home().btnHome->isChoose);
    EXPECT_TRUE(Shown(home().categoryGroup.Get()));
    // The bar's width, measured 0.1 s after the show: chips + spacing + both margins.
    float chips = 0;
    // The widths are summed from the chips themselves, because each follows its title and no fixed
    // number would hold for another font.
    for (auto& c : home().m_ListCategoryUI) chips += eng::GetRect(c->gameObject())->rect().width;
    EXPECT_GT(chips, 3 * 100.0f) << "each chip fits its title";
    // Three chips have two gaps of 20 between them, and the bar has a margin of 60 at each end:
    // the chips plus 160.
    EXPECT_NEAR(home().categoryContent->rect().width, chips + 2 * 20 + 60 + 60, 0.5f);
    EXPECT_FALSE(game().isPlayCustomLevel);
}

TEST_F(HomeTest, EveryTabHasItsTitleAndItsEmptyState) {
    // With no levels at all, each tab has to show its own empty state, and the one of the tab just
    // left has to go.
    Catalogue(0);
    OpenHome();
    EXPECT_TRUE(Shown(home().noHome.Get())) << "an empty catalogue page says so";
    // The list is hidden as a whole, so an empty state does not lie over an empty scroll area.
    EXPECT_FALSE(Shown(&home().scrollGroup->gameObject()));

    TapTab(home().btnRecent.Get());
    EXPECT_EQ(game().currentTab, HomeTab::Recent);
    EXPECT_EQ(home().tabTitle->text(), "Recent");
    EXPECT_TRUE(Shown(home().noRecent.Get()));
    EXPECT_FALSE(Shown(home().noSaved.Get()));
    EXPECT_FALSE(Shown(&home().scrollGroup->gameObject()));
    EXPECT_FALSE(Shown(home().categoryGroup.Get())) << "the category bar is the Home tab's";

    TapTab(home().btnSave.Get());
    EXPECT_EQ(home().tabTitle->text(), "Saved");
    EXPECT_TRUE(Shown(home().noSaved.Get()));
    EXPECT_FALSE(Shown(home().noRecent.Get()));
    EXPECT_TRUE(home().btnSave->isChoose);
    EXPECT_FALSE(home().btnRecent->isChoose);
}

TEST_F(HomeTest, SavingOnHomeShowsOnSavedAndUnsavingThereRemovesItAtOnce) {
    Catalogue(6);
    OpenHome();
    Tap(Card(0)->btnSave.Get());
    // The saved flag is kept with the player by level number, not on the card, which is how the
    // Saved tab can find it later.
    ASSERT_TRUE(player().GetLevelStatus(101).isSave);
    EXPECT_EQ(analytics.Last("save_level_interact")->params["new_state"], "save");
    EXPECT_EQ(Card(0)->imgSave->codepoint(), eng::IconCodepoint("bookmark"));
    EXPECT_FALSE(Shown(Card(0)->recentMark.Get()));

    // A second saved level further down the list.
    list().JumpToDataIndex(2);
    Frames(3);
    Tap(Card(2)->btnSave.Get());

    TapTab(home().btnSave.Get());
    // Of six levels only the two saved ones remain, so indexes now count saved levels: index 1 is
    // level 103, not 102.
    ASSERT_EQ(grid().data.size(), 2u);
    EXPECT_EQ(grid().data[0].left->level, 101);
    EXPECT_EQ(grid().data[1].left->level, 103);
    EXPECT_EQ(list().scrollPosition(), 0) << "a reload shows the list from its first entry";

    // Card(0) is looked up again for each tap. After the first tap the list has been rebuilt and
    // the card at index 0 shows 103, so the second tap empties the list.
    Tap(Card(0)->btnSave.Get());
    ASSERT_EQ(grid().data.size(), 1u) << "unsaved on Saved: gone at once";
    EXPECT_EQ(grid().data[0].left->level, 103);
    EXPECT_EQ(analytics.Last("save_level_interact")->params["new_state"], "unsave");
    EXPECT_EQ(analytics.Last("save_level_interact")->params["home_feature"], "saved");
    Tap(Card(0)->btnSave.Get());
    EXPECT_TRUE(grid().data.empty());
    EXPECT_TRUE(Shown(home().noSaved.Get())) << "the last one gone: the empty state";
}

TEST_F(HomeTest, TryOnTheSecondSavedCardStartsThatLevelWithItsRecord) {
    Catalogue(5);
    // The flags are set before the screen opens, as if the levels had been saved in an earlier
    // run.
    player().GetLevelStatus(102).isSave = true;
    player().GetLevelStatus(104).isSave = true;
    OpenHome();
    TapTab(home().btnSave.Get());
    // On the Saved tab index 1 is level 104, while in the full catalogue it would be 102. A mix-up
    // of the two lists would therefore start the wrong level.
    list().JumpToDataIndex(1);
    Frames(3);
    Tap(Card(1)->btnTry.Get());
    EXPECT_EQ(player().level, 104);
    ASSERT_NE(game().currentLevelRecent, nullptr);
    EXPECT_EQ(game().currentLevelRecent->title, "Title 104");
    // Index 3 of the catalogue is level 104, the source of the copy. The pointers must differ, so
    // that changes made to the record in play do not reach the catalogue.
    EXPECT_NE(game().currentLevelRecent, game().dictListLevelDataAll[1][3]) << "a copy";
    EXPECT_EQ(game().currentPrompt, "prompt 104");
    EXPECT_TRUE(scene.inGame->IsShow());
    ASSERT_NE(analytics.Last("select_level"), nullptr);
    EXPECT_EQ(analytics.Last("select_level")->params["level"], 104);
    EXPECT_EQ(analytics.Last("select_level")->params["home_feature"], "saved");
}

TEST_F(HomeTest, LikeButtonPopsAHeartAndASecondPressUnlikes) {
    Catalogue(2);
    OpenHome();
    Qor::Cell2* card = Card(0);
    Tap(card->btnLike.Get());
    EXPECT_TRUE(player().GetLevelStatus(101).isLike);
    EXPECT_EQ(card->RunningHearts(), 1);
    EXPECT_EQ(card->imgLike->codepoint(), eng::IconCodepoint("favorite"));
    EXPECT_EQ(analytics.Last("like_level_interact")->params["new_state"], "like");
    // Simulated time runs on for a second, long enough for the whole animation, without the test
    // waiting that long.
    app->RunFor(1.0);
    EXPECT_EQ(card->RunningHearts(), 0) << "the heart rises, fades and goes back to the pool";
    // The number of hearts created is still the pool's starting size: the one that popped was
    // borrowed from the pool, not made for this press.
    EXPECT_EQ(home().HeartPool()->createdCount(), Qor::ScreenHome::HEART_POOL_SIZE);

    Tap(card->btnLike.Get());
    EXPECT_FALSE(player().GetLevelStatus(101).isLike);
    EXPECT_EQ(card->RunningHearts(), 0) << "unliking has no animation";
    // Each press of the button is reported, the like and the unlike.
    EXPECT_EQ(analytics.Count("like_level_interact"), 2);
    EXPECT_EQ(analytics.Last("like_level_interact")->params["new_state"], "unlike");
}

TEST_F(HomeTest, TwoTapsWithinHalfASecondLikeTheLevel) {
    Catalogue(2);
    OpenHome();
    Qor::Cell2* card = Card(0);
    // The taps fall at 0, 0.6 and 0.9 s. The late second tap is no double tap, but it becomes the
    // first half of the next pair, so the third tap, 0.3 s later, completes it.
    card->OnImageTap();
    app->RunFor(0.6);
    card->OnImageTap();
    EXPECT_FALSE(player().GetLevelStatus(101).isLike) << "0.6 s apart: no like";
    app->RunFor(0.3);
    card->OnImageTap();
    EXPECT_TRUE(player().GetLevelStatus(101).isLike) << "the third tap is 0.3 s after the second";
    EXPECT_EQ(card->RunningHearts(), 1);
    EXPECT_EQ(analytics.Count("like_level_interact"), 0) << "a double tap pushes nothing";
    // Double tapping again never unlikes.
    card->OnImageTap();
    // More taps with no time between them. A double tap sets the flag instead of flipping it; only
    // the button takes a like back.
    card->OnImageTap();
    EXPECT_TRUE(player().GetLevelStatus(101).isLike);
}

TEST_F(HomeTest, RecentListsFinishedDrawingsNewestFirstAndViewOpensTheReDraw) {
    // Two finished drawings with their picture files, the newest first as the result screen
    // stores them.
    for (int level : {102, 101}) {
        auto entry = Record(level);
        entry->id = 900 + level;
        const auto path = dataDir / ("recent-" + std::to_string(level) + ".png");
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before a card reads it.
        std::ofstream(path, std::ios::binary) << LevelPng(level);
        entry->imageUrl = path.string();
        // The loop takes 102 first, so it is at the front. The tab shows the stored order, and the
        // test does not rely on any sorting by level.
        player().listLevelRecent.push_back(entry);
    }
    Catalogue(3);
    OpenHome();
    TapTab(home().btnRecent.Get());
    ASSERT_EQ(grid().data.size(), 2u);
    EXPECT_EQ(grid().data[0].left->level, 102);
    Qor::Cell2* card = Card(0);
    ASSERT_TRUE(card->HasPicture());
    EXPECT_EQ(LevelOf(*card->image->texture()), 102) << "the local picture of that drawing";
    // A finished drawing is shown for viewing: Try, the button group and the like text are hidden,
    // and View takes their place.
    EXPECT_FALSE(Shown(&card->btnTry->gameObject()));
    EXPECT_FALSE(Shown(card->btnGroup.Get()));
    EXPECT_FALSE(Shown(&card->txtLike->gameObject()));
    EXPECT_TRUE(Shown(&card->btnView->gameObject()));
    EXPECT_TRUE(Shown(card->recentMark.Get()));

    Tap(card->btnView.Get());
    EXPECT_TRUE(scene.reDraw->IsShow());
    // The pointers are equal here, unlike after Try on a catalogue card, which starts from a copy.
    // A change to the current record is thus a change to the stored drawing.
    EXPECT_EQ(game().currentLevelRecent, player().listLevelRecent[0]) << "the record itself";
    ASSERT_NE(game().aiTexture, nullptr);
    EXPECT_EQ(LevelOf(*game().aiTexture), 102) << "the re-draw screen shows that picture";
    // The image id comes from the record, 900 + 102, and not from the level number.
    EXPECT_EQ(analytics.Last("click_btn_view_level")->params["img_id"], 1002);

    // Re-drawing it starts that entry's level, though another one was played last.
    player().level = 101;
    Tap(scene.reDraw->btnReDraw);
    EXPECT_TRUE(scene.inGame->IsShow());
    EXPECT_EQ(player().level, 102);
    EXPECT_EQ(game().currentPrompt, "prompt 102");
}

TEST_F(HomeTest, BadCatalogueInputGivesCardsWithoutPicturesAndNoCrash) {
    auto& page = game().dictListLevelDataAll[1];
    // Two null entries among two real records: the null ones are skipped, so the cards are 101 at
    // index 0 and 102 at index 1. The second address cannot be parsed as one.
    page = {nullptr, Record(101), nullptr, Record(102, "not a url")};
    // The `others` object is present but its content is not, a different case from a record
    // without `others`; both must end in an empty like text.
    page[1]->others = Qor::LevelOtherData{std::nullopt};
    page[1]->prompt.reset();
    OpenHome();
    ASSERT_EQ(grid().data.size(), 2u) << "empty entries get no card";
    Qor::Cell2* card = Card(0);
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->HasPicture());
    EXPECT_TRUE(Shown(card->noPicture.Get()));
    EXPECT_FALSE(Shown(card->loading.Get()));
    EXPECT_FALSE(Shown(card->promptBox.Get())) << "no prompt, no prompt box";
    EXPECT_EQ(card->txtLike->text(), "");
    // Looking with count() first matters, since operator[] on the next line would itself create
    // the null entry it checks for.
    ASSERT_TRUE(game().dictCacheThumb.count(101));
    EXPECT_EQ(game().dictCacheThumb[101], nullptr) << "kept empty so the next display tries again";
    // Missing picture and prompt do not block the card: Try must still start its level.
    Tap(card->btnTry.Get());
    EXPECT_EQ(player().level, 101);

    // No categories at all: no bar, the list moves up under the title.
    EXPECT_FALSE(Shown(home().categoryGroup.Get()));
}

TEST_F(HomeTest, LongTextsFitTheirBoxes) {
    Catalogue(1);
    // A reference to the stored record, changed before OpenHome() so that the cards are built from
    // the long texts at once.
    auto& r = *game().dictListLevelDataAll[1][0];
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += "a very long description \u05e9\u05dc\u05d5\u05dd ";
    r.description = longText;
    r.prompt = longText;
    OpenHome();
    for (eng::Text* t : {Card(0)->txtDes.Get(), Card(0)->txtPrompt.Get()}) {
        auto* rt = eng::GetRect(t->gameObject());
        // Asks how high the text would be at the width of its box and compares that with the box.
        // Half a unit is allowed for rounding.
        EXPECT_LE(t->PreferredSize(rt->rect().width).y, rt->rect().height + 0.5f);
        EXPECT_NE(t->text().find("\u2026"), std::string::npos) << "cut with an ellipsis";
    }
}

TEST_F(HomeTest, ThePromptBoxLeadsTheHomeFeedAndScrollsAwayWithIt) {
    Catalogue(4);
    Categories({{"all", "All"}});
    // The height is given before the screen opens, so the first layout already leaves room for the
    // slot above the first card.
    home().SetPromptSlotHeight(300);
    OpenHome();
    auto* slot = home().promptSlot.Get();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->gameObject().name(), Qor::ScreenHome::PROMPT_SLOT);
    // Screen rectangles are up to date only after a layout pass, so one is forced before the
    // positions are read, here and after the scroll below.
    scene.ui->canvas->RebuildLayout();
    const float listTop = home().scrollGroup->ScreenRect().y;
    EXPECT_NEAR(slot->ScreenRect().y, listTop, 0.5f) << "first in the feed";
    EXPECT_NEAR(slot->ScreenRect().height, 300, 0.5f);
    ASSERT_NE(list().GetRowView(0), nullptr);
    // The slot takes up the first 300 units of the feed, so row 0 starts 300 below the top of the
    // list.
    EXPECT_NEAR(list().GetRowView(0)->ScreenRect().y, listTop + 300, 0.5f) << "the cards follow";

    // Scrolling by 120 moves the slot up by 120, partly out of view; a box fixed above the list
    // would stay where it was.
    list().SetScrollPosition(120);
    Frames(2);
    scene.ui->canvas->RebuildLayout();
    EXPECT_NEAR(slot->ScreenRect().y, listTop - 120, 0.5f) << "it scrolls with the cards";

    TapTab(home().btnRecent.Get());
    EXPECT_FALSE(Shown(&slot->gameObject())) << "the box is the Home tab's";
    // The room for the slot is given back along with the slot itself; otherwise the Recent list
    // would start with a gap.
    EXPECT_EQ(list().paddingTop(), 0);
}

}  // namespace

namespace {

// Positions and level numbers differ once a list is filtered: the tile copies the entry of the
// current category list with the tapped level number, not the one at that position.
TEST_F(HomeTest, AUxOneTileStartsTheEntryWithItsLevelNumberWhenTheRecentTabIsOn) {
    game().uxVersion = 1;
    Qor::CustomPromptConfig custom;
    custom.home_tab = 1;
    custom.custom_prompt_logic = 1;
    // The configuration is stored before Init(), since the tab bar checked below depends on
    // home_tab.
    game().customPromptConfig = custom;
    auto& page = game().dictListLevelDataAll[1];
    // The list is deliberately out of order: index 0 is level 3 and index 1 is level 1. Using the
    // level number minus one as an index would pick level 3 for the tapped tile.
    page = {Record(3), Record(1), Record(2)};
    scene.home1->Init();
    scene.ui->ShowScreen(scene.home1);
    Frames(8);
    EXPECT_TRUE(Shown(scene.home1->m_Tab.Get())) << "the tab bar comes with home_tab = 1";
    EXPECT_EQ(scene.home1->tabTitle->text(), "Free <b>Draw</b>");
    auto* row = scene.home1->scroll->GetRowView(0);
    ASSERT_NE(row, nullptr);
    auto* view = row->gameObject().GetComponent<Qor::ContentScroller::CellView>();
    Qor::Cell* tile = view->cellRight.Get();  // level 1, at position 1
    ASSERT_EQ(tile->data->level, 1);
    Tap(tile->btn.Get());
    ASSERT_NE(game().currentLevelRecent, nullptr);
    // The number and the title are both checked, so the whole entry has to belong to level 1 and
    // not just its number.
    EXPECT_EQ(game().currentLevelRecent->level, 1);
    EXPECT_EQ(game().currentLevelRecent->title, "Title 1");
    EXPECT_EQ(player().level, 1);
    EXPECT_EQ(analytics.Count("select_level"), 1);
}

}  // namespace

namespace {

TEST_F(HomeTest, TheCategoryChipsScrollSideways) {
    Catalogue(2);
    Categories({{"all", "All"},
                {"animals", "Animals"},
                {"nature", "Nature"},
                {"food", "Food and drinks"},
                {"space", "Outer space"},
                {"fantasy", "Fantasy"},
                {"vehicles", "Vehicles"}});
    OpenHome();
    auto* bar = home().categoryScroll.Get();
    // Stops here if the chips fit on the screen, because the drag could then move nothing and the
    // checks after it would say little.
    ASSERT_GT(bar->MaxScroll(), 0) << "seven chips are wider than the screen";
    const eng::Vector2 from = eng::GetRect(*home().categoryGroup.Get())->ScreenRect().center();
    // A purely sideways drag of 500 units that starts in the middle of the bar. The check below
    // asks for just over 200, leaving room for the distance spent before a drag is recognised.
    input.Drag(from, {from.x - 500, from.y}, 8);
    Frames(12);
    EXPECT_GT(bar->scrollPosition(), 200);
    // The bar has to keep the gesture to itself, so the list below must not have moved at all.
    EXPECT_EQ(list().scrollPosition(), 0) << "the grid stays where it is";
}

TEST_F(HomeTest, WithTheRecentTabSettingCardsShowOnlyThePicture) {
    Qor::CustomPromptConfig custom;
    // Only home_tab is set; it is enough by itself to change the cards, and it is stored before
    // the screen opens.
    custom.home_tab = 1;
    game().customPromptConfig = custom;
    Catalogue(2);
    OpenHome();
    Qor::Cell2* card = Card(0);
    EXPECT_FALSE(Shown(&card->txtLike->gameObject()));
    EXPECT_FALSE(Shown(&card->txtDes->gameObject()));
    EXPECT_FALSE(Shown(card->btnGroup.Get()));
    // The picture takes no taps in this mode, so with the button group hidden as well the card
    // offers Try and nothing to like with.
    EXPECT_FALSE(card->btnImage->interactable());
    EXPECT_TRUE(Shown(&card->btnTry->gameObject()));
}

}  // namespace
