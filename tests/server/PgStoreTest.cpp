// The PostgreSQL store: the Store contract, versioned migrations that apply whole or not at all,
// and a database that is down at start or goes away while the server runs.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "server/PgStore.h"
#include "tests/server/ServerTestKit.h"
#include "tests/support/PgTestCluster.h"
#include "tests/support/TempDir.h"

namespace sbserver {
namespace {

using namespace testkit;
using Rows = std::vector<std::vector<std::string>>;

// Rows differ only in version, number and categories. The id is not set here: the catalogue test
// expects the store to number rows by their place in the list.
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

// The tables of a database, by name.
std::vector<std::string> Tables(const sbtest::PgDatabase& db) {
    Rows rows;
    // Sql() answers with the error text, empty on success. The check is EXPECT, since a fatal
    // ASSERT needs a function that returns void.
    EXPECT_EQ(
        db.Sql("SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY 1", &rows),
        "");
    std::vector<std::string> out;
    // The query sorts by name, so callers can compare the result with a literal list.
    for (const auto& r : rows) out.push_back(r[0]);
    return out;
}

// A loopback port that is taken but never accepts: connecting is refused at once.
class RefusingPort {
public:
    // Bound without a listen(), the socket makes the kernel refuse connections to its port, and
    // holding it open keeps the port from being given to someone else during the test.
    RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port in the address is 0, so the kernel picks a free one and getsockname() reads
        // back which. If either call fails, port_ stays 0.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~RefusingPort() { close(fd_); }
    // The user part may carry a password, as in "app:hunter2", and goes into the URL as given,
    // without escaping.
    std::string Url(const std::string& userInfo) const {
        return "postgresql://" + userInfo + "@127.0.0.1:" + std::to_string(port_) + "/none";
    }

private:
    int fd_;
    int port_ = 0;
};

struct Finished {
    // Stays -1 when the program could not be started or did not exit normally, so it cannot be
    // mistaken for a real exit code.
    int exitCode = -1;
    std::string output;
};

// Blocks until the server ends, so it suits only starts that are expected to fail; a server that
// came up would hang the test.
Finished RunServer(const std::vector<std::string>& args) {
    std::string cmd = std::string(SB_BIN_DIR) + "/sketchbloom-server";
    // The command goes through the shell. Single quotes keep characters such as & or ? in a URL
    // literal, but an argument must not itself contain a single quote.
    for (const auto& a : args) cmd += " '" + a + "'";
    // popen() reads standard output only; error messages have to be folded in to be checked.
    cmd += " 2>&1";
    Finished r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // pclose() waits for the command and returns a wait status, not the exit code, so it has to be
    // unpacked.
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class PgStoreTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp() makes gtest skip the test body, so tests may use db without
    // checking it again.
    void SetUp() override { ASSERT_TRUE(db.ok()) << db.error(); }
    // gtest builds a new fixture for each test, so every test has its own PgDatabase, and the
    // exact counts below rely on finding it empty.
    sbtest::PgDatabase db;
};

TEST_F(PgStoreTest, InstallationsAndTokens) {
    PgStore store(db.url());
    int64_t a = store.UpsertInstallation({"uuid-1", "android", "", "", "test"}, 1000);
    int64_t b = store.UpsertInstallation({"uuid-2", "ios", "", "", "test"}, 1000);
    // The uuid alone identifies an installation: the other fields and the time differ, yet the id
    // must be the one given first.
    EXPECT_EQ(store.UpsertInstallation({"uuid-1", "android", "idfa", "pseudo", "t"}, 2000), a);
    EXPECT_NE(a, b);

    // The last argument is how many tokens the installation keeps. With 2, adding hash-3 below
    // pushes out hash-1.
    store.AddToken(a, "hash-1", 1000, 2);
    // The second argument is the earliest creation time accepted: hash-1 was made at 1000, so 0
    // lets it through and 1001 does not.
    EXPECT_EQ(store.InstallationForToken("hash-1", 0), a);
    EXPECT_EQ(store.InstallationForToken("hash-1", 1001), std::nullopt) << "older than allowed";
    // The quotes must reach the database as data. Pasted into the SQL text, this token would turn
    // the condition into one that is true for any row.
    EXPECT_EQ(store.InstallationForToken("' OR ''='", 0), std::nullopt);
    store.AddToken(a, "hash-2", 2000, 2);
    store.AddToken(a, "hash-3", 2000, 2);  // same time: the later one counts as newer
    EXPECT_EQ(store.InstallationForToken("hash-1", 0), std::nullopt) << "only the newest two";
    EXPECT_EQ(store.InstallationForToken("hash-2", 0), a);
    EXPECT_EQ(store.InstallationForToken("hash-3", 0), a);
}

TEST_F(PgStoreTest, GenerationsAreNumberedAndKeptAcrossReopening) {
    int64_t id1, id2;
    // Holds what careless quoting or encoding would damage: both kinds of quote, a parameter
    // marker, a statement end, a comment, a backslash, and two- and four-byte UTF-8.
    const std::string tricky = "it's a \"quoted\" $1; DROP TABLE generations; -- \\ é 🎈";
    {
        PgStore store(db.url());
        int64_t inst = store.UpsertInstallation({"u", "", "", "", ""}, 0);
        // The leading 0 is the id, which the store assigns and returns; the values after it are
        // read back one by one below.
        id1 = store.AddGeneration({0, inst, 3, "a cat", -42, "live_generate", 1234, 17});
        // INT64_MIN is the lowest signed 64-bit value, so a seed column or conversion that is any
        // narrower shows up here.
        id2 = store.AddGeneration({0, inst, -1, tricky, INT64_MIN, "complete_generate", 5, 6});
    }
    // The first store is gone by now, so what is read here can only come from the database.
    PgStore store(db.url());
    EXPECT_EQ(store.CountGenerations(), 2);
    auto g = store.FindGeneration(id1);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->level, 3);
    EXPECT_EQ(g->prompt, "a cat");
    EXPECT_EQ(g->seed, -42);
    EXPECT_EQ(g->generateType, "live_generate");
    EXPECT_EQ(g->createdAtMs, 1234);
    EXPECT_EQ(g->durationMs, 17);
    EXPECT_EQ(store.FindGeneration(id2)->prompt, tricky);
    EXPECT_EQ(store.FindGeneration(id2)->seed, INT64_MIN);
    EXPECT_GT(id2, id1);
    EXPECT_FALSE(store.FindGeneration(id2 + 100));
    // PostgreSQL text cannot hold a NUL; it is refused, never stored cut short.
    EXPECT_THROW(store.AddGeneration(
                     {0, g->installationId, 1, std::string("a\0b", 3), 1, "live_generate", 1, 1}),
                 StoreError);
    // The refused row left no trace: still the two from before.
    EXPECT_EQ(store.CountGenerations(), 2);
}

TEST_F(PgStoreTest, CatalogueQueriesPageOrderFilterAndPictures) {
    PgStore store(db.url());
    std::vector<LevelRow> levels;
    // Version v3 gets levels 0 to 6, of which 1, 3 and 5 are odd. The v4 level 0 shares its number
    // with a v3 level, so a query that ignores the version gives wrong totals.
    for (int i = 0; i < 7; ++i) levels.push_back(Level("v3", i, {i % 2 ? "odd" : "even"}));
    levels.push_back(Level("v4", 0, {"even"}));
    store.ReplaceCatalogue(
        {{1, "all", "All", "", 1}, {2, "odd", "Odd", "", 1}, {3, "even", "Even", "", 1}}, levels,
        "fp-1");
    EXPECT_EQ(store.CatalogueFingerprint(), "fp-1");
    ASSERT_EQ(store.Categories().size(), 3u);
    EXPECT_EQ(store.Categories()[1].code, "odd");

    // The total counts all matches, whatever the page; the levels are those of the asked page, in
    // order.
    struct Case {
        LevelQuery q;
        int total;
        std::vector<int> levels;
    };
    // Seven v3 levels in pages of 3, highest first, make 6 5 4, then 3 2 1, then 0. Page 4 is past
    // the end: it is empty, but its total is still 7.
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
        EXPECT_EQ(page.total, c.total) << c.q.version << " " << c.q.category << " " << c.q.page;
        EXPECT_EQ(got, c.levels) << c.q.version << " " << c.q.category << " " << c.q.page;
    }
    auto found = store.FindLevel("v3", 5);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, 6) << "ids count from 1 in seed order, as with SQLite";
    EXPECT_EQ(found->categories, std::vector<std::string>{"odd"});
    // The argument is a level number, not an id. Numbers end at 6, so 7 is unknown, although by
    // seed order the id 7 belongs to v3 level 6.
    EXPECT_TRUE(store.LevelExists(6));
    EXPECT_FALSE(store.LevelExists(7));

    // Pictures: raw bytes (a zero included), kept once, dropped with a new catalogue.
    EXPECT_FALSE(store.Picture("v3", 0));
    store.AddPicture({"v3", 0, {1, 0, 255, 3}});
    // A second picture for the same level is ignored without an error, and the first one stays.
    store.AddPicture({"v3", 0, {9, 9}});
    EXPECT_EQ(store.Picture("v3", 0), (std::vector<uint8_t>{1, 0, 255, 3}));
    store.ReplaceCatalogue({}, {Level("v3", 0, {})}, "fp-2");
    EXPECT_FALSE(store.Picture("v3", 0));
    // The new catalogue replaces the old instead of adding to it, and a level without categories
    // is still found when no category is asked for.
    EXPECT_EQ(store.Levels({"v3", "", 1, 200, LevelOrder::LevelAscending}).total, 1);
}

