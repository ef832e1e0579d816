// The analytics event classes: each one's name and parameters in order, and where the values
// come from at the moment the parameters are read.
#include <functional>
#include <memory>

#include "app/play/LiveRecapController.h"
#include "app/services/TrackingEvent/TrackingEvents.h"
#include "app/state/Game.h"
#include "app/state/LocalTicks.h"
#include "app/state/data/PlayerSecret.h"
#include "tests/app/flow/FlowTestSupport.h"

namespace {

namespace te = Qor::TrackingEvent;

// Checks the analytics event classes against session objects filled by hand, without launching the
// program. SetUp puts a Game and a PlayerSecret with known values in the pool and replaces the
// clock with the `ticks` field; an event looks these up when GetParams() is called. A table-driven
// test covers the name, value and key order of the listed classes. The tests after it change the
// session and check the values that come out, and the last one checks the ordered parameter map by
// itself.
std::vector<std::string> KeysOf(const Qor::AnalyticParams& params) {
    return params.Keys();
}

// The session objects the events read, in the pool, with a controllable clock.
class TrackingEventTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Objects left in the pool by an earlier test would otherwise supply their values here, so
        // the registries are emptied both before and after each test.
        flowtest::ClearRegistries();
        // The source captures the fixture, so a test moves time by adding to `ticks`. TearDown
        // must take the source out again, because the lambda must not be called once the fixture
        // is gone.
        Qor::LocalTicks::SetSource([this] { return ticks; });
        auto& g = game();
        // The category parameter is a position in this list, not the code: "nature" is third and
        // is reported as 2. Reordering the list changes the expected numbers below.
        g.ListCategoriesData = {Category("all"), Category("animals"), Category("nature")};
        g.currentCategory = "nature";
        g.imgId = 77;
        g.previewCount = 4;
        // Version 2 makes SelectLevel report home_feature. The key list in the catalogue below
        // depends on it, since version 1 leaves that key out.
        g.uxVersion = 2;
        player().level = 12;
    }
    void TearDown() override {
        Qor::LocalTicks::SetSource(nullptr);
        flowtest::ClearRegistries();
    }
    static Qor::CategoriesResponseData Category(const char* code) {
        Qor::CategoriesResponseData c;
        c.code = code;
        return c;
    }
    Qor::Game& game() { return *Qor::Pool::Get<Qor::Game>(); }
    Qor::PlayerSecret& player() { return *Qor::Pool::Get<Qor::PlayerSecret>(); }

    // Ten million ticks make one second, as the sums in the timer tests show. The start value
    // itself does not matter there, since those tests compare differences.
    int64_t ticks = 638'000'000'000'000'000;
};

// One row of the catalogue: the class name used in test output, a way to create the event, and the
// event name and keys it must give. The keys are compared as a list, so their order counts as
// well.
struct ClassCase {
    const char* cls;
    // A factory rather than a finished event, so that the object is created inside the test body,
    // after SetUp has filled the pool.
    std::function<std::unique_ptr<te::AnalyticEvent>()> make;
    const char* name;
    std::vector<std::string> keys;
};

// GoogleTest finds this by argument lookup and prints the class name for a failing case instead of
// the raw bytes of the struct.
void PrintTo(const ClassCase& c, std::ostream* os) {
    *os << c.cls;
}

// T needs a default constructor and must derive from AnalyticEvent, as the unique_ptr is converted
// to the base type. The event keeps its default field values, which is enough for checking keys.
template <class T>
std::function<std::unique_ptr<te::AnalyticEvent>()> Make() {
    return [] { return std::make_unique<T>(); };
}

// Joins the prepared session with GoogleTest's parameter interface, so SetUp and TearDown also run
// around each row of the catalogue.
class EventClass : public TrackingEventTest, public ::testing::WithParamInterface<ClassCase> {};

// The calls go through the base pointer, so this also proves that each listed class overrides what
// it should. The value must be 1 for each row.
TEST_P(EventClass, HasItsNameValueAndParametersInOrder) {
    const ClassCase& c = GetParam();
    auto evt = c.make();
    EXPECT_EQ(evt->Name(), c.name);
    EXPECT_EQ(evt->GetValue(), 1.0f);
    EXPECT_EQ(KeysOf(*evt->GetParams()), c.keys);
}

