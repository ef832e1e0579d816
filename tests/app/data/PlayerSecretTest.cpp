/*
 * Pins the stored form of the player record and the rules behind its computed values. The JSON
 * tests fix the member order, the read-only values at the end and what happens to absent, unknown
 * or null members. The others set fields directly, call the methods and check identifiers, save
 * times, level bookkeeping and the list in force. The fixture supplies the clock through
 * LocalTicks and empties the pool, from which the record also takes the session's Game settings.
 */
#include "app/state/data/PlayerSecret.h"

#include <gtest/gtest.h>

#include "app/core/Pool.h"
#include "app/core/json/JsonService.h"
#include "app/state/Game.h"
#include "app/state/LocalTicks.h"
#include "app/state/data/DeviceId.h"

namespace {

using Qor::LevelResponseData;
using Qor::PlayerSecret;

struct PlayerSecretTest : ::testing::Test {
    Qor::JsonService json;
    int64_t now = 1'000'000;
    PlayerSecretTest() {
        Qor::Pool::ClearAll();
        // The pool and the tick source outlive a test. The lambda refers to this fixture, so the
        // destructor must take it away again.
        Qor::LocalTicks::SetSource([this] { return now; });
    }
    ~PlayerSecretTest() override {
        Qor::LocalTicks::SetSource(nullptr);
        Qor::Pool::ClearAll();
    }
    static Qor::LevelRef Level(int id, int number, const char* prompt) {
        auto level = std::make_shared<LevelResponseData>();
        level->id = id;
        level->level = number;
        level->prompt = prompt;
        level->category = {"all", "animals"};
        level->imageUrl = "/data/recent/" + std::to_string(id) + ".png";
        return level;
    }
};

TEST_F(PlayerSecretTest, ANewRecordIsWrittenWithEveryMemberInOrderThenTheReadOnlyValues) {
    PlayerSecret p;
    p._uuid = "u-1";
    p._seed = 5;
    // The last four members are computed. Session 0 is not 1, so IsFirstTime is false, and
    // LevelSessionCount is 0 - 0 + 1 = 1. Setting _uuid and _seed first keeps the device and the
    // clock out of the expected text.
    EXPECT_EQ(
        json.ToJson(p),
        R"({"lastTickPlayTime":0,"startTickPlayTime":0,"lastVersion":null,"session":0,"level":1,)"
        R"("countPlayLevel":0,"sessionStartLevel":0,"_uuid":"u-1","isCompleteTut":false,)"
        R"("totalRenderCount":0,"listLevelPlay":[],"_seed":5,"analyticsInstanceID":null,)"
        R"("accessToken":null,"dictLevel":{},"dictLevelStatus":{},"listLevelRecent":[],)"
        R"("listLevelRecentCustomPrompt":[],"IsFirstTime":false,"LevelSessionCount":1,"uuid":"u-1","seed":5})");
}

TEST_F(PlayerSecretTest, AFullRecordReadsBackEqual) {
    PlayerSecret p;
    p.lastTickPlayTime = 638'400'000'000'000'000;
    // Doubles of this size lie 128 apart, so a tick count ending in 789 would come back changed if
    // it passed through one.
    p.startTickPlayTime = 638'400'000'123'456'789;
    p.lastVersion = "1.2.3";
    p.session = 14;
    p.level = -1;
    p.countPlayLevel = 1;
    p.sessionStartLevel = 12;
    p._uuid = "device-\xC3\xA9";
    p.isCompleteTut = true;
    p.totalRenderCount = 987;
    p.listLevelPlay = {0, 3, 1, 2};
    p._seed = 638'400'000'999'999'999;
    p.analyticsInstanceID = "instance";
    p.accessToken = "token";
    p.dictLevel = {{-1, false}, {3, true}, {1000, false}};
    p.dictLevelStatus = {{3, {true, false}}, {12, {false, true}}};
    p.listLevelRecent = {Level(9, 3, "a cat"), Level(8, -1, "typed \"prompt\"")};
    p.listLevelRecent[1]->isCustomPromptLevel = true;
    p.listLevelRecent[1]->others = Qor::LevelOtherData{"liked"};
    p.listLevelRecentCustomPrompt = {Level(7, 2, "a dog")};

    std::string text = json.ToJson(p);
    auto back = json.FromJson<PlayerSecret>(text);
    ASSERT_TRUE(back.has_value());
    // The levels read back are new objects, so this equality has to compare what they hold and not
    // where they are.
    EXPECT_EQ(*back, p);
    EXPECT_EQ(json.ToJson(*back), text);
    // The integer keys become member names in numeric order; sorted as text, "1000" would come
    // before "3".
    EXPECT_NE(text.find(R"("dictLevel":{"-1":false,"3":true,"1000":false})"), std::string::npos)
        << text;
}

TEST_F(PlayerSecretTest, ReadingIgnoresTheReadOnlyValuesAndKeepsDefaultsForAbsentMembers) {
    auto p = json.FromJson<PlayerSecret>(
        R"({"session":3,"uuid":"from-property","seed":9,"IsFirstTime":true,
                                             "LevelSessionCount":40,"unknown":{"x":1}})");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->session, 3);
    EXPECT_FALSE(p->_uuid.has_value());
    // The 9 in the text belongs to the computed value, so the field keeps -1 and is still
    // unsettled.
    EXPECT_EQ(p->_seed, -1);
    EXPECT_EQ(p->level, 1);
    EXPECT_TRUE(p->listLevelRecent.empty());
    // A null where a number belongs makes the text unreadable as a record.
    EXPECT_FALSE(json.FromJson<PlayerSecret>(R"({"session":null})").has_value());
}

