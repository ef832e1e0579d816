// The analytics path end to end: the real program's start order against the real server, and
// the desktop app-analytics delivery surviving kill -9 of the server mid-batch and of the
// sending process, with every event counted exactly once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/services/DesktopServices.h"
#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"
#include "server/EventsStore.h"
#include "tests/e2e/E2ESupport.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using e2e::ReadText;
using e2e::RunProgram;

// Drives the analytics client against a running server and judges the outcome from the server's
// own event store, not from what the client reports. The fixture gives each test a temporary
// directory; in the delivery tests successive clients share its app folder, which is how unsent
// events pass from a dead sender to the next. Those tests queue a known number of events,
// interrupt the sending several times, then let a last client drain the queue and compare totals.
// Tallies come back as a map, so indexing an absent name yields zero and fails an expectation
// instead of throwing.
std::map<std::string, int64_t> Counts(const std::string& dataDir) {
    std::map<std::string, int64_t> out;
    sbserver::EventsStore store(dataDir + "/sketchbloom.db", sbserver::EventsStore::Mode::ReadOnly);
    for (auto& [name, count] : store.Summary()) out[name] = count;
    return out;
}

// Opens the store anew on each call, read-only, so it can be polled while the server is running
// and still see events added since the last call.
int64_t Stored(const std::string& dataDir) {
    sbserver::EventsStore store(dataDir + "/sketchbloom.db", sbserver::EventsStore::Mode::ReadOnly);
    return store.CountEvents();
}

// The three deployments get the same address, so whichever one the program selects, its requests
// reach the test server. The temporary stream closes at the end of the statement, which leaves the
// file complete before a program is started on it.
void WriteSettings(const fs::path& file, const std::string& url) {
    std::ofstream(file) << Json{
        {"baseUrls", {{"LIVE", url}, {"DEV", url}, {"PRE_LIVE", url}}},
        {"internetProbeUrl",
         url + "/api/health"}}.dump();
}

class AnalyticsE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        // A process-wide switch, which is why TearDown turns it back on for the tests that follow.
        eng::Log::SetConsoleEnabled(false);
        dir = sbtest::MakeTempDir("sb-analytics");
        fs::create_directories(dir / "server");
    }
    void TearDown() override {
        eng::Log::SetConsoleEnabled(true);
        // A failed test keeps its directory for inspection. The error code overload stops a
        // removal problem from throwing out of TearDown.
        if (!HasFailure()) {
            std::error_code ec;
            fs::remove_all(dir, ec);
        } else {
            std::cerr << "files kept in " << dir << "\n";
        }
    }
    // Each call builds a new client on the same app folder, so it takes over what the previous one
    // left there. Release the old client before making the next.
    std::shared_ptr<Qor::DesktopAppAnalytics> Analytics(const std::string& url, size_t batch) {
        Qor::DesktopAppAnalytics::Options o;
        o.eventsUrl = url + "/api/analytics/events";
        o.batchEvents = batch;
        // Retries start after 0.02 s and are capped at 0.1 s, so a client whose server was killed
        // tries again within the test's time.
        o.firstRetrySeconds = 0.02;
        o.maxRetrySeconds = 0.1;
        auto a = std::make_shared<Qor::DesktopAppAnalytics>(dir / "app", o,
                                                            eng::MainThreadDispatcher::Poster());
        a->CheckAndFixDependencies(nullptr);  // no dispatcher: ready at once
        return a;
    }
    // Covers the half-open range from `from` to `to` and spreads it over three names by remainder:
    // 0 to 600 gives 200 events of each name, with `seq` telling them apart.
    void Append(Qor::DesktopAppAnalytics& a, int from, int to) {
        for (int i = from; i < to; ++i)
            a.LogEvent("delivery_" + std::to_string(i % 3), {{"seq", int64_t{i}}});
    }
    // Sends until everything is delivered (or the step budget runs out).
    static bool Drain(Qor::DesktopAppAnalytics& a, int maxSteps = 20000) {
        auto& http = eng::HttpClient::Shared();
        for (int i = 0; i < maxSteps && !a.Drained(); ++i) {
            // Tick comes first so that a request it starts is already moved along by the Poll of
            // the same step. The wait is at most 5 ms and happens only with a request in flight,
            // so 20000 steps wait about 100 s at the very most.
            a.Tick();
            http.Poll();
            if (http.InFlight()) http.WaitForActivity(5);
        }
        return a.Drained();
    }
    fs::path dir;
};