using K = std::vector<std::string>;
const K kLevelInfo{"level", "category"};
const K kImg{"level", "category", "img_id"};

// The lambda at the end turns the class name into the test's suffix. GoogleTest wants these
// suffixes to be unique and made of letters, digits or underscores, so a new row needs a `cls` of
// its own.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, EventClass,
    ::testing::Values(
        ClassCase{"AnalyticEvent", Make<te::AnalyticEvent>(), "EVENT", {}},
        ClassCase{"Game", Make<te::Game>(), "GAME", {}},
        ClassCase{"Level", Make<te::Level>(), "LEVEL", {"level"}},
        ClassCase{"PlayLevel", Make<te::PlayLevel>(), "play_level", {"level"}},
        ClassCase{"PlayLevelFirstTime",
                  Make<te::PlayLevelFirstTime>(),
                  "play_level_first_time",
                  {"level"}},
        ClassCase{"ResultLevel",
                  Make<te::ResultLevel>(),
                  "RESULT_LEVEL",
                  {"level", "time", "session_count"}},
        ClassCase{"GameOver",
                  Make<te::GameOver>(),
                  "game_over",
                  {"level", "time", "session_count", "result"}},
        ClassCase{"LevelInfo", Make<te::LevelInfo>(), "LEVEL_INFOR", kLevelInfo},
        ClassCase{"SelectLevel",
                  Make<te::SelectLevel>(),
                  "select_level",
                  {"level", "category", "is_completed", "home_feature"}},
        ClassCase{"ClickBtnReplay",
                  Make<te::ClickBtnReplay>(),
                  "click_btn_replay",
                  {"level", "category", "times"}},
        ClassCase{"ClickBtnPreview",
                  Make<te::ClickBtnPreview>(),
                  "click_btn_preview",
                  {"level", "category", "times"}},
        ClassCase{"ClickBtnDrawPreview",
                  Make<te::ClickBtnDrawPreview>(),
                  "click_btn_draw_preview",
                  {"level", "category", "times"}},
        ClassCase{"SaveLevelInteract",
                  Make<te::SaveLevelInteract>(),
                  "save_level_interact",
                  {"level", "category", "home_feature", "new_state"}},
        ClassCase{"LikeInteractLevel",
                  Make<te::LikeInteractLevel>(),
                  "like_level_interact",
                  {"level", "category", "home_feature", "new_state"}},
        ClassCase{"ClickStartDrawing", Make<te::ClickStartDrawing>(), "click_start_drawing",
                  kLevelInfo},
        ClassCase{"ClickEditCustomPrompt", Make<te::ClickEditCustomPrompt>(),
                  "click_edit_custom_prompt", kLevelInfo},
        ClassCase{"ClickUpdateCustomPrompt", Make<te::ClickUpdateCustomPrompt>(),
                  "click_update_custom_prompt", kLevelInfo},
        ClassCase{"IMG", Make<te::IMG>(), "IMG", kImg},
        ClassCase{"LevelCompleted",
                  Make<te::LevelCompleted>(),
                  "level_completed",
                  {"level", "category", "img_id", "preview_count", "level_count", "times",
                   "render_count"}},
        ClassCase{"ClickSaveToDevice", Make<te::ClickSaveToDevice>(), "click_save_to_device", kImg},
        ClassCase{"ClickBtnShare", Make<te::ClickBtnShare>(), "click_btn_share", kImg},
        ClassCase{"ClickBtnReDraw", Make<te::ClickBtnReDraw>(), "click_btn_re_draw", kImg},
        ClassCase{"ClickBtnEdit", Make<te::ClickBtnEdit>(), "click_btn_edit", kImg},
        ClassCase{"ClickBtnViewLevel",
                  Make<te::ClickBtnViewLevel>(),
                  "click_btn_view_level",
                  {"level", "category", "img_id", "home_feature"}},
        ClassCase{"ClickBtnVideoRecapReplay",
                  Make<te::ClickBtnVideoRecapReplay>(),
                  "click_btn_video_recap_replay",
                  {"level", "category", "img_id", "frames"}},
        ClassCase{"SelectCategory", Make<te::SelectCategory>(), "select_category", {"category"}},
        ClassCase{"CompleteTutorial", Make<te::CompleteTutorial>(), "complete_tutorial", {"step"}}),
    [](const auto& info) { return std::string(info.param.cls); });

