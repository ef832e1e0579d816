// The home screen against a scripted backend: category taps that load or fail, and pictures
// that arrive late and out of order while the list is flung.
#include <random>

#include "app/core/settings/DeploymentSettings.h"
#include "app/home/HomePictures.h"
#include "app/ui/PopupLoading.h"
#include "app/ui/ToastGroup.h"
#include "app/ui/ToastNotify.h"
#include "engine/net/HttpClient.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "tests/app/AppBackendSupport.h"
#include "tests/app/home/HomeTestSupport.h"
#include "tests/support/FaultServer.h"

namespace {

// Plays the home screen against a local scripted server whose answers can be held back, released
// in a chosen order, made to fail or left hanging. PageJson builds a catalogue page in the
// backend's shape, and the fixture points the app at the server before it launches. The tests then
// tap or fling, step frames until a condition is met, and compare the cards, the thumbnail cache,
// the popup and the toast with what the server has answered so far.
std::string PageJson(const std::vector<int>& levels) {
    nlohmann::json rows = nlohmann::json::array();
    for (int l : levels)
        rows.push_back({{"id", l},
                        {"level", l},
                        {"title", "Level " + std::to_string(l)},
                        {"prompt", "p"},
                        {"description", "d"},
                        {"category", {"x"}}});
    return nlohmann::json{{"statusCode", "200"},
                          {"messenger", "ok"},
                          {"data", {{"count", levels.size()}, {"rows", rows}}}}
        .dump();
}

class HomeNetworkTest : public hometest::HomeTest {
protected:
    void SetUp() override {
        // The order matters: the health answer must be scripted and the addresses redirected
        // before Launch(), or the app could make its first requests without finding them there.
        Prepare();
        ASSERT_TRUE(fault.ok());
        fault.Reply("GET", "/api/health", 200, "{}");
        sbtest::PointAppAt(fault.baseUrl(), fault.Url("/api/health"));
        withNetwork = true;  // the network group, but no login (no app-analytics start)
        Launch();
    }
    void TearDown() override {
        // The app is taken down while its addresses still point at the scripted server; the
        // override is lifted only afterwards, so that it does not reach the next test.
        FlowTest::TearDown();
        sbtest::PointAppAt(std::nullopt);
    }
    // Gives back whether the condition came true within the given number of frames, so a wait that
    // must succeed is wrapped in ASSERT_TRUE.
    template <class F>
    bool RunUntil(F&& done, int frames = 600) {
        return sbtest::StepUntil(*app, done, frames);
    }
    void Step() { sbtest::StepAndWaitForSockets(*app); }
    Qor::CategoryUI* Chip(size_t i) { return home().m_ListCategoryUI[i].Get(); }
    // The popup may not exist yet, which counts as not shown. Otherwise both its object must be
    // active and its own state must say it is showing.
    bool PopupShown() {
        auto* popup = scene.ui->PopupLoading();
        return popup && popup->gameObject().activeSelf() && popup->IsShow();
    }
    // Compares the whole text, and only while the toast is active in the hierarchy, so a message
    // left in a hidden toast does not count.
    bool ToastSays(const std::string& text) {
        auto* notify = scene.toasts->Notify();
        auto* t = notify ? notify->gameObject().GetComponentInChildren<eng::Text>() : nullptr;
        return t && notify->gameObject().activeInHierarchy() && t->text() == text;
    }