TEST_F(PgStoreTest, FreshDatabaseGetsEveryStepOnceAndKeepsItsData) {
    {
        PgStore store(db.url());
        EXPECT_EQ(store.SchemaVersion(), PgMigrations().back().version);
        store.UpsertInstallation({"kept", "", "", "", ""}, 1);
    }
    PgStore again(db.url());  // nothing left to apply
    Rows rows;
    ASSERT_EQ(db.Sql("SELECT count(*) FROM schema_migrations", &rows), "");
    // One row per step: had the second opening applied or recorded steps again, there would be
    // more.
    EXPECT_EQ(rows[0][0], std::to_string(PgMigrations().size()));
    ASSERT_EQ(db.Sql("SELECT uuid FROM installations", &rows), "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "kept");
}

TEST_F(PgStoreTest, InstancesStartingTogetherApplyEachStepAndSeedOnce) {
    std::vector<std::thread> starts;
    // Counted across threads, hence atomic.
    std::atomic<int> failures{0};
    for (int i = 0; i < 4; ++i)
        starts.emplace_back([&] {
            // An exception leaving a thread's function ends the whole process, so a failed start
            // is caught and counted here.
            try {
                PgStore store(db.url(), 1);
                // Each writes the same seed: one does, the others find it written.
                if (store.CatalogueFingerprint() != "fp-1")
                    store.ReplaceCatalogue({{1, "all", "All", "", 1}},
                                           {Level("v3", 1, {"all"}), Level("v3", 2, {"all"})},
                                           "fp-1");
            } catch (const StoreError&) {
                ++failures;
            }
        });
    // The threads use locals of this test by reference and must be finished before the results are
    // read.
    for (auto& t : starts) t.join();
    EXPECT_EQ(failures.load(), 0);
    Rows rows;
    ASSERT_EQ(db.Sql("SELECT count(*) FROM schema_migrations", &rows), "");
    EXPECT_EQ(rows[0][0], std::to_string(PgMigrations().size()));
    ASSERT_EQ(db.Sql("SELECT count(*) FROM levels", &rows), "");
    // The fingerprint check and the write are separate calls, so several threads may go on to
    // write. The seed's two levels must still be there once, not up to eight rows.
    EXPECT_EQ(rows[0][0], "2");
}

TEST_F(PgStoreTest, FailingMigrationLeavesNothingHalfApplied) {
    // The store takes its own list of steps here in place of the built-in ones, so a broken step
    // can be staged.
    const std::vector<Migration> first = {{1, "one table", "CREATE TABLE a (x INTEGER)"}};
    { PgStore store(db.url(), 1, first); }
    // Step 1 is repeated as it was, because the list describes the whole schema; only 2 and 3 are
    // left to apply. Step 3 fails in its second statement, after its first has made a table.
    const std::vector<Migration> next = {
        first[0],
        {2, "a good step", "CREATE TABLE b (x INTEGER); INSERT INTO a VALUES (1)"},
        {3, "a broken step", "CREATE TABLE c (x INTEGER); SELECT * FROM no_such_table"},
    };
    try {
        PgStore store(db.url(), 1, next);
        FAIL() << "the broken step was accepted";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("migration 3 (a broken step) failed"),
                  std::string::npos)
            << e.what();
        // The message must also carry PostgreSQL's own reason, not just the step's name.
        EXPECT_NE(std::string(e.what()).find("no_such_table"), std::string::npos) << e.what();
    }
    // Neither step 2 nor the first half of step 3 is kept; step 1 from before stays.
    EXPECT_EQ(Tables(db), (std::vector<std::string>{"a", "schema_migrations"}));
    Rows rows;
    ASSERT_EQ(db.Sql("SELECT count(*) FROM a", &rows), "");
    // Step 2 is sound and inserted a row into a, but it is undone along with step 3: the pending
    // steps stand or fall together.
    EXPECT_EQ(rows[0][0], "0");
    ASSERT_EQ(db.Sql("SELECT max(version) FROM schema_migrations", &rows), "");
    EXPECT_EQ(rows[0][0], "1");
}