TEST_F(PlayerSecretTest, IdentifiersAreSettledOnFirstUse) {
    PlayerSecret p;
    EXPECT_EQ(p.seed(), now);
    // Moving the clock shows that the first call stored its result: the seed stays at 1'000'000
    // and does not become 1'000'050.
    now += 50;
    EXPECT_EQ(p.seed(), 1'000'000) << "a settled seed stays";
    EXPECT_EQ(p.uuid(), Qor::DeviceUniqueIdentifier());
    EXPECT_EQ(p.uuid().size(), 32u);

    PlayerSecret empty;
    empty._uuid = "";
    EXPECT_EQ(empty.uuid(), Qor::DeviceUniqueIdentifier());
    PlayerSecret kept;
    kept._uuid = "given";
    kept._seed = 0;
    EXPECT_EQ(kept.uuid(), "given");
    // A seed of 0 counts as settled and is kept; the unsettled mark is -1.
    EXPECT_EQ(kept.seed(), 0);
}

TEST_F(PlayerSecretTest, SaveLastPlayTimeKeepsTheLatestTwoSaveTimes) {
    struct Case {
        int64_t last, start, now, wantLast, wantStart;
    };
    // The wanted values fit two steps in this order: last becomes the larger of last and start,
    // then start becomes the larger of that new last and now. For {300, 100, 200} last stays at
    // 300, and start becomes 300 because 200 is smaller.
    const Case cases[] = {
        {0, 0, 100, 0, 100},        // first save
        {0, 100, 200, 100, 200},    // the usual step
        {300, 100, 200, 300, 300},  // never goes back
        {100, 500, 200, 500, 500},  // the clock was set back
    };
    for (const auto& c : cases) {
        PlayerSecret p;
        p.lastTickPlayTime = c.last;
        p.startTickPlayTime = c.start;
        now = c.now;
        p.SaveLastPlayTime();
        EXPECT_EQ(p.lastTickPlayTime, c.wantLast) << c.last << "," << c.start << "," << c.now;
        EXPECT_EQ(p.startTickPlayTime, c.wantStart) << c.last << "," << c.start << "," << c.now;
    }
    PlayerSecret p;
    // A last time of 0 stands for never saved, so the clock answers, still at 200 from the last
    // case.
    EXPECT_EQ(p.GetLastPlayDateTime().Ticks(), now) << "never saved: now";
    p.lastTickPlayTime = 777;
    EXPECT_EQ(p.GetLastPlayDateTime().Ticks(), 777);
}