TEST_F(TrackingEventTest, ParametersAreReadFromTheSessionAtTheMoment) {
    // One event object serves both reads. Since the second map shows the changed session, the
    // object cannot have stored the values when it was created.
    te::LevelCompleted evt;
    auto first = evt.GetParams();
    EXPECT_EQ(std::get<int32_t>(*first->Find("level")), 12);
    EXPECT_EQ(std::get<int32_t>(*first->Find("category")), 2);
    EXPECT_EQ(std::get<int32_t>(*first->Find("img_id")), 77);
    EXPECT_EQ(std::get<int32_t>(*first->Find("preview_count")), 4);
    EXPECT_EQ(std::get<int32_t>(*first->Find("render_count")), 0)
        << "no recap timeline in the scene";

    // A level of -1 is passed on as it is, while the -1 for the category has another cause:
    // "space" is not in the list, so there is no position to report.
    player().level = -1;
    game().currentCategory = "space";
    auto second = evt.GetParams();
    // This compares the two shared pointers, not their contents.
    EXPECT_NE(first, second) << "a new map at every call";
    EXPECT_EQ(std::get<int32_t>(*second->Find("level")), -1);
    EXPECT_EQ(std::get<int32_t>(*second->Find("category")), -1)
        << "not among the loaded categories";
    EXPECT_EQ(std::get<int32_t>(*first->Find("level")), 12) << "the earlier map is left alone";
}

TEST_F(TrackingEventTest, SelectLevelReportsCompletionOnUx1AndTheTabOnUx2) {
    // The key is the player's current level, 12 from SetUp, so this marks as finished the very
    // level the event reports.
    player().dictLevel[12] = true;
    game().currentTab = Qor::HomeTab::Recent;

    game().uxVersion = 2;
    auto ux2 = te::SelectLevel().GetParams();
    EXPECT_FALSE(std::get<bool>(*ux2->Find("is_completed")))
        << "UX version 2 says false even for a finished level";
    EXPECT_EQ(std::get<std::string>(*ux2->Find("home_feature")), "recent");

    game().uxVersion = 1;
    auto ux1 = te::SelectLevel().GetParams();
    EXPECT_TRUE(std::get<bool>(*ux1->Find("is_completed")));
    EXPECT_FALSE(ux1->Has("home_feature"));
    // With the entry gone the lookup counts as not finished; a level without an entry needs no
    // special care from the caller.
    player().dictLevel.clear();
    EXPECT_FALSE(std::get<bool>(*te::SelectLevel().GetParams()->Find("is_completed")));
}

TEST_F(TrackingEventTest, InteractionStatesAndTheViewedId) {
    game().currentTab = Qor::HomeTab::Saved;
    // The four maps are built while the list is built, before the loop starts. The tab and both
    // state flags therefore have to be set before that point.
    struct StateCase {
        std::shared_ptr<Qor::AnalyticParams> params;
        const char* expected;
    };
    te::SaveLevelInteract save;
    save.saveState = true;
    // The flag is left at its default, which must read as "unsave"; the same goes for the `unlike`
    // event below.
    te::SaveLevelInteract unsave;
    te::LikeInteractLevel like;
    like.likeState = true;
    te::LikeInteractLevel unlike;
    for (const auto& c :
         {StateCase{save.GetParams(), "save"}, StateCase{unsave.GetParams(), "unsave"},
          StateCase{like.GetParams(), "like"}, StateCase{unlike.GetParams(), "unlike"}}) {
        EXPECT_EQ(std::get<std::string>(*c.params->Find("new_state")), c.expected);
        EXPECT_EQ(std::get<std::string>(*c.params->Find("home_feature")), "saved");
    }

    // The session's img_id is 77 from SetUp, so 5150 can only come from the event's own field.
    // Overwriting the key leaves it third, after level and category.
    te::ClickBtnViewLevel view;
    view.id = 5150;
    auto params = view.GetParams();
    EXPECT_EQ(std::get<int32_t>(*params->Find("img_id")), 5150) << "the viewed entry's id wins";
    EXPECT_EQ(params->Keys()[2], "img_id") << "in the place the base gave it";

    te::CompleteTutorial tut;
    tut.tutStep = 1;
    EXPECT_EQ(std::get<int32_t>(*tut.GetParams()->Find("step")), 1);
}

