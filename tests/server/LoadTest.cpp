// Many clients at once, a full generator queue, and a kill in the middle of a load run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "server/PgStore.h"
#include "server/SqliteStore.h"
#include "tests/server/FakeImageService.h"
#include "tests/server/LoadRun.h"
#include "tests/server/ServerTestKit.h"
#include "tests/server/StoreKinds.h"

namespace sbserver {
namespace {

using namespace testkit;

#if defined(__SANITIZE_ADDRESS__)
// The assertions multiply this by the client count, so the smaller build expects 8 * 32 = 256
// generations instead of 1600.
constexpr int kRequestsPerClient = 8;  // the sanitizer build is several times slower
#else
constexpr int kRequestsPerClient = 50;
#endif
constexpr int kClients = 32;

TEST(Load, ConcurrentClientsAreAllAnswered) {
    // 128 px sketches and pictures keep 1600 generations within seconds on a two-core machine;
    // the renderer's speed at 512 px is measured by the benchmark.
    sbtest::ServerProcess server({"--output-size", "128"});
    ASSERT_TRUE(server.ok()) << server.error();
    LoadRun run = RunLoad(server.host(), server.port(), kClients, kRequestsPerClient);
    const auto& failures = run.failures;
    const auto& latencies = run.latencies;
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, first: " << failures.front();
    ASSERT_EQ(latencies.size(), static_cast<size_t>(kClients * kRequestsPerClient));
    // The ids of a new server's store start at 1, so the highest one equals the number of requests
    // when each was stored exactly once.
    EXPECT_EQ(run.maxId, kClients * kRequestsPerClient) << "one stored generation per answer";
    std::printf("[ load ] %d clients x %d generations: p50 %.1f ms, p99 %.1f ms\n", kClients,
                kRequestsPerClient, Percentile(latencies, 0.5), Percentile(latencies, 0.99));
}

// With one worker and a wait list of one, the server has room for two generations. The fake
// service holds the first, the second waits, and whatever comes next must be turned away
// immediately.
TEST(Load, FullQueueAnswers503AtOnce) {
    FakeImageService fake;
    fake.Hold();
    sbtest::ServerProcess server(
        {"--generator", "forward", "--forward-url", fake.url(), "--workers", "1", "--queue", "1"});
    ASSERT_TRUE(server.ok()) << server.error();
    auto setup = Client(server);
    std::string token = Login(setup);
    const std::string body = GenerateBody("a fox", SketchDataUrl(64));

    // Each thread writes only its own element and the values are read after the joins, so no lock
    // is needed; -1 stands for no answer at all.
    std::vector<int> held(2, 0);
    std::thread first([&] {
        auto c = Client(server);
        auto r = Generate(c, token, body);
        held[0] = r ? r->status : -1;
    });
    // The second request must not start earlier: either of the two could then take the worker, and
    // the test relies on the first one being there.
    fake.WaitForRequests(1);  // the only worker is now busy at the fake service
    std::thread second([&] {
        auto c = Client(server);
        auto r = Generate(c, token, body);
        held[1] = r ? r->status : -1;
    });
    // Wait until the second request sits in the wait list (the server reports it).
    bool queued = false;
    // Asks the server itself instead of sleeping for a guessed time. The number of tries is
    // bounded, so a request that never gets queued fails the test rather than hanging it.
    for (int i = 0; i < 100000 && !queued; ++i) {
        auto h = setup.Get("/api/health");
        queued = h && nlohmann::json::parse(h->body)["data"]["waiting"] == 1;
        if (!queued) std::this_thread::yield();
    }
    ASSERT_TRUE(queued);

    // Worker and wait list are full: the next requests are refused while the first two are still
    // held at the fake service, so they did not wait for room.
    for (int i = 0; i < 3; ++i) {
        // These come back while the fake service is still holding, so a server that made them wait
        // for room could not have answered them with 503 here.
        auto res = Generate(setup, token, body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 503);
        EXPECT_EQ(res->get_header_value("Retry-After"), "1");
        EXPECT_TRUE(IsEnvelope(res));
    }
    // Only the first request has reached the fake service: the second is still in the wait list,
    // and the refused ones were never forwarded.
    EXPECT_EQ(fake.received(), 1);
    // Has to come before the joins, because both threads are blocked until the held generations
    // can finish.
    fake.Open();
    first.join();
    second.join();
    EXPECT_EQ(held[0], 200);
    EXPECT_EQ(held[1], 200);
}

// Once over each store.
class Faults : public ::testing::TestWithParam<StoreKind> {};

// Kills the server under load, starts another on the same data, and compares the store with what
// the clients were told. Unanswered requests may or may not have left a row, but an answered one
// must be there, and any row present must be complete.
TEST_P(Faults, KilledDuringLoadRestartsWithEveryAnsweredGenerationStored) {
    std::unique_ptr<sbtest::PgDatabase> db;  // dropped last
    // Stays empty for SQLite, where the data folder alone carries the state to the second server.
    // For PostgreSQL both servers are given the same database URL.
    std::vector<std::string> storeArgs;
    if (GetParam() == StoreKind::Postgres) {
        db = std::make_unique<sbtest::PgDatabase>();
        ASSERT_TRUE(db->ok()) << db->error();
        storeArgs = {"--database", db->url()};
    }
    std::vector<std::string> args = storeArgs;
    args.insert(args.end(), {"--output-size", "128"});
    auto first = std::make_unique<sbtest::ServerProcess>(args);
    ASSERT_TRUE(first->ok()) << first->error();
    const std::string dataDir = first->dataDir();

    struct Answered {
        int id;
        std::string prompt;
        int64_t seed;
        int level;
    };
    std::mutex mutex;
    std::condition_variable progress;
    std::vector<Answered> answered;
    std::atomic<bool> stop{false};
    constexpr int kKillAfter = 60;
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&, c] {
            auto client = Client(*first, 10);
            std::string token = Login(client, "fault-" + std::to_string(c));
            for (int i = 0; !stop && i < 10000; ++i) {
                std::string prompt =
                    "client " + std::to_string(c) + " request " + std::to_string(i);
                // Every third request goes without a level (-1) and the rest use i % 30: request
                // 31 sends level 1, request 32 level 2, request 30 sends -1. Level 0 never occurs,
                // since a multiple of 30 is also a multiple of 3.
                int level = i % 3 == 0 ? -1 : i % 30;
                auto res = Generate(
                    client, token, GenerateBody(prompt, SketchDataUrl(64, i), level, c * 1000 + i));
                // No response at all ends this client, whereas an answer other than 200 is merely
                // skipped. Neither is recorded, because the promise under test covers only
                // generations the client was told about.
                if (!res) break;  // the server is gone
                if (res->status != 200) continue;
                auto a = Qor::JsonService().FromJson<Qor::GenImageResponse>(res->body);
                if (!a || !a->data) continue;
                std::lock_guard lock(mutex);
                // Keeps what was sent next to the id that came back, for comparison with the
                // stored row: client 2 at request 5 expects seed 2005.
                answered.push_back({a->data->id, prompt, c * 1000 + i, level});
                progress.notify_all();
            }
        });
    }
    {
        std::unique_lock lock(mutex);
        progress.wait(lock, [&] { return answered.size() >= kKillAfter; });
    }
    // The kill comes before the stop flag, so the clients are still sending when it strikes. The
    // other way round they could have wound down first, and nothing would be interrupted.
    first->Kill(SIGKILL);  // mid-run: requests are in flight
    stop = true;
    for (auto& t : clients) t.join();
    ASSERT_GE(answered.size(), static_cast<size_t>(kKillAfter));

    sbtest::ServerProcess second(storeArgs, dataDir);
    ASSERT_TRUE(second.ok()) << "restart on the same data: " << second.error();
    auto c = Client(second);
    std::string token = Login(c, "after-restart");
    // One more generation shows that the restarted server can still write, and its id serves below
    // both as proof that numbering continued and as the upper end of the row scan.
    auto res = Generate(c, token, GenerateBody("after", SketchDataUrl(64)));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    auto after = Qor::JsonService().FromJson<Qor::GenImageResponse>(res->body);
    ASSERT_TRUE(after && after->data);
    // The server is stopped before the test opens the store itself, so the checks look at data
    // that no server is changing.
    second.Stop();

    std::unique_ptr<Store> stored;
    if (db) {
        stored = std::make_unique<PgStore>(db->url());
    } else {
        auto sqlite = std::make_unique<SqliteStore>(dataDir + "/sketchbloom.db");
        // Checks the database file as a whole after the kill, which reading single rows would not
        // do.
        EXPECT_EQ(sqlite->IntegrityCheck(), "ok");
        stored = std::move(sqlite);
    }
    Store& store = *stored;
    int maxAnswered = 0;
    for (const auto& a : answered) {
        auto g = store.FindGeneration(a.id);
        ASSERT_TRUE(g) << "answered generation " << a.id << " is missing";
        EXPECT_EQ(g->prompt, a.prompt);
        EXPECT_EQ(g->seed, a.seed);
        EXPECT_EQ(g->level, a.level);
        maxAnswered = std::max(maxAnswered, a.id);
    }
    EXPECT_GT(after->data->id, maxAnswered) << "ids are never reused";
    // Nothing half-written: every row that exists is whole.
    for (int64_t id = 1; id <= after->data->id; ++id) {
        auto g = store.FindGeneration(id);
        if (!g) continue;
        EXPECT_FALSE(g->prompt.empty()) << id;
        EXPECT_TRUE(g->generateType == "live_generate" || g->generateType == "complete_generate")
            << id;
        EXPECT_GT(g->installationId, 0) << id;
        EXPECT_GT(g->createdAtMs, 0) << id;
    }
    first.reset();  // removes the shared data folder last
}

// Runs the test once for each entry of AllStores, with StoreName supplying the suffix that tells
// the runs apart in the test output.
INSTANTIATE_TEST_SUITE_P(, Faults, AllStores, StoreName);

}  // namespace
}  // namespace sbserver
