// Two server instances over one PostgreSQL behind the repository's nginx configuration: any
// instance answers any client, the load test passes through the balancer, and an instance killed
// mid-load costs no answered generation because the balancer tries the other.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "server/PgStore.h"
#include "tests/server/LoadRun.h"
#include "tests/server/ServerTestKit.h"
#include "tests/support/NginxProcess.h"
#include "tests/support/PgTestCluster.h"

namespace sbserver {
namespace {

using namespace testkit;

#if defined(__SANITIZE_ADDRESS__)
// With 32 clients this makes 256 generations in the load test, against 1600 in the ordinary build;
// the expected totals are computed from the constant, so they follow it.
constexpr int kRequestsPerClient = 8;  // the sanitizer build is several times slower
#else
constexpr int kRequestsPerClient = 50;
#endif
constexpr int kClients = 32;

// Gives each test its own database, two servers on it and a balancer over their ports. A
// generation made through one server can therefore be looked up through the other or straight in
// the database, and exact totals can be checked because no other test writes there.
class Instances : public ::testing::Test {
protected:
    // The order matters: the servers need the database's URL, and the balancer needs the ports of
    // servers that have started. A failed assertion here is fatal, so the test body does not run
    // with a half-built set.
    void SetUp() override {
        ASSERT_TRUE(db_.ok()) << db_.error();
        const std::vector<std::string> args = {"--database", db_.url(), "--output-size", "128"};
        a_ = std::make_unique<sbtest::ServerProcess>(args);
        b_ = std::make_unique<sbtest::ServerProcess>(args);
        ASSERT_TRUE(a_->ok()) << a_->error();
        ASSERT_TRUE(b_->ok()) << b_->error();
        balancer_ =
            std::make_unique<sbtest::NginxProcess>(std::vector<int>{a_->port(), b_->port()});
        ASSERT_TRUE(balancer_->ok()) << balancer_->error();
    }

    httplib::Client Balanced(int timeoutSeconds = 30) {
        return Client("127.0.0.1", balancer_->port(), timeoutSeconds);
    }