TEST_F(TrackingEventTest, TimesComeFromTheirOwnTimers) {
    // The play timer starts at 0 s and the preview timer at 30 s. The last reading is at
    // 42.9999999 s, so the play timer gives 42 and the preview timer 12.
    game().StartCountTimePlay();
    ticks += 30 * 10'000'000LL;
    game().StartCountTimePreview();
    ticks += 12 * 10'000'000LL + 9'999'999;  // 12.999 s more: the fraction is dropped
    // The pointer from Find() leads into a map that the temporary shared pointer keeps alive until
    // the end of the statement, so the value is taken out in the same expression.
    EXPECT_EQ(std::get<int32_t>(*te::ClickBtnReplay().GetParams()->Find("times")), 42);
    // ClickBtnPreview reports the time since play began, not since the preview began; of the
    // events here only ClickBtnDrawPreview reads the preview timer.
    EXPECT_EQ(std::get<int32_t>(*te::ClickBtnPreview().GetParams()->Find("times")), 42);
    EXPECT_EQ(std::get<int32_t>(*te::LevelCompleted().GetParams()->Find("times")), 42);
    EXPECT_EQ(std::get<int32_t>(*te::ClickBtnDrawPreview().GetParams()->Find("times")), 12);
}

TEST_F(TrackingEventTest, ResultParameters) {
    // The session in which the level was started counts too: sessions 7, 8 and 9 make 3, not 2.
    player().session = 9;
    player().sessionStartLevel = 7;
    game().SetTimeStartLevel();
    // The start and end marks are 9,000,000 ticks apart, less than the ten million of a whole
    // second, so the time comes out as 0 instead of being rounded up to 1.
    ticks += 9'000'000;  // 0.9 s
    game().SetTimeEndLevel();
    auto params = te::GameOver().GetParams();
    EXPECT_EQ(std::get<int32_t>(*params->Find("time")), 0) << "less than a second";
    EXPECT_EQ(std::get<int32_t>(*params->Find("session_count")), 3);
    EXPECT_FALSE(std::get<bool>(*params->Find("result"))) << "no game-play group: not won";
}

TEST_F(TrackingEventTest, RecapFramesAreCounted) {
    // The application owns the scene and with it the recap component; `recap` is a borrowed
    // pointer. The application is local to the test, so it is gone before TearDown clears the
    // registries.
    eng::Application app(std::make_unique<eng::ManualClock>());
    Qor::LiveRecapController* recap = nullptr;
    app.scene().Load([&](eng::Scene& s) {
        recap = &s.CreateObject("recap").AddComponent<Qor::LiveRecapController>();
    });
    recap->AddFrame({1, 2, 3});
    recap->AddFrame({4, 5, 6});
    // The same two frames appear under different keys: render_count for a completed level and
    // frames for a replay of the recap.
    EXPECT_EQ(std::get<int32_t>(*te::LevelCompleted().GetParams()->Find("render_count")), 2);
    EXPECT_EQ(std::get<int32_t>(*te::ClickBtnVideoRecapReplay().GetParams()->Find("frames")), 2);
}

TEST(AnalyticParamsTest, AKeySetAgainKeepsItsPlaceAndTheJsonKeepsTheOrder) {
    Qor::AnalyticParams p;
    p.Set("b", 1);
    p.Set("a", "text");
    p.Set("c", true);
    // The second value replaces the 1 in place. Were the key removed and added again, the order
    // would be a, c, b and the JSON line below would differ.
    p.Set("b", 2);
    EXPECT_EQ(p.Keys(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(p.ToJson().dump(), R"({"b":2,"a":"text","c":true})");
    // The type name follows the kind of value stored: the integer literal gives Int32 and `true`
    // gives Boolean, not a number.
    EXPECT_STREQ(Qor::AnalyticParams::TypeName(*p.Find("b")), "Int32");
    EXPECT_STREQ(Qor::AnalyticParams::TypeName(*p.Find("c")), "Boolean");
    // A missing key gives a null pointer, so a caller has to check before reading through it; the
    // tests above read keys they expect to exist.
    EXPECT_EQ(p.Find("missing"), nullptr);
}

}  // namespace
