// POST /api/analytics/events: batches are checked whole, stored once per key, counted per name;
// --events-summary reads the counts while the server runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "server/EventsStore.h"
#include "tests/server/ServerTestKit.h"

namespace sbserver {
namespace {

using Json = nlohmann::json;

Json Event(const std::string& name, Json params = Json::object()) {
    // Braced pairs that begin with a string become a JSON object, which is also how callers write
    // the parameters. Value and time are fixed, so cases that need others change them afterwards.
    return {{"name", name}, {"value", 1}, {"timeMs", 1700000000000}, {"params", params}};
}

Json Batch(const std::string& id, Json events) {
    return {
        {"batchId", id}, {"appInstanceId", "0123456789abcdef0123456789abcdef"}, {"events", events}};
}

// Starts the server program a second time in its summary mode and collects what it prints. Error
// output is merged in, so a complaint from the program shows up in the text and breaks the exact
// comparisons of the callers.
std::string Summary(const std::string& dataDir) {
    std::string cmd = std::string(SB_BIN_DIR) + "/sketchbloom-server --data-dir " + dataDir +
                      " --events-summary 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // Waits for the program to end; its exit status is not looked at.
    if (p) pclose(p);
    return out;
}

class EventsEndpoint : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        client = std::make_unique<httplib::Client>(testkit::Client(server));
    }
    httplib::Result Post(const std::string& body) {
        return client->Post("/api/analytics/events", body, "application/json");
    }
    // Built with the fixture, so it is started before SetUp runs and each test has a server of its
    // own. The client is declared after it and is therefore destroyed first, while the server
    // still exists.
    sbtest::ServerProcess server{{"--sync", "normal"}};
    std::unique_ptr<httplib::Client> client;
};

TEST_F(EventsEndpoint, ABatchIsStoredOnceAndCountedPerNameMostFrequentFirst) {
    Json events = Json::array({Event("play_level", {{"level", 3}, {"count", 1}}),
                               Event("play_level"), Event("game_over", {{"result", true}}),
                               Event("play_level_first_time", {{"home_feature", "recent"}})});
    auto res = Post(Batch("batch-0000000000000001", events).dump());
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(Json::parse(res->body)["data"]["stored"], 4);
    // The same key again, as after a lost answer: nothing more is stored.
    res = Post(Batch("batch-0000000000000001", events).dump());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // A repeated key is answered with 200 and a flag, not with an error, so a client that sends a
    // batch again learns that it has arrived.
    EXPECT_TRUE(Json::parse(res->body)["data"]["duplicate"].get<bool>());
    // A new key with one more game_over brings that name to 2, level with play_level, which sets
    // up the tie in the summary below.
    res = Post(Batch("batch-0000000000000002", Json::array({Event("game_over")})).dump());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    // Read while the server runs on the database.
    // Equal counts in name order.
    EXPECT_EQ(Summary(server.dataDir()), "game_over 2\nplay_level 2\nplay_level_first_time 1\n");
    // Four events from the first batch, none from its repeat and one from the second make 5;
    // storing the repeat would have made 9. The store is opened read-only because the server still
    // has the database in use.
    EventsStore store(server.dataDir() + "/sketchbloom.db", EventsStore::Mode::ReadOnly);
    EXPECT_EQ(store.CountEvents(), 5);
}

TEST_F(EventsEndpoint, BadBatchesGetAnErrorEnvelopeAndStoreNothing) {
    const Json good = Event("play_level", {{"level", 1}});
    // At roughly 75 bytes an event, 1001 of them stay far below a megabyte, so the 413 for this
    // batch comes from the number of events and not from the body size.
    Json many = Json::array();
    for (int i = 0; i < 1001; ++i) many.push_back(good);
    struct Case {
        const char* name;
        std::string body;
        int status;
    };
    // Each case breaks one rule, and the lambdas, called on the spot, alter a copy of a good batch
    // or event. Well-formed keys differ from case to case, so no answer can be that of a repeated
    // batch. In the last case 1048576 spaces follow a valid batch; JSON allows trailing blanks, so
    // only the length is at fault.
    const Case cases[] = {
        {"not JSON", "{\"batchId\": ", 400},
        {"a list", "[]", 400},
        {"no key", Json{{"events", Json::array({good})}}.dump(), 400},
        {"short key", Batch("short", Json::array({good})).dump(), 400},
        {"key with a quote", Batch("aaaaaaaaaaaaaaaa\"", Json::array({good})).dump(), 400},
        {"unknown member",
         [&] {
             Json b = Batch("batch-unknown-member", Json::array({good}));
             b["extra"] = 1;
             return b.dump();
         }(),
         400},
        {"unknown event member",
         Batch("batch-unknown-event-mb", Json::array({[&] {
                   Json e = good;
                   e["token"] = "x";
                   return e;
               }()}))
             .dump(),
         400},
        {"no events", Batch("batch-no-events-00001", Json::array()).dump(), 400},
        {"event name with a space",
         Batch("batch-name-space-0001", Json::array({Event("a b")})).dump(), 400},
        {"event name too long",
         Batch("batch-name-long-00001", Json::array({Event(std::string(101, 'a'))})).dump(), 400},
        {"value as text",
         Batch("batch-value-text-0001", Json::array({[&] {
                   Json e = good;
                   e["value"] = "1";
                   return e;
               }()}))
             .dump(),
         400},
        {"time missing",
         Batch("batch-time-missing-01", Json::array({[&] {
                   Json e = good;
                   e.erase("timeMs");
                   return e;
               }()}))
             .dump(),
         400},
        {"nested param",
         Batch("batch-nested-param-01", Json::array({Event("x", {{"p", Json::object()}})})).dump(),
         400},
        {"list param",
         Batch("batch-list-param-0001", Json::array({Event("x", {{"p", Json::array({1})}})}))
             .dump(),
         400},
        {"long text param",
         Batch("batch-long-param-0001", Json::array({Event("x", {{"p", std::string(501, 'a')}})}))
             .dump(),
         400},
        // One bad event refuses the batch: the good one before it is not stored either.
        {"good then bad",
         Batch("batch-good-then-bad-1", Json::array({good, Event("bad-name")})).dump(), 400},
        {"too many events", Batch("batch-too-many-00001", many).dump(), 413},
        {"over a megabyte",
         Batch("batch-huge-000000001", Json::array({Event("x", {{"p", std::string(400, 'a')}})}))
                 .dump() +
             std::string(size_t{1} << 20, ' '),
         413},
    };
    for (const auto& c : cases) {
        auto res = Post(c.body);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body;
        // With exceptions switched off, an answer that is not JSON becomes a discarded value,
        // which fails the object check below instead of throwing out of the test.
        Json answer = Json::parse(res->body, nullptr, false);
        ASSERT_TRUE(answer.is_object()) << c.name;
        // The envelope carries the status as text, so 400 must appear as "400" and match the HTTP
        // status.
        EXPECT_EQ(answer["statusCode"], std::to_string(c.status)) << c.name;
        EXPECT_TRUE(answer["messenger"].is_string()) << c.name;
    }
    // One look after the loop covers all the cases: any event stored by any of them would appear
    // as a line here.
    EXPECT_EQ(Summary(server.dataDir()), "");
    auto wrong = client->Get("/api/analytics/events");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 405);
}

}  // namespace
}  // namespace sbserver