TEST_F(AnalyticsE2ETest, TheRealProgramLogsInOnlyAfterTheAnalyticsServiceIsReady) {
    sbtest::ServerProcess server({"--sync", "normal"});
    ASSERT_TRUE(server.ok()) << server.error();
    WriteSettings(dir / "settings.json", server.baseUrl());
    std::ofstream(dir / "start.script") << "wait 4\ndump " + (dir / "start.json").string() + "\n";
    // The script path has to stay the last argument, because the second start replaces it through
    // `again.back()`.
    const std::vector<std::string> args = {SB_BIN_DIR "/sketchbloom",
                                           "--headless",
                                           "--size",
                                           "216x384",
                                           "--data-dir",
                                           (dir / "data").string(),
                                           "--config",
                                           (dir / "settings.json").string(),
                                           "--script",
                                           (dir / "start.script").string()};
    ASSERT_EQ(RunProgram(args, dir / "app.log"), 0) << ReadText(dir / "app.log");
    // With exceptions off, malformed text gives a discarded value, which the `is_object` check
    // turns into a failure that prints the program's log.
    const Json dump = Json::parse(ReadText(dir / "start.json"), nullptr, false);
    ASSERT_TRUE(dump.is_object()) << ReadText(dir / "app.log");
    const Json& services = dump["services"];
    std::vector<std::string> events = services["events"];
    // A name that is missing gets the index one past the end, so the order check below means
    // something only together with the exactly-once counts.
    auto index = [&](const std::string& name) {
        return std::find(events.begin(), events.end(), name) - events.begin();
    };
    for (const char* once :
         {"Service.ANALYTICS_LOADED", "Service.LOAD_ID_DONE", "Service.APP_EVENTS_LOADED"})
        EXPECT_EQ(std::count(events.begin(), events.end(), once), 1) << once;
    EXPECT_LT(index("Service.ANALYTICS_LOADED"), index("Service.LOAD_ID_DONE"));
    EXPECT_EQ(std::count(events.begin(), events.end(), "Service.UPDATE_TIME_SERVER"), 1)
        << "the first refresh on the first frame; the next only after 60 s";
    EXPECT_EQ(std::count(events.begin(), events.end(), "Service.REMOTE_CONFIG_LOADED"), 0);
    EXPECT_TRUE(services["readyWhenIdDone"].get<bool>());
    EXPECT_FALSE(services["hasIdfa"].get<bool>()) << "the desktop has no advertising identifier";
    EXPECT_TRUE(dump["flow"]["loggedIn"].get<bool>());
    EXPECT_EQ(dump["flow"]["level"], 0) << "a first run starts the tutorial level";

    // A second, short start sends whatever the first left queued.
    std::ofstream(dir / "again.script") << "wait 2\n";
    std::vector<std::string> again = args;
    again.back() = (dir / "again.script").string();
    ASSERT_EQ(RunProgram(again, dir / "app2.log"), 0);
    auto counts = Counts(server.dataDir());
    // Both starts use one data directory, so the first-time event must stay at one after the
    // second run, while the other two may be logged again and have only a lower bound.
    EXPECT_EQ(counts["play_level_first_time"], 1);
    EXPECT_GE(counts["play_level"], 1);
    EXPECT_GE(counts["play_level_0"], 1);

    // The instance id is in its own file only: in no log line and no event file.
    const std::string id = ReadText(dir / "data/analytics/instance-id").substr(0, 32);
    // An empty id would be found at position 0 of any text, so the length is settled before the
    // searches.
    ASSERT_EQ(id.size(), 32u);
    for (const auto& entry : fs::directory_iterator(dir / "data/analytics")) {
        if (entry.path().filename() == "instance-id") continue;
        EXPECT_EQ(ReadText(entry.path()).find(id), std::string::npos) << entry.path();
    }
    for (const char* log : {"app.log", "app2.log"})
        EXPECT_EQ(ReadText(dir / log).find(id), std::string::npos) << log;
    EXPECT_EQ(server.Log().find(id), std::string::npos);
    const std::string social = ReadText(dir / "data/analytics/social-app-events.jsonl");
    // The quotes are part of the search text, so `play_level_0` alone would not satisfy it.
    EXPECT_NE(social.find("\"play_level\""), std::string::npos) << social;
}