TEST_F(PgStoreTest, SchemaNewerThanTheServerIsRefused) {
    { PgStore store(db.url()); }
    // Version 999 is beyond the server's own steps, as if a later server had already upgraded this
    // database. The store opened above has created the table this writes to.
    ASSERT_EQ(db.Sql("INSERT INTO schema_migrations (version, name) VALUES (999, 'future')"), "");
    try {
        PgStore store(db.url());
        FAIL() << "a newer schema was accepted";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
}

TEST(PgStore, UrlsAndTheirPasswords) {
    EXPECT_TRUE(PgStore::IsUrl("postgresql://db/x"));
    EXPECT_TRUE(PgStore::IsUrl("postgres://db/x"));
    EXPECT_FALSE(PgStore::IsUrl("sqlite:x.db"));
    EXPECT_EQ(PgStore::Redacted("postgresql://app:hunter2@db:5432/x"),
              "postgresql://app:***@db:5432/x");
    EXPECT_EQ(PgStore::Redacted("postgresql://app@db/x"), "postgresql://app@db/x");
    // The @ here is in the query, not after a user name, so nothing may be taken for a password
    // and masked.
    EXPECT_EQ(PgStore::Redacted("postgresql://db/x?user=a@b"), "postgresql://db/x?user=a@b");
    EXPECT_THROW(PgStore("mysql://db/x"), StoreError);
}

TEST(PgStore, DatabaseDownAtStartIsAClearErrorAndExitCode) {
    RefusingPort down;
    // The password is a distinctive word, so the output can be searched for it below.
    const std::string url = down.Url("app:hunter2");
    try {
        PgStore store(url);
        FAIL() << "connected to nothing";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("unreachable"), std::string::npos) << e.what();
    }
    sbtest::TempDir dir("sb-pg-down");
    // The same failure through the real program: it must give up with code 1 instead of running
    // without a database.
    Finished r = RunServer({"--port", "0", "--data-dir", dir.File("d"), "--database", url});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("is unreachable"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("hunter2"), std::string::npos) << "the password reached the log";
}