    // Members are destroyed in reverse order, so the balancer goes first, then the servers, and
    // the database last. Moving this declaration below them would drop the database under running
    // servers.
    sbtest::PgDatabase db_;  // dropped after everything that uses it stopped
    std::unique_ptr<sbtest::ServerProcess> a_, b_;
    std::unique_ptr<sbtest::NginxProcess> balancer_;
};

// Logs in at one instance and generates at the other, which works only if the token is not tied to
// the process that issued it. The stored row is then read directly to see that it was booked to
// the same installation.
TEST_F(Instances, TokenIssuedByOneInstanceWorksOnTheOther) {
    auto a = Client(*a_);
    auto b = Client(*b_);
    auto res = a.Post("/api/auth/login-anonymous", LoginBody("roaming"), "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    auto login = Qor::JsonService().FromJson<Qor::LoginResponse>(res->body);
    ASSERT_TRUE(login && login->data && login->data->accessToken);
    const std::string token = *login->data->accessToken;

    auto gen = Generate(b, token, GenerateBody("a tram", SketchDataUrl(64)));
    ASSERT_TRUE(gen);
    ASSERT_EQ(gen->status, 200) << gen->body.substr(0, 200);
    auto answer = Qor::JsonService().FromJson<Qor::GenImageResponse>(gen->body);
    ASSERT_TRUE(answer && answer->data);
    PgStore store(db_.url());
    auto stored = store.FindGeneration(answer->data->id);
    ASSERT_TRUE(stored);
    // A 200 alone would not show whose generation it was. The row written through the second
    // instance must carry the user id handed out by the first.
    EXPECT_EQ(stored->installationId, login->data->userInfo->userID);

    // And the other way round, through the balancer: whichever instance logs in, both accept.
    auto lb = Balanced();
    const std::string viaBalancer = Login(lb, "roaming-2");
    ASSERT_FALSE(viaBalancer.empty());
    for (auto* direct : {&a, &b}) {
        auto r = Generate(*direct, viaBalancer, GenerateBody("a bus", SketchDataUrl(64)));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
    // Changes exactly one character and keeps the length: a leading '0' becomes '1', anything else
    // becomes '0', so the result differs from the real token whatever it starts with.
    std::string tampered = token;
    tampered[0] = tampered[0] == '0' ? '1' : '0';
    EXPECT_EQ(Generate(b, tampered, GenerateBody("x", SketchDataUrl(64)))->status, 401);
}

TEST_F(Instances, LoadTestThroughTheBalancer) {
    LoadRun run = RunLoad("127.0.0.1", balancer_->port(), kClients, kRequestsPerClient);
    EXPECT_TRUE(run.failures.empty())
        << run.failures.size() << " failed, first: " << run.failures.front();
    ASSERT_EQ(run.latencies.size(), static_cast<size_t>(kClients * kRequestsPerClient));
    // Ids start at 1 in the new database, so 32 clients with 50 requests each must end at 1600. A
    // request stored twice, for instance after being passed to the second instance, would push the
    // highest id or the row count above that.
    EXPECT_EQ(run.maxId, kClients * kRequestsPerClient) << "one stored generation per answer";
    PgStore store(db_.url());
    // Counts the rows themselves, since the highest id alone would not show rows that are absent
    // below it.
    EXPECT_EQ(store.CountGenerations(), kClients * kRequestsPerClient);
    // Both instances took part.
    for (auto* s : {a_.get(), b_.get()})
        EXPECT_NE(s->LogOnceItHolds("POST /api/image/generate/v1 200")
                      .find("POST /api/image/generate/v1 200"),
                  std::string::npos);
    std::printf(
        "[ load ] through the balancer, %d clients x %d generations: p50 %.1f ms, "
        "p99 %.1f ms\n",
        kClients, kRequestsPerClient, Percentile(run.latencies, 0.5),
        Percentile(run.latencies, 0.99));
}

// Eight clients generate through the balancer while one instance is killed. No request may fail,
// and afterwards each answer a client received must be found in the database with the prompt and
// seed that client sent.
TEST_F(Instances, KillingOneMidLoadLosesNoAnsweredGeneration) {
    struct Answered {
        int id;
        std::string prompt;
        int64_t seed;
    };
    std::mutex mutex;
    std::condition_variable progress;
    std::vector<Answered> answered;
    std::vector<std::string> failures;
    std::atomic<bool> stop{false};
    // Both are minimum counts of answers: 60 before the kill so that the load is well under way,
    // and 60 more after it to show that the remaining instance carries the work.
    constexpr int kBeforeKill = 60, kAfterKill = 60;
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&, c] {
            auto client = Balanced(30);
            std::string token = Login(client, "kill-" + std::to_string(c));
            for (int i = 0; !stop && i < 10000; ++i) {
                std::string prompt =
                    "client " + std::to_string(c) + " request " + std::to_string(i);
                // The request index stays below 10000, so no two clients share a seed: client 3 at
                // request 7 uses 300007. A row mixed up between clients would show in the
                // comparison at the end.
                const int64_t seed = c * 100000 + i;
                auto res =
                    Generate(client, token, GenerateBody(prompt, SketchDataUrl(64, i), -1, seed));
                // Taken only once the answer is in, so the clients' requests overlap and just the
                // bookkeeping is serialised.
                std::lock_guard lock(mutex);
                auto a = res && res->status == 200
                             ? Qor::JsonService().FromJson<Qor::GenImageResponse>(res->body)
                             : std::nullopt;
                if (a && a->data) {
                    answered.push_back({a->data->id, prompt, seed});
                } else {
                    // A 200 whose body cannot be read or has no data lands here too, as do
                    // transport errors. The client then carries on, so one failure does not thin
                    // out the load.
                    failures.push_back(res ? std::to_string(res->status) + " " +
                                                 res->body.substr(0, 120)
                                           : httplib::to_string(res.error()));
                }
                // Signalled after failures as well, because the first wait below also ends on a
                // failure rather than using up its 60 seconds.
                progress.notify_all();
            }
        });
    }
    size_t atKill = 0;
    bool enoughAfter = false;
    {
        std::unique_lock lock(mutex);
        progress.wait_for(lock, std::chrono::seconds(60),
                          [&] { return answered.size() >= kBeforeKill || !failures.empty(); });
        // The baseline for the second wait: with 63 answers here, that wait needs 123. It is read
        // under the lock because the clients keep appending.
        atKill = answered.size();
    }
    a_->Kill(SIGKILL);  // requests are in flight at it
    {
        std::unique_lock lock(mutex);
        enoughAfter = progress.wait_for(lock, std::chrono::seconds(60),
                                        [&] { return answered.size() >= atKill + kAfterKill; });
    }
    // Set before joining, otherwise each client would run on towards its 10000 requests. The
    // checks that can leave the test early come after the joins, since destroying a thread that is
    // still joinable terminates the process.
    stop = true;
    for (auto& t : clients) t.join();
    ASSERT_GE(atKill, static_cast<size_t>(kBeforeKill));
    EXPECT_TRUE(enoughAfter) << "the other instance did not carry on";
    EXPECT_TRUE(failures.empty()) << failures.size()
                                  << " requests failed although one instance was up; first: "
                                  << failures.front();

    // The clients have been joined, so the list of answers is read without the lock from here on.
    PgStore store(db_.url());
    for (const auto& a : answered) {
        auto g = store.FindGeneration(a.id);
        ASSERT_TRUE(g) << "answered generation " << a.id << " is missing";
        EXPECT_EQ(g->prompt, a.prompt);
        EXPECT_EQ(g->seed, a.seed);
    }
}

}  // namespace
}  // namespace sbserver