    sbtest::FaultServer fault;
};

TEST_F(HomeNetworkTest, ATappedCategoryShowsItsListAndAFailedOneKeepsTheLastList) {
    Catalogue(3);
    Categories({{"all", "All"}, {"animals", "Animals"}, {"food", "Food"}});
    OpenHome();

    // Held: a local answer can otherwise arrive, and be shown, in the frame after the tap.
    fault.Hold("GET", "/api/level", 200, PageJson({7, 8}));
    Tap(Chip(1)->btn());
    Frames(3);
    EXPECT_TRUE(PopupShown()) << "the loading popup shows while the page loads";
    fault.Release("GET", "/api/level");
    // The end of loading is awaited first; the thirty frames after it give the list and the popup
    // time to settle before they are read.
    ASSERT_TRUE(RunUntil([&] { return !home().IsLoadingCategory(); }));
    Frames(30);
    ASSERT_EQ(grid().data.size(), 2u);
    EXPECT_EQ(grid().data[0].left->level, 7);
    EXPECT_TRUE(Chip(1)->isChoose);
    EXPECT_FALSE(Chip(0)->isChoose);
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(analytics.Count("select_category"), 1);
    // The parameter is the position in the category list, so "animals" is 1.
    EXPECT_EQ(analytics.Last("select_category")->params["category"], 1);

    // From here the same path answers with an error. The tap on the third chip has to be undone:
    // chip, current category and list all go back to "animals".
    fault.Reply("GET", "/api/level", 500, R"({"statusCode":"500"})");
    Tap(Chip(2)->btn());
    ASSERT_TRUE(RunUntil([&] { return !home().IsLoadingCategory(); }));
    Frames(30);
    EXPECT_FALSE(PopupShown()) << "the loading popup goes away";
    ASSERT_EQ(grid().data.size(), 2u) << "the last list stays on screen";
    EXPECT_EQ(grid().data[0].left->level, 7);
    EXPECT_TRUE(Chip(1)->isChoose) << "and its category stays selected";
    EXPECT_FALSE(Chip(2)->isChoose);
    EXPECT_EQ(game().currentCategory, "animals");
    EXPECT_EQ(home().HomeList().size(), 2u);
    EXPECT_TRUE(ToastSays(Qor::ScreenHome::CATEGORY_FAILED));
    // Still the one event from the first tap: a category that failed to load is not reported as
    // selected.
    EXPECT_EQ(analytics.Count("select_category"), 1);

    // The same list again after a tab round trip: the session was put back too.
    TapTab(home().btnRecent.Get());
    TapTab(home().btnHome.Get());
    ASSERT_EQ(grid().data.size(), 2u);
    EXPECT_EQ(grid().data[1].left->level, 8);
}

TEST_F(HomeNetworkTest, FlingingWithLateOutOfOrderPicturesNeverShowsOrCachesAWrongOne) {
    constexpr int kLevels = 200;
    Catalogue(kLevels, [&](int level) { return fault.Url("/pic/" + std::to_string(level)); });
    for (int l = 101; l < 101 + kLevels; ++l)
        fault.Hold("GET", "/pic/" + std::to_string(l), 200, LevelPng(l), "image/png");
    // Level 150's picture is not a picture.
    fault.Hold("GET", "/pic/150", 200, "<html>oops</html>", "text/html");
    OpenHome();

    int maxViews = 0;
    // An ASSERT inside a lambda leaves only the lambda. That is why the loop below looks at
    // HasFatalFailure() and returns by itself.
    auto check = [&] {
        // Pooled views are counted with the active ones, so a list that kept creating row views
        // instead of reusing them would be caught.
        maxViews = std::max(maxViews, list().activeViewCount() + list().pooledViewCount());
        for (auto* card : Cards()) {
            ASSERT_TRUE(card->data.has_value());
            if (card->HasPicture()) {
                // The test picture carries its level modulo 256. Levels 101 to 300 are 200 numbers
                // in a row, fewer than 256, so no two share a value: 255 gives 255, 256 gives 0
                // and 300 gives 44.
                ASSERT_EQ(LevelOf(*card->image->texture()), card->data->level % 256)
                    << "card " << card->dataIndex << " shows another level's picture";
            }
        }
        for (auto& [level, texture] : game().dictCacheThumb)
            if (texture) {
                ASSERT_EQ(LevelOf(*texture), level % 256) << "cached under " << level;
            }
    };

    // A fixed seed repeats the same jumps and the same order of answers, so a failure can be run
    // again.
    std::mt19937 rng(13);
    std::vector<int> order;
    for (int l = 101; l < 101 + kLevels; ++l) order.push_back(l);
    std::shuffle(order.begin(), order.end(), rng);
    size_t released = 0;
    // Five answers a round use up the 200 pictures in the first 40 rounds. The other 20 keep
    // moving the list when no answer is held any more.
    for (int round = 0; round < 60; ++round) {
        // A quick fling, then a jump somewhere else, as a thumb does on a long list.
        if (round % 3 == 0) {
            input.Drag({540, 1600}, {540, 500}, 3);
            Frames(3);
        } else {
            list().JumpToDataIndex(static_cast<int>(rng() % kLevels));
            Step();
        }
        check();
        // A few answers come back, in their own order, late.
        for (int k = 0; k < 5 && released < order.size(); ++k)
            fault.Release("GET", "/pic/" + std::to_string(order[released++]));
        Step();
        Step();
        check();
        // Stops at the first wrong picture instead of repeating the failure through the remaining
        // rounds.
        if (HasFatalFailure()) return;
    }
    while (released < order.size())
        fault.Release("GET", "/pic/" + std::to_string(order[released++]));
    ASSERT_TRUE(
        RunUntil([&] { return Qor::Pool::Get<Qor::ThumbnailRequests>()->InFlight() == 0; }, 2000));
    check();
    EXPECT_LE(maxViews, 8) << "a handful of row views for 200 levels";
    // The count is checked first because operator[] would add a null entry for a missing level,
    // and the next line would then pass without proving anything.
    ASSERT_TRUE(game().dictCacheThumb.count(150));
    EXPECT_EQ(game().dictCacheThumb[150], nullptr) << "a body that does not decode is no picture";

    // Every card now shows its own picture, each downloaded once.
    for (int i = 0; i < kLevels; i += 7) {
        list().JumpToDataIndex(i);
        RunUntil([&] { return Card(i) && !Shown(Card(i)->loading.Get()); }, 200);
        ASSERT_NE(Card(i), nullptr);
        if (i == 150 - 101) {
            EXPECT_TRUE(Shown(Card(i)->noPicture.Get()));
            continue;
        }
        ASSERT_TRUE(Card(i)->HasPicture()) << i;
        EXPECT_EQ(LevelOf(*Card(i)->image->texture()), (101 + i) % 256);
        check();
    }
    for (int l = 101; l < 101 + kLevels; ++l)
        if (l != 150) {
            // At most one request, even though the cards were reused many times. Level 150 is left
            // out because an empty cache entry may be asked for again.
            EXPECT_LE(fault.Count("GET", "/pic/" + std::to_string(l)), 1) << l;
        }
}

}  // namespace

namespace {

// The program quits (or a test ends) while cards still wait for their pictures.
TEST_F(HomeNetworkTest, LeavingWithPicturesOnTheirWayEndsQuietly) {
    Catalogue(3, [&](int level) { return fault.Url("/slow/" + std::to_string(level)); });
    for (int l = 101; l < 104; ++l) fault.Hang("GET", "/slow/" + std::to_string(l));
    OpenHome();
    // Waits until at least two of the three requests have really reached the server, so the app is
    // ended in the middle of downloads and not before them.
    ASSERT_TRUE(RunUntil([&] { return fault.Hanging() >= 2; }, 300));
    EXPECT_GT(Qor::Pool::Get<Qor::ThumbnailRequests>()->InFlight(), 0);
    EXPECT_TRUE(Shown(Card(0)->loading.Get())) << "the card turns its spinner meanwhile";
    app.reset();  // the scene goes first, as when the program ends; nothing may call into it
    // The session lives in the pool and not in the app, so it can still be read here. count() is
    // used because it adds no entry.
    EXPECT_EQ(game().dictCacheThumb.count(101), 0u) << "nothing arrived, nothing is cached";
}

}  // namespace