TEST(PgStore, FailingMigrationStopsTheServerAndChangesNothing) {
    sbtest::PgDatabase db;
    ASSERT_TRUE(db.ok()) << db.error();
    // A table in the way of the first step, as a hand-made or foreign schema would be.
    ASSERT_EQ(db.Sql("CREATE TABLE installations (something_else TEXT)"), "");
    sbtest::TempDir dir("sb-pg-migrate");
    Finished r = RunServer({"--port", "0", "--data-dir", dir.File("d"), "--database", db.url()});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("migration 1"), std::string::npos) << r.output;
    // Not even schema_migrations is left behind: the failed start leaves the database as it was
    // found.
    EXPECT_EQ(Tables(db), std::vector<std::string>{"installations"});
}

// The database ends the server's sessions: while one request is inside the store (held by a
// lock) and while the others sit idle in the pool.
TEST(PgStore, ServerOutlivesTheDatabaseDroppingItsConnections) {
    sbtest::PgDatabase db;
    ASSERT_TRUE(db.ok()) << db.error();
    sbtest::ServerProcess server({"--database", db.url(), "--workers", "2", "--output-size", "64"});
    ASSERT_TRUE(server.ok()) << server.error();
    auto c = Client(server);
    const std::string token = Login(c, "drop-device");
    ASSERT_FALSE(token.empty());
    const std::string body = GenerateBody("a kite", SketchDataUrl(64));
    // The tail of a query, used both to count and to end sessions. The application name limits it
    // to the server, sparing the sessions this test opens itself.
    const std::string ours =
        "FROM pg_stat_activity WHERE datname = current_database() AND "
        "application_name = 'sketchbloom-server'";
    // Polls until the count equals the wanted text, for at most 20 seconds. A failed query only
    // means trying again.
    auto waitFor = [&](const std::string& countQuery, const std::string& want) {
        Rows rows;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (db.Sql(countQuery, &rows).empty() && rows[0][0] == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };

    // The lock lasts as long as a transaction on one session, so it needs a connection of its own.
    PGconn* locker = PQconnectdb(db.url().c_str());
    ASSERT_EQ(PQstatus(locker), CONNECTION_OK);
    // ACCESS EXCLUSIVE conflicts with every other lock mode, so the server's request stops as soon
    // as it touches generations. The transaction is left open on purpose.
    PQclear(PQexec(locker, "BEGIN; LOCK TABLE generations IN ACCESS EXCLUSIVE MODE"));
    std::optional<httplib::Result> held;
    std::thread request([&] {
        auto own = Client(server);
        held.emplace(Generate(own, token, body));
    });
    // Waits until a server session is seen blocked on the lock. Ending the sessions earlier could
    // hit the request before it is inside the store.
    ASSERT_TRUE(waitFor("SELECT count(*) " + ours + " AND wait_event_type = 'Lock'", "1"))
        << "the request never reached the store";
    ASSERT_EQ(db.Sql("SELECT pg_terminate_backend(pid) " + ours), "");
    // Joined before the rollback, so the request has to be answered while the table is still
    // locked. After this, held can be read without a race.
    request.join();
    PQclear(PQexec(locker, "ROLLBACK"));
    PQfinish(locker);
    // Two checks: the thread left a result, and that result holds a response and not a transport
    // error.
    ASSERT_TRUE(held && *held) << "no answer";
    EXPECT_GE((*held)->status, 500);
    EXPECT_LT((*held)->status, 600);
    EXPECT_TRUE(IsEnvelope(*held));

    // Reconnected: the same token works, and what was cut off is not stored.
    auto after = Generate(c, token, body);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200) << after->body.substr(0, 200);
    Rows rows;
    ASSERT_EQ(db.Sql("SELECT count(*) FROM generations", &rows), "");
    // Only the request after the reconnect counts; had the cut-off one been stored too, this would
    // be 2.
    EXPECT_EQ(rows[0][0], "1");

    // Sessions ended while idle are noticed before use: no request fails for them.
    ASSERT_EQ(db.Sql("SELECT pg_terminate_backend(pid) " + ours), "");
    // pg_terminate_backend() only signals the sessions and returns, so wait until they are really
    // gone before sending requests.
    ASSERT_TRUE(waitFor("SELECT count(*) " + ours, "0"));
    for (int i = 0; i < 3; ++i) {
        auto again = Generate(c, token, body);
        ASSERT_TRUE(again);
        // There is no retry on this side: each request must succeed at the first attempt.
        EXPECT_EQ(again->status, 200) << again->body.substr(0, 200);
    }
    EXPECT_EQ(c.Get("/api/health")->status, 200);
}

}  // namespace
}  // namespace sbserver
