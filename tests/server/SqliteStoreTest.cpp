// The SQLite store: installations, tokens, generations and the catalogue, across reopening.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "server/SqliteStore.h"
#include "tests/server/TempDir.h"

namespace sbserver {
namespace {

using testing_support::TempDir;

// Exercises the store through its public calls on a database file in a temporary folder that each
// test gets afresh, so no rows carry over between tests. Installations come first, because tokens
// and generations refer to the id that a login returns. The catalogue is replaced as a whole, with
// rows built by the helper below, and then queried by page, order and category. Times are plain
// numbers passed in by the caller, so rules about age are tested without waiting.
LevelRow Level(const char* version, int number, std::vector<std::string> cats) {
    LevelRow l;
    l.version = version;
    l.level = number;
    l.title = "Level " + std::to_string(number);
    l.prompt = "prompt " + std::to_string(number);
    l.description = "description";
    l.backgroundColor = "#FFFFFF";
    l.categories = std::move(cats);
    l.likeText = "1K likes";
    l.sketch = "star";
    l.ink = "#202020";
    return l;
}

class StoreTest : public ::testing::Test {
protected:
    // The folder must be declared before the path that is built from it. A store is local to the
    // test body, so it is closed before the fixture removes the folder.
    TempDir dir;
    std::string path = dir.File("test.db");
};

TEST_F(StoreTest, LoginFindsTheSameInstallationByUuid) {
    SqliteStore store(path);
    int64_t a = store.UpsertInstallation({"uuid-1", "android", "", "", "test"}, 1000);
    int64_t b = store.UpsertInstallation({"uuid-2", "ios", "", "", "test"}, 1000);
    // Only the uuid is the identity: other fields and the time differ from the first call, yet the
    // same id must come back.
    int64_t again = store.UpsertInstallation({"uuid-1", "android", "idfa", "pseudo", "test"}, 2000);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, again);
}

TEST_F(StoreTest, TokensResolveToTheirInstallationUntilTooOldOrTooMany) {
    SqliteStore store(path);
    int64_t inst = store.UpsertInstallation({"u", "android", "", "", ""}, 0);
    // The last argument is how many tokens the installation may keep. The second argument of the
    // lookups is the oldest creation time still accepted, so a token made at 1000 passes with 0
    // and fails with 1001.
    store.AddToken(inst, "hash-1", 1000, 2);
    EXPECT_EQ(store.InstallationForToken("hash-1", 0), inst);
    EXPECT_EQ(store.InstallationForToken("hash-1", 1001), std::nullopt) << "older than allowed";
    EXPECT_EQ(store.InstallationForToken("unknown", 0), std::nullopt);
    store.AddToken(inst, "hash-2", 2000, 2);
    store.AddToken(inst, "hash-3", 3000, 2);
    EXPECT_EQ(store.InstallationForToken("hash-1", 0), std::nullopt)
        << "only the newest two are kept";
    EXPECT_EQ(store.InstallationForToken("hash-2", 0), inst);
    EXPECT_EQ(store.InstallationForToken("hash-3", 0), inst);
}

TEST_F(StoreTest, GenerationsAreNumberedAndKeptAcrossReopening) {
    int64_t id1, id2;
    {
        // The inner scope closes this store, so the reads further down come from the file and not
        // from anything the first store held in memory.
        SqliteStore store(path);
        int64_t inst = store.UpsertInstallation({"u", "", "", "", ""}, 0);
        id1 = store.AddGeneration({0, inst, 3, "a cat", -42, "live_generate", 1234, 17});
        // The prompt mixes both kinds of quotes with an SQL statement. It must come back unchanged
        // with the table intact, which requires passing it as a bound value and not as part of the
        // statement.
        id2 = store.AddGeneration({0, inst, -1, "it's a \"quoted\"; DROP TABLE generations;", 1,
                                   "complete_generate", 5, 6});
    }
    SqliteStore store(path);
    EXPECT_EQ(store.CountGenerations(), 2);
    auto g = store.FindGeneration(id1);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->level, 3);
    EXPECT_EQ(g->prompt, "a cat");
    EXPECT_EQ(g->seed, -42);
    EXPECT_EQ(g->generateType, "live_generate");
    EXPECT_EQ(g->createdAtMs, 1234);
    EXPECT_EQ(g->durationMs, 17);
    EXPECT_EQ(store.FindGeneration(id2)->prompt, "it's a \"quoted\"; DROP TABLE generations;");
    EXPECT_FALSE(store.FindGeneration(id2 + 100));
    EXPECT_EQ(store.IntegrityCheck(), "ok");
}