TEST_F(AnalyticsE2ETest, KillingTheServerMidBatchLosesNothingAndCountsNothingTwice) {
    const std::string data = (dir / "server").string();
    constexpr int kEvents = 600;
    auto server =
        std::make_unique<sbtest::ServerProcess>(std::vector<std::string>{"--sync", "normal"}, data);
    ASSERT_TRUE(server->ok()) << server->error();
    {
        // The writer only queues: nothing here calls Tick or Poll. It is gone at the end of the
        // block, before a sender opens the same folder.
        auto writer = Analytics(server->baseUrl(), 40);
        Append(*writer, 0, kEvents);
    }
    // Each round sends for a few more polls than the last, then kills the server wherever it
    // is: before the batch arrived, while it is stored, or after the answer left.
    for (int round = 0; round < 8; ++round) {
        auto sender = Analytics(server->baseUrl(), 40);
        auto& http = eng::HttpClient::Shared();
        // Round 0 takes no step at all and round 7 takes 21, which moves the kill through
        // different stages of the 15 batches of 40.
        for (int i = 0; i < round * 3; ++i) {
            sender->Tick();
            http.Poll();
            if (http.InFlight()) http.WaitForActivity(2);
        }
        server->Kill(SIGKILL);
        // The old server object must go before the new one is built on the same data directory;
        // plain assignment would construct the new one first.
        server.reset();
        sender.reset();  // the application goes too, mid-request
        server = std::make_unique<sbtest::ServerProcess>(
            std::vector<std::string>{"--sync", "normal"}, data);
        ASSERT_TRUE(server->ok()) << server->error();
    }
    // The restarted server may have another address, so the client is built from the current
    // `baseUrl`.
    auto last = Analytics(server->baseUrl(), 40);
    ASSERT_TRUE(Drain(*last));
    // Equality catches both faults: a lost event gives less than 600, one stored twice gives more.
    EXPECT_EQ(Stored(data), kEvents);
    auto counts = Counts(data);
    EXPECT_EQ(counts["delivery_0"], kEvents / 3);
    EXPECT_EQ(counts["delivery_1"], kEvents / 3);
    EXPECT_EQ(counts["delivery_2"], kEvents / 3);
}

TEST_F(AnalyticsE2ETest, KillingTheSendingProcessLosesNothingAndCountsNothingTwice) {
    sbtest::ServerProcess server({"--sync", "normal"});
    ASSERT_TRUE(server.ok()) << server.error();
    constexpr int kEvents = 900;
    {
        auto writer = Analytics(server.baseUrl(), 30);
        Append(*writer, 0, kEvents);
    }
    for (int round = 1; round <= 4; ++round) {
        pid_t child = fork();
        if (child == 0) {
            auto sender = Analytics(server.baseUrl(), 30);
            Drain(*sender);
            // `_exit` ends the child without unwinding, exit handlers or static destructors, so it
            // neither tears down the parent's server object nor goes on running tests.
            _exit(0);
        }
        ASSERT_GT(child, 0);
        // Killed once the backend has taken `round` more batches: mid-stream, no clean exit.
        server.LogOnceItHolds("POST /api/analytics/events 200", 10);
        const auto before = Stored(server.dataDir());
        // The target grows with the round: if 60 events are stored as round 3 begins, it is 60 +
        // 90 = 150. The 200 checks bound the loop should the child stall.
        for (int i = 0; i < 200 && Stored(server.dataDir()) < before + 30 * round; ++i)
            server.LogOnceItHolds("POST /api/analytics/events 200", 0.01);
        kill(child, SIGKILL);
        int status = 0;
        // Reaping the child confirms it is dead before the next sender opens the same app folder.
        waitpid(child, &status, 0);
    }
    auto last = Analytics(server.baseUrl(), 30);
    ASSERT_TRUE(Drain(*last));
    EXPECT_EQ(Stored(server.dataDir()), kEvents);
    auto counts = Counts(server.dataDir());
    EXPECT_EQ(counts["delivery_0"] + counts["delivery_1"] + counts["delivery_2"], kEvents);
}

}  // namespace