TEST_F(PlayerSecretTest, LevelBookkeeping) {
    PlayerSecret p;
    p.session = 1;
    EXPECT_TRUE(p.IsFirstTime());
    p.session = 5;
    p.sessionStartLevel = 3;
    EXPECT_FALSE(p.IsFirstTime());
    // Both ends count: sessions 3, 4 and 5 make 5 - 3 + 1 = 3.
    EXPECT_EQ(p.LevelSessionCount(), 3);

    p.level = 4;
    // The first call notes level 4 in listLevelPlay, so asking changes the record and the second
    // call answers false. AddLevel moves on to 5, which is not in the list yet, so the answer is
    // true once more.
    EXPECT_TRUE(p.IsFirstTimePlayLevel());
    EXPECT_FALSE(p.IsFirstTimePlayLevel());
    p.AddLevel();
    EXPECT_TRUE(p.IsFirstTimePlayLevel());
    EXPECT_EQ(p.listLevelPlay, (std::vector<int32_t>{4, 5}));

    EXPECT_FALSE(p.dictLevelStatus.count(12));
    // An unknown id gets an entry with both flags false, and the reference leads to that stored
    // entry, so the change made through it below is kept.
    Qor::LevelStatus& status = p.GetLevelStatus(12);
    EXPECT_EQ(status, (Qor::LevelStatus{false, false}));
    ASSERT_TRUE(p.dictLevelStatus.count(12));
    status.isLike = true;
    EXPECT_TRUE(p.GetLevelStatus(12).isLike);

    p.dictLevel[7] = false;
    // Having an entry is what counts: 7 is stored with false and still answers true.
    EXPECT_TRUE(p.IsPlayLevel(7));
    EXPECT_FALSE(p.IsPlayLevel(8));
}

// Stored counters at the ends of their range once made the count overflow (undefined).
TEST_F(PlayerSecretTest, LevelSessionCountSaturatesForStoredExtremes) {
    struct Case {
        int32_t session, start;
        int expected;
    };
    // The count is session - start + 1, held within 32 bits. INT32_MIN - 1 already leaves the
    // range although the final result fits, and INT32_MAX + 5 + 1 is too large, so it stays at
    // INT32_MAX.
    const Case cases[] = {{INT32_MIN, 1, INT32_MIN},
                          {INT32_MAX, -5, INT32_MAX},
                          {INT32_MAX, INT32_MAX, 1},
                          {7, 6, 2}};
    for (const auto& c : cases) {
        PlayerSecret p;
        p.session = c.session;
        p.sessionStartLevel = c.start;
        EXPECT_EQ(p.LevelSessionCount(), c.expected) << c.session << " " << c.start;
    }
    // Writing the record computes the count as well, so extremes read from stored text must get
    // through ToJson too.
    auto read = json.FromJson<PlayerSecret>(R"({"session":-2147483648,"sessionStartLevel":1})");
    ASSERT_TRUE(read);
    EXPECT_NE(json.ToJson(*read).find("\"LevelSessionCount\":-2147483648"), std::string::npos);
}

TEST_F(PlayerSecretTest, RecentListAndCompletedCountFollowTheSession) {
    PlayerSecret p;
    // The sizes 2, 1 and 4 all differ, so each expected number tells which collection it came
    // from.
    p.listLevelRecent = {Level(1, 1, "a"), Level(2, 2, "b")};
    p.listLevelRecentCustomPrompt = {Level(3, 3, "c")};
    p.dictLevel = {{1, true}, {2, true}, {5, false}, {6, false}};
    // The record looks up this same pooled Game, so changing it here is enough to switch the list
    // and the count.
    auto* game = Qor::Pool::Get<Qor::Game>();

    struct Case {
        int uxVersion;
        std::optional<int> homeTab;
        size_t wantRecent;  // size of the list in force
        int wantCompleted;
    };
    // With the recent tab the completed count is the size of the list in force, 2 or 1. Without it
    // the count is 4: each entry of dictLevel counts, whether its flag is true or false.
    const Case cases[] = {
        {2, std::nullopt, 2, 2},  // recent tab: the recent list counts
        {2, 1, 1, 1},             // custom-prompt recents
        {1, std::nullopt, 2, 4},  // no recent tab: results shown
        {1, 0, 2, 4},
        {1, 1, 1, 1},  // home_tab 1 gives the recent tab too
    };
    for (const auto& c : cases) {
        game->uxVersion = c.uxVersion;
        // Clearing the config first keeps the tab of the case before from reaching a case that has
        // none.
        game->customPromptConfig.reset();
        if (c.homeTab) game->customPromptConfig = Qor::CustomPromptConfig{0, *c.homeTab};
        EXPECT_EQ(p.GetListLevelRecent().size(), c.wantRecent) << c.uxVersion;
        EXPECT_EQ(p.GetLevelCompletedCount(), c.wantCompleted) << c.uxVersion;
    }
}

}  // namespace