// Statements are kept for reuse; one handed back mid-read would hold its snapshot open and stop
// every checkpoint, so the journal would grow by a page per record without end.
TEST_F(StoreTest, KeptStatementsLetTheJournalBeCheckpointed) {
    SqliteStore store(path, Durability::Normal);
    const int64_t inst = store.UpsertInstallation({"u", "", "", "", ""}, 0);
    store.AddToken(inst, "hash", 0, 2);
    for (int i = 0; i < 4000; ++i) {
        store.AddGeneration({0, inst, -1, "a cat", i, "live_generate", i, 1});
        ASSERT_EQ(store.InstallationForToken("hash", 0), inst);  // stops at its first row
    }
    EXPECT_EQ(store.CountGenerations(), 4000);
    // The limit is 8 MiB. One page of 4096 bytes, SQLite's default, for each of 4000 records would
    // come to about 16 MB. The size is read while the store is open, because SQLite normally
    // removes this file when the last connection closes.
    EXPECT_LT(std::filesystem::file_size(path + "-wal"), 8u << 20);
}

// Requests finishing together share one commit; a record the database refuses (an unknown
// installation) must fail alone, not take the others of its commit with it.
TEST_F(StoreTest, GenerationsStoredAtOnceShareCommitsAndFailAlone) {
    SqliteStore store(path, Durability::Full);  // a commit takes long enough for others to queue
    const int64_t inst = store.UpsertInstallation({"u", "", "", "", ""}, 0);
    constexpr int kThreads = 12, kEach = 15;
    // There is one list per thread, and the outer vector is sized before the threads start, so
    // each writes only its own list without a lock. The counters are shared and therefore atomic.
    std::vector<std::vector<int64_t>> ids(kThreads);
    std::atomic<int> refused{0}, wronglyStored{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Records are numbered 0 to 179 across the threads, and numbers 3, 10, 17 and so
                // on up to 178 are bad: 26 refused, 154 stored.
                const bool bad = (t * kEach + i) % 7 == 3;
                // No installation has the id inst + 1000. The level carries the thread's number,
                // so a mixed-up id can be recognised later.
                GenerationRecord r{0, bad ? inst + 1000 : inst, t, "p" + std::to_string(i),
                                   i, "live_generate",          0, 1};
                try {
                    ids[t].push_back(store.AddGeneration(r));
                    if (bad) ++wronglyStored;
                } catch (const StoreError&) {
                    // A refused good record is not counted here, but its id is then missing and
                    // the size check at the end fails.
                    if (bad) ++refused;
                }
            }
        });
    // The lists and counters may be read only after all threads have ended.
    for (auto& th : threads) th.join();
    int expectedBad = 0;
    for (int k = 0; k < kThreads * kEach; ++k) expectedBad += k % 7 == 3;
    EXPECT_EQ(refused, expectedBad);
    EXPECT_EQ(wronglyStored, 0);
    std::set<int64_t> all;
    for (int t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < ids[t].size(); ++i) {
            all.insert(ids[t][i]);
            auto g = store.FindGeneration(ids[t][i]);
            ASSERT_TRUE(g) << "id handed out but not stored";
            EXPECT_EQ(g->level, t) << "the id of another request's record";
        }
    // The set drops duplicates, so this size also proves that no id was handed out twice.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach - expectedBad));
    EXPECT_EQ(store.CountGenerations(), kThreads * kEach - expectedBad);
}

TEST_F(StoreTest, CatalogueQueriesPageOrderAndFilter) {
    SqliteStore store(path);
    std::vector<LevelRow> levels;
    for (int i = 0; i < 7; ++i) levels.push_back(Level("v3", i, {i % 2 ? "odd" : "even"}));
    // Level 0 now exists in both v3 and v4, so a query that ignored the version would count one
    // row too many.
    levels.push_back(Level("v4", 0, {"even"}));
    store.ReplaceCatalogue(
        {{1, "all", "All", "", 1}, {2, "odd", "Odd", "", 1}, {3, "even", "Even", "", 1}}, levels,
        "fp-1");
    EXPECT_EQ(store.CatalogueFingerprint(), "fp-1");
    EXPECT_EQ(store.Categories().size(), 3u);
    EXPECT_EQ(store.Categories()[1].code, "odd");

    struct Case {
        LevelQuery q;
        int total;
        std::vector<int> levels;
    };
    // Pages count from 1, and the total covers all matching rows, not just the page. Seven levels
    // at three per page leave only level 0 on page 3 and nothing on page 4, with the total still
    // 7. The quoted SQL is just a category name that matches nothing.
    const Case cases[] = {
        {{"v3", "", 1, 3, LevelOrder::LevelDescending}, 7, {6, 5, 4}},
        {{"v3", "", 3, 3, LevelOrder::LevelDescending}, 7, {0}},
        {{"v3", "", 4, 3, LevelOrder::LevelDescending}, 7, {}},
        {{"v3", "", 1, 200, LevelOrder::LevelAscending}, 7, {0, 1, 2, 3, 4, 5, 6}},
        {{"v3", "odd", 1, 200, LevelOrder::LevelDescending}, 3, {5, 3, 1}},
        {{"v4", "", 1, 200, LevelOrder::LevelDescending}, 1, {0}},
        {{"v4", "odd", 1, 200, LevelOrder::LevelDescending}, 0, {}},
        {{"v3", "' OR 1=1 --", 1, 200, LevelOrder::LevelDescending}, 0, {}},
    };
    for (const auto& c : cases) {
        LevelPage page = store.Levels(c.q);
        std::vector<int> got;
        for (const auto& r : page.rows) got.push_back(r.level);
        EXPECT_EQ(page.total, c.total)
            << c.q.version << " " << c.q.category << " page " << c.q.page;
        EXPECT_EQ(got, c.levels) << c.q.version << " " << c.q.category << " page " << c.q.page;
    }
    auto found = store.FindLevel("v3", 5);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->categories, std::vector<std::string>{"odd"});
    EXPECT_EQ(found->sketch, "star");
    EXPECT_TRUE(store.LevelExists(6));
    EXPECT_FALSE(store.LevelExists(7));
}

TEST_F(StoreTest, PicturesAreKeptOnceAndDroppedWithANewCatalogue) {
    SqliteStore store(path);
    store.ReplaceCatalogue({}, {Level("v3", 0, {})}, "fp-1");
    EXPECT_FALSE(store.Picture("v3", 0));
    store.AddPicture({"v3", 0, {1, 2, 3}});
    store.AddPicture({"v3", 0, {9, 9}});  // a second render of the same level changes nothing
    EXPECT_EQ(store.Picture("v3", 0), (std::vector<uint8_t>{1, 2, 3}));
    // The same level goes in again, so its picture disappears because the catalogue was replaced,
    // not because the level is gone.
    store.ReplaceCatalogue({}, {Level("v3", 0, {})}, "fp-2");
    EXPECT_FALSE(store.Picture("v3", 0));
}

TEST_F(StoreTest, OpeningSomethingThatIsNotADatabaseFails) {
    // SQLite can create a missing file but not a missing folder.
    EXPECT_THROW(SqliteStore(dir.path() + "/missing-folder/x.db"), StoreError);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("this is not a database file at all, just some text that goes on for a while", f);
    std::fclose(f);
    // SQLite may open such a file without complaint and notice the content only on first access,
    // so the constructor has to touch the database. The braces matter too: with parentheses, this
    // statement would declare a variable named path.
    EXPECT_THROW(SqliteStore{path}, StoreError);
}

}  // namespace
}  // namespace sbserver
